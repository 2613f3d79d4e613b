// View synthesis, resampling and interlacing on small images, rule by rule,
// each with the parameters it names.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "app/live_pipeline.h"
#include "image/image_support.h"
#include "orvant/draw.h"
#include "pipeline/blend_rows.h"
#include "pipeline/pipeline.h"
#include "windows/image_window.h"

class Pipeline : public ImageTest {
  protected:
    // basepic 320 x 240 with a distinct colour per pixel; depth from `disp`;
    // "display" for n views.
    template <class Disp>
    void Views(Disp disp, int n) {
        ASSERT_EQ(ORV_CreateImage(kSlotBasepic, "basepic", 0, 0, 320, 240, 100), 0);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) ORV_PutPixel(x, y, (y << 9) | x | 0x800000);
        ASSERT_EQ(ORV_CreateImage(kSlotDepth, "depth", 320, 0, 320, 240, 100), 0);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) ORV_PutPixel(x, y, disp(x, y) * 0x010101);
        ASSERT_EQ(CreateOffscreenImage(kSlotDisplay, "display", 320 * n, 240, 32), 0);
    }
    static uint32_t Px(int slot, int x, int y) {
        ORV_SelectImage(slot);
        return uint32_t(ORV_GetPixel(x, y));
    }
    static uint32_t Base(int x, int y) { return uint32_t((y << 9) | x | 0x800000); }
};

TEST_F(Pipeline, ZeroShiftCopiesTheBaseIntoEveryView) {
    Views([](int x, int) { return x % 200; }, 5);
    SynthesiseViews({.views = 5, .shift = 0});
    for (int v = 0; v < 5; ++v)
        for (int x : {0, 77, 319})
            EXPECT_EQ(Px(kSlotDisplay, 320 * v + x, 100), Base(x, 100)) << v << " " << x;
}

TEST_F(Pipeline, EdgeBandsAndMoves) {
    Views([](int, int) { return 64; }, 3);  // d = 64 * 80 / 256 = 20
    SynthesiseViews({.views = 3, .shift = 80});
    // Left view (0): pixel x lands at x - 20; its last 20 columns are a black band.
    EXPECT_EQ(Px(kSlotDisplay, 100, 5), Base(120, 5));
    for (int x = 300; x < 320; ++x) EXPECT_EQ(Px(kSlotDisplay, x, 5), 0u) << x;
    // Centre view (1): the base picture itself.
    EXPECT_EQ(Px(kSlotDisplay, 320 + 10, 5), Base(10, 5));
    // Right view (2): pixel x lands at x + 20; its first 20 columns are black.
    EXPECT_EQ(Px(kSlotDisplay, 640 + 120, 5), Base(100, 5));
    for (int x = 0; x < 20; ++x) EXPECT_EQ(Px(kSlotDisplay, 640 + x, 5), 0u) << x;
}

TEST_F(Pipeline, NearerPixelsWinAndHolesTakeTheBackground) {
    // A near strip (disparity 128 -> d 40) at columns 100..139 over a far background (0).
    Views([](int x, int) { return x >= 100 && x < 140 ? 128 : 0; }, 3);
    SynthesiseViews({.views = 3, .shift = 80});
    // Left view: the strip moves 40 left, over the background it covers.
    EXPECT_EQ(Px(kSlotDisplay, 60, 0), Base(100, 0));
    EXPECT_EQ(Px(kSlotDisplay, 99, 0), Base(139, 0));
    // The hole it leaves (100..139) is filled with its right neighbour, background pixel 140.
    for (int x = 100; x < 140; ++x) EXPECT_EQ(Px(kSlotDisplay, x, 0), Base(140, 0)) << x;
    EXPECT_EQ(Px(kSlotDisplay, 140, 0), Base(140, 0));
}

