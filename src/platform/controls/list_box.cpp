// "listbox": rows of text columns with one selected row. Rows are decoded
// once when set and only the visible ones are drawn, so a folder of 100,000
// names scrolls as fast as one of ten.

#include "platform/controls/control_geometry.h"
#include "platform/controls/control_support.h"
#include "platform/decorations.h"
#include "platform/focus.h"
#include "platform/font.h"
#include "platform/keys.h"
#include "platform/painting.h"

namespace plat {

namespace {

// Keeps a table of text rows, decoded to code points once in listBoxSetRows, plus header columns,
// one selected row and a top row in ListBoxState, and paints only the rows from top down through
// the visible count. listProc routes paint, resize, mouse, wheel, key and character messages.
// Clicks, navigation keys, typed characters and listBoxSetSelection all change the selection
// through select, which caps the row, moves top through the geometry helpers, repaints and tells
// the parent when the row changed and notify is set. The first-column copy kept beside the rows
// feeds the type-ahead search. Setting new rows resets top, selection and the search without
// notifying.
constexpr uint32_t kSelectedFocused = 0x0A246A;
// Grey fill for the selected row when the list lacks focus; its text then stays black, because
// paint switches to white only when focused.
constexpr uint32_t kSelectedUnfocused = 0xC0C0C0;
// Space kept inside each cell on both sides: a column 100 wide leaves 100 - 2*4 = 92 pixels for
// text, and header titles are fitted the same way.
constexpr int kCellPad = 4;

// rows may hold fewer or more cells than there are columns; paint draws only cells that have a
// column, or only the first cell when there are no columns.
struct ListBoxState final : WindowState {
    std::vector<ListColumn> columns;
    std::vector<std::vector<std::u32string>> rows;
    std::vector<std::u32string> firstColumn;  // for the type-ahead search
    // Index of the first row drawn; wheel, track clicks, resizes and select all move it through
    // the geometry helpers.
    int top = 0;
    // -1 means no row is selected; a focused list then draws a dotted frame on the first shown
    // row.
    int selection = -1;
    detail::TypeAhead typeAhead;
};

ListBoxState& stateOf(Window w) {
    return detail::controlState<ListBoxState>(w);
}

// Control characters (a newline in a file name) would break the row.
std::u32string displayText(const std::string& bytes) {
    std::u32string t = decodeUtf8(bytes);
    for (char32_t& c : t)
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) c = 0xFFFD;
    return t;
}

int rowHeight() {
    // Font height plus two pixels; rows draw their text at y + 1, leaving a pixel above and below.
    return systemFont()->metrics().height + 2;
}

int headerHeight(const ListBoxState& s) {
    // With no columns there is no header and rows start right under the inset; otherwise the
    // header is one row height plus two pixels.
    return s.columns.empty() ? 0 : rowHeight() + 2;
}

int visibleRows(Window w, const ListBoxState& s) {
    // Uses the same helper and inputs as paint, so keys, clicks and drawing agree on how many rows
    // make a page.
    return geom::listVisibleRows(clientRect(w).height(), headerHeight(s), rowHeight());
}

// The text cut to fit `width`, ending in an ellipsis when cut.
std::u32string fitted(const Font& f, const std::u32string& t, int width) {
    // Text that already fits comes back whole, with no ellipsis.
    if (f.textWidth(t) <= width) return t;
    const int ell = f.advance(U'\u2026');
    std::u32string out;
    int used = 0;
    for (char32_t c : t) {
        const int a = f.advance(c);
        // Stops at the first character whose advance plus the ellipsis would pass the width: width
        // 30, glyphs 7 wide, ellipsis 8 gives 21 after three glyphs, the fourth needs 21 + 7 + 8 =
        // 36, so three glyphs and the ellipsis are returned, 29 pixels.
        if (used + a + ell > width) break;
        out.push_back(c);
        used += a;
    }
    // When not even the first character fits, the result is the ellipsis alone.
    out.push_back(U'\u2026');
    return out;
}

// Draws the sunken white field, the header cells, the rows from top, the no-selection focus frame
// and the scroll bar, in that order, so later parts paint over earlier ones.
void paint(Window w, ListBoxState& s) {
    PaintContext pc = beginPaint(w);
    const Rect c = clientRect(w);
    const Font& f = *pc.dc.font;
    const int rh = rowHeight(), hh = headerHeight(s);
    const int in = geom::kListInset;
    // Text, selection fill and header stop short of the scroll bar strip, which always takes
    // kListScrollWidth on the right even when every row fits.
    const int textRight = c.right - in - geom::kListScrollWidth;
    fillRect(pc.dc, c, 0xFFFFFF);
    drawEdge(pc.dc, c, true);
    pc.dc.bkMode = BkMode::Transparent;
    // Header: one raised cell per column.
    int x = in;
    for (const ListColumn& col : s.columns) {
        // Each header cell is cut at the scroll bar; once a column would start at or past it, the
        // remaining columns are skipped.
        const int right = std::min(x + col.width, textRight);
        if (right <= x) break;
        const Rect cell{x, in, right, in + hh};
        fillRect(pc.dc, cell, kFaceColor);
        drawEdge(pc.dc, cell, false);
        pc.dc.textColor = 0;
        textOut(pc.dc, x + kCellPad, in + 2,
                fitted(f, decodeUtf8(col.title), cell.width() - 2 * kCellPad));
        x = right;
    }
    // The header band past the last column is filled with the face colour so it reaches the scroll
    // bar.
    if (x < textRight && hh > 0) fillRect(pc.dc, {x, in, textRight, in + hh}, kFaceColor);
    const bool focused = focusWindow() == w;
    const int n = int(s.rows.size());
    const int vis = geom::listVisibleRows(c.height(), hh, rh);
    // The loop allows one row past the visible count; the check below drops any row that would not
    // fit whole.
    for (int r = s.top; r < n && r <= s.top + vis; ++r) {
        const int y = in + hh + (r - s.top) * rh;
        if (y + rh > c.bottom - in) break;  // whole rows only, as the keys count them
        const bool sel = r == s.selection;
        if (sel) {
            fillRect(pc.dc, {in, y, textRight, y + rh},
                     focused ? kSelectedFocused : kSelectedUnfocused);
            if (focused) {
                // The dotted focus frame of the row that has the keyboard.
                for (int fx = in; fx < textRight; fx += 2) {
                    // Every second pixel along the row's top and bottom edges, white against the
                    // dark fill.
                    fillRect(pc.dc, {fx, y, fx + 1, y + 1}, 0xFFFFFF);
                    fillRect(pc.dc, {fx, y + rh - 1, fx + 1, y + rh}, 0xFFFFFF);
                }
            }
        }
        pc.dc.textColor = sel && focused ? 0xFFFFFF : 0;
        int cx = in;
        const auto& row = s.rows[size_t(r)];
        for (size_t k = 0; k < row.size(); ++k) {
            // Cells past the defined columns get width 0 and are skipped; with no columns the
            // first cell gets the whole text width and moves cx to textRight, so later cells get
            // no room.
            const int cw = k < s.columns.size() ? s.columns[k].width
                                                : (s.columns.empty() ? textRight - in : 0);
            // Room for text is the column width cut at the scroll bar, less padding on both sides;
            // zero or less ends this row's drawing.
            const int avail = std::min(cx + cw, textRight) - cx - 2 * kCellPad;
            if (avail <= 0) break;
            const std::u32string t = fitted(f, row[k], avail);
            const bool right = k < s.columns.size() && s.columns[k].alignRight;
            // Right-aligned text sits against the cell's right padding: cx 100, avail 92 and text
            // 40 wide give tx = 100 + 4 + 92 - 40 = 156.
            const int tx = right ? cx + kCellPad + avail - f.textWidth(t) : cx + kCellPad;
            textOut(pc.dc, tx, y + 1, t);
            cx += cw;
        }
    }
    if (focused && s.selection < 0) {
        // Nothing selected: the first row shown (or the empty list) shows
        // that the keys go here.
        const int bottom = n > s.top ? in + hh + rh : c.bottom - in;
        detail::dottedFrame(pc.dc, {in, in + hh, textRight, std::min(bottom, c.bottom - in)}, 0);
    }
    // Scroll bar: a track and a raised thumb.
    const Rect track{textRight, in + hh, c.right - in, c.bottom - in};
    // The strip above the scroll bar gets the face colour to match the header cells.
    if (hh > 0) fillRect(pc.dc, {textRight, in, c.right - in, in + hh}, kFaceColor);
    fillRect(pc.dc, track, 0xE8E8E8);
    // The thumb comes back with its y already placed from track.top, and is shifted across to the
    // track's left; it is drawn only when rows outnumber what fits.
    const Rect th = geom::listThumb(track.top, track.height(), track.width(), s.top, n, vis);
    if (n > vis) {
        const Rect thumb = th.offset(track.left, 0);
        fillRect(pc.dc, thumb, kFaceColor);
        drawEdge(pc.dc, thumb, false);
    }
    endPaint(w, pc);
}

// Caps the row at the last index, so on an empty list any row becomes -1, then scrolls it into
// view, stores it and repaints every time. The parent hears kListSelectionChanged only when the
// row really changed and notify is set.
void select(Window w, ListBoxState& s, int row, bool notify) {
    const int n = int(s.rows.size());
    if (row >= n) row = n - 1;
    s.top = geom::listScrollToShow(row, s.top, n, visibleRows(w, s));
    const bool changed = row != s.selection;
    s.selection = row;
    invalidate(w);
    if (changed && notify) detail::notifyParent(w, kListSelectionChanged);
}

// Moves top by a signed count of rows, clamped by the helper; the selection stays where it is and
// may scroll out of view.
void scrollBy(Window w, ListBoxState& s, int rows) {
    s.top = geom::listClampTop(s.top + rows, int(s.rows.size()), visibleRows(w, s));
    invalidate(w);
}

LResult listProc(Window w, Msg m, WParam wp, LParam lp) {
    ListBoxState& s = stateOf(w);
    switch (m) {
        case Msg::Paint:
            paint(w, s);
            return 0;
        case Msg::Size:
            // A new size changes how many rows fit, so top is recomputed to keep the selected row
            // shown.
            s.top =
                geom::listScrollToShow(s.selection, s.top, int(s.rows.size()), visibleRows(w, s));
            invalidate(w);
            return 0;
        case Msg::LButtonDown:
        case Msg::LButtonDblClk: {
            setFocus(w);
            const Point p = paramPoint(lp);
            const Rect c = clientRect(w);
            const int vis = visibleRows(w, s);
            // Clicks in the right strip of width kListScrollWidth go to the scroll bar and never
            // change the selection.
            if (p.x >= c.right - geom::kListInset - geom::kListScrollWidth) {
                // The track pages towards the click.
                const Rect th =
                    geom::listThumb(geom::kListInset + headerHeight(s),
                                    c.height() - 2 * geom::kListInset - headerHeight(s),
                                    geom::kListScrollWidth, s.top, int(s.rows.size()), vis);
                // The thumb is rebuilt from the same track top and height that paint uses, so
                // these tests match what is drawn: above it pages back one screen, below it pages
                // forward, and a click on the thumb does nothing.
                if (p.y < th.top) scrollBy(w, s, -vis);
                if (p.y >= th.bottom) scrollBy(w, s, vis);
                return 0;
            }
            const int row =
                geom::listRowAt(p.y, headerHeight(s), rowHeight(), s.top, int(s.rows.size()));
            // A negative row means the point hits no row, and the selection is left alone.
            if (row < 0) return 0;
            select(w, s, row, true);
            // The double click selects first, so the parent gets the selection change before
            // kListActivated.
            if (m == Msg::LButtonDblClk) detail::notifyParent(w, kListActivated);
            return 0;
        }
        case Msg::MouseWheel:
            // Three rows per 120 units of wheel delta, and a positive delta moves top back: delta
            // 240 gives -6 rows, while a delta of 60 divides to zero and scrolls nothing.
            scrollBy(w, s, -wheelDelta(wp) / 120 * 3);
            return 0;
        case Msg::KeyDown: {
            const int k = int(wp);
            if (k == key::Up || k == key::Down || k == key::PageUp || k == key::PageDown ||
                k == key::Home || k == key::End) {
                // Navigation ends the current type-ahead run, so the next typed character starts a
                // fresh search.
                s.typeAhead.reset();
                select(w, s, geom::listMove(k, s.selection, int(s.rows.size()), visibleRows(w, s)),
                       true);
                return 0;
            }
            if (k == key::Return) {
                // Return reports activation only when a row is selected.
                if (s.selection >= 0) detail::notifyParent(w, kListActivated);
                return 0;
            }
            return detail::controlDefault(w, m, wp, lp);
        }
        case Msg::Char: {
            const char32_t ch = char32_t(wp);
            // Control characters and DEL never reach the search.
            if (ch < 0x20 || ch == 0x7F) return 0;
            // Searches the first-column copy from the current selection; a negative result leaves
            // the selection as it is.
            const int found = s.typeAhead.row(ch, s.selection, s.firstColumn);
            if (found >= 0) select(w, s, found, true);
            return 0;
        }
        default:
            return detail::controlDefault(w, m, wp, lp);
    }
}

}  // namespace

