// Test patterns painted over the whole current image, one per colour model.
#include "orvant/test_pattern.h"

#include <cmath>

#include "image/image_table.h"
#include "orvant/colour.h"
#include "orvant/draw.h"

namespace {

bool CurrentInUse() {
    return ImageInUse(currentImage);
}

// Each pixel gets chroma offsets a and b from the image centre, each scaled to about -127..127,
// and a brightness Y that grows with the distance from the centre. With W = 256 and x = 0, a = 255
// * -128 / 256 = -127. At a corner where a = b = -127, Y = sqrt(5 * 32258), which is about 401;
// convert receives it as it is.
template <class F>
void Chroma(F convert) {
    if (!CurrentInUse()) return;
    const int W = int(currentView.width), H = int(currentView.height);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int a = 255 * (x - W / 2) / W, b = 255 * (y - H / 2) / H;
            const int Y = int(std::sqrt(5.0 * (double(a) * a + double(b) * b)));
            ORV_PutPixel(x, y, convert(Y, a, b));
        }
}

}  // namespace

void TestPatternRgb() {
    if (!CurrentInUse()) return;
    const int W = int(currentView.width), H = int(currentView.height);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // R rises left to right, G rises top to bottom, and B falls along the diagonal. With W
            // = H = 100 at x = 50, y = 0, this gives R = 127, G = 0 and B = 255 - 255 * 50 / 200 =
            // 192, packed as 0xRRGGBB.
            const int R = 255 * x / W, G = 255 * y / H, B = 255 - 255 * (x + y) / (W + H);
            ORV_PutPixel(x, y, (R << 16) + (G << 8) + B);
        }
}

void TestPatternGrey() {
    if (!CurrentInUse()) return;
    // An 8-bit image first gets a 256-entry palette in which entry i has red, green and blue all
    // equal to i.
    if (currentView.bits == 8) {
        ColourEntry grey[256];
        for (int i = 0; i < 256; ++i) grey[i] = ColourEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        ORV_SetPalette(grey, 256);
    }
    const int W = int(currentView.width), H = int(currentView.height);
    // Each column is two vertical lines. The top half ramps from black to white across the image,
    // and the bottom half is its inverse. v * 0x010101 copies v into all three bytes, so at x =
    // 128 of 256, v = 127 gives 0x7F7F7F on top and 0x808080 below.
    for (int x = 0; x < W; ++x) {
        const int v = 255 * x / W;
        ORV_DrawLine(x, 0, x, H / 2 - 1, v * 0x010101);
        ORV_DrawLine(x, H / 2, x, H - 1, 0xFFFFFF - v * 0x010101);
    }
}

void TestPatternHsv() {
    if (!CurrentInUse()) return;
    const int W = int(currentView.width), H = int(currentView.height);
    const int n = H / 2;
    if (n == 0) {
        // One row: the saturation ramp's first row (white), not a division by zero.
        for (int x = 0; x < W; ++x) ORV_PutPixel(x, 0, HsvToRgb(255, 0, 359 * x / W));
        return;
    }
    // Hue runs from 0 to under 359 across the image. In the upper n rows, saturation rises from 0
    // at full value. In the lower rows, saturation is full and value falls. With H = 100 and n =
    // 50, y = 25 gives S = 127, V = 255, and y = 75 gives S = 255, V = 128.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int h = 359 * x / W;
            int S, V;
            if (y < n)
                S = 255 * y / n, V = 255;
            else
                S = 255, V = 255 - 255 * (y - n) / n;
            ORV_PutPixel(x, y, HsvToRgb(V, S, h));
        }
}

// The three patterns differ only in which offset feeds which chroma argument, and in which offset
// is negated.
void TestPatternYCrCb() {
    Chroma([](int Y, int a, int b) { return YCrCbToRgb(Y, -b, a); });
}
void TestPatternYuv() {
    Chroma([](int Y, int a, int b) { return YuvToRgb(Y, a, -b); });
}
void TestPatternYiq() {
    Chroma([](int Y, int a, int b) { return YiqToRgb(Y, -b, a); });
}