TEST_F(Pipeline, BlendAndSubpixels) {
    EXPECT_EQ(BlendRgb(0.0, 0x102030, 0xFFFFFF), 0x102030u);
    EXPECT_EQ(BlendRgb(0.5, 0x000000, 0xFF80FF), 0x7F407Fu);
    EXPECT_EQ(BlendRgb(1.0, 0x000000, 0xABCDEF), 0xABCDEFu);
    // A negative weight extrapolates; each channel stays within its byte.
    EXPECT_EQ(BlendRgb(-0.5, 0xFF0000, 0x00FF00), 0xFF0000u);
    std::vector<uint32_t> pixels(4 * 6, 0x555555);
    const Picture out{pixels.data(), 4, 6, 4};
    auto px = [&](int x, int y) { return pixels[size_t(y) * 4 + size_t(x)]; };
    PutSubpixel(out, 1, 0x112233, 0);  // m = 1: green, blue of pixel 0, red of pixel 1
    EXPECT_EQ(px(0, 0), 0x552255u);
    EXPECT_EQ(px(0, 1), 0x555533u);
    EXPECT_EQ(px(1, 2), 0x115555u);
    PutSubpixel(out, 5, 0xAABBCC, 1);  // m = 2: blue of pixel 1, then red, green of pixel 2
    EXPECT_EQ(px(1, 3), 0x5555CCu);
    EXPECT_EQ(px(2, 4), 0xAA5555u);
    EXPECT_EQ(px(2, 5), 0x55BB55u);
    // Outside the picture: nothing written, nothing read.
    PutSubpixel(out, 3 * 4, 0xFFFFFF, 1);
    EXPECT_EQ(px(3, 5), 0x555555u);
}

namespace {
// Every way the row work can go; the widest is put back at the end.
struct EachLanesWay {
    struct Way {
        const char* name;
        RowLanes lanes;
    };
    static constexpr Way kWays[] = {{"widest lanes", RowLanes::Widest},
                                    {"SSE2 lanes", RowLanes::Sse2},
                                    {"one at a time", RowLanes::Plain}};
    ~EachLanesWay() { UseRowLanes(RowLanes::Widest); }
    const Way* begin() const { return kWays; }
    const Way* end() const { return kWays + std::size(kWays); }
};
}  // namespace

TEST_F(Pipeline, RowBlendsAreBlendRgbInEveryWay) {
    if (!RowLanesAvx2()) std::printf("no AVX2 here: the widest lanes are SSE2's\n");
    // Weights of the interlacers' tables (fractions, negative ones for a
    // negative pitch, 0 where nothing blends) and far outside them, where
    // only the clamp keeps each channel within its byte.
    const double weights[] = {0.0,       -0.0,  0.5,     1.0,   0.9286,  0.0714,  1e-17,
                              1 - 1e-16, -0.75, -1e-300, 0.999, 2.5,     -3.0,    1e12,
                              -1e12,     0.1,   0.3,     0.7,   1.0 / 3, 2.0 / 3, -0.5};
    for (const auto& [w, fractions] : {std::pair{0.0, true},
                                       {-0.0, true},
                                       {1.0, true},
                                       {0.999, true},
                                       {1.0000000000000002, false},
                                       {-1e-300, false},
                                       {std::nan(""), false},
                                       {2.5, false}})
        EXPECT_EQ(AllFractions(&w, 1), fractions) << w;
    std::srand(3);
    // Lengths around the lane widths and their tails, from every alignment,
    // with any weights and with fractions only (where no clamp is needed).
    for (const bool onlyFractions : {false, true})
        for (const int count : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 1000}) {
            std::vector<uint32_t> c(size_t(count) + 9);
            std::vector<double> w(size_t(count) + 8);
            for (size_t i = 0; i < c.size(); ++i) {
                const uint32_t extremes[] = {0, 0xFFFFFF, 0xFF000000, 0x00FF00};
                c[i] = i % 5 == 0 ? extremes[i / 5 % 4] : uint32_t(std::rand()) * 2654435761u;
            }
            for (size_t i = 0; i < w.size(); ++i) {
                do
                    w[i] = i % 3 ? weights[size_t(std::rand()) % std::size(weights)]
                                 : (std::rand() % 20001 - 10000) / 10000.0;
                while (onlyFractions && !(w[i] >= 0 && w[i] <= 1));
            }
            const bool fractions = AllFractions(w.data(), int(w.size()));
            EXPECT_TRUE(fractions || !onlyFractions) << count;
            for (const auto& way : EachLanesWay{}) {
                UseRowLanes(way.lanes);
                for (int offset = 0; offset < 8 && offset + count + 1 <= int(c.size()); ++offset) {
                    std::vector<uint32_t> out(size_t(count) + 1, 0xDEADBEEF);
                    BlendWithPrevious(w.data() + offset, c.data() + offset + 1, out.data(), count,
                                      fractions);
                    for (int k = 0; k < count; ++k)
                        ASSERT_EQ(out[size_t(k)],
                                  BlendRgb(w[size_t(offset + k)], c[size_t(offset + k + 1)],
                                           c[size_t(offset + k)]))
                            << way.name << ": count " << count << " offset " << offset << " k " << k
                            << " weight " << w[size_t(offset + k)];
                    EXPECT_EQ(out[size_t(count)], 0xDEADBEEFu)
                        << way.name << ": wrote past the end";
                    // One at a time, as the blends after a blend go.
                    for (int k = 0; k < count; ++k) {
                        const double t = w[size_t(offset + k)];
                        const uint32_t a = c[size_t(offset + k + 1)], b = c[size_t(offset + k)];
                        ASSERT_EQ(BlendOne(t, a, b), BlendRgb(t, a, b))
                            << way.name << ": weight " << t << " colours " << a << ", " << b;
                    }
                }
            }
        }
}

