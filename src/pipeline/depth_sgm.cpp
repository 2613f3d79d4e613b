// Semi-global matching on a picture widened on its left: without the
// margin the matcher leaves the first numDisparities columns unanswered
// (they have no partner at the larger disparities), a third of a 320-pixel
// picture. With it those columns get the disparities that do fit, and only
// true occlusions and rejected matches are left for the fill.
#include "pipeline/depth_sgm.h"

#include <algorithm>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

struct SgmDepth::Work {
    cv::Ptr<cv::StereoSGBM> matcher;
    cv::Mat scaledRight, paddedLeft, paddedRight, disparity16, filled, bytes, cleaned;
    cv::Mat gradient, flat, matched;  // the flat areas' guard
    double filledShare = 0;
};

SgmDepth::SgmDepth() : work_(new Work) {}
SgmDepth::~SgmDepth() = default;

double SgmDepth::filledShare() const {
    return work_->filledShare;
}

namespace {

// The run [a, b) of row `r` takes the background's value.
inline void FillRun(int16_t* r, int a, int b, int w) {
    const int16_t lv = a > 0 ? r[a - 1] : -1, rv = b < w ? r[b] : -1;
    const int16_t v = lv < 0 ? rv : rv < 0 ? lv : std::min(lv, rv);
    std::fill(r + a, r + b, v);
}

}  // namespace

void FillFromBackground(int16_t* d, int w, int h, int stride) {
    if (w <= 0 || h <= 0) return;
    std::vector<uint8_t> empty(size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        int16_t* r = d + size_t(y) * size_t(stride);
        int x = 0;
        bool any = false;
        while (x < w) {
            if (r[x] >= 0) {
                any = true;
                ++x;
                continue;
            }
            int e = x;
            while (e < w && r[e] < 0) ++e;
            if (x > 0 || e < w) FillRun(r, x, e, w);
            x = e;
        }
        empty[size_t(y)] = !any;
    }
    // Rows with no answer at all (a featureless band) copy the nearest row
    // that has one, looking up first.
    int source = -1;
    for (int y = 0; y < h; ++y) {
        if (!empty[size_t(y)]) {
            source = y;
            continue;
        }
        int from = source;
        if (from < 0)
            for (int k = y + 1; k < h; ++k)
                if (!empty[size_t(k)]) {
                    from = k;
                    break;
                }
        int16_t* r = d + size_t(y) * size_t(stride);
        if (from < 0)
            std::fill(r, r + w, int16_t(0));
        else
            std::copy_n(d + size_t(from) * size_t(stride), w, r);
    }
}

