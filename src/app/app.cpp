// The lenticular application: the set-up opens the status text window, the
// cameras and the input box with the output parameters; each run opens the
// control panel and the image windows and repeats the pass from the two
// camera frames to the interlaced image until Stop.
#include "app/app.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "app/depth.h"
#include "app/pipeline.h"
#include "capture/capture.h"
#include "frame/frame.h"
#include "image/image_table.h"
#include "orvant.h"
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
constexpr int kCameraW = 320, kCameraH = 240, kPictureBytes = kCameraW * kCameraH * 3;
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

bool Live(int n) { return ImageHasPixels(n); }

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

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
        if (ReadCameraFrame(c, pass, kPictureBytes) < 0) std::memset(pass, 0, kPictureBytes);  // none yet: black
        return;
    }
    std::memcpy(pass, buffer, kPictureBytes);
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

uint32_t* SlotPixels(int n) { return reinterpret_cast<uint32_t*>(imageTable[n].bitmap->data()); }

void Depth(DepthImages& d) {
    RunState& s = g_run;
    TakeFrame(0, g_bufferA.get(), g_passA.get());
    TakeFrame(1, g_bufferB.get(), g_passB.get());
    uint8_t* left = s.left_frame == g_bufferA.get() ? g_passA.get() : g_passB.get();
    uint8_t* right = s.right_frame == g_bufferA.get() ? g_passA.get() : g_passB.get();
    ComputeDepth(&d, left, right);
    // The operator may have closed either window: then it is not filled.
    if (Live(kSlotBasepic) && imageTable[kSlotBasepic].width == kCameraW &&
        imageTable[kSlotBasepic].height == kCameraH)
        BgrToPixels(left, SlotPixels(kSlotBasepic));
    if (Live(kSlotDepth) && d.disparity && imageTable[kSlotDepth].width == kCameraW &&
        imageTable[kSlotDepth].height == kCameraH)
        GreyToPixels(SlotPixels(kSlotDepth), ImageBytes(d.disparity));
    ORV_DrawImage(kSlotBasepic);
    ORV_DrawImage(kSlotDepth);
}

// Input box item `item` as an output size: a change up to `max` is taken
// (the images follow at the end of the pass); anything else is refused and
// the field shows the current size again.
void ReadSize(int item, int* size, int max) {
    const int v = ORV_GetInputBoxInt(item);
    if (v == *size) return;
    if (v >= 0 && v <= max) {
        *size = v;
        resize_pending = true;
    } else {
        ORV_SetInputBoxInt(item, *size);
    }
}

// W, H and P from the input box; values the output cannot take are refused
// and the field shows the current one again.
void ReadParameters() {
    const double p = ORV_GetInputBoxDouble(4);
    // A lens wider than the whole output means nothing, and the interlacers'
    // work grows with it: bounded like the width.
    if (std::isfinite(p) && std::fabs(p) <= 3.0 * kMaxOutWidth) {
        pitch = p;
    } else {
        ORV_SetInputBoxDouble(4, pitch);
    }
    ReadSize(0, &out_width, kMaxOutWidth);
    ReadSize(1, &out_height, kMaxOutHeight);
    if (resize_pending) {
        x_scale = out_width > 0 ? double(slot_width) / (3.0 * out_width) : 0.0;
        y_scale = out_height > 0 ? 240.0 / out_height : 0.0;
        ORV_ResizeImage(kSlotWork, 3 * out_width * view_num, out_height);
        ORV_ResizeImage(kSlotOutput, out_width, out_height);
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
    SynthesiseViews();
    if (s.show_work && Live(kSlotDisplay)) ORV_DrawImage(kSlotDisplay);
    if (!s.show_work && InterlaceWithoutWorkImage()) {
        // "lenti-work" is made only when something reads it (its window
        // paints, a selection): from this pass's views, which stay in
        // "display" until the next pass makes new ones.
        imageTable[kSlotWork].pendingFill = [] { ResampleViews(); };
    } else {
        if (Live(kSlotWork)) imageTable[kSlotWork].pendingFill = nullptr;
        ResampleViews();
        if (s.show_work) ORV_DrawImage(kSlotWork);
        if (bata_mode) InterlaceBata();
        else InterlaceStable();
    }
    const int64_t drawn = NowNs();
    g_times.latencyMs = synced ? double(drawn - published) * 1e-6 : -1.0;
    for (int k = 0; k < kPanelColumns * kPanelRows; ++k)
        if (ORV_GetButtonPress(k) != 0) RunPanelCommand(k, s);
    ReadParameters();
    g_times.workMs = double(NowNs() - t0) * 1e-6;
    if (auto hook = g_passHook.load(std::memory_order_acquire)) hook();
}

}  // namespace

