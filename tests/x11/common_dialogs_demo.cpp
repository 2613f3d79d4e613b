// The common dialogs on a real display, to look at and to drive by hand:
// a plain window stays behind them (it keeps painting while they run);
// the colour dialog (or with the argument "font", the font dialog) opens
// again after each OK, and what it returned is printed ("colour 1 ff0000",
// "font 1 DejaVu Sans 24 700 0"). A cancel, a close of the plain window or
// the Q key in it ends the demo.
#include <cstdio>
#include <string>

#include "platform/system.h"
#include "platform/ui.h"

using namespace plat;

namespace {

bool g_quit = false;

LResult plainProc(Window w, Msg m, WParam wp, LParam lp) {
    if ((m == Msg::KeyDown && wp == 'Q') || m == Msg::Close) {
        g_quit = true;
        return 0;
    }
    return defaultWindowProc(w, m, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
    const bool font = argc > 1 && std::string(argv[1]) == "font";
    std::string err;
    if (!initialize(BackendKind::X11, &err)) {
        std::fprintf(stderr, "common_dialogs_demo: %s\n", err.c_str());
        return 1;
    }
    registerClass("demo_plain", plainProc, 0, 0x808080);
    CreateParams p;
    p.className = "demo_plain";
    p.title = "Behind (Q ends)";
    p.style = kVisible | kCaption | kCloseBox | kSizingBorder;
    p.x = 20;
    p.y = 20;
    p.width = 240;
    p.height = 160;
    const Window plain = createWindow(p);
    uint32_t rgb = 0x336699;
    std::array<uint32_t, 16> custom{};
    FontDesc desc;
    desc.face = "DejaVu Sans";
    std::printf("ready\n");
    std::fflush(stdout);
    while (!g_quit && isWindow(plain)) {
        bool ok;
        if (font) {
            ok = chooseFont(plain, &desc);
            std::printf("font %d %s %d %d %d\n", ok ? 1 : 0, desc.face.c_str(), desc.height,
                        desc.weight, desc.italic ? 1 : 0);
        } else {
            ok = chooseColour(plain, &rgb, custom);
            std::printf("colour %d %06x\n", ok ? 1 : 0, unsigned(rgb));
        }
        std::fflush(stdout);
        // Between dialogs: serve the plain window until it is clicked or asked to end.
        Message m;
        while (!g_quit && peekMessage(m, true)) dispatchMessage(m);
        if (!ok) break;
    }
    endThread();
    shutdown();
    return 0;
}
