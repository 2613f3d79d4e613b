// The depth methods side by side: on the four Middlebury crops their share
// of bad pixels (off by more than 1 where the ground truth is known and not
// occluded), the share of pixels answered and the time per pair; on the
// demo rig and on a still pair, both with seeded sensor noise, the flicker
// of the depth with and without the temporal filter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "capture/demo_scene.h"
#include "pipeline/depth.h"
#include "pipeline/depth_smooth.h"
#include "pipeline/stereo_bt.h"

namespace {

constexpr int kW = 320, kH = 240;
const char* const kCrops[] = {"tsukuba", "venus", "teddy", "cones"};

struct Crop {
    bool present = false;
    std::vector<uint8_t> left, right, gt, mask;
    double scale = 1;
};

bool ReadPgm(const std::string& path, std::vector<uint8_t>* px) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int w, h, m;
    if (!(f >> magic >> w >> h >> m) || magic != "P5" || w != kW || h != kH || m != 255)
        return false;
    f.get();
    px->resize(size_t(kW) * kH);
    return bool(f.read(reinterpret_cast<char*>(px->data()), std::streamsize(px->size())));
}

const Crop& LoadCrop(int i) {
    static Crop crops[4];
    static bool loaded[4] = {};
    Crop& c = crops[i];
    if (!loaded[i]) {
        loaded[i] = true;
        const std::string base = std::string(ORV_SHARED_DATA) + "/stereo/" + kCrops[i] + "/";
        c.present = ReadPgm(base + "left.pgm", &c.left) && ReadPgm(base + "right.pgm", &c.right) &&
                    ReadPgm(base + "gt.pgm", &c.gt) && ReadPgm(base + "mask_nonocc.pgm", &c.mask);
        std::ifstream(base + "scale.txt") >> c.scale;
    }
    return c;
}

enum Method { kBt, kSgm, kOpenCvDefaults, kOpenCvSmoothness, kSgmNoFlatGuard };
const char* const kMethodNames[] = {"bt", "sgm", "opencv-sgbm-defaults",
                                    "opencv-sgbm-documented-P1-P2", "sgm-without-flat-guard"};

// OpenCV's matcher as it comes (only the range set to sgm's, 1..80), or with the
// smoothness penalties its documentation suggests (8 and 32 x block area),
// its holes filled plainly from the left: what sgm is measured against.
void OpenCv(bool penalties, const uint8_t* l, const uint8_t* r, uint8_t* out) {
    // Disparities 1..80: the smallest and a count of 80 (a multiple of 16).
    static cv::Ptr<cv::StereoSGBM> plain = cv::StereoSGBM::create(1, kSgmMaxDisparity),
                                   tuned = cv::StereoSGBM::create(1, kSgmMaxDisparity, 3, 8 * 9,
                                                                  32 * 9);
    const cv::Ptr<cv::StereoSGBM>& m = penalties ? tuned : plain;
    cv::Mat d;
    m->compute(cv::Mat(kH, kW, CV_8U, const_cast<uint8_t*>(l)),
               cv::Mat(kH, kW, CV_8U, const_cast<uint8_t*>(r)), d);
    for (int y = 0; y < kH; ++y) {
        int last = 0;
        for (int x = 0; x < kW; ++x) {
            const int v = d.at<int16_t>(y, x);
            if (v >= 16) last = std::min(255, (v + 8) >> 4);
            out[y * kW + x] = uint8_t(last);
        }
    }
}

void Run(Method m, const uint8_t* l, const uint8_t* r, uint8_t* out, SgmDepth& sgm) {
    if (m == kBt)
        FindStereoCorrespondenceBT(l, r, out, kW, kH, kW, 100, 15, 3, 6, 8, 15);
    else if (m == kSgm)
        sgm.compute(l, kW, kH, kW, r, kW, kH, kW, out, kW, kSgmMaxDisparity);
    else if (m == kSgmNoFlatGuard)
        sgm.compute(l, kW, kH, kW, r, kW, kH, kW, out, kW, kSgmMaxDisparity, [] {
            SgmSettings s;
            s.flatGradient = 0;
            return s;
        }());
    else
        OpenCv(m == kOpenCvSmoothness, l, r, out);
}

