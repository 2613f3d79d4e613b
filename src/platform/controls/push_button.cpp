// "button": a push button with a multi-line label, a pressed look and a
// focus frame.
#include "platform/controls/control_geometry.h"
#include "platform/controls/control_support.h"
#include "platform/decorations.h"
#include "platform/focus.h"
#include "platform/keys.h"
#include "platform/painting.h"

namespace plat {

namespace {

// Draws a push button from three flags, pressed, inside and isDefault, and reports kButtonClicked
// to the parent. A mouse click fires only when the button is pressed on it and released over it;
// dragging off while held shows it raised again. Space and Return fire on key down without
// changing any state. The label is split into lines, measured, and placed by the geometry helper,
// which is also told whether the button is drawn down.
struct ButtonState final : WindowState {
    bool pressed = false;  // the left button went down on it and is held
    bool inside = false;   // ... and the pointer is over it
    bool isDefault = false;
};

ButtonState& stateOf(Window w) {
    return detail::controlState<ButtonState>(w);
}

void paint(Window w, ButtonState& s) {
    PaintContext pc = beginPaint(w);
    const Rect c = clientRect(w);
    // Sunken only while held with the pointer still over it, so dragging off shows the button
    // raised.
    const bool down = s.pressed && s.inside;
    fillRect(pc.dc, c, kFaceColor);
    Rect edge = c;
    if (s.isDefault) {
        // The default button: a dark frame around the usual edge.
        fillRect(pc.dc, {c.left, c.top, c.right, c.top + 1}, 0);
        fillRect(pc.dc, {c.left, c.bottom - 1, c.right, c.bottom}, 0);
        fillRect(pc.dc, {c.left, c.top, c.left + 1, c.bottom}, 0);
        fillRect(pc.dc, {c.right - 1, c.top, c.right, c.bottom}, 0);
        // The usual edge is then drawn one pixel inside the dark frame.
        edge = {c.left + 1, c.top + 1, c.right - 1, c.bottom - 1};
    }
    drawEdge(pc.dc, edge, down);
    if (focusWindow() == w) {
        // Every second pixel along the four sides of the frame the helper returns.
        const Rect f = geom::buttonFocusFrame(c.width(), c.height());
        for (int x = f.left; x < f.right; x += 2) {
            fillRect(pc.dc, {x, f.top, x + 1, f.top + 1}, 0);
            fillRect(pc.dc, {x, f.bottom - 1, x + 1, f.bottom}, 0);
        }
        for (int y = f.top; y < f.bottom; y += 2) {
            fillRect(pc.dc, {f.left, y, f.left + 1, y + 1}, 0);
            fillRect(pc.dc, {f.right - 1, y, f.right, y + 1}, 0);
        }
    }
    const auto lines = detail::splitLines(windowText(w));
    std::vector<int> widths;
    for (const auto& l : lines) widths.push_back(textWidth(pc.dc, l));
    // One width per line lets the helper place each line in the client area; at[i] is where line i
    // is drawn.
    const auto at =
        geom::buttonLabel(widths, pc.dc.font->metrics().height, c.width(), c.height(), down);
    pc.dc.bkMode = BkMode::Transparent;
    pc.dc.textColor = 0;
    for (size_t i = 0; i < lines.size(); ++i) textOut(pc.dc, at[i].x, at[i].y, lines[i]);
    endPaint(w, pc);
}

LResult buttonProc(Window w, Msg m, WParam wp, LParam lp) {
    ButtonState& s = stateOf(w);
    switch (m) {
        case Msg::Paint:
            paint(w, s);
            return 0;
        case Msg::LButtonDown:
        case Msg::LButtonDblClk:
            // Going down on the button starts a press with the pointer inside and takes the focus.
            s.pressed = s.inside = true;
            setFocus(w);
            invalidate(w);
            return 0;
        case Msg::MouseMove: {
            // Moves matter only during a press, and a repaint is asked for only when inside
            // changes.
            if (!s.pressed) return 0;
            const bool inside = clientRect(w).contains(paramPoint(lp));
            if (inside != s.inside) s.inside = inside, invalidate(w);
            return 0;
        }
        case Msg::LButtonUp: {
            // Both flags clear on any release, but the click is reported only when the press
            // started here and the release point is inside; the repaint is requested before the
            // parent is told.
            const bool fire = s.pressed && clientRect(w).contains(paramPoint(lp));
            s.pressed = s.inside = false;
            invalidate(w);
            if (fire) detail::notifyParent(w, kButtonClicked);
            return 0;
        }
        case Msg::KeyDown:
            if (wp == key::Space || wp == key::Return) {
                detail::notifyParent(w, kButtonClicked);
                return 0;
            }
            return detail::controlDefault(w, m, wp, lp);
        default:
            return detail::controlDefault(w, m, wp, lp);
    }
}

}  // namespace

void setButtonDefault(Window w, bool isDefault) {
    ButtonState& s = stateOf(w);
    // Nothing is repainted when the flag already has the asked value.
    if (s.isDefault == isDefault) return;
    s.isDefault = isDefault;
    invalidate(w);
}

void detail::registerPushButton() {
    registerClass(kButtonClass, buttonProc, 0, kFaceColor);
}

}  // namespace plat
