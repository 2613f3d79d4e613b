#include "pipeline/depth_smooth.h"

#include <cstdlib>

namespace {
// The average moves a quarter of the way to each new disparity; the output
// follows it once it is this far (sixteenths) from what is shown, so noise
// of a pixel or so never reaches the views.
constexpr int kFollow = 12;

// A quarter of the way from a to b, at least one step while they differ.
inline int Toward(int a, int b) {
    const int diff = b - a;
    return a + (diff + (diff > 0 ? 3 : diff < 0 ? -3 : 0)) / 4;
}
}  // namespace

void DepthSmoother::apply(uint8_t* d, int stride, const uint8_t* grey, int greyStride, int w,
                          int h) {
    if (w <= 0 || h <= 0) return;
    const size_t n = size_t(w) * size_t(h);
    const bool fresh = w != w_ || h != h_;
    if (fresh) {
        w_ = w, h_ = h;
        average_.resize(n);
        shown_.resize(n);
        grey_.resize(n);
        jump_.resize(n);
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = d + size_t(y) * size_t(stride);
        const uint8_t* g = grey + size_t(y) * size_t(greyStride);
        uint16_t* avg = average_.data() + size_t(y) * size_t(w);
        uint8_t* shown = shown_.data() + size_t(y) * size_t(w);
        uint8_t* ref = grey_.data() + size_t(y) * size_t(w);
        int16_t* jump = jump_.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const int v = row[x];
            const bool jumped = std::abs(v - int(shown[x])) > kDepthJump;
            if (fresh || std::abs(int(g[x]) - int(ref[x])) > kPictureChange ||
                (jumped && jump[x] >= 0 && std::abs(v - jump[x]) <= kDepthJump)) {
                avg[x] = uint16_t(v << 4);
                shown[x] = uint8_t(v);
                ref[x] = g[x];
                jump[x] = -1;
                continue;
            }
            if (jumped) {
                jump[x] = int16_t(v);
                row[x] = shown[x];
                continue;
            }
            jump[x] = -1;
            // The reference picture follows slow changes of light too.
            avg[x] = uint16_t(Toward(avg[x], v << 4));
            ref[x] = uint8_t(Toward(ref[x], g[x]));
            if (std::abs(int(avg[x]) - (int(shown[x]) << 4)) > kFollow)
                shown[x] = uint8_t((avg[x] + 8) >> 4);
            row[x] = shown[x];
        }
    }
}
