// Geometry of the standard controls as pure functions: where labels, boxes,
// thumbs and carets go for a given size and text measure. Painting and
// input handling only use what these give; they are tested as tables.
#pragma once

#include <string>
#include <vector>

#include "platform/geometry.h"

namespace plat::geom {

// ---- push button ---------------------------------------------------------
// Top-left corners of a multi-line label's lines, each centred; the whole
// label moves one pixel right and down while the button is pressed.
std::vector<Point> buttonLabel(const std::vector<int>& lineWidths, int lineHeight, int width,
                               int height, bool pressed);
// The dotted focus frame, inside the 2-pixel edge.
Rect buttonFocusFrame(int width, int height);

// ---- check box -----------------------------------------------------------
constexpr int kCheckBoxSize = 13;
Rect checkBoxBox(int height);  // the square, vertically centred
int checkBoxLabelX();          // where the text starts

// ---- slider --------------------------------------------------------------
constexpr int kSliderThumb = 10;
Rect sliderThumb(int width, int height, long minimum, long maximum, long position);
long sliderPositionAt(int width, long minimum, long maximum, int x);

// ---- single-line edit field ------------------------------------------------
// The text sits inside a 2-pixel sunken edge and a 1-pixel margin.
constexpr int kEditInset = 3;
// `advances`: the width of each character of the text. Offsets are pixels
// from the text's start; indices are character boundaries 0..size.
int editTextX(const std::vector<int>& advances, int index);
// The boundary nearest to x (pixels from the text area's left edge, with
// the text scrolled left by `scroll`).
int editIndexAt(const std::vector<int>& advances, int scroll, int x);
// The scroll offset that keeps the caret in a text area `visible` pixels
// wide: unchanged while the caret shows; when it would leave, the text
// moves by a quarter of the area, so typing at the edge does not scroll at
// every key; never past the text's end or before its start.
int editScroll(const std::vector<int>& advances, int caret, int visible, int scroll);

// ---- list box --------------------------------------------------------------
// Rows of equal height below a header, inside a 2-pixel sunken edge, with a
// scroll bar of kListScrollWidth on the right. `top` is the first row shown.
constexpr int kListInset = 2;
constexpr int kListScrollWidth = 14;
// Whole rows that fit in the rows' area (at least 1).
int listVisibleRows(int height, int headerHeight, int rowHeight);
// The row at client y, or -1 (header, edge, or below the last row).
int listRowAt(int y, int headerHeight, int rowHeight, int top, int count);
// The selection after a navigation key (Up, Down, PageUp, PageDown, Home,
// End); other keys leave it. No selection (-1) goes to the first row.
int listMove(int key, int selection, int count, int visibleRows);
// The first row shown: unchanged while the selection shows, else just
// enough to bring it in; never past the last page.
int listScrollToShow(int selection, int top, int count, int visibleRows);
int listClampTop(int top, int count, int visibleRows);
// The scroll thumb in a track of `trackHeight` starting at `trackTop`.
Rect listThumb(int trackTop, int trackHeight, int width, int top, int count, int visibleRows);
// Type-ahead: the first row from `start` on (wrapping) whose text begins with
// `prefix`, letters compared without case; -1 when none.
int listFind(const std::vector<std::u32string>& texts, const std::u32string& prefix, int start);
// The row `typed` (the letters since the search began) leads to from
// `selection`. One letter searches from the row after the selection, so
// pressing it again and again steps through the rows that begin with it;
// more letters search from the selection on. -1 when none.
int listTypeAhead(const std::vector<std::u32string>& texts, const std::u32string& typed,
                  int selection);

// ---- simple list ------------------------------------------------------------
// Rows of one text line inside a 2-pixel sunken edge; `top` is the first
// row shown. An index of -1 means no row.
constexpr int kSimpleListInset = 2;
int simpleListVisibleRows(int height, int rowHeight);
int simpleListRowAt(int y, int rowHeight, int top, int count);
// Scrolling and keys as the list box has them: listScrollToShow, listMove.

}  // namespace plat::geom
