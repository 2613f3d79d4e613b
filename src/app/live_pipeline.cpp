/*
 * Keeps the live program's settings as globals and packs them into one LentiParams each time a
 * stage runs. Each stage is bound to fixed slot pictures: "basepic" and "depth" into "display",
 * "display" into "lenti-work", and "lenti-work" into "lenti-display". The direct and exact
 * interlacers instead go from "display" straight to "lenti-display". The argument-less wrappers
 * pair the current settings with one shared PipelineContext, and repaint the output slot only when
 * an interlacer reports that it wrote. DrawTestPattern can overwrite "display" with a calibration
 * pattern in place of the synthesised views.
 */
#include "app/live_pipeline.h"

#include <algorithm>
#include <string>

#include "image/image_table.h"
#include "orvant/colour.h"
#include "orvant/picture_size.h"
#include "pipeline/exact_interlacer.h"
#include "windows/image_window.h"

// The output size starts at 0 x 0, so any LentiParams built before the program sets it carries a
// zero width and height.
int out_width = 0, out_height = 0;
double pitch = 0.0;
int view_num = 9;
int shift_max = 80;
bool bata_mode = false;
// slot_width starts at the camera width, the same constant x_scale's starting value is taken from
// below.
int slot_width = kCameraWidth;
// These starting values stay in force until SetLiveScales replaces them. CurrentLentiParams never
// recomputes them.
double x_scale = double(kCameraWidth) / 2400.0, y_scale = 0.5;
bool exact_mode = false;
double lens_slant = 1.0, lens_phase = 0.0;
bool panel_bgr = false, views_reversed = false, views_blended = false;
TestPattern test_pattern = TestPattern::Live;
int max_out_width = kMaxOutWidth, max_out_height = kMaxOutHeight;
int profile_views = 0;
int white_view = 0;

LentiParams CurrentLentiParams() {
    LentiParams p;
    p.width = out_width;
    p.height = out_height;
    p.pitch = pitch;
    p.views = view_num;
    p.shift = shift_max;
    // Exact takes precedence: exact_mode set gives Exact whatever bata_mode says. Otherwise
    // bata_mode picks Bata, and neither flag gives Stable.
    p.interlacer = exact_mode  ? Interlacer::Exact
                   : bata_mode ? Interlacer::Bata
                               : Interlacer::Stable;
    p.slant = lens_slant;
    p.phase = lens_phase;
    p.bgr = panel_bgr;
    p.reverseViews = views_reversed;
    p.blend = views_blended;
    p.slotWidth = slot_width;
    // As the program set them (on a resize), not derived here: they are
    // settings of their own.
    p.xScale = x_scale;
    p.yScale = y_scale;
    return p;
}

// Runs the current settings through WithDerivedScales but keeps only the two scales. Every other
// global is left untouched, and the next CurrentLentiParams carries the new scales.
void SetLiveScales() {
    const LentiParams derived = WithDerivedScales(CurrentLentiParams());
    x_scale = derived.xScale;
    y_scale = derived.yScale;
}

// A function-local static is built on the first call and lives until exit. Every argument-less
// stage shares it, so its tables carry over from pass to pass.
PipelineContext& LivePipelineContext() {
    static PipelineContext context;
    return context;
}

