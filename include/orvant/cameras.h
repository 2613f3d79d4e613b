// Cameras: up to 8, each streaming on a thread of its own into a frame
// buffer of the framework's; the application reads the newest complete
// frame whenever it likes. Frames are kCameraWidth x kCameraHeight,
// top row first, three bytes a pixel: blue, green, red.
//
// Threads: open, close and the property calls on the worker thread;
// ReadCameraFrame on any thread. Which cameras open (V4L2 devices, the
// built-in demo stereo rig, a pair of picture files) the program's
// --cameras option chooses.
#pragma once

#include <cstdint>

#include "orvant/picture_size.h"

constexpr int kMaxCameras = 8;
constexpr int kFrameBytes = 307200;  // room for 320 x 240 x 4
constexpr int kCameraProperties = 17;

// 0 open; otherwise the step that failed (1 already open, 5 or 8 no camera).
int ORV_OpenCameras(double frameRate);
int ORV_CloseCameras();
// How many cameras are open (0 when closed).
int ORV_CameraCount();

// Copies camera c's newest complete frame (`bytes` of it; kCameraBgrBytes
// for a whole one) into `out`; returns its sample time in seconds, or -1.0
// when the cameras are closed or c has no frame yet.
double ReadCameraFrame(int camera, uint8_t* out, int bytes);
// Called on the streaming thread after each frame of a camera is published
// (a waiting reader's wake-up), in the order added. Each call adds one (the
// same hook again adds nothing), none replaces another; false when the
// four places are taken or hook is nullptr.
bool AddFramePublishedHook(void (*hook)(int camera));
// The older name of AddFramePublishedHook.
void SetFramePublishedHook(void (*hook)(int camera));

// Camera properties in percent of their range: 0..9 the amplifier's
// (brightness, contrast, hue, saturation, sharpness, gamma, colour enable,
// white balance, backlight compensation, gain), 10..16 the camera
// control's (pan, tilt, roll, zoom, exposure, iris, focus).
double ORV_GetCameraProperty(int camera, int property, int* isAuto);
int ORV_SetCameraProperty(int camera, int property, double percent);
int ORV_SetCameraPropertyAuto(int camera, int property);
// Modal; 0 shown and closed, 1 cameras closed or camera out of range, 2 the
// camera has no properties to show.
int ORV_ShowCameraPropertyPage(int camera);
