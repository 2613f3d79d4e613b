// Pictures through the clipboard: an image window's image copied out
// (PNG and BMP for other programs), a clipboard picture pasted into an
// image or made into a new one. Worker thread, except GetClipboardPicture,
// which any thread may call.
#pragma once

#include <memory>

#include "image/image_table.h"
#include "platform/surface.h"

// Copies slot n's image to the clipboard; nothing when the slot is free.
void CopyImageToClipboard(int n);
// The clipboard's picture as a 32-bit surface, or nullptr when there is
// none. An 8-bit picture's colour table goes to colours (256 entries) and
// its length to *count (0 for pictures without one).
std::unique_ptr<plat::Surface> GetClipboardPicture(ColourEntry* colours, int* count);
// Pastes the clipboard picture into slot n with its top-left at (x, y);
// x or y -1: the person places it (PickPlacement).
void PasteIntoImage(int n, int x, int y);
// Copies the picture to (0, 0) of the current image, unscaled, clipped.
void DrawBitmapIntoCurrentImage(std::unique_ptr<plat::Surface> bitmap);
