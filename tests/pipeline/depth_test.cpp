// The depth methods beside the Birchfield search: semi-global matching with
// every pixel answered, the temporal filter and the colour view.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pipeline/depth.h"
#include "pipeline/depth_colour.h"
#include "pipeline/depth_sgm.h"
#include "pipeline/depth_smooth.h"
#include "pipeline/stereo_bt.h"

namespace {

inline uint8_t Texture(int x, int y) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return uint8_t(40 + ((h ^ (h >> 16)) % 180));
}

// A textured wall at disparity 8 with a textured square at 24 in front of
// it (columns 150..229 of the left view, rows 60..179): the right view sees
// each scene point 8 or 24 pixels further left, so 16 columns of wall left
// of the square are hidden from it, and the first 8 columns of the left view
// have no partner at all.
struct StepPair {
    static constexpr int w = 320, h = 240, x0 = 150, x1 = 230, y0 = 60, y1 = 180;
    std::vector<uint8_t> l, r;
    StepPair() : l(size_t(w) * h), r(size_t(w) * h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool square = y >= y0 && y < y1 && x >= x0 && x < x1;
                l[size_t(y) * w + x] = square ? Texture(x + 5000, y) : Texture(x, y);
                // Right pixel x shows what left pixel x + d shows.
                const int xs = x + 24;
                const bool squareSeen = y >= y0 && y < y1 && xs >= x0 && xs < x1;
                r[size_t(y) * w + x] = squareSeen ? Texture(xs + 5000, y) : Texture(x + 8, y);
            }
    }
    int truth(int x, int y) const { return y >= y0 && y < y1 && x >= x0 && x < x1 ? 24 : 8; }
};

// The share of pixels in [x0, x1) x [y0, y1) off the wanted disparity by
// more than 1.
double ShareOff(const std::vector<uint8_t>& out, int w, int want, int x0, int x1, int y0, int y1) {
    int bad = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) bad += std::abs(out[size_t(y) * w + x] - want) > 1;
    return double(bad) / std::max(1, n);
}

bool ReadPgm(const std::string& path, int* w, int* h, std::vector<uint8_t>* px) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int m;
    if (!(f >> magic >> *w >> *h >> m) || magic != "P5" || m != 255) return false;
    f.get();
    px->resize(size_t(*w) * size_t(*h));
    return bool(f.read(reinterpret_cast<char*>(px->data()), std::streamsize(px->size())));
}

}  // namespace

TEST(DepthSgm, TheStepShowsOnBothSidesAndTheHiddenWallIsBackground) {
    const StepPair p;
    std::vector<uint8_t> out(p.l.size(), 0xEE);
    SgmDepth sgm;
    ASSERT_TRUE(sgm.compute(p.l.data(), p.w, p.h, p.w, p.r.data(), p.w, p.h, p.w, out.data(), p.w,
                            kSgmMaxDisparity));
    // Wall and square, a few pixels in from the edges.
    EXPECT_LT(ShareOff(out, p.w, 8, 20, p.x0 - 20, 10, p.h - 10), 0.02);
    EXPECT_LT(ShareOff(out, p.w, 24, p.x0 + 4, p.x1 - 4, p.y0 + 4, p.y1 - 4), 0.02);
    EXPECT_LT(ShareOff(out, p.w, 8, p.x1 + 4, p.w - 4, 10, p.h - 10), 0.02);
    // The wall hidden from the right view and the left band without a
    // partner are answered from the background, not the square and not 0.
    EXPECT_LT(ShareOff(out, p.w, 8, p.x0 - 16, p.x0 - 2, p.y0 + 4, p.y1 - 4), 0.05);
    EXPECT_LT(ShareOff(out, p.w, 8, 0, 8, 10, p.h - 10), 0.1);
    EXPECT_GT(sgm.filledShare(), 0.0);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](uint8_t v) { return v > kSgmMaxDisparity; }),
              0);
}

