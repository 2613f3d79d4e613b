// The image table's inside: the slots with their windows, drawing
// contexts and bitmaps. Application code uses orvant/images.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "orvant/images.h"
#include "platform/dc.h"
#include "platform/surface.h"
#include "platform/ui.h"

struct ImageSlot {
    int inUse = 0;
    int bitsPerPixel = 32;
    int width = 0;
    int height = 0;
    int viewWidth = 0;
    int viewHeight = 0;
    int zoom = 100;
    int fitToScreen = 1;
    plat::Window window;
    plat::Dc memoryDc;  // the slot's bitmap is selected into it for the slot's life
    plat::Dc windowDc;
    std::unique_ptr<plat::Surface> bitmap;  // owns the pixel buffer and colour table
    std::string title;
    // Full screen (F11): pixel for pixel at the monitor's top-left; the
    // zoom and view it goes back to.
    bool fullScreen = false;
    int savedZoom = 100, savedViewWidth = 0, savedViewHeight = 0;
    // Pixels owed: set by an owner that skipped writing them (the live
    // program's work image, which nothing needs while it is not shown).
    // Whatever reads the pixels calls EnsureImageContent first: selecting
    // the slot and drawing its window do.
    std::function<void()> pendingFill;
};

// Runs and clears slot n's pending fill, if any.
void EnsureImageContent(int n);

extern ImageSlot imageTable[kImageSlots];

// Re-reads the current slot into currentView; call after a slot of the
// table was created or destroyed.
void RefreshCurrentView();

void InitImageTable();

int FindImageByWindow(plat::Window w);
int SelectImageByWindow(plat::Window w);

// The memory budget for pictures (platform/picture_budget.h): the bytes a
// picture's pixels take, those of every image in memory, and the line that
// refuses a picture made by hand past the budget ("" when it fits).
int64_t PictureBytes(int width, int height, int bits);
int64_t PictureBytesInUse();
std::string PictureBudgetRefusal(const char* title, int width, int height, int bits);
