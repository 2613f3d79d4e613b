// The depth stage of a pass: the two camera frames (320 x 240, B, G, R,
// top row first) wrapped as OpenCV colour images without copying, turned
// grey with OpenCV's conversion, searched for disparities; and the words
// the views are made from (the caller's pictures) filled from them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pipeline/depth_sgm.h"
#include "pipeline/depth_smooth.h"

struct _IplImage;

// How disparities are found: the Birchfield search (the program's first
// method, kept byte for byte) or semi-global matching with every pixel
// answered.
enum class DepthMethod { Bt, Sgm };
// "bt" or "sgm"; false for anything else.
bool ParseDepthMethod(const std::string& name, DepthMethod* method);

// The semi-global search covers disparities 1..80 (the demo rig's 4..80):
// the Birchfield search's 0..100 costs a third more time than a pass allows.
constexpr int kSgmMaxDisparity = 80;

struct DepthImages {
    _IplImage* leftColour = nullptr;
    _IplImage* rightColour = nullptr;
    _IplImage* leftGrey = nullptr;
    _IplImage* rightGrey = nullptr;
    _IplImage* disparity = nullptr;
    // Chosen before the first pass; the smoothing keeps its state from pass
    // to pass.
    DepthMethod method = DepthMethod::Bt;
    bool smooth = false;
    std::unique_ptr<SgmDepth> sgm;
    DepthSmoother smoother;
};

// At the start of a run; false (and nothing held) when OpenCV cannot make them.
bool CreateDepthImages(DepthImages* d);
void ReleaseDepthImages(DepthImages* d);

// Grey conversion and the search; afterwards leftColour wraps leftFrame and
// disparity holds 0..100 per pixel (sgm: 1..80, every pixel answered),
// filtered over time when `smooth` is set.
void ComputeDepth(DepthImages* d, uint8_t* leftFrame, uint8_t* rightFrame);

// 76,800 pixels of 3 bytes (B, G, R) to 0x00RRGGBB words.
void BgrToPixels(const uint8_t* source, uint32_t* target);
// 76,800 grey bytes to grey words g * 0x010101.
void GreyToPixels(uint32_t* target, const uint8_t* source);

// The pixel pointers, for the caller's copies, and the bytes from row to row.
const uint8_t* ImageBytes(const _IplImage* img);
int ImageStride(const _IplImage* img);
