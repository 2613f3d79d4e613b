// The exact interlacer: for every sub-pixel the view its lens shows there,
// for any slant, phase, pitch, sub-pixel order and number of views.
//
// Sub-pixel column s = 3x + p of row y lies u = (s + phase - slant y) / pitch
// lenses from the origin; with f = u - floor(u), it shows view
// v = floor(f n) (n - 1 - v reversed) and takes its channel (p = 0 red, or
// blue on bgr panels) from view v's picture scaled to W x H by nearest
// neighbour. With blend, g = f n - 1/2 lies between views a = floor(g) mod n
// and a + 1, mixed (1 - w) a + w b with w = g - floor(g), rounded.
//
// Positions are exact integers in 1/2^32 sub-pixel column: pitch, phase and
// slant are rounded to that once, and every sub-pixel's view then follows
// without rounding, so the fast rows equal the per-sub-pixel reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/lenti_params.h"
#include "pipeline/pipeline.h"

constexpr int kMinExactViews = 2, kMaxExactViews = 64;
constexpr double kMaxSlant = 16.0, kMaxPhase = 1e6;
// The calibration's finest step; far below any lens, and it keeps the fixed
// point's view lookup (2^64 n / pitch) within 64 bits.
constexpr double kMinExactPitch = 0.001;

// n views of w x h pixels (0x00RRGGBB), view v's top-left at `first[v]`,
// rows `stride` words apart. Prints also take 16 bits a channel: words
// B | G << 16 | R << 32 (the top 16 bits ignored).
template <class Word>
struct ViewPicturesOf {
    std::vector<const Word*> first;
    int width = 0, height = 0;
    size_t stride = 0;
};
using ViewPictures = ViewPicturesOf<uint32_t>;
using ViewPictures48 = ViewPicturesOf<uint64_t>;
struct Pixels48 {
    uint64_t* pixels;
    int width, height;
};

// Why the exact interlacer cannot take `lp` with `n` views, or "" when it can.
std::string ExactProblem(const LentiParams& lp, int n);

// Rows [y0, y1) of the W x H output (lp.width x lp.height): the fast
// version, and the per-sub-pixel reference it must equal.
void InterlaceExactRows(const LentiParams& lp, const ViewPictures& views, Pixels32& out, int y0,
                        int y1);
void InterlaceExactPlain(const LentiParams& lp, const ViewPictures& views, Pixels32& out);

// The views side by side in `display` (lp.views of lp.slotWidth x
// kViewHeight) as the exact interlacer reads them.
ViewPictures ViewsSideBySide(const LentiParams& lp, ConstPicture display);
// Those views into `out` (lp.width x lp.height), over both cores; true when
// it was written.
bool InterlaceExact(const LentiParams& lp, ConstPicture display, Picture out);

// ---- prints ----------------------------------------------------------------------
// A print interlaces whole pixels under a lens sheet of `pitch` printer
// pixels per lens: with vertical lenses pixel column x of row y lies
// u = (x + phase - slant y) / pitch lenses in, with horizontal lenses (flip
// prints) pixel row y lies u = (y + phase) / pitch; the view is
// floor(frac(u) n) (n - 1 - that reversed), its picture scaled to the
// output by nearest neighbour. The same fixed point as above.
struct PrintScreen {
    int width = 0, height = 0;  // the output in printer pixels
    double pitch = 0.0;         // printer pixels per lens, at least 2
    double slant = 0.0;         // pixels per row (vertical lenses)
    double phase = 0.0;         // pixels
    bool horizontal = false;
    bool reverseViews = false;
};
constexpr double kMinPrintPitch = 2.0;  // a narrower lens cannot show two views
constexpr int kMaxPosterSize = 32768;   // a print written band by band, either side
std::string PrintProblem(const PrintScreen& ps, int n);
// Rows [y0, y1) into `out`, whose row 0 is the print's row `outRow0` (a
// band of a print written as it is made).
void InterlacePrintRows(const PrintScreen& ps, const ViewPictures& views, Pixels32& out, int y0,
                        int y1, int outRow0 = 0);
void InterlacePrintRows(const PrintScreen& ps, const ViewPictures48& views, Pixels48& out, int y0,
                        int y1, int outRow0 = 0);
void InterlacePrintPlain(const PrintScreen& ps, const ViewPictures& views, Pixels32& out);
