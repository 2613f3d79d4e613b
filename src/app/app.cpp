// The lenticular application: the set-up opens the status text window, the
// cameras and the input box with the output parameters; each run opens the
// control panel and the image windows and repeats the pass from the two
// camera frames to the interlaced image until Stop.
#include "app/app.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/calibration.h"
#include "app/display_profile.h"
#include "app/live_pipeline.h"
#include "capture/capture.h"
#include "capture/demo_scene.h"
#include "frame/frame.h"
#include "image/image_table.h"
#include "orvant/orvant.h"
#include "orvant/picture_size.h"
#include "pipeline/depth.h"
#include "pipeline/depth_colour.h"
#include "windows/boxes.h"
#include "windows/image_window.h"
#include "windows/text_window.h"

// Shown in the input box only (out_width, out_height, pitch and view_num
// live with the pipeline).
int Pic_num = 0;
int View_num = 0;
bool swap_lr = true;
bool resize_pending = false;

namespace {
bool g_calibrateAtStart = false;  // --calibrate
// --depth-method, --depth-smooth and --depth-view: read by each run's start.
DepthMethod g_depthMethod = DepthMethod::Bt;
bool g_depthSmooth = false;
bool g_depthColour = false;
DisplayProfile g_startProfile;  // --display-profile
bool g_haveStartProfile = false;
std::string g_optionError;
}  // namespace

