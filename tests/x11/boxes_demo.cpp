// The application's input box and an 11 x 5 button box with two-line titles
// on a real display, polled as the application's loop polls them; prints
// "press K N" for every non-zero poll and "values W H P" when they change.
// X on the main window or the box ends it.
#include <cstdio>

#include "frame/frame.h"
#include "platform/system.h"
#include "windows/boxes.h"
#include "windows/image_window.h"
#include "windows/install.h"
#include "windows/text_window.h"

namespace {

void Setup() {
    ORV_OpenTextWindow(0, 648, 0, 439, 135);
    ORV_OpenInputBox(648, 169, 5);
    const char* titles[] = {"Width", "Height", "Pic_num", "View_num", "Pitch"};
    const int values[] = {800, 480, 2, 2};
    for (int i = 0; i < 5; ++i) ORV_SetInputBoxTitle(i, titles[i]);
    for (int i = 0; i < 4; ++i) ORV_SetInputBoxInt(i, values[i]);
    ORV_SetInputBoxDouble(4, 17.357);
    startRequested = 1;
}

void Main() {
    ORV_OpenButtonBox(0, 270, 11, 5);
    for (int k = 0; k < 55; ++k) {
        char title[32];
        std::snprintf(title, sizeof title, "Button %d\nline two", k);
        ORV_SetButtonBoxTitle(k, title);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int w = -1, h = -1;
    double p = -1;
    while (WaitMilliseconds(50) == 0) {
        for (int k = 0; k < 55; ++k)
            if (int n = ORV_GetButtonPress(k)) std::printf("press %d %d\n", k, n);
        const int nw = ORV_GetInputBoxInt(0), nh = ORV_GetInputBoxInt(1);
        const double np = ORV_GetInputBoxDouble(4);
        if (nw != w || nh != h || np != p) {
            w = nw, h = nh, p = np;
            std::printf("values %d %d %g\n", w, h, p);
        }
        std::fflush(stdout);
    }
}

}  // namespace

int main() {
    std::string err;
    if (!plat::initialize(plat::BackendKind::X11, &err)) {
        std::fprintf(stderr, "boxes_demo: %s\n", err.c_str());
        return 1;
    }
    InstallFramework();
    SetApplication(Setup, Main);
    const int rc = WinMain();
    plat::shutdown();
    return rc;
}
