// Drawing contexts over a Surface: selected font, brush, colours, modes,
// and the drawing calls that use them.
#include "platform/dc.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plat {

namespace {

// Colour of a source pixel, any depth.
inline uint32_t srcColor(const Surface& s, int x, int y) {
    return s.colorAt(x, y);
}

// Writes 0x00RRGGBB colours to one surface. On a 32-bit target the colour is stored with its top
// byte cleared. On an 8-bit target it is mapped with nearestPaletteIndex, and the result is
// remembered in a 256-slot cache. The cache lives as long as the writer, so a writer made per row
// starts with an empty cache.
struct PixelWriter {
    Surface& s;
    bool eight;
    std::array<int16_t, 256> cache;  // colour cache for 8-bit targets: last lookups by hash
    // Full colour that filled each cache slot. Two colours can hash to the same slot, and this key
    // turns that case into a miss instead of a wrong index. It is read only after the slot's cache
    // entry has been set, because the test checks for -1 first.
    std::array<uint32_t, 256> cacheKey;

    explicit PixelWriter(Surface& surf) : s(surf), eight(surf.bitsPerPixel() == 8) {
        cache.fill(-1);
    }
    void put(int x, int y, uint32_t rgb) {
        if (!eight) {
            s.row32(y)[x] = rgb & 0xFFFFFF;
            return;
        }
        // Folds the three channel bytes into a slot index. For example, 0x123456 gives 0x56 ^ 0x34
        // ^ 0x12 = 0x70.
        const uint32_t h = (rgb ^ (rgb >> 8) ^ (rgb >> 16)) & 0xFF;
        if (cache[h] < 0 || cacheKey[h] != rgb) {
            cache[h] = nearestPaletteIndex(s.palette, rgb);
            cacheKey[h] = rgb;
        }
        s.row8(y)[x] = uint8_t(cache[h]);
    }
};

// The destination rectangle of a block, in surface coordinates, clipped.
Rect destRect(const Dc& dc, int x, int y, int w, int h) {
    // Callers pass Dc-relative coordinates; adding the origin moves them to surface coordinates.
    // The result is then cut to both the clip rectangle and the surface, and it may be empty.
    Rect r = Rect::xywh(x + dc.org().x, y + dc.org().y, w, h);
    return intersect(intersect(r, dc.clipRect()), dc.surf()->bounds());
}

}  // namespace

// Does nothing for a missing surface on either side or for a non-positive width or height.
void copyBlock(Dc& dst, int x, int y, int w, int h, const Dc& src, int sx, int sy) {
    if (!dst.surf() || !src.surf() || w <= 0 || h <= 0) return;
    const Rect d = destRect(dst, x, y, w, h);
    if (d.empty()) return;
    Surface& ds = *dst.surf();
    const Surface& ss = *src.surf();
    // Source pixel for target (tx, ty).
    const int ox = src.org().x + sx - (x + dst.org().x);
    const int oy = src.org().y + sy - (y + dst.org().y);
    const bool same32 = ds.bitsPerPixel() == 32 && ss.bitsPerPixel() == 32;
    // A raw byte copy of indices is right only when both surfaces use equal palettes. Any other
    // mix goes through colours, one pixel at a time.
    const bool same8 = ds.bitsPerPixel() == 8 && ss.bitsPerPixel() == 8 && ds.palette == ss.palette;
    const bool overlap = &ds == &ss;
    for (int k = 0; k < d.height(); ++k) {
        // Copy bottom-up when moving down within one surface, so rows are
        // read before they are overwritten.
        const int ty = overlap && oy < 0 ? d.bottom - 1 - k : d.top + k;
        const int syy = ty + oy;
        // Target rows whose source row lies outside the source surface are left as they were.
        if (syy < 0 || syy >= ss.height()) continue;
        // Narrows the row further to the columns whose source pixel tx + ox lies inside the source
        // width.
        const int x0 = std::max(d.left, -ox), x1 = std::min(d.right, ss.width() - ox);
        if (x0 >= x1) continue;
        if (same32) {
            const uint32_t* sp = ss.row32(syy) + x0 + ox;
            uint32_t* dp = ds.row32(ty) + x0;
            // memmove, not memcpy, because the source and target rows can be the same memory when
            // copying within one surface.
            std::memmove(dp, sp, size_t(x1 - x0) * 4);
        } else if (same8) {
            std::memmove(ds.row8(ty) + x0, ss.row8(syy) + x0 + ox, size_t(x1 - x0));
        } else {
            // A fresh writer per row, so the 8-bit colour cache restarts on each row.
            PixelWriter pw(ds);
            for (int tx = x0; tx < x1; ++tx) pw.put(tx, ty, srcColor(ss, tx + ox, syy));
        }
    }
    // Reports the whole clipped rectangle, including any rows skipped above. Only a window Dc
    // passes it on.
    dst.changed(d);
}

