// Pictures on the clipboard: see clipboard_picture.h. The BMP reader is
// written over a byte span with every read checked against its end.
#include "platform/clipboard_picture.h"

#include <Magick++.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>

#include "platform/clipboard.h"
#include "platform/codec_service.h"
#include "platform/jpeg_read.h"
#include "platform/picture_budget.h"
#include "platform/picture_file.h"
#include "platform/picture_header.h"
#include "platform/png_read.h"
#include "platform/webp_read.h"

namespace plat {

namespace {

// ---- little-endian bytes ---------------------------------------------------

void put16(std::string& s, uint32_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8 & 0xFF));
}
// The low half goes first, so 0x00010203 appends the bytes 03 02 01 00, the little-endian order
// BMP headers use.
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Reads within [0, size); every read is checked by the caller's `fits`.
class Bytes {
  public:
    explicit Bytes(std::string_view s) : s_(s) {}
    size_t size() const { return s_.size(); }
    // At is compared with the size first, so size - at cannot wrap and no addition can overflow. A
    // read of zero bytes at the very end still fits.
    bool fits(uint64_t at, uint64_t n) const { return at <= s_.size() && n <= s_.size() - at; }
    uint8_t u8(size_t at) const { return uint8_t(s_[at]); }
    // None of these reads checks bounds itself; every caller must have passed the range through
    // fits first.
    uint16_t u16(size_t at) const { return uint16_t(u8(at) | u8(at + 1) << 8); }
    uint32_t u32(size_t at) const { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; }
    // The same bits read as signed, because a BMP height below zero marks rows stored top-down.
    int32_t i32(size_t at) const { return int32_t(u32(at)); }
    const uint8_t* at(size_t i) const { return reinterpret_cast<const uint8_t*>(s_.data()) + i; }

  private:
    std::string_view s_;
};

// Stores the reason only when the caller asked for one, and always returns false, so a failing
// path can end in one return.
bool refuse(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
}

constexpr uint32_t kFileHeader = 14, kInfoHeader = 40;
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

// A colour mask of a bit-field bitmap: where its bits are and how many.
struct Mask {
    uint32_t mask = 0;
    int shift = 0, bits = 0;
    // Finds the lowest set bit, then counts the run above it. For 0x03E0 that gives shift 5 and
    // bits 5, with nothing left, so it is accepted. For 0x0505 bits remain above the first run, so
    // it is refused, and a zero mask is refused at once.
    bool set(uint32_t m) {
        mask = m;
        if (!m) return false;
        shift = 0;
        while (!(m & 1)) m >>= 1, ++shift;
        bits = 0;
        while (m & 1) m >>= 1, ++bits;
        return m == 0;  // the bits are contiguous
    }
    uint32_t eight(uint32_t v) const {
        const uint32_t x = (v & mask) >> shift;
        const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        // Scales the field to 0..255 with rounding. A 5-bit value of 31 gives (31 * 255 + 15) / 31
        // = 255, and 16 gives 132. A 32-bit field takes the full mask to avoid an out-of-range
        // shift.
        return uint32_t((uint64_t(x) * 255 + max / 2) / max);
    }
};

