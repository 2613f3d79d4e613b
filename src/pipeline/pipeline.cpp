#include "pipeline/pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "orvant/colour.h"
#include "pipeline/blend_rows.h"
#include "pipeline/two_cores.h"

namespace {

// Bounds-checked pixel access: outside (or in an empty picture) reads
// black, writes nothing.
uint32_t At(const ConstPicture& p, int x, int y) {
    return !p.empty() && p.inside(x, y) ? p.row(y)[x] : 0;
}

void Put(const Picture& p, int x, int y, uint32_t c) {
    if (!p.empty() && p.inside(x, y)) p.row(y)[x] = c;
}

int Width(const ConstPicture& p) {
    return p.empty() ? 0 : p.width;
}
int Height(const ConstPicture& p) {
    return p.empty() ? 0 : p.height;
}

// A view's shift for disparity v and shift step b (b up to 127 x kMaxShift:
// the product needs 64 bits).
int Shifted(int v, int b) {
    return int(int64_t(v) * b / 256);
}

int Disparity(const ConstPicture& depth, int x, int y) {
    return HsvValue(int(At(depth, x, y)));
}

int Channel(uint32_t c, int ch) {
    return int((c >> (16 - 8 * ch)) & 0xFF);
}
uint32_t WithChannel(uint32_t c, int ch, int v) {
    const int shift = 16 - 8 * ch;
    return ((c & ~(0xFFu << shift)) | (uint32_t(v & 0xFF) << shift)) & 0xFFFFFF;
}

// Grows `v` to at least n entries; it never shrinks, so a table of a size
// seen before costs no allocation.
template <class T>
void AtLeast(std::vector<T>& v, size_t n) {
    if (v.size() < n) v.resize(n);
}

// The interlacers' rows write rows `width` words apart, as every 32-bit
// surface has them; an output with a wider stride is refused.
bool Packed(const Picture& out) {
    return !out.empty() && out.stride == size_t(out.width);
}
Pixels32 OutputRows(const Picture& out) {
    return {out.pixels, out.width, out.height};
}

// Row 3r of the work picture, nullptr (black) below it.
WorkRowFn WorkRows(const ConstPicture& work) {
    return [work](int r) -> const uint32_t* {
        return unsigned(3 * r) < unsigned(work.height) ? work.row(3 * r) : nullptr;
    };
}

// Row blocks are independent: half each on the two cores.
void OnBothCores(int R, const std::function<void(int, int)>& rows) {
    SplitOverTwoCores(R, 4, rows);
}

}  // namespace

void SynthesiseLeftView(ConstPicture base, ConstPicture depth, Picture display, int a, int b) {
    const int w = Width(depth), h = Height(depth), x0 = w * a, dw = Width(display);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = Disparity(depth, x, y), d = Shifted(v, b);
            Put(display, x0 + x - d, y, At(base, x, y));
            const int vn = x + 1 < w ? Disparity(depth, x + 1, y) : 0;
            if (vn < v) {
                const int gap = d - Shifted(vn, b);
                const uint32_t fill = x + 1 < w ? At(base, x + 1, y) : 0;
                // Only the gap's columns inside the display are visited.
                const int last =
                    int(std::min<int64_t>(gap, int64_t(dw) - 1 - (int64_t(x0) + x - d)));
                for (int j = std::max(1, d - x); j <= last; ++j)
                    Put(display, x0 + x - d + j, y, fill);
            }
        }
}

void SynthesiseRightView(ConstPicture base, ConstPicture depth, Picture display, int a, int b) {
    const int w = Width(depth), h = Height(depth), x0 = w * a, dw = Width(display);
    for (int y = 0; y < h; ++y)
        for (int x = w - 1; x >= 0; --x) {
            const int v = Disparity(depth, x, y), d = Shifted(v, b);
            Put(display, x0 + x + d, y, At(base, x, y));
            const int vp = x > 0 ? Disparity(depth, x - 1, y) : 0;
            if (vp < v) {
                const int gap = d - Shifted(vp, b);
                const uint32_t fill = x > 0 ? At(base, x - 1, y) : 0;
                // Only the gap's columns inside the display are visited.
                const int first = std::max(1, x0 + x + d - dw + 1),
                          last = std::min(gap, x0 + x + d);
                for (int j = first; j <= last; ++j) Put(display, x0 + x + d - j, y, fill);
            }
        }
}

