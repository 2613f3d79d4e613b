// A Surface written as an RGB PNG file (screenshots of the virtual screen).
#include "platform/png_write.h"

#include <png.h>

#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/safe_write.h"
#include "platform/surface.h"

namespace plat {

// libpng reports errors by longjmp back to the setjmp below, which then returns nonzero, so the
// writing steps are skipped and the cleanup still runs.
bool writePng(const Surface& s, const std::string& path, std::string* error, double dpi) {
    return writeFileSafely(
        path,
        [&s, dpi](std::FILE* f, const std::string&, std::string* why) {
            png_structp png =
                png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png ? png_create_info_struct(png) : nullptr;
            // One RGB row of 3 bytes a pixel, reused for every row.
            std::vector<png_byte> row(size_t(s.width()) * 3);
            // volatile, so the value stored inside the setjmp region can still be read after a
            // longjmp.
            volatile bool ok = false;
            // Cleared, so that after a failure any reason in errno comes from this write.
            errno = 0;
            if (png && info && setjmp(png_jmpbuf(png)) == 0) {
                png_init_io(png, f);
                png_set_IHDR(png, info, png_uint_32(s.width()), png_uint_32(s.height()), 8,
                             PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                             PNG_FILTER_TYPE_DEFAULT);
                // Large prints: zlib's default effort takes about 2.5 times as long
                // for files about 7 % smaller; the "up" filter suits interlaced rows.
                png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
                // Level 3, between the fastest setting and zlib's default, as the comment above
                // weighs.
                png_set_compression_level(png, 3);
                if (dpi > 0 && dpi < 1e6) {
                    const auto perMetre = png_uint_32(std::lround(dpi / 0.0254));
                    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
                }
                png_write_info(png, info);
                for (int y = 0; y < s.height(); ++y) {
                    for (int x = 0; x < s.width(); ++x) {
                        // Bits 23..16 are written first as red, then green, then blue; the top
                        // byte is dropped.
                        const uint32_t c = s.colorAt(x, y);
                        row[size_t(x) * 3] = png_byte(c >> 16);
                        row[size_t(x) * 3 + 1] = png_byte(c >> 8);
                        row[size_t(x) * 3 + 2] = png_byte(c);
                    }
                    png_write_row(png, row.data());
                }
                png_write_end(png, nullptr);
                ok = true;
            }
            // Null is passed for any part that was never created.
            png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
            if (!ok && why) *why = errno ? std::strerror(errno) : "the PNG encoder failed";
            return bool(ok);
        },
        error);
}

}  // namespace plat
