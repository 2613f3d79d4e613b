// lenti3d-render's runners, one per mode: each loads its
// pictures, runs the passes and writes the outputs of a checked job.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Magick++.h>

#include "app/pipeline_slots.h"
#include "app/print_sheet.h"
#include "app/render_options.h"
#include "frame/frame.h"
#include "image/image_table.h"
#include "orvant/colour.h"
#include "orvant/draw.h"
#include "orvant/files.h"
#include "orvant/picture_size.h"
#include "pipeline/depth.h"
#include "pipeline/depth_colour.h"
#include "pipeline/exact_interlacer.h"
#include "pipeline/pipeline.h"
#include "pipeline/two_cores.h"
#include "platform/codec_service.h"
#include "platform/picture_file.h"
#include "platform/png_stream.h"
#include "platform/png_write.h"
#include "platform/safe_write.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "windows/image_window.h"
#include "windows/install.h"

namespace {

// TIFF's compression (--compression): none, lzw or deflate; set once from
// the job before a runner starts.
std::string tiffCompression = "none";

// Writes a 32-bit picture in the format of the path's extension, safely:
// the old file stays whole on any failure and no temporary is left.
bool WritePicture(const plat::Surface& s, const std::string& path, std::string* error,
                  double dpi = 0.0) {
    const std::string coder = CoderOf(path);
    if (coder.empty()) {
        *error = "unknown output format for " + path + " (use " + kOutputFormats + ")";
        return false;
    }
    if (coder == "PNG") return plat::writePng(s, path, error, dpi);
    try {
        Magick::Image img;
        // Each word is B, G, R, pad in memory; the pad byte is dropped.
        img.read(unsigned(s.width()), unsigned(s.height()), "BGRP", Magick::CharPixel, s.data());
        img.type(coder == "PGM" ? Magick::GrayscaleType : Magick::TrueColorType);
        img.depth(8);
        if (coder == "JPEG") img.quality(size_t(jpegQuality));
        // Sub-pixel interlacing does not survive lossy compression.
        if (coder == "WEBP") img.defineValue("webp", "lossless", "true");
        if (coder == "TIFF")
            img.compressType(tiffCompression == "none"  ? Magick::NoCompression
                             : tiffCompression == "lzw" ? Magick::LZWCompression
                                                        : Magick::ZipCompression);
        // A print's resolution goes with it (TIFF tags, JPEG density).
        if (dpi > 0) {
            img.resolutionUnits(Magick::PixelsPerInchResolution);
            img.density(Magick::Geometry(unsigned(std::lround(dpi)), unsigned(std::lround(dpi))));
        }
        return plat::writePictureFile(img, coder, path, error);
    } catch (const std::exception& e) {
        *error = std::string("cannot write ") + path + ": " + e.what();
        return false;
    }
}

// A picture scaled to 320 x 240 as top-down B, G, R bytes.
bool LoadBgr(const std::string& path, std::vector<uint8_t>* bgr, std::string* error) {
    bool scaled = false;
    if (!plat::loadScaledBgr(path, kCameraWidth, kCameraHeight, bgr, &scaled, error)) return false;
    if (scaled) std::fprintf(stderr, "lenti3d-render: %s scaled to 320x240\n", path.c_str());
    return true;
}

bool Save(int slot, const std::string& path, std::string* error) {
    return WritePicture(*imageTable[slot].bitmap, path, error);
}

// The view pictures of --view-image (each a file) or --strip (one file of
// n side by side), as 32-bit pixels or as 64-bit ones of 16 bits a channel
// (ViewPictures48): all one size, 1 GB at most. `deep` tells whether a
// file had more than 8 bits a channel.
template <class Word>
bool LoadViewPictures(const std::vector<std::string>& files, const std::string& strip, int n,
                      std::vector<Word>* pixels, ViewPicturesOf<Word>* views, bool* deep,
                      std::string* error) {
    *deep = false;
    const std::vector<std::string> names = strip.empty() ? files : std::vector<std::string>{strip};
    int w = 0, h = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        Magick::Image img;
        if (!plat::readPictureFile(names[i], img, error)) return false;
        const int iw = int(img.columns()), ih = int(img.rows());
        if (!strip.empty() && iw % n != 0) {
            *error = strip + " is " + std::to_string(iw) + " pixels wide: not " +
                     std::to_string(n) + " views side by side";
            return false;
        }
        const int vw = strip.empty() ? iw : iw / n;
        if (i == 0) {
            w = vw;
            h = ih;
            if (double(w) * h * n * sizeof(Word) > double(1u << 30)) {
                *error = "the views would take more than 1 GB (" + std::to_string(n) + " of " +
                         std::to_string(w) + " x " + std::to_string(h) + ")";
                return false;
            }
            pixels->assign(size_t(w) * size_t(h) * size_t(n), 0);
        } else if (vw != w || ih != h) {
            *error = names[i] + " is " + std::to_string(iw) + " x " + std::to_string(ih) +
                     ", the first view " + std::to_string(w) + " x " + std::to_string(h) +
                     ": the views are one size";
            return false;
        }
        // Each file's pixels: B, G, R and a pad per word, rows of the
        // file's width (n views wide for a strip).
        *deep = *deep || img.depth() > 8;
        try {
            img.write(0, 0, unsigned(iw), unsigned(ih), "BGRP",
                      sizeof(Word) == 4 ? Magick::CharPixel : Magick::ShortPixel,
                      pixels->data() + i * size_t(w) * size_t(h));
        } catch (const std::exception& e) {
            *error = names[i] + ": " + e.what();
            return false;
        }
    }
    const size_t stride = strip.empty() ? size_t(w) : size_t(w) * size_t(n);
    views->first.clear();
    for (int v = 0; v < n; ++v)
        views->first.push_back(pixels->data() + (strip.empty() ? size_t(v) * size_t(w) * size_t(h)
                                                               : size_t(v) * size_t(w)));
    views->width = w;
    views->height = h;
    views->stride = stride;
    return true;
}