// Per method and crop: the bad-pixel share as a counter, the time per pair.
void BM_DepthOnCrop(benchmark::State& st) {
    const Method m = Method(st.range(0));
    const Crop& c = LoadCrop(int(st.range(1)));
    if (!c.present) {
        st.SkipWithError("no shared stereo data");
        return;
    }
    SgmDepth sgm;
    std::vector<uint8_t> out(size_t(kW) * kH, 0);
    Run(m, c.left.data(), c.right.data(), out.data(), sgm);
    int bad = 0, n = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        if (c.gt[k] == 0 || c.mask[k] != 255) continue;
        ++n;
        bad += std::abs(out[k] - c.gt[k] / c.scale) > 1;
    }
    for (auto _ : st) {
        Run(m, c.left.data(), c.right.data(), out.data(), sgm);
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["bad%"] = 100.0 * bad / std::max(1, n);
    if (m == kSgm || m == kSgmNoFlatGuard) st.counters["filled%"] = 100.0 * sgm.filledShare();
    st.SetLabel(std::string(kMethodNames[m]) + " " + kCrops[st.range(1)]);
}
BENCHMARK(BM_DepthOnCrop)
    ->ArgsProduct({{kBt, kSgm, kSgmNoFlatGuard, kOpenCvDefaults, kOpenCvSmoothness}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A frame of the demo rig at time t, top row first, with noise.
void DemoFrame(int eye, double t, double noise, std::vector<uint8_t>* bgr) {
    std::vector<uint8_t> up(size_t(kW) * kH * 3);
    cap::DemoSettings s;
    s.noise = noise;
    cap::RenderDemoFrame(eye, t, s, up.data());
    bgr->resize(up.size());
    for (int y = 0; y < kH; ++y)
        std::copy_n(&up[size_t(kH - 1 - y) * kW * 3], kW * 3, &(*bgr)[size_t(y) * kW * 3]);
}

// Which pixels of the left view show the wall with no object within 6
// pixels: they did not move.
std::vector<uint8_t> StillWall(double t) {
    std::vector<uint8_t> object(size_t(kW) * kH), still(object.size(), 1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            object[size_t(y) * kW + x] = cap::DemoDisparityAt(t, x, y) != 4;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!object[size_t(y) * kW + x]) continue;
            for (int dy = -6; dy <= 6; ++dy)
                for (int dx = -6; dx <= 6; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && u < kW && v >= 0 && v < kH) still[size_t(v) * kW + u] = 0;
                }
        }
    return still;
}

// The disparities of the last ComputeDepth, rows packed.
std::vector<uint8_t> Disparities(const DepthImages& d) {
    const uint8_t* out = ImageBytes(d.disparity);
    const int stride = ImageStride(d.disparity);
    std::vector<uint8_t> cur(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y) std::copy_n(out + size_t(y) * stride, kW, &cur[size_t(y) * kW]);
    return cur;
}

struct Flicker {
    double meanChange = 0;    // mean |change| of disparity per still pixel and frame
    double changedShare = 0;  // share of still pixels whose disparity changed
    double movingBad = 0;     // share of object pixels off by more than 1
};

// `frames` passes of the live depth stage; still pixels are compared from
// the third frame on (the filter has settled).
Flicker MeasureDemo(DepthMethod method, bool smooth, int frames, double noise) {
    DepthImages d;
    CreateDepthImages(&d);
    d.method = method;
    d.smooth = smooth;
    std::vector<uint8_t> l, r, prev;
    double change = 0, changed = 0, count = 0, bad = 0, objects = 0;
    std::vector<uint8_t> prevStill;
    for (int k = 0; k < frames; ++k) {
        const double t = 2.0 + k / 15.0;
        DemoFrame(cap::kLeftEye, t, noise, &l);
        DemoFrame(cap::kRightEye, t, noise, &r);
        ComputeDepth(&d, l.data(), r.data());
        const std::vector<uint8_t> cur = Disparities(d);
        const std::vector<uint8_t> still = StillWall(t);
        if (k >= 2)
            for (size_t i = 0; i < cur.size(); ++i) {
                if (!still[i] || !prevStill[i]) continue;
                const int diff = std::abs(cur[i] - prev[i]);
                change += diff;
                changed += diff != 0;
                ++count;
            }
        for (int y = 8; y < kH - 8; ++y)
            for (int x = 8; x < kW; ++x) {
                const int truth = cap::DemoDisparityAt(t, x, y);
                if (truth == 4 || truth > kSgmMaxDisparity) continue;
                ++objects;
                bad += std::abs(cur[size_t(y) * kW + x] - truth) > 1;
            }
        prev = cur;
        prevStill = still;
    }
    ReleaseDepthImages(&d);
    return {change / std::max(1.0, count), changed / std::max(1.0, count),
            bad / std::max(1.0, objects)};
}