namespace {
// A work image whose every view is one flat colour: view v = colour v + 1.
void FlatWork(int W, int H, int n) {
    ASSERT_EQ(ORV_CreateImageFL(kSlotWork, "lenti-work", 0, 0, 3 * W * n, H, 1), 0);
    for (int v = 0; v < n; ++v)
        ORV_FillBox(3 * W * v, 0, 3 * W * (v + 1) - 1, H - 1, (v + 1) * 0x010101,
                    (v + 1) * 0x010101);
    ASSERT_EQ(ORV_CreateImageFL(kSlotOutput, "lenti-display", 0, 0, W, H, 100), 0);
}
int ViewAt(uint32_t pixel, int channel) {
    return int((pixel >> (16 - 8 * channel)) & 0xFF);
}
}  // namespace

TEST_F(Pipeline, StableBandSequenceWeightsAndUntouchedRows) {
    const int W = 20, H = 7, n = 9;
    FlatWork(W, H, n);
    ORV_FillBox(0, 0, W - 1, H - 1, 0xEEEEEE, 0xEEEEEE);
    PipelineContext ctx;
    EXPECT_TRUE(InterlaceStable({.width = W, .height = H, .pitch = 17.357, .views = n}, ctx));
    // Row 0, shifted right by half = 4 sub-pixels: columns 4.. carry the
    // views 0, 1, 1, 2, 2, ... where the band starts are blends with the previous view.
    const int want[] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 0, 0, 1};
    ORV_SelectImage(kSlotOutput);
    for (int k = 0; k < 20; ++k) {
        const int s = 4 + k;
        const int got = ViewAt(uint32_t(ORV_GetPixel(s / 3, 0)), s % 3);
        // A column where a band boundary falls blends with the previous view.
        double t = -1, b = 17.357 / 9;
        while (int(std::trunc(b)) < k) b += 17.357 / 9;
        if (int(std::trunc(b)) == k && k > 0) t = b - std::trunc(b);
        if (t < 0) {
            EXPECT_EQ(got, want[k] + 1) << k;
        } else {
            // Blended: (1 - t) * this view + t * the previous one, truncated.
            EXPECT_EQ(got, int((1 - t) * (want[k] + 1) + t * (want[k - 1] + 1))) << k;
        }
    }
    // Sub-pixels left of half + 3r stay; rows from 3R on are never written.
    EXPECT_EQ(ORV_GetPixel(0, 0), 0xEEEEEE);
    EXPECT_EQ(ORV_GetPixel(3, 6), 0xEEEEEE);
}

TEST_F(Pipeline, StableWeightsOfTheFirstBandStarts) {
    // The weights themselves: 0.9286, 0.8571, 0.7857 at columns 1, 3, 5.
    const double q = 17.357 / 9;
    double b = q;
    std::vector<double> t;
    for (int k = 1; t.size() < 3; ++k)
        if (k >= int(std::trunc(b))) t.push_back(b - std::trunc(b)), b += q;
    EXPECT_NEAR(t[0], 0.9286, 1e-4);
    EXPECT_NEAR(t[1], 0.8571, 1e-4);
    EXPECT_NEAR(t[2], 0.7857, 1e-4);
}

