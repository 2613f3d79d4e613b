#include "pipeline/depth_smooth.h"

#include <cstdlib>

namespace {
// The average (disparity x 256) is the mean of the disparities since the
// pixel's last start, then of about the last kMeanOf. The output follows
// it once it is kFollow (1.25 pixels) from what is shown, so that noise of
// a pixel either way never reaches the views; once the mean is of kMeanOf
// passes a smaller distance, so that the output settles on the mean's
// rounded value and then stays.
constexpr int kFollow = 320, kSettledFollow = 160, kMeanOf = 32;

// 1/n of the way from a to b, rounded to the nearest.
inline int Toward(int a, int b, int n) {
    const int diff = b - a;
    return a + (diff >= 0 ? (diff + n / 2) / n : -((n / 2 - diff) / n));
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
        count_.resize(n);
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = d + size_t(y) * size_t(stride);
        const uint8_t* g = grey + size_t(y) * size_t(greyStride);
        uint16_t* avg = average_.data() + size_t(y) * size_t(w);
        uint8_t* shown = shown_.data() + size_t(y) * size_t(w);
        uint8_t* ref = grey_.data() + size_t(y) * size_t(w);
        int16_t* jump = jump_.data() + size_t(y) * size_t(w);
        uint8_t* count = count_.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const int v = row[x];
            const bool jumped = std::abs(v - int(shown[x])) > kDepthJump;
            if (fresh || std::abs(int(g[x]) - int(ref[x])) > kPictureChange ||
                (jumped && jump[x] >= 0 && std::abs(v - jump[x]) <= kDepthJump)) {
                avg[x] = uint16_t(v << 8);
                shown[x] = uint8_t(v);
                ref[x] = g[x];
                jump[x] = -1;
                count[x] = 1;
                continue;
            }
            if (jumped) {
                jump[x] = int16_t(v);
                row[x] = shown[x];
                continue;
            }
            jump[x] = -1;
            // The reference picture follows slow changes of light too.
            if (count[x] < kMeanOf) ++count[x];
            avg[x] = uint16_t(Toward(avg[x], v << 8, count[x]));
            ref[x] = uint8_t(Toward(ref[x], g[x], 4));
            if (std::abs(int(avg[x]) - (int(shown[x]) << 8)) >
                (count[x] < kMeanOf ? kFollow : kSettledFollow))
                shown[x] = uint8_t((avg[x] + 128) >> 8);
            row[x] = shown[x];
        }
    }
}