// The views of "display" as the exact interlacer reads them.
ViewPictures DisplayViews(const LentiParams& lp) {
    return ViewsSideBySide(lp, SlotPicture(kSlotDisplay));
}

void InterlaceExactInto(const LentiParams& lp, const ViewPictures& views, plat::Surface& out) {
    Pixels32 px{reinterpret_cast<uint32_t*>(out.data()), out.width(), out.height()};
    SplitOverTwoCores(lp.height, 8,
                      [&](int y0, int y1) { InterlaceExactRows(lp, views, px, y0, y1); });
}

// A print's file: PNG and TIFF as it is made, band by band on both cores;
// other formats made whole and handed to the codec library.
int WritePrint(int w, int h, const SheetRows32& rows, const PrintFile& file) {
    std::string err;
    if (StreamedFormat(file.coder)) {
        if (!WriteSheetStreamed(w, h, rows, file, &err)) return Fail(err);
        return 0;
    }
    auto s = plat::Surface::create(w, h, 32);
    if (!s)
        return Fail("not enough memory for a " + std::to_string(w) + " x " + std::to_string(h) +
                    " print");
    SplitOverTwoCores(
        h, 8, [&](int y0, int y1) { rows(y0, y1, reinterpret_cast<uint32_t*>(s->row32(y0))); });
    if (!WritePicture(*s, file.path, &err, file.dpi)) return Fail(err);
    return 0;
}

