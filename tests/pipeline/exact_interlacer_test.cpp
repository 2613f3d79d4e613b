/*
 * Checks the exact sub-pixel interlacer and the whole-pixel print interlacer in three ways. On
 * random screens and views, the row-range fast path must match the plain reference. On flat-colour
 * views, each sub-pixel or pixel must match the formula recomputed here. For parameters out of
 * range, the problem checks must return a non-empty message. Views owns the buffer its
 * ViewPictures point into, so it must outlive every interlace call made with those pictures.
 */
#include "pipeline/exact_interlacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// n pictures of w x h, each pixel random (or each view one flat colour).
struct Views {
    // All n views lie back to back in one vector; pictures.first points into it, so resizing
    // pixels after construction would leave those pointers dangling.
    std::vector<uint32_t> pixels;
    ViewPictures pictures;
    Views(int n, int w, int h, std::mt19937* rng, const std::vector<uint32_t>& flat = {}) {
        // With flat given, pixel i takes the colour of view i / (w * h); for w 40 and h 30, pixel
        // 1250 belongs to view 1. flat then needs at least n entries. Random pixels keep only the
        // low 24 bits.
        pixels.resize(size_t(n) * size_t(w) * size_t(h));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = flat.empty() ? (*rng)() & 0xFFFFFFu : flat[i / (size_t(w) * size_t(h))];
        for (int v = 0; v < n; ++v)
            pictures.first.push_back(&pixels[size_t(v) * size_t(w) * size_t(h)]);
        pictures.width = w;
        pictures.height = h;
        // Stride counts pixels, so rows are packed with no padding.
        pictures.stride = size_t(w);
    }
};

std::vector<uint32_t> Interlace(const LentiParams& lp, const ViewPictures& v, bool plain) {
    // Both paths start from the same marker value, so a pixel written by one path but not the
    // other shows up as a difference.
    std::vector<uint32_t> out(size_t(lp.width) * size_t(lp.height), 0xDEADBEEFu);
    Pixels32 px{out.data(), lp.width, lp.height};
    // The fast path is given rows 0 to height, the whole screen, so it covers the same rows as the
    // plain one.
    if (plain)
        InterlaceExactPlain(lp, v, px);
    else
        InterlaceExactRows(lp, v, px, 0, lp.height);
    return out;
}

}  // namespace

// The fast rows equal the per-sub-pixel reference on random screens and views.
TEST(ExactInterlacer, FastEqualsPlainOnRandomScreens) {
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 300; ++round) {
        LentiParams lp;
        lp.width = 1 + int(rng() % 70);
        lp.height = 1 + int(rng() % 40);
        // Between 2 and 64 views.
        const int n = 2 + int(rng() % 63);
        // Pitches from a fraction of a sub-pixel to the whole width; slants
        // and phases either round numbers (lens edges exactly on sub-pixels)
        // or anything.
        lp.pitch = std::max(0.05, unit(rng) * 3.0 * lp.width);
        // Every third round rounds the pitch to a whole number of sub-pixels, at least 1.
        if (round % 3 == 0) lp.pitch = std::max(1.0, std::round(lp.pitch));
        // Every fourth round takes a slant that is a multiple of 0.5 from -2 to 2; the others take
        // any slant in -16 to 16.
        lp.slant = round % 4 == 0 ? double(int(rng() % 9) - 4) / 2.0 : (unit(rng) - 0.5) * 32.0;
        lp.phase = round % 5 == 0 ? double(int(rng() % 20) - 10) : (unit(rng) - 0.5) * 200.0;
        lp.bgr = rng() % 2;
        lp.reverseViews = rng() % 2;
        lp.blend = rng() % 3 == 0;
        // Only parameters that ExactProblem accepts (empty message) are compared; a refusal
        // reports the round.
        ASSERT_EQ(ExactProblem(lp, n), "") << round;
        // The view pictures' size is drawn independently of the screen's.
        Views v(n, 1 + int(rng() % 50), 1 + int(rng() % 30), &rng);
        ASSERT_EQ(Interlace(lp, v.pictures, false), Interlace(lp, v.pictures, true))
            << "round " << round << ": " << lp.width << "x" << lp.height << " n " << n << " P "
            << lp.pitch << " slant " << lp.slant << " phase " << lp.phase << " bgr " << lp.bgr
            << " reverse " << lp.reverseViews << " blend " << lp.blend;
    }
}