void listBoxSetColumns(Window w, std::vector<ListColumn> columns) {
    // Rows are kept, so a new column count changes how the existing cells are laid out.
    stateOf(w).columns = std::move(columns);
    invalidate(w);
}

// Decodes every cell once through displayText and keeps each row's first cell, or an empty string
// for an empty row, for the search; then resets top, selection and type-ahead without notifying
// the parent.
void listBoxSetRows(Window w, const std::vector<std::vector<std::string>>& rows) {
    ListBoxState& s = stateOf(w);
    s.rows.clear();
    s.firstColumn.clear();
    s.rows.reserve(rows.size());
    s.firstColumn.reserve(rows.size());
    for (const auto& r : rows) {
        std::vector<std::u32string> cells;
        cells.reserve(r.size());
        for (const auto& t : r) cells.push_back(displayText(t));
        s.firstColumn.push_back(cells.empty() ? std::u32string() : cells[0]);
        s.rows.push_back(std::move(cells));
    }
    s.top = 0;
    s.selection = -1;
    s.typeAhead.reset();
    invalidate(w);
}

int listBoxCount(Window w) {
    return int(stateOf(w).rows.size());
}

int listBoxSelection(Window w) {
    return stateOf(w).selection;
}

void listBoxSetSelection(Window w, int row) {
    // notify is false, so setting the selection from code sends no kListSelectionChanged.
    select(w, stateOf(w), row, false);
}

int listBoxTopRow(Window w) {
    return stateOf(w).top;
}

void detail::registerListBox() {
    // Registered with kClassDblClks, the flag the button, simple list, slider and static
    // registrations here leave at 0, and a white background matching the field paint fills.
    registerClass(kListBoxClass, listProc, kClassDblClks, 0xFFFFFF);
}

}  // namespace plat