TEST_F(Pipeline, SmallHeightsPitchZeroAndBata) {
    PipelineContext ctx;
    LentiParams p{.width = 6, .height = 2, .pitch = 5, .views = 3};  // H < 3: nothing written
    FlatWork(6, 2, 3);
    ORV_FillBox(0, 0, 5, 1, 0x123456, 0x123456);
    EXPECT_FALSE(InterlaceStable(p, ctx));
    InterlaceBata(p, ctx);
    ORV_SelectImage(kSlotOutput);
    EXPECT_EQ(ORV_GetPixel(2, 1), 0x123456);
    ORV_DestroyImage(kSlotWork);
    ORV_DestroyImage(kSlotOutput);

    p.height = 3;
    p.pitch = 0;  // every column its own band, no blending weight
    FlatWork(6, 3, 3);
    InterlaceStable(p, ctx);
    ORV_SelectImage(kSlotOutput);
    EXPECT_EQ(ViewAt(uint32_t(ORV_GetPixel(0, 0)), 1), 1);  // column 1 (half = 1 shifted): view 0
    EXPECT_EQ(ViewAt(uint32_t(ORV_GetPixel(0, 0)), 2), 2);  // then view 1
    EXPECT_EQ(ViewAt(uint32_t(ORV_GetPixel(1, 0)), 0), 3);

    p.pitch = 5;
    InterlaceBata(p, ctx);
    // Row 1 starts with one black sub-pixel, row 2 with two.
    EXPECT_EQ(ViewAt(uint32_t(ORV_GetPixel(0, 1)), 0), 0);
    EXPECT_EQ(ViewAt(uint32_t(ORV_GetPixel(0, 2)), 0), 0);
    EXPECT_EQ(ViewAt(uint32_t(ORV_GetPixel(0, 2)), 1), 0);
    EXPECT_NE(ViewAt(uint32_t(ORV_GetPixel(0, 0)), 0), 0);
}

TEST_F(Pipeline, ResampleReadsBlackOutsideTheDisplay) {
    ASSERT_EQ(ORV_CreateImageFL(kSlotDisplay, "display", 0, 0, 320 * 3, 240, 10), 0);
    ORV_FillBox(0, 0, 959, 239, 0x00FF00, 0x00FF00);
    ASSERT_EQ(ORV_CreateImageFL(kSlotWork, "lenti-work", 0, 0, 36, 6, 100), 0);
    PipelineContext ctx;
    // A too large scale walks past the display's right edge.
    ResampleViews({.width = 4, .height = 6, .views = 3, .xScale = 32, .yScale = 50}, ctx);
    ORV_SelectImage(kSlotWork);
    EXPECT_EQ(ORV_GetPixel(0, 0), 0x00FF00);
    EXPECT_EQ(ORV_GetPixel(35, 0), 0);  // column 35 * 32 lies beyond 960
    EXPECT_EQ(ORV_GetPixel(0, 5), 0);   // row 5 * 50 lies below 240
}

TEST_F(Pipeline, FastResampleEqualsThePlainOne) {
    std::srand(7);
    struct Size {
        int W, H, n;
    } sizes[] = {{800, 480, 9}, {37, 11, 3}, {100, 250, 5}, {13, 7, 7}};
    PipelineContext ctx;  // one for all sizes, as a caller keeps it
    for (const auto& c : sizes) {
        const LentiParams p =
            WithDerivedScales({.width = c.W, .height = c.H, .views = c.n, .slotWidth = 320});
        ASSERT_EQ(ORV_CreateImageFL(kSlotDisplay, "display", 0, 0, 320 * c.n, 240, 1), 0);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320 * c.n; ++x) ORV_PutPixel(x, y, std::rand() & 0xFFFFFF);
        ASSERT_EQ(ORV_CreateImageFL(kSlotWork, "lenti-work", 0, 0, 3 * c.W * c.n, c.H, 1), 0);
        ResampleViewsPlain(p);
        std::vector<uint32_t> plain(
            imageTable[kSlotWork].bitmap->row32(0),
            imageTable[kSlotWork].bitmap->row32(0) + size_t(3 * c.W * c.n) * c.H);
        ClearImage(kSlotWork);
        ResampleViews(p, ctx);
        std::vector<uint32_t> fast(
            imageTable[kSlotWork].bitmap->row32(0),
            imageTable[kSlotWork].bitmap->row32(0) + size_t(3 * c.W * c.n) * c.H);
        EXPECT_EQ(plain, fast) << c.W << "x" << c.H << " n " << c.n;
        ORV_DestroyImage(kSlotWork);
        ORV_DestroyImage(kSlotDisplay);
    }
}