// A slot without 32-bit pixels reaches the stage as an empty Picture.
void SynthesiseViews(const LentiParams& lp) {
    SynthesiseViews(lp, SlotPicture(kSlotBasepic), SlotPicture(kSlotDepth),
                    SlotPicture(kSlotDisplay));
}
void SynthesiseViewsPlain(const LentiParams& lp) {
    SynthesiseViewsPlain(lp, SlotPicture(kSlotBasepic), SlotPicture(kSlotDepth),
                         SlotPicture(kSlotDisplay));
}
void ResampleViews(const LentiParams& lp, PipelineContext& ctx) {
    ResampleViews(lp, ctx, SlotPicture(kSlotDisplay), SlotPicture(kSlotWork));
}
void ResampleViewsPlain(const LentiParams& lp) {
    ResampleViewsPlain(lp, SlotPicture(kSlotDisplay), SlotPicture(kSlotWork));
}
bool InterlaceStable(const LentiParams& lp, PipelineContext& ctx) {
    return InterlaceStable(lp, ctx, SlotPicture(kSlotWork), SlotPicture(kSlotOutput));
}
bool InterlaceStablePlain(const LentiParams& lp, PipelineContext& ctx) {
    return InterlaceStablePlain(lp, ctx, SlotPicture(kSlotWork), SlotPicture(kSlotOutput));
}
bool InterlaceBata(const LentiParams& lp, PipelineContext& ctx) {
    return InterlaceBata(lp, ctx, SlotPicture(kSlotWork), SlotPicture(kSlotOutput));
}
bool InterlaceBataPlain(const LentiParams& lp, PipelineContext& ctx) {
    return InterlaceBataPlain(lp, ctx, SlotPicture(kSlotWork), SlotPicture(kSlotOutput));
}
DirectOutput InterlaceWithoutWorkImage(const LentiParams& lp, PipelineContext& ctx) {
    // Only for the work image the pass keeps (its size follows W, H and the
    // views); anything else takes the whole way.
    const Picture work = SlotPicture(kSlotWork);
    // The work image must have exactly the size the resampler gives it. For example, W = 1920, H =
    // 1080 and 9 views need 3 * 1920 * 9 = 51840 x 1080; any other size, or an empty slot, is
    // refused before anything is read.
    if (work.empty() || work.width != 3 * lp.width * lp.views || work.height != lp.height)
        return DirectOutput::Refused;
    // The work slot is only checked here, not passed on: the pass reads "display" and writes
    // "lenti-display" directly.
    return InterlaceWithoutWorkImage(lp, ctx, SlotPicture(kSlotDisplay), SlotPicture(kSlotOutput));
}
bool InterlaceExact(const LentiParams& lp) {
    return InterlaceExact(lp, SlotPicture(kSlotDisplay), SlotPicture(kSlotOutput));
}

void SynthesiseViews() {
    SynthesiseViews(CurrentLentiParams());
}
void SynthesiseViewsPlain() {
    SynthesiseViewsPlain(CurrentLentiParams());
}
void ResampleViews() {
    ResampleViews(CurrentLentiParams(), LivePipelineContext());
}
void ResampleViewsPlain() {
    ResampleViewsPlain(CurrentLentiParams());
}

void InterlaceStable() {
    if (InterlaceStable(CurrentLentiParams(), LivePipelineContext())) ORV_DrawImage(kSlotOutput);
}
void InterlaceStablePlain() {
    if (InterlaceStablePlain(CurrentLentiParams(), LivePipelineContext()))
        ORV_DrawImage(kSlotOutput);
}
void InterlaceBata() {
    if (InterlaceBata(CurrentLentiParams(), LivePipelineContext())) ORV_DrawImage(kSlotOutput);
}
void InterlaceBataPlain() {
    if (InterlaceBataPlain(CurrentLentiParams(), LivePipelineContext())) ORV_DrawImage(kSlotOutput);
}

bool InterlaceWithoutWorkImage() {
    const DirectOutput done =
        InterlaceWithoutWorkImage(CurrentLentiParams(), LivePipelineContext());
    // Only Written repaints the output. Any result other than Refused still counts as handled for
    // the caller.
    if (done == DirectOutput::Written) ORV_DrawImage(kSlotOutput);
    return done != DirectOutput::Refused;
}

bool InterlaceExact() {
    // On failure nothing is repainted and the caller sees false.
    if (!InterlaceExact(CurrentLentiParams())) return false;
    ORV_DrawImage(kSlotOutput);
    return true;
}

