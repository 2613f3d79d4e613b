// Dialog boxes: the keys every window registered as a dialog takes, one
// pump step, and the making and running of a modal dialog box.
#include "platform/dialog.h"

#include <algorithm>

#include "platform/controls/controls.h"
#include "platform/focus.h"
#include "platform/internal.h"
#include "platform/keys.h"
#include "platform/system.h"

namespace plat {

using namespace detail;

namespace {

// The dialog a message's window belongs to, or 0 (mutex held).
uint32_t dialogOf(uint32_t id) {
    // A message counts as a dialog's when its top-level window is marked as a dialog.
    WindowObj* top = topLevelOf(find(id));
    return top && top->dialog ? top->id : 0;
}

// Depth-first in child order. A hidden child is skipped together with its whole subtree, so its
// descendants never become tab stops.
void collectTabStops(WindowObj* w, std::vector<Window>& out) {
    for (uint32_t c : w->children) {
        WindowObj* cw = find(c);
        if (!cw || !cw->visible) continue;
        if (cw->style & kTabStop) out.push_back(Window{c});
        collectTabStops(cw, out);
    }
}

}  // namespace

void setDialogWindow(Window w, bool isDialog) {
    std::lock_guard lock(state().mutex);
    // Only top-level windows can be marked; the call is ignored for a child.
    if (WindowObj* o = find(w.id); o && !(o->style & kChild)) o->dialog = isDialog;
}

bool isDialogWindow(Window w) {
    std::lock_guard lock(state().mutex);
    WindowObj* o = find(w.id);
    return o && o->dialog;
}

std::vector<Window> tabStops(Window dialog) {
    std::vector<Window> out;
    std::lock_guard lock(state().mutex);
    if (WindowObj* d = find(dialog.id)) collectTabStops(d, out);
    return out;
}

Window createDialogBox(const char* cls, const char* title, int w, int h, Window owner,
                       void* state) {
    // w and h give the client size; the outer size comes from adjustWindowRect. The box is centred
    // on the screen, but never placed at negative coordinates.
    const unsigned ws = kVisible | kCaption | kCloseBox | kDialogFrame;
    const Rect outer = adjustWindowRect({0, 0, w, h}, ws, false);
    const Metrics& mt = metrics();
    CreateParams p;
    p.className = cls;
    p.title = title;
    p.style = ws;
    p.width = outer.width();
    p.height = outer.height();
    p.x = std::max(0, (mt.screenWidth - p.width) / 2);
    p.y = std::max(0, (mt.screenHeight - p.height) / 2);
    p.parent = owner;
    p.param = state;
    const Window box = createWindow(p);
    if (box) setDialogWindow(box, true);
    return box;
}

void runDialogBox(Window box, const bool& done) {
    runModalLoop(box, done);
    if (isWindow(box)) {
        // The caller's state pointer is detached before the window is destroyed.
        setWindowPointer<void>(box, nullptr);
        destroyWindow(box);
    }
}

PumpStep pumpOne(bool stopAtQuit) {
    Message m;
    if (!peekMessage(m, true)) return PumpStep::Empty;
    if (stopAtQuit && m.msg == Msg::Quit) {
        // The quit is posted again so that an outer loop also sees it and stops.
        postQuitMessage(int(m.wParam));
        return PumpStep::Quit;
    }
    if (!isDialogMessage(m)) dispatchMessage(m);
    return PumpStep::Served;
}

bool isDialogMessage(const Message& m) {
    if (m.msg != Msg::KeyDown && m.msg != Msg::Char) return false;
    uint32_t dlg;
    {
        std::lock_guard lock(state().mutex);
        dlg = dialogOf(m.window.id);
    }
    if (!dlg) return false;
    const bool ctrl = (m.keyState & Message::kCtrl) != 0;
    const bool shift = (m.keyState & Message::kShift) != 0;
    if (m.msg == Msg::Char) {
        // The characters of the keys taken below never reach a control.
        const char32_t c = char32_t(m.wParam);
        // Tab, Enter, newline and Escape characters are swallowed because their key-downs are
        // handled here.
        return c == U'\t' || c == U'\r' || c == U'\n' || c == 0x1B;
    }
    const Window dialog{dlg};
    switch (int(m.wParam)) {
        case key::Tab: {
            // Ctrl+Tab is left for the focused control.
            if (ctrl) return false;
            const auto stops = tabStops(dialog);
            if (stops.empty()) return true;
            const Window cur = focusWindow();
            int at = -1;
            for (size_t i = 0; i < stops.size(); ++i)
                if (stops[i] == cur) at = int(i);
            const int n = int(stops.size());
            // Wraps around. With 3 stops, forward from 2 goes to 0, and Shift from 0 gives (0+2)%3
            // = 2. With no focused stop, it goes to the first stop, or the last one with Shift.
            const int next = at < 0 ? (shift ? n - 1 : 0) : (at + (shift ? n - 1 : 1)) % n;
            const Window to = stops[size_t(next)];
            setFocus(to);
            // Tabbing into a field selects its text, ready to be typed over.
            if (className(to) == kEditClass) editSelectAll(to);
            return true;
        }
        case key::Return: {
            const Window cur = focusWindow();
            // The button must belong to this same dialog. Otherwise Enter sends the OK command to
            // the dialog.
            if (cur && className(cur) == kButtonClass && topLevelOf(cur) == dialog) {
                // Enter on a focused push button presses that button.
                sendMessage(parentOf(cur), Msg::Command,
                            commandParam(controlId(cur), kButtonClicked), LParam(cur.id));
                return true;
            }
            sendMessage(dialog, Msg::Command, commandParam(kIdOk), 0);
            return true;
        }
        case key::Escape:
            sendMessage(dialog, Msg::Command, commandParam(kIdCancel), 0);
            return true;
        default:
            return false;
    }
}

}  // namespace plat
