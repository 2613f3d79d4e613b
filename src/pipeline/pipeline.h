// The lenticular pipeline after the stereo search: view synthesis (base
// picture and depth into the views side by side, "display"), resampling
// (into the work picture, "lenti-work") and interlacing (into the output,
// "lenti-display"). Every stage takes its pictures and a LentiParams value
// as arguments and keeps the tables it builds in the caller's
// PipelineContext; the caller decides where the pictures live. The plain
// versions go pixel by pixel through bounds-checked access: the reference
// the fast ones must equal.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "pipeline/lenti_params.h"
#include "pipeline/picture.h"

constexpr int kMaxOutWidth = 1920, kMaxOutHeight = 1240;  // the live program's output
constexpr int kMaxPrintSize = 16384;                      // the renderer's, either side
// Far beyond any useful depth effect; the views' arithmetic stays in range.
constexpr int kMaxViews = 255, kMaxShift = 100000;

// The tables a pass builds, kept by the caller from pass to pass: they grow
// to the largest sizes seen and are rebuilt in place, so a pass of a size
// seen before allocates nothing.
struct PipelineContext {
    // The two cores may share one context: every table is written before a
    // stage splits its rows, and only read during the split.

    // The stable interlacer's band walk, the same for every row block: for
    // each sub-pixel column k the view it samples and whether (and how much)
    // it blends with the column before (the weight may be negative for a
    // negative pitch).
    std::vector<int> stableView;
    std::vector<double> stableWeight;
    std::vector<uint8_t> stableBlends;
    int stableCount = 0;
    // The bata interlacer's bands along the diagonal i = 3 (R - r) + x.
    std::vector<int> bandView;
    std::vector<uint8_t> bandMark;
    std::vector<double> bandFraction;
    // The source column in "display" of each work column, -1 outside: one
    // for ResampleViews, one for the output made without the work image.
    std::vector<int> resampleColumns, directColumns;
    // The plain references' row storage (one core).
    std::vector<uint32_t> plainPrev, plainRowA, plainRowB, plainRowC;
};

// View a of `display` from `base` and `depth` (the disparity is a pixel's
// largest channel), each pixel moved by its disparity times b / 256 (left of
// the centre, or right of it). Views are `depth.width` apart.
void SynthesiseLeftView(ConstPicture base, ConstPicture depth, Picture display, int a, int b);
void SynthesiseRightView(ConstPicture base, ConstPicture depth, Picture display, int a, int b);
// All lp.views views, in the pass order: left views, the centre (`base`
// copied in), right views.
void SynthesiseViews(
    const LentiParams& lp, ConstPicture base, ConstPicture depth,
    Picture display);  // fast: direct rows, disparities read once per row, both cores
void SynthesiseViewsPlain(const LentiParams& lp, ConstPicture base, ConstPicture depth,
                          Picture display);  // the per-pixel reference

// `work` (3 W n x H) from `display` by nearest neighbour through lp's scales.
void ResampleViews(const LentiParams& lp, PipelineContext& ctx, ConstPicture display,
                   Picture work);  // fast: column table, repeated rows copied, both cores
void ResampleViewsPlain(const LentiParams& lp, ConstPicture display,
                        Picture work);  // the per-pixel reference
// (1 - t) a + t b per channel, truncated; each channel clamped to 0..255 so
// that a negative t cannot spill into the neighbouring channel. Inline: the
// interlacers call it for most samples.
inline uint32_t BlendRgb(double t, uint32_t a, uint32_t b) {
    auto channel = [t](uint32_t ca, uint32_t cb) {
        double v = std::trunc((1.0 - t) * int(ca & 0xFF) + t * int(cb & 0xFF));
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        return uint32_t(v);
    };
    return channel(a >> 16, b >> 16) << 16 | channel(a >> 8, b >> 8) << 8 | channel(a, b);
}
// Sub-pixel s of row block r (rows 3r..3r+2) of `out`: its three rows take
// one channel of `colour` each, one sub-pixel further right each row down.
void PutSubpixel(Picture out, int s, uint32_t colour, int r);
// The interlacers read row 3r of `work` for row block r, write `out` and
// return true when they did: then the caller shows it again.
bool InterlaceStable(const LentiParams& lp, PipelineContext& ctx, ConstPicture work,
                     Picture out);  // fast: per-column tables, both cores
bool InterlaceStablePlain(const LentiParams& lp, PipelineContext& ctx, ConstPicture work,
                          Picture out);  // the per-pixel reference
bool InterlaceBata(const LentiParams& lp, PipelineContext& ctx, ConstPicture work,
                   Picture out);  // fast: samples straight into the three rows, both cores
bool InterlaceBataPlain(const LentiParams& lp, PipelineContext& ctx, ConstPicture work,
                        Picture out);  // the per-pixel reference, with its row buffers

// A 32-bit picture in memory, rows `width` words apart.
struct Pixels32 {
    uint32_t* pixels;
    int width, height;
};
// The interlacers read one work row per row block: row 3r of "lenti-work".
// `workRow(r)` gives it (nullptr: black), `workWidth` words wide.
using WorkRowFn = std::function<const uint32_t*(int r)>;
// Band tables for `lp`; call once before the row calls.
void PrepareInterlacers(const LentiParams& lp, PipelineContext& ctx);
// Output rows [3 * r0, 3 * r1) of either interlacer on plain buffers.
void InterlaceStableRows(const LentiParams& lp, const PipelineContext& ctx,
                         const WorkRowFn& workRow, int workWidth, Pixels32& out, int r0, int r1);
void InterlaceBataRows(const LentiParams& lp, const PipelineContext& ctx, const WorkRowFn& workRow,
                       int workWidth, Pixels32& out, int r0, int r1);
// The output of ResampleViews followed by the chosen interlacer, byte for
// byte, without writing the work picture: only its rows 3r are made, in
// bands. The caller takes this way only for a work picture of the pass's
// own size (3 W n x H), which it then leaves unwritten.
enum class DirectOutput {
    Refused,    // no display or output, or an empty size: nothing was done
    Unchanged,  // taken, but the sizes give no output rows (as the interlacers: nothing drawn)
    Written,    // `out` written: the caller shows it again
};
DirectOutput InterlaceWithoutWorkImage(const LentiParams& lp, PipelineContext& ctx,
                                       ConstPicture display, Picture out);
// The source column in a display `displayWidth` wide of each work column
// (-1: outside), made once for many rows.
void ResampleColumns(const LentiParams& lp, int displayWidth, std::vector<int>* columns);
// Work row 3r resampled straight from `display` into `row` (3 W n words),
// for computing an output in bands without the whole work image.
void ResampleWorkRow(const LentiParams& lp, ConstPicture display, int r, uint32_t* row,
                     const std::vector<int>& columns);
