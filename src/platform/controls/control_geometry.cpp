// Where the standard controls put their labels, boxes, thumbs and carets,
// as pure functions of size and text measure.
#include "platform/controls/control_geometry.h"

#include <algorithm>

#include "platform/keys.h"

namespace plat::geom {

std::vector<Point> buttonLabel(const std::vector<int>& lineWidths, int lineHeight, int width,
                               int height, bool pressed) {
    std::vector<Point> out;
    const int shift = pressed ? 1 : 0;
    int y = (height - lineHeight * int(lineWidths.size())) / 2 + shift;
    for (int w : lineWidths) {
        out.push_back({(width - w) / 2 + shift, y});
        y += lineHeight;
    }
    return out;
}

Rect buttonFocusFrame(int width, int height) {
    // The max(3, …) keeps the frame from turning inside out on tiny buttons: a width of 4 gives
    // left 3 and right 3, an empty frame.
    return {3, 3, std::max(3, width - 3), std::max(3, height - 3)};
}

Rect checkBoxBox(int height) {
    return Rect::xywh(1, (height - kCheckBoxSize) / 2, kCheckBoxSize, kCheckBoxSize);
}

int checkBoxLabelX() {
    return kCheckBoxSize + 6;
}

Rect sliderThumb(int width, int height, long minimum, long maximum, long position) {
    const int span = std::max(0, width - kSliderThumb);
    int x = 0;
    if (maximum > minimum) {
        position = std::clamp(position, minimum, maximum);
        // The thumb moves over span = width - 10 pixels; with width 110, range 0..10 and position
        // 5, x = 0.5 * 100 + 0.5 = 50.5, truncated to 50. An empty or inverted range leaves the
        // thumb at 0.
        x = int(double(position - minimum) / double(maximum - minimum) * span + 0.5);
    }
    return Rect::xywh(x, 2, kSliderThumb, std::max(1, height - 4));
}

long sliderPositionAt(int width, long minimum, long maximum, int x) {
    const int span = width - kSliderThumb;
    if (span <= 0 || maximum <= minimum) return minimum;
    // The inverse of sliderThumb, measured from the thumb's centre (5 pixels in). The ±0.5 rounds
    // to nearest on both sides of that centre, since the conversion truncates toward zero. Width
    // 110, range 0..10, x = 35: 30 / 100 * 10 = 3, plus 0.5, gives 3.
    const long v = minimum + long(double(x - kSliderThumb / 2) / span * double(maximum - minimum) +
                                  (x >= kSliderThumb / 2 ? 0.5 : -0.5));
    return std::clamp(v, minimum, maximum);
}

int editTextX(const std::vector<int>& advances, int index) {
    index = std::clamp(index, 0, int(advances.size()));
    int x = 0;
    for (int i = 0; i < index; ++i) x += advances[size_t(i)];
    return x;
}

int editIndexAt(const std::vector<int>& advances, int scroll, int x) {
    const int target = x + scroll;
    int left = 0;
    for (size_t i = 0; i < advances.size(); ++i) {
        // Past the middle of a character: the boundary after it.
        if (target < left + (advances[i] + 1) / 2) return int(i);
        left += advances[i];
    }
    return int(advances.size());
}

int editScroll(const std::vector<int>& advances, int caret, int visible, int scroll) {
    visible = std::max(1, visible);
    const int total = editTextX(advances, int(advances.size()));
    const int cx = editTextX(advances, caret);
    const int step = std::max(1, visible / 4);
    // A caret left of the view scrolls back so it sits a quarter of the area inside the left edge.
    if (cx < scroll) scroll = std::max(0, cx - step);
    // The caret is one pixel wide: it must fit inside the area too.
    if (cx + 1 > scroll + visible) scroll = cx + 1 - visible + step;
    // No empty space after the text's end while text is hidden on the left.
    scroll = std::min(scroll, std::max(0, total + 1 - visible));
    return std::max(0, scroll);
}

int listVisibleRows(int height, int headerHeight, int rowHeight) {
    if (rowHeight <= 0) return 1;
    // Both insets and the header come off the height; a partial last row is not counted.
    return std::max(1, (height - 2 * kListInset - headerHeight) / rowHeight);
}

int listRowAt(int y, int headerHeight, int rowHeight, int top, int count) {
    const int rel = y - kListInset - headerHeight;
    if (rel < 0 || rowHeight <= 0) return -1;
    // Rows at or past count, the empty space below the last row, give -1.
    const long row = long(top) + rel / rowHeight;
    return row < count ? int(row) : -1;
}

int listMove(int key, int selection, int count, int visibleRows) {
    if (count <= 0) return -1;
    // A page is one row short of the visible rows, so with 10 visible rows PageDown moves 9.
    const int page = std::max(1, visibleRows - 1);
    long to = selection;
    switch (key) {
        case key::Up:
            to = selection < 0 ? 0 : selection - 1;
            break;
        case key::Down:
            to = selection < 0 ? 0 : selection + 1;
            break;
        case key::PageUp:
            to = selection < 0 ? 0 : long(selection) - page;
            break;
        case key::PageDown:
            to = selection < 0 ? 0 : long(selection) + page;
            break;
        case key::Home:
            to = 0;
            break;
        case key::End:
            to = count - 1;
            break;
        default:
            return selection;
    }
    // The result is clamped to 0..count-1; Up or PageUp with no selection lands on 0.
    return int(std::clamp<long>(to, 0, count - 1));
}

int listClampTop(int top, int count, int visibleRows) {
    // When all rows fit (count <= visibleRows), the upper bound is 0, so top becomes 0.
    return std::clamp(top, 0, std::max(0, count - visibleRows));
}

int listScrollToShow(int selection, int top, int count, int visibleRows) {
    if (selection >= 0) {
        if (selection < top) top = selection;
        // Selection 25 with top 10 and 10 visible rows: top becomes 16, making 25 the last row
        // shown.
        if (selection >= top + visibleRows) top = selection - visibleRows + 1;
    }
    return listClampTop(top, count, visibleRows);
}

Rect listThumb(int trackTop, int trackHeight, int width, int top, int count, int visibleRows) {
    // When every row fits, the thumb fills the whole track.
    if (count <= visibleRows || trackHeight <= 0)
        return Rect::xywh(0, trackTop, width, trackHeight);
    const int minThumb = std::min(trackHeight, 12);
    // The height is proportional, with a floor of 12 or the track height. Track 100, 10 of 40 rows
    // visible: h = 25, range 30; top 15 puts the thumb at trackTop + 75 * 15 / 30 = trackTop + 37.
    const int h = std::max(minThumb, int(long(trackHeight) * visibleRows / count));
    const int range = count - visibleRows;
    const int y = trackTop + int(long(trackHeight - h) * top / range);
    return Rect::xywh(0, y, width, h);
}

namespace {
// Lowers ASCII capitals and the Latin-1 capitals U+00C0..U+00DE, but not U+00D7, which is not a
// letter.
char32_t fold(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // Latin-1 capitals
    return c;
}
}  // namespace

int listFind(const std::vector<std::u32string>& texts, const std::u32string& prefix, int start) {
    const int n = int(texts.size());
    if (n == 0 || prefix.empty()) return -1;
    start = std::clamp(start, 0, n - 1);
    for (int k = 0; k < n; ++k) {
        // The modulo wraps the search past the last row back to row 0, so each row is tried once.
        const int i = (start + k) % n;
        const std::u32string& t = texts[size_t(i)];
        if (t.size() < prefix.size()) continue;
        bool same = true;
        for (size_t j = 0; j < prefix.size() && same; ++j) same = fold(t[j]) == fold(prefix[j]);
        if (same) return i;
    }
    return -1;
}

int listTypeAhead(const std::vector<std::u32string>& texts, const std::u32string& typed,
                  int selection) {
    const int n = int(texts.size());
    if (n == 0 || typed.empty()) return -1;
    // Typing the same letter again and again, as in "aaa", is treated as the single letter "a", so
    // each press steps to the next row beginning with it.
    const bool repeat = typed.find_first_not_of(typed[0]) == std::u32string::npos;
    const std::u32string prefix = repeat ? typed.substr(0, 1) : typed;
    // Past the last row the search goes on at the first.
    const int start = selection < 0 ? 0 : (selection + (prefix.size() == 1 ? 1 : 0)) % n;
    return listFind(texts, prefix, start);
}

int simpleListVisibleRows(int height, int rowHeight) {
    // The rowHeight floor of 1 prevents a division by zero.
    return std::max(1, (height - 2 * kSimpleListInset) / std::max(1, rowHeight));
}

int simpleListRowAt(int y, int rowHeight, int top, int count) {
    // A point above the top inset (on the edge) is no row.
    if (y < kSimpleListInset) return -1;
    const int row = top + (y - kSimpleListInset) / std::max(1, rowHeight);
    return row < count ? row : -1;
}

}  // namespace plat::geom
