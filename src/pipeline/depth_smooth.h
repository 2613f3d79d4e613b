// A per-pixel filter of disparities over time: where the picture did not
// change, each pixel averages its disparities and its output holds
// still until the average has moved well away from it; a jump of the depth
// there is taken only when the next pass confirms it (a single wrong match
// never shows). Where the picture changed (something moved) the pixel
// starts again from the new disparity, so motion passes at once.
#pragma once

#include <cstdint>
#include <vector>

class DepthSmoother {
  public:
    // disparity: this pass's, w x h bytes, rows `stride` apart, replaced by
    // the filtered values. grey: the left picture it was found on, rows
    // greyStride apart. A new size (or the first pass) starts afresh.
    void apply(uint8_t* disparity, int stride, const uint8_t* grey, int greyStride, int w, int h);
    void reset() { w_ = h_ = 0; }

    // A picture change above this (grey levels) counts as motion; below it
    // as sensor noise.
    static constexpr int kPictureChange = 14;
    // A disparity change above this (pixels) is a jump, not noise.
    static constexpr int kDepthJump = 3;

  private:
    int w_ = 0, h_ = 0;
    std::vector<uint16_t> average_;  // disparity x 256
    std::vector<uint8_t> shown_, grey_;
    std::vector<int16_t> jump_;   // a jump waiting for confirmation, -1: none
    std::vector<uint8_t> count_;  // passes averaged since the last start
};
