#include "app/live_pipeline.h"

#include "orvant/picture_size.h"
#include "windows/image_window.h"

int out_width = 0, out_height = 0;
double pitch = 0.0;
int view_num = 9;
int shift_max = 80;
bool bata_mode = false;
int slot_width = kCameraWidth;
double x_scale = double(kCameraWidth) / 2400.0, y_scale = 0.5;

LentiParams CurrentLentiParams() {
    LentiParams p;
    p.width = out_width;
    p.height = out_height;
    p.pitch = pitch;
    p.views = view_num;
    p.shift = shift_max;
    p.interlacer = bata_mode ? Interlacer::Bata : Interlacer::Stable;
    p.slotWidth = slot_width;
    // As the program set them (on a resize), not derived here: they are
    // settings of their own.
    p.xScale = x_scale;
    p.yScale = y_scale;
    return p;
}

void SetLiveScales() {
    const LentiParams derived = WithDerivedScales(CurrentLentiParams());
    x_scale = derived.xScale;
    y_scale = derived.yScale;
}

PipelineContext& LivePipelineContext() {
    static PipelineContext context;
    return context;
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
    if (done == DirectOutput::Written) ORV_DrawImage(kSlotOutput);
    return done != DirectOutput::Refused;
}