namespace {

// Does no clipping: the caller must keep the rectangle inside the bitmap, with stride counted in
// 32-bit words.
void FillRect(uint32_t* px, int stride, int x0, int y0, int w, int h, uint32_t colour) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) px[size_t(y) * size_t(stride) + size_t(x)] = colour;
}

// A digit as seven segments (a top, b c right, d bottom, e f left, g middle)
// in a w x h cell: readable from across a room through the lenses.
void DrawDigit(uint32_t* px, int stride, int x0, int y0, int w, int h, int digit, uint32_t colour) {
    // The array is indexed by the digit itself, so the digit must be 0..9.
    static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                          0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // The segment thickness is a fifth of the cell width, but at least 2 pixels. A 60-pixel-wide
    // cell gets 12-pixel strokes; the upper segments take the top half of the height and the lower
    // ones the rest.
    const int t = std::max(2, w / 5), half = h / 2;
    const uint8_t s = kSegments[digit];
    if (s & 0x01) FillRect(px, stride, x0, y0, w, t, colour);
    if (s & 0x02) FillRect(px, stride, x0 + w - t, y0, t, half, colour);
    if (s & 0x04) FillRect(px, stride, x0 + w - t, y0 + half, t, h - half, colour);
    if (s & 0x08) FillRect(px, stride, x0, y0 + h - t, w, t, colour);
    if (s & 0x10) FillRect(px, stride, x0, y0 + half, t, h - half, colour);
    if (s & 0x20) FillRect(px, stride, x0, y0, t, half, colour);
    // The middle bar is centred on the half line by starting it t / 2 above it.
    if (s & 0x40) FillRect(px, stride, x0, y0 + half - t / 2, w, t, colour);
}

}  // namespace

void DrawTestPattern() {
    // Does nothing for the live view, or when "display" has no pixels.
    if (test_pattern == TestPattern::Live || !ImageHasPixels(kSlotDisplay)) return;
    ImageSlot& d = imageTable[kSlotDisplay];
    const int n = view_num, w = slot_width, h = kViewHeight;
    // "display" must be 32 bits a pixel, wide enough for n views of slot_width each, and at least
    // kViewHeight tall; otherwise nothing is drawn.
    if (d.bitsPerPixel != 32 || d.width < n * w || d.height < h) return;
    uint32_t* px = reinterpret_cast<uint32_t*>(d.bitmap->data());
    // The bitmap stride is in bytes, so it is divided by 4 to index 32-bit pixels.
    const int stride = d.bitmap->stride() / 4;
    for (int v = 0; v < n; ++v) {
        if (test_pattern == TestPattern::OneViewWhite) {
            // A white_view outside 0..n-1 leaves every view black.
            FillRect(px, stride, v * w, 0, w, h, v == white_view ? 0xFFFFFFu : 0u);
            continue;
        }
        // Hues around the circle, the number in black or white, whichever shows.
        const uint32_t colour = uint32_t(HsvToRgb(255, 220, (360 * v / n) % 360)) & 0xFFFFFFu;
        FillRect(px, stride, v * w, 0, w, h, colour);
        const int luma =
            RgbToLuminance(int(colour >> 16), int(colour >> 8 & 0xFF), int(colour & 0xFF));
        const std::string digits = std::to_string(v);
        // The cell is a quarter of the view wide (at most 60) and two thirds of its height (at
        // most twice the width), with a third of the width between digits. With w = 320, "10"
        // needs 2 * (60 + 20) - 20 = 140 pixels, so it starts at (320 - 140) / 2 = 90 into the
        // view.
        const int cw = std::min(w / 4, 60), ch = std::min(h * 2 / 3, 2 * cw), gap = cw / 3;
        const int total = int(digits.size()) * (cw + gap) - gap;
        for (size_t i = 0; i < digits.size(); ++i)
            DrawDigit(px, stride, v * w + (w - total) / 2 + int(i) * (cw + gap), (h - ch) / 2, cw,
                      ch, digits[i] - '0', luma > 128 ? 0u : 0xFFFFFFu);
    }
}
