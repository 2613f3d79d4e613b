// The live program's side of the pipeline: its settings, which the panel,
// the input box and the tests change between passes; the stages bound to
// the slots ("basepic", "depth", "display", "lenti-work", "lenti-display");
// and the calls without arguments that take the settings into them as one
// LentiParams value and show what they wrote.
#pragma once

#include "app/pipeline_slots.h"
#include "pipeline/pipeline.h"

extern int out_width, out_height;  // W, H
extern double pitch;               // P, sub-pixel columns per lens
extern int view_num;               // n, odd, >= 3
extern int shift_max;
extern bool bata_mode;
extern int slot_width;  // width of one view in "display"
// The exact interlacer and its screen (the calibration window sets them).
extern bool exact_mode;
extern double lens_slant, lens_phase;
extern bool panel_bgr, views_reversed, views_blended;
// What "display" shows instead of the synthesised views while a screen is
// calibrated: one view white and the rest black, or each view a colour of
// its own with its number.
enum class TestPattern { Live, OneViewWhite, NumberedViews };
// The largest output the input box takes: 1920 x 1240, or a display
// profile's panel size (up to 7680 x 4320, the exact interlacer only).
extern int max_out_width, max_out_height;
// The views a display profile in force asks for (0: none; a run starts with 9).
extern int profile_views;
extern TestPattern test_pattern;
extern int white_view;
extern double x_scale, y_scale;

// The settings in force, read once for a stage.
LentiParams CurrentLentiParams();
// x_scale and y_scale derived from the output size and slot_width, after
// either changed.
void SetLiveScales();
// The live program's tables, kept from pass to pass.
PipelineContext& LivePipelineContext();

// The stages on the slots' pictures: "basepic" and "depth" into "display",
// "display" into "lenti-work", "lenti-work" into "lenti-display". Nothing
// is repainted.
void SynthesiseViews(const LentiParams& lp);
void SynthesiseViewsPlain(const LentiParams& lp);
void ResampleViews(const LentiParams& lp, PipelineContext& ctx);
void ResampleViewsPlain(const LentiParams& lp);
bool InterlaceStable(const LentiParams& lp, PipelineContext& ctx);
bool InterlaceStablePlain(const LentiParams& lp, PipelineContext& ctx);
bool InterlaceBata(const LentiParams& lp, PipelineContext& ctx);
bool InterlaceBataPlain(const LentiParams& lp, PipelineContext& ctx);
// "display" into "lenti-display" past "lenti-work": Refused (nothing done)
// unless "lenti-work" is the pass's own, 3 W n x H.
DirectOutput InterlaceWithoutWorkImage(const LentiParams& lp, PipelineContext& ctx);
bool InterlaceExact(const LentiParams& lp);

// The same with CurrentLentiParams() and the live tables; the interlacers
// repaint "lenti-display" when they wrote it.
void SynthesiseViews();
void SynthesiseViewsPlain();
void ResampleViews();
void ResampleViewsPlain();
void InterlaceStable();
void InterlaceStablePlain();
void InterlaceBata();
void InterlaceBataPlain();
// False when the work image is not the pass's own (then nothing was done).
bool InterlaceWithoutWorkImage();
// "lenti-display" straight from "display" with the exact interlacer; false
// when it cannot take the settings (then nothing was drawn).
bool InterlaceExact();
// The test pattern in force into "display" (nothing for TestPattern::Live).
void DrawTestPattern();
