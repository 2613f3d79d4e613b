// PNG pictures decoded row by row into 0x00RRGGBB words.
#include "platform/png_read.h"

#include <png.h>

#include <cstring>
#include <new>

namespace plat {

namespace {

// `at` is the only cursor; libpng reads strictly forward through readData.
struct Source {
    const ByteReader* read;
    uint64_t size;
    uint64_t at = 0;
};

void readData(png_structp png, png_bytep to, png_size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    // libpng needs exactly n bytes. A short read, or one past `size`, ends the decode through
    // png_error, which does not return.
    if (s->at > s->size || n > s->size - s->at || (*s->read)(s->at, to, n) != n)
        png_error(png, "the file is cut short");
    s->at += n;
}

void onError(png_structp png, png_const_charp message) {
    auto* why = static_cast<std::string*>(png_get_error_ptr(png));
    // Only the first message is kept; png_longjmp then returns to the setjmp in decodePngRows,
    // because an error handler must not return to libpng.
    if (why && why->empty()) *why = message ? message : "a damaged PNG file";
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {
    // Damage in ancillary chunks: the picture itself reads.
}

// RGBA bytes to words, the colour over black as far as it is opaque.
void toWords(const png_byte* rgba, int width, uint32_t* out) {
    for (int x = 0; x < width; ++x, rgba += 4) {
        const uint32_t a = rgba[3];
        // Premultiplies by alpha with rounding: red 200 at alpha 128 gives (200*128+127)/255 =
        // 100.
        auto over = [a](uint32_t c) { return a == 255 ? c : (c * a + 127) / 255; };
        out[x] = over(rgba[0]) << 16 | over(rgba[1]) << 8 | over(rgba[2]);
    }
}

}  // namespace

bool decodePngRows(const ByteReader& read, uint64_t size, const PictureRows& options,
                   std::string* why) {
    PictureHeader header;
    std::string reason;
    Source source{&read, size};
    // `reason` becomes libpng's error pointer, which onError fills.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reason, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Owned outside the jump: png_error leaves through longjmp, past any
    // destructor of the block it was called from.
    std::vector<png_byte> rgba;
    std::vector<uint32_t> words;
    std::vector<png_byte> whole;
    std::vector<png_bytep> rows;
    // volatile so its value can be relied on after a longjmp back into this frame.
    volatile bool ok = false;
    if (!png || !info) {
        reason = "no memory for the PNG decoder";
    } else if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, readData);
        // The caller has taken the header's size already; these only keep
        // libpng's own bounds from refusing it.
        png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
        png_read_info(png, info);
        const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
        const int colourType = png_get_color_type(png, info);
        const int depth = png_get_bit_depth(png, info);
        if (colourType == PNG_COLOR_TYPE_GRAY && depth <= 8 && options.palette) {
            // A grey picture's table is its grey levels, as the library gives it.
            std::vector<uint32_t> levels;
            const int n = 1 << depth;
            // For depth 2, n = 4 gives the levels 0, 85, 170 and 255, each copied into R, G and B
            // by the factor 0x010101.
            for (int i = 0; i < n; ++i) levels.push_back(uint32_t(i * 255 / (n - 1)) * 0x010101u);
            options.palette(levels);
        }
        if (colourType == PNG_COLOR_TYPE_PALETTE && options.palette) {
            png_colorp plte = nullptr;
            int n = 0;
            if (png_get_PLTE(png, info, &plte, &n) && plte) {
                std::vector<uint32_t> palette;
                for (int i = 0; i < n && i < 256; ++i)
                    palette.push_back(uint32_t(plte[i].red) << 16 | uint32_t(plte[i].green) << 8 |
                                      plte[i].blue);
                options.palette(palette);
            }
        }
        // These transforms expand palettes and low-depth grey, scale 16 bits down to 8, turn grey
        // into RGB and add opaque alpha, so every row should be 4 bytes per pixel; the row-size
        // check below enforces that.
        png_set_expand(png);
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        // 7 for Adam7, otherwise 1.
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != size_t(w) * 4)
            png_error(png, "an unexpected row layout");
        bool room = true;
        // bad_alloc is caught and turned into png_error, so every failure leaves through the same
        // longjmp with a reason set.
        try {
            words.resize(w);
            rgba.resize(size_t(w) * 4);
        } catch (const std::bad_alloc&) {
            room = false;
        }
        if (!room) png_error(png, "no memory for a row");
        if (passes == 1) {
            // Without interlacing, one row buffer is reused and each row is handed out as soon as
            // it is read.
            for (png_uint_32 y = 0; y < h; ++y) {
                if (options.keepGoing && !options.keepGoing()) png_error(png, "stopped");
                png_read_row(png, rgba.data(), nullptr);
                toWords(rgba.data(), int(w), words.data());
                if (options.row) options.row(int(y), words.data());
            }
        } else {
            // Adam7 refines each row over every pass, so the whole picture has to be held at 4
            // bytes per pixel, and rows are handed out only after the last pass.
            bool roomWhole = true;
            try {
                whole.resize(size_t(w) * 4 * h);
                rows.resize(h);
            } catch (const std::bad_alloc&) {
                roomWhole = false;
            }
            if (!roomWhole) png_error(png, "no memory for the interlaced picture");
            for (png_uint_32 y = 0; y < h; ++y) rows[y] = whole.data() + size_t(y) * w * 4;
            for (int pass = 0; pass < passes; ++pass)
                for (png_uint_32 y = 0; y < h; ++y) {
                    if (options.keepGoing && !options.keepGoing()) png_error(png, "stopped");
                    png_read_row(png, rows[y], nullptr);
                }
            for (png_uint_32 y = 0; y < h; ++y) {
                toWords(rows[y], int(w), words.data());
                if (options.row) options.row(int(y), words.data());
            }
        }
        // Damage in the trailing chunks still fails the decode, even after every row has been
        // delivered.
        png_read_end(png, nullptr);
        ok = true;
    }
    // Reached on success and after a jump alike; a struct that was never created is passed as
    // null.
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    // A reason set by onError takes precedence over the generic one.
    if (!ok && why) *why = reason.empty() ? "a damaged PNG file" : reason;
    return ok;
}

}  // namespace plat
