#include "pipeline/exact_interlacer.h"

#include <cmath>
#include <cstdio>

#include "pipeline/two_cores.h"

namespace {

constexpr double kUnit = 4294967296.0;  // 2^32: positions in 1/2^32 sub-pixel column

// The screen in fixed point. Bounds (ExactProblem) keep every product in
// 64 bits: |s + phase - slant y| < 2^53, 2 r n < 2^57.
struct Geometry {
    int64_t pitch = 1, phase = 0, slant = 0;
    int64_t step = 0;  // one sub-pixel column, modulo the pitch
    int n = 1;
    bool bgr = false, reverse = false, blend = false;
};

Geometry MakeGeometry(const LentiParams& lp, int n) {
    Geometry g;
    g.pitch = std::max<int64_t>(1, std::llround(lp.pitch * kUnit));
    g.phase = std::llround(lp.phase * kUnit);
    g.slant = std::llround(lp.slant * kUnit);
    g.step = int64_t(1LL << 32) % g.pitch;
    g.n = n;
    g.bgr = lp.bgr;
    g.reverse = lp.reverseViews;
    g.blend = lp.blend;
    return g;
}

inline int64_t Mod(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// Where row y's sub-pixel column 0 lies in its lens, in [0, pitch).
inline int64_t RowStart(const Geometry& g, int y) {
    return Mod(g.phase - g.slant * int64_t(y), g.pitch);
}

// The bit position of sub-pixel p's channel in a 0x00RRGGBB word.
inline int ChannelShift(const Geometry& g, int p) {
    return g.bgr ? 8 * p : 16 - 8 * p;
}

inline int Shown(const Geometry& g, int v) {
    return g.reverse ? g.n - 1 - v : v;
}

// Two views' channels mixed with weight w of the second, rounded to nearest.
inline uint32_t Mix(uint32_t a, uint32_t b, double w) {
    return uint32_t(std::floor((1.0 - w) * double(a) + w * double(b) + 0.5));
}

// The blend for a sub-pixel at r in view v (floor(r n / pitch) = v): the
// views a, b and the weight of b. g = f n - 1/2 lies in view v's first
// half (a = v - 1) or second (a = v).
inline void BlendViews(const Geometry& g, int64_t r, int v, int* a, int* b, double* w) {
    const int64_t num = 2 * r * g.n - g.pitch, den = 2 * g.pitch;
    int lower = num >= int64_t(v) * den ? v : v - 1;
    const int64_t rem = num - int64_t(lower) * den;
    *w = double(rem) / double(den);
    if (lower < 0) lower += g.n;
    *a = Shown(g, lower);
    *b = Shown(g, lower + 1 == g.n ? 0 : lower + 1);
}

// The view at r without a division: floor(r M / 2^64) with M = floor(2^64 n
// / pitch) is the view or the one before (r < 2^48 keeps the error below
// 2^-16), and the bound of the next view decides.
struct FastViews {
    uint64_t m;
    const int64_t* bound;
    FastViews(const Geometry& g, const std::vector<int64_t>& b)
        : m(uint64_t((static_cast<unsigned __int128>(g.n) << 64) / uint64_t(g.pitch))),
          bound(b.data()) {}
    int operator()(int64_t r) const {
        const int v = int((static_cast<unsigned __int128>(uint64_t(r)) * m) >> 64);
        return v + int(r >= bound[v + 1]);
    }
};

inline int64_t AddMod(int64_t r, int64_t step, int64_t pitch) {
    r += step;
    return r >= pitch ? r - pitch : r;
}

// One output row without blending: each pixel's three sub-pixels from r,
// r + step and r + 2 step, so that only one sum runs from pixel to pixel.
// `row` holds each view's source row in the order the lens shows them.
template <bool kBgr>
void ShownRow(const Geometry& g, const FastViews& viewAt, const uint32_t* const* row,
              const int* column, int64_t r, int W, uint32_t* o) {
    const int64_t step2 = (2 * g.step) % g.pitch, step3 = (3 * g.step) % g.pitch;
    constexpr int kShift0 = kBgr ? 0 : 16, kShift2 = kBgr ? 16 : 0;
    for (int x = 0; x < W; ++x) {
        const int sx = column[x];
        const int v0 = viewAt(r), v1 = viewAt(AddMod(r, g.step, g.pitch)),
                  v2 = viewAt(AddMod(r, step2, g.pitch));
        o[x] = (row[v0][sx] & (0xFFu << kShift0)) | (row[v1][sx] & 0xFF00u) |
               (row[v2][sx] & (0xFFu << kShift2));
        r = AddMod(r, step3, g.pitch);
    }
}

}  // namespace

std::string ExactProblem(const LentiParams& lp, int n) {
    auto number = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", v);
        return std::string(b);
    };
    if (lp.width < 1 || lp.height < 1 || lp.width > kMaxPrintSize || lp.height > kMaxPrintSize)
        return "the output is 1 x 1 to 16384 x 16384 pixels";
    if (n < kMinExactViews || n > kMaxViews)
        return "the views are " + std::to_string(kMinExactViews) + " to " +
               std::to_string(kMaxViews) + ", not " + std::to_string(n);
    if (!(lp.pitch >= kMinExactPitch) || lp.pitch > 3.0 * lp.width)
        return "the pitch is " + number(kMinExactPitch) + " to 3 x the width (" +
               std::to_string(3LL * lp.width) + ") sub-pixel columns, not " + number(lp.pitch);
    if (!(std::fabs(lp.slant) <= kMaxSlant))
        return "the slant is -16 to 16, not " + number(lp.slant);
    if (!(std::fabs(lp.phase) <= kMaxPhase))
        return "the phase is -1000000 to 1000000, not " + number(lp.phase);
    return "";
}

