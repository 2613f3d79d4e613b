/*
 * Exposes an image-table slot to the stages as a Picture, empty unless it holds 32-bit pixels.
 */
#include "app/pipeline_slots.h"

#include "image/image_table.h"

Picture SlotPicture(int n) {
    if (!ImageHasPixels(n)) return {};
    const ImageSlot& s = imageTable[n];
    if (s.bitsPerPixel != 32 || !s.bitmap) return {};
    return {s.bitmap->row32(0), s.width, s.height, size_t(s.bitmap->stride() / 4)};
}
