// The second depth method: semi-global matching (OpenCV's StereoSGBM with
// its own left-right check and sub-pixel fit), then every pixel answered:
// pixels without a trusted match take the farther of their row neighbours'
// disparities (occlusions lie behind what hides them), and a median pass
// smooths the fill's streaks without moving depth edges much. The result
// has the Birchfield search's form: one byte per pixel of the left picture,
// the disparity in whole pixels up to maxDisparity, larger = nearer.
#pragma once

#include <cstdint>
#include <memory>

// How the search is tuned; the defaults are the program's.
struct SgmSettings {
    int blockSize = 3;           // odd, 1..11
    int smallJump = 8;           // P1 per block pixel: disparity changes of 1
    int largeJump = 64;          // P2 per block pixel: larger changes
    int uniqueness = 5;          // per cent the best cost must beat the second
    int leftRightTolerance = 1;  // pixels the two directions may differ; -1: no check
    int speckleSize = 0;         // regions of fewer pixels are dropped (0: none)
    int speckleRange = 2;        // pixels of disparity within one region
    bool fillAndClean = true;    // false: unanswered pixels stay 0, no clean-up
    int medianSize = 5;          // 0 (none), 3 or 5
    // Flat areas: where the mean |horizontal gradient| (Sobel) over a
    // flatWindow square is below flatGradient, a match may not be nearer
    // than the fill's background (0: no guard).
    int flatGradient = 6;
    int flatWindow = 21;
    int leftMargin = -1;  // columns added on the left; -1: the whole range
    // The search starts here: a rig of two cameras side by side in a room
    // sees nothing at infinity, and the pixel saved lets a range of 80 fit
    // the matcher's multiple of 16.
    int minDisparity = 1;
};

// The matcher and its scratch images, kept from pass to pass so a pass of a
// size seen before allocates little. One object per thread.
class SgmDepth {
  public:
    SgmDepth();
    ~SgmDepth();
    SgmDepth(const SgmDepth&) = delete;
    SgmDepth& operator=(const SgmDepth&) = delete;

    // left (leftW x leftH) and right (rightW x rightH): grey, rows `stride`
    // bytes apart, top row first. A right picture of another size is scaled
    // to the left's. out: leftW x leftH bytes, rows outStride apart; every
    // pixel is written. maxDisparity is taken into 1..255 and below the
    // width. Returns false (out untouched) only for empty pictures or null
    // pointers.
    bool compute(const uint8_t* left, int leftW, int leftH, int leftStride, const uint8_t* right,
                 int rightW, int rightH, int rightStride, uint8_t* out, int outStride,
                 int maxDisparity, const SgmSettings& settings = SgmSettings());

    // The share of pixels of the last compute that had no trusted match and
    // were filled (0..1).
    double filledShare() const;

  private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// Pixels < 0 in `disparity` (w x h, rows `stride` values apart) are
// unanswered. Each run of them along a row takes the smaller of the values
// at its two ends (the background), or the one there is at the picture's
// sides; a row without any answer takes the nearest row's, a picture
// without any 0. Afterwards every value is >= 0.
void FillFromBackground(int16_t* disparity, int w, int h, int stride);
