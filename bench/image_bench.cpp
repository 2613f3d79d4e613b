// Image store and image window costs: the pixel calls, drawing an image
// window, loading and saving a full-HD picture, listing a large folder for
// the file dialog.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "files/file_dialog.h"
#include "frame/frame.h"
#include "image/image_table.h"
#include "orvant/files.h"
#include "orvant/test_pattern.h"
#include "platform/system.h"
#include "windows/image_window.h"
#include "windows/install.h"

namespace {

// Brings up the headless platform, framework, window classes and image table in that order, and on
// destruction destroys every image slot before shutting the platform down; each benchmark holds
// one for its whole run, so no state leaks into the next.
struct Platform {
    Platform() {
        std::string err;
        plat::initialize(plat::BackendKind::Headless, &err);
        InstallFramework();
        RegisterFrameworkClasses();
        InitImageTable();
    }
    ~Platform() {
        for (int n = 0; n < kImageSlots; ++n) ORV_DestroyImage(n);
        plat::shutdown();
    }
};

void BM_PutPixel(benchmark::State& st) {
    Platform p;
    ORV_CreateImage(0, "put", 0, 0, 800, 480, 100);
    for (auto _ : st)
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x) ORV_PutPixel(x, y, x ^ y);
    st.SetItemsProcessed(st.iterations() * 800 * 480);
}
BENCHMARK(BM_PutPixel);

void BM_GetPixel(benchmark::State& st) {
    Platform p;
    ORV_CreateImage(0, "get", 0, 0, 800, 480, 100);
    for (auto _ : st) {
        int sum = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x) sum += ORV_GetPixel(x, y);
        // The sum is passed to DoNotOptimize so the 384000 reads are not discarded as unused.
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * 800 * 480);
}
BENCHMARK(BM_GetPixel);

void BM_DrawImage800x480(benchmark::State& st) {
    Platform p;
    const int zoom = int(st.range(0));
    ORV_CreateImage(0, "draw", 0, 0, 800, 480, zoom);
    // Halftone stretching is set only for zooms other than 100, so the zoom 100 case times a plain
    // draw.
    if (zoom != 100) SetImageStretchMode(kStretchHalftone, 0);
    TestPatternRgb();
    for (auto _ : st) ORV_DrawImage(0);
    st.SetLabel(zoom == 100 ? "zoom 100" : "zoom " + std::to_string(zoom) + " halftone");
}
BENCHMARK(BM_DrawImage800x480)->Arg(100)->Arg(50)->Arg(150)->Unit(benchmark::kMicrosecond);

void BM_SaveLoad1920x1080(benchmark::State& st) {
    Platform p;
    const int format = int(st.range(0));
    const bool load = st.range(1) != 0;
    ORV_CreateImageFL(0, "hd", 0, 0, 1920, 1080, 50);
    TestPatternRgb();
    const std::string path =
        "/tmp/orv_bench_" + std::to_string(getpid()) + (format == kFormatPng ? ".png" : ".jpg");
    // Saving once before the loop gives the load variant a file to read; the save variant then
    // overwrites that same path each iteration.
    SaveImageFile(1920, 1080, format, path.c_str());
    for (auto _ : st) {
        if (load)
            LoadImageFile(path.c_str(), 0, 0);
        else
            SaveImageFile(1920, 1080, format, path.c_str());
    }
    // The process id in the path keeps concurrent runs apart; the file is removed once timing
    // ends.
    unlink(path.c_str());
    st.SetLabel(std::string(load ? "load " : "save ") + (format == kFormatPng ? "PNG" : "JPEG"));
}
BENCHMARK(BM_SaveLoad1920x1080)
    ->Args({kFormatPng, 0})
    ->Args({kFormatPng, 1})
    ->Args({kFormatJpeg, 0})
    ->Args({kFormatJpeg, 1})
    ->Unit(benchmark::kMillisecond);

// What the file dialog does on entering a folder of N files: read, stat,
// filter and sort once.
void BM_ListFolder(benchmark::State& st) {
    namespace fs = std::filesystem;
    const fs::path dir = "/tmp/orv_bench_folder_" + std::to_string(getpid());
    fs::create_directories(dir);
    // Odd indices get ".png" and even ones ".jpg"; the label reports how many of the N files
    // listFolder kept under the "*.PNG" pattern.
    for (long i = 0; i < st.range(0); ++i)
        std::ofstream(dir / ("img" + std::to_string(i) + (i % 2 ? ".png" : ".jpg")));
    std::vector<filedlg::Entry> entries;
    for (auto _ : st) {
        filedlg::listFolder(dir.string() + "/", "*.PNG", entries);
        benchmark::DoNotOptimize(entries.data());
    }
    // The folder is removed only after timing, so every iteration lists the same N files.
    fs::remove_all(dir);
    st.SetLabel(std::to_string(entries.size()) + " of " + std::to_string(st.range(0)) + " listed");
}
BENCHMARK(BM_ListFolder)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
