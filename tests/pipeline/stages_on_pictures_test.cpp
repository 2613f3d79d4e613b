// Every stage of the pipeline on pictures in plain memory, in a binary that
// starts no framework and has no image table: the stages must take what
// they need as arguments. The pictures' rows are wider than their pixels
// (a stride with a pad) and the pads must come out untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pipeline/depth.h"
#include "pipeline/depth_colour.h"
#include "pipeline/exact_interlacer.h"
#include "pipeline/pipeline.h"

namespace {

constexpr uint32_t kPad = 0xA5A5A5A5u;  // never a pixel: bits 24-31 set

// A w x h picture with `pad` words after each row, pixels from `fill`.
struct Owned {
    // Height rows of stride words each. The constructor first sets every word to kPad and then
    // overwrites only the first w words of each row, so the pad words at the end of each row stay
    // kPad unless a stage writes past the pixels.
    std::vector<uint32_t> words;
    int w, h;
    // Words per row, width + pad: the 320-wide base with pad 7 has stride 327, so row y starts at
    // word y * 327 and its pad is words 320 to 326 of that row.
    size_t stride;
    Owned(int width, int height, int pad, uint32_t fill = 0)
        : words(size_t(width + pad) * size_t(height), kPad),
          w(width),
          h(height),
          stride(size_t(width + pad)) {
        for (int y = 0; y < h; ++y) std::fill_n(words.data() + size_t(y) * stride, w, fill);
    }
    // Points the stages at words and passes the row length in words as the stride, so they work on
    // the same padded rows that padsKept and pixels later read.
    Picture picture() { return {words.data(), w, h, stride}; }
    uint32_t at(int x, int y) const { return words[size_t(y) * stride + size_t(x)]; }
    // Masks each rand() to its low 24 bits, so no pixel can equal kPad, whose top byte is set; the
    // pad words are not touched.
    void random() {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                words[size_t(y) * stride + size_t(x)] = uint32_t(std::rand()) & 0xFFFFFFu;
    }
    // True only if every word from column w to stride - 1 of every row still holds kPad; with pad
    // 0 there are no such words and it returns true.
    bool padsKept() const {
        for (int y = 0; y < h; ++y)
            for (size_t x = size_t(w); x < stride; ++x)
                if (words[size_t(y) * stride + x] != kPad) return false;
        return true;
    }
    // The pixels only, row after row.
    std::vector<uint32_t> pixels() const {
        // The pad words are left out, so two pictures can be compared pixel for pixel with vector
        // equality.
        std::vector<uint32_t> out;
        for (int y = 0; y < h; ++y)
            out.insert(out.end(), words.begin() + ptrdiff_t(size_t(y) * stride),
                       words.begin() + ptrdiff_t(size_t(y) * stride + size_t(w)));
        return out;
    }
};

// A base picture and a depth of steps (larger = nearer) in grey words.
struct Scene {
    // Different pads, 7 words for the base and 3 for the depth, so a stage that used one picture's
    // stride for the other would read the wrong pixels.
    Owned base{320, 240, 7}, depth{320, 240, 3};
    Scene() {
        // A fixed seed gives every Scene the same base picture, so a failing case repeats from run
        // to run.
        std::srand(11);
        base.random();
        // The depth steps every 40 columns and 60 rows: at x = 85, y = 130 it is (2 * 13 + 2 * 7)
        // % 100 = 40, stored as the grey word 40 * 0x010101 = 0x282828.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                depth.words[size_t(y) * depth.stride + size_t(x)] =
                    uint32_t((x / 40 * 13 + y / 60 * 7) % 100) * 0x010101u;
    }
};

// Sets only the fields the tests vary and leaves the rest to WithDerivedScales, so every test
// builds its parameters the same way.
LentiParams Params(int W, int H, double pitch, int n, Interlacer il) {
    LentiParams p;
    p.width = W;
    p.height = H;
    p.pitch = pitch;
    p.views = n;
    p.interlacer = il;
    return WithDerivedScales(p);
}

}  // namespace

