// Large pictures written as TIFF band by band, one strip each, never held
// whole.
#include "platform/tiff_stream.h"

#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/safe_write.h"

namespace plat {

namespace {

// One strip's work: its rows, and with deflate those compressed as a zlib
// stream of its own (what a TIFF deflate strip is).
struct Strip {
    // Rows y0 up to y1, not including y1.
    int y0 = 0, y1 = 0;
    std::vector<uint8_t> raw, packed;
    bool ok = true;
};

// Called on two threads at once for the two strips of a round, so rows must cope with concurrent
// calls on different row ranges. Each row holds 3 samples per pixel.
void MakeStrip(Strip& s, int width, const TiffStreamOptions& o, const TiffRowSource& rows) {
    const size_t rowBytes = size_t(width) * 3 * size_t(o.bits / 8);
    s.raw.resize(size_t(s.y1 - s.y0) * rowBytes);
    rows(s.y0, s.y1, s.raw.data());
    if (o.compression != TiffCompression::Deflate) return;
    // packed is sized for the worst case by compressBound and then shrunk to the size compress2
    // reports. The level is clamped to 0..9.
    uLongf size = compressBound(uLong(s.raw.size()));
    s.packed.resize(size);
    // A compression failure is only recorded here; the write loop checks it.
    s.ok = compress2(s.packed.data(), &size, s.raw.data(), uLong(s.raw.size()),
                     std::clamp(o.level, 0, 9)) == Z_OK;
    s.packed.resize(size);
}

// Keeps the first error only, prefixed with the module name or "TIFF".
int CaptureError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    char text[256];
    std::vsnprintf(text, sizeof text, fmt, ap);
    auto* why = static_cast<std::string*>(user);
    if (why->empty()) *why = std::string(module ? module : "TIFF") + ": " + text;
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

}  // namespace

bool writeTiffStreamed(int width, int height, const TiffRowSource& rows,
                       const TiffStreamOptions& options, const std::string& path,
                       std::string* error) {
    // Each side may be at most 2^20 pixels, and samples must be 8 or 16 bits.
    if (width < 1 || height < 1 || width > (1 << 20) || height > (1 << 20) ||
        (options.bits != 8 && options.bits != 16)) {
        if (error)
            *error = "a TIFF of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels cannot be written";
        return false;
    }
    // For example, width 10000 at 16 bits gives 10000*3*2 = 60000 bytes a row.
    const size_t rowBytes = size_t(width) * 3 * size_t(options.bits / 8);
    // Strips of about 2 MB: two in flight, whatever the picture's size.
    const int stripRows = int(std::clamp<size_t>((2u << 20) / rowBytes, 1, size_t(height)));
    // The classic format counts in 32 bits: beyond about 4 GB, BigTIFF.
    const bool big = double(rowBytes) * height * 1.01 + 1e6 > 4.0e9;
    return writeFileSafely(
        path,
        [&](std::FILE* f, const std::string& tmpPath, std::string* why) {
            // The library gets a descriptor of its own on the temporary
            // file, and closes only that one.
            const int fd = dup(fileno(f));
            if (fd < 0) {
                *why = std::strerror(errno);
                return false;
            }
            std::string tiffError;
            TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
            TIFFOpenOptionsSetErrorHandlerExtR(opts, CaptureError, &tiffError);
            TIFFOpenOptionsSetWarningHandlerExtR(opts, IgnoreWarning, nullptr);
            // TIFFClose closes fd only, and f stays open for writeFileSafely to flush and close.
            TIFF* tif = TIFFFdOpenExt(fd, tmpPath.c_str(), big ? "w8" : "w", opts);
            TIFFOpenOptionsFree(opts);
            if (!tif) {
                // The library did not take the descriptor, so it is closed here.
                close(fd);
                *why = tiffError.empty() ? "the TIFF could not be started" : tiffError;
                return false;
            }
            const uint16_t compression =
                options.compression == TiffCompression::Lzw       ? COMPRESSION_LZW
                : options.compression == TiffCompression::Deflate ? COMPRESSION_ADOBE_DEFLATE
                                                                  : COMPRESSION_NONE;
            bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width)) &&
                      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height)) &&
                      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) &&
                      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, options.bits) &&
                      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
                      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                      TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
                      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(stripRows)) &&
                      TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
            // No predictor: the differences along a row, across every lens
            // boundary, made lenticular prints a third larger and slower.
            if (ok && options.dpi > 0 && options.dpi < 1e6)
                ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(options.dpi)) &&
                     TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(options.dpi)) &&
                     TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            // Each round makes two strips, strip 1 on a helper thread and strip 0 on this one, and
            // joins before writing both in order.
            Strip strips[2];
            for (int y = 0, index = 0; ok && y < height; y += 2 * stripRows) {
                for (int k = 0; k < 2; ++k) {
                    // With height 100 and 34-row strips, round 0 makes [0,34) and [34,68), and
                    // round 68 makes [68,100) and an empty [100,100).
                    strips[k].y0 = std::min(height, y + k * stripRows);
                    strips[k].y1 = std::min(height, y + (k + 1) * stripRows);
                }
                // An empty second strip means only one is written in this round.
                const int used = strips[1].y1 > strips[1].y0 ? 2 : 1;
                auto make = [&](int k) { MakeStrip(strips[k], width, options, rows); };
                if (used == 2) {
                    std::thread helper(make, 1);
                    make(0);
                    helper.join();
                } else {
                    make(0);
                }
                // index runs on across rounds, so strip numbers follow y/stripRows.
                for (int k = 0; ok && k < used; ++k, ++index) {
                    Strip& s = strips[k];
                    // LZW only through the library's own encoder; the others
                    // go in as they are.
                    if (options.compression == TiffCompression::Lzw)
                        ok = TIFFWriteEncodedStrip(tif, uint32_t(index), s.raw.data(),
                                                   tmsize_t(s.raw.size())) >= 0;
                    else if (options.compression == TiffCompression::Deflate)
                        ok = s.ok && TIFFWriteRawStrip(tif, uint32_t(index), s.packed.data(),
                                                       tmsize_t(s.packed.size())) >= 0;
                    else
                        ok = TIFFWriteRawStrip(tif, uint32_t(index), s.raw.data(),
                                               tmsize_t(s.raw.size())) >= 0;
                }
                // Progress reports the end row of the last strip written.
                if (ok && options.progress) options.progress(strips[used - 1].y1);
            }
            // The directory is written only when every strip succeeded, and TIFFClose runs either
            // way.
            ok = ok && TIFFWriteDirectory(tif);
            TIFFClose(tif);
            if (!ok)
                *why = !tiffError.empty() ? tiffError
                       : errno            ? std::strerror(errno)
                                          : "the TIFF could not be written";
            return ok;
        },
        error);
}

}  // namespace plat
