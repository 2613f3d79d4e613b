// The windows of the drop test on the display: a black image window at the
// top-left that takes dropped files, and text window 0 beside it, which
// takes none. Given a path, it first writes there the picture the test
// drops: 64 x 48 of 0x20C040. X or Esc on the main window ends it.
#include <cstdio>

#include "frame/frame.h"
#include "platform/png_write.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "windows/image_window.h"
#include "windows/install.h"
#include "windows/text_window.h"

namespace {
void Setup() {
    ORV_CreateImage(0, "target", 0, 0, 320, 240, 100);
    ORV_DrawImage(0);
    ORV_OpenTextWindow(0, 400, 0, 300, 200);
    ORV_Printf("drop_demo ready\n");
}
}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        auto pic = plat::Surface::create(64, 48, 32);
        pic->fill(0x20C040);
        std::string why;
        if (!plat::writePng(*pic, argv[1], &why)) {
            std::fprintf(stderr, "drop_demo: %s\n", why.c_str());
            return 1;
        }
    }
    std::string err;
    if (!plat::initialize(plat::BackendKind::X11, &err)) {
        std::fprintf(stderr, "drop_demo: %s\n", err.c_str());
        return 1;
    }
    InstallFramework();
    SetApplication(Setup, nullptr);
    const int rc = WinMain();
    plat::shutdown();
    return rc;
}