TEST(StagesOnPictures, GreyConversionAndDepthByEachMethod) {
    // A textured pair, the left picture the right moved 6 pixels right: both
    // methods find 6 over most of the picture.
    std::srand(5);
    // The texture is 10 columns wider than the pictures, so right can read 6 columns past the last
    // pixel: x + 6 is at most 325, inside the 330 columns.
    std::vector<uint8_t> texture(330 * 240);
    for (auto& t : texture) t = uint8_t(std::rand());
    // Three bytes a pixel, all three set to the same texture byte, so each picture is already
    // grey.
    std::vector<uint8_t> left(320 * 240 * 3), right(left.size());
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            for (int c = 0; c < 3; ++c) {
                left[(size_t(y) * 320 + size_t(x)) * 3 + size_t(c)] =
                    texture[size_t(y) * 330 + size_t(x)];
                right[(size_t(y) * 320 + size_t(x)) * 3 + size_t(c)] =
                    texture[size_t(y) * 330 + size_t(x) + 6];
            }
    // Each method gets fresh images from CreateDepthImages, which are released at the end of the
    // same iteration.
    for (const DepthMethod method : {DepthMethod::Bt, DepthMethod::Sgm}) {
        DepthImages d;
        ASSERT_TRUE(CreateDepthImages(&d));
        d.method = method;
        d.smooth = true;  // the smoothing runs on the same values
        ComputeDepth(&d, left.data(), right.data());
        // Counts pixels in columns 40 to 299 whose disparity is exactly 6. The bar is 80% of 240 *
        // 260 = 62400 pixels, so more than 49920 must hit.
        int six = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 40; x < 300; ++x)
                six +=
                    ImageBytes(
                        d.disparity)[size_t(y) * size_t(ImageStride(d.disparity)) + size_t(x)] == 6;
        EXPECT_GT(six, 240 * 260 * 8 / 10) << (method == DepthMethod::Bt ? "bt" : "sgm");
        // The words the views read: colour as 0x00RRGGBB, grey as g * 0x010101.
        std::vector<uint32_t> base(320 * 240), grey(320 * 240);
        BgrToPixels(left.data(), base.data());
        GreyToPixels(grey.data(), ImageBytes(d.disparity));
        // left[15] is the first byte of pixel 5; since all three channels are equal, pixel 5's
        // word is that byte times 0x010101.
        EXPECT_EQ(base[5], uint32_t(left[15]) * 0x010101u);
        EXPECT_EQ(grey[size_t(100) * 320 + 160],
                  uint32_t(ImageBytes(
                      d.disparity)[size_t(100) * size_t(ImageStride(d.disparity)) + 160]) *
                      0x010101u);
        ReleaseDepthImages(&d);
    }
}

// The output holds n views side by side, 320 columns each, with 5 pad words per row; fast and
// plain must agree on every pixel and keep every pad.
TEST(StagesOnPictures, ViewSynthesisFastEqualsPlain) {
    Scene s;
    for (const int n : {3, 9}) {
        const LentiParams lp = Params(400, 240, 17.357, n, Interlacer::Stable);
        // Both outputs start from the same fill, so any pixel a synthesiser leaves unwritten still
        // compares equal.
        Owned plain(320 * n, 240, 5, 0x123456), fast(320 * n, 240, 5, 0x123456);
        SynthesiseViewsPlain(lp, s.base.picture(), s.depth.picture(), plain.picture());
        SynthesiseViews(lp, s.base.picture(), s.depth.picture(), fast.picture());
        EXPECT_EQ(fast.pixels(), plain.pixels()) << n << " views";
        EXPECT_TRUE(plain.padsKept() && fast.padsKept()) << n << " views";
        // The centre view is the base picture itself.
        EXPECT_EQ(fast.at(320 * (n / 2) + 17, 30), s.base.at(17, 30));
    }
    // No display: nothing written and nothing read past.
    SynthesiseViews(Params(400, 240, 17.357, 9, Interlacer::Stable), s.base.picture(),
                    s.depth.picture(), Picture{});
}

