// TIFF pictures decoded a row at a time (8 or 16-bit RGB, grey or palette).
#include "platform/tiff_read.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace plat {

namespace {

// The handle libtiff passes to every callback and to onError. at is the read position, and error
// holds the first error message the library reported.
struct Source {
    const ByteReader* read;
    uint64_t size;
    uint64_t at = 0;
    std::string error;
};

// Reads stop at size: a request at or past the end returns 0, and the position moves by what the
// reader actually returned.
tmsize_t readProc(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<Source*>(h);
    if (n <= 0 || s->at >= s->size) return 0;
    const size_t got = (*s->read)(s->at, buf, size_t(n));
    s->at += got;
    return tmsize_t(got);
}
// The file is opened read-only ("rm"), so a write reports 0 bytes.
tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return 0;
}
// SEEK_SET counts from 0. The position may pass size, and readProc then returns 0.
toff_t seekProc(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<Source*>(h);
    uint64_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->size : 0;
    s->at = base + off;
    return s->at;
}
int closeProc(thandle_t) {
    return 0;
}
toff_t sizeProc(thandle_t h) {
    return static_cast<Source*>(h)->size;
}
// Returning 0 refuses mapping, so every byte comes through readProc.
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapProc(thandle_t, void*, toff_t) {}

// Only the first message is kept, cut to 255 characters; later errors are dropped.
int onError(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* s = static_cast<Source*>(user);
    if (s->error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, fmt, ap);
        s->error = text;
    }
    return 1;
}
int onWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // unknown tags and the like: the picture reads
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// 16-bit samples are scaled to 8 bits with rounding: 65535 gives 255, and 32768 gives
// (8355840+32767)/65535 = 128.
uint32_t eight(const uint8_t* p, int bits, int i) {
    if (bits == 8) return p[i];
    const uint16_t v = reinterpret_cast<const uint16_t*>(p)[i];
    return (uint32_t(v) * 255 + 32767) / 65535;
}

// One pass over the rows; false with a reason.
bool pass(TIFF* tif, Source& src, const PictureRows& rows, bool handOver, std::string* why) {
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, spp = 1, photometric = 0, extra = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    const bool rgb = photometric == PHOTOMETRIC_RGB;
    const int colours = rgb ? 3 : 1;
    // Alpha counts only when extra samples are declared and spp leaves room for one after the
    // colour samples.
    const bool alpha = extra > 0 && spp > colours;
    // Associated (premultiplied) alpha is left as it is; other alpha is multiplied in below, which
    // puts the picture over black.
    const bool premultiplied = alpha && extraTypes && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    std::vector<uint32_t> palette;
    if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) {
            *why = "a palette picture without its palette";
            return false;
        }
        // Colormap entries are 16 bits and keep only their high byte, with at most 256 entries.
        for (int i = 0; i < (1 << bits) && i < 256; ++i)
            palette.push_back(uint32_t(r[i] >> 8) << 16 | uint32_t(g[i] >> 8) << 8 | (b[i] >> 8));
        if (handOver && rows.palette) rows.palette(palette);
    }
    // 8-bit grey without alpha is handed a grey ramp as its palette: entry 0x80 becomes 0x808080.
    if (photometric == PHOTOMETRIC_MINISBLACK && bits == 8 && !alpha && handOver && rows.palette) {
        std::vector<uint32_t> levels;
        for (uint32_t i = 0; i < 256; ++i) levels.push_back(i * 0x010101u);
        rows.palette(levels);
    }
    const tmsize_t lineBytes = TIFFScanlineSize(tif);
    // A scanline must hold w*spp samples of bits/8 bytes each, or the indexing below would run
    // past line.
    if (lineBytes < tmsize_t(size_t(w) * spp * (bits / 8))) {
        *why = "an unexpected row layout";
        return false;
    }
    std::vector<uint8_t> line;
    std::vector<uint32_t> words;
    try {
        line.resize(size_t(lineBytes));
        words.resize(w);
    } catch (const std::bad_alloc&) {
        *why = "no memory for a row";
        return false;
    }
    for (uint32_t y = 0; y < h; ++y) {
        // The stop request is checked before each row, and stopping counts as a refusal.
        if (rows.keepGoing && !rows.keepGoing()) {
            *why = "stopped";
            return false;
        }
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
            *why = src.error.empty() ? "a damaged TIFF file" : src.error;
            return false;
        }
        if (!handOver) continue;
        const uint8_t* p = line.data();
        for (uint32_t x = 0; x < w; ++x) {
            const int at = int(x) * spp;
            uint32_t r, g, b;
            if (rgb) {
                r = eight(p, bits, at);
                g = eight(p, bits, at + 1);
                b = eight(p, bits, at + 2);
            } else if (photometric == PHOTOMETRIC_PALETTE) {
                // An index past the palette uses its last entry.
                const uint32_t c = palette[std::min<size_t>(p[at], palette.size() - 1)];
                r = c >> 16;
                g = c >> 8 & 0xFF;
                b = c & 0xFF;
            } else {
                // MinisWhite is inverted, so sample 0 becomes 255.
                r = g = b = photometric == PHOTOMETRIC_MINISWHITE ? 255 - eight(p, bits, at)
                                                                  : eight(p, bits, at);
            }
            if (alpha && !premultiplied) {
                const uint32_t a = eight(p, bits, at + colours);
                // For example, r = 200 with a = 128 gives (25600+127)/255 = 100.
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            words[x] = r << 16 | g << 8 | b;
        }
        // The same words buffer is overwritten for the next row.
        if (rows.row) rows.row(int(y), words.data());
    }
    return true;
}

}  // namespace

