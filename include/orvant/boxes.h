// The input box (labelled numeric fields the application reads) and the
// button box (a grid of buttons whose presses the application counts).
// One of each at a time; both belong to the thread that opened them (the
// worker). Tab, Enter and Esc work in them.
#pragma once

// ---- input box ---------------------------------------------------------------
constexpr int kInputBoxItems = 30;
void ORV_OpenInputBox(int x, int y, int items);
void ORV_CloseInputBox();
void ORV_SetInputBoxTitle(int i, const char* title);
void ORV_SetInputBoxInt(int i, int value);
void ORV_SetInputBoxDouble(int i, double value);
// What item i holds, read as far as it is a number (0 when nothing is).
int ORV_GetInputBoxInt(int i);
double ORV_GetInputBoxDouble(int i);
// Strict readings for values that must be numbers: the whole value text
// (blanks around it allowed) is the number. 0 = *value set; 1 = no box or
// no such item; 2 = not a number ("", "abc", "12abc", "1.5" for an int);
// 3 = a number out of range (beyond int, or not finite). *value is left
// alone unless 0 is returned.
int ORV_ReadInputBoxInt(int i, int* value);
int ORV_ReadInputBoxDouble(int i, double* value);
void ORV_ResizeInputBox(int labelWidth, int fieldWidth);

// ---- button box ---------------------------------------------------------------
constexpr int kButtonBoxButtons = 256;
void ORV_OpenButtonBox(int x, int y, int nx, int ny);
void ORV_CloseButtonBox();
void ORV_SetButtonBoxTitle(int k, const char* text);
// How often button k was pressed since the last call (which resets it).
int ORV_GetButtonPress(int k);
void ORV_ResizeButtonBox(int width, int height);
