// The lenticular application's set-up and main function. The set-up opens
// the status text window, the cameras and the input box with the output
// parameters; the run itself (the pass of depth, views and interlacing with
// its control panel) is still to come: until then a run waits for Stop while
// the windows stay responsive.
#include "app/app.h"

#include <cstdint>
#include <memory>

#include "capture/capture.h"
#include "app/pipeline.h"
#include "orvant.h"
#include "windows/boxes.h"
#include "windows/text_window.h"

// Shown in the input box only (out_width, out_height, pitch and view_num
// live with the pipeline).
int Pic_num = 0;
int View_num = 0;

namespace {
constexpr int kFrameBytes = 320 * 240 * 3;
// Camera 0's frames go to A, camera 1's to B, for the life of the process.
std::unique_ptr<uint8_t[]> g_bufferA(new uint8_t[kFrameBytes]());
std::unique_ptr<uint8_t[]> g_bufferB(new uint8_t[kFrameBytes]());
double g_lastPitch = 0.0;  // the pitch read last, compared each pass
}  // namespace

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
    pitch = 17.357;
    g_lastPitch = pitch;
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
    while (WaitMilliseconds(100) == 0) {
    }
    ORV_Printf("Stop\n");
}