// The pixel rows of a DIB starting at `pixels` of b; header fields read.
bool decodeRows(const Bytes& b, size_t pixels, int width, int height, bool topDown, int bitCount,
                const Mask* masks, const std::vector<uint32_t>& table, Picture* out,
                std::string* why) {
    // Rows are padded to whole 4-byte words. A width of 5 at 24 bits gives (120 + 31) / 32 * 4 =
    // 16 bytes.
    const uint64_t rowBytes = (uint64_t(width) * uint64_t(bitCount) + 31) / 32 * 4;
    // All rows are checked at once in 64-bit arithmetic before the surface is allocated, so the
    // per-row reads below need no checks.
    if (!b.fits(pixels, rowBytes * uint64_t(height)))
        return refuse(why, "the bitmap's rows are cut short");
    auto surface = Surface::create(width, height, 32);
    if (!surface) return refuse(why, "no memory for the picture");
    for (int y = 0; y < height; ++y) {
        // For a bottom-up bitmap, picture row 0 comes from the last stored row.
        const uint8_t* row = b.at(pixels + size_t(rowBytes) * size_t(topDown ? y : height - 1 - y));
        uint32_t* dst = surface->row32(y);
        for (int x = 0; x < width; ++x) {
            uint32_t c = 0;
            if (bitCount <= 8) {
                const int perByte = 8 / bitCount;
                // The leftmost pixel sits in the high bits. At 4 bits, pixel 0 shifts by 4 and
                // pixel 1 by 0, so pixel 1 takes the low nibble.
                const int shift = 8 - bitCount * (x % perByte + 1);
                const size_t index = (row[x / perByte] >> shift) & ((1u << bitCount) - 1);
                // An index beyond the table is black, as if the table were longer.
                c = index < table.size() ? table[index] : 0;
            } else if (bitCount == 24) {
                const uint8_t* p = row + size_t(x) * 3;
                // Stored as blue, green, red; packed as 0x00RRGGBB.
                c = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            } else {
                const uint8_t* p = row + size_t(x) * size_t(bitCount / 8);
                const uint32_t v =
                    bitCount == 16 ? uint32_t(p[0] | p[1] << 8)
                                   : uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
                // The word is read little-endian, and each of the red, green and blue masks scales
                // its field to 8 bits. Bits outside the masks, such as alpha, are dropped.
                c = masks[0].eight(v) << 16 | masks[1].eight(v) << 8 | masks[2].eight(v);
            }
            dst[x] = c;
        }
    }
    out->pixels = std::move(surface);
    // Only an indexed bitmap keeps its table as the picture's colours.
    out->colours = bitCount <= 8 ? table : std::vector<uint32_t>{};
    return true;
}

// A DIB within b from `start`; `pixelOffset` (from b's start) when a file
// header says where the rows are, else 0: they follow the colour table.
bool decodeDibAt(const Bytes& b, size_t start, uint64_t pixelOffset, Picture* out,
                 std::string* why) {
    if (!b.fits(start, 4)) return refuse(why, "no bitmap header");
    // A DIB starts with its header's own size, which says which version follows.
    const uint32_t headerSize = b.u32(start);
    // The information header and its later, longer versions (masks at 40,
    // colour space after); the 12-byte core header and anything else is not read.
    static constexpr uint32_t kSizes[] = {40, 52, 56, 108, 124};
    if (std::find(std::begin(kSizes), std::end(kSizes), headerSize) == std::end(kSizes))
        return refuse(why, "a bitmap header of " + std::to_string(headerSize) +
                               " bytes (40, 52, 56, 108 or 124 are read)");
    if (!b.fits(start, headerSize)) return refuse(why, "the bitmap header is cut short");
    // Width, height, bit count, compression and colours used, read at their offsets in the
    // information header.
    const int32_t width = b.i32(start + 4), rawHeight = b.i32(start + 8);
    const int bitCount = b.u16(start + 14);
    const uint32_t compression = b.u32(start + 16), clrUsed = b.u32(start + 32);
    // INT32_MIN is refused because negating it to get a top-down height would overflow.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
        return refuse(why, "a bitmap of " + std::to_string(width) + " x " +
                               std::to_string(rawHeight) + " pixels");
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    if (width > kMaxPictureSide || height > kMaxPictureSide ||
        int64_t(width) * height > kMaxPicturePixels)
        return refuse(why, "a bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels is larger than is taken");
    if (compression == kBiRle8 || compression == kBiRle4)
        return refuse(why, "a run-length compressed bitmap");
    const bool fields = compression == kBiBitfields;
    if (compression != kBiRgb && !fields)
        return refuse(why, "a bitmap of compression type " + std::to_string(compression));
    // Bit fields are read only at 16 or 32 bits; uncompressed bitmaps take the usual depths.
    if (fields ? bitCount != 16 && bitCount != 32
               : bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 &&
                     bitCount != 24 && bitCount != 32)
        return refuse(why, "a bitmap of " + std::to_string(bitCount) + " bits per pixel");
    if (clrUsed > 256)
        return refuse(why, "a colour table of " + std::to_string(clrUsed) + " entries");

    uint64_t at = uint64_t(start) + headerSize;
    Mask masks[3];
    if (fields || bitCount == 16 || bitCount == 32) {
        // Masks used when the header has none: 5-5-5 at 16 bits, 8-8-8 at 32 bits.
        uint32_t m[3] = {0x7C00, 0x03E0, 0x001F};  // 16 bits without fields: 5-5-5
        if (bitCount == 32) m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF;
        if (fields) {
            // Within a longer header, else in the 12 bytes after it.
            const uint64_t maskAt = headerSize > kInfoHeader ? start + kInfoHeader : at;
            if (!b.fits(maskAt, 12)) return refuse(why, "the colour masks are cut short");
            for (int i = 0; i < 3; ++i) m[i] = b.u32(size_t(maskAt) + size_t(i) * 4);
            if (headerSize == kInfoHeader) at += 12;
        }
        for (int i = 0; i < 3; ++i)
            if (!masks[i].set(m[i]))
                return refuse(why, "a colour mask that is not one run of bits");
    }
    // The colour table: for 8 bits or fewer the picture's own; after deeper
    // pixels an optional list that only has to be skipped.
    const uint64_t entries = bitCount <= 8 && clrUsed == 0 ? (1u << bitCount) : clrUsed;
    if (!b.fits(at, entries * 4)) return refuse(why, "the colour table is cut short");
    std::vector<uint32_t> table;
    if (bitCount <= 8) {
        table.reserve(size_t(entries));
        for (uint64_t i = 0; i < entries; ++i) {
            const size_t e = size_t(at + i * 4);
            // Each entry is blue, green, red, then a reserved byte, packed as 0x00RRGGBB.
            table.push_back(uint32_t(b.u8(e + 2)) << 16 | uint32_t(b.u8(e + 1)) << 8 | b.u8(e));
        }
    }
    at += entries * 4;
    if (pixelOffset) {
        // The rows may not start inside what was already read, nor past the end; decodeRows then
        // checks that the rows fit.
        if (pixelOffset < at || pixelOffset > b.size())
            return refuse(why, "the file header puts the rows inside the header or past the end");
        at = pixelOffset;
    }
    return decodeRows(b, size_t(at), width, height, topDown, bitCount, masks, table, out, why);
}