// Screens people have: each view a flat colour of its own, so every
// sub-pixel must show the channel of the view the formula names, computed
// here from the formula alone (sub-pixels on a view's edge are left out:
// there, the formula's rounding decides).
TEST(ExactInterlacer, EverySubpixelShowsTheViewOfTheFormula) {
    const struct Screen {
        const char* name;
        double pitch, slant, phase;
        int n;
        bool bgr, reverse, blend;
    } screens[] = {
        {"one sub-pixel per row", 17.357, 1.0, 0.0, 9, false, false, false},
        {"one sub-pixel per two rows", 12.5, 0.5, 3.25, 8, false, false, false},
        {"negative slant", 9.1, -1.0, 0.0, 9, false, false, false},
        {"vertical lenses", 6.3, 0.0, 1.5, 2, false, false, false},
        {"bgr panel", 17.357, 1.0, 0.0, 9, true, false, false},
        {"views reversed", 17.357, 1.0, 2.0, 9, false, true, false},
        {"two views", 4.7, 1.0, 0.0, 2, false, false, false},
        {"45 views", 61.3, 1.0 / 3.0, 0.0, 45, false, false, false},
        {"blend", 13.7, 1.0, 0.3, 8, false, false, true},
        {"blend reversed bgr", 13.7, -0.5, 0.3, 5, true, true, true},
    };
    std::mt19937 rng(7);
    for (const Screen& sc : screens) {
        LentiParams lp;
        lp.width = 97;
        lp.height = 53;
        lp.pitch = sc.pitch;
        lp.slant = sc.slant;
        lp.phase = sc.phase;
        lp.bgr = sc.bgr;
        lp.reverseViews = sc.reverse;
        lp.blend = sc.blend;
        std::vector<uint32_t> colour(size_t(sc.n));
        for (auto& c : colour) c = rng() & 0xFFFFFFu;
        Views v(sc.n, 40, 30, &rng, colour);
        const std::vector<uint32_t> out = Interlace(lp, v.pictures, false);
        int checked = 0;
        for (int y = 0; y < lp.height; ++y)
            for (int s = 0; s < 3 * lp.width; ++s) {
                // u is the lens coordinate of sub-pixel s in row y, and its fractional part picks
                // the view. For pitch 17.357, slant 1, phase 0, y 0 and s 5: u is 0.288, fn for 9
                // views is 2.59, so view 2.
                const double u = (s + sc.phase - sc.slant * y) / sc.pitch;
                const double f = u - std::floor(u);
                const int p = s % 3;
                // On an RGB panel, sub-pixel 0 reads bits 16 to 23; on a BGR panel it reads bits 0
                // to 7.
                const int shift = sc.bgr ? 8 * p : 16 - 8 * p;
                const uint32_t got =
                    (out[size_t(y) * size_t(lp.width) + size_t(s / 3)] >> shift) & 0xFF;
                auto chan = [&](int view) {
                    // Reversed views map view v to n - 1 - v.
                    if (sc.reverse) view = sc.n - 1 - view;
                    return (colour[size_t(view)] >> shift) & 0xFF;
                };
                uint32_t want;
                if (!sc.blend) {
                    const double fn = f * sc.n;
                    // An fn within 1e-6 of an integer lies on a view edge, where rounding could go
                    // either way, so it is skipped.
                    if (std::fabs(fn - std::round(fn)) < 1e-6) continue;
                    want = chan(int(std::floor(fn)));
                } else {
                    // Subtracting 0.5 puts view centres on integers. w is the weight of the next
                    // view, and a is the earlier view wrapped into 0 to n-1. When f * n is below
                    // 0.5, floor(g) is -1, so a is n - 1 and the blend runs into view 0.
                    const double g = f * sc.n - 0.5;
                    const double w = g - std::floor(g);
                    if (w < 1e-6 || w > 1 - 1e-6) continue;
                    const int a = ((int(std::floor(g)) % sc.n) + sc.n) % sc.n;
                    const double mixed = (1 - w) * chan(a) + w * chan((a + 1) % sc.n);
                    // A mix exactly halfway between two bytes depends on rounding, so it is
                    // skipped.
                    if (std::fabs(mixed - std::floor(mixed) - 0.5) < 1e-6) continue;
                    want = uint32_t(std::floor(mixed + 0.5));
                }
                ASSERT_EQ(got, want) << sc.name << ": row " << y << " sub-pixel " << s;
                ++checked;
            }
        // At least 90% of the 3 * 97 * 53 = 15423 sub-pixels must be checked, so the skips cannot
        // hollow out the test.
        EXPECT_GT(checked, 3 * lp.width * lp.height * 9 / 10) << sc.name;
    }
}

// The sane screen must pass; each bad entry puts one value out of range on an otherwise ordinary
// screen: a zero, negative, huge or NaN pitch, a large or NaN slant, a huge or infinite phase, 1
// or 256 views, or a width of 0 or 16385.
TEST(ExactInterlacer, RefusesScreensItCannotCompute) {
    LentiParams good;
    good.width = 800;
    good.height = 480;
    good.pitch = 17.357;
    ASSERT_EQ(ExactProblem(good, 9), "");
    const struct {
        double pitch, slant, phase;
        int n, width;
    } bad[] = {
        {0.0, 1, 0, 9, 800},  {-3, 1, 0, 9, 800},        {2401, 1, 0, 9, 800},
        {NAN, 1, 0, 9, 800},  {17, 16.5, 0, 9, 800},     {17, NAN, 0, 9, 800},
        {17, 1, 2e6, 9, 800}, {17, 1, INFINITY, 9, 800}, {17, 1, 0, 1, 800},
        {17, 1, 0, 256, 800}, {17, 1, 0, 9, 0},          {17, 1, 0, 9, 16385},
    };
    for (const auto& b : bad) {
        LentiParams lp = good;
        lp.pitch = b.pitch;
        lp.slant = b.slant;
        lp.phase = b.phase;
        lp.width = b.width;
        EXPECT_NE(ExactProblem(lp, b.n), "")
            << b.pitch << " " << b.slant << " " << b.phase << " " << b.n << " " << b.width;
    }
}

