// Image windows: a slot of the image table together with the window that
// shows it at its zoom. Creation, drawing, zoom, re-creation at a new size,
// destruction, and the window's own handling of paint, close, move, moving
// and sizing. Worker thread only.
#pragma once

#include <string>

#include "image/image_table.h"
#include "platform/ui.h"

// Stretch modes as the framework numbers them.
constexpr int kStretchColorOnColor = 3;
constexpr int kStretchHalftone = 4;

struct ImageWindowLimits {
    int minWidth, minHeight, maxWidth, maxHeight;  // client sizes
};
ImageWindowLimits GetImageWindowLimits(int fitToScreen);

struct ZoomFitResult {
    bool ok;
    int zoom, viewWidth, viewHeight;
};
// The zoom that makes a w x h image fit the limits, near the requested one.
ZoomFitResult ZoomFit(int w, int h, int zoom, const ImageWindowLimits& lim);

// A window of that outer size at (x, y), moved only as far as it must to
// end inside `screen` (right and bottom edges first).
plat::Rect KeepOnScreen(int x, int y, int width, int height, const plat::Rect& screen);

std::string FormatImageTitle(int zoom, const std::string& title, int bits);

int CreateImageWindow(int n, const char* title, int x, int y, int width, int height, int bits,
                      int zoom, int fitToScreen = 1);
// A slot with pixels and no window (the offline renderer's images, whose
// sizes no window could take); drawing into it works as into any slot.
int CreateOffscreenImage(int n, const char* title, int width, int height, int bits);
int GetImageStretchMode(int n);
// Full screen on the window's monitor (F11), or back; 0 done, 1 no such window.
// Off again, the window returns to its place, fitted to the screen unless
// keepOnScreen is false (a step on the way back to full screen).
int SetImageFullScreen(int n, bool on, bool keepOnScreen = true);
int SetImageStretchMode(int mode, int n);
void RefreshImageTitle(int n);

plat::LResult ImageWindowProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp);

// Installs the image table, the image window procedure, text drawing and
// the image windows' snap source into the frame.
void InstallImageWindows();
