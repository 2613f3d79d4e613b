// The demo rig's scene: pure rendering, testable without threads.
#pragma once

#include <cstdint>
#include "orvant/picture_size.h"

namespace cap {

constexpr int kDemoWidth = kCameraWidth, kDemoHeight = kCameraHeight;
constexpr int kRightEye = 0, kLeftEye = 1;

struct DemoSettings {
    int brightness = 128, contrast = 128, saturation = 128;
    int whiteBalance = 4600;  // kelvin
    int gain = 64;
    int exposure = -7;  // log2 seconds, webcam style
    int focus = 128;    // sharp at 128
    // Sensor noise: a standard deviation in grey levels, different in every
    // frame and eye but the same again for the same instant (0: none).
    double noise = 0;
};

// One eye's view at time t (seconds) as bottom-up B, G, R rows, 320 x 240.
void RenderDemoFrame(int eye, double t, const DemoSettings& s, uint8_t* bgr);

// The noise the rig's cameras add to their frames from now on (0..64).
void SetDemoNoise(double sigma);
double DemoNoise();

// The true disparity (left x minus right x, pixels) at a pixel of the left
// view at time t: what a stereo search should find there.
int DemoDisparityAt(double t, int x, int y);

}  // namespace cap
