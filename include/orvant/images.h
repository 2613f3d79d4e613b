// Images: 256 slots, each an image with the window that shows it at its
// zoom; the current image and its selection history; pixel access,
// palettes and the pen position.
//
// Threads: the worker thread only (the application and the image windows
// run there). The pixel calls act on the current image through a cached
// view, so each is a bounds test and one memory access; a free current
// slot has an empty view, so the calls do nothing and reads give the
// outside value. Pixels are 0x00RRGGBB words on 32-bit images and palette
// indices on 8-bit ones.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kImageSlots = 256;

// ---- image windows ---------------------------------------------------------------
// Each returns 0 when done. Creation makes slot n anew (any image there is
// destroyed first) with a window at (x, y) showing it at `zoom` percent;
// the FL forms let the window grow beyond the screen instead of fitting it.
int ORV_CreateImage(int n, const char* title, int x, int y, int width, int height, int zoom);
int ORV_CreateImage8(int n, const char* title, int x, int y, int width, int height, int zoom);
int ORV_CreateImageFL(int n, const char* title, int x, int y, int width, int height, int zoom);
int ORV_CreateImage8FL(int n, const char* title, int x, int y, int width, int height, int zoom);
int ORV_DestroyImage(int n);
// Shows slot n's pixels in its window (after drawing into it).
int ORV_DrawImage(int n);
int ORV_ZoomImage(int n, int zoom);
// Makes slot n anew at a new size, keeping its title, place and zoom.
int ORV_ResizeImage(int n, int width, int height);

// The program's keys in image windows, pressed without Ctrl and tried
// before the window's own (zoom, Tab, F11 ...), in the order added: keys
// are 'A'..'Z', '0'..'9' and kKeyF1 + k for F1..F12. Each call adds one (the
// same one again adds nothing); none replaces another.
constexpr int kKeyF1 = 0x70;
constexpr int kKeyF9 = kKeyF1 + 8;
// One key: run gets the slot and returns 1 when it took the key.
using ImageKeyRun = int (*)(int n);
void ORV_AddImageKey(int key, ImageKeyRun run);
// Every key: the hook gets the slot and the key, returns 1 when it took it.
using ImageKeyHook = int (*)(int n, int key);
void ORV_AddImageKeyHook(ImageKeyHook hook);
// The older name of ORV_AddImageKeyHook (it adds, too).
void ORV_SetImageKeyHook(ImageKeyHook hook);

// The mouse over image windows, recorded while mouseTracking is 1:
// the slot, the pixel under the pointer, the buttons and modifiers.
extern int mouseTracking, mouseImage, mouseX, mouseY, mouseLeft, mouseMiddle, mouseShift, mouseCtrl;

// ---- a run's windows ---------------------------------------------------------------
// The windows the program's own code makes during a run (its main function
// and the hooks it gave the framework) are the run's; what a person loads,
// pastes, drops, clips or draws is the person's. A run never takes a
// person's picture: made in a slot that holds one, a window of the run
// moves that picture to a free slot first (said in text window 0), and a
// slot the run made stays its own until the run ends, closed or not. The
// run's code cannot destroy or remake a person's picture.
// Slot n holds a window the run in progress made.
bool ORV_RunImage(int n);
// Slot n is kept for the run in progress before any window is made there
// (a person's picture there moves): 0; 1 outside the program's code of a
// run, for a slot number out of range, or when the picture could not move
// (no free slot).
int ORV_ReserveImage(int n);
// The picture in slot `from` moves to the free slot `to` with its window,
// title and pixels: 0, 1 (`from` is free), 2 (`to` is taken or out of range).
int ORV_MoveImage(int from, int to);

// ---- the image table ---------------------------------------------------------------
// Slot n is in use (a window and a title).
bool ImageInUse(int n);
// Slot n is in use and has its pixels.
bool ImageHasPixels(int n);
int ImageWidth(int n);        // 0 for a free slot
int ImageHeight(int n);       // 0 for a free slot
int ImageBits(int n);         // 32 or 8
uint8_t* ImagePixels(int n);  // the slot's pixel buffer (top row first) or nullptr
int ImageStride(int n);       // bytes from one row to the next

// The current image: the one the pixel and drawing calls act on.
extern int currentImage;
extern int selectionHistory[8];
extern int penX, penY;  // where the last pixel or line was drawn
int ORV_SelectImage(int n);
int ORV_SelectPreviousImage();
void ClearImage(int n);

// The current image as the pixel calls see it (empty when its slot is free).
struct PixelView {
    uint8_t* pixels = nullptr;
    unsigned width = 0, height = 0;
    int stride = 0;
    int bits = 32;
};
extern PixelView currentView;

inline void PutPixelQuiet(int x, int y, int value) {
    const PixelView& v = currentView;
    if (unsigned(x) >= v.width || unsigned(y) >= v.height) return;
    if (v.bits == 32)
        reinterpret_cast<uint32_t*>(v.pixels)[size_t(x) + size_t(y) * v.width] = uint32_t(value);
    else
        v.pixels[size_t(y) * unsigned(v.stride) + unsigned(x)] = uint8_t(value);
}
inline void ORV_PutPixel(int x, int y, int value) {
    penX = x;
    penY = y;
    PutPixelQuiet(x, y, value);
}
// The pixel at (x, y), or `outside` when it lies outside the current image.
inline int ReadPixelOr(int x, int y, int outside) {
    const PixelView& v = currentView;
    if (unsigned(x) >= v.width || unsigned(y) >= v.height) return outside;
    if (v.bits == 32)
        return int(reinterpret_cast<const uint32_t*>(v.pixels)[size_t(x) + size_t(y) * v.width]);
    return v.pixels[size_t(y) * unsigned(v.stride) + unsigned(x)];
}
inline int ORV_GetPixel(int x, int y) {
    return ReadPixelOr(x, y, 0);
}
inline int ProbePixel(int x, int y) {
    return ReadPixelOr(x, y, -1);
}
inline void InvertPixelQuiet(int x, int y) {
    const PixelView& v = currentView;
    if (unsigned(x) >= v.width || unsigned(y) >= v.height) return;
    if (v.bits == 32)
        reinterpret_cast<uint32_t*>(v.pixels)[size_t(x) + size_t(y) * v.width] ^= 0xFFFFFFu;
    else
        v.pixels[size_t(y) * unsigned(v.stride) + unsigned(x)] ^= 0xFF;
}
inline void ORV_InvertPixel(int x, int y) {
    penX = x;
    penY = y;
    InvertPixelQuiet(x, y);
}

// ---- palettes of 8-bit images ------------------------------------------------------
// Colour entries are four bytes: blue, green, red, reserved.
struct ColourEntry {
    uint8_t blue, green, red, reserved;
};
int ORV_SetPalette(const ColourEntry* colours, int count);
int ORV_GetPalette(ColourEntry* colours);
