// Pictures through the clipboard for the image windows. The formats, the
// decoding of what other programs offer and its bounds are the platform's
// (platform/clipboard_picture.h); here a slot's image goes out and a
// picture comes into a slot. A paste that finds nothing says why on
// stderr: the clipboard holds whatever other programs put there, and an
// empty or refused paste is no error of the person's.
#include "windows/image_clipboard.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <vector>

#include "frame/frame.h"
#include "platform/clipboard_picture.h"
#include "platform/painting.h"
#include "windows/image_tools.h"

namespace {

// Copies the picture with its top-left at (x, y) of slot n, cut off by the
// image; an 8-bit slot takes the nearest entry of its colour table.
void DrawInto(int n, const plat::Surface& pic, int x, int y) {
    plat::Surface& dst = *imageTable[n].bitmap;
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(dst.width(), x + pic.width()),
              y1 = std::min(dst.height(), y + pic.height());
    if (x0 >= x1 || y0 >= y1) return;
    // Pictures have few colours next to each other: remember the last few.
    std::vector<int> cacheKey(4096, -1);
    std::vector<uint8_t> cacheVal(4096);
    for (int ty = y0; ty < y1; ++ty) {
        const uint32_t* src = pic.row32(ty - y) + (x0 - x);
        if (dst.bitsPerPixel() == 32) {
            uint32_t* d = dst.row32(ty) + x0;
            for (int i = 0; i < x1 - x0; ++i) d[i] = src[i] & 0xFFFFFFu;
            continue;
        }
        uint8_t* d = dst.row8(ty) + x0;
        for (int i = 0; i < x1 - x0; ++i) {
            const uint32_t c = src[i] & 0xFFFFFFu;
            const size_t key = ((c >> 12) ^ c) & 4095;
            if (cacheKey[key] != int(c)) {
                cacheKey[key] = int(c);
                cacheVal[key] = plat::nearestPaletteIndex(dst.palette, c);
            }
            d[i] = cacheVal[key];
        }
    }
}

}  // namespace

void CopyImageToClipboard(int n) {
    if (!ImageInUse(n)) return;
    EnsureImageContent(n);
    if (!imageTable[n].bitmap) return;
    std::string why;
    if (plat::setClipboardPicture(*imageTable[n].bitmap, &why)) return;
    if (why.rfind("no memory", 0) == 0) {
        PauseMessageBox("No enough memory for copy");
        return;
    }
    std::fprintf(stderr, "lenti3d: copy: %s\n", why.c_str());
}

std::unique_ptr<plat::Surface> GetClipboardPicture(ColourEntry* colours, int* count) {
    if (count) *count = 0;
    std::string why;
    std::optional<plat::Picture> picture;
    try {
        picture = plat::clipboardPicture(&why);
    } catch (const std::bad_alloc&) {
        why = "no memory for the clipboard's picture";
    }
    if (!picture) {
        std::fprintf(stderr, "lenti3d: paste: %s\n", why.c_str());
        return nullptr;
    }
    if (colours && count) {
        const size_t k = std::min<size_t>(picture->colours.size(), 256);
        for (size_t i = 0; i < k; ++i) {
            const uint32_t c = picture->colours[i];
            colours[i] = ColourEntry{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
        }
        *count = int(k);
    }
    return std::move(picture->pixels);
}

void PasteIntoImage(int n, int x, int y) {
    if (!ImageHasPixels(n)) return;
    ColourEntry colours[256];
    int count = 0;
    auto picture = GetClipboardPicture(colours, &count);
    if (!picture) return;
    const int pw = picture->width(), ph = picture->height();
    if (x == -1 || y == -1) {
        int cx = 0, cy = 0;
        if (PickPlacement(n, pw, ph, &cx, &cy) != 0) return;
        x = cx - pw / 2;
        y = cy - ph / 2;
    }
    // The slot may have gone while the person placed the picture.
    if (!ImageHasPixels(n)) return;
    EnsureImageContent(n);
    plat::Surface& dst = *imageTable[n].bitmap;
    if (dst.bitsPerPixel() == 8)
        for (int i = 0; i < count; ++i)
            dst.palette[size_t(i)] =
                uint32_t(colours[i].red) << 16 | uint32_t(colours[i].green) << 8 | colours[i].blue;
    DrawInto(n, *picture, x, y);
    if (imageTable[n].window) plat::invalidate(imageTable[n].window, nullptr, false);
}

void DrawBitmapIntoCurrentImage(std::unique_ptr<plat::Surface> bitmap) {
    if (!bitmap || !ImageHasPixels(currentImage)) return;
    EnsureImageContent(currentImage);
    ImageSlot& s = imageTable[currentImage];
    if (s.bitsPerPixel == 32 && bitmap->bitsPerPixel() == 32 && bitmap->width() == s.width &&
        bitmap->height() == s.height) {
        // The picture becomes the image's pixels: a large paste costs its
        // own pixels once, not twice.
        for (int y = 0; y < bitmap->height(); ++y) {
            uint32_t* row = bitmap->row32(y);
            for (int x = 0; x < bitmap->width(); ++x) row[x] &= 0xFFFFFFu;
        }
        bitmap->palette = s.bitmap->palette;
        s.bitmap = std::move(bitmap);
        const plat::StretchMode mode = s.memoryDc.stretchMode;
        s.memoryDc = plat::Dc(s.bitmap.get());
        s.memoryDc.stretchMode = mode;
        RefreshCurrentView();
        return;
    }
    DrawInto(currentImage, *bitmap, 0, 0);
}
