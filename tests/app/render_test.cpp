// lenti3d-render from outside: errors, a run on a pair made by the demo
// rig, outputs of the asked size, nothing half-written on failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <Magick++.h>

#include <cmath>

#include "capture/demo_scene.h"
#include "platform/png_write.h"
#include "platform/surface.h"

#ifndef RENDER_TOOL
#error RENDER_TOOL names the program
#endif

namespace {

// This process's own scratch folder: two test runs on one machine never
// read each other's outputs or error lines.
const std::string& Scratch() {
    // Built once, by the static's initializer on first use; later calls return the same path.
    static const std::string dir = [] {
        std::string d = ::testing::TempDir() + "orv_render_" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// status is the exit code, or -1 when the tool ended some other way, such as by a signal. err
// holds everything it wrote to standard error.
struct RenderRun {
    int status;
    std::string err;
};

// Runs the tool through the shell. args are pasted in unquoted, so they split at spaces, and a ''
// among them reaches the tool as an empty argument. Standard output is dropped, and standard error
// goes to one file in the scratch folder, overwritten by each run.
RenderRun Render(const std::string& args) {
    const std::string errFile = Scratch() + "err.txt";
    const int rc =
        std::system((std::string(RENDER_TOOL) + " " + args + " >/dev/null 2>" + errFile).c_str());
    // std::system returns a wait status, so WIFEXITED and WEXITSTATUS read the exit code out of
    // it.
    RenderRun r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, {}};
    // fgets keeps each line's '\n', so counting newlines in err counts the lines the tool wrote. A
    // missing file leaves err empty.
    if (FILE* f = std::fopen(errFile.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) r.err += buf;
        std::fclose(f);
    }
    return r;
}

// stat follows links, so a dangling link counts as not existing.
bool Exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// 230400 bytes is one 320 x 240 frame: 3 bytes a pixel, 960 bytes a row, blue byte first. Rows are
// read last first (row 239 - y) into a 32-bit surface as 0xRRGGBB. Each eye gets its own file, so
// writing a pair never overwrites its first picture. Time 3.0 is the moment the depth test
// compares against.
std::string DemoEye(int eye) {
    std::vector<uint8_t> bgr(230400);
    cap::RenderDemoFrame(eye, 3.0, cap::DemoSettings{}, bgr.data());
    auto s = plat::Surface::create(320, 240, 32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t* p = &bgr[size_t(239 - y) * 960 + size_t(x) * 3];
            s->row32(y)[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    const std::string path =
        Scratch() + (eye == cap::kLeftEye ? "orv_demo_l.png" : "orv_demo_r.png");
    plat::writePng(*s, path);
    return path;
}

}  // namespace

// Each bad call must exit with 2 and write exactly one line to standard error. The calls: no
// input, one eye only, a missing file, an even or too small view count, a width that is not a
// number, an unknown interlacer or output extension, a pair given with --image, and an unknown
// option.
TEST(Render, RefusesBadInvocationsWithOneLine) {
    const std::string l = DemoEye(cap::kLeftEye);
    struct Case {
        std::string args;
    } cases[] = {
        {""},
        {"--left " + l + " -o " + Scratch() + "x.png"},
        {"--left " + l + " --right /nonexistent.png -o " + Scratch() + "x.png"},
        {"--left " + l + " --right " + l + " --views 4 -o " + Scratch() + "x.png"},
        {"--left " + l + " --right " + l + " --views 1 -o " + Scratch() + "x.png"},
        {"--left " + l + " --right " + l + " --width abc -o " + Scratch() + "x.png"},
        {"--left " + l + " --right " + l + " --interlacer wavy -o " + Scratch() + "x.png"},
        {"--left " + l + " --right " + l + " -o " + Scratch() + "x.xyz"},
        {"--left " + l + " --right " + l + " --image " + l + " -o " + Scratch() + "x.png"},
        {"--frobnicate"},
    };
    for (const auto& c : cases) {
        const RenderRun r = Render(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    }
    // Numbers out of bounds say the bounds; nothing is allocated for them.
    struct Bound {
        std::string args, says;
    } bounds[] = {
        {"--width 99999999", "from 1 to 16384"},
        {"--height 0", "from 1 to 16384"},
        {"--pitch 1e9", "at most 5760 sub-pixel columns"},
        {"--pitch -1e7", "at most 5760 sub-pixel columns"},
        {"--views 257", "from 3 to 255"},
        {"--shift 100001", "from 0 to 100000"},
    };
    // The pair is valid in each of these runs, so the message can only be about the number given.
    for (const auto& b : bounds) {
        const RenderRun r =
            Render("--left " + l + " --right " + l + " " + b.args + " -o " + Scratch() + "x.png");
        EXPECT_EQ(r.status, 2) << b.args;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << b.args << ": " << r.err;
    }
    // An output in a folder that does not exist is refused with the system's own reason.
    const RenderRun missing =
        Render("--left " + l + " --right " + l + " -o /nonexistent-dir/x.png");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
    // --help is the one call here that exits with 0.
    EXPECT_EQ(Render("--help").status, 0);
}

TEST(Render, ADemoPairBecomesALenticularImage) {
    const std::string l = DemoEye(cap::kLeftEye), r = DemoEye(cap::kRightEye);
    const std::string out = Scratch() + "out.png", depth = Scratch() + "depth.png";
    // The old output is removed first, so Exists below shows that this run wrote it.
    std::remove(out.c_str());
    const RenderRun run = Render("--left " + l + " --right " + r +
                                 " --width 400 --height 300 --depth-out " + depth + " -o " + out);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists(out));
    EXPECT_TRUE(Exists(depth));
    // An unwritable output: exit 2 and nothing at OUT.
    const std::string bad = "/nonexistent-dir/out.png";
    // The failed write must leave no file at the bad path.
    const RenderRun fail = Render("--left " + l + " --right " + r + " -o " + bad);
    EXPECT_EQ(fail.status, 2);
    EXPECT_FALSE(Exists(bad));
}

// Sizes no window could show and the formats people use for prints: each
// written under exactly the name asked for, in its own format.
TEST(Render, OddSizesManyViewsAndEveryOutputFormat) {
    // Each case checks the first bytes of the file against the signature of the format its
    // extension names. The TIFF case has no fixed prefix in its row; it is checked below for
    // either byte-order header instead.
    const std::string l = DemoEye(cap::kLeftEye), r = DemoEye(cap::kRightEye);
    const std::string t = ::testing::TempDir() + "orv_fmt_" + std::to_string(getpid());
    struct Case {
        std::string args, out, magic;
    } cases[] = {
        {"--height 2", t + "_h2.png", "\x89PNG"},
        {"--width 1 --height 1", t + "_1x1.png", "\x89PNG"},
        {"--views 107", t + "_v107.png", "\x89PNG"},
        {"--shift 100000 --views 255 --width 64 --height 48", t + "_far.png", "\x89PNG"},
        {"", t + ".jpeg", "\xFF\xD8\xFF"},
        {"", t + ".tiff", ""},
        {"", t + ".ppm", "P6"},
        {"", t + ".pgm", "P5"},
        {"", t + ".webp", "RIFF"},
    };
    for (const auto& c : cases) {
        const RenderRun run =
            Render("--left " + l + " --right " + r + " " + c.args + " -o " + c.out);
        EXPECT_EQ(run.status, 0) << c.args << " " << c.out << ": " << run.err;
        std::string head;
        if (FILE* f = std::fopen(c.out.c_str(), "rb")) {
            char buf[4] = {};
            // fread takes up to 4 bytes. A missing file leaves head empty, which fails every
            // prefix check except the empty TIFF one, and the TIFF check below then catches it.
            head.assign(buf, std::fread(buf, 1, sizeof buf, f));
            std::fclose(f);
        }
        EXPECT_EQ(head.substr(0, c.magic.size()), c.magic) << c.out;
        if (c.out.size() > 5 && c.out.substr(c.out.size() - 5) == ".tiff") {
            EXPECT_TRUE(head == std::string("II*\0", 4) || head == std::string("MM\0*", 4))
                << c.out;
        }
        // No second extension was added to the name asked for.
        EXPECT_FALSE(Exists(c.out + ".jpg"));
        EXPECT_FALSE(Exists(c.out + ".tif"));
        // Each output is removed once it has been checked.
        std::remove(c.out.c_str());
    }
}

// Both the stable and the bata interlacer must take the photograph pair, and each run also writes
// the views image.
TEST(Render, ThePhotographPairWithBothInterlacers) {
    const std::string dir = std::string(ORV_TEST_DATA) + "/stereo_pair/";
    for (const char* which : {"stable", "bata"}) {
        const std::string out = ::testing::TempDir() + "orv_photo_" + which + ".png";
        const RenderRun r =
            Render("--left " + dir + "left.jpg --right " + dir + "right.jpg --interlacer " + which +
                   " --views-out " + ::testing::TempDir() + "orv_photo_views.png -o " + out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Exists(out));
    }
}

// The pair at 500 x 301 must give byte-identical PNG files whether made whole or with --bands, for
// both interlacers.
TEST(Render, BandsGiveTheSameImageAndLargeOutputsRefuseTheWorkImage) {
    const std::string dir = std::string(ORV_TEST_DATA) + "/stereo_pair/";
    const std::string pair =
        "--left " + dir + "left.jpg --right " + dir + "right.jpg --width 500 --height 301 ";
    const std::string a = ::testing::TempDir() + "orv_whole.png",
                      b = ::testing::TempDir() + "orv_bands.png";
    ASSERT_EQ(Render(pair + "-o " + a).status, 0);
    ASSERT_EQ(Render(pair + "--bands -o " + b).status, 0);
    // A missing file reads as empty. That is why the first comparison checks for content: two
    // missing files would otherwise compare equal.
    auto slurp = [](const std::string& p) {
        std::FILE* f = std::fopen(p.c_str(), "rb");
        std::string s;
        char buf[65536];
        for (size_t n; f && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        if (f) std::fclose(f);
        return s;
    };
    EXPECT_FALSE(slurp(a).empty());
    EXPECT_EQ(slurp(a), slurp(b));  // the same pixels, written by the same PNG writer
    ASSERT_EQ(Render(pair + "--interlacer bata -o " + a).status, 0);
    ASSERT_EQ(Render(pair + "--interlacer bata --bands -o " + b).status, 0);
    EXPECT_EQ(slurp(a), slurp(b));
    // 4000 x 4000 is made in bands, where a work image is refused. A width of 20000 is over 16384.
    const RenderRun big = Render("--left " + dir + "left.jpg --right " + dir +
                                 "right.jpg --width 4000 --height 4000 "
                                 "--work-out " +
                                 Scratch() + "w.png -o " + Scratch() + "x.png");
    EXPECT_EQ(big.status, 2);
    EXPECT_NE(big.err.find("--work-out"), std::string::npos);
    EXPECT_EQ(Render("--left " + dir + "left.jpg --right " + dir + "right.jpg --width 20000 -o " +
                     Scratch() + "x.png")
                  .status,
              2);
}

namespace {

// A w x h picture of one colour (0xRRGGBB) as PNG.
std::string FlatPicture(const std::string& name, int w, int h, uint32_t colour) {
    // 32 bits a pixel, with every word set to colour; the file goes into the scratch folder.
    auto s = plat::Surface::create(w, h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s->row32(y)[x] = colour;
    const std::string path = Scratch() + name;
    plat::writePng(*s, path);
    return path;
}

// A picture file's pixels as 0xRRGGBB words, rows top first.
std::vector<uint32_t> ReadPixels(const std::string& path, int* w, int* h) {
    // The "BGRP" map with one byte a channel writes blue, green, red and a pad byte for each
    // pixel. Read as a 32-bit word on a little-endian machine that is 0xPPRRGGBB, and the mask
    // clears the pad.
    Magick::Image img(path);
    *w = int(img.columns());
    *h = int(img.rows());
    std::vector<uint32_t> px(size_t(*w) * size_t(*h));
    img.write(0, 0, unsigned(*w), unsigned(*h), "BGRP", Magick::CharPixel, px.data());
    for (auto& p : px) p &= 0xFFFFFFu;
    return px;
}

}  // namespace

// Views rendered elsewhere, as pictures or as one strip: every sub-pixel of
// the output shows the channel of the view the lens formula names.
TEST(Render, ViewsFromFilesFollowTheLensFormula) {
    // Magick is set up before the first picture is read.
    Magick::InitializeMagick(nullptr);
    const int n = 5, w = 8, h = 6;
    const uint32_t colour[n] = {0xFF2010, 0x10E040, 0x3050F0, 0xC0C020, 0x602090};
    std::string pictures;
    auto strip = plat::Surface::create(w * n, h, 32);
    // Each view goes out twice: as its own w x h file, and as slot v of one strip w * n wide. Both
    // sources therefore hold the same pixels.
    for (int v = 0; v < n; ++v) {
        pictures +=
            " --view-image " + FlatPicture("v" + std::to_string(v) + ".png", w, h, colour[v]);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) strip->row32(y)[v * w + x] = colour[v];
    }
    const std::string stripPath = Scratch() + "strip.png";
    plat::writePng(*strip, stripPath);
    // The same numbers as in the screen options below, used here to predict each sub-pixel.
    const double pitch = 7.3, slant = 0.5, phase = 1.25;
    const std::string screen =
        " --interlacer exact --width 61 --height 23 --pitch 7.3 --slant 0.5 --phase 1.25 "
        "--subpixels bgr --reverse-views -o ";
    const std::string a = Scratch() + "exact_a.png", b = Scratch() + "exact_b.png";
    // One run takes the pictures and the other the strip, on the same screen; the two outputs must
    // be equal.
    const RenderRun ra = Render(pictures + screen + a);
    ASSERT_EQ(ra.status, 0) << ra.err;
    const RenderRun rb = Render("--strip " + stripPath + " --views 5" + screen + b);
    ASSERT_EQ(rb.status, 0) << rb.err;
    int W = 0, H = 0, W2 = 0, H2 = 0;
    const std::vector<uint32_t> out = ReadPixels(a, &W, &H);
    ASSERT_EQ(W, 61);
    ASSERT_EQ(H, 23);
    EXPECT_EQ(ReadPixels(b, &W2, &H2), out);
    int checked = 0;
    // For sub-pixel s of row y, u = (s + phase - slant * y) / pitch, and the fraction of u times 5
    // picks the view, reversed. At y = 0, s = 0: u = 1.25 / 7.3 ≈ 0.171, fn ≈ 0.856, so the view
    // is 4 - 0 = 4. Points within 1e-6 of a boundary are skipped, as rounding may put them on
    // either side.
    for (int y = 0; y < H; ++y)
        for (int s = 0; s < 3 * W; ++s) {
            const double u = (s + phase - slant * y) / pitch;
            const double fn = (u - std::floor(u)) * n;
            if (std::fabs(fn - std::round(fn)) < 1e-6) continue;
            const int view = n - 1 - int(std::floor(fn));  // reversed
            // s % 3 = 0 is the leftmost sub-pixel of a pixel. With bgr it shows blue, the lowest
            // byte of 0xRRGGBB, so the shift is 0.
            const int shift = 8 * (s % 3);                 // bgr: blue on the left
            ASSERT_EQ((out[size_t(y) * size_t(W) + size_t(s / 3)] >> shift) & 0xFF,
                      (colour[view] >> shift) & 0xFF)
                << "row " << y << " sub-pixel " << s;
            ++checked;
        }
    // Over nine in ten sub-pixels must have been checked, so the boundary skip cannot hide a wrong
    // output.
    EXPECT_GT(checked, 3 * W * H * 9 / 10);
    // A stereo pair through the exact interlacer, at a size above the
    // live program's largest.
    const std::string l = DemoEye(cap::kLeftEye), r = DemoEye(cap::kRightEye);
    // Seven views made from the pair, with a slant and blending, at 2000 x 50.
    const RenderRun pair = Render("--left " + l + " --right " + r +
                                  " --interlacer exact --views 7 --slant -1 --blend --width 2000 "
                                  "--height 50 -o " +
                                  a);
    ASSERT_EQ(pair.status, 0) << pair.err;
    EXPECT_EQ(ReadPixels(a, &W, &H).size(), size_t(2000 * 50));
    // A display profile gives the screen and the size; an option beside it wins.
    const std::string profile = Scratch() + "screen.profile";
    std::FILE* f = std::fopen(profile.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(
        "name = screen\nwidth = 61\nheight = 23\npitch = 7.3\nslant = 0.5\nphase = 1.25\n"
        "views = 5\nsubpixels = bgr\nreverse = yes\n",
        f);
    std::fclose(f);
    const RenderRun byProfile = Render(pictures + " --profile " + profile + " -o " + b);
    ASSERT_EQ(byProfile.status, 0) << byProfile.err;
    EXPECT_EQ(ReadPixels(b, &W2, &H2), out);
    // --height 7 replaces the profile's 23 rows, while the width stays at the profile's 61.
    ASSERT_EQ(Render(pictures + " --profile " + profile + " --height 7 -o " + b).status, 0);
    EXPECT_EQ(ReadPixels(b, &W2, &H2).size(), size_t(61 * 7));
}

// Each case exits with 2 and one line that holds the quoted words.
TEST(Render, RefusesExactScreensAndViewSourcesItCannotTake) {
    const std::string v = FlatPicture("rv.png", 8, 6, 0x808080);
    const std::string odd = FlatPicture("rodd.png", 9, 6, 0x808080);
    const std::string l = DemoEye(cap::kLeftEye);
    std::string many;
    // 65 copies of one picture, one more than the 64 allowed.
    for (int i = 0; i < 65; ++i) many += " --view-image " + v;
    // Two views of one size, the smallest valid set, so each case fails only on what it adds.
    const std::string two = " --view-image " + v + " --view-image " + v;
    const std::string x = " -o " + Scratch() + "x.png";
    const struct {
        std::string args, says;
    } cases[] = {
        {"--left " + l + " --right " + l + " --slant 2" + x, "--slant needs --interlacer exact"},
        {"--left " + l + " --right " + l + " --blend" + x, "--blend needs --interlacer exact"},
        {"--interlacer exact --view-image " + v + x, "at least 2"},
        {"--interlacer exact" + many + x, "at most 64"},
        {"--interlacer exact --view-image " + v + " --view-image " + odd + x, "one size"},
        {"--interlacer exact --strip " + v + x, "--strip needs --views N"},
        {"--interlacer exact --strip " + v + " --views 3" + x, "not 3 views side by side"},
        {"--interlacer exact --strip " + v + " --views 65" + x, "--strip needs --views N"},
        {"--interlacer exact --left " + l + " --right " + l + two + x, "one source of views"},
        {"--interlacer exact --views 2" + two + x, "leave it out"},
        {"--interlacer exact --slant 17" + two + x, "slant is -16 to 16"},
        {"--interlacer exact --pitch 0" + two + x, "exact: the pitch is 0.001 to"},
        // Below the lookup's reach a pitch was taken and the views came out wrong.
        {"--interlacer exact --pitch 9.3e-10" + two + x, "not 9.3e-10"},
        {"--interlacer exact --pitch 2401 --width 800" + two + x, "3 x the width (2400)"},
        {"--interlacer exact --phase nan" + two + x, "--phase needs a number"},
        {"--interlacer exact --subpixels grb" + two + x, "rgb or bgr"},
        {"--interlacer exact --left " + l + " --right " + l + " --work-out w.png" + x,
         "no work image"},
        {"--interlacer exact --depth-out d.png" + two + x, "need a stereo pair"},
        {"--interlacer exact --width 2000 --height 50" + two + " -o " + Scratch() + "x.jpg",
         "written as PNG"},
        {"--interlacer exact --bands" + two + " -o " + Scratch() + "x.ppm",
         "(--bands) are written"},
        {"--interlacer exact --view-image /nonexistent.png --view-image " + v + x,
         "/nonexistent.png"},
        {"--profile /nonexistent.profile" + two + x, "/nonexistent.profile"},
        {"--profile ../x" + two + x, "../x"},
        {"--profile ''" + two + x, "--profile needs a name or a file"},
        {"--interlacer bata --profile /nonexistent.profile" + two + x, "nonexistent"},
    };
    for (const auto& c : cases) {
        const RenderRun r = Render(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    }
}

// Prints (--dpi): whole pixels under lenses of DPI / LPI pixels, each the
// colour of the view the formula names; physical sizes in both units; the
// resolution written into PNG, TIFF and JPEG files as the codecs read it.
TEST(Render, PrintsFollowTheLensFormulaAndCarryTheirResolution) {
    // In print mode the pitch is DPI / LPI printer pixels, with one view per whole pixel: 100 / 8
    // = 12.5 for the first case. --lpi-offset counts lenses, so 0.25 at pitch 12.7 shifts the
    // views by 3.175 pixels.
    Magick::InitializeMagick(nullptr);
    const uint32_t colour[3] = {0xE02010, 0x20D040, 0x2040F0};
    std::string views;
    for (int v = 0; v < 3; ++v)
        views += " --view-image " + FlatPicture("p" + std::to_string(v) + ".png", 10, 7, colour[v]);
    const std::string out = Scratch() + "print.png";
    const struct Case {
        std::string args;
        double pitch, slant, phase;
        bool horizontal;
    } cases[] = {
        {"--dpi 100 --lpi 8 --size 1.5x0.8in", 12.5, 0, 0, false},
        {"--dpi 127 --lpi 10 --size 30x20mm --lpi-offset 0.25", 12.7, 0, 0.25 * 12.7, false},
        {"--dpi 100 --lpi 11 --width 150 --height 80 --slant 0.5", 100.0 / 11, 0.5, 0, false},
        {"--dpi 100 --lpi 7 --width 150 --height 80 --lenses horizontal --lpi-offset 0.5",
         100.0 / 7, 0, 0.5 * 100 / 7, true},
    };
    for (const Case& c : cases) {
        const RenderRun r = Render(views + " " + c.args + " -o " + out);
        ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
        int W = 0, H = 0;
        const std::vector<uint32_t> px = ReadPixels(out, &W, &H);
        int checked = 0;
        // This check works on whole pixels, not sub-pixels. Vertical lenses use u = (x + phase -
        // slant * y) / pitch, and horizontal lenses use only y. The views are not reversed here,
        // so the floor of fn indexes colour directly.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double u =
                    c.horizontal ? (y + c.phase) / c.pitch : (x + c.phase - c.slant * y) / c.pitch;
                const double fn = (u - std::floor(u)) * 3;
                if (std::fabs(fn - std::round(fn)) < 1e-6) continue;
                // The ASSERT stops at the first wrong pixel, naming the case and the position.
                ASSERT_EQ(px[size_t(y) * size_t(W) + size_t(x)], colour[int(std::floor(fn))])
                    << c.args << " at " << x << "," << y;
                ++checked;
            }
        // More than half of all pixels must have been checked.
        EXPECT_GT(checked, W * H / 2) << c.args;
    }
    // Sizes: inches and millimetres to pixels; the resolution read back.
    const struct Size {
        std::string args, file;
        unsigned w, h;
        double dpi;
    } sizes[] = {
        {"--dpi 100 --lpi 10 --size 1.5x0.8in", "s.png", 150, 80, 100},
        {"--dpi 300 --lpi 60 --size 25.4x12.7mm", "s.tif", 300, 150, 300},
        {"--dpi 200 --lpi 50 --size 0.5x0.25in", "s.jpg", 100, 50, 200},
    };
    for (const Size& z : sizes) {
        const std::string file = Scratch() + z.file;
        const RenderRun r = Render(views + " " + z.args + " -o " + file);
        ASSERT_EQ(r.status, 0) << z.args << ": " << r.err;
        Magick::Image img(file);
        EXPECT_EQ(img.columns(), z.w) << z.file;
        EXPECT_EQ(img.rows(), z.h) << z.file;
        // A codec may report the resolution per centimetre. Multiplying by 2.54 gives the value
        // per inch, so 39.37 per cm reads as 100 DPI.
        const double perInch = img.resolutionUnits() == Magick::PixelsPerCentimeterResolution
                                   ? img.xResolution() * 2.54
                                   : img.xResolution();
        EXPECT_NEAR(perInch, z.dpi, 0.5) << z.file;
        // The resolution must carry a unit, not stand as a bare number.
        EXPECT_NE(img.resolutionUnits(), Magick::UndefinedResolution) << z.file;
    }
    // A PNG print is written band by band as it is made, the others whole:
    // the same pixels, also beyond the largest whole print.
    {
        // The same 2000 x 1300 print is made twice: as a PNG written band by band, and as a TIFF.
        // The pixels must match.
        const std::string streamed = Scratch() + "band.png", whole = Scratch() + "whole.tif";
        const std::string args =
            views + " --dpi 100 --lpi 9 --width 2000 --height 1300 --slant 0.3 ";
        ASSERT_EQ(Render(args + "-o " + streamed).status, 0);
        ASSERT_EQ(Render(args + "-o " + whole).status, 0);
        int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        EXPECT_EQ(ReadPixels(streamed, &w1, &h1), ReadPixels(whole, &w2, &h2));
        // 17 in at 1000 DPI is 17000 pixels wide; 0.01 in is 10 rows.
        const RenderRun poster =
            Render(views + " --dpi 1000 --lpi 100 --size 17x0.01in -o " + streamed);
        ASSERT_EQ(poster.status, 0) << poster.err;
        EXPECT_EQ(ReadPixels(streamed, &w1, &h1).size(), size_t(17000 * 10));
    }
    // TIFF's compression as asked (the file's tag 259: 1 none, 5 LZW, 8 or
    // 32946 deflate), the same pixels each way.
    auto tiffCompression = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::string d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (d.size() < 8) return -1;
        const bool le = d[0] == 'I';
        // Reads `bytes` bytes at `at` as an unsigned number in the file's byte order. Big-endian
        // bytes 0x01 0x03 come out as 0x0103, which is 259.
        auto u = [&](size_t at, int bytes) {
            uint32_t v = 0;
            for (int i = 0; i < bytes; ++i) {
                const uint32_t b =
                    static_cast<unsigned char>(d[at + size_t(le ? i : bytes - 1 - i)]);
                v |= b << (8 * i);
            }
            return v;
        };
        const size_t ifd = u(4, 4);
        if (ifd + 2 > d.size()) return -1;
        // An entry is read only while it lies wholly inside the file. The value of tag 259 sits 8
        // bytes into its entry.
        for (uint32_t k = 0, n = u(ifd, 2); k < n && ifd + 14 + 12 * k <= d.size(); ++k)
            if (u(ifd + 2 + 12 * k, 2) == 259) return int(u(ifd + 2 + 12 * k + 8, 2));
        return -1;
    };
    std::vector<uint32_t> first;
    const struct {
        const char* name;
        int tag, other;
    } compressions[] = {{"none", 1, 1}, {"lzw", 5, 5}, {"deflate", 8, 32946}};
    for (const auto& c : compressions) {
        const std::string file = Scratch() + "c.tif";
        ASSERT_EQ(Render(views + " --dpi 100 --lpi 10 --size 1x1in --compression " + c.name +
                         " -o " + file)
                      .status,
                  0)
            << c.name;
        const int tag = tiffCompression(file);
        // Deflate is accepted under either of the two codes TIFF uses for it.
        EXPECT_TRUE(tag == c.tag || tag == c.other) << c.name << ": " << tag;
        int W = 0, H = 0;
        const std::vector<uint32_t> px = ReadPixels(file, &W, &H);
        // The first file's pixels are the reference the other compressions must match.
        if (first.empty()) first = px;
        EXPECT_EQ(px, first) << c.name;
    }
    // What a print cannot be: refused with the option and why, nothing written.
    const std::string x = " -o " + Scratch() + "never.png";
    const struct Bad {
        std::string args, says;
    } bad[] = {
        {"--dpi 0 --lpi 10", "--dpi needs a number above 0"},
        {"--dpi nan --lpi 10", "--dpi needs a number above 0"},
        {"--dpi 100 --lpi -2", "--lpi needs a number above 0"},
        {"--dpi 100 --lpi 60", "at most 50 LPI"},
        {"--dpi 100 --lpi 10 --pitch 12", "give one"},
        {"--dpi 100", "needs --lpi"},
        {"--lpi 10", "--lpi needs --dpi"},
        {"--dpi 100 --lpi 10 --size 3x2cm", "units are in or mm"},
        {"--dpi 100 --lpi 10 --size 3by2in", "WxHin or WxHmm"},
        {"--dpi 1000 --lpi 10 --size 40x30in", "1 to 32768"},
        {"--dpi 1000 --lpi 10 --width 40000 --height 10", "(32768 for prints)"},
        {"--dpi 1000 --lpi 10 --size 32x1in --marks 1", "34000 x 3000 pixels: 1 to 32768"},
        {"--dpi 100 --lpi 10 --size 1x1in --marks 1e300", "1 to 32768"},
        {"--dpi 100 --lpi 10 --png-level 10", "0 to 9"},
        {"--dpi 100 --lpi 10 --size 1x1in --width 50", "give one"},
        {"--dpi 100 --lpi 10 --subpixels bgr", "--subpixels is not for prints"},
        {"--dpi 100 --lpi 10 --interlacer exact", "--interlacer is not for prints"},
        {"--dpi 100 --lpi 10 --lenses diagonal", "vertical or horizontal"},
        {"--dpi 100 --lpi 10 --compression zip", "none, lzw or deflate"},
    };
    for (const Bad& b : bad) {
        const RenderRun r = Render(views + " " + b.args + x);
        EXPECT_EQ(r.status, 2) << b.args;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << b.args << ": " << r.err;
    }
    // None of the refused prints left a file behind.
    EXPECT_FALSE(Exists(Scratch() + "never.png"));
    // 9 in at 1000 DPI is 9000 pixels each way, over the 8192 allowed for a JPEG print.
    const RenderRun big =
        Render(views + " --dpi 1000 --lpi 10 --size 9x9in -o " + Scratch() + "never.jpg");
    EXPECT_EQ(big.status, 2);
    EXPECT_NE(big.err.find("written as PNG or TIFF"), std::string::npos) << big.err;
    EXPECT_FALSE(Exists(Scratch() + "never.jpg"));
}

// Posters and TIFF prints are written as they are made, in bands of rows
// (PNG) or strips (TIFF): the same pixels as a print made whole (PPM), the
// marks of horizontal lenses too where bands meet; a stereo pair's print
// beyond 16384 pixels with marks; 16-bit views give a 16-bit TIFF whose
// every pixel holds a view's 16-bit colour as the formula says.
TEST(Render, PrintsWrittenAsTheyAreMade) {
    Magick::InitializeMagick(nullptr);
    const uint32_t colour[3] = {0xE02010, 0x20D040, 0x2040F0};
    std::string views;
    for (int v = 0; v < 3; ++v)
        views += " --view-image " + FlatPicture("q" + std::to_string(v) + ".png", 9, 40, colour[v]);
    // 140 x 12040 pixels: PNG bands of 7489 rows, TIFF strips of 4993.
    const std::string tall = views +
                             " --dpi 1000 --lpi 70 --size 0.1x12in --marks 0.02 "
                             "--lenses horizontal --lpi-offset 0.3 -o ";
    // 0.1 x 12 in at 1000 DPI is 100 x 12000 pixels, and 0.02 in of marks adds 20 on each side:
    // 140 x 12040. The PPM, made first, is the print made whole; the PNG and the TIFF are compared
    // with it.
    std::vector<uint32_t> first;
    for (const char* name : {"tall.ppm", "tall.png", "tall.tif"}) {
        const RenderRun r = Render(tall + Scratch() + name);
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        int W = 0, H = 0;
        const std::vector<uint32_t> px = ReadPixels(Scratch() + name, &W, &H);
        ASSERT_EQ(W, 140) << name;
        // Width and height must match before the pixels are compared.
        ASSERT_EQ(H, 12040) << name;
        if (first.empty()) first = px;
        EXPECT_TRUE(px == first) << name << " differs from the print made whole";
    }
    // The right margin's lens lines all the way down: one per lens.
    int lines = 0;
    // Column 125 lies in the right margin, which runs from 120 to 139. A pixel counts when it is
    // black and the one above it is not, so each dark line across the column counts once. 12 in at
    // 70 LPI is 840 lenses.
    for (int y = 1; y < 12040; ++y)
        lines += first[size_t(y) * 140 + 125] == 0 && first[size_t(y - 1) * 140 + 125] != 0;
    EXPECT_NEAR(lines, 12 * 70 + 2, 2);  // and the two crop marks

    const std::string dir = std::string(ORV_TEST_DATA) + "/stereo_pair/";
    const std::string poster = Scratch() + "poster.tif";
    // 17 x 0.03 in at 1000 DPI is 17000 x 30 pixels, and marks of 0.05 in add 50 on each side:
    // 17100 x 130, wider than 16384.
    const RenderRun p = Render("--left " + dir + "left.jpg --right " + dir +
                               "right.jpg --dpi 1000 --lpi 100 --size 17x0.03in --marks 0.05 "
                               "--compression deflate -o " +
                               poster);
    ASSERT_EQ(p.status, 0) << p.err;
    {
        Magick::Image img(poster);
        EXPECT_EQ(img.columns(), 17100u);
        EXPECT_EQ(img.rows(), 130u);
        EXPECT_NEAR(img.xResolution(), 1000, 0.5);
    }

    // 16 bits a channel: values no 8-bit picture has.
    const uint16_t deep[3][3] = {
        {0xE0A1, 0x2013, 0x10FE}, {0x2002, 0xD0C7, 0x4044}, {0x2005, 0x4071, 0xF0F3}};
    std::string deepViews;
    for (int v = 0; v < 3; ++v) {
        const std::string path = Scratch() + "deep" + std::to_string(v) + ".ppm";
        std::ofstream f(path, std::ios::binary);
        f << "P6\n6 5\n65535\n";
        for (int i = 0; i < 30; ++i)
            for (const uint16_t c : deep[v]) f.put(char(c >> 8)).put(char(c & 0xFF));
        deepViews += " --view-image " + path;
    }
    const std::string out16 = Scratch() + "deep.tif";
    const RenderRun d =
        Render(deepViews +
               " --dpi 100 --lpi 8 --size 1.5x0.8in --slant 0.25 --compression lzw -o " + out16);
    ASSERT_EQ(d.status, 0) << d.err;
    Magick::Image img(out16);
    // 16-bit views must give a 16-bit file.
    EXPECT_EQ(img.depth(), 16u);
    const int W = int(img.columns()), H = int(img.rows());
    ASSERT_EQ(W, 150);
    std::vector<uint16_t> rgb(size_t(W) * size_t(H) * 3);
    // Short pixels carry the full 16-bit samples, three per pixel.
    img.write(0, 0, unsigned(W), unsigned(H), "RGB", Magick::ShortPixel, rgb.data());
    int checked = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Pitch 12.5 is 100 DPI / 8 LPI, with slant 0.25 and no offset, as in the options
            // above.
            const double u = (x - 0.25 * y) / 12.5, fn = (u - std::floor(u)) * 3;
            if (std::fabs(fn - std::round(fn)) < 1e-6) continue;
            const uint16_t* want = deep[int(std::floor(fn))];
            const uint16_t* got = &rgb[(size_t(y) * size_t(W) + size_t(x)) * 3];
            ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
                << x << "," << y << ": " << got[0] << " " << got[1] << " " << got[2];
            ++checked;
        }
    EXPECT_GT(checked, W * H / 2);
}

// The pitch-test sheet: one strip per pitch asked for, each a black and a
// white view at that pitch (as many black-to-white edges across it as
// lenses); marks only in the margin, the picture inside it unchanged.
TEST(Render, PitchTestSheetsAndMarks) {
    Magick::InitializeMagick(nullptr);
    const std::string sheet = Scratch() + "pitch_test.png";
    // 6 x 3 in at 100 DPI gives 600 x 300 pixels. 10:20:5 asks for 10, 15 and 20 LPI: three
    // strips.
    const RenderRun r = Render("--dpi 100 --size 6x3in --pitch-test 10:20:5 -o " + sheet);
    ASSERT_EQ(r.status, 0) << r.err;
    int W = 0, H = 0;
    const std::vector<uint32_t> px = ReadPixels(sheet, &W, &H);
    ASSERT_EQ(W, 600);
    ASSERT_EQ(H, 300);
    // Rows of the strips: many black-to-white edges; their lens counts in order.
    std::vector<double> lpis;
    bool inStrip = false;
    // For each row, counts the black-to-white steps and notes the first and last. edges - 1 lens
    // periods span last - first pixels, so at 100 DPI the LPI is 100 * (edges - 1) / (last -
    // first). For example, 59 periods over 590 pixels read as 10.
    for (int y = 0; y < H; ++y) {
        int edges = 0, first = -1, last = -1;
        for (int x = 1; x < W; ++x)
            if (px[size_t(y) * size_t(W) + size_t(x - 1)] == 0 &&
                px[size_t(y) * size_t(W) + size_t(x)] == 0xFFFFFF) {
                ++edges;
                if (first < 0) first = x;
                last = x;
            }
        // A row with 20 or more edges is inside a strip. Only the first such row after a row
        // outside the strips records an LPI, so each strip gets one.
        const bool strip = edges >= 20;
        if (strip && !inStrip) lpis.push_back(100.0 * (edges - 1) / std::max(1, last - first));
        inStrip = strip;
    }
    // Exactly three strips, at 10, 15 and 20 LPI, each within 0.2.
    ASSERT_EQ(lpis.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(lpis[i], 10.0 + 5.0 * i, 0.2) << i;
    // Marks around a print of views: the margin grows the file; inside it
    // the picture is the print without marks.
    const std::string views = " --view-image " + FlatPicture("m0.png", 4, 4, 0xFF0000) +
                              " --view-image " + FlatPicture("m1.png", 4, 4, 0x0000FF);
    const std::string plain = Scratch() + "plain.png", marked = Scratch() + "marked.png";
    ASSERT_EQ(Render(views + " --dpi 100 --lpi 10 --size 2x1in -o " + plain).status, 0);
    ASSERT_EQ(Render(views + " --dpi 100 --lpi 10 --size 2x1in --marks 0.2 -o " + marked).status,
              0);
    int pw = 0, ph = 0, mw = 0, mh = 0;
    const std::vector<uint32_t> a = ReadPixels(plain, &pw, &ph), b = ReadPixels(marked, &mw, &mh);
    ASSERT_EQ(mw, pw + 40);
    ASSERT_EQ(mh, ph + 40);
    int marks = 0;
    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x) {
            const uint32_t c = b[size_t(y) * size_t(mw) + size_t(x)];
            // Inside the margin the marked print must equal the plain one pixel for pixel. Outside
            // it, black pixels are counted as marks.
            if (x >= 20 && y >= 20 && x < 20 + pw && y < 20 + ph)
                ASSERT_EQ(c, a[size_t(y - 20) * size_t(pw) + size_t(x - 20)]) << x << "," << y;
            else
                marks += c == 0;
        }
    // More than 40 black pixels in the margin show that marks were drawn.
    EXPECT_GT(marks, 40);
    const struct Bad {
        std::string args, says;
    } bad[] = {
        {"--dpi 100 --size 6x3in --pitch-test 1:10000:1", "at most 200"},
        {"--dpi 100 --size 6x3in --pitch-test 10:5:1", "FROM:TO:STEP"},
        {"--dpi 100 --size 6x3in --pitch-test 10:80:5", "at most 50"},
        {"--dpi 100 --lpi 10 --size 6x3in --pitch-test 10:20:5", "leave out --lpi"},
        {"--dpi 100 --lpi 10 --size 2x1in --marks -1", "--marks needs a margin"},
        {"--pitch-test 10:20:5", "needs --dpi"},
    };
    for (const Bad& c : bad) {
        const RenderRun run = Render(c.args + " -o " + Scratch() + "never.png");
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << ": " << run.err;
    }
}

// SIGINT, SIGTERM or SIGHUP while the renderer writes: its temporary goes,
// it ends by that signal, and the output of before stays as it was.
TEST(Render, AnInterruptedWriteLeavesTheOldOutputAndNoTemporary) {
    namespace fs = std::filesystem;
    // For each signal a fresh folder holds an old output. The renderer is started, stopped by that
    // signal in the middle of its write, and afterwards the folder must hold the old file alone.
    const std::string l = DemoEye(cap::kLeftEye), r = DemoEye(cap::kRightEye);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::string dir = Scratch() + "signal.XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        const std::string out = dir + "/out.png";
        std::ofstream(out) << "the old output\n";
        // The largest output: its write lasts long enough to be caught in.
        const char* argv[] = {RENDER_TOOL, "--left",   l.c_str(), "--right", r.c_str(),   "--width",
                              "16384",     "--height", "16384",   "-o",      out.c_str(), nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // The child's standard output and error go to /dev/null.
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        // Default actions and nothing blocked, whatever this process was given.
        posix_spawnattr_t attr;
        // The child would otherwise inherit this process's signal dispositions and mask, and an
        // ignored or blocked signal would never stop it.
        posix_spawnattr_init(&attr);
        sigset_t ends, none;
        sigemptyset(&ends);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, s);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &ends);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, RENDER_TOOL, &files, &attr, const_cast<char**>(argv), environ),
                  0);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);

        // The temporary is the folder's second entry, beside the old output.
        auto entries = [&] {
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(dir))
                names.push_back(e.path().filename().string());
            return names;
        };
        int status = 0;
        bool ended = false, temporary = false;
        // Polls every 5 ms until a second entry shows up, the child ends, or ten minutes pass.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (!temporary && !ended && std::chrono::steady_clock::now() < limit) {
            temporary = entries().size() > 1;
            // With WNOHANG, waitpid returns the pid only once the child has ended, and its status
            // is collected then.
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!temporary && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The temporary must have appeared while the child still ran. Otherwise the write was not
        // caught, and the test stops here.
        ASSERT_TRUE(temporary) << (ended ? "the renderer ended before it wrote"
                                         : "no temporary within 10 minutes");
        ASSERT_FALSE(ended) << "the renderer ended before it was interrupted";
        // The signal is sent once the temporary exists, so it lands during the write; the blocking
        // wait then collects the child's end.
        kill(pid, sig);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The child must end by the very signal sent, not with an exit code after catching it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
            << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status)));
        // Afterwards the folder holds only the old output, with its old content.
        EXPECT_EQ(entries(), std::vector<std::string>{"out.png"});
        std::stringstream old;
        old << std::ifstream(out).rdbuf();
        EXPECT_EQ(old.str(), "the old output\n");
        fs::remove_all(dir);
    }
}