// A flat (white) wall beside a near textured square: any disparity matches
// on the wall, and without the guard the matcher carries the square's
// nearness out over it. The wall is textured at disparity 8 only at the
// far sides; in between it is one grey with each camera's faint noise.
TEST(DepthSgm, AFlatWallIsNotNearerThanTheBackgroundAroundIt) {
    constexpr int w = 320, h = 240, x0 = 150, x1 = 230, y0 = 60, y1 = 180;
    // Each camera's own faint noise on the flat part, as real ones have.
    auto wall = [](int x, int y, int eye) {
        return x < 100 || x >= 300 ? Texture(x, y) : uint8_t(200 + Texture(x + eye, y) % 3);
    };
    std::vector<uint8_t> l(size_t(w) * h), r(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool square = y >= y0 && y < y1 && x >= x0 && x < x1;
            l[size_t(y) * w + x] = square ? Texture(x + 5000, y) : wall(x, y, 0);
            const int xs = x + 24;
            const bool squareSeen = y >= y0 && y < y1 && xs >= x0 && xs < x1;
            r[size_t(y) * w + x] = squareSeen ? Texture(xs + 5000, y) : wall(x + 8, y, 9999);
        }
    auto nearOnWall = [&](const SgmSettings& settings) {
        std::vector<uint8_t> out(l.size(), 0);
        SgmDepth sgm;
        EXPECT_TRUE(sgm.compute(l.data(), w, h, w, r.data(), w, h, w, out.data(), w,
                                kSgmMaxDisparity, settings));
        int n = 0;
        for (int y = y0 + 4; y < y1 - 4; ++y)
            for (int x = x1 + 10; x < 290; ++x) n += out[size_t(y) * w + x] > 9;
        return n;
    };
    // Unguarded, over 2000 of the wall's 5600 pixels come near (measured
    // 2241); guarded, only those within a window of the textured edges,
    // whose own answers the fill starts from (547).
    SgmSettings unguarded;
    unguarded.flatGradient = 0;
    const int before = nearOnWall(unguarded), after = nearOnWall(SgmSettings());
    EXPECT_GT(before, 1000) << "the fixture no longer shows the fault";
    EXPECT_LT(after, before / 3);
}

TEST(DepthSgm, TheSharedSyntheticPairGivesItsTrueDisparities) {
    const std::string base = std::string(ORV_SHARED_DATA) + "/stereo/synthetic_blocks/";
    int w, h, wr, hr, wg, hg;
    std::vector<uint8_t> l, r, gt;
    if (!ReadPgm(base + "left.pgm", &w, &h, &l) || !ReadPgm(base + "right.pgm", &wr, &hr, &r) ||
        !ReadPgm(base + "gt.pgm", &wg, &hg, &gt))
        GTEST_SKIP() << "no shared stereo data";
    double scale = 1;
    std::ifstream(base + "scale.txt") >> scale;
    std::vector<uint8_t> out(l.size());
    SgmDepth sgm;
    ASSERT_TRUE(
        sgm.compute(l.data(), w, h, w, r.data(), wr, hr, wr, out.data(), w, kSgmMaxDisparity));
    // Both disparities of the step (the background's and the square's) are
    // found on nearly every pixel where they are known.
    for (const int want : {8, 24}) {
        int bad = 0, n = 0;
        for (size_t k = 0; k < out.size(); ++k) {
            if (gt[k] == 0 || std::lround(gt[k] / scale) != want) continue;
            ++n;
            bad += std::abs(out[k] - want) > 1;
        }
        ASSERT_GT(n, 1000) << want;
        EXPECT_LT(double(bad) / n, 0.03) << "disparity " << want;
    }
}