void SynthesiseViewsPlain(const LentiParams& lp, ConstPicture base, ConstPicture depth,
                          Picture display) {
    const int half = lp.views / 2;
    for (int a = 0; a < half; ++a)
        SynthesiseLeftView(base, depth, display, a, (half - a) * lp.shift);
    // The centre view: the base picture copied in at its place.
    if (!display.empty() && !base.empty())
        for (int y = 0; y < base.height; ++y)
            for (int x = 0; x < base.width; ++x)
                Put(display, base.width * half + x, y, base.row(y)[x]);
    for (int k = 1; k <= half; ++k)
        SynthesiseRightView(base, depth, display, half + k, k * lp.shift);
}

void SynthesiseViews(const LentiParams& lp, ConstPicture base, ConstPicture depth,
                     Picture display) {
    if (base.empty() || depth.empty() || display.empty()) return;
    const int w = depth.width, h = depth.height, half = lp.views / 2;
    const int dw = display.width, dh = display.height;
    // The base picture may be smaller than the depth image: outside reads black.
    auto basePx = [&](int x, int y) -> uint32_t { return base.inside(x, y) ? base.row(y)[x] : 0; };
    // Rows are independent; within a row the views go in the pass order, so
    // later writes still win. Half the rows on each core.
    const int rows = std::min(std::max(h, base.height), dh);
    SplitOverTwoCores(rows, 8, [&](int y0, int y1) {
        thread_local std::vector<int> disparity;
        if (disparity.size() < size_t(w)) disparity.resize(size_t(w));
        for (int y = y0; y < y1; ++y) {
            uint32_t* out = display.row(y);
            auto put = [&](int x, uint32_t c) {
                if (unsigned(x) < unsigned(dw)) out[x] = c;
            };
            if (y < h) {
                const uint32_t* dep = depth.row(y);
                for (int x = 0; x < w; ++x) {
                    const uint32_t c = dep[x];
                    disparity[size_t(x)] =
                        int(std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}));
                }
            }
            // View a, b = its shift, moved left of the centre or right of it.
            auto view = [&](int a, int b, bool leftward) {
                const int x0 = w * a;
                if (leftward) {
                    for (int x = 0; x < w; ++x) {
                        const int v = disparity[size_t(x)], d = Shifted(v, b);
                        put(x0 + x - d, basePx(x, y));
                        const int vn = x + 1 < w ? disparity[size_t(x) + 1] : 0;
                        if (vn < v) {
                            const int gap = d - Shifted(vn, b);
                            const uint32_t fill = x + 1 < w ? basePx(x + 1, y) : 0;
                            const int last = int(
                                std::min<int64_t>(gap, int64_t(dw) - 1 - (int64_t(x0) + x - d)));
                            for (int j = std::max(1, d - x); j <= last; ++j)
                                put(x0 + x - d + j, fill);
                        }
                    }
                } else {
                    for (int x = w - 1; x >= 0; --x) {
                        const int v = disparity[size_t(x)], d = Shifted(v, b);
                        put(x0 + x + d, basePx(x, y));
                        const int vp = x > 0 ? disparity[size_t(x) - 1] : 0;
                        if (vp < v) {
                            const int gap = d - Shifted(vp, b);
                            const uint32_t fill = x > 0 ? basePx(x - 1, y) : 0;
                            const int first = std::max(1, x0 + x + d - dw + 1),
                                      last = std::min(gap, x0 + x + d);
                            for (int j = first; j <= last; ++j) put(x0 + x + d - j, fill);
                        }
                    }
                }
            };
            if (y < h)
                for (int a = 0; a < half; ++a) view(a, (half - a) * lp.shift, true);
            // The centre view: the base picture copied in at its place.
            if (y < base.height)
                for (int x = 0; x < base.width; ++x) put(base.width * half + x, base.row(y)[x]);
            if (y < h)
                for (int k = 1; k <= half; ++k) view(half + k, k * lp.shift, false);
        }
    });
}