// A print of views into its file; with --bench N, written N times and the
// median said.
template <class Word>
int PrintViews(const PrintLayout& layout, const ViewPicturesOf<Word>& views, const PrintFile& file,
               int bits, int bench) {
    std::vector<double> times;
    for (int run = 0; run < std::max(1, bench); ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        auto rows = [&](int y0, int y1, Word* words) {
            PrintSheetRows(layout, views, y0, y1, words);
        };
        int rc = 0;
        if constexpr (sizeof(Word) == 8) {
            std::string err;
            if (!WriteSheetStreamed48(layout.width(), layout.height(), rows, file, bits, &err))
                rc = Fail(err);
        } else {
            rc = WritePrint(layout.width(), layout.height(), rows, file);
        }
        if (rc != 0) return rc;
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    if (bench > 0) {
        std::sort(times.begin(), times.end());
        std::printf("median ms over %d prints: interlace and write %.2f\n", bench,
                    times[times.size() / 2]);
    }
    return 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a0, Clock::time_point b0) {
    return std::chrono::duration<double, std::milli>(b0 - a0).count();
}

// The banded pass of the plain interlacers: the work rows of a band
// resampled, then interlaced into `out`; the milliseconds resampling took.
double InterlaceInBands(const LentiParams& params, PipelineContext& tables,
                        std::vector<uint32_t>& band, size_t workRowWords, int bandBlocks,
                        plat::Surface& out) {
    const int W = params.width, H = params.height;
    const bool bata = params.interlacer == Interlacer::Bata;
    PrepareInterlacers(params, tables);
    std::vector<int>& columns = tables.directColumns;
    ResampleColumns(params, SlotPicture(kSlotDisplay).width, &columns);
    Pixels32 px{reinterpret_cast<uint32_t*>(out.data()), W, H};
    double resampleMs = 0;
    for (int r0 = 0; r0 < H / 3; r0 += bandBlocks) {
        const int r1 = std::min(H / 3, r0 + bandBlocks);
        const auto b0 = Clock::now();
        SplitOverTwoCores(r1 - r0, 4, [&](int a0, int a1) {
            for (int r = r0 + a0; r < r0 + a1; ++r)
                ResampleWorkRow(params, SlotPicture(kSlotDisplay), r,
                                band.data() + size_t(r - r0) * workRowWords, columns);
        });
        resampleMs += Ms(b0, Clock::now());
        const WorkRowFn row = [&](int r) { return band.data() + size_t(r - r0) * workRowWords; };
        SplitOverTwoCores(r1 - r0, 4, [&](int a0, int a1) {
            if (bata)
                InterlaceBataRows(params, tables, row, int(workRowWords), px, r0 + a0, r0 + a1);
            else
                InterlaceStableRows(params, tables, row, int(workRowWords), px, r0 + a0, r0 + a1);
        });
    }
    return resampleMs;
}

// The disparities of "depth" as the live program's colour view shows them.
bool WriteDepthView(const std::string& path, std::string* err) {
    auto view = plat::Surface::create(320, 240 + kDepthLegendHeight, 32);
    std::vector<uint8_t> grey(320 * 240);
    const plat::Surface& dep = *imageTable[kSlotDepth].bitmap;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t p = dep.row32(y)[x];  // the largest channel, as the views read it
            grey[size_t(y) * 320 + size_t(x)] =
                uint8_t(std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}));
        }
    if (!view) {
        *err = "not enough memory for the colour view";
        return false;
    }
    DrawDepthColours(grey.data(), 320, 240, 320, reinterpret_cast<uint32_t*>(view->data()),
                     view->stride() / 4);
    return WritePicture(*view, path, err);
}

}  // namespace

// --pitch-test: the sheet as CheckRenderJob laid it out.
int RunPitchTest(const RenderJob& job) {
    const PrintLayout& layout = job.layout;
    const PitchTestSheet& t = job.pitchSheet;
    return WritePrint(
        layout.width(), layout.height(),
        [&](int y0, int y1, uint32_t* words) { PitchTestRows(layout, t, y0, y1, words); },
        PrintFileOf(job));
}

// A print (--dpi) of views made elsewhere, or of the views of a stereo
// pair or a picture with its depth as the live program makes them.
int RunPrint(const RenderJob& job) {
    if (!job.fromFiles) return RunComputedViews(job);
    const int views = job.views, bench = job.bench;
    const PrintLayout& layout = job.layout;
    const PrintFile printFile = PrintFileOf(job);
    std::string err;
    if (CoderOf(job.out) == "TIFF") {
        // A TIFF print keeps 16 bits a channel when a view has them.
        std::vector<uint64_t> pixels;
        ViewPictures48 pictures;
        bool deep = false;
        if (!LoadViewPictures(job.viewImages, job.strip, views, &pixels, &pictures, &deep, &err))
            return Fail(err);
        const int rc = PrintViews(layout, pictures, printFile, deep ? 16 : 8, bench);
        plat::shutdown();
        return rc;
    }
    std::vector<uint32_t> pixels;
    ViewPictures pictures;
    bool deep = false;
    if (!LoadViewPictures(job.viewImages, job.strip, views, &pixels, &pictures, &deep, &err))
        return Fail(err);
    const int rc = PrintViews(layout, pictures, printFile, 8, bench);
    plat::shutdown();
    return rc;
}

