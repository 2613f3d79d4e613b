// The image table: slots with their windows, drawing contexts and bitmaps,
// and the pixel calls of orvant/images.h.
#include "image/image_table.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "frame/code_owner.h"
#include "platform/drop.h"
#include "platform/picture_budget.h"

// Slots are indexed 0 to kImageSlots - 1.
ImageSlot imageTable[kImageSlots];
int currentImage = 0;
// Holds up to eight earlier selections, newest first.
int selectionHistory[8] = {};
int penX = 0, penY = 0;
// Cached view of the current slot's pixels. RefreshCurrentView must rebuild it after anything
// changes the current slot or its bitmap. It is left empty when that slot is out of range, free,
// or has no bitmap.
PixelView currentView;

void RefreshCurrentView() {
    PixelView v;
    if (unsigned(currentImage) < unsigned(kImageSlots)) {
        ImageSlot& s = imageTable[currentImage];
        if (s.inUse && s.bitmap) {
            v.pixels = s.bitmap->data();
            v.width = unsigned(s.width);
            v.height = unsigned(s.height);
            v.stride = s.bitmap->stride();
            v.bits = s.bitsPerPixel;
        }
    }
    currentView = v;
}

void InitImageTable() {
    for (ImageSlot& s : imageTable) s = ImageSlot{};
    currentImage = 0;
    std::memset(selectionHistory, 0, sizeof selectionHistory);
    penX = penY = 0;
    RefreshCurrentView();
}

bool ImageInUse(int n) {
    return unsigned(n) < unsigned(kImageSlots) && imageTable[n].inUse;
}
bool ImageHasPixels(int n) {
    return ImageInUse(n) && imageTable[n].bitmap;
}
int ImageWidth(int n) {
    return ImageInUse(n) ? imageTable[n].width : 0;
}
int ImageHeight(int n) {
    return ImageInUse(n) ? imageTable[n].height : 0;
}
// A free or out-of-range slot reports 32 bits.
int ImageBits(int n) {
    return ImageInUse(n) ? imageTable[n].bitsPerPixel : 32;
}

// Only the presence of a bitmap is checked here, not inUse.
uint8_t* ImagePixels(int n) {
    if (unsigned(n) >= unsigned(kImageSlots) || !imageTable[n].bitmap) return nullptr;
    return imageTable[n].bitmap->data();
}

int ImageStride(int n) {
    if (unsigned(n) >= unsigned(kImageSlots) || !imageTable[n].bitmap) return 0;
    return imageTable[n].bitmap->stride();
}

// The deferred fill runs at most once. It is moved out and cleared before the call, so a nested
// call finds nothing to run, and it is dropped if the slot has been freed.
void EnsureImageContent(int n) {
    if (unsigned(n) >= unsigned(kImageSlots) || !imageTable[n].pendingFill) return;
    const std::function<void()> fill = std::move(imageTable[n].pendingFill);
    imageTable[n].pendingFill = nullptr;
    if (imageTable[n].inUse) fill();
}

// Returns 1 and changes nothing for a bad or free slot. Otherwise the old current image is pushed
// onto the history and the eighth entry falls off: with current 2 and history 3, 5, selecting 4
// gives history 2, 3, 5.
int ORV_SelectImage(int n) {
    if (unsigned(n) >= unsigned(kImageSlots) || !imageTable[n].inUse) return 1;
    EnsureImageContent(n);
    for (int i = 7; i > 0; --i) selectionHistory[i] = selectionHistory[i - 1];
    selectionHistory[0] = currentImage;
    currentImage = n;
    RefreshCurrentView();
    return 0;
}

// Pops the newest history entry; after the shift, the last entry appears twice. If that slot is
// free, it returns 1 and leaves the history unchanged.
int ORV_SelectPreviousImage() {
    const int m = selectionHistory[0];
    if (unsigned(m) >= unsigned(kImageSlots) || !imageTable[m].inUse) return 1;
    EnsureImageContent(m);
    currentImage = m;
    for (int i = 0; i < 7; ++i) selectionHistory[i] = selectionHistory[i + 1];
    RefreshCurrentView();
    return 0;
}

// Sets every byte to zero, which is index 0 in an 8-bit picture and colour 0 in a 32-bit one.
void ClearImage(int n) {
    // Sound where the caller slipped: a free slot has nothing to clear.
    if (unsigned(n) >= unsigned(kImageSlots) || !imageTable[n].inUse || !imageTable[n].bitmap)
        return;
    plat::Surface& s = *imageTable[n].bitmap;
    std::memset(s.data(), 0, size_t(s.stride()) * size_t(s.height()));
}

// Returns 1 without a current picture and 2 unless it is 8-bit. count is capped at 256, entries
// past count keep their colours, and the window is marked for repainting.
int ORV_SetPalette(const ColourEntry* colours, int count) {
    if (unsigned(currentImage) >= unsigned(kImageSlots) || !imageTable[currentImage].inUse)
        return 1;
    ImageSlot& s = imageTable[currentImage];
    if (s.bitsPerPixel != 8) return 2;
    if (count > 256) count = 256;
    for (int i = 0; i < count; ++i)
        s.bitmap->palette[size_t(i)] =
            uint32_t(colours[i].red) << 16 | uint32_t(colours[i].green) << 8 | colours[i].blue;
    if (s.window) plat::invalidate(s.window, nullptr, false);
    return 0;
}