void ResampleViewsPlain(const LentiParams& lp, ConstPicture display, Picture work) {
    const int W = lp.width, H = lp.height, n = lp.views;
    for (int y = 0; y < H; ++y) {
        const int sy = int(y * lp.yScale);
        for (int x = 0; x < 3 * W * n; ++x) Put(work, x, y, At(display, int(x * lp.xScale), sy));
    }
}

void ResampleViews(const LentiParams& lp, PipelineContext& ctx, ConstPicture display,
                   Picture work) {
    if (work.empty() || display.empty()) return;
    const int H = std::min(lp.height, work.height);
    const int width = std::min(3 * lp.width * lp.views, work.width);
    if (H <= 0 || width <= 0) return;
    // The source column of every target column, -1 outside the display.
    std::vector<int>& column = ctx.resampleColumns;
    AtLeast(column, size_t(width));
    for (int x = 0; x < width; ++x) {
        const int sx = int(x * lp.xScale);
        column[size_t(x)] = unsigned(sx) < unsigned(display.width) ? sx : -1;
    }
    // Rows are independent: half each on the two cores.
    SplitOverTwoCores(H, 8, [&](int y0, int y1) {
        int lastSy = -1;
        for (int y = y0; y < y1; ++y) {
            const int sy = int(y * lp.yScale);
            uint32_t* out = work.row(y);
            if (y > y0 && sy == lastSy) {
                // The same source row as the row above: copy it.
                std::memcpy(out, work.row(y - 1), size_t(width) * 4);
                continue;
            }
            lastSy = sy;
            if (unsigned(sy) >= unsigned(display.height)) {
                std::fill_n(out, width, 0u);
                continue;
            }
            const uint32_t* in = display.row(sy);
            for (int x = 0; x < width; ++x) {
                const int sx = column[size_t(x)];
                out[x] = sx < 0 ? 0 : in[sx];
            }
        }
    });
}

void PutSubpixel(Picture out, int s, uint32_t colour, int r) {
    const int c = s / 3, m = s % 3;
    // (pixel offset, channel) for rows 3r, 3r+1, 3r+2.
    static const int kPix[3][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}};
    static const int kCh[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
    for (int row = 0; row < 3; ++row) {
        const int px = c + kPix[m][row], ch = kCh[m][row], y = 3 * r + row;
        Put(out, px, y, WithChannel(At(out, px, y), ch, Channel(colour, ch)));
    }
}

bool InterlaceStablePlain(const LentiParams& lp, PipelineContext& ctx, ConstPicture work,
                          Picture out) {
    const int W = lp.width, n = lp.views, R = lp.height / 3;
    if (n <= 0 || R > kMaxOutHeight / 3 + 1) return false;
    AtLeast(ctx.plainPrev, size_t(std::max(R, 0)));
    uint32_t* previous = ctx.plainPrev.data();
    const double q = lp.pitch / n;
    double b = q, t = 0;
    int k = 0;
    bool blend = false;
    const int half = n / 2, S = Width(work) / n;
    while (k < 3 * W) {
        int v = 0;
        while (v < n) {
            for (int r = 0; r < R; ++r) {
                const uint32_t c = At(work, k + v * S + 3 * r, 3 * r);
                const uint32_t shown = blend ? BlendRgb(t, c, previous[r]) : c;
                previous[r] = c;
                PutSubpixel(out, half + k + 3 * r, shown, r);
            }
            ++k;
            blend = false;
            if (k >= int(std::trunc(b))) {
                ++v;
                blend = true;
                t = b - std::trunc(b);
                b += q;
            }
        }
    }
    return true;
}

