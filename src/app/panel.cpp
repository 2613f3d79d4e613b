// The control panel of a run: 11 x 5 buttons for the cameras' focus,
// exposure, gain and white balance, the pause between passes, the frame
// wait, the left/right choice, the depth effect, the interlacer and the
// work images. Polled once per pass by the main loop.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "app/app.h"
#include "app/live_pipeline.h"
#include "capture/capture.h"
#include "image/image_table.h"
#include "orvant/draw.h"
#include "windows/boxes.h"
#include "windows/image_window.h"
#include "windows/text_window.h"

namespace {
constexpr int kWhiteBalance = 7, kGain = 9, kExposure = 14, kFocus = 16;
}  // namespace

namespace {

void SetBoth(int property, double percent) {
    ORV_SetCameraProperty(0, property, percent);
    ORV_SetCameraProperty(1, property, percent);
}

// 5 % up or down within 0..100 on both cameras; at a bound nothing is set.
void StepBoth(int property, double* pct, bool up) {
    if (up ? *pct >= 100 : *pct <= 0) return;
    *pct = up ? std::min(*pct + 5, 100.0) : std::max(*pct - 5, 0.0);
    SetBoth(property, *pct);
}

double Get(int camera, int property) {
    return ORV_GetCameraProperty(camera, property, nullptr);
}

// 47.8 -> 45; a failed read (-1.0) -> 0.
double DownToFive(double v) {
    return 5.0 * (int(std::trunc(v)) / 5);
}

void PrintExposure(const RunState& s) {
    ORV_Printf("Exposure: %4.1f%%, Gain: %4.1f%%\n", s.exposure_pct, s.gain_pct);
}

// The platform's sleep: the camera settles while nothing else happens.
void SettleCameras() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
}

void CopyCamera0To1() {
    ORV_ShowCameraPropertyPage(0);
    for (int p = 0; p < kCameraProperties; ++p) {
        int isAuto = 0;
        const double v = ORV_GetCameraProperty(0, p, &isAuto);
        if (v == -1.0) continue;
        if (isAuto)
            ORV_SetCameraPropertyAuto(1, p);
        else
            ORV_SetCameraProperty(1, p, v);
    }
}

// The work images take the new number of views; each view keeps 320 columns.
void ResizeForViews() {
    const int w = ImageHasPixels(kSlotBasepic) ? imageTable[kSlotBasepic].width : 0;
    const int h = ImageHasPixels(kSlotBasepic) ? imageTable[kSlotBasepic].height : 0;
    ORV_ResizeImage(kSlotDisplay, w * view_num, h);
    SizeWorkImage();
}

void ClearOutput() {
    if (ORV_SelectImage(kSlotOutput) != 0) return;
    ORV_FillBox(0, 0, imageTable[kSlotOutput].width, imageTable[kSlotOutput].height, 0, 0);
}

// ---- the commands -------------------------------------------------------------

// Buttons 0..10: focus 100 % down to 0 % in steps of 10.
template <int kPercent>
void Focus(RunState&) {
    SetBoth(kFocus, kPercent);
    ORV_Printf("Focus: %d%%\n", kPercent);
}

template <int kMs>
void Sleep(RunState& s) {
    s.sleep_ms = kMs;
}

template <int kShift>
void Shift(RunState&) {
    shift_max = kShift;
}

void Halt(RunState& s) {
    s.halted = true;
}
void ConfigLR(RunState&) {
    CopyCamera0To1();
}
void ConfigL(RunState&) {
    ORV_ShowCameraPropertyPage(1);
}

void AutoFocus(RunState&) {
    ORV_SetCameraPropertyAuto(0, kFocus);
    ORV_SetCameraPropertyAuto(1, kFocus);
    ORV_Printf("Focus: auto\n");
}

void FixFocus(RunState&) {
    const double f = Get(0, kFocus);
    SetBoth(kFocus, f);
    ORV_Printf("Focus: %4.1f%%\n", f);
}

void SwapLR(RunState& s) {
    std::swap(s.left_frame, s.right_frame);
    swap_lr = !swap_lr;
}

// The stable and bata interlacers draw up to 1920 x 1240.
bool FitsTheFixedInterlacers() {
    if (out_width <= kMaxOutWidth && out_height <= kMaxOutHeight) return true;
    ORV_Printf("The output is %d x %d: stable and bata draw up to %d x %d\n", out_width, out_height,
               kMaxOutWidth, kMaxOutHeight);
    return false;
}

void Stable(RunState&) {
    if (!bata_mode && !exact_mode) return;
    if (!FitsTheFixedInterlacers()) return;
    bata_mode = false;
    exact_mode = false;
    ClearOutput();
}

void Bata(RunState&) {
    if (!FitsTheFixedInterlacers()) return;
    bata_mode = true;
    exact_mode = false;
}

template <int kProperty, bool kUp>
void Step(RunState& s) {
    StepBoth(kProperty, kProperty == kExposure ? &s.exposure_pct : &s.gain_pct, kUp);
    PrintExposure(s);
}

