// Drawing primitives into the current image, pixel by pixel through the
// bounds-tested pixel calls: lines, boxes, circles, discs, each opaque and
// inverting (each pixel inverted once, so drawing twice restores), and the
// flood fill.
#pragma once

#include <array>
#include <cstdint>

extern int drawingColour;  // 0xFFFFFF at start; an index's low byte on 8-bit images

// The colour dialog's 16 custom colours: all 0 at start, kept for the run
// and handed to every colour dialog.
extern std::array<uint32_t, 16> customColours;

// The colour dialog, modal on the calling thread, starting from *colour
// (0xRRGGBB). Returns 1 and stores the chosen colour on OK; returns 0 and
// leaves *colour as it was when cancelled.
int ORV_ChooseColour(int* colour);

void ORV_DrawLine(int x0, int y0, int x1, int y1, int colour);
void ORV_DrawLineXor(int x0, int y0, int x1, int y1);
void ORV_DrawBox(int x0, int y0, int x1, int y1);
void ORV_DrawBoxXor(int x0, int y0, int x1, int y1);
void ORV_FillBox(int x0, int y0, int x1, int y1, int border, int fill);
void ORV_FillBoxXor(int x0, int y0, int x1, int y1);
void ORV_DrawCircle(int cx, int cy, int r, int colour);
void ORV_DrawCircleXor(int cx, int cy, int r);
void ORV_FillCircle(int cx, int cy, int r);
void ORV_FillCircleXor(int cx, int cy, int r);
void ORV_Paint(int x, int y);

constexpr int kFloodSeeds = 4000;