// The flicker benchmarks' arguments: method (bt, sgm), temporal filter (off, on).
struct FlickerArgs {
    DepthMethod method;
    bool smooth;
    explicit FlickerArgs(benchmark::State& st)
        : method(st.range(0) ? DepthMethod::Sgm : DepthMethod::Bt), smooth(st.range(1) != 0) {
        st.SetLabel(std::string(st.range(0) ? "sgm" : "bt") + (smooth ? " smoothed" : " raw"));
    }
};
void FlickerCases(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);
}

// The demo rig with noise of 4 grey levels.
void BM_DemoFlicker(benchmark::State& st) {
    const auto [method, smooth] = FlickerArgs(st);
    Flicker f;
    for (auto _ : st) f = MeasureDemo(method, smooth, 24, 4.0);
    st.counters["flicker_px"] = f.meanChange;
    st.counters["changed%"] = 100.0 * f.changedShare;
    st.counters["moving_bad%"] = 100.0 * f.movingBad;
}
BENCHMARK(BM_DemoFlicker)->Apply(FlickerCases);

// A still pair (tsukuba) with fresh noise in every frame: everything is
// still, so every change is flicker.
void BM_StillPairFlicker(benchmark::State& st) {
    const Crop& c = LoadCrop(0);
    if (!c.present) {
        st.SkipWithError("no shared stereo data");
        return;
    }
    const auto [method, smooth] = FlickerArgs(st);
    double change = 0, changed = 0, count = 0;
    for (auto _ : st) {
        DepthImages d;
        CreateDepthImages(&d);
        d.method = method;
        d.smooth = smooth;
        std::vector<uint8_t> l(size_t(kW) * kH * 3), r(l.size()), prev;
        cv::RNG rng(12345);
        for (int k = 0; k < 24; ++k) {
            for (size_t i = 0; i < l.size(); ++i) {
                l[i] = cv::saturate_cast<uint8_t>(c.left[i / 3] + rng.gaussian(4.0));
                r[i] = cv::saturate_cast<uint8_t>(c.right[i / 3] + rng.gaussian(4.0));
            }
            ComputeDepth(&d, l.data(), r.data());
            const std::vector<uint8_t> cur = Disparities(d);
            if (k >= 2)
                for (size_t i = 0; i < cur.size(); ++i) {
                    const int diff = std::abs(cur[i] - prev[i]);
                    change += diff;
                    changed += diff != 0;
                    ++count;
                }
            prev = cur;
        }
        ReleaseDepthImages(&d);
    }
    st.counters["flicker_px"] = change / std::max(1.0, count);
    st.counters["changed%"] = 100.0 * changed / std::max(1.0, count);
}
BENCHMARK(BM_StillPairFlicker)->Apply(FlickerCases);

// One pass of the temporal filter over a noisy 320 x 240 depth.
void BM_DepthSmoothPass(benchmark::State& st) {
    std::vector<uint8_t> grey(size_t(kW) * kH), depth(grey.size()), work(grey.size());
    cv::RNG rng(7);
    for (size_t i = 0; i < grey.size(); ++i) {
        grey[i] = uint8_t(rng.uniform(0, 256));
        depth[i] = uint8_t(20 + rng.uniform(0, 3));
    }
    DepthSmoother s;
    for (auto _ : st) {
        work = depth;
        s.apply(work.data(), kW, grey.data(), kW, kW, kH);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_DepthSmoothPass)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