// For each case and interlacer, the work picture is made by the plain and the fast resampler. It
// is then interlaced plain, fast, straight from the display, and in bands of work rows, and all
// must equal the plain output.
TEST(StagesOnPictures, ResamplingAndBothInterlacersFastEqualPlain) {
    Scene s;
    // The cases include a negative pitch, a pitch below one, and sizes such as 101 x 95 that are
    // not multiples of 3.
    struct Case {
        int W, H, n;
        double pitch;
    } cases[] = {{400, 240, 9, 17.357}, {101, 95, 5, -3.3}, {64, 48, 7, 0.6}};
    for (const Case& c : cases)
        for (const Interlacer il : {Interlacer::Stable, Interlacer::Bata}) {
            const LentiParams lp = Params(c.W, c.H, c.pitch, c.n, il);
            Owned display(320 * c.n, 240, 3);
            SynthesiseViews(lp, s.base.picture(), s.depth.picture(), display.picture());
            Owned workPlain(3 * c.W * c.n, c.H, 2), workFast(3 * c.W * c.n, c.H, 2);
            ResampleViewsPlain(lp, display.picture(), workPlain.picture());
            // This one context serves ResampleViews, the fast interlacers,
            // InterlaceWithoutWorkImage and the banded run below, while the plain interlacer gets
            // its own.
            PipelineContext ctx;
            ResampleViews(lp, ctx, display.picture(), workFast.picture());
            ASSERT_EQ(workFast.pixels(), workPlain.pixels()) << c.W << " x " << c.H;
            EXPECT_TRUE(workPlain.padsKept() && workFast.padsKept());

            const bool bata = il == Interlacer::Bata;
            // Pad 0 makes each output row exactly W words, the layout the Pixels32 for the bands
            // assumes, since it is given no stride.
            Owned outPlain(c.W, c.H, 0), outFast(c.W, c.H, 0), outDirect(c.W, c.H, 0);
            PipelineContext plainCtx;
            EXPECT_TRUE(
                bata ? InterlaceBataPlain(lp, plainCtx, workPlain.picture(), outPlain.picture())
                     : InterlaceStablePlain(lp, plainCtx, workPlain.picture(), outPlain.picture()));
            EXPECT_TRUE(bata ? InterlaceBata(lp, ctx, workFast.picture(), outFast.picture())
                             : InterlaceStable(lp, ctx, workFast.picture(), outFast.picture()));
            EXPECT_EQ(InterlaceWithoutWorkImage(lp, ctx, display.picture(), outDirect.picture()),
                      DirectOutput::Written);
            const auto want = outPlain.pixels();
            EXPECT_EQ(outFast.pixels(), want) << (bata ? "bata " : "stable ") << c.W;
            EXPECT_EQ(outDirect.pixels(), want) << (bata ? "bata " : "stable ") << c.W;
            // In bands, as the renderer makes large outputs: the work rows
            // straight from the display.
            Owned outBands(c.W, c.H, 0);
            // ResampleColumns sets the length of one work row from the display width, and band row
            // r is stored at r * columns.size().
            std::vector<int> columns;
            ResampleColumns(lp, display.w, &columns);
            std::vector<uint32_t> rows(columns.size() * size_t(c.H / 3 + 1));
            for (int r = 0; r < c.H / 3; ++r)
                ResampleWorkRow(lp, display.picture(), r, rows.data() + size_t(r) * columns.size(),
                                columns);
            PrepareInterlacers(lp, ctx);
            Pixels32 px{outBands.words.data(), c.W, c.H};
            // The banded interlacers fetch work rows through this callback; only rows 0 to H / 3 -
            // 1 are filled, and the Rows calls are given that same range.
            const WorkRowFn row = [&](int r) { return rows.data() + size_t(r) * columns.size(); };
            if (bata)
                InterlaceBataRows(lp, ctx, row, int(columns.size()), px, 0, c.H / 3);
            else
                InterlaceStableRows(lp, ctx, row, int(columns.size()), px, 0, c.H / 3);
            EXPECT_EQ(outBands.pixels(), want) << "bands, " << (bata ? "bata " : "stable ") << c.W;
        }
}

