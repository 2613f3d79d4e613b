#include "platform/png_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <Magick++.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/picture_file.h"

namespace {

std::vector<uint32_t> ReadBack(const std::string& path, int* w, int* h, double* dpi) {
    Magick::Image img;
    std::string err;
    if (!plat::readPictureFile(path, img, &err)) return {};
    *w = int(img.columns());
    *h = int(img.rows());
    *dpi = img.resolutionUnits() == Magick::PixelsPerCentimeterResolution ? img.xResolution() * 2.54
                                                                          : img.xResolution();
    std::vector<uint32_t> px(size_t(*w) * size_t(*h));
    img.write(0, 0, unsigned(*w), unsigned(*h), "BGRP", Magick::CharPixel, px.data());
    for (auto& p : px) p &= 0xFFFFFFu;
    return px;
}

}  // namespace

// The streamed writer's files decode to the pixels it was given, at any
// shape (one row, one column, bands that do not fill the last pair) and any
// level, with the resolution asked for; every row is asked for once.
TEST(PngStream, WritesWhatTheRowsGive) {
    Magick::InitializeMagick(nullptr);
    const std::string path =
        ::testing::TempDir() + "orv_png_stream_" + std::to_string(getpid()) + ".png";
    const struct {
        int w, h, level;
    } shapes[] = {{1, 1, 1}, {7, 1, 0}, {1, 9, 6}, {300, 5000, 1}, {2048, 1100, 3}, {4097, 700, 9}};
    for (const auto& s : shapes) {
        std::mt19937 rng(uint32_t(s.w * 31 + s.h));
        std::vector<uint32_t> want(size_t(s.w) * size_t(s.h));
        // Stripes with noise: what a print looks like, and what filters break on.
        for (size_t i = 0; i < want.size(); ++i)
            want[i] = (i % 7 < 3 ? 0xFFFFFFu : 0x102030u) ^ (rng() & 0x0F0F0Fu);
        std::vector<std::atomic<int>> asked(size_t(s.h));
        plat::PngStreamOptions opt;
        opt.level = s.level;
        opt.dpi = 300;
        int lastProgress = 0;
        opt.progress = [&](int rows) { lastProgress = rows; };
        std::string err;
        ASSERT_TRUE(plat::writePngStreamed(
            s.w, s.h,
            [&](int y0, int y1, uint32_t* words) {
                for (int y = y0; y < y1; ++y) {
                    ++asked[size_t(y)];
                    std::copy_n(&want[size_t(y) * size_t(s.w)], s.w,
                                words + size_t(y - y0) * size_t(s.w));
                }
            },
            opt, path, &err))
            << err;
        for (int y = 0; y < s.h; ++y) ASSERT_EQ(asked[size_t(y)].load(), 1) << y;
        EXPECT_EQ(lastProgress, s.h);
        int w = 0, h = 0;
        double dpi = 0;
        ASSERT_EQ(ReadBack(path, &w, &h, &dpi), want) << s.w << "x" << s.h;
        EXPECT_NEAR(dpi, 300, 0.5);
    }
    // Nowhere to write: false with the system's reason, nothing left behind.
    std::string err;
    EXPECT_FALSE(plat::writePngStreamed(
        4, 4, [](int, int, uint32_t* w) { *w = 0; }, {}, "/nonexistent-dir/x.png", &err));
    EXPECT_NE(err.find("No such file"), std::string::npos) << err;
    std::remove(path.c_str());
}
