/*
 * Turns a disparity picture into 0x00RRGGBB words by stretching the picture's own lowest and
 * highest values over a 256-entry colour table, then paints a legend under it. The table is a
 * function-local static, built on the first call to DepthColourMap and shared by every later call.
 * The legend is a strip of kDepthLegendHeight rows: a gradient bar plus three labels that Label
 * draws from kBitmapFont, pixel by pixel, clipped to the picture.
 */
#include "pipeline/depth_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/text_draw.h"

namespace {

// A smooth rainbow of even steps in lightness at both ends (a polynomial
// fit of such a map), made once.
struct Table {
    uint32_t c[256];
    Table() {
        for (int i = 0; i < 256; ++i) {
            const double t = i / 255.0;
            const double r =
                0.13572138 +
                t * (4.61539260 + t * (-42.66032258 +
                                       t * (132.13108234 + t * (-152.94239396 + t * 59.28637943))));
            const double g =
                0.09140261 +
                t * (2.19418839 +
                     t * (4.84296658 + t * (-14.18503333 + t * (4.27729857 + t * 2.82956604))));
            const double b =
                0.10667330 +
                t * (12.64194608 + t * (-60.58204836 +
                                        t * (110.36276771 + t * (-89.90310912 + t * 27.34824973))));
            auto byte = [](double v) {
                // The polynomials can overshoot 0..1 near the ends, so each channel is clamped
                // before scaling to a byte.
                return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            };
            c[i] = byte(r) << 16 | byte(g) << 8 | byte(b);
        }
    }
};

// Text in the built-in 8 x 14 font, clipped to the picture.
void Label(uint32_t* out, int stride, int w, int h, int x0, int y0, const char* text,
           uint32_t colour) {
    for (int i = 0; text[i]; ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        // A character outside 32..127 draws nothing, but still uses up its 8-pixel cell because i
        // keeps advancing.
        if (c < 32 || c > 127) continue;
        for (int row = 0; row < 14; ++row)
            for (int bit = 0; bit < 8; ++bit) {
                const int x = x0 + i * 8 + bit, y = y0 + row;
                // Bit 0 of each font row is the leftmost pixel, tested with 0x80 >> bit.
                if ((kBitmapFont[c - 32][row] & (0x80 >> bit)) && x >= 0 && x < w && y >= 0 &&
                    y < h)
                    out[size_t(y) * size_t(stride) + size_t(x)] = colour;
            }
    }
}

}  // namespace

const uint32_t* DepthColourMap() {
    static const Table table;
    return table.c;
}

void DrawDepthColours(const uint8_t* d, int w, int h, int stride, uint32_t* out, int outStride) {
    if (w <= 0 || h <= 0) return;
    const uint32_t* map = DepthColourMap();
    // lo starts at 255 and hi at 0, so the first pixel sets both.
    int lo = 255, hi = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = d[size_t(y) * size_t(stride) + size_t(x)];
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
    // On a flat picture hi equals lo; span 1 sends every pixel to index 0.
    const int span = std::max(1, hi - lo);
    uint32_t lut[256];
    // Example: lo 10, hi 60 gives span 50, so v = 35 maps to 25 * 255 / 50 = 127.
    for (int v = 0; v < 256; ++v) lut[v] = map[std::clamp((v - lo) * 255 / span, 0, 255)];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y) * size_t(outStride) + size_t(x)] =
                lut[d[size_t(y) * size_t(stride) + size_t(x)]];
    // The legend: a bar of the disparities lo..hi from left to right, and
    // the values at its ends and middle.
    const int total = h + kDepthLegendHeight;
    for (int y = h; y < total; ++y) std::fill_n(out + size_t(y) * size_t(outStride), w, 0x202020u);
    const int barTop = h + 2, barBottom = h + 16;
    for (int y = barTop; y < barBottom; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y) * size_t(outStride) + size_t(x)] = map[w > 1 ? x * 255 / (w - 1) : 0];
    char text[32];
    const uint32_t white = 0xFFFFFF;
    std::snprintf(text, sizeof text, "%d px far", lo);
    Label(out, outStride, w, total, 2, barBottom + 2, text, white);
    std::snprintf(text, sizeof text, "%d", (lo + hi) / 2);
    Label(out, outStride, w, total, w / 2 - 8, barBottom + 2, text, white);
    std::snprintf(text, sizeof text, "near %d px", hi);
    // The label is right-aligned: "near 80 px" (10 characters) starts at 320 - 2 - 80 = 238.
    Label(out, outStride, w, total, w - 2 - 8 * int(std::strlen(text)), barBottom + 2, text, white);
}