// Pictures no camera pair should give: every pixel is still written with a
// disparity the picture can hold, and nothing breaks.
TEST(DepthSgm, HostilePairsAreAnsweredEverywhere) {
    std::mt19937 rng(3);
    const StepPair step;
    auto noise = [&](int w, int h) {
        std::vector<uint8_t> v(size_t(w) * h);
        for (auto& x : v) x = uint8_t(rng() & 255);
        return v;
    };
    struct Case {
        const char* name;
        int w, h, rw, rh;
        std::vector<uint8_t> l, r;
        int maxDisparity;
    };
    std::vector<uint8_t> half(160 * 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            half[size_t(y) * 160 + x] = step.r[size_t(2 * y) * 320 + 2 * x];
    const std::vector<Case> cases = {
        {"flat grey", 320, 240, 320, 240, std::vector<uint8_t>(76800, 128),
         std::vector<uint8_t>(76800, 128), kSgmMaxDisparity},
        {"noise", 320, 240, 320, 240, noise(320, 240), noise(320, 240), kSgmMaxDisparity},
        {"swapped", 320, 240, 320, 240, step.r, step.l, kSgmMaxDisparity},
        {"right half the size", 320, 240, 160, 120, step.l, half, kSgmMaxDisparity},
        {"range wider than the picture", 40, 30, 40, 30, noise(40, 30), noise(40, 30), 1000},
        {"one pixel", 1, 1, 1, 1, {77}, {99}, kSgmMaxDisparity},
        {"one row", 50, 1, 50, 1, noise(50, 1), noise(50, 1), 255},
        {"negative range", 64, 16, 64, 16, noise(64, 16), noise(64, 16), -5},
    };
    SgmDepth sgm;  // one object for all: sizes change from call to call
    for (const Case& c : cases) {
        std::vector<uint8_t> out(size_t(c.w) * c.h, 0xFF);
        ASSERT_TRUE(sgm.compute(c.l.data(), c.w, c.h, c.w, c.r.data(), c.rw, c.rh, c.rw, out.data(),
                                c.w, c.maxDisparity))
            << c.name;
        const int most = std::clamp(std::min(c.maxDisparity, c.w - 1), 0, 255);
        for (size_t k = 0; k < out.size(); ++k) ASSERT_LE(out[k], most) << c.name << " at " << k;
    }
    std::vector<uint8_t> out(4, 9);
    EXPECT_FALSE(sgm.compute(nullptr, 2, 2, 2, out.data(), 2, 2, 2, out.data(), 2, 10));
    EXPECT_FALSE(sgm.compute(out.data(), 0, 2, 2, out.data(), 2, 2, 2, out.data(), 2, 10));
    EXPECT_EQ(out, std::vector<uint8_t>(4, 9));  // refused: untouched
}

TEST(DepthSgm, FillTakesTheBackgroundAlongTheRow) {
    // Each case: one picture, rows of 6 values (-1: unanswered), and what the
    // fill must make of it.
    struct Case {
        const char* name;
        int h;
        std::vector<int16_t> in, want;
    } cases[] = {
        {"between two answers: the smaller", 1, {9, -1, -1, 4, 4, 4}, {9, 4, 4, 4, 4, 4}},
        {"the left band: its right end", 1, {-1, -1, 7, 7, 3, 3}, {7, 7, 7, 7, 3, 3}},
        {"the right end: its left end", 1, {2, 5, 5, -1, -1, -1}, {2, 5, 5, 5, 5, 5}},
        {"an empty row: the row above",
         2,
         {1, 2, 3, 4, 5, 6, -1, -1, -1, -1, -1, -1},
         {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}},
        {"an empty first row: the row below",
         2,
         {-1, -1, -1, -1, -1, -1, 6, -1, 4, 3, -1, 1},
         {6, 4, 4, 3, 1, 1, 6, 4, 4, 3, 1, 1}},
        {"nothing answered: 0", 1, {-1, -1, -1, -1, -1, -1}, {0, 0, 0, 0, 0, 0}},
    };
    for (Case& c : cases) {
        FillFromBackground(c.in.data(), 6, c.h, 6);
        EXPECT_EQ(c.in, c.want) << c.name;
    }
}

TEST(Depth, TheBirchfieldSearchStaysTheDefaultAndUnchanged) {
    // The live stage with its default method gives the search's own bytes.
    const StepPair p;
    std::vector<uint8_t> l(p.l.size() * 3), r(l.size());
    for (size_t i = 0; i < l.size(); ++i) l[i] = p.l[i / 3], r[i] = p.r[i / 3];
    DepthImages d;
    ASSERT_TRUE(CreateDepthImages(&d));
    EXPECT_EQ(d.method, DepthMethod::Bt);
    EXPECT_FALSE(d.smooth);
    ComputeDepth(&d, l.data(), r.data());
    std::vector<uint8_t> want(p.l.size(), 0);
    ASSERT_EQ(FindStereoCorrespondenceBT(p.l.data(), p.r.data(), want.data(), p.w, p.h, p.w, 100,
                                         15, 3, 6, 8, 15),
              0);
    for (int y = 0; y < p.h; ++y)
        ASSERT_TRUE(std::equal(want.begin() + y * p.w, want.begin() + (y + 1) * p.w,
                               ImageBytes(d.disparity) + y * ImageStride(d.disparity)))
            << "row " << y;
    ReleaseDepthImages(&d);
    DepthMethod m = DepthMethod::Sgm;
    EXPECT_TRUE(ParseDepthMethod("bt", &m));
    EXPECT_EQ(m, DepthMethod::Bt);
    for (const char* bad : {"", "BT", "sgm ", "sbm"})
        EXPECT_FALSE(ParseDepthMethod(bad, &m)) << bad;
}

namespace {
// One pass of the filter on a picture of w x h, all pixels one disparity
// and one grey, with optional ±1 noise on both.
struct Scene {
    static constexpr int w = 32, h = 8;
    std::vector<uint8_t> grey = std::vector<uint8_t>(w * h, 100);
    std::vector<uint8_t> depth = std::vector<uint8_t>(w * h, 20);
};
std::vector<uint8_t> Pass(DepthSmoother& s, const Scene& sc) {
    std::vector<uint8_t> d = sc.depth;
    s.apply(d.data(), Scene::w, sc.grey.data(), Scene::w, Scene::w, Scene::h);
    return d;
}
}  // namespace

TEST(DepthSmooth, AStillSceneSettlesExactlyAndMotionPassesAtOnce) {
    DepthSmoother s;
    Scene sc;
    std::mt19937 rng(5);
    // A still scene with sensor noise on the picture and a pixel or so of
    // noise on the disparities: after a few passes the output holds still.
    std::vector<uint8_t> settled;
    for (int pass = 0; pass < 150; ++pass) {
        Scene noisy = sc;
        for (auto& g : noisy.grey) g = uint8_t(g + int(rng() % 7) - 3);
        for (auto& v : noisy.depth) v = uint8_t(v + int(rng() % 3) - 1);
        const std::vector<uint8_t> out = Pass(s, noisy);
        if (pass == 50) settled = out;
        if (pass > 50) {
            ASSERT_EQ(out, settled) << "pass " << pass;
        }
    }
    for (uint8_t v : settled) EXPECT_EQ(v, 20);  // on the mean
    // A single wrong match where the picture did not change never shows; a
    // jump the next pass confirms does, one pass late.
    Scene outlier = sc;
    outlier.depth[5] = 60;
    EXPECT_EQ(Pass(s, outlier)[5], settled[5]);
    EXPECT_EQ(Pass(s, sc)[5], settled[5]);
    EXPECT_EQ(Pass(s, outlier)[5], settled[5]);
    EXPECT_EQ(Pass(s, outlier)[5], 60);
    // Something moves in: where the picture changed the new depth shows in
    // the same pass, exactly; elsewhere nothing changes.
    for (int pass = 0; pass < 10; ++pass) Pass(s, sc);
    const std::vector<uint8_t> before = Pass(s, sc);
    Scene moved = sc;
    for (int x = 10; x < 20; ++x)
        for (int y = 0; y < Scene::h; ++y) {
            moved.grey[y * Scene::w + x] = 200;
            moved.depth[y * Scene::w + x] = 45;
        }
    const std::vector<uint8_t> out = Pass(s, moved);
    for (int y = 0; y < Scene::h; ++y)
        for (int x = 0; x < Scene::w; ++x) {
            const size_t k = size_t(y) * Scene::w + x;
            EXPECT_EQ(out[k], x >= 10 && x < 20 ? 45 : before[k]) << x << "," << y;
        }
    // A still scene without noise is passed as it is from the first pass.
    DepthSmoother fresh;
    EXPECT_EQ(Pass(fresh, sc), sc.depth);
    EXPECT_EQ(Pass(fresh, sc), sc.depth);
}

TEST(DepthColour, TheDisparitiesSpanTheWholeMapWithALegend) {
    const int w = 64, h = 20;
    std::vector<uint8_t> d(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) d[size_t(y) * w + x] = uint8_t(10 + x / 2);  // 10..41
    std::vector<uint32_t> out(size_t(w) * (h + kDepthLegendHeight), 0xABCDEF);
    DrawDepthColours(d.data(), w, h, w, out.data(), w);
    const uint32_t* map = DepthColourMap();
    EXPECT_EQ(out[0], map[0]);        // the farthest: the map's far end
    EXPECT_EQ(out[w - 1], map[255]);  // the nearest: its near end
    EXPECT_NE(map[0], map[255]);
    // Every pixel of the legend was drawn.
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xABCDEFu), 0);
    // Far is dark, then blue; near is red.
    for (int shift : {0, 8, 16}) EXPECT_LT(map[0] >> shift & 0xFF, 64u) << shift;
    EXPECT_GT(map[32] & 0xFF, map[32] >> 16);
    EXPECT_GT(map[255] >> 16, map[255] & 0xFF);
    // A flat picture is one colour, without dividing by its span of 0.
    std::fill(d.begin(), d.end(), 33);
    DrawDepthColours(d.data(), w, h, w, out.data(), w);
    EXPECT_TRUE(
        std::all_of(out.begin(), out.begin() + w * h, [&](uint32_t c) { return c == out[0]; }));
}