TEST_F(Pipeline, FastInterlacersEqualThePlainOnes) {
    struct Interlacer {
        const char* name;
        bool (*fast)(const LentiParams&, PipelineContext&);
        bool (*plain)(const LentiParams&, PipelineContext&);
    } interlacers[] = {{"stable", InterlaceStable, InterlaceStablePlain},
                       {"bata", InterlaceBata, InterlaceBataPlain}};
    for (const Interlacer& il : interlacers) {
        // Each kept over all rounds: tables grown for one size serve the next.
        PipelineContext fastTables, plainTables;
        std::srand(11);
        for (int round = 0; round < 48; ++round) {
            // Heights from 0 up past the point where both cores share the rows;
            // the last rounds' rows run through many full vectors.
            const int W = round < 40 ? 1 + std::rand() % 50 : 100 + std::rand() % 700,
                      H = std::rand() % (round < 20 ? 30 : 90), n = 3 + 2 * (std::rand() % 5);
            const double pitches[] = {17.357, 0.0, 1.0, 5.5, 40.0, 0.3, -2.5, 9.0};
            const double P = pitches[round % 8] + (round >= 8 ? (std::rand() % 1000) / 100.0 : 0);
            const LentiParams p{.width = W, .height = H, .pitch = P, .views = n};
            const int workW =
                3 * W * n + (round % 3 == 0 ? -5 : 0);  // sometimes narrower than it should be
            ASSERT_EQ(ORV_CreateImageFL(kSlotWork, "lenti-work", 0, 0, std::max(1, workW),
                                        std::max(1, H), 1),
                      0);
            for (unsigned y = 0; y < currentView.height; ++y)
                for (unsigned x = 0; x < currentView.width; ++x)
                    ORV_PutPixel(int(x), int(y), std::rand() & 0xFFFFFF);
            ASSERT_EQ(ORV_CreateImageFL(kSlotOutput, "lenti-display", 0, 0, W, std::max(1, H), 1),
                      0);
            std::vector<uint32_t> start(size_t(W) * size_t(std::max(1, H)));
            for (auto& p : start) p = uint32_t(std::rand()) & 0xFFFFFF;
            uint32_t* px = reinterpret_cast<uint32_t*>(imageTable[kSlotOutput].bitmap->data());
            std::copy(start.begin(), start.end(), px);
            il.plain(p, plainTables);
            std::vector<uint32_t> plain(px, px + start.size());
            for (const auto& way : EachLanesWay{}) {
                UseRowLanes(way.lanes);
                std::copy(start.begin(), start.end(), px);
                il.fast(p, fastTables);
                std::vector<uint32_t> fast(px, px + start.size());
                size_t firstDiff = plain.size();
                for (size_t i = 0; i < plain.size(); ++i)
                    if (plain[i] != fast[i]) {
                        firstDiff = i;
                        break;
                    }
                EXPECT_EQ(firstDiff, plain.size())
                    << il.name << ", " << way.name << ": W " << W << " H " << H << " n " << n
                    << " pitch " << P << ": first difference at x " << firstDiff % size_t(W)
                    << " y " << firstDiff / size_t(W);
            }
            ORV_DestroyImage(kSlotOutput);
            ORV_DestroyImage(kSlotWork);
        }
    }
}

TEST_F(Pipeline, OutputWithoutTheWorkImageEqualsThePlainWay) {
    // The live way reads "display" through the column table straight into
    // the output: the same bytes as resampling the whole work image and
    // interlacing it, each the per-pixel reference.
    struct Case {
        int W, H, n;
        double pitch, xStretch = 1, yStretch = 1;  // the derived scales times these
    } cases[] = {
        {640, 361, 9, 17.357},         // the live defaults; the last row block is partial
        {333, 120, 9, 17.357},         // odd width
        {101, 95, 5, -3.3},            // negative pitch: negative weights, clamped channels
        {64, 48, 7, 0.6},              // pitch below 1: every band blends, one after the other
        {97, 40, 3, 4.5},              // two marks in a row now and then
        {50, 2, 3, 5.0},               // no row block at all
        {7, 31, 11, 60.0},             // lenses wider than the output
        {211, 60, 5, 17.357, 1.7, 5},  // columns and rows past the display's: black
        {90, 30, 3, 17.357, -1.0, 1},  // columns before the display's: black
    };
    for (const bool bata : {false, true})
        for (const Case& c : cases) {
            LentiParams p = WithDerivedScales(
                {.width = c.W, .height = c.H, .pitch = c.pitch, .views = c.n, .slotWidth = 320});
            p.interlacer = bata ? Interlacer::Bata : Interlacer::Stable;
            p.xScale *= c.xStretch;
            p.yScale *= c.yStretch;
            std::srand(c.W * 7 + c.H);
            ASSERT_EQ(ORV_CreateImageFL(kSlotDisplay, "display", 0, 0, 320 * c.n, 240, 1), 0);
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320 * c.n; ++x) ORV_PutPixel(x, y, std::rand() & 0xFFFFFF);
            ASSERT_EQ(ORV_CreateImageFL(kSlotWork, "lenti-work", 0, 0, 3 * c.W * c.n, c.H, 1), 0);
            ASSERT_EQ(ORV_CreateImageFL(kSlotOutput, "lenti-display", 0, 0, c.W, c.H, 1), 0);
            std::vector<uint32_t> start(size_t(c.W) * size_t(c.H));
            for (auto& px : start) px = uint32_t(std::rand()) & 0xFFFFFF;
            uint32_t* px = reinterpret_cast<uint32_t*>(imageTable[kSlotOutput].bitmap->data());
            std::copy(start.begin(), start.end(), px);
            PipelineContext plainTables, fastTables;
            ResampleViewsPlain(p);
            if (bata)
                InterlaceBataPlain(p, plainTables);
            else
                InterlaceStablePlain(p, plainTables);
            const std::vector<uint32_t> plain(px, px + start.size());
            for (const auto& way : EachLanesWay{}) {
                UseRowLanes(way.lanes);
                std::copy(start.begin(), start.end(), px);
                ClearImage(kSlotWork);
                EXPECT_NE(InterlaceWithoutWorkImage(p, fastTables), DirectOutput::Refused);
                const std::vector<uint32_t> fast(px, px + start.size());
                EXPECT_TRUE(plain == fast)
                    << (bata ? "bata" : "stable") << ", " << way.name << ": " << c.W << " x " << c.H
                    << ", " << c.n << " views, pitch " << c.pitch;
            }
            for (int s : {kSlotOutput, kSlotWork, kSlotDisplay}) ORV_DestroyImage(s);
        }
}

