// X events to input calls: one short handler per event type, looked up in
// a table by the type. Handlers run with the display lock held and only
// collect events; the reader delivers them once the lock is let go.
#include "platform/font.h"
#include "platform/keys.h"
#include "platform/x11/x11_backend.h"

#include <X11/keysym.h>

#include <algorithm>
#include <array>

namespace plat::x11 {

namespace {

int mapKey(KeySym ks) {
    if (ks >= XK_a && ks <= XK_z) return int(ks - XK_a + 'A');
    if (ks >= XK_A && ks <= XK_Z) return int(ks - XK_A + 'A');
    if (ks >= XK_0 && ks <= XK_9) return int(ks - XK_0 + '0');
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return int(key::Numpad0 + (ks - XK_KP_0));
    if (ks >= XK_F1 && ks <= XK_F12) return int(key::F1 + (ks - XK_F1));
    switch (ks) {
        case XK_BackSpace:
            return key::Back;
        case XK_Tab:
        case XK_ISO_Left_Tab:
            return key::Tab;
        case XK_Return:
        case XK_KP_Enter:
            return key::Return;
        case XK_Shift_L:
        case XK_Shift_R:
            return key::Shift;
        case XK_Control_L:
        case XK_Control_R:
            return key::Control;
        case XK_Alt_L:
        case XK_Alt_R:
            return key::Alt;
        case XK_Escape:
            return key::Escape;
        case XK_space:
            return key::Space;
        case XK_Prior:
            return key::PageUp;
        case XK_Next:
            return key::PageDown;
        case XK_End:
            return key::End;
        case XK_Home:
            return key::Home;
        case XK_Left:
            return key::Left;
        case XK_Up:
            return key::Up;
        case XK_Right:
            return key::Right;
        case XK_Down:
            return key::Down;
        case XK_Insert:
            return key::Insert;
        case XK_Delete:
            return key::Delete;
        case XK_KP_Add:
            return key::Add;
        case XK_KP_Subtract:
            return key::Subtract;
        default:
            return 0;
    }
}

input::Modifiers modsOf(unsigned state) {
    return {(state & ControlMask) != 0, (state & ShiftMask) != 0};
}

}  // namespace

void X11Backend::translate(XEvent& e, std::vector<Event>& out) {
    using Handlers = std::array<EventHandler, LASTEvent>;
    static const Handlers handlers = [] {
        Handlers h{};
        h[MotionNotify] = &X11Backend::onMotion;
        h[ButtonPress] = h[ButtonRelease] = &X11Backend::onButton;
        h[KeyPress] = h[KeyRelease] = &X11Backend::onKey;
        h[DestroyNotify] = &X11Backend::onDestroy;
        h[ClientMessage] = &X11Backend::onClientMessage;
        h[ConfigureNotify] = &X11Backend::onConfigure;
        h[FocusIn] = &X11Backend::onFocusIn;
        h[FocusOut] = &X11Backend::onFocusOut;
        h[MapNotify] = &X11Backend::onMap;
        h[Expose] = &X11Backend::onExpose;
        return h;
    }();
    if (e.type < 0 || e.type >= LASTEvent || !handlers[size_t(e.type)]) return;
    auto it = byX_.find(e.xany.window);
    if (it == byX_.end()) return;
    if (e.type == ButtonPress || e.type == KeyPress) userTime_ = e.xkey.time;
    (this->*handlers[size_t(e.type)])(e, it->second, out);
}

void X11Backend::onMotion(XEvent& e, uint32_t id, std::vector<Event>& out) {
    out.push_back({.kind = Event::Move,
                   .id = id,
                   .p = {e.xmotion.x_root, e.xmotion.y_root},
                   .mods = modsOf(e.xmotion.state)});
}

void X11Backend::onButton(XEvent& e, uint32_t id, std::vector<Event>& out) {
    const unsigned b = e.xbutton.button;
    const Point p{e.xbutton.x_root, e.xbutton.y_root};
    if (b == 4 || b == 5) {
        if (e.type == ButtonPress)
            out.push_back({.kind = Event::Wheel,
                           .id = id,
                           .p = p,
                           .code = b == 4 ? 120 : -120,
                           .mods = modsOf(e.xbutton.state)});
        return;
    }
    const input::Button button = b == 1   ? input::Button::Left
                                 : b == 3 ? input::Button::Right
                                 : b == 2 ? input::Button::Middle
                                          : input::Button::Unknown;
    out.push_back({.kind = Event::Button,
                   .id = id,
                   .p = p,
                   .button = button,
                   .down = e.type == ButtonPress,
                   .mods = modsOf(e.xbutton.state)});
}

void X11Backend::onKey(XEvent& e, uint32_t id, std::vector<Event>& out) {
    const bool down = e.type == KeyPress;
    KeySym ks = 0;
    std::string text;
    XIC ic = windows_[id].ic;
    if (down && ic) {
        // The input context gives UTF-8 (Japanese, composed keys).
        char buf[64];
        Status status = 0;
        int n = Xutf8LookupString(ic, &e.xkey, buf, sizeof buf, &ks, &status);
        if (status == XBufferOverflow) {
            std::string big(size_t(n), '\0');
            n = Xutf8LookupString(ic, &e.xkey, big.data(), n, &ks, &status);
            text = big.substr(0, size_t(std::max(0, n)));
        } else if (status == XLookupChars || status == XLookupBoth) {
            text.assign(buf, size_t(std::max(0, n)));
        }
    } else {
        char buf[32] = {};
        const int n = XLookupString(&e.xkey, buf, sizeof buf - 1, &ks, nullptr);
        std::u32string u;  // Latin-1 without an input context
        for (int i = 0; i < n; ++i) u.push_back(char32_t(static_cast<unsigned char>(buf[i])));
        if (down) text = encodeUtf8(u);
    }
    int code = mapKey(XLookupKeysym(&e.xkey, 0));
    if (!code) code = mapKey(ks);
    // Control characters are not text, except those a desktop types as
    // characters too: Backspace, Tab, Return and Esc.
    if (!text.empty() && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F) &&
        text != "\b" && text != "\t" && text != "\x1b")
        text.clear();
    if (down && (ks == XK_Return || ks == XK_KP_Enter)) text = "\r";
    out.push_back({.kind = Event::Key,
                   .id = id,
                   .down = down,
                   .code = code,
                   .text = std::move(text),
                   .mods = modsOf(e.xkey.state)});
}

