// What a pass of the lenticular pipeline depends on, as one value: the
// renderer fills it from its options, the live program from its settings,
// the tests from their tables.
#pragma once

#include "orvant/picture_size.h"

enum class Interlacer { Stable, Bata, Exact };

struct LentiParams {
    int width = 0, height = 0;  // W, H: the output in pixels
    double pitch = 0.0;         // P, sub-pixel columns per lens
    int views = 9;              // n, odd, >= 3
    int shift = 80;             // the shift step between neighbouring views
    Interlacer interlacer = Interlacer::Stable;
    int slotWidth = kCameraWidth;  // width of one view in "display"
    // Work column x reads display column x * xScale, work row y display row
    // y * yScale. Derived from the above (WithDerivedScales) unless a caller
    // wants other scales.
    double xScale = 0.0, yScale = 0.0;
    // The exact interlacer's screen (the others keep the fixed slant of one
    // sub-pixel per row and red-green-blue order): the lens band moves
    // `slant` sub-pixel columns to the right per row going down and starts
    // `phase` columns in; `bgr` panels have blue on the left of each pixel;
    // `reverseViews` puts view 0 on the right of each lens; `blend` mixes
    // the two views nearest each sub-pixel's place under its lens.
    double slant = 1.0, phase = 0.0;
    bool bgr = false, reverseViews = false, blend = false;
};

// The views are 240 rows high, as the cameras' pictures.
constexpr int kViewHeight = kCameraHeight;

// `p` with the scales that fit slotWidth-wide views of kViewHeight rows to
// its W x H output (0 for an empty output).
inline LentiParams WithDerivedScales(LentiParams p) {
    p.xScale = p.width > 0 ? double(p.slotWidth) / (3.0 * p.width) : 0.0;
    p.yScale = p.height > 0 ? double(kViewHeight) / p.height : 0.0;
    return p;
}