void WhiteBalanceParallel(RunState&) {
    ORV_Printf("Set Whitebalance [parallel]\n");
    ORV_SetCameraPropertyAuto(0, kWhiteBalance);
    ORV_SetCameraPropertyAuto(1, kWhiteBalance);
    SettleCameras();
    const double w0 = Get(0, kWhiteBalance);
    ORV_SetCameraProperty(0, kWhiteBalance, w0);
    ORV_Printf("Whitebalance0: %4.1f%%\n", w0);
    const double w1 = Get(1, kWhiteBalance);
    ORV_SetCameraProperty(1, kWhiteBalance, w1);
    ORV_Printf("Whitebalance1: %4.1f%%\n", w1);
}

void WhiteBalanceSync(RunState&) {
    ORV_Printf("Set Whitebalance [sync]\n");
    ORV_SetCameraPropertyAuto(0, kWhiteBalance);
    SettleCameras();
    const double w = Get(0, kWhiteBalance);
    SetBoth(kWhiteBalance, w);
    ORV_Printf("Whitebalance: %4.1f%%\n", w);
}

void WaitSync(RunState& s) {
    s.wait_sync = !s.wait_sync;
    ORV_Printf(s.wait_sync ? "wait sync on\n" : "wait sync off\n");
}

void ShiftDown(RunState&) {
    shift_max = std::max(shift_max - 1, 0);
    ORV_Printf("shift_max: %d\n", shift_max);
}

void ShiftUp(RunState&) {
    // The views' shifts are bounded where they are computed; the count
    // itself stops short of overflowing.
    if (shift_max < kMaxShift) ++shift_max;
    ORV_Printf("shift_max: %d\n", shift_max);
}

void ViewsDown(RunState&) {
    view_num = std::max(view_num - 2, 3);
    ResizeForViews();
    ORV_Printf("view_num: %d\n", view_num);
}

void ViewsUp(RunState&) {
    if (view_num < kMaxViews) view_num += 2;
    ResizeForViews();
    ORV_Printf("view_num: %d\n", view_num);
}

void Show(RunState& s) {
    s.show_work = !s.show_work;
    const int z = s.show_work ? 100 : 0;
    ORV_ZoomImage(kSlotDisplay, z);
    ORV_ZoomImage(kSlotWork, z);
}

}  // namespace

// Row by row, 11 to a row. An empty title is an untitled button; a null
// title keeps the box's own ("53", "54"); a null command does nothing.
const PanelButton kPanel[kPanelButtons] = {
    {"(1)2cm", Focus<100>},
    {"(2)90%", Focus<90>},
    {"(3)80%", Focus<80>},
    {"(4)70%", Focus<70>},
    {"(5)5cm", Focus<60>},
    {"(6)50%", Focus<50>},
    {"(7)40%", Focus<40>},
    {"(8)30cm", Focus<30>},
    {"(9)20%", Focus<20>},
    {"(0)10%", Focus<10>},
    {"(-)0%", Focus<0>},
    // row 1
    {"", Halt},
    {"ConfigLR", ConfigLR},
    {"ConfigL", ConfigL},
    {"Sleep 10", Sleep<10>},
    {"Sleep 33", Sleep<33>},
    {"Sleep 66", Sleep<66>},
    {"Sleep 100", Sleep<100>},
    {"Sleep 333", Sleep<333>},
    {"Sleep 666", Sleep<666>},
    {"Sleep 1000", Sleep<1000>},
    {"", nullptr},
    // row 2
    {"(Z)Auto_F", AutoFocus},
    {"(X)Fix_F", FixFocus},
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
    {"swapLR", SwapLR},
    // row 3
    {"stable", Stable},
    {"bata", Bata},
    {"", Halt},
    {"(S)Exp-", Step<kExposure, false>},
    {"(W)Exp+", Step<kExposure, true>},
    {"(Q)Gain-", Step<kGain, false>},
    {"(A)Gain+", Step<kGain, true>},
    {"(E)WB parallel", WhiteBalanceParallel},
    {"(D)WB sync", WhiteBalanceSync},
    {"wait sync", WaitSync},
    {"", nullptr},
    // row 4
    {"shift-", ShiftDown},
    {"shift+", ShiftUp},
    {"view_num-", ViewsDown},
    {"view_num+", ViewsUp},
    {"show", Show},
    {"shift 1/2", Shift<160>},
    {"shift 1/4", Shift<80>},
    {"shift 1/8", Shift<40>},
    {"shift 1/16", Shift<20>},
    {nullptr, nullptr},
    {nullptr, nullptr},
};

void OpenPanel() {
    ORV_OpenButtonBox(0, 270, kPanelColumns, kPanelRows);
    for (int k = 0; k < kPanelButtons; ++k)
        if (kPanel[k].title) ORV_SetButtonBoxTitle(k, kPanel[k].title);
}

void MatchCameras(RunState& s) {
    s.exposure_pct = DownToFive(Get(0, kExposure));
    ORV_SetCameraProperty(1, kExposure, s.exposure_pct);
    s.gain_pct = DownToFive(Get(0, kGain));
    ORV_SetCameraProperty(1, kGain, s.gain_pct);
    PrintExposure(s);
}

void RunPanelCommand(int k, RunState& s) {
    if (k >= 0 && k < kPanelButtons && kPanel[k].run) kPanel[k].run(s);
}
