// "edit": a single-line edit field. The text lives in the window text, so
// setWindowText / windowText read and write it from anywhere; the caret,
// the selection and the scroll offset live in the control's state, on the
// owner thread. A text set from outside puts the caret at the start.
#include <algorithm>

#include "platform/clipboard.h"
#include "platform/controls/control_geometry.h"
#include "platform/controls/control_support.h"
#include "platform/decorations.h"
#include "platform/focus.h"
#include "platform/font.h"
#include "platform/keys.h"
#include "platform/painting.h"

namespace plat {

namespace {

constexpr uint32_t kSelectionColor = 0x0A246A;

// text holds the field's characters decoded; seen is the UTF-8 window text they were last synced
// with. caret and anchor are character indices, equal when nothing is selected, and scroll is how
// many pixels the text is shifted left.
struct EditState final : WindowState {
    std::u32string text;
    std::string seen;  // the window text this state was made from
    int caret = 0, anchor = 0;
    int scroll = 0;
    bool focused = false;
    bool dragging = false;
};

EditState& stateOf(Window w) {
    return detail::controlState<EditState>(w);
}

// At most kEditMaxBytes of UTF-8, whole characters only.
std::u32string clipToLimit(std::u32string t, size_t room = kEditMaxBytes) {
    // Adds each character's UTF-8 length and cuts before the first that would pass room. With room
    // 4, "aé€" keeps "aé" (1 + 2 bytes), since € needs 3 more.
    size_t bytes = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const size_t n = encodeUtf8(std::u32string_view(&t[i], 1)).size();
        if (bytes + n > room) {
            t.resize(i);
            break;
        }
        bytes += n;
    }
    return t;
}

// Takes up a text set from outside.
EditState& synced(Window w) {
    // Each message passes through here, so a text set from outside is noticed by comparing it with
    // seen. The text is then clipped, and the caret, selection and scroll are reset.
    EditState& s = stateOf(w);
    std::string now = windowText(w);
    if (now != s.seen) {
        s.text = clipToLimit(decodeUtf8(now));
        s.seen = encodeUtf8(s.text);
        // If clipping changed the text, the window text is rewritten so that the next comparison
        // with seen matches.
        if (s.seen != now) setWindowText(w, s.seen);
        s.caret = s.anchor = 0;
        s.scroll = 0;
    }
    return s;
}

std::vector<int> advancesOf(const std::u32string& t) {
    auto font = systemFont();
    std::vector<int> adv;
    adv.reserve(t.size());
    // Widths come from the system font each time they are asked for; nothing is cached.
    for (char32_t c : t) adv.push_back(font->advance(c));
    return adv;
}

int visibleWidth(Window w) {
    return std::max(1, clientRect(w).width() - 2 * geom::kEditInset);
}

void showCaret(Window w, EditState& s) {
    // Each caret move ends here: scroll is recomputed to keep the caret in view, then the field
    // repaints.
    s.scroll = geom::editScroll(advancesOf(s.text), s.caret, visibleWidth(w), s.scroll);
    invalidate(w);
}

std::pair<int, int> ordered(const EditState& s) {
    return {std::min(s.caret, s.anchor), std::max(s.caret, s.anchor)};
}

// Replaces the selection with `ins` (as much of it as fits), caret after it.
void replaceSelection(Window w, EditState& s, std::u32string ins) {
    const auto [a, b] = ordered(s);
    std::u32string rest = s.text.substr(0, size_t(a)) + s.text.substr(size_t(b));
    const size_t used = encodeUtf8(rest).size();
    // The room for the insert is 255 bytes minus what remains once the selection is gone. With 250
    // bytes left, inserting "abcdefg" keeps "abcde".
    ins = clipToLimit(std::move(ins), kEditMaxBytes - std::min(used, kEditMaxBytes));
    // A Backspace at the start, or a Delete at the end, with nothing selected changes nothing, so
    // no kEditChanged is sent.
    const bool changed = !ins.empty() || a != b;
    s.text = rest.substr(0, size_t(a)) + ins + rest.substr(size_t(a));
    s.caret = s.anchor = a + int(ins.size());
    // seen is updated before the window text is set, so the next synced call does not take this
    // field's own write as an outside change and reset the caret.
    s.seen = encodeUtf8(s.text);
    setWindowText(w, s.seen);
    showCaret(w, s);
    if (changed) detail::notifyParent(w, kEditChanged);
}

void moveCaret(Window w, EditState& s, int to, bool extend) {
    s.caret = std::clamp(to, 0, int(s.text.size()));
    // Without extend the anchor follows the caret, which collapses any selection.
    if (!extend) s.anchor = s.caret;
    showCaret(w, s);
}

void copySelection(const EditState& s) {
    const auto [a, b] = ordered(s);
    if (a != b) setClipboardText(encodeUtf8(s.text.substr(size_t(a), size_t(b - a))));
}

void paste(Window w, EditState& s) {
    auto text = clipboardText();
    if (!text) return;
    // A single-line field takes the first line.
    std::u32string t = decodeUtf8(text->substr(0, text->find('\n')));
    std::erase_if(t, [](char32_t c) { return c < 0x20 || c == 0x7F; });
    replaceSelection(w, s, t);
}

void onKey(Window w, EditState& s, int k) {
    const bool shift = shiftHeld(), ctrl = ctrlHeld();
    const auto [a, b] = ordered(s);
    // The Ctrl branch returns on its own, so Ctrl with an arrow or Backspace does nothing.
    if (ctrl) {
        if (k == 'A') {
            s.anchor = 0;
            moveCaret(w, s, int(s.text.size()), true);
        } else if (k == 'C' || k == key::Insert) {
            copySelection(s);
        } else if (k == 'X') {
            copySelection(s);
            if (a != b) replaceSelection(w, s, U"");
        } else if (k == 'V') {
            paste(w, s);
        } else if (k == key::Home) {
            moveCaret(w, s, 0, shift);
        } else if (k == key::End) {
            moveCaret(w, s, int(s.text.size()), shift);
        }
        return;
    }
    switch (k) {
        case key::Left:
            // Left without Shift over a selection collapses it to its start instead of moving.
            if (!shift && a != b)
                moveCaret(w, s, a, false);
            else
                moveCaret(w, s, s.caret - 1, shift);
            break;
        case key::Right:
            if (!shift && a != b)
                moveCaret(w, s, b, false);
            else
                moveCaret(w, s, s.caret + 1, shift);
            break;
        case key::Home:
            moveCaret(w, s, 0, shift);
            break;
        case key::End:
            moveCaret(w, s, int(s.text.size()), shift);
            break;
        case key::Back:
            // Backspace with no selection widens the selection one character back, then deletes it
            // by replacement; at index 0 nothing is removed.
            if (a == b && a > 0) s.anchor = a - 1;
            replaceSelection(w, s, U"");
            break;
        case key::Delete:
            if (shift) {  // Shift+Delete cuts, as on every desktop
                copySelection(s);
                if (a != b) replaceSelection(w, s, U"");
                break;
            }
            // Delete with no selection takes the character after the caret the same way.
            if (a == b && b < int(s.text.size())) s.anchor = b + 1;
            replaceSelection(w, s, U"");
            break;
        case key::Insert:
            if (shift) paste(w, s);
            break;
        default:
            break;
    }
}

void paint(Window w, EditState& s) {
    PaintContext pc = beginPaint(w);
    const Rect c = clientRect(w);
    fillRect(pc.dc, c, 0xFFFFFF);
    // A 2-pixel sunken edge.
    drawEdge(pc.dc, c, true);
    // This inner ring, dark on the top and left and face-coloured on the bottom and right,
    // completes the sunken look together with drawEdge.
    const Rect inner{c.left + 1, c.top + 1, c.right - 1, c.bottom - 1};
    fillRect(pc.dc, {inner.left, inner.top, inner.right, inner.top + 1}, kDarkColor);
    fillRect(pc.dc, {inner.left, inner.top, inner.left + 1, inner.bottom}, kDarkColor);
    fillRect(pc.dc, {inner.left, inner.bottom - 1, inner.right, inner.bottom}, kFaceColor);
    fillRect(pc.dc, {inner.right - 1, inner.top, inner.right, inner.bottom}, kFaceColor);

    // The text is drawn off-screen and copied in, clipped to the text area.
    const int vw = visibleWidth(w), vh = std::max(1, c.height() - 2 * geom::kEditInset);
    // If the off-screen surface cannot be made, only the edge is painted.
    auto area = Surface::create(vw, vh, 32);
    if (area) {
        area->fill(0xFFFFFF);
        Dc dc(area.get());
        dc.font = pc.dc.font;
        const auto adv = advancesOf(s.text);
        const int th = dc.font->metrics().height;
        const int ty = (vh - th) / 2;
        const auto [a, b] = ordered(s);
        dc.bkMode = BkMode::Transparent;
        dc.textColor = 0;
        // The text is drawn shifted left by scroll. A selection is then painted over it as a
        // coloured band with its characters redrawn in white.
        textOut(dc, -s.scroll, ty, std::u32string_view(s.text));
        if (s.focused && a != b) {
            const int x0 = geom::editTextX(adv, a) - s.scroll,
                      x1 = geom::editTextX(adv, b) - s.scroll;
            fillRect(dc, {x0, ty, x1, ty + th}, kSelectionColor);
            dc.textColor = 0xFFFFFF;
            textOut(dc, x0, ty, std::u32string_view(s.text).substr(size_t(a), size_t(b - a)));
        }
        if (s.focused) {
            // The caret is a one-pixel bar at the caret's boundary, drawn only while focused.
            const int x = geom::editTextX(adv, s.caret) - s.scroll;
            fillRect(dc, {x, ty, x + 1, ty + th}, 0);
        }
        copyBlock(pc.dc, geom::kEditInset, geom::kEditInset, vw, vh, dc, 0, 0);
    }
    endPaint(w, pc);
}

LResult editProc(Window w, Msg m, WParam wp, LParam lp) {
    EditState& s = synced(w);
    const Point p = paramPoint(lp);
    // Turns a client x into text-area pixels by removing the inset before finding the boundary.
    auto indexAt = [&](int x) {
        return geom::editIndexAt(advancesOf(s.text), s.scroll, x - geom::kEditInset);
    };
    switch (m) {
        case Msg::Paint:
            paint(w, s);
            return 0;
        case Msg::Size:
            showCaret(w, s);
            return 0;
        case Msg::LButtonDown:
            setFocus(w);
            // Shift+click extends the selection from the existing anchor.
            moveCaret(w, s, indexAt(p.x), shiftHeld());
            s.dragging = true;
            return 0;
        case Msg::MouseMove:
            // Dragging extends the selection only while the left button is still held.
            if (s.dragging && (wp & kMouseLeft)) moveCaret(w, s, indexAt(p.x), true);
            return 0;
        case Msg::LButtonUp:
            s.dragging = false;
            return 0;
        case Msg::LButtonDblClk:
            // A double click selects the whole text.
            s.anchor = 0;
            moveCaret(w, s, int(s.text.size()), true);
            return 0;
        case Msg::KeyDown:
            // Keys a one-line field has no use for go to the window around
            // it: a dialog may move on with them (Down into a list).
            if (!ctrlHeld() &&
                (wp == key::Up || wp == key::Down || wp == key::PageUp || wp == key::PageDown))
                return detail::controlDefault(w, m, wp, lp);
            onKey(w, s, int(wp));
            return 0;
        case Msg::Char: {
            const char32_t ch = char32_t(wp);
            // Control characters, DEL and characters typed with Ctrl held are refused; Ctrl
            // combinations are handled in onKey.
            if (ch >= 0x20 && ch != 0x7F && !ctrlHeld())
                replaceSelection(w, s, std::u32string(1, ch));
            return 0;
        }
        case Msg::SetFocus:
            // A notice the focus has already moved past (a click and an
            // activation queued together): no caret, no notification.
            if (focusWindow() != w) return 0;
            s.focused = true;
            invalidate(w);
            detail::notifyParent(w, kEditGotFocus);
            return 0;
        case Msg::KillFocus:
            s.focused = false;
            s.dragging = false;
            invalidate(w);
            detail::notifyParent(w, kEditLostFocus);
            return 0;
        default:
            return defaultWindowProc(w, m, wp, lp);
    }
}

}  // namespace

void editSetSelection(Window w, int start, int end) {
    EditState& s = synced(w);
    const int n = int(s.text.size());
    // An end that is negative or past the text means the end of the text; start is clamped to
    // 0..n.
    if (end < 0 || end > n) end = n;
    s.anchor = std::clamp(start, 0, n);
    s.caret = end;
    showCaret(w, s);
}

std::pair<int, int> editSelection(Window w) {
    EditState& s = synced(w);
    // Returned in this order, not sorted: the caret may be before the anchor.
    return {s.anchor, s.caret};
}

void editSelectAll(Window w) {
    editSetSelection(w, 0, -1);
}

void detail::registerEditField() {
    registerClass(kEditClass, editProc, 0, 0xFFFFFF);
}

}  // namespace plat