namespace {
// Camera 0's frames go to A, camera 1's to B, for the life of the process.
std::unique_ptr<uint8_t[]> g_bufferA(new uint8_t[kAppFrameBytes]());
std::unique_ptr<uint8_t[]> g_bufferB(new uint8_t[kAppFrameBytes]());
// The complete frames one pass works on, taken from A and B at its start.
std::unique_ptr<uint8_t[]> g_passA(new uint8_t[kAppFrameBytes]());
std::unique_ptr<uint8_t[]> g_passB(new uint8_t[kAppFrameBytes]());
RunState g_run;
std::atomic<bool> g_waitingForFrame{false};
std::atomic<PassHook> g_passHook{nullptr};
using Clock = std::chrono::steady_clock;
// When each camera's latest frame was published (steady clock, ns).
std::atomic<int64_t> g_published[2] = {0, 0};
PassTimes g_times;  // worker thread only

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

void FramePublished(int camera) {
    if (camera >= 0 && camera < 2) g_published[camera].store(NowNs(), std::memory_order_relaxed);
    if (g_waitingForFrame.load(std::memory_order_acquire)) WakeWorker();
}

// Camera c's newest complete frame into `pass`. While the camera streams
// the callback may be rewriting its buffer, so the copy is one whole frame
// by the capture's sequence count; a closed camera's buffer holds still.
void TakeFrame(int c, const uint8_t* buffer, uint8_t* pass) {
    const bool streaming = capture.open && c < capture.cameraCount;
    if (streaming) {
        if (ReadCameraFrame(c, pass, kCameraBgrBytes) < 0)
            std::memset(pass, 0, kCameraBgrBytes);  // none yet: black
        return;
    }
    std::memcpy(pass, buffer, kCameraBgrBytes);
}

// "wait sync": until camera c has a frame newer than the one consumed last.
// Ends early (false) on Stop or Exit; the windows keep being served, and
// the thread sleeps until a frame, a message or a request arrives.
bool WaitForNewFrame(int c) {
    g_waitingForFrame.store(true, std::memory_order_release);
    bool fresh = false;
    while (stopRequested == 0 && exitState == 0) {
        if (capture.open && capture.cameraCount > c && capture.cameras[c].callback) {
            CameraRecord& r = capture.cameras[c];
            const double t = r.lastSampleTime.load(std::memory_order_acquire);
            if (t != r.callback->lastConsumedTime.load(std::memory_order_relaxed)) {
                r.callback->lastConsumedTime.store(t, std::memory_order_relaxed);
                fresh = true;
                break;
            }
        }
        PumpMessages();
        plat::waitMessage(100);
    }
    g_waitingForFrame.store(false, std::memory_order_release);
    return fresh;
}

uint32_t* SlotPixels(int n) {
    return reinterpret_cast<uint32_t*>(imageTable[n].bitmap->data());
}

// Slot n holds the run's window of that size: a person's picture in a slot
// the run let go of is never drawn into.
bool RunImageOfSize(int n, int width, int height) {
    return ORV_RunImage(n) && ImageHasPixels(n) && imageTable[n].width == width &&
           imageTable[n].height == height;
}

void Depth(DepthImages& d) {
    RunState& s = g_run;
    TakeFrame(0, g_bufferA.get(), g_passA.get());
    TakeFrame(1, g_bufferB.get(), g_passB.get());
    uint8_t* left = s.left_frame == g_bufferA.get() ? g_passA.get() : g_passB.get();
    uint8_t* right = s.right_frame == g_bufferA.get() ? g_passA.get() : g_passB.get();
    ComputeDepth(&d, left, right);
    // The operator may have closed either window: then it is not filled.
    if (RunImageOfSize(kSlotBasepic, kCameraWidth, kCameraHeight))
        BgrToPixels(left, SlotPixels(kSlotBasepic));
    if (RunImageOfSize(kSlotDepth, kCameraWidth, kCameraHeight) && d.disparity)
        GreyToPixels(SlotPixels(kSlotDepth), ImageBytes(d.disparity));
    ORV_DrawImage(kSlotBasepic);
    ORV_DrawImage(kSlotDepth);
    if (RunImageOfSize(kSlotDepthView, kCameraWidth, kCameraHeight + kDepthLegendHeight) &&
        d.disparity) {
        DrawDepthColours(ImageBytes(d.disparity), kCameraWidth, kCameraHeight,
                         ImageStride(d.disparity), SlotPixels(kSlotDepthView),
                         imageTable[kSlotDepthView].bitmap->stride() / 4);
        ORV_DrawImage(kSlotDepthView);
    }
}

// The colour view of the disparities: opened by --depth-view=colour or V in
// "depth", closed by V in either (C is Stop, as in every image window).
void ToggleDepthView() {
    if (ORV_RunImage(kSlotDepthView))
        ORV_DestroyImage(kSlotDepthView);
    else
        ORV_CreateImage(kSlotDepthView, "depth (view)", 1090, 0, kCameraWidth,
                        kCameraHeight + kDepthLegendHeight, 100);
}

// What a person typed, for a refusal line: short and on one line.
std::string Typed(int item) {
    std::string t = inputBox.values[item].substr(0, 24);
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return inputBox.values[item].size() > 24 ? t + "..." : t;
}

// Output size item `item` ("Width" or "Height"): a whole number in lo..hi
// is taken (the images follow at the end of the pass); anything else is
// refused in one line and the field shows the size in force again, so the
// line comes once per edit. A closed box changes nothing.
void ReadSize(int item, const char* name, int lo, int hi, int* size) {
    int v = 0;
    const int rc = ORV_ReadInputBoxInt(item, &v);
    if (rc == 1 || (rc == 0 && v == *size)) return;
    if (rc == 0 && v >= lo && v <= hi) {
        *size = v;
        resize_pending = true;
        return;
    }
    ORV_Printf("%s \"%s\" refused: %s; a whole number from %d to %d\n", name, Typed(item).c_str(),
               rc == 0   ? "out of range"
               : rc == 3 ? "too large"
                         : "not a whole number",
               lo, hi);
    ORV_SetInputBoxInt(item, *size);
}

// W, H and P from the input box. Only numbers the output can take are
// used: one stray key must not destroy the output window.
void ReadParameters() {
    double p = 0.0;
    const int rc = ORV_ReadInputBoxDouble(kItemPitch, &p);
    const double maxPitch = 3.0 * max_out_width;
    if (rc == 0 && p >= 0.0 && p <= maxPitch) {
        pitch = p;
    } else if (rc != 1) {
        // A lens wider than the whole output means nothing, and the
        // interlacers' work grows with it: bounded like the width.
        ORV_Printf("Pitch \"%s\" refused: %s; a number from 0 to %g\n", Typed(kItemPitch).c_str(),
                   rc == 2 ? "not a number" : "out of range", maxPitch);
        ORV_SetInputBoxDouble(kItemPitch, pitch);
    }
    ReadSize(kItemWidth, "Width", kMinOutWidth, max_out_width, &out_width);
    ReadSize(kItemHeight, "Height", kMinOutHeight, max_out_height, &out_height);
    if (resize_pending) {
        SetLiveScales();
        SizeWorkImage();
        ORV_ResizeImage(kSlotOutput, out_width, out_height);
        // Pixel for pixel whenever the screen allows: a zoomed output
        // ruins the interlace on a lenticular panel.
        if (ImageHasPixels(kSlotOutput) && imageTable[kSlotOutput].zoom != 100)
            ORV_ZoomImage(kSlotOutput, 100);
        resize_pending = false;
    }
}

void Pass(DepthImages& d) {
    RunState& s = g_run;
    WaitMilliseconds(s.sleep_ms);
    const bool synced = s.wait_sync && WaitForNewFrame(0) && WaitForNewFrame(1);
    const int64_t published = g_published[1].load(std::memory_order_relaxed);
    const int64_t t0 = NowNs();
    Depth(d);
    if (test_pattern == TestPattern::Live)
        SynthesiseViews();
    else
        DrawTestPattern();
    if (s.show_work && ImageHasPixels(kSlotDisplay)) ORV_DrawImage(kSlotDisplay);
    if (exact_mode) {
        // No work image: "lenti-work" is made when something reads it.
        if (ORV_RunImage(kSlotWork)) imageTable[kSlotWork].pendingFill = [] { ResampleViews(); };
        InterlaceExact();
    } else if (!s.show_work && InterlaceWithoutWorkImage()) {
        // "lenti-work" is made only when something reads it (its window
        // paints, a selection): from this pass's views, which stay in
        // "display" until the next pass makes new ones.
        imageTable[kSlotWork].pendingFill = [] { ResampleViews(); };
    } else {
        if (ORV_RunImage(kSlotWork)) imageTable[kSlotWork].pendingFill = nullptr;
        ResampleViews();
        if (s.show_work) ORV_DrawImage(kSlotWork);
        if (bata_mode)
            InterlaceBata();
        else
            InterlaceStable();
    }
    const int64_t drawn = NowNs();
    g_times.latencyMs = synced ? double(drawn - published) * 1e-6 : -1.0;
    for (int k = 0; k < kPanelButtons; ++k)
        if (ORV_GetButtonPress(k) != 0) RunPanelCommand(k, s);
    ApplyCalibration(s);
    FollowFullScreen(s);
    ReadParameters();
    g_times.workMs = double(NowNs() - t0) * 1e-6;
    if (auto hook = g_passHook.load(std::memory_order_acquire)) hook();
    ORV_EndOfPass();
}

// Why the cameras could not be opened, and what to try, after "Error %d".
void SayCamerasFailed(int status) {
    const std::string driver = cap::GetCaptureDriver() ? cap::GetCaptureDriver()->name() : "";
    if ((status == 5 || status == 8) && driver == "v4l2")
        ORV_Printf(
            "No camera found: no V4L2 video capture device (/dev/video*) could be opened. "
            "Try --cameras=demo (the built-in demo rig) or --cameras=files:LEFT,RIGHT.\n");
    else if (status == 5 || status == 8)
        ORV_Printf("No camera found (%s). Try --cameras=demo (the built-in demo rig).\n",
                   driver.c_str());
    else
        ORV_Printf(
            "The %s cameras could not be started. Try --cameras=demo (the built-in demo rig) "
            "or --cameras=files:LEFT,RIGHT.\n",
            driver == "v4l2" ? "V4L2" : driver.c_str());
}

std::atomic<bool> g_camerasFailed{false};

}  // namespace