namespace {
// Same as Interlace but for print sheets, with the same marker fill.
std::vector<uint32_t> Print(const PrintScreen& ps, const ViewPictures& v, bool plain) {
    std::vector<uint32_t> out(size_t(ps.width) * size_t(ps.height), 0xDEADBEEFu);
    Pixels32 px{out.data(), ps.width, ps.height};
    if (plain)
        InterlacePrintPlain(ps, v, px);
    else
        InterlacePrintRows(ps, v, px, 0, ps.height);
    return out;
}
}  // namespace

// Prints interlace whole pixels: fast rows against the reference on random
// sheets, and every pixel the colour of the view the formula names on a
// table of sheets with flat views.
TEST(PrintInterlacer, EveryPixelShowsTheViewOfTheFormula) {
    std::mt19937 rng(2412);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        PrintScreen ps;
        ps.width = 2 + int(rng() % 90);
        ps.height = 2 + int(rng() % 60);
        // One round in three lays the lenses horizontally, so the pitch spans the height.
        ps.horizontal = rng() % 3 == 0;
        const int across = ps.horizontal ? ps.height : ps.width;
        // Pitches range from 2 up to the extent across the lenses; the narrow sheet below shows a
        // pitch under 2 is refused.
        ps.pitch = 2.0 + unit(rng) * (across - 2.0);
        // Half the rounds use slant 0, the others a slant in -2 to 2.
        ps.slant = rng() % 2 ? 0.0 : (unit(rng) - 0.5) * 4;
        ps.phase = (unit(rng) - 0.5) * 50;
        ps.reverseViews = rng() % 2;
        const int n = 2 + int(rng() % 30);
        ASSERT_EQ(PrintProblem(ps, n), "") << round;
        Views v(n, 1 + int(rng() % 40), 1 + int(rng() % 30), &rng);
        ASSERT_EQ(Print(ps, v.pictures, false), Print(ps, v.pictures, true)) << "round " << round;
    }
    const struct Sheet {
        const char* name;
        double pitch, slant, phase;
        bool horizontal, reverse;
        int n;
    } sheets[] = {
        {"60 LPI at 600 DPI", 10.0, 0, 0, false, false, 2},
        {"fractional pitch, offset", 7.37, 0, 2.5, false, false, 5},
        {"slanted", 9.1, 0.25, 0, false, true, 4},
        {"flip print", 12.3, 0, 1.0, true, false, 2},
        {"flip print reversed", 6.5, 0, 0, true, true, 3},
    };
    std::mt19937 colours(5);
    for (const Sheet& sh : sheets) {
        PrintScreen ps;
        ps.width = 120;
        ps.height = 70;
        ps.pitch = sh.pitch;
        ps.slant = sh.slant;
        ps.phase = sh.phase;
        ps.horizontal = sh.horizontal;
        ps.reverseViews = sh.reverse;
        std::vector<uint32_t> colour(size_t(sh.n));
        for (auto& c : colour) c = colours() & 0xFFFFFFu;
        Views v(sh.n, 30, 20, &colours, colour);
        const std::vector<uint32_t> out = Print(ps, v.pictures, false);
        int checked = 0;
        for (int y = 0; y < ps.height; ++y)
            for (int x = 0; x < ps.width; ++x) {
                // Horizontal lenses depend only on the row, so slant plays no part there. For the
                // sheet with pitch 10 and 2 views: x 3 gives fn 0.6 and view 0; x 7 gives fn 1.4
                // and view 1.
                const double u = sh.horizontal ? (y + sh.phase) / sh.pitch
                                               : (x + sh.phase - sh.slant * y) / sh.pitch;
                const double fn = (u - std::floor(u)) * sh.n;
                if (std::fabs(fn - std::round(fn)) < 1e-6) continue;
                int view = int(std::floor(fn));
                if (sh.reverse) view = sh.n - 1 - view;
                // Each output pixel must equal its view's flat colour exactly, because prints
                // interlace whole pixels rather than channels.
                ASSERT_EQ(out[size_t(y) * size_t(ps.width) + size_t(x)], colour[size_t(view)])
                    << sh.name << " at " << x << "," << y;
                ++checked;
            }
        // At least three quarters of the pixels must be checked once edge pixels are skipped.
        EXPECT_GE(checked, ps.width * ps.height * 3 / 4) << sh.name;
    }
    // Only the pitch is set here, so the refusal comes from the lens being narrower than two
    // pixels.
    PrintScreen narrow;
    narrow.width = narrow.height = 100;
    narrow.pitch = 1.99;  // a lens narrower than two pixels shows no two views
    EXPECT_NE(PrintProblem(narrow, 2), "");
}
