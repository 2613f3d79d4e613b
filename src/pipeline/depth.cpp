/*
 * Keeps the stereo-depth images for the fixed camera size and turns a left and a right BGR frame
 * into grey images and a disparity map, using either the BT correspondence search or a lazily made
 * SGM object, then optionally smoothing the result. CreateDepthImages must succeed before
 * ComputeDepth does anything. ComputeDepth points the colour images at the caller's frames instead
 * of copying them, so those frames must stay valid during the call. The remaining helpers turn BGR
 * or grey bytes into 0xRRGGBB words and read an image's bytes and stride, tolerating null.
 */
#include "pipeline/depth.h"

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>

#include "orvant/picture_size.h"
#include "pipeline/stereo_bt.h"

namespace {
constexpr int kW = kCameraWidth, kH = kCameraHeight, kBgrToGrey = 6;  // CV_BGR2GRAY
}

bool CreateDepthImages(DepthImages* d) {
    // Releasing first lets a second call replace earlier images without leaking them.
    ReleaseDepthImages(d);
    d->leftColour = cvCreateImage(cvSize(kW, kH), IPL_DEPTH_8U, 3);
    if (!d->leftColour) return false;
    const CvSize size = cvGetSize(d->leftColour);
    d->rightColour = cvCreateImage(size, IPL_DEPTH_8U, 3);
    d->leftGrey = cvCreateImage(size, IPL_DEPTH_8U, 1);
    d->rightGrey = cvCreateImage(size, IPL_DEPTH_8U, 1);
    d->disparity = cvCreateImage(size, IPL_DEPTH_8U, 1);
    // If any image could not be made, all are released, so the caller never holds a partial set.
    if (!d->rightColour || !d->leftGrey || !d->rightGrey || !d->disparity) {
        ReleaseDepthImages(d);
        return false;
    }
    // The disparity image starts zeroed; the search leaves a few pixels as they were.
    cvZero(d->disparity);
    return true;
}

void ReleaseDepthImages(DepthImages* d) {
    // cvReleaseImage frees the storage the images were made with, not the
    // camera buffers their pixel pointers may point at.
    for (IplImage** img :
         {&d->leftColour, &d->rightColour, &d->leftGrey, &d->rightGrey, &d->disparity})
        if (*img) cvReleaseImage(img);
    d->smoother.reset();
}

void ComputeDepth(DepthImages* d, uint8_t* leftFrame, uint8_t* rightFrame) {
    // Does nothing until CreateDepthImages has succeeded.
    if (!d->leftColour) return;
    // The colour images are re-pointed at the caller's frames on every call, with no copy.
    d->leftColour->imageData = reinterpret_cast<char*>(leftFrame);
    d->rightColour->imageData = reinterpret_cast<char*>(rightFrame);
    cvCvtColor(d->leftColour, d->leftGrey, kBgrToGrey);
    cvCvtColor(d->rightColour, d->rightGrey, kBgrToGrey);
    const auto* l = reinterpret_cast<const uint8_t*>(d->leftGrey->imageData);
    const auto* r = reinterpret_cast<const uint8_t*>(d->rightGrey->imageData);
    auto* out = reinterpret_cast<uint8_t*>(d->disparity->imageData);
    const int stride = d->disparity->widthStep;
    if (d->method == DepthMethod::Sgm) {
        if (!d->sgm) d->sgm = std::make_unique<SgmDepth>();
        d->sgm->compute(l, kW, kH, d->leftGrey->widthStep, r, kW, kH, d->rightGrey->widthStep, out,
                        stride, kSgmMaxDisparity);
    } else {
        FindStereoCorrespondenceBT(l, r, out, kW, kH, stride, 100, 15.0, 3.0, 6.0, 8.0, 15.0);
    }
    if (d->smooth) d->smoother.apply(out, stride, l, d->leftGrey->widthStep, kW, kH);
}

// An unknown name returns false and leaves *method unchanged.
bool ParseDepthMethod(const std::string& name, DepthMethod* method) {
    if (name == "bt")
        *method = DepthMethod::Bt;
    else if (name == "sgm")
        *method = DepthMethod::Sgm;
    else
        return false;
    return true;
}

void BgrToPixels(const uint8_t* s, uint32_t* t) {
    // The kW * kH pixels are read as tightly packed B, G, R bytes and written as 0xRRGGBB.
    for (int i = 0; i < kW * kH; ++i, s += 3)
        t[i] = uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
}

void GreyToPixels(uint32_t* t, const uint8_t* s) {
    // Grey value v becomes 0xvvvvvv.
    for (int i = 0; i < kW * kH; ++i) t[i] = uint32_t(s[i]) * 0x010101u;
}

const uint8_t* ImageBytes(const _IplImage* img) {
    return img ? reinterpret_cast<const uint8_t*>(img->imageData) : nullptr;
}

int ImageStride(const _IplImage* img) {
    return img ? img->widthStep : 0;
}
