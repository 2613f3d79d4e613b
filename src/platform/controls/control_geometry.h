// Geometry of the standard controls as pure functions: where labels, boxes,
// thumbs and carets go for a given size and text measure. Painting and
// input handling only use what these give; they are tested as tables.
#pragma once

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

// ---- simple list ------------------------------------------------------------
// Rows of one text line inside a 2-pixel sunken edge; `top` is the first
// row shown. An index of -1 means no row.
constexpr int kSimpleListInset = 2;
int simpleListVisibleRows(int height, int rowHeight);
int simpleListRowAt(int y, int rowHeight, int top, int count);
// The first row to show so that `selected` is in view, moving as little as
// possible; never past the last page.
int simpleListTopFor(int selected, int top, int visible, int count);
// The row an arrow, Page Up / Down, Home or End key moves to; the first
// key into a list with nothing chosen chooses row 0. Another key: unchanged.
int simpleListMove(int selected, int keyCode, int visible, int count);

}  // namespace plat::geom
