// "checkbox": a box with a tick and its text.
#include "platform/controls/control_geometry.h"
#include "platform/controls/control_support.h"
#include "platform/decorations.h"
#include "platform/focus.h"
#include "platform/keys.h"
#include "platform/painting.h"

namespace plat {

namespace {

struct CheckState final : WindowState {
    bool checked = false;
    bool pressed = false;
};

CheckState& stateOf(Window w) {
    return detail::controlState<CheckState>(w);
}

// Flips the tick, repaints and sends kButtonClicked to the parent; a mouse release inside the box
// and the Space key both come here.
void toggle(Window w) {
    CheckState& s = stateOf(w);
    s.checked = !s.checked;
    invalidate(w);
    detail::notifyParent(w, kButtonClicked);
}

void paint(Window w, const CheckState& s) {
    PaintContext pc = beginPaint(w);
    const Rect c = clientRect(w);
    fillRect(pc.dc, c, kFaceColor);
    const Rect b = geom::checkBoxBox(c.height());
    fillRect(pc.dc, b, 0xFFFFFF);
    drawEdge(pc.dc, b, true);
    // Seven dots of 1x2 pixels at x = left+3 .. left+9; y goes top+5, +6, +7, +8 for i = 0..3,
    // then back up +7, +6, +5.
    if (s.checked)
        for (int i = 0; i < 7; ++i) {
            // A tick: down to the right, then up.
            const int x = b.left + 3 + i, y = i < 3 ? b.top + 5 + i : b.top + 9 - (i - 2);
            fillRect(pc.dc, Rect::xywh(x, y, 1, 2), 0);
        }
    pc.dc.bkMode = BkMode::Transparent;
    pc.dc.textColor = 0;
    const int th = pc.dc.font->metrics().height;
    const int tx = geom::checkBoxLabelX(), ty = (c.height() - th) / 2;
    const std::string text = windowText(w);
    textOut(pc.dc, tx, ty, text);
    // Focus shows as a dotted underline one pixel below the text, every other pixel from tx-1 up
    // to the text's width past tx.
    if (focusWindow() == w) {
        const int tw = textWidth(pc.dc, text);
        for (int x = tx - 1; x < tx + tw + 1; x += 2) {
            fillRect(pc.dc, {x, ty + th, x + 1, ty + th + 1}, 0);
        }
    }
    endPaint(w, pc);
}

LResult checkboxProc(Window w, Msg m, WParam wp, LParam lp) {
    CheckState& s = stateOf(w);
    switch (m) {
        case Msg::Paint:
            paint(w, s);
            return 0;
        case Msg::LButtonDown:
        case Msg::LButtonDblClk:
            setFocus(w);
            // A press or double click here is remembered, so that a later release can toggle the
            // box.
            s.pressed = true;
            return 0;
        case Msg::LButtonUp:
            if (s.pressed) {
                s.pressed = false;
                // Releasing outside the client area drops the press without toggling, which lets a
                // user back out of a click.
                if (clientRect(w).contains(paramPoint(lp))) toggle(w);
            }
            return 0;
        case Msg::KeyDown:
            if (wp == key::Space) {
                toggle(w);
                return 0;
            }
            // Keys other than Space go to the parent window through controlDefault.
            return detail::controlDefault(w, m, wp, lp);
        default:
            return detail::controlDefault(w, m, wp, lp);
    }
}

}  // namespace

// Uses windowState rather than stateOf, so asking about a check box that has no state yet answers
// false and creates none.
bool checkboxChecked(Window w) {
    auto* s = windowState<CheckState>(w);
    return s && s->checked;
}

// Changes the tick from code without sending kButtonClicked.
void setCheckboxChecked(Window w, bool checked) {
    stateOf(w).checked = checked;
    invalidate(w);
}

void detail::registerCheckBox() {
    registerClass(kCheckboxClass, checkboxProc, 0, kFaceColor);
}

}  // namespace plat
