// Text drawn into the current image: the built-in 8 x 14 bitmap font pixel
// by pixel, and TrueType text through the image's drawing context. Both
// share one text position with a left margin. Text is UTF-8.
#pragma once

extern int textX, textY, textLeft;
extern int orv_tc;    // bitmap-font colour
extern int orv_tttc;  // TrueType colour

void ORV_DrawChar(int c);
void ORV_DrawString(const char* text);
void ORV_DrawPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// code: a control code below 32 (1..6 italic/bold/underline on and off, 10
// a line feed) or a Unicode character.
void ORV_DrawTrueTypeChar(int code);
void ORV_DrawTrueTypeString(const char* utf8);
int ORV_SetTrueTypeSize(int width, int height);
// The font dialog, modal on the calling thread: the TrueType font is made
// again from the description chosen, or from the one it had when the
// dialog is cancelled. Returns 1 when chosen, 0 when cancelled.
int ORV_ChooseTrueTypeFont();