void InterlaceExactPlain(const LentiParams& lp, const ViewPictures& views, Pixels32& out) {
    const int n = int(views.first.size());
    const Geometry g = MakeGeometry(lp, n);
    const int W = lp.width, H = lp.height;
    for (int y = 0; y < H; ++y) {
        const size_t sy = size_t(int64_t(y) * views.height / H);
        for (int x = 0; x < W; ++x) {
            const size_t sx = size_t(int64_t(x) * views.width / W);
            auto channel = [&](int v, int shift) {
                return (views.first[size_t(v)][sy * views.stride + sx] >> shift) & 0xFFu;
            };
            uint32_t word = 0;
            for (int p = 0; p < 3; ++p) {
                const int64_t s = 3 * int64_t(x) + p;
                const int64_t r = Mod(s * (int64_t(1) << 32) + g.phase - g.slant * y, g.pitch);
                const int v = int(r * n / g.pitch);
                const int shift = ChannelShift(g, p);
                uint32_t c;
                if (!g.blend) {
                    c = channel(Shown(g, v), shift);
                } else {
                    int a, b;
                    double w;
                    BlendViews(g, r, v, &a, &b, &w);
                    c = Mix(channel(a, shift), channel(b, shift), w);
                }
                word |= c << shift;
            }
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = word;
        }
    }
}