namespace {
// A written picture's grey values (its red channel) and size.
std::vector<uint8_t> ReadGrey(const std::string& path, size_t* w, size_t* h) {
    Magick::Image img;
    img.read(path);
    *w = img.columns(), *h = img.rows();
    // Three bytes a pixel are read, and the first of each three is kept.
    std::vector<uint8_t> rgb(*w * *h * 3), grey(*w * *h);
    img.write(0, 0, *w, *h, "RGB", Magick::CharPixel, rgb.data());
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = rgb[3 * i];
    return grey;
}
}  // namespace

// --depth-method, --depth-smooth and --depth-view-out: what each refuses,
// and on the demo rig's pair bt as before and sgm near the true depth.
TEST(Render, DepthMethodsAndTheirRefusals) {
    // Each refusal exits with 2 and one line on standard error.
    Magick::InitializeMagick(nullptr);
    const std::string l = DemoEye(cap::kLeftEye), r = DemoEye(cap::kRightEye);
    const std::string o = " -o " + Scratch() + "x.png";
    struct Refusal {
        std::string args, says;
    } refusals[] = {
        {"--left " + l + " --right " + r + " --depth-method fast" + o, "is bt or sgm"},
        {"--left " + l + " --right " + r + o + " --depth-method", "is bt or sgm"},
        {"--image " + l + " --depth " + r + " --depth-method sgm" + o, "needs a stereo pair"},
        {"--image " + l + " --depth " + r + " --depth-smooth" + o, "needs a stereo pair"},
        {"--left " + l + " --right " + r + " --depth-view-out x.xyz" + o, "unknown output format"},
        {"--view-image " + l + " --view-image " + r + " --interlacer exact --depth-view-out " +
             Scratch() + "v.png" + o,
         "need a stereo pair or a picture"},
    };
    for (const Refusal& c : refusals) {
        const RenderRun run = Render(c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.args << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << ": " << run.err;
    }
    // bt, asked for or not, gives the same depth.
    const std::string plain = Scratch() + "d_plain.png", bt = Scratch() + "d_bt.png",
                      sgm = Scratch() + "d_sgm.png", view = Scratch() + "d_view.png";
    const std::string pair = "--left " + l + " --right " + r + o;
    // The same pair run without --depth-method and with bt must give the same depth image.
    ASSERT_EQ(Render(pair + " --depth-out " + plain).status, 0);
    ASSERT_EQ(Render(pair + " --depth-method bt --depth-out " + bt).status, 0);
    const RenderRun run =
        Render(pair + " --depth-method sgm --depth-smooth --bench 3 --depth-out " + sgm +
               " --depth-view-out " + view);
    ASSERT_EQ(run.status, 0) << run.err;
    size_t w, h, h2;
    // w and h are overwritten by both reads; only the pixel values are compared.
    EXPECT_EQ(ReadGrey(plain, &w, &h), ReadGrey(bt, &w, &h));
    // sgm: the true disparity (within 1) nearly everywhere, the left band
    // and the parts hidden from one eye included (where the wall between
    // two objects is hidden it takes the farther object's).
    const std::vector<uint8_t> d = ReadGrey(sgm, &w, &h);
    // 320 x 240 = 76800, the demo frame's size. Each value is compared with the rig's disparity at
    // time 3.0, the moment both frames were made, and more than 92 in 100 must be within 1.
    ASSERT_EQ(w * h, 76800u);
    int good = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            good += std::abs(d[size_t(y) * 320 + x] - cap::DemoDisparityAt(3.0, x, y)) <= 1;
    EXPECT_GT(good, 76800 * 92 / 100);
    ReadGrey(view, &w, &h);
    EXPECT_EQ(w, 320u);
    // The depth view is 36 rows taller than the 240-row picture.
    EXPECT_EQ(h, 240u + 36u);  // the legend below the picture
    for (const std::string& f : {plain, bt, sgm, view}) std::remove(f.c_str());
    // Pairs no rig gives: a smaller right picture, a flat grey pair, the
    // pair swapped. Each is answered everywhere within sgm's range.
    auto picture = [&](const std::string& name, int pw, int ph, uint32_t colour) {
        auto p = plat::Surface::create(pw, ph, 32);
        p->fill(colour);
        const std::string path = Scratch() + name;
        plat::writePng(*p, path);
        return path;
    };
    const std::string small = picture("small.png", 100, 70, 0x808080),
                      grey = picture("grey.png", 320, 240, 0x777777);
    const std::string hostile[] = {"--left " + l + " --right " + small,
                                   "--left " + grey + " --right " + grey,
                                   "--left " + l + " --right " + r + " --swap"};
    // Each odd pair must still give a 320 x 240 depth image, even when the right picture is 100 x
    // 70, with no value above 80.
    for (const std::string& args : hostile) {
        const RenderRun odd = Render(args + " --depth-method sgm --depth-out " + sgm + o);
        ASSERT_EQ(odd.status, 0) << args << ": " << odd.err;
        const std::vector<uint8_t> dh = ReadGrey(sgm, &w, &h2);
        EXPECT_EQ(dh.size(), 76800u) << args;
        EXPECT_LE(*std::max_element(dh.begin(), dh.end()), 80) << args;
    }
    for (const std::string& f : {small, grey, sgm}) std::remove(f.c_str());
}

// Outputs named through links another user planted in a shared (sticky,
// world-writable) folder are refused, as the kernel refuses to follow such
// links; dangling links and loops likewise. The file a link leads to stays
// as it was, and nothing else is written.
TEST(Render, OutputsThroughLinksThatAreNotOurs) {
    // Runs only as root, with setpriv and the account nobody available, which it needs to plant
    // links as another user.
    if (geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0 ||
        std::system("id nobody >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root, setpriv and the account nobody";
    const std::string l = DemoEye(cap::kLeftEye), r = DemoEye(cap::kRightEye);
    std::string shared = Scratch() + "shared_XXXXXX";
    ASSERT_NE(mkdtemp(shared.data()), nullptr);
    // Mode 01777: the sticky bit with read, write and search for everyone.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string victim = Scratch() + "victim.txt";
    { std::ofstream(victim) << "root's own"; }
    // The file the links lead to belongs to root, and only root may read or write it.
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    // ln -s runs as nobody, so the link belongs to nobody and not to root, who both runs the tool
    // and owns the folder.
    auto plantAsNobody = [&](const std::string& target, const std::string& link) {
        return std::system(("setpriv --reuid=nobody --regid=nogroup --clear-groups ln -s '" +
                            target + "' '" + shared + "/" + link + "'")
                               .c_str()) == 0;
    };
    ASSERT_TRUE(plantAsNobody(victim, "out.png"));
    ASSERT_TRUE(plantAsNobody(victim, "depth.png"));
    // Our own dangling link: still never written through.
    ASSERT_EQ(symlink((Scratch() + "made.png").c_str(), (shared + "/dangling.png").c_str()), 0);
    ASSERT_EQ(symlink("loop.png", (shared + "/loop.png").c_str()), 0);
    const std::string fine = Scratch() + "fine.png";
    struct Case {
        std::string outputs;
        std::string link;
        std::string reason;
    };
    // The reason shared by both planted links, word for word.
    const std::string planted = " is a symbolic link in the shared folder " + shared +
                                " (sticky, writable by all) owned by neither you nor the "
                                "folder's owner: not followed";
    // In the second case only the depth output is a planted link. The run must refuse before
    // writing anything, so the otherwise valid fine.png must not appear either.
    for (const Case& c : {
             Case{"-o " + shared + "/out.png", shared + "/out.png", "it" + planted},
             Case{"--depth-out " + shared + "/depth.png -o " + fine, shared + "/depth.png",
                  "it" + planted},
             Case{"-o " + shared + "/dangling.png", shared + "/dangling.png",
                  "it leads to " + Scratch() +
                      "made.png, which does not exist: not written through"},
             Case{"-o " + shared + "/loop.png", shared + "/loop.png",
                  "it is a loop of symbolic links"},
         }) {
        // fine.png is removed before each run, so Exists below speaks of that run alone.
        std::remove(fine.c_str());
        const RenderRun run =
            Render("--left " + l + " --right " + r + " --width 200 --height 150 " + c.outputs);
        EXPECT_EQ(run.status, 2) << c.outputs;
        // The message names the link's path and the reason, and find allows other text around it.
        EXPECT_NE(run.err.find("cannot write " + c.link + ": " + c.reason), std::string::npos)
            << run.err;
        std::ifstream f(victim);
        // The file the links lead to keeps its old content after each refusal.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "root's own");
        EXPECT_FALSE(Exists(fine)) << c.outputs;
    }
    struct stat st {};
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    // Its mode is unchanged too.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The dangling link's target was never created.
    EXPECT_FALSE(Exists(Scratch() + "made.png"));
    std::filesystem::remove_all(shared);
}

// Every refusal word for word, with its exit code: the option, what it
// takes and the value given. Arguments are written short: -L, -R, -I, -D
// give a picture as --left, --right, --image, --depth; V2 and V5 that many
// --view-image pictures; O/ the scratch folder.
TEST(Render, RefusalsNameTheOptionAndTheValueWordForWord) {
    // Every case compares the whole of standard error: the program's name, the message and one
    // line end.
    const std::string l = DemoEye(cap::kLeftEye);
    const std::string v = FlatPicture("wv.png", 8, 6, 0x808080);
    const std::string two = "--view-image " + v + " --view-image " + v;
    // The short words stand for whole option groups. V5 is five pictures, so thirteen V5 give 65
    // --view-image pictures, one over 64.
    const std::pair<std::string, std::string> shorts[] = {
        {"-L", "--left " + l},
        {"-R", "--right " + l},
        {"-I", "--image " + l},
        {"-D", "--depth " + l},
        {"V2", two},
        {"V5", two + " " + two + " --view-image " + v},
    };
    // Splits args at whitespace, replaces each short word with its meaning and O/ with the scratch
    // folder, then joins the words with single spaces. The shell in Render splits the result
    // again.
    auto expand = [&](const std::string& args) {
        std::istringstream words(args);
        std::string out, w;
        while (words >> w) {
            for (const auto& [word, meant] : shorts)
                if (w == word) w = meant;
            // rfind from 0 tests for the prefix only.
            if (w.rfind("O/", 0) == 0) w = Scratch() + w.substr(2);
            out += (out.empty() ? "" : " ") + w;
        }
        return out;
    };
    // The numbers in the messages follow from the arguments. 5760 is 3 x 1920 when no wider width
    // is given, and --width 800 makes the exact pitch limit 3 x 800 = 2400. At 100 DPI, 60 LPI is
    // a lens of 100 / 60 ≈ 1.667 pixels, and 50 LPI is the most that still gives two. 2 x 1 in
    // with 400 in of marks a side is (2 + 800) x 100 by (1 + 800) x 100 pixels. 10:2000:1 is 1991
    // strips.
    const struct {
        std::string args, says;
    } cases[] = {
        {"", "give --left and --right, or --image and --depth"},
        {"--frobnicate", "unknown option '--frobnicate' (see --help)"},
        {"-x", "unknown option '-x' (see --help)"},
        {"--left", "--left needs a file"},
        {"--right", "--right needs a file"},
        {"--image", "--image needs a file"},
        {"--depth", "--depth needs a file"},
        {"-o", "-o needs a file"},
        {"--depth-out", "--depth-out needs a file"},
        {"--depth-method", "--depth-method is bt or sgm"},
        {"--depth-method xyz", "--depth-method is bt or sgm, not xyz"},
        {"--depth-view-out", "--depth-view-out needs a file"},
        {"--views-out", "--views-out needs a file"},
        {"--work-out", "--work-out needs a file"},
        {"--interlacer", "--interlacer is stable, bata or exact"},
        {"--interlacer wavy", "--interlacer is stable, bata or exact, not wavy"},
        {"--width", "--width needs a whole number from 1 to 16384 (32768 for prints)"},
        {"--width 0", "--width needs a whole number from 1 to 16384 (32768 for prints), not 0"},
        {"--width abc", "--width needs a whole number from 1 to 16384 (32768 for prints), not abc"},
        {"--width 99999999",
         "--width needs a whole number from 1 to 16384 (32768 for prints), not 99999999"},
        {"--width 32769",
         "--width needs a whole number from 1 to 16384 (32768 for prints), not 32769"},
        {"--width -5", "--width needs a whole number from 1 to 16384 (32768 for prints), not -5"},
        {"--width 3.5", "--width needs a whole number from 1 to 16384 (32768 for prints), not 3.5"},
        {"--height", "--height needs a whole number from 1 to 16384 (32768 for prints)"},
        {"--height 0", "--height needs a whole number from 1 to 16384 (32768 for prints), not 0"},
        {"--height 40000",
         "--height needs a whole number from 1 to 16384 (32768 for prints), not 40000"},
        {"--views", "--views needs a whole number"},
        {"--views x", "--views needs a whole number, not x"},
        {"--views 4 -L -R -o O/x.png", "--views needs an odd number from 3 to 255"},
        {"--views 1 -L -R -o O/x.png", "--views needs an odd number from 3 to 255"},
        {"--views 257 -L -R -o O/x.png", "--views needs an odd number from 3 to 255"},
        {"--shift", "--shift needs a whole number from 0 to 100000"},
        {"--shift -1", "--shift needs a whole number from 0 to 100000, not -1"},
        {"--shift 100001", "--shift needs a whole number from 0 to 100000, not 100001"},
        {"--shift 2x", "--shift needs a whole number from 0 to 100000, not 2x"},
        {"--bench", "--bench needs a whole number of at least 1"},
        {"--bench 0", "--bench needs a whole number of at least 1, not 0"},
        {"--bench -3", "--bench needs a whole number of at least 1, not -3"},
        {"--pitch", "--pitch needs a number"},
        {"--pitch abc", "--pitch needs a number, not abc"},
        {"--pitch nan", "--pitch needs a number, not nan"},
        {"--pitch inf", "--pitch needs a number, not inf"},
        {"--pitch 1e9 -L -R -o O/x.png",
         "--pitch is at most 5760 sub-pixel columns here (3 x the larger of the width and 1920)"},
        {"--pitch -1e7 -L -R -o O/x.png",
         "--pitch is at most 5760 sub-pixel columns here (3 x the larger of the width and 1920)"},
        {"--slant", "--slant needs a number"},
        {"--slant z", "--slant needs a number, not z"},
        {"--phase", "--phase needs a number"},
        {"--phase nan", "--phase needs a number, not nan"},
        {"--subpixels", "--subpixels is rgb or bgr"},
        {"--subpixels grb", "--subpixels is rgb or bgr, not grb"},
        {"--view-image", "--view-image needs a file"},
        {"--strip", "--strip needs a file"},
        {"--dpi", "--dpi needs a number above 0, at most 100000"},
        {"--dpi 0", "--dpi needs a number above 0, at most 100000, not 0"},
        {"--dpi -1", "--dpi needs a number above 0, at most 100000, not -1"},
        {"--dpi 100001", "--dpi needs a number above 0, at most 100000, not 100001"},
        {"--dpi nan", "--dpi needs a number above 0, at most 100000, not nan"},
        {"--lpi", "--lpi needs a number above 0"},
        {"--lpi 0", "--lpi needs a number above 0, not 0"},
        {"--lpi -2", "--lpi needs a number above 0, not -2"},
        {"--size", "--size needs WxHin or WxHmm"},
        {"--lenses", "--lenses is vertical or horizontal"},
        {"--lenses diagonal", "--lenses is vertical or horizontal, not diagonal"},
        {"--lpi-offset", "--lpi-offset needs a number of lenses, -1000000 to 1000000"},
        {"--lpi-offset 2e6", "--lpi-offset needs a number of lenses, -1000000 to 1000000, not 2e6"},
        {"--lpi-offset x", "--lpi-offset needs a number of lenses, -1000000 to 1000000, not x"},
        {"--pitch-test", "--pitch-test needs FROM:TO:STEP in LPI"},
        {"--png-level", "--png-level needs a whole number from 0 to 9"},
        {"--png-level 10", "--png-level needs a whole number from 0 to 9, not 10"},
        {"--png-level -1", "--png-level needs a whole number from 0 to 9, not -1"},
        {"--compression", "--compression is none, lzw or deflate"},
        {"--compression zip", "--compression is none, lzw or deflate, not zip"},
        {"--marks", "--marks needs a margin above 0 (in the unit of --size)"},
        {"--marks 0", "--marks needs a margin above 0 (in the unit of --size), not 0"},
        {"--marks -1", "--marks needs a margin above 0 (in the unit of --size), not -1"},
        {"--profile", "--profile needs a name or a file"},
        {"--profile ''", "--profile needs a name or a file, not ''"},
        {"-L", "a stereo pair needs both --left and --right"},
        {"-L -R", "no output file (-o OUT)"},
        {"-L -o O/x.png", "a stereo pair needs both --left and --right"},
        {"-R -o O/x.png", "a stereo pair needs both --left and --right"},
        {"-I -o O/x.png", "--image needs --depth"},
        {"-D -o O/x.png", "--image needs --depth"},
        {"-I -D", "no output file (-o OUT)"},
        {"-L -R -I -o O/x.png", "give --left and --right, or --image and --depth"},
        {"-L -R --width 20000 -o O/x.png", "the output is at most 16384 x 16384"},
        {"-L -R --height 20000 -o O/x.png", "the output is at most 16384 x 16384"},
        {"-L -R --width 2000 --bands --work-out O/w.png -o O/x.png",
         "--work-out is not available for outputs made in bands (above 1920 x 1240): the work "
         "image would take 0.103 GB"},
        {"-L -R --width 2000 -o O/x.jpg", "outputs made in bands are written as PNG (-o ....png)"},
        {"-L -R --bands -o O/x.bmp", "outputs made in bands are written as PNG (-o ....png)"},
        {"-L -R --slant 2 -o O/x.png", "--slant needs --interlacer exact"},
        {"-L -R --phase 1 -o O/x.png", "--phase needs --interlacer exact"},
        {"-L -R --blend -o O/x.png", "--blend needs --interlacer exact"},
        {"-L -R --reverse-views -o O/x.png", "--reverse-views needs --interlacer exact"},
        {"-L -R --subpixels bgr -o O/x.png", "--subpixels needs --interlacer exact"},
        {"-I -D --depth-method sgm -o O/x.png",
         "--depth-method needs a stereo pair (--left and --right)"},
        {"-I -D --depth-smooth -o O/x.png",
         "--depth-smooth needs a stereo pair (--left and --right)"},
        {"--interlacer exact V5 V5 V5 V5 V5 V5 V5 V5 V5 V5 V5 V5 V5 -o O/x.png",
         "at most 64 --view-image pictures"},
        {"--interlacer exact -L -R V2 -o O/x.png",
         "give one source of views: --view-image pictures, a --strip, a stereo pair or a picture "
         "with its depth"},
        {"--interlacer exact -I V2 -o O/x.png",
         "give one source of views: --view-image pictures, a --strip, a stereo pair or a picture "
         "with its depth"},
        {"--interlacer exact --views 2 V2 -o O/x.png",
         "--views is the number of --view-image pictures; leave it out"},
        {"--interlacer exact --slant 17 V2 -o O/x.png",
         "--interlacer exact: the slant is -16 to 16, not 17"},
        {"--interlacer exact --pitch 0 V2 -o O/x.png",
         "--interlacer exact: the pitch is 0.001 to 3 x the width (2400) sub-pixel columns, not 0"},
        {"--interlacer exact --pitch 9.3e-10 V2 -o O/x.png",
         "--interlacer exact: the pitch is 0.001 to 3 x the width (2400) sub-pixel columns, not "
         "9.3e-10"},
        {"--interlacer exact --pitch 2401 --width 800 V2 -o O/x.png",
         "--interlacer exact: the pitch is 0.001 to 3 x the width (2400) sub-pixel columns, not "
         "2401"},
        {"--interlacer exact -L -R --work-out O/w.png -o O/x.png",
         "the exact interlacer makes no work image (--work-out)"},
        {"--interlacer exact --depth-out O/d.png V2 -o O/x.png",
         "--depth-out, --depth-view-out and --views-out need a stereo pair or a picture with its "
         "depth"},
        {"--interlacer exact --views-out O/d.png V2 -o O/x.png",
         "--depth-out, --depth-view-out and --views-out need a stereo pair or a picture with its "
         "depth"},
        {"--interlacer exact --depth-view-out O/d.png V2 -o O/x.png",
         "--depth-out, --depth-view-out and --views-out need a stereo pair or a picture with its "
         "depth"},
        {"--interlacer exact --width 2000 --height 50 V2 -o O/x.jpg",
         "outputs above 1920 x 1240 are written as PNG (-o ....png)"},
        {"--interlacer exact --bands V2 -o O/x.ppm",
         "outputs made in bands (--bands) are written as PNG (-o ....png)"},
        {"--interlacer exact V2", "no output file (-o OUT)"},
        {"--interlacer exact --depth-method sgm V2 -o O/x.png",
         "--depth-method needs a stereo pair (--left and --right)"},
        {"--profile ../x V2 -o O/x.png", "../x: No such file or directory"},
        {"--lpi 10", "--lpi needs --dpi (print mode)"},
        {"--size 2x1in", "--size needs --dpi (print mode)"},
        {"--lenses vertical", "--lenses needs --dpi (print mode)"},
        {"--lpi-offset 1", "--lpi-offset needs --dpi (print mode)"},
        {"--pitch-test 10:20:5", "--pitch-test needs --dpi (print mode)"},
        {"--marks 1", "--marks needs --dpi (print mode)"},
        {"--png-level 3", "--png-level needs --dpi (print mode)"},
        {"--dpi 100", "a print needs --lpi (or --pitch in printer pixels)"},
        {"--dpi 100 -L -R -o O/x.png", "a print needs --lpi (or --pitch in printer pixels)"},
        {"--dpi 100 --lpi 10 --pitch 10 -L -R -o O/x.png",
         "--pitch and --lpi both give the lens pitch: give one"},
        {"--dpi 100 --lpi 60 -L -R -o O/x.png",
         "a lens of 1.667 printer pixels is narrower than two pixels (two views): at 100 DPI the "
         "lenses are at most 50 LPI"},
        {"--dpi 100 --pitch 1.5 -L -R -o O/x.png",
         "a lens of 1.5 printer pixels is narrower than two pixels (two views): at 100 DPI the "
         "lenses are at most 50 LPI"},
        {"--dpi 100 --lpi 10 --size 2x1in --width 100 -L -R -o O/x.png",
         "--size and --width/--height both give the size: give one"},
        {"--dpi 100 --lpi 10 --size 2x1 -L -R -o O/x.png",
         "--size is WxHin or WxHmm (6x4in, 150x100mm)"},
        {"--dpi 100 --lpi 10 --size 2x1cm -L -R -o O/x.png",
         "--size: the units are in or mm, not cm"},
        {"--dpi 100 --lpi 10 --size 2x1inch -L -R -o O/x.png",
         "--size is WxHin or WxHmm (6x4in, 150x100mm)"},
        {"--dpi 100 --lpi 10 --size 0x1in -L -R -o O/x.png",
         "--size is WxHin or WxHmm (6x4in, 150x100mm)"},
        {"--dpi 100 --lpi 10 --size 400x1in -L -R -o O/x.png",
         "--size 400x1in at 100 DPI is 40000 x 100 pixels: 1 to 32768 each way"},
        {"--dpi 100 --lpi 10 --size nanx1in -L -R -o O/x.png",
         "--size is WxHin or WxHmm (6x4in, 150x100mm)"},
        {"--dpi 100 --lpi 10 --interlacer exact -L -R -o O/x.png",
         "--interlacer is not for prints (--dpi)"},
        {"--dpi 100 --lpi 10 --subpixels bgr -L -R -o O/x.png",
         "--subpixels is not for prints (--dpi)"},
        {"--dpi 100 --lpi 10 --blend -L -R -o O/x.png", "--blend is not for prints (--dpi)"},
        {"--dpi 100 --lpi 10 --bands -L -R -o O/x.png", "--bands is not for prints (--dpi)"},
        {"--dpi 100 --lpi 10 --work-out O/w.png -L -R -o O/x.png",
         "--work-out is not for prints (--dpi)"},
        {"--dpi 100 --lpi 10 -L -R", "no output file (-o OUT)"},
        {"--dpi 100 --lpi 10 -L -R --views 4 -o O/x.png",
         "--views needs an odd number from 3 to 255"},
        {"--dpi 100 --lpi 10 --size 90x90in -L -R -o O/x.jpg",
         "prints above 8192 x 8192 pixels are written as PNG or TIFF (-o ....png, .tif)"},
        {"--dpi 100 --lpi 10 --size 2x1in --marks 400 -L -R -o O/x.png",
         "the print with its margin is 80200 x 80100 pixels: 1 to 32768 each way"},
        {"--dpi 100 --pitch-test 10:20:5 --lpi 10 -o O/x.png",
         "--pitch-test prints its own pitches: leave out --lpi and --pitch"},
        {"--dpi 100 --pitch-test 10:20:5 --pitch 10 -o O/x.png",
         "--pitch-test prints its own pitches: leave out --lpi and --pitch"},
        {"--dpi 100 --pitch-test 10:20:5 -L -o O/x.png",
         "--pitch-test prints its own views: leave out the pictures"},
        {"--dpi 100 --pitch-test 10:20:5 V2 -o O/x.png",
         "--pitch-test prints its own views: leave out the pictures"},
        {"--dpi 100 --pitch-test 10:20:5 -I -o O/x.png",
         "--pitch-test prints its own views: leave out the pictures"},
        {"--dpi 100 --pitch-test 10:20:5", "no output file (-o OUT)"},
        {"--dpi 100 --pitch-test 10:20 -o O/x.png",
         "--pitch-test is FROM:TO:STEP in LPI, 0 < FROM <= TO, STEP above 0"},
        {"--dpi 100 --pitch-test 20:10:5 -o O/x.png",
         "--pitch-test is FROM:TO:STEP in LPI, 0 < FROM <= TO, STEP above 0"},
        {"--dpi 100 --pitch-test 10:20:0 -o O/x.png",
         "--pitch-test is FROM:TO:STEP in LPI, 0 < FROM <= TO, STEP above 0"},
        {"--dpi 100 --pitch-test 10:2000:1 -o O/x.png",
         "--pitch-test of 1991 strips: at most 200 on one sheet"},
        {"--dpi 100 --pitch-test 10:60:5 -o O/x.png",
         "--pitch-test: 60 LPI at 100 DPI is a lens narrower than two pixels: at most 50"},
        {"--dpi 100 --pitch-test 10:20:5 --size 2x1in --width 100 -o O/x.png",
         "--size and --width/--height both give the size: give one"},
        {"--dpi 100 --pitch-test 10:20:5 --width 10 --height 5 -o O/x.png",
         "--pitch-test: 3 strips with labels do not fit 10 x 5 pixels"},
        {"--dpi 100 --pitch-test 10:20:5 --size 400x1in --marks 1 -o O/x.png",
         "--size 400x1in at 100 DPI is 40000 x 100 pixels: 1 to 32768 each way"},
        {"--dpi 100 --lpi 10 V2 --views 3 -o O/x.png",
         "--views is the number of --view-image pictures; leave it out"},
        {"--dpi 100 --lpi 10 V2 -o O/x.tif --compression lzw --depth-out O/d.png",
         "--depth-out, --depth-view-out and --views-out need a stereo pair or a picture with its "
         "depth"},
        {"--width 0 --frobnicate",
         "--width needs a whole number from 1 to 16384 (32768 for prints), not 0"},
    };
    // "--width 0 --frobnicate" reports the width, not the unknown option that follows it.
    for (const auto& c : cases) {
        const RenderRun r = Render(expand(c.args));
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, "lenti3d-render: " + c.says + "\n") << c.args;
    }
}