// Magick's picture as 32-bit pixels.
bool fromMagick(Magick::Image& img, Picture* out, std::string* why) {
    const int64_t w = int64_t(img.columns()), h = int64_t(img.rows());
    // The size is checked before anything is allocated, in 64 bits so the product cannot overflow.
    if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
        return refuse(why, "a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                               " pixels is larger than is taken");
    auto surface = Surface::create(int(w), int(h), 32);
    if (!surface) return refuse(why, "no memory for the picture");
    std::vector<uint8_t> bgr(size_t(w) * size_t(h) * 3);
    try {
        // Magick writes the pixels as blue-green-red bytes. If it throws, its message becomes the
        // reason.
        img.write(0, 0, unsigned(w), unsigned(h), "BGR", Magick::CharPixel, bgr.data());
    } catch (const std::exception& e) {
        return refuse(why, e.what());
    }
    for (int y = 0; y < int(h); ++y) {
        const uint8_t* p = &bgr[size_t(y) * size_t(w) * 3];
        uint32_t* dst = surface->row32(y);
        for (int x = 0; x < int(w); ++x, p += 3)
            dst[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    out->pixels = std::move(surface);
    out->colours.clear();
    return true;
}

// Gives -1 for a character that is not a hex digit, which uriListFile takes as a bad escape.
int fromHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- writing ----------------------------------------------------------------

std::string encodeDib(const Surface& s) {
    const bool eight = s.bitsPerPixel() == 8;
    const uint32_t w = uint32_t(s.width()), h = uint32_t(s.height());
    // The same padding as the reader. A width of 5 needs 8 bytes indexed, or 15 rounded up to 16
    // at 24 bits.
    const size_t rowBytes = eight ? (size_t(w) + 3) / 4 * 4 : (size_t(w) * 3 + 3) / 4 * 4;
    std::string out;
    // 1024 bytes is a 256-entry colour table of 4 bytes each.
    out.reserve(kInfoHeader + (eight ? 1024 : 0) + rowBytes * h);
    put32(out, kInfoHeader);
    put32(out, w);
    put32(out, h);  // positive: rows bottom-up
    put16(out, 1);
    put16(out, eight ? 8 : 24);
    // Compression, image size, the two resolutions, colours used and colours important, all zero.
    for (int i = 0; i < 6; ++i) put32(out, 0);  // uncompressed; sizes and counts left 0
    if (eight) {
        for (uint32_t c : s.palette) {
            out.push_back(char(c & 0xFF));
            out.push_back(char(c >> 8 & 0xFF));
            out.push_back(char(c >> 16 & 0xFF));
            out.push_back('\0');
        }
        // Y counts down from h - 1 to 0, writing bottom-up. Each row is padded with zeros to its
        // word boundary.
        for (uint32_t y = h; y-- > 0;) {
            out.append(reinterpret_cast<const char*>(s.row8(int(y))), w);
            out.append(rowBytes - w, '\0');
        }
    } else {
        size_t bytes = 0;
        auto rows = exportBottomUp24(s, &bytes);
        // An empty result means failure to encodeBmp and setClipboardPicture.
        if (!rows) return {};
        out.append(reinterpret_cast<const char*>(rows.get()), bytes);
    }
    return out;
}

std::string encodeBmp(const Surface& s) {
    const std::string dib = encodeDib(s);
    if (dib.empty()) return {};
    std::string out = "BM";
    put32(out, uint32_t(kFileHeader + dib.size()));
    put32(out, 0);
    // The rows start after 14 + 40 header bytes, plus 1024 for the colour table of an 8-bit
    // picture: 54 or 1078.
    put32(out, kFileHeader + kInfoHeader + (s.bitsPerPixel() == 8 ? 1024 : 0));
    return out + dib;
}

bool encodePng(const Surface& s, std::string* out) {
    out->clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool eight = s.bitsPerPixel() == 8;
    std::vector<png_byte> row(size_t(s.width()) * 3);
    // A libpng error jumps back to setjmp, which skips the block and leaves ok false. Volatile
    // keeps its value across that jump.
    volatile bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(
            png, out,
            [](png_structp p, png_bytep data, png_size_t n) {
                // Each chunk libpng produces is appended to the output string.
                static_cast<std::string*>(png_get_io_ptr(p))
                    ->append(reinterpret_cast<const char*>(data), n);
            },
            nullptr);
        png_set_IHDR(png, info, png_uint_32(s.width()), png_uint_32(s.height()), 8,
                     eight ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color palette[256];
        if (eight) {
            // All 256 entries in order: a paste hands the table back as it was.
            for (int i = 0; i < 256; ++i)
                palette[i] = {png_byte(s.palette[size_t(i)] >> 16),
                              png_byte(s.palette[size_t(i)] >> 8), png_byte(s.palette[size_t(i)])};
            png_set_PLTE(png, info, palette, 256);
        }
        png_set_compression_level(png, 3);
        png_write_info(png, info);
        for (int y = 0; y < s.height(); ++y) {
            if (eight) {
                // Indexed rows go out as they are stored. Other rows are unpacked from 0x00RRGGBB
                // into red, green and blue bytes.
                png_write_row(png, s.row8(y));
                continue;
            }
            const uint32_t* src = s.row32(y);
            for (int x = 0; x < s.width(); ++x) {
                row[size_t(x) * 3] = png_byte(src[x] >> 16);
                row[size_t(x) * 3 + 1] = png_byte(src[x] >> 8);
                row[size_t(x) * 3 + 2] = png_byte(src[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    // Null is passed for whichever struct was never created.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return ok;
}

// ---- reading ----------------------------------------------------------------

bool decodeDib(std::string_view dib, Picture* out, std::string* why) {
    // A bare DIB has no file header, so its rows follow the colour table.
    return decodeDibAt(Bytes(dib), 0, 0, out, why);
}

bool decodeBmp(std::string_view file, Picture* out, std::string* why) {
    const Bytes b(file);
    // The file header is 14 bytes starting "BM"; the offset of the rows is the 32-bit word at byte
    // 10.
    if (!b.fits(0, kFileHeader) || file.substr(0, 2) != "BM") return refuse(why, "not a BMP file");
    const uint32_t offBits = b.u32(10);
    // A file header that does not say where the rows are: they follow.
    return decodeDibAt(b, kFileHeader, offBits, out, why);
}

bool decodePicture(std::string_view bytes, Picture* out, std::string* why) {
    if (bytes.size() > kClipboardMaxBytes) return refuse(why, "larger than 64 MB");
    // The size first, from the header: nothing is decoded or allocated for
    // a picture that could never be taken.
    PictureHeader header;
    std::string reason;
    if (!pictureHeaderOf(bytes, &header, &reason)) return refuse(why, reason);
    const int64_t w = header.width, h = header.height;
    if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
        return refuse(why, "a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                               " pixels is larger than is taken");
    // The surface takes 4 bytes a pixel: 4000 x 3000 needs 48,000,000 bytes, checked against the
    // whole budget before decoding.
    const int64_t bytesNeeded = w * h * 4;
    if (bytesNeeded > pictureBudgetBytes())
        return refuse(why, "a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                               " pixels needs " + bytesForPeople(bytesNeeded) +
                               ", more than the whole picture budget of " +
                               bytesForPeople(pictureBudgetBytes()));
    if (header.coder == "BMP") return decodeBmp(bytes, out, why);
    // These three are decoded straight into the surface. A Library result, or any coder other than
    // these and BMP, falls through to Magick below.
    if (header.coder == "PNG" || header.coder == "JPEG" || header.coder == "WEBP") {
        // Row by row into the picture (WebP whole into it): it costs its own
        // pixels alone. The picture is new, so a damaged one needs no check.
        auto surface = Surface::create(int(w), int(h), 32);
        if (!surface) return refuse(why, "no memory for the picture");
        PictureRows rows;
        std::vector<uint32_t> palette;
        rows.palette = [&](const std::vector<uint32_t>& p) { palette = p; };
        // Each decoded row of w 32-bit words is copied into its surface row. Whole instead hands a
        // decoder the surface's first row and stride to fill it at once.
        rows.row = [&](int y, const uint32_t* words) {
            std::memcpy(surface->row32(y), words, size_t(w) * 4);
        };
        rows.whole = [&](int, int, size_t* stride) {
            *stride = size_t(surface->stride());
            return surface->row32(0);
        };
        // Reads from the span, returning how many bytes were copied: fewer near the end, and 0 at
        // or past it.
        const ByteReader read = [bytes](uint64_t at, void* to, size_t n) -> size_t {
            if (at >= bytes.size()) return 0;
            n = std::min<size_t>(n, bytes.size() - at);
            std::memcpy(to, bytes.data() + at, n);
            return n;
        };
        // CMYK JPEGs and animations are left to the library.
        enum { Read, Refused, Library } result = Read;
        if (header.coder == "PNG") {
            result = decodePngRows(read, bytes.size(), rows, &reason) ? Read : Refused;
        } else if (header.coder == "JPEG") {
            const JpegRows r = decodeJpegRows(read, bytes.size(), rows, &reason);
            result = r == JpegRows::Read ? Read : r == JpegRows::Refused ? Refused : Library;
        } else {
            const WebpRows r = decodeWebpRows(read, bytes.size(), rows, &reason);
            result = r == WebpRows::Read ? Read : r == WebpRows::Refused ? Refused : Library;
        }
        if (result == Refused) return refuse(why, "cannot read the clipboard's picture: " + reason);
        if (result == Read) {
            out->pixels = std::move(surface);
            out->colours = std::move(palette);
            return true;
        }
    }
    // The codec service is started before Magick reads anything.
    startCodecService(nullptr);
    Magick::Image img;
    std::string error;
    if (!readPictureData(bytes, "the clipboard's picture", img, &error)) return refuse(why, error);
    return fromMagick(img, out, why);
}

std::optional<std::string> uriListFile(std::string_view list, std::string* why) {
    auto fail = [&](const std::string& reason) -> std::optional<std::string> {
        if (why) *why = reason;
        return std::nullopt;
    };
    std::vector<std::string_view> uris;
    // Lines may end in CR LF. Empty lines and comment lines starting with '#' are skipped, and
    // exactly one URI must remain.
    while (!list.empty()) {
        size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        uris.push_back(line);
        if (uris.size() > 1) return fail("the clipboard names more than one file");
    }
    if (uris.empty()) return fail("the clipboard names no file");
    std::string_view uri = uris[0];
    if (uri.substr(0, 7) != "file://") return fail("the clipboard names no local file");
    uri.remove_prefix(7);
    const size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return fail("the clipboard's file name has no path");
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return fail("the clipboard names a file on another computer");
    std::string path;
    for (size_t i = slash; i < uri.size(); ++i) {
        char c = uri[i];
        if (c == '%') {
            // A '%' needs two hex digits after it: "%4" at the end or "%zz" is refused.
            const int hi = i + 2 < uri.size() ? fromHex(uri[i + 1]) : -1;
            const int lo = hi >= 0 ? fromHex(uri[i + 2]) : -1;
            if (lo < 0) return fail("the clipboard's file name is not a valid URI");
            c = char(hi << 4 | lo);
            i += 2;
        }
        // A decoded NUL is refused because it cannot be part of a file path.
        if (c == '\0') return fail("the clipboard's file name holds a NUL");
        path.push_back(c);
    }
    return path;
}

// ---- the clipboard ------------------------------------------------------------

bool setClipboardPicture(const Surface& s, std::string* why) {
    // Each format is offered only within the clipboard's bound: a large
    // image goes out as PNG alone, and its BMP is not even made.
    const bool eight = s.bitsPerPixel() == 8;
    // This is the same arithmetic as encodeBmp. A 24-bit 8000 x 3000 picture gives 72,000,054
    // bytes, above the 64 MB bound, so only PNG is offered.
    const uint64_t rowBytes =
        eight ? (uint64_t(s.width()) + 3) / 4 * 4 : (uint64_t(s.width()) * 3 + 3) / 4 * 4;
    const uint64_t bmpBytes =
        kFileHeader + kInfoHeader + (eight ? 1024 : 0) + rowBytes * uint64_t(s.height());
    std::map<std::string, std::string> formats;
    if (bmpBytes <= kClipboardMaxBytes) {
        std::string bmp = encodeBmp(s);
        if (bmp.empty()) return refuse(why, "no memory for the copy");
        formats[kBmpFormat] = std::move(bmp);
    }
    std::string png;
    // The PNG is always made; a failure to make it refuses the copy even when the BMP fits.
    if (!encodePng(s, &png)) return refuse(why, "no memory for the copy");
    if (png.size() <= kClipboardMaxBytes) formats[kPngFormat] = std::move(png);
    if (formats.empty()) return refuse(why, "the picture is larger than 64 MB in every format");
    if (!setClipboard(std::move(formats))) return refuse(why, "the clipboard could not be taken");
    return true;
}

std::optional<Picture> clipboardPicture(std::string* why, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers every request below. Left() counts the milliseconds down to 0 and never
    // goes below it.
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        return int(std::max<int64_t>(ms, 0));
    };
    // The list of formats waits at most the usual clipboard time, even when more time is allowed.
    auto offered = clipboardFormats(std::min(left(), kClipboardTimeoutMs));
    if (!offered) {
        if (why) *why = "the clipboard's owner did not say what it holds";
        return std::nullopt;
    }
    auto has = [&](const std::string& f) {
        return std::find(offered->begin(), offered->end(), f) != offered->end();
    };
    std::string reason = "no picture on the clipboard";
    static const char* const kOrder[] = {kPngFormat,  kBmpFormat,   "image/jpeg",
                                         "image/gif", "image/tiff", "image/webp"};
    // Formats are tried in this order, and the first that decodes is returned. Each failure
    // replaces the reason, so the last one is reported.
    for (const char* format : kOrder) {
        if (!has(format)) continue;
        auto data = clipboardData(format, left());
        Picture p;
        if (!data) {
            reason = std::string("the clipboard's owner did not send its ") + format;
        } else if (decodePicture(*data, &p, &reason)) {
            return p;
        } else {
            reason = std::string("the clipboard's ") + format + " is refused: " + reason;
        }
        // Once the time is spent, no further format is asked for.
        if (left() == 0) break;
    }
    // The last resort: a single local file named on the clipboard, read from disk through Magick.
    if (has(kUriListFormat) && left() > 0) {
        if (auto list = clipboardData(kUriListFormat, left())) {
            if (auto path = uriListFile(*list, &reason)) {
                startCodecService(nullptr);
                Magick::Image img;
                Picture p;
                if (readPictureFile(*path, img, &reason) && fromMagick(img, &p, &reason)) {
                    p.colours.clear();  // a file's table is no clipboard palette
                    return p;
                }
            }
        } else {
            reason = "the clipboard's owner did not send its file name";
        }
    }
    if (why) *why = reason;
    return std::nullopt;
}

}  // namespace plat