void InterlaceExactRows(const LentiParams& lp, const ViewPictures& views, Pixels32& out, int y0,
                        int y1) {
    const int n = int(views.first.size());
    const Geometry g = MakeGeometry(lp, n);
    const int W = lp.width, H = lp.height;
    // View v covers [bound[v], bound[v + 1]) of a lens: r >= bound[k] exactly
    // when floor(r n / pitch) >= k.
    std::vector<int64_t> bound(static_cast<size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) bound[size_t(k)] = (int64_t(k) * g.pitch + n - 1) / n;
    std::vector<int> column(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x) column[size_t(x)] = int(int64_t(x) * views.width / W);
    std::vector<const uint32_t*> row(static_cast<size_t>(n));
    const int shift[3] = {ChannelShift(g, 0), ChannelShift(g, 1), ChannelShift(g, 2)};
    const FastViews fast(g, bound);
    for (int y = y0; y < y1; ++y) {
        const size_t sy = size_t(int64_t(y) * views.height / H);
        // Each view's source row, in the order the lens shows them.
        for (int v = 0; v < n; ++v)
            row[size_t(v)] = views.first[size_t(Shown(g, v))] + sy * views.stride;
        int64_t r = RowStart(g, y);
        int v = int(r * n / g.pitch);
        uint32_t* o = out.pixels + size_t(y) * size_t(out.width);
        if (!g.blend) {
            if (g.bgr)
                ShownRow<true>(g, fast, row.data(), column.data(), r, W, o);
            else
                ShownRow<false>(g, fast, row.data(), column.data(), r, W, o);
            continue;
        }
        for (int x = 0; x < W; ++x) {
            const int sx = column[size_t(x)];
            uint32_t word = 0;
            for (int p = 0; p < 3; ++p) {
                if (!g.blend) {
                    word |= ((row[size_t(v)][sx] >> shift[p]) & 0xFFu) << shift[p];
                } else {
                    int a, b;
                    double w;
                    BlendViews(g, r, v, &a, &b, &w);
                    const uint32_t ca =
                        (views.first[size_t(a)][sy * views.stride + size_t(sx)] >> shift[p]) &
                        0xFFu;
                    const uint32_t cb =
                        (views.first[size_t(b)][sy * views.stride + size_t(sx)] >> shift[p]) &
                        0xFFu;
                    word |= Mix(ca, cb, w) << shift[p];
                }
                // The next sub-pixel column: a step on, past the lens's end
                // into the next lens's first view.
                r += g.step;
                if (r >= g.pitch) {
                    r -= g.pitch;
                    v = 0;
                }
                while (v + 1 < n && r >= bound[size_t(v) + 1]) ++v;
            }
            o[x] = word;
        }
    }
}

ViewPictures ViewsSideBySide(const LentiParams& lp, ConstPicture display) {
    ViewPictures views;
    for (int v = 0; v < lp.views; ++v)
        views.first.push_back(display.pixels + size_t(v) * size_t(lp.slotWidth));
    views.width = lp.slotWidth;
    views.height = kViewHeight;
    views.stride = display.stride;
    return views;
}

bool InterlaceExact(const LentiParams& lp, ConstPicture display, Picture out) {
    if (!ExactProblem(lp, lp.views).empty()) return false;
    if (display.empty() || out.empty()) return false;
    if (out.width != lp.width || out.height != lp.height || out.stride != size_t(out.width) ||
        display.width < lp.slotWidth * lp.views || display.height < kViewHeight)
        return false;
    const ViewPictures views = ViewsSideBySide(lp, display);
    Pixels32 rows{out.pixels, out.width, out.height};
    SplitOverTwoCores(lp.height, 8,
                      [&](int y0, int y1) { InterlaceExactRows(lp, views, rows, y0, y1); });
    return true;
}

namespace {

// A print's geometry as a screen's with one column per pixel: the same
// fixed point and view bounds; horizontal lenses move with the row only.
Geometry PrintGeometry(const PrintScreen& ps, int n) {
    LentiParams lp;
    lp.pitch = ps.pitch;
    lp.phase = ps.phase;
    lp.slant = ps.horizontal ? 0.0 : ps.slant;
    lp.reverseViews = ps.reverseViews;
    return MakeGeometry(lp, n);
}

// Where pixel (x, y) lies in its lens, in [0, pitch).
int64_t PrintPlace(const Geometry& g, const PrintScreen& ps, int x, int y) {
    const int64_t along = ps.horizontal ? int64_t(y) : int64_t(x);
    return Mod(along * (int64_t(1) << 32) + g.phase - (ps.horizontal ? 0 : g.slant * y), g.pitch);
}

}  // namespace