namespace {

// The band walk of the stable interlacer into ctx's stable tables.
void BuildStableColumns(const LentiParams& lp, PipelineContext& c) {
    const int W = lp.width, n = lp.views;
    c.stableCount = 0;
    if (n <= 0) return;
    const double q = lp.pitch / n;
    double b = q, t = 0;
    int k = 0;
    bool blend = false;
    auto push = [&](int v) {
        if (c.stableView.size() <= size_t(k)) {
            c.stableView.resize(size_t(k) + 64);
            c.stableWeight.resize(size_t(k) + 64);
            c.stableBlends.resize(size_t(k) + 64);
        }
        c.stableView[size_t(k)] = v;
        // 0 where the column does not blend: BlendRgb with it keeps the sample.
        c.stableWeight[size_t(k)] = blend ? t : 0.0;
        c.stableBlends[size_t(k)] = blend;
    };
    while (k < 3 * W) {
        int v = 0;
        while (v < n) {
            push(v);
            ++k;
            blend = false;
            if (k >= int(std::trunc(b))) {
                ++v;
                blend = true;
                t = b - std::trunc(b);
                b += q;
            }
        }
    }
    c.stableCount = k;
}

// Sub-pixels [uBegin, uEnd) of one output row take their own channel of
// samples[u - uBegin]; the other channels of the pixels at either end are
// kept, and every pixel touched loses bits 24-31.
void PutSubpixelRun(uint32_t* row, int width, int uBegin, int uEnd, const uint32_t* samples) {
    static constexpr uint32_t kMask[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    uEnd = std::min(uEnd, 3 * width);
    if (uBegin >= uEnd) return;
    const int pFirst = uBegin / 3, pLast = (uEnd - 1) / 3;
    auto partial = [&](int p) {
        uint32_t v = row[p] & 0xFFFFFF;
        for (int ch = 0; ch < 3; ++ch) {
            const int u = 3 * p + ch;
            if (u >= uBegin && u < uEnd) v = (v & ~kMask[ch]) | (samples[u - uBegin] & kMask[ch]);
        }
        row[p] = v;
    };
    partial(pFirst);
    if (pLast == pFirst) return;
    PackSubpixels(samples + (3 * (pFirst + 1) - uBegin), row + pFirst + 1, pLast - pFirst - 1);
    partial(pLast);
}

}  // namespace

namespace {

// A work row as the interlacers read it: a row of the work image, or the
// same values straight from "display" through the column table. black():
// every sample 0; else at(x) for 0 <= x < the work width, and lanes(...)
// the first samples of a Samples call in vector lanes, returning how many.
struct PointerRow {
    const uint32_t* p;
    bool black() const { return !p; }
    uint32_t at(int x) const { return p[x]; }
    int lanes(int, const int*, int, int, int, uint32_t*) const { return 0; }
};
struct DisplayRow {
    const uint32_t* in;  // the display row, nullptr: black
    const int* columns;  // ResampleColumns' table, or nullptr: each column computed as it does
    int displayWidth;
    double xScale;
    bool black() const { return !in; }
    uint32_t at(int x) const {
        if (!columns) {
            const int sx = int(x * xScale);
            return unsigned(sx) < unsigned(displayWidth) ? in[sx] : 0;
        }
        const int sx = columns[x];
        const uint32_t c = in[sx < 0 ? 0 : sx];  // a load without a branch
        return sx < 0 ? 0 : c;
    }
    int lanes(int workWidth, const int* view, int S, int add, int count, uint32_t* out) const {
        return columns
                   ? 0
                   : DisplaySamples(in, displayWidth, xScale, workWidth, view, S, add, count, out);
    }
};

// out[j] = the work row's sample at x = j + view[j] * S + add for j in
// [0, count), black outside [0, workWidth).
template <class Row>
void Samples(const Row& row, int workWidth, const int* view, int S, int add, int count,
             uint32_t* out) {
    if (row.black()) {
        std::fill_n(out, count, 0u);
        return;
    }
    for (int j = row.lanes(workWidth, view, S, add, count, out); j < count; ++j) {
        const int x = j + view[j] * S + add;
        out[j] = unsigned(x) < unsigned(workWidth) ? row.at(x) : 0;
    }
}

// Storage of one core's rows, kept from pass to pass.
uint32_t* RowBuffer(std::vector<uint32_t>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

DisplayRow DisplayRowFor(const LentiParams& lp, const ConstPicture& display, int r,
                         const int* columns) {
    const int sy = int(3 * r * lp.yScale);
    const bool inside = !display.empty() && unsigned(sy) < unsigned(display.height);
    if (!inside) return {nullptr, columns, 0, lp.xScale};
    return {display.row(sy), columns, display.width, lp.xScale};
}

template <class RowAt>
void StableRowsT(const LentiParams& lp, const PipelineContext& ctx, const RowAt& rowAt,
                 int workWidth, Pixels32& out, int r0, int r1) {
    const int n = lp.views, half = n / 2;
    if (n <= 0 || out.width <= 0) return;
    const int S = workWidth / n;
    // One row block's samples of columns k (after a black one: column 0
    // blends with nothing) and their colours.
    thread_local std::vector<uint32_t> sampleRow, colourRow;
    uint32_t* samples = RowBuffer(sampleRow, 3 * size_t(out.width) + 1) + 1;
    uint32_t* colours = RowBuffer(colourRow, 3 * size_t(out.width));
    samples[-1] = 0;
    const int* view = ctx.stableView.data();
    const bool fractions = AllFractions(ctx.stableWeight.data(), ctx.stableCount);
    for (int r = r0; r < r1; ++r) {
        // Column k goes to sub-pixel half + 3r + k + j of row 3r + j.
        const int u0 = half + 3 * r;
        const int count = std::min(ctx.stableCount, 3 * out.width - u0);
        if (count <= 0) continue;
        Samples(rowAt(r), workWidth, view, S, 3 * r, count, samples);
        // Weight 0 where a column does not blend: the sample itself.
        BlendWithPrevious(ctx.stableWeight.data(), samples, colours, count, fractions);
        for (int j = 0; j < 3; ++j) {
            const int y = 3 * r + j;
            if (y >= out.height) break;
            PutSubpixelRun(out.pixels + size_t(y) * size_t(out.width), out.width, u0 + j,
                           u0 + j + count, colours);
        }
    }
}

}  // namespace

void InterlaceStableRows(const LentiParams& lp, const PipelineContext& ctx,
                         const WorkRowFn& workRow, int workWidth, Pixels32& out, int r0, int r1) {
    StableRowsT(
        lp, ctx, [&](int r) { return PointerRow{workRow(r)}; }, workWidth, out, r0, r1);
}

bool InterlaceStable(const LentiParams& lp, PipelineContext& ctx, ConstPicture work, Picture out) {
    if (work.empty() || !Packed(out)) return false;
    const int R = lp.height / 3;
    if (lp.views <= 0 || R <= 0 || lp.width <= 0) return false;
    PrepareInterlacers(lp, ctx);
    Pixels32 rows = OutputRows(out);
    OnBothCores(R, [&](int r0, int r1) {
        InterlaceStableRows(lp, ctx, WorkRows(work), work.width, rows, r0, r1);
    });
    return true;
}

namespace {

void BuildBataTable(const LentiParams& lp, PipelineContext& ctx) {
    const int W = lp.width, H = lp.height, n = lp.views;
    const double q = lp.pitch / n;
    const int N = H + 3 * W;
    AtLeast(ctx.bandView, size_t(N));
    AtLeast(ctx.bandMark, size_t(N));
    AtLeast(ctx.bandFraction, size_t(N));
    int* view = ctx.bandView.data();
    uint8_t* mark = ctx.bandMark.data();
    double* fraction = ctx.bandFraction.data();
    double e = q;
    int j = 0;
    for (int i = 0; i < N; ++i) {
        view[i] = j;
        mark[i] = 0;
        fraction[i] = 0;
        if (i >= int(std::trunc(e))) {
            mark[i] = 1;
            fraction[i] = e - std::trunc(e);
            if (++j == n) j = 0;
            e += q;
        }
    }
}

bool BataSizesOk(const LentiParams& lp) {
    return lp.views > 0 && lp.width > 0 && lp.height > 0 && lp.width <= kMaxPrintSize &&
           lp.height <= kMaxPrintSize;
}

}  // namespace

void PrepareInterlacers(const LentiParams& lp, PipelineContext& ctx) {
    BuildStableColumns(lp, ctx);
    if (BataSizesOk(lp)) BuildBataTable(lp, ctx);
}

bool InterlaceBataPlain(const LentiParams& lp, PipelineContext& ctx, ConstPicture work,
                        Picture out) {
    const int W = lp.width, H = lp.height, R = H / 3;
    if (!BataSizesOk(lp) || W > kMaxOutWidth) return false;
    BuildBataTable(lp, ctx);
    const int* view = ctx.bandView.data();
    const uint8_t* mark = ctx.bandMark.data();
    const double* fraction = ctx.bandFraction.data();
    for (auto* buffer : {&ctx.plainRowA, &ctx.plainRowB, &ctx.plainRowC})
        AtLeast(*buffer, 3 * size_t(W) + 2);
    uint32_t* rowA = ctx.plainRowA.data();
    uint32_t* rowB = ctx.plainRowB.data();
    uint32_t* rowC = ctx.plainRowC.data();
    for (int r = 0; r < R; ++r) {
        const int base = 3 * (R - r);
        uint32_t previous = 0;
        for (int x = 0; x < 3 * W; ++x) {
            const int i = base + x;
            uint32_t c = At(work, x + 3 * W * view[i], 3 * r);
            if (x > 0 && mark[i - 1]) c = BlendRgb(fraction[i - 1], c, previous);
            previous = c;
            // Each buffer keeps one channel of c in that channel's own place.
            const int ch = x % 3;
            rowA[x] = WithChannel(0, ch, Channel(c, ch));
            rowB[x + 1] = WithChannel(0, (ch + 1) % 3, Channel(c, (ch + 1) % 3));
            rowC[x + 2] = WithChannel(0, (ch + 2) % 3, Channel(c, (ch + 2) % 3));
        }
        rowB[0] = rowC[0] = rowC[1] = 0;
        for (int p = 0; p < W; ++p) {
            Put(out, p, 3 * r, rowA[3 * p] | rowA[3 * p + 1] | rowA[3 * p + 2]);
            Put(out, p, 3 * r + 1, rowB[3 * p] | rowB[3 * p + 1] | rowB[3 * p + 2]);
            Put(out, p, 3 * r + 2, rowC[3 * p] | rowC[3 * p + 1] | rowC[3 * p + 2]);
        }
    }
    return true;
}

namespace {

template <class RowAt>
void BataRowsT(const LentiParams& lp, const PipelineContext& ctx, const RowAt& rowAt, int workWidth,
               Pixels32& out, int r0, int r1) {
    const int W = lp.width, H = lp.height, R = H / 3;
    if (!BataSizesOk(lp)) return;
    const int S = 3 * W, columns = std::min(W, out.width);
    // One row block's samples and colours, the colours after two black ones
    // (rows 3r+1 and 3r+2 start with them).
    thread_local std::vector<uint32_t> sampleRow, colourRow;
    thread_local std::vector<int> chained;
    uint32_t* samples = RowBuffer(sampleRow, 3 * size_t(columns) + 1);
    uint32_t* colours = RowBuffer(colourRow, 3 * size_t(columns) + 2) + 2;
    colours[-2] = colours[-1] = 0;
    // The bands i whose sample blends with one that blended itself: i - 1
    // and i - 2 both marked. The same for every row block, at its own base.
    chained.clear();
    const uint8_t* mark = ctx.bandMark.data();
    for (int i = 2; i < H + 3 * W; ++i)
        if (mark[i - 1] && mark[i - 2]) chained.push_back(i);
    const bool fractions = AllFractions(ctx.bandFraction.data(), H + 3 * W);
    for (int r = r0; r < r1; ++r) {
        const int base = 3 * (R - r);
        auto outRow = [&](int y) {
            return unsigned(y) < unsigned(out.height) ? out.pixels + size_t(y) * size_t(out.width)
                                                      : nullptr;
        };
        uint32_t* o0 = outRow(3 * r);
        uint32_t* o1 = outRow(3 * r + 1);
        uint32_t* o2 = outRow(3 * r + 2);
        const int count = 3 * columns;
        if (count <= 0) continue;
        const int* view = ctx.bandView.data() + base;
        Samples(rowAt(r), workWidth, view, S, 0, count, samples);
        // Sample x > 0 blends with the colour before it where band i - 1 is
        // marked; the weight is 0 where it is not. First with the sample
        // before it in lanes, then again in order where that one blended
        // too (two marks in a row).
        const double* weight = ctx.bandFraction.data() + base - 1;
        colours[0] = samples[0];
        BlendWithPrevious(weight + 1, samples + 1, colours + 1, count - 1, fractions);
        const auto first = std::lower_bound(chained.begin(), chained.end(), base + 2);
        for (auto it = first; it != chained.end() && *it < base + count; ++it) {
            const int x = *it - base;
            colours[x] = BlendOne(weight[x], samples[x], colours[x - 1]);
        }
        // Row 3r shows sample 3p's red, 3p+1's green and 3p+2's blue at
        // pixel p; rows 3r+1 and 3r+2 the same one and two samples later,
        // black before the first sample.
        if (o0) PackSubpixels(colours, o0, columns);
        if (o1) PackSubpixels(colours - 1, o1, columns);
        if (o2) PackSubpixels(colours - 2, o2, columns);
    }
}

}  // namespace

void InterlaceBataRows(const LentiParams& lp, const PipelineContext& ctx, const WorkRowFn& workRow,
                       int workWidth, Pixels32& out, int r0, int r1) {
    BataRowsT(
        lp, ctx, [&](int r) { return PointerRow{workRow(r)}; }, workWidth, out, r0, r1);
}

bool InterlaceBata(const LentiParams& lp, PipelineContext& ctx, ConstPicture work, Picture out) {
    if (work.empty() || !Packed(out) || !BataSizesOk(lp)) return false;
    BuildBataTable(lp, ctx);
    Pixels32 rows = OutputRows(out);
    OnBothCores(lp.height / 3, [&](int r0, int r1) {
        InterlaceBataRows(lp, ctx, WorkRows(work), work.width, rows, r0, r1);
    });
    return true;
}

void ResampleColumns(const LentiParams& lp, int displayWidth, std::vector<int>* columns) {
    const int width = std::max(0, 3 * lp.width * lp.views);
    const int dw = std::max(0, displayWidth);
    columns->resize(size_t(width));
    for (int x = 0; x < width; ++x) {
        const int sx = int(x * lp.xScale);
        (*columns)[size_t(x)] = unsigned(sx) < unsigned(dw) ? sx : -1;
    }
}

void ResampleWorkRow(const LentiParams& lp, ConstPicture display, int r, uint32_t* row,
                     const std::vector<int>& columns) {
    const int width = int(columns.size());
    const int sy = int(3 * r * lp.yScale);
    if (display.empty() || unsigned(sy) >= unsigned(display.height)) {
        std::fill_n(row, width, 0u);
        return;
    }
    const uint32_t* in = display.row(sy);
    for (int x = 0; x < width; ++x) {
        const int sx = columns[size_t(x)];
        row[x] = sx < 0 ? 0 : in[sx];
    }
}

DirectOutput InterlaceWithoutWorkImage(const LentiParams& lp, PipelineContext& ctx,
                                       ConstPicture display, Picture out) {
    if (!Packed(out) || display.empty()) return DirectOutput::Refused;
    const int rowWords = 3 * lp.width * lp.views;
    if (lp.width <= 0 || lp.height <= 0 || lp.views <= 0) return DirectOutput::Refused;
    const int R = lp.height / 3;
    const bool bata = lp.interlacer == Interlacer::Bata;
    if (R <= 0 || (bata && !BataSizesOk(lp)))
        return DirectOutput::Unchanged;  // as the interlacers: nothing drawn
    PrepareInterlacers(lp, ctx);
    Pixels32 rows = OutputRows(out);
    // Each sample the interlacer shows, read straight from "display"
    // through the column table (or, in lanes, each column computed as the
    // table would have it): the work row is never written.
    const bool lanes = DisplaySamplesInLanes(lp.xScale, rowWords);
    std::vector<int>& columns = ctx.directColumns;
    if (!lanes) ResampleColumns(lp, display.width, &columns);
    const int* table = lanes ? nullptr : columns.data();
    const auto rowAt = [&](int r) { return DisplayRowFor(lp, display, r, table); };
    SplitOverTwoCores(R, 4, [&](int a, int b) {
        if (bata)
            BataRowsT(lp, ctx, rowAt, rowWords, rows, a, b);
        else
            StableRowsT(lp, ctx, rowAt, rowWords, rows, a, b);
    });
    return DirectOutput::Written;
}