TEST_F(Pipeline, FastViewSynthesisEqualsThePlainOne) {
    std::srand(5);
    // The last two rounds take the largest shift: with 171 views the outer
    // ones move by up to 10.8 million columns (v times the step overflows
    // int arithmetic, and a gap loop over all of them would never end).
    for (int round = 0; round < 14; ++round) {
        const int n = round == 13 ? 171 : 3 + 2 * (round % 4);
        const int shift = round >= 12 ? kMaxShift : (round * 37) % 200;
        const LentiParams p{.views = n, .shift = shift};
        const int style = round % 3;
        Views(
            [style](int x, int y) {
                if (style == 0) return std::rand() & 0xFF;
                if (style == 1) return (x / 40 + y / 30) % 2 ? 200 : 10;
                return (x * 3 + y) % 256;
            },
            n);
        // Start from the same noise in both runs: columns no write reaches keep it.
        std::vector<uint32_t> start(size_t(320 * n) * 240);
        for (auto& p : start) p = uint32_t(std::rand()) & 0xFFFFFF;
        uint32_t* px = reinterpret_cast<uint32_t*>(imageTable[kSlotDisplay].bitmap->data());
        std::copy(start.begin(), start.end(), px);
        SynthesiseViewsPlain(p);
        std::vector<uint32_t> plain(px, px + start.size());
        std::copy(start.begin(), start.end(), px);
        SynthesiseViews(p);
        std::vector<uint32_t> fast(px, px + start.size());
        EXPECT_TRUE(plain == fast) << "round " << round << " n " << n << " shift " << shift;
        for (int s : {kSlotDisplay, kSlotDepth, kSlotBasepic}) ORV_DestroyImage(s);
    }
}

TEST_F(Pipeline, TheLiveSettingsTravelAsOneValue) {
    const auto saved = std::make_tuple(out_width, out_height, pitch, view_num, shift_max, bata_mode,
                                       slot_width, x_scale, y_scale);
    out_width = 640, out_height = 360, pitch = 20.5, view_num = 11, shift_max = 33,
    bata_mode = true;
    slot_width = 300, x_scale = 0.25, y_scale = 0.75;
    const LentiParams p = CurrentLentiParams();
    std::tie(out_width, out_height, pitch, view_num, shift_max, bata_mode, slot_width, x_scale,
             y_scale) = saved;
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
    EXPECT_EQ(p.pitch, 20.5);
    EXPECT_EQ(p.views, 11);
    EXPECT_EQ(p.shift, 33);
    EXPECT_EQ(p.interlacer, Interlacer::Bata);
    EXPECT_EQ(p.slotWidth, 300);
    EXPECT_EQ(p.xScale, 0.25);  // the program's own scales, not derived
    EXPECT_EQ(p.yScale, 0.75);
}
