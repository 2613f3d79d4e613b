// Surfaces: top-down pixel buffers of 32 or 8 bits with a colour table.
#include "platform/surface.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace plat {

// Returns null instead of throwing for every refusal: a non-positive size, a depth other than 32
// or 8, a buffer too large, or no memory.
std::unique_ptr<Surface> Surface::create(int width, int height, int bitsPerPixel) {
    if (width <= 0 || height <= 0 || (bitsPerPixel != 32 && bitsPerPixel != 8)) return nullptr;
    // 32-bit rows are width*4 bytes, and 8-bit rows are rounded up to a multiple of 4 (width 5
    // gives (5+3)/4*4 = 8). The sums are done in 64 bits so that width*4 cannot overflow an int.
    const int64_t stride = bitsPerPixel == 32 ? int64_t(width) * 4 : (int64_t(width) + 3) / 4 * 4;
    const int64_t bytes = stride * height;
    // stride_ is an int, so the stride must fit one. The whole buffer may be at most 2^31 bytes:
    // 32768 x 16384 at 32 bits is exactly 2^31 and is accepted.
    if (stride > std::numeric_limits<int>::max() || bytes > (int64_t(1) << 31)) return nullptr;
    // A nothrow new keeps the null result the only way to fail.
    std::unique_ptr<Surface> s(new (std::nothrow) Surface);
    if (!s) return nullptr;
    // calloc: large buffers come as zero pages, touched only when drawn.
    s->data_.reset(static_cast<uint8_t*>(std::calloc(size_t(bytes), 1)));
    if (!s->data_) return nullptr;
    s->width_ = width;
    s->height_ = height;
    s->bits_ = bitsPerPixel;
    s->stride_ = int(stride);
    return s;
}

// std::free matches the calloc in create.
void Surface::Free::operator()(uint8_t* p) const {
    std::free(p);
}

uint32_t Surface::colorAt(int x, int y) const {
    // The mask drops the top byte of a 32-bit word. An 8-bit index is 0..255, so it always falls
    // inside the 256-entry palette.
    if (bits_ == 32) return row32(y)[x] & 0xFFFFFF;
    return palette[row8(y)[x]] & 0xFFFFFF;
}

void Surface::fill(uint32_t value) {
    for (int y = 0; y < height_; ++y) {
        if (bits_ == 32) {
            std::fill_n(row32(y), width_, value);
        } else {
            // At 8 bits only the low byte of value is used, as an index, and the row padding past
            // width_ is not touched.
            std::memset(row8(y), int(value & 0xFF), size_t(width_));
        }
    }
}

// Ties keep the lowest index because the test is a strict <, and an exact match ends the search
// early.
uint8_t nearestPaletteIndex(const std::array<uint32_t, 256>& palette, uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int best = 0;
    int bestDist = std::numeric_limits<int>::max();
    for (int i = 0; i < 256; ++i) {
        const uint32_t p = palette[i];
        const int dr = int((p >> 16) & 0xFF) - r, dg = int((p >> 8) & 0xFF) - g,
                  db = int(p & 0xFF) - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
            if (d == 0) break;
        }
    }
    return uint8_t(best);
}

std::unique_ptr<uint8_t[]> exportBottomUp24(const Surface& s, size_t* size) {
    const size_t stride = (size_t(s.width()) * 3 + 3) / 4 * 4;
    const size_t bytes = stride * size_t(s.height());
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[bytes]);
    if (!out) return nullptr;
    // Zeroing the buffer gives the padding bytes a defined value.
    std::memset(out.get(), 0, bytes);
    for (int y = 0; y < s.height(); ++y) {
        // Source row y lands at height-1-y, so the output is bottom-up.
        uint8_t* d = out.get() + size_t(s.height() - 1 - y) * stride;
        for (int x = 0; x < s.width(); ++x) {
            const uint32_t c = s.colorAt(x, y);
            // Bytes go out blue, green, red, lowest byte of the 0x00RRGGBB value first.
            d[3 * x] = uint8_t(c);
            // Each 24-bit row is padded to 4 bytes: width 5 needs 15 bytes and gets 16.
            d[3 * x + 1] = uint8_t(c >> 8);
            d[3 * x + 2] = uint8_t(c >> 16);
        }
    }
    if (size) *size = bytes;
    return out;
}

}  // namespace plat
