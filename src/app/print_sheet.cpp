/*
 * Produces print sheets band by band. Each call fills rows [y0, y1) of a caller's buffer with the
 * white margin, the interlaced picture offset by the margin, and the marks around it, so a
 * streamed writer never needs the whole sheet in memory. Pitch-test sheets instead stack labelled
 * strips, each interlacing black and white at its own lens pitch; LayOutPitchTest must fill in the
 * strip sizes before PitchTestRows reads them. The streamed writers hand a band callback to the
 * PNG or TIFF encoders, unpack each word into 8- or 16-bit samples, and report progress on stderr.
 */
#include "app/print_sheet.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "image/text_draw.h"
#include "platform/png_stream.h"

namespace {

// A band of the file's rows [y0, y1), `width` words each, clipped to.
template <class Word>
struct Band {
    // words[0] is the first pixel of file row y0. Each row holds exactly `width` words.
    Word* words;
    int width, y0, y1;
    // The corners are inclusive and are clipped to the band's rows and to the sheet width; a
    // rectangle lying wholly outside the band writes nothing.
    void fill(int x0, int ya, int x1, int yb, Word c) const {
        ya = std::max(ya, y0);
        yb = std::min(yb, y1 - 1);
        x0 = std::max(x0, 0);
        x1 = std::min(x1, width - 1);
        for (int y = ya; y <= yb; ++y)
            std::fill(words + size_t(y - y0) * size_t(width) + x0,
                      words + size_t(y - y0) * size_t(width) + x1 + 1, c);
    }
};

// White for 32-bit words is 8 bits per channel. The 48-bit specialisation sets all 16 bits of each
// channel.
template <class Word>
constexpr Word kWhite = Word(0xFFFFFF);
template <>
constexpr uint64_t kWhite<uint64_t> = 0xFFFFFFFFFFFFull;

// Text in the built-in 8 x 14 font, each font pixel a k x k block, black.
template <class Word>
void DrawLabel(const Band<Word>& b, int x0, int y0, const std::string& text, int k) {
    // Labels whose 14k-high box misses the band are skipped whole.
    if (y0 + 14 * k <= b.y0 || y0 >= b.y1) return;
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        // Only characters 32..127 are drawn, since the font table starts at character 32; others
        // leave a blank cell.
        if (c < 32 || c > 127) continue;
        for (int row = 0; row < 14; ++row)
            for (int bit = 0; bit < 8; ++bit)
                if (kBitmapFont[c - 32][row] & (0x80 >> bit)) {
                    // Each set font bit becomes a k x k black block, clipped by the band's fill.
                    const int x = x0 + (int(i) * 8 + bit) * k, y = y0 + row * k;
                    b.fill(x, y, x + k - 1, y + k - 1, Word(0));
                }
    }
}

// The margin's marks around the picture at (m, m): lines at the lens
// boundaries above and below it (beside it for horizontal lenses), crop
// marks at its corners, all in the margin so nothing covers the picture.
template <class Word>
void DrawMarks(const Band<Word>& b, const PrintLayout& l) {
    const int m = l.margin, W = l.ps.width, H = l.ps.height, fullH = l.height();
    // A sheet without margin gets no marks at all.
    if (m <= 0) return;
    const PrintScreen& ps = l.ps;
    auto line = [&b](int x0, int y0, int x1, int y1) { b.fill(x0, y0, x1, y1, Word(0)); };
    // The gap between picture and marks is m / 8 and the line thickness m / 64, each at least 1. A
    // 256-pixel margin gives a 32-pixel gap and 4-pixel lines.
    const int gap = std::max(1, m / 8), t = std::max(1, m / 64);
    // Lens k's boundary at first + k pitch, counted (not summed) so every
    // band puts it on the same pixel.
    const double first = -ps.phase - std::floor(-ps.phase / ps.pitch) * ps.pitch;
    // first is (-phase) mod pitch, so it always lies in [0, pitch): pitch 10 and phase 3 give -3 -
    // floor(-0.3) * 10 = 7, putting the boundaries at 7, 17, 27 and so on.
    if (!ps.horizontal) {
        // Only bands that reach the margins above or below have any.
        if (b.y0 < m || b.y1 > m + H)
            for (int64_t k = 0; first + double(k) * ps.pitch < W; ++k) {
                const int px = m + int(std::lround(first + double(k) * ps.pitch));
                // Each tick runs from half the margin away from the picture to the gap beside it,
                // once above and once below.
                line(px, m - m / 2, px + t - 1, m - gap);
                line(px, m + H + gap, px + t - 1, m + H + m / 2);
            }
    } else {
        // Starts at the first boundary that could reach the band, one line thickness early so a
        // line beginning just above y0 is still drawn.
        const int64_t k0 =
            std::max<int64_t>(0, int64_t(std::floor((b.y0 - m - t - first) / ps.pitch)));
        for (int64_t k = k0; first + double(k) * ps.pitch < H; ++k) {
            const int py = m + int(std::lround(first + double(k) * ps.pitch));
            // Boundaries are visited in increasing order, so the first one past the band ends the
            // loop.
            if (py >= b.y1) break;
            line(m - m / 2, py, m - gap, py + t - 1);
            line(m + W + gap, py, m + W + m / 2, py + t - 1);
        }
    }
    // Each of the four picture corners gets two lines running out to the sheet's edges, stopping
    // one gap short of the picture.
    for (const int cx : {m, m + W - 1})
        for (const int cy : {m, m + H - 1}) {
            const bool left = cx == m, top = cy == m;
            // Along the picture's edges, out into the margin.
            line(left ? 0 : cx + gap, cy, left ? cx - gap : b.width - 1, cy + t - 1);
            line(cx, top ? 0 : cy + gap, cx + t - 1, top ? cy - gap : fullH - 1);
        }
}