// Views made elsewhere (--view-image pictures or a --strip): only the
// interlacing.
int RunViewFiles(const RenderJob& job) {
    const LentiParams& params = job.params;
    const int views = job.views, bench = job.bench, W = job.W, H = job.H;
    std::string err;
    std::vector<uint32_t> pixels;
    ViewPictures pictures;
    bool deep = false;
    if (!LoadViewPictures(job.viewImages, job.strip, views, &pixels, &pictures, &deep, &err))
        return Fail(err);
    auto result = plat::Surface::create(W, H, 32);
    if (!result)
        return Fail("not enough memory for a " + std::to_string(W) + " x " + std::to_string(H) +
                    " output");
    std::vector<double> tInterlace;
    for (int run = 0; run < std::max(1, bench); ++run) {
        const auto t0 = Clock::now();
        InterlaceExactInto(params, pictures, *result);
        tInterlace.push_back(Ms(t0, Clock::now()));
    }
    if (bench > 0)
        std::printf("median ms over %d passes: interlace %.2f\n", bench, Median(tInterlace));
    if (!WritePicture(*result, job.out, &err, job.dpi)) return Fail(err);
    plat::shutdown();
    return 0;
}

// A stereo pair, or a picture and its disparity: depth, views, resampling
// and interlacing as the live program runs them, onto a screen; or the
// views alone for RunPrint, which writes them as a print.
int RunComputedViews(const RenderJob& job) {
    const LentiParams& params = job.params;
    const int W = job.W, H = job.H, views = job.views, bench = job.bench;
    const bool pair = job.pair, exact = job.exact, printMode = job.printMode;
    bool bands = job.bands;
    std::string err;
    std::vector<uint8_t> a, b;
    if (!LoadBgr(pair ? job.left : job.image, &a, &err) ||
        !LoadBgr(pair ? job.right : job.depthIn, &b, &err))
        return Fail(err);
    if (job.swap) std::swap(a, b);

    // The exact interlacer reads "display" straight into the output.
    // Prints are written from "display" as they are made.
    if (exact && !printMode) bands = true;
    const bool bata = params.interlacer == Interlacer::Bata;
    PipelineContext tables;  // reused by every pass of --bench
    // Every output starts black, as the live images do.
    std::unique_ptr<plat::Surface> banded;
    // The renderer's images have no windows: any size memory takes will do.
    if (CreateOffscreenImage(kSlotBasepic, "basepic", 320, 240, 32) ||
        CreateOffscreenImage(kSlotDepth, "depth", 320, 240, 32) ||
        CreateOffscreenImage(kSlotDisplay, "display", 320 * views, 240, 32) ||
        (!bands && !printMode &&
         (CreateOffscreenImage(kSlotWork, "lenti-work", 3 * W * views, H, 32) ||
          CreateOffscreenImage(kSlotOutput, "lenti-display", W, H, 32))) ||
        (bands && !(banded = plat::Surface::create(W, H, 32))))
        return Fail("not enough memory for a " + std::to_string(W) + " x " + std::to_string(H) +
                    " output with " + std::to_string(views) + " views");
    // The work rows of one band: about 64 MB whatever the output size.
    const size_t workRowWords = size_t(3) * size_t(W) * size_t(views);
    const int bandBlocks = std::max(1, int((64u << 20) / (workRowWords * 4)));
    std::vector<uint32_t> band(bands && !exact ? workRowWords * size_t(bandBlocks) : 0);

    DepthImages depth;
    if (pair && !CreateDepthImages(&depth)) return Fail("the depth images cannot be made");
    depth.method = job.depthMethod;
    depth.smooth = job.depthSmooth;
    std::vector<double> tDepth, tViews, tResample, tInterlace, tTotal;
    for (int run = 0; run < std::max(1, bench); ++run) {
        const auto t0 = Clock::now();
        uint32_t* base = reinterpret_cast<uint32_t*>(imageTable[kSlotBasepic].bitmap->data());
        uint32_t* disp = reinterpret_cast<uint32_t*>(imageTable[kSlotDepth].bitmap->data());
        if (pair) {
            ComputeDepth(&depth, a.data(), b.data());
            BgrToPixels(a.data(), base);
            GreyToPixels(disp, ImageBytes(depth.disparity));
        } else {
            BgrToPixels(a.data(), base);
            BgrToPixels(b.data(),
                        disp);  // the disparity is the largest channel, as the views read it
        }
        const auto t1 = Clock::now();
        SynthesiseViews(params, SlotPicture(kSlotBasepic), SlotPicture(kSlotDepth),
                        SlotPicture(kSlotDisplay));
        const auto t2 = Clock::now();
        auto t3 = t2;
        if (printMode) {
            // After the passes: the print is written as it is made.
        } else if (exact) {
            InterlaceExactInto(params, DisplayViews(params), *banded);
        } else if (!bands) {
            ResampleViews(params, tables, SlotPicture(kSlotDisplay), SlotPicture(kSlotWork));
            t3 = Clock::now();
            // Off-screen images: nothing to repaint.
            if (bata)
                InterlaceBata(params, tables, SlotPicture(kSlotWork), SlotPicture(kSlotOutput));
            else
                InterlaceStable(params, tables, SlotPicture(kSlotWork), SlotPicture(kSlotOutput));
        } else {
            const double resampleMs =
                InterlaceInBands(params, tables, band, workRowWords, bandBlocks, *banded);
            t3 = t2 + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double, std::milli>(resampleMs));
        }
        const auto t4 = Clock::now();
        tDepth.push_back(Ms(t0, t1));
        tViews.push_back(Ms(t1, t2));
        tResample.push_back(Ms(t2, t3));
        tInterlace.push_back(Ms(t3, t4));
        tTotal.push_back(Ms(t0, t4));
    }
    if (bench > 0)
        std::printf(
            "median ms over %d passes: depth %.2f  views %.2f  resample %.2f  interlace %.2f  "
            "whole %.2f\n",
            bench, Median(tDepth), Median(tViews), Median(tResample), Median(tInterlace),
            Median(tTotal));
    ReleaseDepthImages(&depth);
    if (!job.depthViewOut.empty() && !WriteDepthView(job.depthViewOut, &err)) return Fail(err);
    if ((!job.depthOut.empty() && !Save(kSlotDepth, job.depthOut, &err)) ||
        (!job.viewsOut.empty() && !Save(kSlotDisplay, job.viewsOut, &err)) ||
        (!job.workOut.empty() && !Save(kSlotWork, job.workOut, &err)))
        return Fail(err);
    // PNG outputs are written row by row by our own writer: no second copy
    // of a large output in the codec library.
    if (printMode) {
        const int rc = PrintViews(job.layout, DisplayViews(params), PrintFileOf(job), 8, 0);
        for (int n = 0; n < kImageSlots; ++n) ORV_DestroyImage(n);
        plat::shutdown();
        return rc;
    }
    const plat::Surface* result = bands ? banded.get() : imageTable[kSlotOutput].bitmap.get();
    if (!WritePicture(*result, job.out, &err, job.dpi)) return Fail(err);
    for (int n = 0; n < kImageSlots; ++n) ORV_DestroyImage(n);
    plat::shutdown();
    return 0;
}

int RunRenderJob(const RenderJob& job, const char* program) {
    static const struct {
        RenderMode mode;
        int (*run)(const RenderJob&);
    } kRunners[] = {
        {RenderMode::StereoPair, RunComputedViews},
        {RenderMode::PictureDepth, RunComputedViews},
        {RenderMode::ViewPictures, RunViewFiles},
        {RenderMode::Strip, RunViewFiles},
        {RenderMode::Print, RunPrint},
        {RenderMode::PitchTest, RunPitchTest},
    };
    tiffCompression = job.compression;
    if (job.mode != RenderMode::PitchTest) {
        std::string err;
        plat::initialize(plat::BackendKind::Headless, &err);
    }
    plat::startCodecService(program);
    // Interrupted while writing, the renderer leaves no hidden partial file.
    // After the codec service: it installs signal handlers of its own.
    plat::removeTemporaryOnEndSignals();
    if (job.mode != RenderMode::PitchTest) {
        // A sheet of pitches needs no images; the views live in image slots.
        InstallFramework();
        RegisterFrameworkClasses();
        InitImageTable();
    }
    for (const auto& r : kRunners)
        if (r.mode == job.mode) return r.run(job);
    return Fail("no runner for this mode");
}
