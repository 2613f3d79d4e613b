// The live pass with the exact interlacer at the sizes of today's panels:
// depth from two demo frames, the views, and the output straight from them
// (no work image), as the live program does with a display profile. The
// peak resident memory of the whole process is reported beside the time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "app/live_pipeline.h"
#include "app/print_sheet.h"
#include "capture/demo_scene.h"
#include "frame/frame.h"
#include "image/image_table.h"
#include "pipeline/depth.h"
#include "pipeline/exact_interlacer.h"
#include "platform/system.h"
#include "windows/image_window.h"
#include "windows/install.h"

namespace {

std::vector<uint8_t> DemoEye(int eye) {
    std::vector<uint8_t> bgr(static_cast<size_t>(kCameraBgrBytes));
    cap::RenderDemoFrame(eye, 3.0, cap::DemoSettings{}, bgr.data());
    return bgr;
}

void BM_ExactLivePass(benchmark::State& st) {
    const int W = int(st.range(0)), H = int(st.range(1));
    std::string err;
    plat::initialize(plat::BackendKind::Headless, &err);
    InstallFramework();
    RegisterFrameworkClasses();
    InitImageTable();
    out_width = W;
    out_height = H;
    view_num = 9;
    shift_max = 80;
    pitch = 17.357;
    exact_mode = true;
    SetLiveScales();
    ORV_CreateImageFL(kSlotBasepic, "basepic", 0, 0, 320, 240, 100);
    ORV_CreateImageFL(kSlotDepth, "depth", 0, 0, 320, 240, 100);
    ORV_CreateImageFL(kSlotDisplay, "display", 0, 0, 320 * 9, 240, 10);
    ORV_CreateImageFL(kSlotOutput, "lenti-display", 0, 0, W, H, 10);
    std::vector<uint8_t> left = DemoEye(cap::kLeftEye), right = DemoEye(cap::kRightEye);
    DepthImages depth;
    CreateDepthImages(&depth);
    auto* base = reinterpret_cast<uint32_t*>(imageTable[kSlotBasepic].bitmap->data());
    auto* disp = reinterpret_cast<uint32_t*>(imageTable[kSlotDepth].bitmap->data());
    bool drawn = true;
    for (auto _ : st) {
        ComputeDepth(&depth, left.data(), right.data());
        BgrToPixels(left.data(), base);
        GreyToPixels(disp, ImageBytes(depth.disparity));
        SynthesiseViews();
        drawn = InterlaceExact() && drawn;
    }
    ReleaseDepthImages(&depth);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    st.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
    st.SetLabel(std::to_string(W) + "x" + std::to_string(H) + (drawn ? "" : " NOT DRAWN"));
    for (int n = 0; n < kImageSlots; ++n) ORV_DestroyImage(n);
    exact_mode = false;
    plat::shutdown();
}
BENCHMARK(BM_ExactLivePass)
    ->Args({1920, 1240})
    ->Args({3840, 2160})
    ->Args({7680, 4320})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Two views of 1920 x 1080 with texture (gradients and noise), as a
// print's views from files would be.
ViewPictures TwoTexturedViews(std::vector<uint32_t>* pixels) {
    const int w = 1920, h = 1080;
    pixels->assign(size_t(w) * size_t(h) * 2, 0);
    uint32_t seed = 12345;
    for (size_t i = 0; i < pixels->size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t x = uint32_t(i % size_t(w)), y = uint32_t(i / size_t(w) % size_t(h));
        (*pixels)[i] = ((x * 255 / w) << 16 | (y * 255 / h) << 8 | (seed >> 28)) & 0xFFFFFF;
    }
    ViewPictures views;
    views.first = {pixels->data(), pixels->data() + size_t(w) * size_t(h)};
    views.width = w;
    views.height = h;
    views.stride = size_t(w);
    return views;
}

// A 16384 x 16384 print (27.3 inches at 600 DPI, 60 LPI) from two views of
// 1920 x 1080 with texture, through the renderer's writer: arg 0 PNG at
// level 1, 1 uncompressed TIFF, 2 deflate TIFF; arg 1 the rows (32768 for
// the memory of the tallest poster). The peak memory beside it.
void BM_Print(benchmark::State& st) {
    std::vector<uint32_t> pixels;
    const ViewPictures views = TwoTexturedViews(&pixels);
    PrintLayout layout;
    layout.ps.width = 16384;
    layout.ps.height = int(st.range(1));
    layout.ps.pitch = 10.0;
    PrintFile file;
    file.coder = st.range(0) == 0 ? "PNG" : "TIFF";
    file.path =
        "/tmp/orv_bench_print_" + std::to_string(getpid()) + (st.range(0) == 0 ? ".png" : ".tif");
    file.dpi = 600;
    file.compression =
        st.range(0) == 2 ? plat::TiffCompression::Deflate : plat::TiffCompression::None;
    for (auto _ : st) {
        std::string err;
        const bool ok = WriteSheetStreamed(
            layout.width(), layout.height(),
            [&](int y0, int y1, uint32_t* words) { PrintSheetRows(layout, views, y0, y1, words); },
            file, &err);
        if (!ok) st.SkipWithError(err.c_str());
    }
    std::remove(file.path.c_str());
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    st.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
    st.counters["raw_MB_per_s"] =
        benchmark::Counter(16384.0 * double(layout.ps.height) * 3 / 1e6 * double(st.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Print)
    ->Args({0, 16384})
    ->Args({0, 32768})
    ->Args({1, 16384})
    ->Args({2, 16384})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