TiffRows decodeTiffRows(const ByteReader& read, uint64_t size, const PictureRows& rows,
                        std::string* why) {
    // src stays alive for the whole decode, since every callback and onError hold a pointer to it.
    Source src{&read, size};
    auto open = [&src] {
        src.at = 0;  // the library reads the header from where the source stands
        TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(opts, onError, &src);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, onWarning, nullptr);
        TIFF* t = TIFFClientOpenExt("picture", "rm", &src, readProc, writeProc, seekProc, closeProc,
                                    sizeProc, mapProc, unmapProc, opts);
        TIFFOpenOptionsFree(opts);
        return t;
    };
    // TiffCloser closes the handle on every return path.
    std::unique_ptr<TIFF, TiffCloser> tif(open());
    if (!tif) {
        *why = src.error.empty() ? "a damaged TIFF file" : src.error;
        return TiffRows::Refused;
    }
    uint16_t bits = 0, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, compression = 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    const bool known = TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // Only stripped, interleaved, non-JPEG pictures are read here: 8 or 16-bit RGB or grey, or
    // 8-bit palette. Anything else, or a picture with no photometric tag, is left to the caller.
    const bool ours = known && !TIFFIsTiled(tif.get()) && planar == PLANARCONFIG_CONTIG &&
                      compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG &&
                      ((photometric == PHOTOMETRIC_RGB && spp >= 3 && (bits == 8 || bits == 16)) ||
                       (grey && spp >= 1 && (bits == 8 || bits == 16)) ||
                       (photometric == PHOTOMETRIC_PALETTE && spp == 1 && bits == 8));
    // NotHere writes no reason.
    if (!ours) return TiffRows::NotHere;
    // A damaged file changes nothing where the rows go: read it whole once
    // first when asked (rows are decoded twice).
    if (rows.checkFirst) {
        if (!pass(tif.get(), src, rows, false, why)) return TiffRows::Refused;
        // The first pass has consumed the rows, so a fresh handle reads from the header again for
        // the second pass.
        tif.reset(open());
        if (!tif) {
            *why = "a damaged TIFF file";
            return TiffRows::Refused;
        }
    }
    return pass(tif.get(), src, rows, true, why) ? TiffRows::Read : TiffRows::Refused;
}

}  // namespace plat
