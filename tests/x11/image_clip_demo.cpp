// Image windows for the image clipboard test: "clip-src" (32-bit, 60 x 40)
// and "clip-src8" (8-bit, 30 x 20, a palette of its own) to copy from,
// "clip-dst" (32-bit, W x H from the arguments, black) to paste into.
// Prints "src HASH", "src8 HASH" and "ready", then "dst HASH" each time
// the destination's pixels change (HASH: FNV-1a of the RGB bytes, rows
// from the top, as image_clip_client prints for a file).
#include <cstdio>
#include <cstdlib>

#include "frame/frame.h"
#include "image/image_table.h"
#include "platform/system.h"
#include "windows/image_window.h"
#include "windows/install.h"

namespace {

int g_dstW = 50, g_dstH = 40;

unsigned long long Hash(int n) {
    const plat::Surface& s = *imageTable[n].bitmap;
    unsigned long long h = 1469598103934665603ull;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            const uint32_t c = s.colorAt(x, y);
            for (int shift : {16, 8, 0}) {
                h ^= (c >> shift) & 0xFF;
                h *= 1099511628211ull;
            }
        }
    return h;
}

void Setup() {
    ORV_CreateImage(0, "clip-src", 0, 0, 60, 40, 100);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ORV_PutPixel(x, y, (x * 4) << 16 | (y * 6) << 8 | ((x * y) & 0xFF));
    ORV_DrawImage(0);
    ORV_CreateImage(1, "clip-dst", 300, 0, g_dstW, g_dstH, 100);
    ORV_DrawImage(1);
    ORV_CreateImage8(2, "clip-src8", 0, 300, 30, 20, 100);
    ColourEntry pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 0};
    ORV_SetPalette(pal, 256);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ORV_PutPixel(x, y, (x * 8 + y) & 0xFF);
    ORV_DrawImage(2);
    std::printf("src %016llx\nsrc8 %016llx\nready\n", Hash(0), Hash(2));
    std::fflush(stdout);
    startRequested = 1;
}

void Main() {
    unsigned long long last = Hash(1);
    while (WaitMilliseconds(50) == 0 && exitState == 0) {
        if (!ImageHasPixels(1)) continue;
        const unsigned long long h = Hash(1);
        if (h == last) continue;
        last = h;
        std::printf("dst %016llx\n", h);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3) g_dstW = std::atoi(argv[1]), g_dstH = std::atoi(argv[2]);
    std::string err;
    if (!plat::initialize(plat::BackendKind::X11, &err)) {
        std::fprintf(stderr, "image_clip_demo: %s\n", err.c_str());
        return 1;
    }
    InstallFramework();
    SetApplication(Setup, Main);
    const int rc = WinMain();
    plat::shutdown();
    return rc;
}
