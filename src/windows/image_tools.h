// Point tools: a command asks the person to point at an image (a point, a
// row, a column, a rectangle, a line, a circle, a place for a picture) and
// waits for the clicks, with a rubber-band outline drawn into the image by
// inversion, so the image is as it was when the tool returns.
//
// Worker thread only. A tool waits in the worker's message wait: a click,
// a move, Stop or Exit wakes it; waiting costs no CPU.
#pragma once

#include <atomic>

// The tool state. The image window procedure writes the click, move and
// cancel fields for the window of slot toolImage; the tools read them.
// toolActive is also read by other windows' threads (the main window's
// menu), hence atomic.
extern std::atomic<int> toolActive;
extern int toolImage;  // -1 when no tool runs
extern int clicked, clickX, clickY;
extern int cancelRequested;
extern int moved, moveX, moveY;  // moveX, moveY seed the next tool's outline

// Each returns 0 when its points were taken, 1 when the person cancelled,
// 2 when n is not a slot in use. Outputs are image coordinates, 0 at the
// start. Stop (or Exit) while a tool waits ends it with 1 and nothing
// taken: acting on half-taken points would draw to (0, 0).
int PickPoint(int n, int* x, int* y);
int PickRow(int n, int* x, int* y);
int PickColumn(int n, int* x, int* y);
int PickRectangle(int n, int* x1, int* y1, int* x2, int* y2);  // x1 <= x2, y1 <= y2
int PickLine(int n, int* x1, int* y1, int* x2, int* y2);
int PickCircle(int n, int* cx, int* cy, int* radius);
// A w x h box centred on the mouse; (x, y) is the clicked centre.
int PickPlacement(int n, int w, int h, int* x, int* y);
// The end of every tool: the state cleared, the status line's normal text,
// dropped files accepted again by the main window (unless a run refuses them).
void EndTool();

// The radius a circle tool takes for a point (x, y) around (cx, cy).
int CircleRadius(int cx, int cy, int x, int y);

// Creates a 32- or 8-bit image window titled `title`, w x h at (0, 0),
// zoom 100, in the lowest slot where creation succeeds (a slot in use or
// one whose creation fails is passed over). The slot, current image now;
// -1 when none could be made.
int CreateImageInFirstFreeSlot(const char* title, int w, int h, int bits);

// The image window procedure's part: a left click, a move or a right or
// middle click (cancel) on the window of slot n, at client point (cx, cy)
// (image coordinates from the slot's zoom). Recorded when n is the tool's
// slot; true whenever a tool waits, so the window does nothing else with it.
bool ToolClick(int n, int cx, int cy, bool shift);
bool ToolMove(int n, int cx, int cy);
bool ToolCancel(int n);
