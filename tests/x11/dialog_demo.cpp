// A small dialog and a plain window on a real display, for the X11 test to
// drive with real input: it prints what happens, one line per event, and
// ends when the plain window gets the Q key.
//   "focus A" / "text A hello" / "command 1 0" / "key plain 65" / "menu 202"
// In the plain window, L offers a 600,000-byte text on the clipboard and R
// reads the clipboard ("clipboard 600000 same").
#include <cstdio>
#include <string>

#include "platform/system.h"
#include "platform/ui.h"

using namespace plat;

namespace {

// g_a and g_b are the two edit controls; nameOf compares handles against these, and main sets them
// before the message loop starts.
Window g_dialog, g_plain, g_a, g_b;
bool g_quit = false;

// Gives the name used in each printed event line; the two-line button, the checkbox and any other
// window print as "other".
const char* nameOf(Window w) {
    if (w == g_a) return "A";
    if (w == g_b) return "B";
    if (w == g_plain) return "plain";
    if (w == g_dialog) return "dialog";
    return "other";
}

void say(const std::string& s) {
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
}

LResult dialogProc(Window w, Msg m, WParam wp, LParam lp) {
    switch (m) {
        case Msg::Command: {
            // The sending control's handle comes in lp and the notification code in wp; an edit
            // change prints the control's current text, a gained focus prints its name, a lost
            // focus prints nothing, and any other code prints the control id and code, as in
            // "command 1 0".
            const Window from{uint32_t(lp)};
            const int code = commandNotification(wp);
            if (code == kEditChanged)
                say(std::string("text ") + nameOf(from) + " " + windowText(from));
            else if (code == kEditGotFocus)
                say(std::string("focus ") + nameOf(from));
            else if (code != kEditLostFocus)
                say("command " + std::to_string(commandId(wp)) + " " + std::to_string(code));
            return 0;
        }
        case Msg::RButtonDown: {
            // The popup is built again on every right click and holds ids 101 to 103, an empty
            // entry flagged true, and a submenu with ids 201 and 202; choosing Beta prints "menu
            // 202".
            auto sub = Menu::create();
            sub->insert(-1, {"&Alpha", 201});
            sub->insert(-1, {"&Beta", 202});
            auto menu = Menu::create();
            menu->insert(-1, {"&Open\tCtrl+O", 101});
            menu->insert(-1, {"&Greyed", 102, kMenuGrayed});
            menu->insert(-1, {"&Checked", 103, kMenuChecked});
            menu->insert(-1, {"", 0, kMenuEnabled, true});
            menu->insert(-1, {"&More", 0, kMenuEnabled, false, sub});
            // The click point arrives in client coordinates, so it is converted to screen
            // coordinates before the menu is placed there.
            const int id = trackPopupMenu(*menu, clientToScreen(w, paramPoint(lp)), Window{});
            say("menu " + std::to_string(id));
            return 0;
        }
        case Msg::KeyDown:
            say("key dialog " + std::to_string(int(wp)));
            return 0;
        case Msg::Close:
            g_quit = true;
            return 0;
        default:
            return defaultWindowProc(w, m, wp, lp);
    }
}

// 600,000 bytes: several INCR chunks.
std::string largeText() {
    // Appends numbered lines until there are at least 600,000 bytes, then cuts to exactly 600,000,
    // so every call returns the same text and R can compare against a fresh copy.
    std::string t;
    for (int i = 0; t.size() < 600000; ++i) t += "line " + std::to_string(i) + " of a large text\n";
    return t.substr(0, 600000);
}

LResult plainProc(Window w, Msg m, WParam wp, LParam lp) {
    // Every key is printed first; Q only sets the flag, so the L and R checks still run for that
    // key before the function returns 0.
    if (m == Msg::KeyDown) {
        say("key plain " + std::to_string(int(wp)));
        if (wp == 'Q') g_quit = true;
        // Large clipboard texts both ways (INCR transfers): L offers one, R reads.
        if (wp == 'L') say(setClipboardText(largeText()) ? "offered large" : "offer failed");
        if (wp == 'R') {
            auto t = clipboardText();
            say(t ? "clipboard " + std::to_string(t->size()) +
                        (*t == largeText() ? " same" : " other")
                  : std::string("clipboard none"));
        }
        return 0;
    }
    if (m == Msg::Char) {
        say("char plain " + encodeUtf8(std::u32string(1, char32_t(wp))));
        return 0;
    }
    // A focus change is printed but still passed on to defaultWindowProc.
    if (m == Msg::SetFocus) say("focus plain");
    return defaultWindowProc(w, m, wp, lp);
}

Window make(const char* cls, WindowProc proc, const char* title, Rect r, unsigned style) {
    registerClass(cls, proc, 0, 0xD4D0C8);
    CreateParams p;
    p.className = cls;
    p.title = title;
    p.style = style;
    p.x = r.left;
    p.y = r.top;
    // Sizes the window so that its client area is r's size: the client rectangle is grown to the
    // outer size that the style's frame and caption need.
    const Rect outer = adjustWindowRect({0, 0, r.width(), r.height()}, style, false);
    p.width = outer.width();
    p.height = outer.height();
    return createWindow(p);
}

// Children take g_dialog as their parent, so g_dialog must exist first; controlId is the id that
// the dialog's Command handler prints.
Window child(const char* cls, const char* text, int id, Rect r) {
    CreateParams p;
    p.className = cls;
    p.title = text;
    p.style = kVisible | kChild | kTabStop;
    p.x = r.left;
    p.y = r.top;
    p.width = r.width();
    p.height = r.height();
    p.parent = g_dialog;
    p.controlId = id;
    return createWindow(p);
}

}  // namespace

int main() {
    std::string err;
    if (!initialize(BackendKind::X11, &err)) {
        std::fprintf(stderr, "dialog_demo: %s\n", err.c_str());
        return 1;
    }
    g_plain = make("test_plain", plainProc, "Plain", Rect::xywh(500, 100, 200, 120),
                   kVisible | kCaption | kSizingBorder);
    g_dialog = make("test_dialog", dialogProc, "Dialog", Rect::xywh(100, 100, 300, 160),
                    kVisible | kCaption | kCloseBox | kDialogFrame);
    setDialogWindow(g_dialog, true);
    g_a = child(kEditClass, "", 10, Rect::xywh(10, 10, 120, 24));
    g_b = child(kEditClass, "", 11, Rect::xywh(10, 40, 120, 24));
    child(kButtonClass, "Two\nlines", 12, Rect::xywh(150, 10, 100, 44));
    child(kCheckboxClass, "Check", 13, Rect::xywh(150, 60, 100, 20));
    say("ready");
    Message m;
    while (!g_quit) {
        // When no message is queued, this waits up to 100 ms and loops, so g_quit is checked again
        // at least that often.
        if (!peekMessage(m, true)) {
            waitMessage(100);
            continue;
        }
        // A message that isDialogMessage takes is not dispatched a second time.
        if (!isDialogMessage(m)) dispatchMessage(m);
    }
    say("bye");
    endThread();
    shutdown();
    return 0;
}