// The picture rows p0..p1 are the band's rows shifted up by m and clipped to the picture, and row0
// = y0 - m maps picture rows onto buffer rows. With m = 100 and a band of rows 50..150, p0 = 0, p1
// = 50 and row0 = -50, so picture row 0 lands 50 rows into the band. The margin is only filled
// white when there is one, because otherwise the picture covers the whole width.
template <class Word>
void SheetRows(const PrintLayout& l, const ViewPicturesOf<Word>& views, int y0, int y1, Word* words,
               void (*interlace)(const PrintScreen&, const ViewPicturesOf<Word>&, Word*, int, int,
                                 int, int)) {
    const Band<Word> b{words, l.width(), y0, y1};
    const int m = l.margin;
    if (m > 0) b.fill(0, y0, b.width - 1, y1 - 1, kWhite<Word>);
    const int p0 = std::max(y0 - m, 0), p1 = std::min(y1 - m, l.ps.height);
    if (p0 < p1) interlace(l.ps, views, words + m, b.width, p0, p1, y0 - m);
    DrawMarks(b, l);
}

// The pixel view spans the band's buffer from row0 up to p1, so rows p0..p1 land at their offsets
// from row0.
void Interlace32(const PrintScreen& ps, const ViewPictures& v, uint32_t* out, int width, int p0,
                 int p1, int row0) {
    Pixels32 px{out, width, p1 - row0};
    InterlacePrintRows(ps, v, px, p0, p1, row0);
}

void Interlace48(const PrintScreen& ps, const ViewPictures48& v, uint64_t* out, int width, int p0,
                 int p1, int row0) {
    Pixels48 px{out, width, p1 - row0};
    InterlacePrintRows(ps, v, px, p0, p1, row0);
}

// A line on stderr while a write takes longer than a second.
class Progress {
  public:
    // t0_ is taken at construction, so the first second of the whole write stays silent.
    Progress(int w, int h) : w_(w), h_(h), t0_(std::chrono::steady_clock::now()) {}
    ~Progress() {
        if (said_) std::fputs("\n", stderr);
    }
    void operator()(int rows) {
        // The count is multiplied in 64 bits so huge sheets cannot overflow. A line is printed
        // only when the percentage changes and at least a second has passed; the carriage return
        // rewrites it in place.
        const int percent = int(100LL * rows / h_);
        if (percent == last_ || std::chrono::steady_clock::now() - t0_ < std::chrono::seconds(1))
            return;
        last_ = percent;
        said_ = true;
        std::fprintf(stderr, "\rlenti3d-render: %d x %d: %d %%", w_, h_, percent);
        std::fflush(stderr);
    }

  private:
    int w_, h_, last_ = -1;
    bool said_ = false;
    std::chrono::steady_clock::time_point t0_;
};

// The progress callback holds a reference, so the Progress object must outlive the write; both
// callers keep it as a local around the call.
plat::TiffStreamOptions TiffOptions(const PrintFile& file, int bits, Progress& progress) {
    plat::TiffStreamOptions o;
    o.bits = bits;
    o.compression = file.compression;
    o.level = file.pngLevel;
    o.dpi = file.dpi;
    o.progress = [&progress](int rows) { progress(rows); };
    return o;
}

}  // namespace

std::string LayOutPitchTest(PitchTestSheet* t, int w, int h) {
    // k is the font scale: at 600 dpi, 600 * 0.16 / 14 = 6.86 rounds to 7. That gives a 616-pixel
    // label column, a 21-pixel gap, and strips of (h - 21 * (count - 1)) / count rows each. count
    // must be at least 1.
    t->k = std::max(1, int(std::lround(t->dpi * 0.16 / 14)));  // labels about 4 mm high
    t->labelWidth = 11 * 8 * t->k;
    t->gap = std::max(2, 3 * t->k);
    t->stripHeight = (h - t->gap * (t->count - 1)) / t->count;
    // An empty string means the layout fits; otherwise a message names the strip count and the
    // sheet size.
    if (w - t->labelWidth < 16 || t->stripHeight < 14 * t->k)
        return "--pitch-test: " + std::to_string(t->count) + " strips with labels do not fit " +
               std::to_string(w) + " x " + std::to_string(h) + " pixels";
    return "";
}