std::string PrintProblem(const PrintScreen& ps, int n) {
    if (ps.width < 1 || ps.height < 1 || ps.width > kMaxPosterSize || ps.height > kMaxPosterSize)
        return "the print is 1 x 1 to 32768 x 32768 pixels";
    if (n < kMinExactViews || n > kMaxViews)
        return "the views are " + std::to_string(kMinExactViews) + " to " +
               std::to_string(kMaxViews);
    const int across = ps.horizontal ? ps.height : ps.width;
    if (!(ps.pitch >= kMinPrintPitch) || ps.pitch > across)
        return "a lens is 2 printer pixels wide at least (two views) and at most the print";
    if (!(std::fabs(ps.slant) <= kMaxSlant)) return "the slant is -16 to 16 pixels per row";
    if (!(std::fabs(ps.phase) <= kMaxPhase)) return "the offset is -1000000 to 1000000 pixels";
    return "";
}

void InterlacePrintPlain(const PrintScreen& ps, const ViewPictures& views, Pixels32& out) {
    const int n = int(views.first.size());
    const Geometry g = PrintGeometry(ps, n);
    for (int y = 0; y < ps.height; ++y) {
        const size_t sy = size_t(int64_t(y) * views.height / ps.height);
        for (int x = 0; x < ps.width; ++x) {
            const size_t sx = size_t(int64_t(x) * views.width / ps.width);
            const int v = int(PrintPlace(g, ps, x, y) * n / g.pitch);
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] =
                views.first[size_t(Shown(g, v))][sy * views.stride + sx] & 0xFFFFFFu;
        }
    }
}

namespace {

// The rows of a print for either width of pixel; `mask` drops the pad.
template <class Word, class Out>
void PrintRows(const PrintScreen& ps, const ViewPicturesOf<Word>& views, Out& out, int y0, int y1,
               int outRow0, Word mask) {
    const int n = int(views.first.size());
    const Geometry g = PrintGeometry(ps, n);
    std::vector<int64_t> bound(static_cast<size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) bound[size_t(k)] = (int64_t(k) * g.pitch + n - 1) / n;
    const FastViews viewAt(g, bound);
    std::vector<int> column(static_cast<size_t>(ps.width));
    for (int x = 0; x < ps.width; ++x) column[size_t(x)] = int(int64_t(x) * views.width / ps.width);
    for (int y = y0; y < y1; ++y) {
        const size_t sy = size_t(int64_t(y) * views.height / ps.height);
        Word* o = out.pixels + size_t(y - outRow0) * size_t(out.width);
        if (ps.horizontal) {
            // One view for the whole row.
            const Word* src =
                views.first[size_t(Shown(g, viewAt(PrintPlace(g, ps, 0, y))))] + sy * views.stride;
            for (int x = 0; x < ps.width; ++x) o[x] = src[column[size_t(x)]] & mask;
            continue;
        }
        int64_t r = PrintPlace(g, ps, 0, y);
        for (int x = 0; x < ps.width; ++x) {
            o[x] = views.first[size_t(Shown(g, viewAt(r)))]
                              [sy * views.stride + size_t(column[size_t(x)])] &
                   mask;
            r = AddMod(r, g.step, g.pitch);
        }
    }
}

}  // namespace

void InterlacePrintRows(const PrintScreen& ps, const ViewPictures& views, Pixels32& out, int y0,
                        int y1, int outRow0) {
    PrintRows(ps, views, out, y0, y1, outRow0, uint32_t(0xFFFFFF));
}

void InterlacePrintRows(const PrintScreen& ps, const ViewPictures48& views, Pixels48& out, int y0,
                        int y1, int outRow0) {
    PrintRows(ps, views, out, y0, y1, outRow0, uint64_t(0xFFFFFFFFFFFF));
}
