// Writes a small PNG that declares a large picture of one grey, for the
// X11 tests of dropped files:  png_bomb FILE WIDTH HEIGHT [GREY]
#include <cstdio>
#include <cstdlib>

#include "support/png_bomb.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: png_bomb FILE WIDTH HEIGHT [GREY]\n");
        return 2;
    }
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    if (w < 1 || h < 1 || w > 65535 || h > 65535) {
        std::fprintf(stderr, "png_bomb: sides from 1 to 65535\n");
        return 2;
    }
    const int grey = argc > 4 ? std::atoi(argv[4]) & 0xFF : 0;
    testing_support::WriteFile(argv[1], testing_support::PngBomb(w, h, uint8_t(grey)));
    return 0;
}
