// Raw input to messages: hit testing by stacking order, client and frame
// mouse messages, implicit capture while a button is held, double clicks,
// keys to the focus window.
#include "platform/input.h"

#include <cstdio>
#include <cstdlib>

#include "platform/controls/controls.h"
#include "platform/font.h"
#include "platform/internal.h"
#include "platform/keys.h"

namespace plat::input {

using namespace plat::detail;

namespace {

InputState& in() {
    return state().input;
}

uint32_t grabHint(uint32_t hint) {
    if (in().buttonsDown && in().grabTop && find(in().grabTop)) return in().grabTop;
    return hint;
}

// The pop-up menu being tracked, if any (mutex held).
WindowObj* menuGrab() {
    return in().menuGrab ? find(in().menuGrab) : nullptr;
}

void setMods(Modifiers m) {
    state().ctrl.store(m.ctrl, std::memory_order_relaxed);
    state().shift.store(m.shift, std::memory_order_relaxed);
}

WParam mouseFlags(Modifiers m) {
    WParam f = 0;
    if (m.ctrl) f |= kMouseControl;
    if (m.shift) f |= kMouseShift;
    if (in().buttonsDown & 1) f |= kMouseLeft;
    if (in().buttonsDown & 2) f |= kMouseRight;
    if (in().buttonsDown & 4) f |= kMouseMiddle;
    return f;
}

struct Target {
    uint32_t window = 0;
    bool client = false;
    HitTest hit = HitTest::Nowhere;
    Point point;  // client coordinates (client) or screen (frame)
};

Target locate(Point screen, uint32_t hint) {
    Target t;
    WindowObj* top = hint ? find(hint) : nullptr;
    if (top && (top->style & kChild)) top = topLevelOf(top);
    if (!top) top = find(windowAt(screen));
    if (!top) return t;
    const Point p{screen.x - top->rect.left, screen.y - top->rect.top};
    t.hit = hitTest(geometryOf(*top), top->style, p);
    if (t.hit == HitTest::Client) {
        t.client = true;
        // Labels let the pointer through to the window around them, as desktop
        // labels do (a double click on an input box title).
        t.window = deepestAt(top, p, true, &t.point)->id;
    } else {
        t.window = top->id;
        t.point = screen;
    }
    return t;
}

Point clientPointOf(uint32_t id, Point screen) {
    WindowObj* w = find(id);
    if (!w) return screen;
    const Point o = originInTopLevel(w);
    WindowObj* top = topLevelOf(w);
    return {screen.x - o.x - top->rect.left, screen.y - o.y - top->rect.top};
}

void post(uint32_t id, Msg m, WParam wp, LParam lp) {
    WindowObj* w = find(id);
    if (!w || !w->queue) return;
    auto& posted = w->queue->posted;
    const uint8_t ks = uint8_t(Message::kFromInput | (state().ctrl ? Message::kCtrl : 0) |
                               (state().shift ? Message::kShift : 0));
    if ((m == Msg::MouseMove || m == Msg::CaptureMove || m == Msg::NcMouseMove) &&
        !posted.empty() && posted.back().msg == m && posted.back().window.id == id) {
        posted.back().wParam = wp;
        posted.back().lParam = lp;
        posted.back().keyState = ks;
    } else {
        posted.push_back(Message{Window{id}, m, wp, lp, ks});
    }
    w->queue->wake();
}

}  // namespace

namespace {

// A pop-up window under a screen point, or null (mutex held).
WindowObj* popupAt(Point screen) {
    WindowObj* w = find(windowAt(screen));
    return w && (w->style & kPopup) ? w : nullptr;
}

}  // namespace

void pointerMove(Point screen, Modifiers mods, uint32_t hint) {
    std::lock_guard lock(state().mutex);
    setMods(mods);
    if (WindowObj* grab = menuGrab()) {
        // Menus follow the pointer wherever it is; outside them the tracked
        // menu hears of it (and drops its highlight).
        WindowObj* over = popupAt(screen);
        if (!over) over = grab;
        const Point c = clientPointOf(over->id, screen);
        post(over->id, Msg::MouseMove, mouseFlags(mods), pointParam(c.x, c.y));
        return;
    }
    if (state().capture) {
        post(state().capture, Msg::CaptureMove, mouseFlags(mods), pointParam(screen.x, screen.y));
        return;
    }
    if (in().clientCapture && find(in().clientCapture)) {
        const Point c = clientPointOf(in().clientCapture, screen);
        post(in().clientCapture, Msg::MouseMove, mouseFlags(mods), pointParam(c.x, c.y));
        return;
    }
    const Target t = locate(screen, grabHint(hint));
    if (!t.window) return;
    state().hover = t.window;
    post(t.window, t.client ? Msg::MouseMove : Msg::NcMouseMove,
         t.client ? mouseFlags(mods) : WParam(t.hit), pointParam(t.point.x, t.point.y));
}

void pointerButton(Point screen, Button b, bool down, Modifiers mods, uint32_t hint) {
    const int bit = b == Button::Left ? 1 : b == Button::Right ? 2 : b == Button::Middle ? 4 : 0;
    if (!bit) return;
    uint32_t toActivate = 0;
    struct {
        uint32_t window = 0;
        Msg msg = Msg::User;
        WParam wp = 0;
        LParam lp = 0;
    } press;
    {
        std::lock_guard lock(state().mutex);
        setMods(mods);
        const uint32_t held = in().buttonsDown ? grabHint(hint) : hint;
        if (down)
            in().buttonsDown |= bit;
        else
            in().buttonsDown &= ~bit;
        if (WindowObj* grab = menuGrab()) {
            // A press outside every menu dismisses the menu and goes nowhere else.
            in().clientCapture = 0;
            in().grabTop = 0;
            WindowObj* over = popupAt(screen);
            if (!over) {
                if (down) post(grab->id, Msg::CancelMode, 0, 0);
                return;
            }
            const Point c = clientPointOf(over->id, screen);
            static const Msg downs[] = {Msg::LButtonDown, Msg::RButtonDown, Msg::MButtonDown};
            static const Msg ups[] = {Msg::LButtonUp, Msg::RButtonUp, Msg::MButtonUp};
            const int i = bit == 1 ? 0 : bit == 2 ? 1 : 2;
            post(over->id, down ? downs[i] : ups[i], mouseFlags(mods), pointParam(c.x, c.y));
            return;
        }
        if (state().capture) {
            if (!down)
                post(state().capture, Msg::CaptureUp, WParam(bit), pointParam(screen.x, screen.y));
            if (!in().buttonsDown) in().grabTop = 0;
            return;
        }
        Target t;
        if (in().clientCapture && find(in().clientCapture)) {
            t.window = in().clientCapture;
            t.client = true;
            t.hit = HitTest::Client;
            t.point = clientPointOf(in().clientCapture, screen);
        } else {
            t = locate(screen, held);
        }
        if (!t.window) return;
        if (down && !(in().buttonsDown & ~bit)) in().grabTop = topLevelOf(find(t.window))->id;
        if (!in().buttonsDown) in().grabTop = 0;
        if (t.client) in().clientCapture = in().buttonsDown ? t.window : 0;
        if (down) {
            WindowObj* top = topLevelOf(find(t.window));
            // Every press asks again, even on the active window: the display's
            // focus may have gone elsewhere without us being told in time
            // (a window manager's own choice), and a click is the user's word.
            if (top) toActivate = top->id;
        }
        Msg m;
        if (t.client) {
            static const Msg downs[] = {Msg::LButtonDown, Msg::RButtonDown, Msg::MButtonDown};
            static const Msg ups[] = {Msg::LButtonUp, Msg::RButtonUp, Msg::MButtonUp};
            const int i = bit == 1 ? 0 : bit == 2 ? 1 : 2;
            m = down ? downs[i] : ups[i];
            WindowObj* w = find(t.window);
            if (down && w && (w->cls->style & kClassDblClks) && i < 2) {
                const long long now = nowMs();
                if (w->lastClickButton == bit && now - w->lastClickMs < 500 &&
                    std::abs(w->lastClickPos.x - t.point.x) <= 4 &&
                    std::abs(w->lastClickPos.y - t.point.y) <= 4) {
                    m = i == 0 ? Msg::LButtonDblClk : Msg::RButtonDblClk;
                    w->lastClickMs = -100000;
                } else {
                    w->lastClickMs = now;
                    w->lastClickPos = t.point;
                    w->lastClickButton = bit;
                }
            }
            press = {t.window, m, mouseFlags(mods), pointParam(t.point.x, t.point.y)};
        } else if (bit != 4) {
            m = bit == 1 ? (down ? Msg::NcLButtonDown : Msg::NcLButtonUp)
                         : (down ? Msg::NcRButtonDown : Msg::NcRButtonUp);
            press = {t.window, m, WParam(t.hit), pointParam(t.point.x, t.point.y)};
        }
    }
    // The press activates (and raises) its window before the window hears
    // of it: a menu the press opens then stays in front.
    if (toActivate) activate(toActivate);
    if (press.window) {
        std::lock_guard lock(state().mutex);
        post(press.window, press.msg, press.wp, press.lp);
    }
}

void pointerWheel(Point screen, int delta, Modifiers mods, uint32_t hint) {
    std::lock_guard lock(state().mutex);
    setMods(mods);
    Target t = locate(screen, hint);
    if (!t.window) return;
    // The wheel goes to the window under the pointer, as X and most users expect.
    post(t.window, Msg::MouseWheel, (WParam(uint16_t(int16_t(delta))) << 16) | mouseFlags(mods),
         pointParam(screen.x, screen.y));
}

void keyEvent(int code, bool down, const std::string& text, Modifiers mods, uint32_t hint) {
    std::lock_guard lock(state().mutex);
    if (code == key::Control) mods.ctrl = down;
    if (code == key::Shift) mods.shift = down;
    setMods(mods);
    if (WindowObj* grab = menuGrab()) {
        post(grab->id, down ? Msg::KeyDown : Msg::KeyUp, WParam(code), 0);
        return;
    }
    uint32_t target = find(state().focus) ? state().focus : 0;
    if (!target) target = find(state().active) ? state().active : 0;
    // The display names the window that has its keyboard focus: our focus
    // counts only inside that window.
    if (WindowObj* h = find(hint)) {
        WindowObj* f = find(target);
        if (!f || topLevelOf(f) != topLevelOf(h)) target = topLevelOf(h)->id;
    }
    if (!target) return;
    post(target, down ? Msg::KeyDown : Msg::KeyUp, WParam(code), 0);
    if (down && !mods.ctrl && !text.empty())
        for (char32_t c : decodeUtf8(text)) post(target, Msg::Char, WParam(c), 0);
}

void closeRequest(uint32_t window) {
    std::lock_guard lock(state().mutex);
    if (find(window)) post(window, Msg::Close, 0, 0);
}

void externalMove(uint32_t window, const Rect& outer) {
    std::lock_guard lock(state().mutex);
    WindowObj* w = find(window);
    if (!w || w->rect == outer || outer.width() != w->rect.width() ||
        outer.height() != w->rect.height())
        return;
    w->rect = outer;
    const Point o = originInTopLevel(w);
    post(window, Msg::Move, 0, pointParam(outer.left + o.x, outer.top + o.y));
}

void focusIn(uint32_t window) {
    bool change;
    {
        std::lock_guard lock(state().mutex);
        change = find(window) && state().active != window;
    }
    // The display moved its focus already: follow it, do not ask again.
    if (change) activate(window, true);
}

void exposed(uint32_t window) {
    std::lock_guard lock(state().mutex);
    WindowObj* w = find(window);
    if (!w) return;
    markDirty(w, {0, 0, w->rect.width(), w->rect.height()});
    notify(w);
}

}  // namespace plat::input

namespace plat::detail {

WindowObj* deepestAt(WindowObj* top, Point p, bool throughLabels, Point* clientPt) {
    WindowObj* cur = top;
    FrameGeometry g = geometryOf(*cur);
    Point local{p.x - g.client.left, p.y - g.client.top};
    for (;;) {
        WindowObj* hit = nullptr;
        // Later children lie above earlier ones.
        for (auto it = cur->children.rbegin(); it != cur->children.rend(); ++it) {
            WindowObj* c = find(*it);
            if (c && c->visible && c->rect.contains(local) &&
                !(throughLabels && c->cls->name == kStaticClass)) {
                hit = c;
                break;
            }
        }
        if (!hit) break;
        cur = hit;
        g = geometryOf(*cur);
        local = {local.x - cur->rect.left - g.client.left, local.y - cur->rect.top - g.client.top};
    }
    *clientPt = local;
    return cur;
}

}  // namespace plat::detail