uint8_t* FrameBufferA() { return g_bufferA.get(); }
uint8_t* FrameBufferB() { return g_bufferB.get(); }
RunState& runState() { return g_run; }
PassTimes LastPassTimes() { return g_times; }
const uint8_t* PassFrame(int camera) { return camera == 0 ? g_passA.get() : g_passB.get(); }
void SetPassHook(PassHook hook) { g_passHook.store(hook, std::memory_order_release); }

void AppSetup() {
    ORV_OpenTextWindow(0, 648, 0, 439, 135);
    ORV_Printf("初期化中...\n");
    const int status = ORV_OpenCameras(15.0);
    if (status != 0) {
        ORV_Printf("Error %d\n", status);
        return;
    }
    if (capture.open) {
        if (capture.cameraCount >= 1) capture.cameras[0].frameDestination = g_bufferA.get();
        if (capture.cameraCount >= 2) capture.cameras[1].frameDestination = g_bufferB.get();
    }
    SetFramePublishedHook(FramePublished);
    pitch = 17.357;
    startRequested = 1;
    mouseTracking = 1;
    out_width = 800;
    out_height = 480;
    view_num = 2;
    Pic_num = 2;
    View_num = 2;
    ORV_OpenInputBox(648, 169, 5);
    ORV_SetInputBoxTitle(0, "Width");
    ORV_SetInputBoxInt(0, out_width);
    ORV_SetInputBoxTitle(1, "Height");
    ORV_SetInputBoxInt(1, out_height);
    ORV_SetInputBoxTitle(2, "Pic_num");
    ORV_SetInputBoxInt(2, Pic_num);
    ORV_SetInputBoxTitle(3, "View_num");
    ORV_SetInputBoxInt(3, View_num);
    ORV_SetInputBoxTitle(4, "Pitch");
    ORV_SetInputBoxDouble(4, pitch);
    ORV_SetInputBoxTitle(5, "----");  // there is no item 5: nothing shows
}

void AppMain() {
    RunState& s = g_run;
    s = RunState{};
    s.left_frame = swap_lr ? g_bufferB.get() : g_bufferA.get();
    s.right_frame = swap_lr ? g_bufferA.get() : g_bufferB.get();
    OpenPanel();
    mouseTracking = 1;
    MatchCameras(s);
    DepthImages depth;
    CreateDepthImages(&depth);
    ORV_CreateImage(kSlotBasepic, "basepic", 0, 0, kCameraW, kCameraH, 100);
    ORV_CreateImage(kSlotDepth, "depth", 320, 0, kCameraW, kCameraH, 100);
    shift_max = 80;
    view_num = 9;
    ORV_CreateImage(kSlotDisplay, "display", 0, 440, kCameraW * 9, kCameraH, 100);
    ORV_CreateImage(kSlotWork, "lenti-work", 0, 440, 3 * out_width * 9, out_height, 100);
    ORV_CreateImage(kSlotOutput, "lenti-display", 0, 440, out_width, out_height, 100);
    slot_width = Live(kSlotDisplay) ? imageTable[kSlotDisplay].width / view_num : 0;
    s.show_work = false;
    x_scale = out_width > 0 ? double(slot_width) / (3.0 * out_width) : 0.0;
    y_scale = out_height > 0 ? double(kCameraH) / out_height : 0.0;
    ORV_ZoomImage(kSlotDisplay, 0);
    ORV_ZoomImage(kSlotWork, 0);
    if (Live(kSlotOutput)) plat::setForegroundWindow(imageTable[kSlotOutput].window);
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
    for (int n : {kSlotBasepic, kSlotDepth, kSlotDisplay, kSlotWork, kSlotOutput}) ORV_DestroyImage(n);
    ORV_CloseCameras();
    g_run = RunState{};
}
