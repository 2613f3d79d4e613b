#pragma once
// The application's set-up (once, on the worker thread) and main function
// (each run, on the worker thread), and the state a run shares with its
// control panel.
#include <cstdint>

void AppSetup();
void AppMain();
// Opens the cameras and routes their frames into the two buffers; on
// failure prints the status and what to try. The set-up and every later
// run's start call it.
bool OpenAppCameras();
// The last opening of the cameras failed.
bool CamerasFailed();

// "lenti-work" (3 W n x H) at the output's size and the number of views;
// above 1920 x 1240 there is none: only the exact interlacer draws there,
// without it, and it would take gigabytes.
void SizeWorkImage();

// The input box's items.
enum InputItem : int {
    kItemWidth = 0,
    kItemHeight = 1,
    kItemPicNum = 2,
    kItemViewNum = 3,
    kItemPitch = 4
};
// The smallest output "lenti-display" shows pixel for pixel (a narrower
// window would need a zoom above 100: the platform's smallest image window
// is 104 pixels wide), and the interlacers' row block of 3. The largest is
// kMaxOutWidth x kMaxOutHeight.
constexpr int kMinOutWidth = 104, kMinOutHeight = 3;
// A lens wider than the widest output means nothing.
constexpr double kMaxPitch = 3.0 * 1920;

// Process-wide: kept from run to run.
extern bool swap_lr;         // camera 1 is the left picture
extern bool resize_pending;  // the lenticular images take the new W x H at the end of the pass
extern int Pic_num, View_num;

// One run's state, made afresh at every run start.
struct RunState {
    int sleep_ms = 100;
    bool halted = false;
    bool wait_sync = false;
    bool show_work = false;
    uint8_t* left_frame = nullptr;
    uint8_t* right_frame = nullptr;
    double exposure_pct = 0.0, gain_pct = 0.0;
};
// The running run's state (all defaults between runs).
RunState& runState();

// The application's two frame buffers (camera 0: A, camera 1: B).
uint8_t* FrameBufferA();
uint8_t* FrameBufferB();
constexpr int kAppFrameBytes = 307200;
// The frames the latest pass worked on (camera 0, camera 1), 320 x 240 B, G, R.
const uint8_t* PassFrame(int camera);
// The latest pass's times: its work without the pause, and with "wait sync"
// the time from the publication of the frame it waited for last to the
// repaint of "lenti-display" (-1 without).
struct PassTimes {
    double workMs = 0, latencyMs = -1;
};
PassTimes LastPassTimes();
// Called on the worker thread at the end of every pass (tests, benchmarks).
using PassHook = void (*)();
void SetPassHook(PassHook hook);

// ---- the control panel ------------------------------------------------------------
constexpr int kPanelColumns = 11, kPanelRows = 5, kPanelButtons = kPanelColumns * kPanelRows;
// One button: its title (nullptr: the box's own, "53") and its command
// (nullptr: none), run once per pass when it was pressed.
struct PanelButton {
    const char* title;
    void (*run)(RunState&);
};
extern const PanelButton kPanel[kPanelButtons];
// Buttons that other code and the tests name.
enum PanelIndex : int {
    kButtonSwapLR = 32,
    kButtonStable = 33,
    kButtonBata = 34,
    kButtonExposureDown = 36,
    kButtonGainDown = 38,
    kButtonWaitSync = 42,
    kButtonViewsDown = 46,
    kButtonViewsUp = 47,
    kButtonShow = 48,
    kButtonShiftHalf = 49,
};
void OpenPanel();
// Camera 1 takes camera 0's exposure and gain, rounded down to 5 %.
void MatchCameras(RunState& s);
// The command of button k (0..54).
void RunPanelCommand(int k, RunState& s);
