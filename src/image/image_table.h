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
    // Who made it: kMadeByPerson, the run (1, 2 ...) whose program code
    // made it, or kMadeByProgram outside a run. It goes with the picture
    // when the picture moves to another slot.
    int madeBy = 0;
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

// ---- which windows a run made -------------------------------------------------
constexpr int kMadeByPerson = 0, kMadeByProgram = -1;
// What a slot made now is stamped with (ImageSlot::madeBy).
int CreationStamp();
// Slot n is kept for the run in progress: it made or reserved it, so what
// a person makes passes it by, even while its window is closed.
bool SlotKeptForRun(int n);
void KeepSlotForRun(int n);
// A free slot for a person's picture that must leave a slot of the run:
// none kept for this run, and one no run has used when there is such a
// slot; -1 when every slot is taken.
int FreeSlotForPerson();
// Slot n holds a person's picture and the program's code runs in a run:
// the program may not destroy or remake it.
bool PersonsPictureBeforeProgram(int n);
// The memory budget for pictures (platform/picture_budget.h): the bytes a
// picture's pixels take, those of every image in memory, and the line that
// refuses a picture made by hand past the budget ("" when it fits).
int64_t PictureBytes(int width, int height, int bits);
int64_t PictureBytesInUse();
std::string PictureBudgetRefusal(const char* title, int width, int height, int bits);
