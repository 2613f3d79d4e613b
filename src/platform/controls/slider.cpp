// "slider": a horizontal track and a thumb over an integer range.
#include <algorithm>

#include "platform/controls/control_geometry.h"
#include "platform/controls/control_support.h"
#include "platform/decorations.h"
#include "platform/focus.h"
#include "platform/keys.h"
#include "platform/painting.h"

namespace plat {

namespace {

// Holds an integer range and position for a horizontal slider and turns clicks, drags and arrow,
// Home and End keys into positions. moveTo clamps into the range and notifies the parent with
// kSliderChanged only when the value actually changes, while setSliderRange and setSliderPosition
// clamp and repaint silently. A drag lasts from a left button press until its release, and each
// pointer move while dragging maps x to a position through the geometry helper.
struct SliderState final : WindowState {
    long minimum = 0, maximum = 100, position = 0;
    bool dragging = false;
};

SliderState& stateOf(Window w) {
    return detail::controlState<SliderState>(w);
}

// A value that is unchanged after clamping gives no repaint and no message, so pressing an arrow
// at either end sends nothing.
void moveTo(Window w, long v) {
    SliderState& s = stateOf(w);
    v = std::clamp(v, s.minimum, s.maximum);
    if (v == s.position) return;
    s.position = v;
    invalidate(w);
    detail::notifyParent(w, kSliderChanged);
}

LResult sliderProc(Window w, Msg m, WParam wp, LParam lp) {
    SliderState& s = stateOf(w);
    const Rect c = clientRect(w);
    switch (m) {
        case Msg::Paint: {
            PaintContext pc = beginPaint(w);
            fillRect(pc.dc, c, kFaceColor);
            const int mid = c.height() / 2;
            // A sunken groove four pixels tall, centred vertically and inset by half the thumb
            // width at each end.
            drawEdge(pc.dc,
                     {geom::kSliderThumb / 2, mid - 2, c.width() - geom::kSliderThumb / 2, mid + 2},
                     true);
            const Rect t =
                geom::sliderThumb(c.width(), c.height(), s.minimum, s.maximum, s.position);
            fillRect(pc.dc, t, kFaceColor);
            drawEdge(pc.dc, t, false);
            // Focus shows as a dotted line near the top of the thumb.
            if (focusWindow() == w)
                for (int x = t.left + 2; x < t.right - 2; x += 2)
                    fillRect(pc.dc, {x, t.top + 2, x + 1, t.top + 3}, 0);
            endPaint(w, pc);
            return 0;
        }
        case Msg::LButtonDown:
            setFocus(w);
            s.dragging = true;
            // A press moves the thumb straight to the pointer before dragging continues from
            // there.
            moveTo(w, geom::sliderPositionAt(c.width(), s.minimum, s.maximum, paramPoint(lp).x));
            return 0;
        case Msg::MouseMove:
            if (s.dragging)
                moveTo(w,
                       geom::sliderPositionAt(c.width(), s.minimum, s.maximum, paramPoint(lp).x));
            return 0;
        case Msg::LButtonUp:
            s.dragging = false;
            return 0;
        case Msg::KeyDown:
            // Left and Down step one lower, Right and Up one higher: in range 0..100 at 100, Right
            // clamps back to 100 and sends nothing.
            if (wp == key::Left || wp == key::Down)
                moveTo(w, s.position - 1);
            else if (wp == key::Right || wp == key::Up)
                moveTo(w, s.position + 1);
            else if (wp == key::Home)
                moveTo(w, s.minimum);
            else if (wp == key::End)
                moveTo(w, s.maximum);
            else
                return detail::controlDefault(w, m, wp, lp);
            return 0;
        default:
            return detail::controlDefault(w, m, wp, lp);
    }
}

}  // namespace

void setSliderRange(Window w, long minimum, long maximum) {
    SliderState& s = stateOf(w);
    s.minimum = minimum;
    // A maximum below the minimum is raised to it: range 10..5 becomes 10..10, and the position is
    // clamped to match.
    s.maximum = std::max(minimum, maximum);
    s.position = std::clamp(s.position, s.minimum, s.maximum);
    invalidate(w);
}

void setSliderPosition(Window w, long position) {
    SliderState& s = stateOf(w);
    // Clamped into the range, and no kSliderChanged is sent.
    s.position = std::clamp(position, s.minimum, s.maximum);
    invalidate(w);
}

long sliderPosition(Window w) {
    // Reads through windowState and returns 0 when the window has no slider state.
    auto* s = windowState<SliderState>(w);
    return s ? s->position : 0;
}

void detail::registerSlider() {
    registerClass(kSliderClass, sliderProc, 0, kFaceColor);
}

}  // namespace plat
