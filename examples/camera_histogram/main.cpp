// A program on ORVANT: the first camera live in one image window and the
// running colour histogram of its frames in another, with one parameter
// in the input box and two commands in the button box.
//
// Build against an installed ORVANT (see CMakeLists.txt), then run
//   ./camera_histogram --cameras=demo
// or headless for a few seconds:
//   ./camera_histogram --backend=headless --cameras=demo --run-for=2
#include <orvant/orvant.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int kCamera = 0, kHistogram = 1;  // image slots
constexpr int kHistWidth = 256, kHistHeight = 120;
constexpr int kItemSmoothing = 0;                  // input box item
constexpr int kButtonFreeze = 0, kButtonSave = 1;  // button box buttons

bool frozen = false;
std::vector<double> smoothed(3 * 256, 0.0);  // the smoothed histogram of B, G, R

// The newest frame into the camera image, and its histogram into `counts`.
bool TakeFrame(std::vector<uint8_t>& frame, int counts[3][256]) {
    if (ReadCameraFrame(kCamera, frame.data(), kCameraBgrBytes) < 0) return false;
    ORV_SelectImage(kCamera);
    for (int y = 0; y < kCameraHeight; ++y)
        for (int x = 0; x < kCameraWidth; ++x) {
            const uint8_t* p = &frame[3 * (size_t(y) * kCameraWidth + x)];
            for (int c = 0; c < 3; ++c) ++counts[c][p[c]];
            PutPixelQuiet(x, y, p[2] << 16 | p[1] << 8 | p[0]);
        }
    ORV_DrawImage(kCamera);
    return true;
}

// Each channel's bars, scaled to the tallest, red over green over blue.
void DrawHistogram() {
    ORV_SelectImage(kHistogram);
    ORV_FillBox(0, 0, kHistWidth - 1, kHistHeight - 1, 0, 0);
    const double top = std::max(1.0, *std::max_element(smoothed.begin(), smoothed.end()));
    const int colours[3] = {0x4060FF, 0x40FF60, 0xFF4040};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) {
            const int h = int(smoothed[c * 256 + v] / top * (kHistHeight - 1));
            if (h > 0) ORV_DrawLine(v, kHistHeight - 1, v, kHistHeight - 1 - h, colours[c]);
        }
    ORV_DrawImage(kHistogram);
}

void SaveHistogram() {
    ORV_SelectImage(kHistogram);
    if (SaveImageFile(kHistWidth, kHistHeight, kFormatPng, "histogram.png") == 0)
        ORV_Printf("Saved histogram.png\n");
    else
        ORV_Printf("Not saved: %s\n", LastImageFileError().c_str());
}

}  // namespace

void AppSetup() {
    ORV_OpenTextWindow(0, 600, 0, 400, 120);
    ORV_Printf("Camera histogram on ORVANT %s\n", ORVANT_VERSION);
    ORV_OpenInputBox(600, 160, 1);
    ORV_SetInputBoxTitle(kItemSmoothing, "Smoothing");
    ORV_SetInputBoxInt(kItemSmoothing, 80);
    ORV_OpenButtonBox(600, 220, 2, 1);
    ORV_SetButtonBoxTitle(kButtonFreeze, "Freeze");
    ORV_SetButtonBoxTitle(kButtonSave, "Save PNG");
    ORV_CreateImage(kCamera, "camera", 0, 0, kCameraWidth, kCameraHeight, 100);
    ORV_CreateImage(kHistogram, "histogram", 0, 300, kHistWidth, kHistHeight, 200);
    startRequested = 1;  // the first run starts by itself
}

void AppMain() {
    const int status = ORV_OpenCameras(15.0);
    if (status != 0) {
        ORV_Printf("The cameras could not be opened (%d). Try --cameras=demo.\n", status);
        return;
    }
    ORV_Printf("Running: %d camera(s)\n", ORV_CameraCount());
    std::vector<uint8_t> frame(kCameraBgrBytes);
    while (!stopRequested) {
        if (ORV_GetButtonPress(kButtonFreeze)) {
            frozen = !frozen;
            ORV_Printf(frozen ? "Frozen\n" : "Live\n");
        }
        if (ORV_GetButtonPress(kButtonSave)) SaveHistogram();
        // Smoothing 0..99: how much of the old histogram each frame keeps.
        int smoothing = 80;
        if (ORV_ReadInputBoxInt(kItemSmoothing, &smoothing) != 0 || smoothing < 0 || smoothing > 99)
            smoothing = 80;
        static int counts[3][256];
        std::fill(&counts[0][0], &counts[0][0] + 3 * 256, 0);
        if (!frozen && TakeFrame(frame, counts)) {
            const double keep = smoothing / 100.0;
            for (int i = 0; i < 3 * 256; ++i)
                smoothed[i] = keep * smoothed[i] + (1 - keep) * counts[i / 256][i % 256];
            DrawHistogram();
        }
        WaitMilliseconds(40);  // serves the windows meanwhile; 1 when Stop came
    }
    ORV_CloseCameras();
}
