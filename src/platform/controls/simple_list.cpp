// "simple_list": a minimal list of one-line texts with one chosen row.
// Rows are drawn clipped to the list, so names of any length or script
// stay inside it; a thin bar on the right shows where the view is.
#include <algorithm>

#include "platform/controls/control_geometry.h"
#include "platform/controls/control_support.h"
#include "platform/decorations.h"
#include "platform/focus.h"
#include "platform/font.h"
#include "platform/keys.h"
#include "platform/painting.h"

namespace plat {

namespace {

// Keeps a plain list of UTF-8 strings with one chosen row, a top row and decoded copies used by
// the type-ahead search. Clicks, navigation keys, typed characters and listSetSelection all go
// through choose, which clamps the row, mirrors the chosen item into the window text, scrolls it
// into view, repaints and, when asked, sends kListChanged. paint clips its drawing context to the
// inner rows area so long text cannot spill past it, and draws a thin position bar when items
// outnumber the visible rows. listSetItems resets the choice, top, search and window text.
constexpr uint32_t kSelectionColor = 0x0A246A;
// Rows lose this much width on the right only while the bar is shown.
constexpr int kBarWidth = 4;

struct ListState final : WindowState {
    std::vector<std::string> items;
    std::vector<std::u32string> texts;  // the items decoded, for type-ahead
    detail::TypeAhead typeAhead;
    // -1 means nothing is chosen; the window text is then empty.
    int selected = -1;
    int top = 0;
};

ListState& stateOf(Window w) {
    return detail::controlState<ListState>(w);
}

int rowHeight() {
    return systemFont()->metrics().height + 2;
}

int visibleRows(Window w) {
    return geom::simpleListVisibleRows(clientRect(w).height(), rowHeight());
}

void choose(Window w, ListState& s, int row, bool notify) {
    // Clamps into -1..count-1: any negative row means none, a row past the end becomes the last,
    // and on an empty list every row becomes -1.
    row = std::clamp(row, -1, int(s.items.size()) - 1);
    const bool changed = row != s.selected;
    s.selected = row;
    // The window text holds the chosen item's original bytes, or nothing, so reading the window
    // text gives the choice.
    setWindowText(w, row >= 0 ? s.items[size_t(row)] : std::string());
    s.top = geom::listScrollToShow(row, s.top, int(s.items.size()), visibleRows(w));
    invalidate(w);
    if (changed && notify) detail::notifyParent(w, kListChanged);
}

void paint(Window w, ListState& s) {
    PaintContext pc = beginPaint(w);
    const Rect c = clientRect(w);
    fillRect(pc.dc, c, 0xFFFFFF);
    drawEdge(pc.dc, c, true);
    const int count = int(s.items.size()), visible = visibleRows(w), rh = rowHeight();
    // The bar appears only when there are more items than fit.
    const bool bar = count > visible;
    const Rect inner{geom::kSimpleListInset, geom::kSimpleListInset,
                     c.right - geom::kSimpleListInset - (bar ? kBarWidth : 0),
                     c.bottom - geom::kSimpleListInset};
    // A drawing context clipped to the rows' area.
    Dc dc = pc.dc;
    // The target is copied before its clip is narrowed, leaving pc.dc unclipped for the bar drawn
    // later; without a target the context is used as it is.
    if (pc.dc.target) {
        auto t = std::make_shared<DcTarget>(*pc.dc.target);
        // inner is in client coordinates, so it is moved by the target's origin before being
        // intersected with the clip.
        t->clip = intersect(t->clip, inner.offset(t->origin.x, t->origin.y));
        dc.target = t;
    }
    dc.bkMode = BkMode::Transparent;
    const bool focused = focusWindow() == w;
    // One row past the visible count is drawn so a partly shown last row appears; the clip cuts it
    // at the inner bottom.
    for (int i = s.top; i < count && i < s.top + visible + 1; ++i) {
        const Rect row{inner.left, inner.top + (i - s.top) * rh, inner.right,
                       inner.top + (i - s.top + 1) * rh};
        const bool chosen = i == s.selected;
        // A chosen row without focus gets the face colour and black text.
        if (chosen) fillRect(dc, row, focused ? kSelectionColor : kFaceColor);
        dc.textColor = chosen && focused ? 0xFFFFFF : 0;
        textOut(dc, row.left + 2, row.top + 1, s.items[size_t(i)]);
        if (chosen && focused) {
            // The keyboard focus: a dotted frame around the chosen row.
            for (int x = row.left; x < row.right; x += 2) {
                fillRect(dc, Rect::xywh(x, row.top, 1, 1), 0xFFFFFF);
                fillRect(dc, Rect::xywh(x, row.bottom - 1, 1, 1), 0xFFFFFF);
            }
        }
    }
    if (focused && s.selected < 0) {
        // Nothing chosen: the first row shown (or the empty list) shows
        // that the keys go here.
        const int bottom = count > s.top ? inner.top + rh : inner.bottom;
        detail::dottedFrame(
            dc, {inner.left, inner.top, inner.right, std::min(bottom, inner.bottom)}, 0);
    }
    if (bar) {
        const Rect track{inner.right, inner.top, inner.right + kBarWidth, inner.bottom};
        fillRect(pc.dc, track, kFaceColor);
        const int h = track.height();
        // The thumb spans top/count to (top + visible)/count of the track, at least 4 pixels: h
        // 100, count 50, top 10, visible 5 give y0 = track.top + 20 and y1 = track.top + max(30,
        // 24) = track.top + 30.
        const int y0 = track.top + h * s.top / count;
        const int y1 = track.top + std::max(h * (s.top + visible) / count, h * s.top / count + 4);
        // The bottom is capped at the track so the minimum height cannot run past it.
        fillRect(pc.dc, {track.left, y0, track.right, std::min(y1, track.bottom)}, kShadowColor);
    }
    endPaint(w, pc);
}

LResult listProc(Window w, Msg m, WParam wp, LParam lp) {
    ListState& s = stateOf(w);
    const int count = int(s.items.size());
    switch (m) {
        case Msg::Paint:
            paint(w, s);
            return 0;
        case Msg::LButtonDown:
        case Msg::LButtonDblClk: {
            setFocus(w);
            // A negative row leaves the choice alone, though the click has already taken focus.
            const int row = geom::simpleListRowAt(paramPoint(lp).y, rowHeight(), s.top, count);
            if (row >= 0) choose(w, s, row, true);
            return 0;
        }
        case Msg::MouseWheel: {
            const int rows = -wheelDelta(wp) / 120 * 3;
            // The wheel moves only top, three rows per 120 units, clamped to 0..count - visible;
            // the choice stays where it is.
            s.top = std::clamp(s.top + rows, 0, std::max(0, count - visibleRows(w)));
            invalidate(w);
            return 0;
        }
        case Msg::KeyDown: {
            // listMove is called for every key down, but its result is used only for the six
            // navigation keys, and a negative result leaves the choice alone.
            const int to = geom::listMove(int(wp), s.selected, count, visibleRows(w));
            const int k = int(wp);
            if (k == key::Up || k == key::Down || k == key::PageUp || k == key::PageDown ||
                k == key::Home || k == key::End) {
                s.typeAhead.reset();
                if (to >= 0) choose(w, s, to, true);
                return 0;
            }
            return detail::controlDefault(w, m, wp, lp);
        }
        case Msg::Char: {
            const char32_t ch = char32_t(wp);
            // Control characters and DEL never reach the search.
            if (ch < 0x20 || ch == 0x7F) return 0;
            const int found = s.typeAhead.row(ch, s.selected, s.texts);
            if (found >= 0) choose(w, s, found, true);
            return 0;
        }
        case Msg::Size:
            // top is recomputed to keep the choice shown, but no repaint is requested here.
            s.top = geom::listScrollToShow(s.selected, s.top, count, visibleRows(w));
            return 0;
        default:
            return detail::controlDefault(w, m, wp, lp);
    }
}

}  // namespace

void listSetItems(Window w, std::vector<std::string> items) {
    ListState& s = stateOf(w);
    s.items = std::move(items);
    s.texts.clear();
    s.texts.reserve(s.items.size());
    // Decoded once here so type-ahead can compare code points on each typed character.
    for (const std::string& t : s.items) s.texts.push_back(decodeUtf8(t));
    s.typeAhead.reset();
    s.selected = -1;
    s.top = 0;
    // The window text is cleared to match the empty choice, and no kListChanged is sent.
    setWindowText(w, "");
    invalidate(w);
}

int listSelection(Window w) {
    return stateOf(w).selected;
}

void listSetSelection(Window w, int row) {
    // notify is false, so setting the choice from code sends no kListChanged.
    choose(w, stateOf(w), row, false);
}

int listTop(Window w) {
    return stateOf(w).top;
}

void detail::registerSimpleList() {
    registerClass(kSimpleListClass, listProc, 0, 0xFFFFFF);
}

}  // namespace plat