bool SgmDepth::compute(const uint8_t* left, int leftW, int leftH, int leftStride,
                       const uint8_t* right, int rightW, int rightH, int rightStride, uint8_t* out,
                       int outStride, int maxDisparity, const SgmSettings& s) {
    if (!left || !right || !out || leftW <= 0 || leftH <= 0 || rightW <= 0 || rightH <= 0 ||
        leftStride < leftW || rightStride < rightW || outStride < leftW)
        return false;
    Work& w = *work_;
    const int W = leftW, H = leftH;
    // A disparity is a byte and cannot reach past the picture's width.
    const int D = std::clamp(std::min(maxDisparity, W - 1), 0, 255);
    const int minD = std::clamp(s.minDisparity, 0, D);
    // The matcher searches minD .. minD + range - 1, range a multiple of 16.
    const int range = (D - minD + 16) / 16 * 16;
    const cv::Mat L(H, W, CV_8U, const_cast<uint8_t*>(left), size_t(leftStride));
    cv::Mat R(rightH, rightW, CV_8U, const_cast<uint8_t*>(right), size_t(rightStride));
    if (rightW != W || rightH != H) {
        cv::resize(R, w.scaledRight, cv::Size(W, H), 0, 0, cv::INTER_AREA);
        R = w.scaledRight;
    }
    const int margin = s.leftMargin < 0 ? minD + range : std::min(s.leftMargin, minD + range);
    cv::copyMakeBorder(L, w.paddedLeft, 0, 0, margin, 0, cv::BORDER_REPLICATE);
    cv::copyMakeBorder(R, w.paddedRight, 0, 0, margin, 0, cv::BORDER_REPLICATE);
    const int block = std::clamp(s.blockSize | 1, 1, 11);
    if (!w.matcher) w.matcher = cv::StereoSGBM::create();
    w.matcher->setMinDisparity(minD);
    w.matcher->setNumDisparities(range);
    w.matcher->setBlockSize(block);
    w.matcher->setP1(s.smallJump * block * block);
    w.matcher->setP2(std::max(s.largeJump, s.smallJump + 1) * block * block);
    w.matcher->setUniquenessRatio(std::max(0, s.uniqueness));
    w.matcher->setDisp12MaxDiff(s.leftRightTolerance);
    w.matcher->setSpeckleWindowSize(std::max(0, s.speckleSize));
    w.matcher->setSpeckleRange(std::max(1, s.speckleRange));
    w.matcher->setPreFilterCap(63);
    w.matcher->setMode(cv::StereoSGBM::MODE_SGBM_3WAY);
    w.matcher->compute(w.paddedLeft, w.paddedRight, w.disparity16);

    // Sixteenths to whole pixels, rounded; the matcher's "none" (below
    // minD) becomes negative for the fill.
    w.filled.create(H, W, CV_16S);
    int unanswered = 0;
    for (int y = 0; y < H; ++y) {
        const int16_t* src = w.disparity16.ptr<int16_t>(y) + margin;
        int16_t* dst = w.filled.ptr<int16_t>(y);
        for (int x = 0; x < W; ++x) {
            const int v = src[x];
            if (v < minD * 16) {
                dst[x] = -1;
                ++unanswered;
            } else {
                dst[x] = int16_t(std::min(D, (v + 8) >> 4));
            }
        }
    }
    // Flat areas (a white wall): any disparity matches there, and the
    // matcher's smoothness can carry a near one in from an edge. Their
    // answers are kept only where they are not nearer than the background
    // the fill gives them.
    const bool guard = s.fillAndClean && s.flatGradient > 0 && W >= 3 && H >= 3;
    if (guard) {
        cv::Sobel(L, w.gradient, CV_16S, 1, 0, 3);
        cv::convertScaleAbs(w.gradient, w.flat);
        const int win = std::clamp(s.flatWindow | 1, 3, 63);
        cv::blur(w.flat, w.flat, cv::Size(win, win));
        w.matched = w.filled.clone();
        for (int y = 0; y < H; ++y) {
            const uint8_t* g = w.flat.ptr<uint8_t>(y);
            int16_t* d = w.filled.ptr<int16_t>(y);
            for (int x = 0; x < W; ++x)
                if (g[x] < s.flatGradient) d[x] = -1;
        }
    }
    w.filledShare = double(unanswered) / (double(W) * H);
    if (s.fillAndClean) {
        FillFromBackground(w.filled.ptr<int16_t>(), W, H, int(w.filled.step1()));
        if (guard)
            for (int y = 0; y < H; ++y) {
                const uint8_t* g = w.flat.ptr<uint8_t>(y);
                const int16_t* m = w.matched.ptr<int16_t>(y);
                int16_t* d = w.filled.ptr<int16_t>(y);
                for (int x = 0; x < W; ++x)
                    if (g[x] < s.flatGradient && m[x] >= 0) d[x] = std::min(d[x], m[x]);
            }
    } else {
        for (int y = 0; y < H; ++y)
            for (int16_t& v : cv::Mat_<int16_t>(w.filled.row(y))) v = std::max<int16_t>(v, 0);
    }
    w.filled.convertTo(w.bytes, CV_8U);
    const cv::Mat* result = &w.bytes;
    if (s.fillAndClean && (s.medianSize == 3 || s.medianSize == 5) && W >= 3 && H >= 3) {
        cv::medianBlur(w.bytes, w.cleaned, s.medianSize);
        result = &w.cleaned;
    }
    for (int y = 0; y < H; ++y)
        std::copy_n(result->ptr<uint8_t>(y), W, out + size_t(y) * outStride);
    return true;
}