// The cameras at 15 frames per second, camera 0 into buffer A and camera 1
// into buffer B; the set-up and every later run start call it.
bool OpenAppCameras() {
    const int status = ORV_OpenCameras(15.0);
    if (status != 0) {
        ORV_Printf("Error %d\n", status);
        SayCamerasFailed(status);
        g_camerasFailed = true;
        return false;
    }
    if (capture.open) {
        if (capture.cameraCount >= 1) capture.cameras[0].frameDestination = g_bufferA.get();
        if (capture.cameraCount >= 2) capture.cameras[1].frameDestination = g_bufferB.get();
    }
    AddFramePublishedHook(FramePublished);
    g_camerasFailed = false;
    return true;
}

bool CamerasFailed() {
    return g_camerasFailed.load();
}

uint8_t* FrameBufferA() {
    return g_bufferA.get();
}
uint8_t* FrameBufferB() {
    return g_bufferB.get();
}
RunState& runState() {
    return g_run;
}
PassTimes LastPassTimes() {
    return g_times;
}
const uint8_t* PassFrame(int camera) {
    return camera == 0 ? g_passA.get() : g_passB.get();
}
void SetPassHook(PassHook hook) {
    g_passHook.store(hook, std::memory_order_release);
}

void AppSetup() {
    // A timed run ends between passes and writes the three images people look at.
    ORV_UsePasses();
    ORV_NameSavedImage(kSlotBasepic, "basepic");
    ORV_NameSavedImage(kSlotDepth, "depth");
    // The colour view only when it was asked for: a timed run fails on a
    // named image that is not open.
    if (g_depthColour) ORV_NameSavedImage(kSlotDepthView, "depth-view");
    ORV_NameSavedImage(kSlotOutput, "lenti-display");
    ORV_OpenTextWindow(0, 648, 0, 439, 135);
    ORV_Printf("初期化中...\n");
    if (!OpenAppCameras()) return;
    pitch = 17.357;
    startRequested = 1;
    mouseTracking = 1;
    out_width = 800;
    out_height = 480;
    view_num = 2;
    Pic_num = 2;
    View_num = 2;
    ORV_OpenInputBox(648, 169, 5);
    ORV_SetInputBoxTitle(kItemWidth, "Width");
    ORV_SetInputBoxInt(kItemWidth, out_width);
    ORV_SetInputBoxTitle(kItemHeight, "Height");
    ORV_SetInputBoxInt(kItemHeight, out_height);
    ORV_SetInputBoxTitle(kItemPicNum, "Pic_num");
    ORV_SetInputBoxInt(kItemPicNum, Pic_num);
    ORV_SetInputBoxTitle(kItemViewNum, "View_num");
    ORV_SetInputBoxInt(kItemViewNum, View_num);
    ORV_SetInputBoxTitle(kItemPitch, "Pitch");
    ORV_SetInputBoxDouble(kItemPitch, pitch);
    ORV_SetInputBoxTitle(5, "----");  // there is no item 5: nothing shows
    // Beyond the fixed windows: the calibration of the exact interlacer, by
    // F9 in "lenti-display", the main window's menu or --calibrate.
    InstallCalibration();
    // Only in the run's own windows: a person's picture keeps its keys.
    ORV_AddImageKey('V', [](int n) {
        if (!ORV_RunImage(n) || (n != kSlotDepth && n != kSlotDepthView) || !running) return 0;
        ToggleDepthView();
        return 1;
    });
    ORV_AddImageKey(kKeyF9, [](int n) {
        if (!ORV_RunImage(n) || n != kSlotOutput) return 0;
        OpenCalibration();
        return 1;
    });
    ORV_AddMainMenuItem("Calibration...\tF9", OpenCalibration);
    if (g_haveStartProfile) ApplyDisplayProfile(g_startProfile, nullptr);
}

