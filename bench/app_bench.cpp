// The live program's pass, measured inside the running program (headless,
// demo rig): the pass without its pause at the default output and at
// 1920 x 1240 with both interlacers, and with "Sleep 10" and "wait sync" the
// time from a camera frame's publication to the repaint of "lenti-display".
// Medians over many passes; the first passes of each setting are dropped
// (they touch fresh memory).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/live_pipeline.h"
#include "capture/capture.h"
#include "frame/frame.h"
#include "platform/system.h"
#include "windows/boxes.h"
#include "windows/image_window.h"
#include "windows/install.h"
#include "windows/text_window.h"

namespace {

struct Setting {
    const char* name;
    int width, height;
    bool bata, sync;
    int sleepMs;
};

const Setting kSettings[] = {
    {"pass, 800 x 480, stable", 800, 480, false, false, 0},
    {"pass, 800 x 480, bata", 800, 480, true, false, 0},
    {"pass, 1920 x 1240, stable", 1920, 1240, false, false, 0},
    {"pass, 1920 x 1240, bata", 1920, 1240, true, false, 0},
    {"frame to screen, Sleep 10 + wait sync, 800 x 480", 800, 480, false, true, 10},
};
constexpr int kWarm = 5, kPasses = 60;

std::mutex g_m;
int g_setting = -1, g_seen = 0;
std::vector<double> g_samples[std::size(kSettings)];
std::atomic<bool> g_done{false};

void AfterPass() {
    std::lock_guard l(g_m);
    if (g_done) return;
    if (g_setting >= 0) {
        const Setting& s = kSettings[g_setting];
        // Only passes that ran with the setting count.
        if (out_width == s.width && out_height == s.height && bata_mode == s.bata &&
            runState().wait_sync == s.sync) {
            const PassTimes t = LastPassTimes();
            if (++g_seen > kWarm) g_samples[g_setting].push_back(s.sync ? t.latencyMs : t.workMs);
            if (int(g_samples[g_setting].size()) < kPasses) return;
        } else {
            return;
        }
    }
    if (++g_setting == int(std::size(kSettings))) {
        g_done = true;
        postMessage(frame().mainWindow, plat::Msg::Command, plat::commandParam(kCmdExit));
        return;
    }
    const Setting& s = kSettings[g_setting];
    g_seen = 0;
    ORV_SetInputBoxInt(0, s.width);
    ORV_SetInputBoxInt(1, s.height);
    bata_mode = s.bata;
    runState().wait_sync = s.sync;
    runState().sleep_ms = s.sleepMs;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    std::string err;
    if (!plat::initialize(plat::BackendKind::Headless, &err)) {
        std::fprintf(stderr, "bench_app: %s\n", err.c_str());
        return 1;
    }
    InstallFramework();
    cap::SetCaptureDriver(cap::MakeDemoDriver());
    frameHooks().closeCameras = [] { ORV_CloseCameras(); };
    SetApplication(AppSetup, AppMain);
    SetPassHook(AfterPass);
    const int rc = WinMain();
    plat::shutdown();
    std::printf("bench_app (the live program headless, demo rig; median of %d passes, ms):\n",
                kPasses);
    for (size_t i = 0; i < std::size(kSettings); ++i)
        std::printf(
            "  %-52s %7.2f  (min %.2f, max %.2f)\n", kSettings[i].name, Median(g_samples[i]),
            g_samples[i].empty() ? 0 : *std::min_element(g_samples[i].begin(), g_samples[i].end()),
            g_samples[i].empty() ? 0 : *std::max_element(g_samples[i].begin(), g_samples[i].end()));
    return rc;
}
