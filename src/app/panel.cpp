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
#include "app/pipeline.h"
#include "capture/capture.h"
#include "image/draw.h"
#include "image/image_table.h"
#include "windows/boxes.h"
#include "windows/image_window.h"
#include "windows/text_window.h"

namespace {
constexpr int kWhiteBalance = 7, kGain = 9, kExposure = 14, kFocus = 16;
}  // namespace

const char* const kPanelTitles[53] = {
    "(1)2cm", "(2)90%", "(3)80%", "(4)70%", "(5)5cm", "(6)50%", "(7)40%", "(8)30cm", "(9)20%", "(0)10%", "(-)0%",
    "", "ConfigLR", "ConfigL", "Sleep 10", "Sleep 33", "Sleep 66", "Sleep 100", "Sleep 333", "Sleep 666",
    "Sleep 1000", "", "(Z)Auto_F", "(X)Fix_F", "", "", "", "", "", "", "", "", "swapLR", "stable", "bata", "",
    "(S)Exp-", "(W)Exp+", "(Q)Gain-", "(A)Gain+", "(E)WB parallel", "(D)WB sync", "wait sync", "", "shift-",
    "shift+", "view_num-", "view_num+", "show", "shift 1/2", "shift 1/4", "shift 1/8", "shift 1/16",
};

namespace {

void SetBoth(int property, double percent) {
    ORV_SetCameraProperty(0, property, percent);
    ORV_SetCameraProperty(1, property, percent);
}

bool Live(int n) { return ImageHasPixels(n); }

// 5 % up or down within 0..100 on both cameras; at a bound nothing is set.
void StepBoth(int property, double* pct, bool up) {
    if (up ? *pct >= 100 : *pct <= 0) return;
    *pct = up ? std::min(*pct + 5, 100.0) : std::max(*pct - 5, 0.0);
    SetBoth(property, *pct);
}

double Get(int camera, int property) { return ORV_GetCameraProperty(camera, property, nullptr); }

// 47.8 -> 45; a failed read (-1.0) -> 0.
double DownToFive(double v) { return 5.0 * (int(std::trunc(v)) / 5); }

void PrintExposure(const RunState& s) {
    ORV_Printf("Exposure: %4.1f%%, Gain: %4.1f%%\n", s.exposure_pct, s.gain_pct);
}

// The platform's sleep: the camera settles while nothing else happens.
void SettleCameras() { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); }

void CopyCamera0To1() {
    ORV_ShowCameraPropertyPage(0);
    for (int p = 0; p < kCameraProperties; ++p) {
        int isAuto = 0;
        const double v = ORV_GetCameraProperty(0, p, &isAuto);
        if (v == -1.0) continue;
        if (isAuto) ORV_SetCameraPropertyAuto(1, p);
        else ORV_SetCameraProperty(1, p, v);
    }
}

// The work images take the new number of views; each view keeps 320 columns.
void ResizeForViews() {
    const int w = Live(kSlotBasepic) ? imageTable[kSlotBasepic].width : 0;
    const int h = Live(kSlotBasepic) ? imageTable[kSlotBasepic].height : 0;
    ORV_ResizeImage(kSlotDisplay, w * view_num, h);
    ORV_ResizeImage(kSlotWork, 3 * out_width * view_num, out_height);
}

void ClearOutput() {
    if (ORV_SelectImage(kSlotOutput) != 0) return;
    ORV_FillBox(0, 0, imageTable[kSlotOutput].width, imageTable[kSlotOutput].height, 0, 0);
}

}  // namespace

void OpenPanel() {
    ORV_OpenButtonBox(0, 270, kPanelColumns, kPanelRows);
    for (int k = 0; k < 53; ++k) ORV_SetButtonBoxTitle(k, kPanelTitles[k]);
}

void MatchCameras(RunState& s) {
    s.exposure_pct = DownToFive(Get(0, kExposure));
    ORV_SetCameraProperty(1, kExposure, s.exposure_pct);
    s.gain_pct = DownToFive(Get(0, kGain));
    ORV_SetCameraProperty(1, kGain, s.gain_pct);
    PrintExposure(s);
}

void RunPanelCommand(int k, RunState& s) {
    if (k >= 0 && k <= 10) {
        const int x = (10 - k) * 10;
        SetBoth(kFocus, x);
        ORV_Printf("Focus: %d%%\n", x);
        return;
    }
    static constexpr int kSleeps[7] = {10, 33, 66, 100, 333, 666, 1000};
    if (k >= 14 && k <= 20) {
        s.sleep_ms = kSleeps[k - 14];
        return;
    }
    switch (k) {
        case 11:
        case 35:
            s.halted = true;
            break;
        case 12:
            CopyCamera0To1();
            break;
        case 13:
            ORV_ShowCameraPropertyPage(1);
            break;
        case 22:
            ORV_SetCameraPropertyAuto(0, kFocus);
            ORV_SetCameraPropertyAuto(1, kFocus);
            ORV_Printf("Focus: auto\n");
            break;
        case 23: {
            const double f = Get(0, kFocus);
            SetBoth(kFocus, f);
            ORV_Printf("Focus: %4.1f%%\n", f);
            break;
        }
        case 32:
            std::swap(s.left_frame, s.right_frame);
            swap_lr = !swap_lr;
            break;
        case 33:
            if (bata_mode) {
                bata_mode = false;
                ClearOutput();
            }
            break;
        case 34:
            bata_mode = true;
            break;
        case 36:
        case 37:
            StepBoth(kExposure, &s.exposure_pct, k == 37);
            PrintExposure(s);
            break;
        case 38:
        case 39:
            StepBoth(kGain, &s.gain_pct, k == 39);
            PrintExposure(s);
            break;
        case 40: {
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
            break;
        }
        case 41: {
            ORV_Printf("Set Whitebalance [sync]\n");
            ORV_SetCameraPropertyAuto(0, kWhiteBalance);
            SettleCameras();
            const double w = Get(0, kWhiteBalance);
            SetBoth(kWhiteBalance, w);
            ORV_Printf("Whitebalance: %4.1f%%\n", w);
            break;
        }
        case 42:
            s.wait_sync = !s.wait_sync;
            ORV_Printf(s.wait_sync ? "wait sync on\n" : "wait sync off\n");
            break;
        case 44:
            shift_max = std::max(shift_max - 1, 0);
            ORV_Printf("shift_max: %d\n", shift_max);
            break;
        case 45:
            // The views' shifts are bounded where they are computed; the
            // count itself stops short of overflowing.
            if (shift_max < kMaxShift) ++shift_max;
            ORV_Printf("shift_max: %d\n", shift_max);
            break;
        case 46:
            view_num = std::max(view_num - 2, 3);
            ResizeForViews();
            ORV_Printf("view_num: %d\n", view_num);
            break;
        case 47:
            if (view_num < kMaxViews) view_num += 2;
            ResizeForViews();
            ORV_Printf("view_num: %d\n", view_num);
            break;
        case 48: {
            s.show_work = !s.show_work;
            const int z = s.show_work ? 100 : 0;
            ORV_ZoomImage(kSlotDisplay, z);
            ORV_ZoomImage(kSlotWork, z);
            break;
        }
        case 49:
            shift_max = 160;
            break;
        case 50:
            shift_max = 80;
            break;
        case 51:
            shift_max = 40;
            break;
        case 52:
            shift_max = 20;
            break;
        default:
            break;  // untitled buttons and 53, 54: nothing
    }
}