void SizeWorkImage() {
    static bool droppedForSize = false;
    if (out_width > kMaxOutWidth || out_height > kMaxOutHeight) {
        if (ORV_RunImage(kSlotWork)) {
            ORV_DestroyImage(kSlotWork);
            droppedForSize = true;
        }
        return;
    }
    if (ORV_RunImage(kSlotWork)) {
        ORV_ResizeImage(kSlotWork, 3 * out_width * view_num, out_height);
    } else if (droppedForSize && running) {
        // Back within the sizes it has: made again, as the run made it.
        ORV_CreateImage(kSlotWork, "lenti-work", 0, 440, 3 * out_width * view_num, out_height, 100);
        ORV_ZoomImage(kSlotWork, 0);
        droppedForSize = false;
    }
}

void AppOptions() {
    ORV_AddOption("display-profile", "NAME",
                  "the exact interlacer with display profile NAME (or a file) and the output at "
                  "its panel's size",
                  [](const char* name) -> const char* {
                      if (LoadDisplayProfile(name, &g_startProfile, &g_optionError)) {
                          g_haveStartProfile = true;
                          return nullptr;
                      }
                      return g_optionError.c_str();
                  });
    ORV_AddOption("calibrate", nullptr,
                  "open the calibration window of the exact interlacer at the start",
                  [](const char*) -> const char* {
                      g_calibrateAtStart = true;
                      return nullptr;
                  });
    ORV_AddOption("depth-method", "bt|sgm",
                  "bt: the Birchfield search (default); sgm: semi-global matching, every "
                  "pixel answered",
                  [](const char* v) -> const char* {
                      return ParseDepthMethod(v, &g_depthMethod) ? nullptr : "it is bt or sgm";
                  });
    ORV_AddOption("depth-smooth", nullptr, "keep the still parts of the depth steady over time",
                  [](const char*) -> const char* {
                      g_depthSmooth = true;
                      return nullptr;
                  });
    ORV_AddOption("depth-view", "grey|colour",
                  "colour: also the window \"depth (view)\" (V in \"depth\")",
                  [](const char* v) -> const char* {
                      const std::string s = v;
                      if (s != "grey" && s != "colour") return "it is grey or colour";
                      g_depthColour = s == "colour";
                      return nullptr;
                  });
    ORV_AddOption("demo-noise", "SIGMA", "the demo rig adds noise of SIGMA grey levels (0 to 64)",
                  [](const char* v) -> const char* {
                      char* end = nullptr;
                      const double sigma = std::strtod(v, &end);
                      if (*end || !(sigma >= 0 && sigma <= 64))
                          return "it is a number from 0 to 64";
                      cap::SetDemoNoise(sigma);
                      return nullptr;
                  });
}

