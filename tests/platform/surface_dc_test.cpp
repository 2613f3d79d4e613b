/*
 * Tests Surface creation and the Dc drawing routines by building tiny surfaces, drawing into them
 * through Dc objects and comparing every resulting pixel in row-major order. The copy and stretch
 * tests cover clipping, palette conversion from 8-bit sources, copies that overlap within one
 * surface, and mirroring by negative extents. The large stretch test recomputes the expected
 * nearest-neighbour map on its own, including both origins and the clip rectangle, and checks
 * every target pixel against it. The remaining tests cover halftone averaging, fills and inversion
 * on 8-bit and 32-bit targets, bottom-up 24-bit export, and drawing through a shared DcTarget
 * after its surface is cleared.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dc.h"
#include "platform/surface.h"

using namespace plat;

namespace {

// Fills a new 32-bit surface row by row, left to right, from px; pixels past the end of the list
// get 0, so make32(3, 2, {}) is all black. w, h must be sizes that create accepts.
std::unique_ptr<Surface> make32(int w, int h, std::initializer_list<uint32_t> px) {
    auto s = Surface::create(w, h, 32);
    auto it = px.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s->row32(y)[x] = it != px.end() ? *it++ : 0;
    return s;
}

// Reads pixels in the same row-major order make32 writes them, so expected vectors read like the
// initializer lists.
std::vector<uint32_t> pixels(const Surface& s) {
    std::vector<uint32_t> v;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) v.push_back(s.colorAt(x, y));
    return v;
}

}  // namespace

TEST(Surface, RejectsBadSizesBeforeAllocating) {
    EXPECT_EQ(Surface::create(0, 10, 32), nullptr);
    EXPECT_EQ(Surface::create(10, -1, 32), nullptr);
    EXPECT_EQ(Surface::create(10, 10, 24), nullptr);
    // 2^20 x 2^20 is 2^40 pixels; create must refuse it before trying to allocate.
    EXPECT_EQ(Surface::create(1 << 20, 1 << 20, 32), nullptr);
    auto s = Surface::create(5, 3, 8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->stride(), 8);  // 8-bit rows padded to 4 bytes
}

TEST(Dc, CopyBlockClipsAndConvertsEightBit) {
    auto src = Surface::create(2, 2, 8);
    src->palette[1] = 0x112233;
    src->palette[2] = 0xABCDEF;
    src->row8(0)[0] = 1;
    src->row8(0)[1] = 2;
    src->row8(1)[0] = 2;
    src->row8(1)[1] = 1;
    auto dst = make32(3, 2, {});
    Dc d(dst.get()), s(src.get());
    // The target is 3 x 2, so the 5 x 5 block at x = 1 is cut to the 2 x 2 source and target
    // columns 1 and 2; indices 1 and 2 become the palette colours, and column 0 stays 0.
    copyBlock(d, 1, 0, 5, 5, s, 0, 0);  // larger than both: clipped
    EXPECT_EQ(pixels(*dst), (std::vector<uint32_t>{0, 0x112233, 0xABCDEF, 0, 0xABCDEF, 0x112233}));
}

TEST(Dc, CopyWithinOneSurfaceHandlesOverlap) {
    auto s = make32(1, 4, {1, 2, 3, 4});
    Dc d(s.get());
    // Rows 0..2 go onto rows 1..3. A plain top-down copy would smear row 0 into {1,1,1,1}, so
    // {1,1,2,3} shows the rows are copied in an order that reads each one before overwriting it.
    copyBlock(d, 0, 1, 1, 3, d, 0, 0);  // scroll down by one row
    EXPECT_EQ(pixels(*s), (std::vector<uint32_t>{1, 1, 2, 3}));
    copyBlock(d, 0, 0, 1, 3, d, 0, 1);  // and back up
    EXPECT_EQ(pixels(*s), (std::vector<uint32_t>{1, 2, 3, 3}));
}

TEST(Dc, StretchNearestAndMirrored) {
    auto src = make32(2, 1, {0xAA, 0xBB});
    struct Case {
        int w, h, sw;
        std::vector<uint32_t> want;
    } cases[] = {
        {4, 1, 2, {0xAA, 0xAA, 0xBB, 0xBB}},    // doubled
        {-4, 1, 2, {0xBB, 0xBB, 0xAA, 0xAA}},   // mirrored by the target extent
        {4, 1, -2, {0xBB, 0xBB, 0xAA, 0xAA}},   // mirrored by the source extent
        {-4, 1, -2, {0xAA, 0xAA, 0xBB, 0xBB}},  // both: not mirrored
        {1, 1, 2, {0xAA}},                      // shrunk: first of the span
    };
    for (const auto& c : cases) {
        auto dst = Surface::create(std::abs(c.w), 1, 32);
        Dc d(dst.get()), s(src.get());
        // A negative target width anchors at the right-most column (abs(w) - 1 = 3) and draws
        // leftward; a negative source width starts at source column 1.
        const int x = c.w < 0 ? std::abs(c.w) - 1 : 0;
        const int sx = c.sw < 0 ? 1 : 0;
        stretchBlock(d, x, 0, c.w, c.h, s, sx, 0, c.sw, 1);
        EXPECT_EQ(pixels(*dst), c.want) << c.w << " " << c.sw;
    }
}

// Whole pictures, clipped by the surface and the clip rectangle, with both
// origins and mirrored: every target pixel is the source pixel of the
// nearest-neighbour map, every other pixel untouched.
TEST(Dc, StretchNearestClippedAndShifted) {
    auto src = Surface::create(13, 7, 32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) src->row32(y)[x] = 0xFF000000u | uint32_t(y * 256 + x + 1);
    struct Case {
        int x, y, w, h;  // target rectangle, in the target Dc's coordinates
        int sx, sy, sw, sh;
        Point dstOrg, srcOrg;
        Rect clip;
    } cases[] = {
        {0, 0, 40, 30, 0, 0, 13, 7, {0, 0}, {0, 0}, Rect::xywh(0, 0, 40, 30)},    // enlarged
        {-5, 3, 25, 17, 2, 1, 9, 5, {0, 0}, {0, 0}, Rect::xywh(0, 0, 40, 30)},    // off the left
        {30, -4, 20, 12, 0, 0, 13, 7, {0, 0}, {0, 0}, Rect::xywh(0, 0, 40, 30)},  // off right, top
        {3, 2, 7, 4, 0, 0, 13, 7, {0, 0}, {0, 0}, Rect::xywh(0, 0, 40, 30)},      // shrunk
        {24, 20, -20, -15, 1, 1, 11, 5, {0, 0}, {0, 0}, Rect::xywh(0, 0, 40, 30)},  // mirrored
        {2, 1, 30, 20, 10, 4, -8, -3, {0, 0}, {0, 0}, Rect::xywh(0, 0, 40, 30)},  // source mirrored
        {0, 0, 30, 20, 0, 0, 10, 5, {6, 4}, {2, 1}, Rect::xywh(0, 0, 40, 30)},    // origins
        {0, 0, 40, 30, 0, 0, 13, 7, {0, 0}, {0, 0}, Rect::xywh(7, 5, 19, 11)},    // clip rectangle
        {-3, -2, 45, 34, 0, 0, 13, 7, {5, -3}, {0, 0}, Rect::xywh(4, 2, 30, 25)},  // all of them
    };
    for (const auto& c : cases) {
        auto dst = Surface::create(40, 30, 32);
        dst->fill(0x123456);
        Dc d(dst.get()), s(src.get());
        d.origin = c.dstOrg, d.clip = c.clip;
        s.origin = c.srcOrg;
        stretchBlock(d, c.x, c.y, c.w, c.h, s, c.sx, c.sy, c.sw, c.sh);
        // The map: target index i of n covers source index i m / n (from
        // the other end where exactly one extent is negative).
        auto source = [](int i, int n, int s0, int sn) {
            // Example, the shrunk case: n = 7, m = 13, i = 6 gives j = 6 * 13 / 7 = 11. Mirrored
            // case: n = -20, sn = 11, s0 = 1, i = 0 gives 1 + (11 - 1 - 0) = 11.
            const int m = std::abs(sn), j = i * m / std::abs(n);
            const int first = sn > 0 ? s0 : s0 + sn + 1;
            return first + (((n < 0) != (sn < 0)) ? m - 1 - j : j);
        };
        // x0 is the left-most covered column in surface coordinates: for x = 24 and w = -20 it is
        // 24 - 20 + 1 = 5, plus the target origin.
        const int x0 = (c.w > 0 ? c.x : c.x + c.w + 1) + c.dstOrg.x;
        const int y0 = (c.h > 0 ? c.y : c.y + c.h + 1) + c.dstOrg.y;
        int changed = 0;
        for (int ty = 0; ty < 30; ++ty)
            for (int tx = 0; tx < 40; ++tx) {
                const int ix = tx - x0, iy = ty - y0;
                uint32_t want = 0x123456;
                if (ix >= 0 && ix < std::abs(c.w) && iy >= 0 && iy < std::abs(c.h) &&
                    c.clip.contains({tx, ty})) {
                    const int px = source(ix, c.w, c.sx, c.sw) + c.srcOrg.x;
                    const int py = source(iy, c.h, c.sy, c.sh) + c.srcOrg.y;
                    if (px >= 0 && px < 13 && py >= 0 && py < 7) want = src->colorAt(px, py);
                }
                changed += want != 0x123456;
                ASSERT_EQ(dst->colorAt(tx, ty), want)
                    << "case " << (&c - cases) << " at " << tx << "," << ty;
            }
        // Each case must draw at least one pixel; otherwise a drawing call that does nothing would
        // pass.
        EXPECT_GT(changed, 0) << "case " << (&c - cases);
    }
}

TEST(Dc, HalftoneAveragesTheSourceArea) {
    auto src = make32(
        4, 2, {0x000000, 0x0000FF, 0x00FF00, 0x00FF00, 0x000000, 0x0000FF, 0xFF0000, 0xFF0000});
    auto dst = Surface::create(2, 1, 32);
    Dc d(dst.get()), s(src.get());
    d.stretchMode = StretchMode::Halftone;
    stretchBlock(d, 0, 0, 2, 1, s, 0, 0, 4, 2);
    // Each target pixel covers a 2 x 2 block. Left: blue is (0 + 255 + 0 + 255) / 4 = 127.5,
    // rounded to 0x80. Right: red and green are each (0 + 0 + 255 + 255) / 4, giving 0x808000.
    EXPECT_EQ(dst->colorAt(0, 0), 0x000080u);  // (0 + 255 + 0 + 255) / 4, rounded
    EXPECT_EQ(dst->colorAt(1, 0), 0x808000u);
}

TEST(Dc, FillInvertAndEightBitTargets) {
    auto s = Surface::create(3, 1, 8);
    s->palette[0] = 0x000000;
    s->palette[7] = 0xFF0000;
    s->palette[9] = 0xFE0101;
    Dc d(s.get());
    d.brush = 0xFF0000;
    // The brush matches palette entry 7 exactly, so 7 is written rather than the near entry 9;
    // pixel 2 lies outside the 2 x 1 fill and keeps index 0.
    patternFill(d, 0, 0, 2, 1);
    EXPECT_EQ(s->row8(0)[0], 7);
    EXPECT_EQ(s->row8(0)[2], 0);
    invertRect(d, {0, 0, 1, 1});
    // On an 8-bit target inversion flips the bits of the index (7 ^ 0xFF = 0xF8), not of the
    // palette colour.
    EXPECT_EQ(s->row8(0)[0], 7 ^ 0xFF);

    auto t = make32(2, 1, {0x123456, 0});
    Dc dt(t.get());
    invertRect(dt, {0, 0, 1, 1});
    // On a 32-bit target the colour bits are flipped: 0x123456 ^ 0xFFFFFF = 0xEDCBA9.
    EXPECT_EQ(t->colorAt(0, 0), 0xEDCBA9u);
}

TEST(Dc, ExportsBottomUpRowsPaddedToFourBytes) {
    auto s = make32(1, 2, {0x010203, 0x040506});
    size_t n = 0;
    auto b = exportBottomUp24(*s, &n);
    // Each 3-byte row is padded to 4 bytes, so two rows take 8 bytes. The bottom row comes first,
    // as B, G, R (6, 5, 4), then the top row (3, 2, 1).
    ASSERT_EQ(n, 8u);
    const uint8_t want[8] = {6, 5, 4, 0, 3, 2, 1, 0};
    EXPECT_EQ(std::memcmp(b.get(), want, 8), 0);
}

TEST(Dc, WindowTargetSurvivesItsSurfaceGoing) {
    auto s = make32(2, 2, {});
    auto target = std::make_shared<DcTarget>();
    target->surface = s.get();
    // The rectangle is left, top, right, bottom, so {1, 0, 2, 2} covers column 1 only.
    target->clip = {1, 0, 2, 2};  // only the right column
    Dc d;
    d.target = target;
    fillRect(d, {0, 0, 2, 2}, 0xFFFFFF);
    EXPECT_EQ(pixels(*s), (std::vector<uint32_t>{0, 0xFFFFFF, 0, 0xFFFFFF}));
    target->surface = nullptr;  // the window went away
    // With the surface gone, both calls must return without drawing; the test passes if they do
    // not crash.
    fillRect(d, {0, 0, 2, 2}, 0x111111);
    textOut(d, 0, 0, std::string_view("x"));
}