namespace {

// One axis of a stretch: for target index i (0..|w|-1, left to right), the
// source span it covers, as a list of (source index, weight in 1/65536 of
// the target pixel).
struct AxisMap {
    std::vector<int> nearest;
    std::vector<std::vector<std::pair<int, int>>> area;
};

// Builds both maps for one axis in source surface coordinates, offset by s0. The nearest map uses
// j = i*m/n: a 4-pixel target from a 2-pixel source gives 0,0,1,1, or 1,1,0,0 when mirrored. The
// products are formed in 64 bits so they cannot overflow int.
AxisMap mapAxis(int w, int sw, int s0, bool wantArea) {
    const int n = std::abs(w), m = std::abs(sw);
    // Mirroring happens when exactly one of the two extents is negative; negating both flips twice
    // and gives no mirror.
    const bool mirror = (w < 0) != (sw < 0);
    AxisMap a;
    a.nearest.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        int j = int(int64_t(i) * m / n);
        if (mirror) j = m - 1 - j;
        a.nearest[size_t(i)] = s0 + j;
    }
    if (wantArea) {
        a.area.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            // Source interval [i*m/n, (i+1)*m/n) in units of 1/n.
            const int64_t lo = int64_t(i) * m, hi = int64_t(i + 1) * m;
            auto& list = a.area[size_t(i)];
            int64_t total = 0;
            for (int64_t j = lo / n; j * n < hi; ++j) {
                const int64_t a0 = std::max(lo, j * n), a1 = std::min(hi, (j + 1) * n);
                if (a1 <= a0) continue;
                const int wgt = int((a1 - a0) * 65536 / m);
                total += wgt;
                const int jj = mirror ? m - 1 - int(j) : int(j);
                list.emplace_back(s0 + jj, wgt);
            }
            // Flooring can leave the sum short. For n = 1 and m = 3, three weights of 21845 give
            // 65535, and the last entry takes the missing 1.
            if (!list.empty()) list.back().second += int(65536 - total);  // exact sum
        }
    }
    return a;
}

}  // namespace

void stretchBlock(Dc& dst, int x, int y, int w, int h, const Dc& src, int sx, int sy, int sw,
                  int sh) {
    if (!dst.surf() || !src.surf() || w == 0 || h == 0 || sw == 0 || sh == 0) return;
    // Normalise both rectangles to positive extents; mirroring is kept in the maps.
    const int dx0 = w > 0 ? x : x + w + 1, dy0 = h > 0 ? y : y + h + 1;
    const int sx0 = sw > 0 ? sx : sx + sw + 1, sy0 = sh > 0 ? sy : sy + sh + 1;
    const Rect d = destRect(dst, dx0, dy0, std::abs(w), std::abs(h));
    if (d.empty()) return;
    const bool area = dst.stretchMode == StretchMode::Halftone;
    const AxisMap mx = mapAxis(w, sw, sx0 + src.org().x, area);
    const AxisMap my = mapAxis(h, sh, sy0 + src.org().y, area);
    Surface& ds = *dst.surf();
    const Surface& ss = *src.surf();
    PixelWriter pw(ds);
    // Surface position of target index 0. Because d lies inside the unclipped target block, tx -
    // bx always indexes the maps within 0..|w|-1.
    const int bx = dx0 + dst.org().x, by = dy0 + dst.org().y;
    if (!area && ds.bitsPerPixel() == 32 && ss.bitsPerPixel() == 32) {
        // The common case (an image window zoomed to fit): a row at a time,
        // nothing per pixel but the column map.
        for (int ty = d.top; ty < d.bottom; ++ty) {
            // The source rectangle may reach outside the source surface; rows that fall outside
            // are skipped, and columns outside are skipped below.
            const int py = my.nearest[size_t(ty - by)];
            if (py < 0 || py >= ss.height()) continue;
            const uint32_t* srow = ss.row32(py);
            uint32_t* drow = ds.row32(ty);
            const int* map = mx.nearest.data() + (d.left - bx);
            const int sw32 = ss.width();
            for (int tx = d.left; tx < d.right; ++tx) {
                const int px = *map++;
                // The unsigned cast makes a negative px huge, so a single comparison rejects both
                // px < 0 and px >= width.
                if (unsigned(px) < unsigned(sw32)) drow[tx] = srow[px] & 0xFFFFFF;
            }
        }
        dst.changed(d);
        return;
    }
    for (int ty = d.top; ty < d.bottom; ++ty) {
        const int iy = ty - by;
        for (int tx = d.left; tx < d.right; ++tx) {
            const int ix = tx - bx;
            // Nearest-pixel path for mixed or 8-bit depths; the conversion goes through colours.
            if (!area) {
                const int px = mx.nearest[size_t(ix)], py = my.nearest[size_t(iy)];
                if (px < 0 || py < 0 || px >= ss.width() || py >= ss.height()) continue;
                if (ds.bitsPerPixel() == 32 && ss.bitsPerPixel() == 32)
                    ds.row32(ty)[tx] = ss.row32(py)[px] & 0xFFFFFF;
                else
                    pw.put(tx, ty, srcColor(ss, px, py));
                continue;
            }
            // Each weight is a product of two factors of at most 65536, so the sums are kept in 64
            // bits.
            int64_t r = 0, g = 0, b = 0, wsum = 0;
            for (auto [py, wy] : my.area[size_t(iy)]) {
                if (py < 0 || py >= ss.height()) continue;
                for (auto [px, wx] : mx.area[size_t(ix)]) {
                    if (px < 0 || px >= ss.width()) continue;
                    const int64_t wgt = int64_t(wy) * wx;
                    const uint32_t c = srcColor(ss, px, py);
                    r += ((c >> 16) & 0xFF) * wgt;
                    g += ((c >> 8) & 0xFF) * wgt;
                    b += (c & 0xFF) * wgt;
                    wsum += wgt;
                }
            }
            // No source pixel in range leaves the target pixel untouched. When only some are out
            // of range, dividing by wsum re-weights the rest.
            if (wsum == 0) continue;
            // Adding wsum/2 rounds to nearest. For example, equal weights on 10 and 11 give 10.5
            // and round to 11.
            const uint32_t c = uint32_t((r + wsum / 2) / wsum) << 16 |
                               uint32_t((g + wsum / 2) / wsum) << 8 |
                               uint32_t((b + wsum / 2) / wsum);
            pw.put(tx, ty, c);
        }
    }
    dst.changed(d);
}