void AppMain() {
    RunState& s = g_run;
    s = RunState{};
    s.left_frame = swap_lr ? g_bufferB.get() : g_bufferA.get();
    s.right_frame = swap_lr ? g_bufferA.get() : g_bufferB.get();
    OpenPanel();
    mouseTracking = 1;
    // The first run's end closed them; a person pressing Start expects live
    // pictures again, not the frames left in the buffers.
    if (!capture.open) OpenAppCameras();
    MatchCameras(s);
    // The run's slots before anything is made: a person's picture in one
    // moves out (said in text window 0), "lenti-work" too when it is made
    // later or not at all.
    for (int n : {kSlotBasepic, kSlotDepth, kSlotDisplay, kSlotWork, kSlotOutput})
        ORV_ReserveImage(n);
    DepthImages depth;
    CreateDepthImages(&depth);
    depth.method = g_depthMethod;
    depth.smooth = g_depthSmooth;
    ORV_CreateImage(kSlotBasepic, "basepic", 0, 0, kCameraWidth, kCameraHeight, 100);
    ORV_CreateImage(kSlotDepth, "depth", 320, 0, kCameraWidth, kCameraHeight, 100);
    if (g_depthColour && !ORV_RunImage(kSlotDepthView)) ToggleDepthView();
    shift_max = 80;
    view_num = profile_views > 0 ? profile_views : 9;
    ORV_CreateImage(kSlotDisplay, "display", 0, 440, kCameraWidth * view_num, kCameraHeight, 100);
    if (out_width <= kMaxOutWidth && out_height <= kMaxOutHeight)
        ORV_CreateImage(kSlotWork, "lenti-work", 0, 440, 3 * out_width * view_num, out_height, 100);
    ORV_CreateImage(kSlotOutput, "lenti-display", 0, 440, out_width, out_height, 100);
    slot_width = ImageHasPixels(kSlotDisplay) ? imageTable[kSlotDisplay].width / view_num : 0;
    s.show_work = false;
    SetLiveScales();
    ORV_ZoomImage(kSlotDisplay, 0);
    ORV_ZoomImage(kSlotWork, 0);
    if (ImageHasPixels(kSlotOutput)) plat::setForegroundWindow(imageTable[kSlotOutput].window);
    // --calibrate: above the run's windows, once.
    if (g_calibrateAtStart) {
        g_calibrateAtStart = false;
        OpenCalibration();
    }
    PumpMessages();

    while (stopRequested == 0) {
        if (s.halted) {
            // Nothing but the windows until Stop: asleep between messages.
            plat::waitMessage(100);
        } else {
            Pass(depth);
        }
        PumpMessages();
    }

    ORV_Printf("Stop\n");
    ReleaseDepthImages(&depth);
    // The run's windows only: a person's picture in one of these slots
    // (one the run let go of) stays.
    for (int n : {kSlotBasepic, kSlotDepth, kSlotDepthView, kSlotDisplay, kSlotWork, kSlotOutput})
        if (ORV_RunImage(n)) ORV_DestroyImage(n);
    ORV_CloseCameras();
    g_run = RunState{};
}
