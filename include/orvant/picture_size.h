// The size of the pictures the program works on: every camera delivers its
// frames at this size (a larger camera is scaled down to it), the depth
// stage searches it and each view of the lenticular pipeline has it.
#pragma once

constexpr int kCameraWidth = 320, kCameraHeight = 240;
constexpr int kCameraBgrBytes = kCameraWidth * kCameraHeight * 3;  // one frame as B, G, R bytes