void fillRect(Dc& dc, const Rect& r, uint32_t color) {
    if (!dc.surf()) return;
    const Rect d = destRect(dc, r.left, r.top, r.width(), r.height());
    if (d.empty()) return;
    Surface& s = *dc.surf();
    if (s.bitsPerPixel() == 32) {
        for (int y = d.top; y < d.bottom; ++y)
            std::fill_n(s.row32(y) + d.left, d.width(), color & 0xFFFFFF);
    } else {
        // Colour lookup done once for the whole rectangle, not once per pixel.
        const uint8_t idx = nearestPaletteIndex(s.palette, color);
        for (int y = d.top; y < d.bottom; ++y)
            std::memset(s.row8(y) + d.left, idx, size_t(d.width()));
    }
    dc.changed(d);
}

// Turns negative extents into positive ones before filling with the brush colour. For example, x =
// 10 and w = -4 become x = 6 and w = 4, covering 6..9.
void patternFill(Dc& dc, int x, int y, int w, int h) {
    if (w < 0) x += w, w = -w;
    if (h < 0) y += h, h = -h;
    fillRect(dc, Rect::xywh(x, y, w, h), dc.brush);
}

void invertRect(Dc& dc, const Rect& r) {
    if (!dc.surf()) return;
    const Rect d = destRect(dc, r.left, r.top, r.width(), r.height());
    if (d.empty()) return;
    Surface& s = *dc.surf();
    for (int y = d.top; y < d.bottom; ++y) {
        for (int x = d.left; x < d.right; ++x) {
            // XOR with 0xFFFFFF flips every channel, so 0x102030 becomes 0xEFDFCF. On 8 bits the
            // index flips, and the colour shown depends on the palette.
            if (s.bitsPerPixel() == 32)
                s.row32(y)[x] ^= 0xFFFFFF;
            else
                s.row8(y)[x] ^= 0xFF;
        }
    }
    dc.changed(d);
}

void textOut(Dc& dc, int x, int y, std::u32string_view text) {
    // Needs a surface, a font and at least one character.
    if (!dc.surf() || !dc.font || text.empty()) return;
    const int px = x + dc.org().x, py = y + dc.org().y;
    const uint32_t bk = dc.bkColor & 0xFFFFFF;
    dc.font->draw(*dc.surf(), dc.clipRect(), px, py, text, dc.textColor & 0xFFFFFF,
                  dc.bkMode == BkMode::Opaque ? &bk : nullptr);
    const int w = dc.font->textWidth(text);
    // Glyphs may overhang their cells a little (italics): report a margin.
    const int m = dc.font->metrics().height / 2;
    // The reported rectangle is cut to the clip and surface before it is passed on.
    dc.changed(intersect(Rect{px - m, py, px + w + m, py + dc.font->metrics().height},
                         intersect(dc.clipRect(), dc.surf()->bounds())));
}

void textOut(Dc& dc, int x, int y, std::string_view utf8) {
    textOut(dc, x, y, decodeUtf8(utf8));
}

int textWidth(const Dc& dc, std::string_view utf8) {
    // Returns 0 when no font is selected.
    return dc.font ? dc.font->textWidth(decodeUtf8(utf8)) : 0;
}

}  // namespace plat
