// A window and the text clipboard on a real display, driven by commands on
// standard input (one a line) for the clipboard test; prints one line per
// result:
//   offer N   ->  "offered N"   puts an N-byte text on the clipboard
//   paste     ->  "pasted none" or "pasted N FIRST-LINE"
//   (a left click in the window)  "press"
// Ends at "quit" or at the end of its input.
#include <malloc.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "platform/system.h"
#include "platform/ui.h"

using namespace plat;

namespace {

constexpr Msg kOffer = Msg(int(Msg::User) + 1);
constexpr Msg kPaste = Msg(int(Msg::User) + 2);
bool g_quit = false;

void say(const std::string& s) {
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
}

std::string text(size_t n) {
    std::string t;
    t.reserve(n + 64);
    for (int i = 0; t.size() < n; ++i) t += "line " + std::to_string(i) + " of the clipboard\n";
    t.resize(n);
    return t;
}

LResult proc(Window w, Msg m, WParam wp, LParam lp) {
    if (m == kOffer) {
        say(setClipboardText(text(size_t(wp))) ? "offered " + std::to_string(wp)
                                               : std::string("offer failed"));
        return 0;
    }
    if (m == kPaste) {
        const auto t = clipboardText();
        say(t ? "pasted " + std::to_string(t->size()) + " " + t->substr(0, t->find('\n'))
              : std::string("pasted none"));
        return 0;
    }
    switch (m) {
        case Msg::LButtonDown:
            say("press");
            return 0;
        case Msg::Close:
            g_quit = true;
            return 0;
        default:
            return defaultWindowProc(w, m, wp, lp);
    }
}

}  // namespace

int main() {
    // A fixed threshold keeps large blocks in their own mappings, given back
    // when freed, so that the test can see the clipboard's copies in VmRSS
    // (glibc would otherwise raise the threshold after the first one).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    std::string err;
    if (!initialize(BackendKind::X11, &err)) {
        std::fprintf(stderr, "clip_demo: %s\n", err.c_str());
        return 1;
    }
    registerClass("clip_demo", proc, 0, 0xD4D0C8);
    CreateParams p;
    p.className = "clip_demo";
    p.title = "Clipboard";
    p.style = kVisible | kCaption;
    p.x = 100;
    p.y = 100;
    p.width = 240;
    p.height = 160;
    const Window win = createWindow(p);
    // Commands come from another thread; the window's thread does them.
    std::thread([win] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.rfind("offer ", 0) == 0)
                postMessage(win, kOffer, WParam(std::stoull(line.substr(6))));
            else if (line == "paste")
                postMessage(win, kPaste);
            else if (line == "quit")
                break;
        }
        postMessage(win, Msg::Close);
    }).detach();
#if defined(__SANITIZE_ADDRESS__)
    say("memory kept");  // AddressSanitizer holds freed blocks in quarantine
#endif
    say("ready");
    Message m;
    while (!g_quit) {
        if (!peekMessage(m, true)) {
            waitMessage(100);
            continue;
        }
        dispatchMessage(m);
    }
    say("bye");
    plat::shutdown();
    return 0;
}
