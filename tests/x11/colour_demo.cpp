// The common dialogs on a real display, to look at and to drive by hand:
// a plain window stays behind them (it keeps painting while they run);
// the colour dialog opens again after each close, and what it returned is
// printed ("colour 1 ff0000" / "colour 0 336699"). The demo ends when the
// plain window is closed or gets the Q key.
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

int main() {
    std::string err;
    if (!initialize(BackendKind::X11, &err)) {
        std::fprintf(stderr, "colour_demo: %s\n", err.c_str());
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
    std::printf("ready\n");
    std::fflush(stdout);
    while (!g_quit && isWindow(plain)) {
        const bool ok = chooseColour(plain, &rgb, custom);
        std::printf("colour %d %06x\n", ok ? 1 : 0, unsigned(rgb));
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