void X11Backend::onDestroy(XEvent& e, uint32_t id, std::vector<Event>& out) {
    // Still ours, so not destroyed by us: another program did it. Nothing
    // more is asked of the server for it; the window manager treats it as a
    // close request (Exit for the main window).
    if (e.xdestroywindow.window != e.xany.window) return;
    windows_[id].gone = true;
    out.push_back({.kind = Event::Close, .id = id});
}

void X11Backend::onClientMessage(XEvent& e, uint32_t id, std::vector<Event>& out) {
    if (e.xclient.message_type == wmProtocols_ && ::Atom(e.xclient.data.l[0]) == wmDelete_)
        out.push_back({.kind = Event::Close, .id = id});
}

void X11Backend::onConfigure(XEvent& e, uint32_t id, std::vector<Event>& out) {
    // Under a reparenting window manager the coordinates are the frame's;
    // ask for our position on the root.
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(dpy_, e.xconfigure.window, root_, 0, 0, &x, &y, &child);
    const Rect rect = Rect::xywh(x, y, e.xconfigure.width, e.xconfigure.height);
    // Within a second of a move of ours, a notice is of one of our own
    // moves, however late and in whatever order it arrives (the position
    // read may lag behind or run ahead of the notice; the main window's
    // drop-in moves it every 20 ms); only a change after that is a window
    // manager's. The server's notices are filtered here and nowhere else.
    if (std::chrono::steady_clock::now() - windows_[id].movedAt < std::chrono::seconds(1)) return;
    out.push_back({.kind = Event::Configure, .id = id, .rect = rect});
}

void X11Backend::onFocusIn(XEvent& e, uint32_t id, std::vector<Event>& out) {
    if (XIC ic = windows_[id].ic) XSetICFocus(ic);
    // Grabs (our menus) and the pointer's own focus do not count.
    if (e.xfocus.mode == NotifyNormal && e.xfocus.detail != NotifyPointer &&
        e.xfocus.detail != NotifyInferior)
        out.push_back({.kind = Event::Focus, .id = id});
}

void X11Backend::onFocusOut(XEvent&, uint32_t id, std::vector<Event>&) {
    if (XIC ic = windows_[id].ic) XUnsetICFocus(ic);
}

void X11Backend::onMap(XEvent& e, uint32_t, std::vector<Event>&) {
    if (e.xmap.window != pendingFocus_) return;
    XSetInputFocus(dpy_, pendingFocus_, RevertToParent, userTime_ ? userTime_ : CurrentTime);
    pendingFocus_ = 0;
}

void X11Backend::onExpose(XEvent& e, uint32_t id, std::vector<Event>& out) {
    if (e.xexpose.count == 0) out.push_back({.kind = Event::Exposed, .id = id});
}

void X11Backend::deliver(const Event& ev) {
    switch (ev.kind) {
        case Event::Move:
            input::pointerMove(ev.p, ev.mods, ev.id);
            break;
        case Event::Button:
            input::pointerButton(ev.p, ev.button, ev.down, ev.mods, ev.id);
            break;
        case Event::Wheel:
            input::pointerWheel(ev.p, ev.code, ev.mods, ev.id);
            break;
        case Event::Key:
            input::keyEvent(ev.code, ev.down, ev.text, ev.mods, ev.id);
            break;
        case Event::Close:
            input::closeRequest(ev.id);
            break;
        case Event::Configure:
            input::externalMove(ev.id, ev.rect);
            break;
        case Event::Focus:
            input::focusIn(ev.id);
            break;
        case Event::Exposed:
            input::exposed(ev.id);
            break;
    }
}

}  // namespace plat::x11