// The exact interlacer with slant, phase, BGR order and reversed views, with and without blending,
// and the print interlacer in both orientations, each fast against plain on the same views.
TEST(StagesOnPictures, ExactInterlacerAndPrintsFastEqualPlain) {
    Scene s;
    const int n = 7;
    LentiParams lp = Params(333, 201, 12.5, n, Interlacer::Exact);
    lp.slant = 0.75;
    lp.phase = 3.5;
    lp.bgr = true;
    lp.reverseViews = true;
    Owned display(320 * n, 240, 9);
    SynthesiseViews(lp, s.base.picture(), s.depth.picture(), display.picture());
    // The views are cut from the display once and serve the plain exact interlacer and both print
    // runs.
    const ViewPictures views = ViewsSideBySide(lp, display.picture());
    for (const bool blend : {false, true}) {
        // lp is changed in place, so the refused-size check below runs with blend still true.
        lp.blend = blend;
        Owned fast(333, 201, 0), plain(333, 201, 0);
        ASSERT_TRUE(InterlaceExact(lp, display.picture(), fast.picture()));
        // The plain output goes through a Pixels32 with no stride, which matches the Owned only
        // because its pad is 0.
        Pixels32 px{plain.words.data(), 333, 201};
        InterlaceExactPlain(lp, views, px);
        EXPECT_EQ(fast.pixels(), plain.pixels()) << "blend " << blend;
    }
    // An output of another size than the parameters' is refused, untouched.
    Owned wrong(300, 201, 0, 0x777777);
    EXPECT_FALSE(InterlaceExact(lp, display.picture(), wrong.picture()));
    EXPECT_EQ(wrong.at(10, 10), 0x777777u);

    // The horizontal print gets slant 0 and the vertical one 0.2; the fast run is given the full
    // row range 0 to 300, so both must fill the whole output.
    for (const bool horizontal : {false, true}) {
        PrintScreen ps;
        ps.width = 500;
        ps.height = 300;
        ps.pitch = 7.3;
        ps.slant = horizontal ? 0 : 0.2;
        ps.phase = 1.5;
        ps.horizontal = horizontal;
        Owned fast(500, 300, 0), plain(500, 300, 0);
        Pixels32 f{fast.words.data(), 500, 300}, p{plain.words.data(), 500, 300};
        InterlacePrintRows(ps, views, f, 0, 300);
        InterlacePrintPlain(ps, views, p);
        EXPECT_EQ(fast.pixels(), plain.pixels()) << "horizontal " << horizontal;
    }
}

// Byte i is i % 64, so each 64-byte row runs from disparity 0 at the left to 63 at the right.
TEST(StagesOnPictures, DepthColoursFromBytes) {
    std::vector<uint8_t> disparity(64 * 16);
    for (size_t i = 0; i < disparity.size(); ++i) disparity[i] = uint8_t(i % 64);
    // The view has kDepthLegendHeight rows below the 16 map rows, and its stride of 68 words is
    // passed in words.
    Owned view(64, 16 + kDepthLegendHeight, 4);
    DrawDepthColours(disparity.data(), 64, 16, 64, view.words.data(), int(view.stride));
    EXPECT_TRUE(view.padsKept());
    // The nearest and the farthest ends of the map.
    EXPECT_EQ(view.at(0, 0), DepthColourMap()[0]);
    // Column 63 holds disparity 63, the largest here, and must get entry 255, the map's last.
    EXPECT_EQ(view.at(63, 0), DepthColourMap()[255]);
}