void PrintSheetRows(const PrintLayout& layout, const ViewPictures& views, int y0, int y1,
                    uint32_t* words) {
    SheetRows(layout, views, y0, y1, words, Interlace32);
}

void PrintSheetRows(const PrintLayout& layout, const ViewPictures48& views, int y0, int y1,
                    uint64_t* words) {
    SheetRows(layout, views, y0, y1, words, Interlace48);
}

void PitchTestRows(const PrintLayout& l, const PitchTestSheet& t, int y0, int y1, uint32_t* words) {
    const Band<uint32_t> b{words, l.width(), y0, y1};
    // The whole band starts white, covering both the margin and the gaps between strips.
    b.fill(0, y0, b.width - 1, y1 - 1, 0xFFFFFF);
    static const uint32_t black = 0, white = 0xFFFFFF;
    ViewPictures two;
    // Two one-pixel views, black and white, so each strip alternates the two under every lens.
    two.first = {&black, &white};
    two.width = two.height = 1;
    two.stride = 1;
    const int m = l.margin;
    for (int i = 0; i < t.count; ++i) {
        // Strip i starts at m + i * (stripHeight + gap); strips that do not meet the band are
        // skipped.
        const int top = m + i * (t.stripHeight + t.gap);
        if (top >= y1 || top + t.stripHeight <= y0) continue;
        const double lpi = t.fromLpi + i * t.stepLpi;
        PrintScreen ps;
        ps.width = l.ps.width - t.labelWidth;
        ps.height = t.stripHeight;
        // The pitch is in pixels per lens: at 600 dpi and 60 LPI it is 10.
        ps.pitch = t.dpi / lpi;
        // The strip's pixels start past the margin and the label column, and its rows are counted
        // from the strip's own top.
        Pixels32 px{words + m + t.labelWidth, b.width, 0};
        InterlacePrintRows(ps, two, px, std::max(y0 - top, 0), std::min(y1 - top, t.stripHeight),
                           y0 - top);
        char label[32];
        std::snprintf(label, sizeof label, "%.2f LPI", lpi);
        // The label sits in the label column, centred vertically on its strip.
        DrawLabel(b, m + t.k * 4, top + (t.stripHeight - 14 * t.k) / 2, label, t.k);
    }
    DrawMarks(b, l);
}

bool StreamedFormat(const std::string& coder) {
    // These are the two coders written band by band.
    return coder == "PNG" || coder == "TIFF";
}

bool WriteSheetStreamed(int w, int h, const SheetRows32& rows, const PrintFile& file,
                        std::string* error) {
    Progress progress(w, h);
    if (file.coder == "PNG") {
        plat::PngStreamOptions o;
        o.level = file.pngLevel;
        o.dpi = file.dpi;
        o.progress = [&progress](int r) { progress(r); };
        return plat::writePngStreamed(w, h, rows, o, file.path, error);
    }
    // TIFF: the words of each band packed to R, G, B bytes.
    return plat::writeTiffStreamed(
        w, h,
        [&](int y0, int y1, void* samples) {
            // A fresh buffer of band rows x w words is made for every band the encoder asks for.
            std::vector<uint32_t> band(size_t(y1 - y0) * size_t(w));
            rows(y0, y1, band.data());
            auto* out = static_cast<uint8_t*>(samples);
            for (const uint32_t c : band) {
                *out++ = uint8_t(c >> 16);
                *out++ = uint8_t(c >> 8);
                *out++ = uint8_t(c);
            }
        },
        TiffOptions(file, 8, progress), file.path, error);
}

bool WriteSheetStreamed48(int w, int h, const SheetRows48& rows, const PrintFile& file, int bits,
                          std::string* error) {
    Progress progress(w, h);
    return plat::writeTiffStreamed(
        w, h,
        [&](int y0, int y1, void* samples) {
            std::vector<uint64_t> band(size_t(y1 - y0) * size_t(w));
            rows(y0, y1, band.data());
            // A 48-bit word holds R in bits 32..47, G in 16..31 and B in 0..15. For 16-bit output
            // these go out unchanged.
            if (bits == 16) {
                auto* out = static_cast<uint16_t*>(samples);
                for (const uint64_t c : band) {
                    *out++ = uint16_t(c >> 32);
                    *out++ = uint16_t(c >> 16);
                    *out++ = uint16_t(c);
                }
                return;
            }
            // For 8-bit output each channel is divided by 257, which maps 65535 to 255. For
            // example, 0x8080 (32896) becomes 128.
            auto* out = static_cast<uint8_t*>(samples);
            for (const uint64_t c : band) {
                *out++ = uint8_t(((c >> 32) & 0xFFFF) / 257);
                *out++ = uint8_t(((c >> 16) & 0xFFFF) / 257);
                *out++ = uint8_t((c & 0xFFFF) / 257);
            }
        },
        TiffOptions(file, bits, progress), file.path, error);
}