// Always writes 256 entries, so the caller must supply room for all of them. Each entry's fields
// are filled in order from the low byte of the stored word upward, then 0.
int ORV_GetPalette(ColourEntry* colours) {
    if (unsigned(currentImage) >= unsigned(kImageSlots) || !imageTable[currentImage].inUse)
        return 1;
    ImageSlot& s = imageTable[currentImage];
    if (s.bitsPerPixel != 8) return 2;
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = s.bitmap->palette[size_t(i)];
        colours[i] = ColourEntry{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
    }
    return 0;
}

int FindImageByWindow(plat::Window w) {
    for (int n = 0; n < kImageSlots; ++n)
        if (imageTable[n].inUse && imageTable[n].window == w) return n;
    return -1;
}

// With no match, n is -1: ORV_SelectImage refuses it, the selection stays as it was, and -1 is
// still returned.
int SelectImageByWindow(plat::Window w) {
    const int n = FindImageByWindow(w);
    ORV_SelectImage(n);
    return n;
}

// ---- which windows a run made -------------------------------------------------

namespace {
int g_keptBy[kImageSlots] = {};       // the run that keeps each slot (worker thread)
std::bitset<kImageSlots> g_runsUsed;  // slots any run kept
}  // namespace

// A person's action stamps kMadeByPerson. Program code stamps its run number, or kMadeByProgram
// outside a run, as during the set-up, which runs program code while the run number is still 0.
int CreationStamp() {
    if (!ProgramCodeRuns()) return kMadeByPerson;
    const int run = CurrentRun();
    return run != 0 ? run : kMadeByProgram;
}

bool SlotKeptForRun(int n) {
    const int run = CurrentRun();
    return run != 0 && unsigned(n) < unsigned(kImageSlots) && g_keptBy[n] == run;
}

// Marks the slot for the current run, and does nothing outside a run or for a bad index. Nothing
// in this file clears a g_runsUsed bit, so FreeSlotForPerson keeps avoiding that slot.
void KeepSlotForRun(int n) {
    const int run = CurrentRun();
    if (run == 0 || unsigned(n) >= unsigned(kImageSlots)) return;
    g_keptBy[n] = run;
    g_runsUsed.set(size_t(n));
}

// Makes two passes: first a free slot that no run has ever kept, then any free slot not kept by
// the current run. Returns -1 when neither exists.
int FreeSlotForPerson() {
    for (bool anyUsed : {false, true})
        for (int b = 0; b < kImageSlots; ++b)
            if (!imageTable[b].inUse && !SlotKeptForRun(b) && (anyUsed || !g_runsUsed[size_t(b)]))
                return b;
    return -1;
}

bool ORV_RunImage(int n) {
    const int run = CurrentRun();
    return run != 0 && ImageInUse(n) && imageTable[n].madeBy == run;
}

// True while program code inside a run is dealing with a slot that a person made.
bool PersonsPictureBeforeProgram(int n) {
    return ImageInUse(n) && imageTable[n].madeBy == kMadeByPerson && ProgramCodeRuns() &&
           CurrentRun() != 0;
}

// Returns 1 if the source is free, and 2 if the target is out of range or taken, so from = to
// returns 2.
int ORV_MoveImage(int from, int to) {
    if (!ImageInUse(from)) return 1;
    if (unsigned(to) >= unsigned(kImageSlots) || imageTable[to].inUse) return 2;
    imageTable[to] = std::move(imageTable[from]);
    imageTable[from] = ImageSlot{};
    // The selection follows the picture.
    if (currentImage == from) currentImage = to;
    for (int& m : selectionHistory)
        if (m == from) m = to;
    RefreshCurrentView();
    return 0;
}

// 8-bit rows round up to a multiple of 4 bytes, and 32-bit rows take 4 bytes per pixel. 10 x 5 at
// 8 bits is 12 * 5 = 60 bytes; at 32 bits it is 200.
int64_t PictureBytes(int width, int height, int bits) {
    const int64_t stride = bits == 8 ? (int64_t(width) + 3) / 4 * 4 : int64_t(width) * 4;
    return stride * height;
}

// The total is worked out from the stored sizes, not from the bitmaps' own strides.
int64_t PictureBytesInUse() {
    int64_t sum = 0;
    for (const ImageSlot& s : imageTable)
        if (s.inUse && s.bitmap) sum += PictureBytes(s.width, s.height, s.bitsPerPixel);
    return sum;
}

// An empty result allows the picture, and sizes below 1 count as 1. Example: 4000 x 3000 at 32
// bits needs 48,000,000 bytes. With 60,000,000 held of a 100,000,000 budget, only 40,000,000
// remain, so the message is returned.
std::string PictureBudgetRefusal(const char* title, int width, int height, int bits) {
    const int64_t need = PictureBytes(std::max(width, 1), std::max(height, 1), bits),
                  held = PictureBytesInUse(), budget = plat::pictureBudgetBytes();
    if (need <= budget - held) return {};
    return "Not made: \"" + plat::printableName(title ? title : "") + "\" (" +
           std::to_string(width) + " x " + std::to_string(height) + ", " + std::to_string(bits) +
           " bits) needs " + plat::bytesForPeople(need) + "; the open pictures hold " +
           plat::bytesForPeople(held) + " of the picture budget of " +
           plat::bytesForPeople(budget) + " (--picture-budget-mb)";
}
