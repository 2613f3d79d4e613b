// Activation, the keyboard focus and the keyboard state.
#include "platform/focus.h"

#include "platform/internal.h"

namespace plat {

using namespace detail;

namespace {

// The focus to give a top-level window when it becomes active: the control
// that had it last, else the window itself (mutex held).
uint32_t focusFor(WindowObj* top) {
    // The remembered control is used only if it still exists, still lies inside this top-level
    // window and is visible.
    WindowObj* f = find(top->lastFocus);
    if (f && topLevelOf(f) == top && f->visible) return f->id;
    return top->id;
}

}  // namespace

// Works on the top-level window of `id`; pop-ups are never activated. The old and new active
// windows both get frameDirty and a notify so that their captions redraw. The focus moves only
// when it is not already inside the new window. The messages are posted after the lock is
// released, in this order: Activate 0 to the old window, Activate 1 to the new one, KillFocus,
// then SetFocus.
void detail::activate(uint32_t id, bool fromDisplay) {
    uint32_t oldFocus = 0, newFocus = 0, oldActive = 0, newActive = 0;
    Backend* b = nullptr;
    {
        std::lock_guard lock(state().mutex);
        auto& s = state();
        WindowObj* w = topLevelOf(find(id));
        if (!w || (w->style & kPopup)) return;
        id = w->id;
        b = s.backend.get();
        if (s.active != id) {
            if (WindowObj* old = find(s.active)) {
                old->frameDirty = true;
                notify(old);
                oldActive = old->id;
            }
            s.active = id;
            w->frameDirty = true;
            notify(w);
            newActive = id;
        }
        // Runs even when the window was already active.
        bringToFront(id);
        WindowObj* f = find(s.focus);
        if (!f || topLevelOf(f) != w) {
            oldFocus = s.focus;
            s.focus = focusFor(w);
            newFocus = s.focus;
        }
    }
    // The display's own focus change needs no answer: asking for the focus
    // again here would bounce it between windows.
    if (b && !fromDisplay) b->raiseWindow(id);
    if (oldActive) postMessage(Window{oldActive}, Msg::Activate, 0);
    if (newActive) postMessage(Window{newActive}, Msg::Activate, 1);
    if (oldFocus) postMessage(Window{oldFocus}, Msg::KillFocus);
    if (newFocus) postMessage(Window{newFocus}, Msg::SetFocus);
}

bool setForegroundWindow(Window w) {
    if (!isWindow(w)) return false;
    activate(w.id);
    return true;
}

// Reorders only: s.active and s.focus are left alone and no message is posted.
bool raiseWindow(Window w) {
    Backend* b = nullptr;
    uint32_t id = 0;
    {
        std::lock_guard lock(state().mutex);
        WindowObj* top = topLevelOf(find(w.id));
        if (!top || (top->style & kPopup)) return false;
        id = top->id;
        bringToFront(id);
        b = state().backend.get();
    }
    if (b) b->raiseWindow(id, false);
    return true;
}

// A stale id, from a window that was destroyed, reads as 0.
Window foregroundWindow() {
    std::lock_guard lock(state().mutex);
    return Window{find(state().active) ? state().active : 0};
}

// A null `w` clears the focus. A pop-up or an unknown window is refused, and the current focus is
// returned unchanged. The new focus is recorded in its top-level's lastFocus so that activate can
// restore it later.
Window setFocus(Window w) {
    uint32_t old;
    {
        std::lock_guard lock(state().mutex);
        old = state().focus;
        WindowObj* o = find(w.id);
        if (w && (!o || (o->style & kPopup))) return Window{old};
        if (old == w.id) return Window{old};
        state().focus = w.id;
        if (WindowObj* top = topLevelOf(o)) top->lastFocus = w.id;
    }
    if (old) postMessage(Window{old}, Msg::KillFocus);
    if (w) postMessage(w, Msg::SetFocus);
    return Window{old};
}

Window focusWindow() {
    std::lock_guard lock(state().mutex);
    return Window{find(state().focus) ? state().focus : 0};
}

// One byte per thread; it holds kFromInput once the thread has taken an input message.
uint8_t& detail::threadKeyState() {
    thread_local uint8_t ks = 0;
    return ks;
}

// Without kFromInput, the thread has taken no input yet, so the shared atomic state left by the
// last input event is used.
bool ctrlHeld() {
    const uint8_t ks = threadKeyState();
    if (ks & Message::kFromInput) return (ks & Message::kCtrl) != 0;
    return state().ctrl.load(std::memory_order_relaxed);
}

bool shiftHeld() {
    const uint8_t ks = threadKeyState();
    if (ks & Message::kFromInput) return (ks & Message::kShift) != 0;
    return state().shift.load(std::memory_order_relaxed);
}

}  // namespace plat
