// Large pictures written as PNG band by band, never held whole.
#include "platform/png_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/safe_write.h"

namespace plat {
namespace {

// One band's work: its rows, filtered and deflated as a segment of its own.
struct Band {
    // Rows [y0, y1) of the picture; the second band of the last pass is empty (y0 == y1) when the
    // picture ends inside the first.
    int y0 = 0, y1 = 0;
    // The band's pixels as the RowSource fills them, `width` words a row.
    std::vector<uint32_t> words;
    // raw holds the filtered scanlines, each a filter byte and 3 bytes a pixel; packed holds raw
    // deflated as bare deflate data, with no zlib header or trailer.
    std::vector<uint8_t> raw, packed;
    // Adler-32 of raw (1 is the value for no data), merged later into the whole stream's checksum;
    // adler32_combine needs rawBytes, raw's length.
    uLong adler = 1, rawBytes = 0;
    bool ok = true;
};

// Fills, filters and deflates one band. Only the band that reaches the bottom (`last`) finishes
// the deflate stream; any other ends with a full flush, so its segment stops byte-aligned and the
// next band can be deflated from a fresh state on another thread.
void MakeBand(Band& b, int width, bool last, int level, const RowSource& rows) {
    // One scanline is a filter byte and 3 bytes a pixel: a width of 1000 gives 3001 bytes.
    const size_t n = size_t(b.y1 - b.y0), stride = size_t(width) * 3 + 1;
    b.words.resize(n * size_t(width));
    rows(b.y0, b.y1, b.words.data());
    b.raw.resize(n * stride);
    for (size_t r = 0; r < n; ++r) {
        uint8_t* out = &b.raw[r * stride];
        const uint32_t* in = &b.words[r * size_t(width)];
        // The band's first row stands alone (filter none); the others store
        // their difference to the row above ("up"), which suits lens stripes.
        out[0] = r == 0 ? 0 : 2;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = in[x];
            out[1 + 3 * x] = uint8_t(c >> 16);
            out[2 + 3 * x] = uint8_t(c >> 8);
            out[3 + 3 * x] = uint8_t(c);
        }
    }
    // r runs from n - 1 down to 1, so row 0 is left unfiltered; filtering top down would subtract
    // a row that had already been replaced by its own difference.
    for (size_t r = n; r-- > 1;) {
        uint8_t* cur = &b.raw[r * stride + 1];
        const uint8_t* above = &b.raw[(r - 1) * stride + 1];
        // Rows are filtered bottom up, so each still sees the plain row above.
        for (size_t i = 0; i + 1 < stride; ++i) cur[i] = uint8_t(cur[i] - above[i]);
    }
    b.rawBytes = uLong(b.raw.size());
    b.adler = adler32(1, b.raw.data(), uInt(b.raw.size()));
    z_stream z{};
    // windowBits -15 gives raw deflate, because the zlib header and the Adler-32 trailer are
    // written around all the segments by writePngStreamed.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        b.ok = false;
        return;
    }
    // Room for the whole band in one deflate call, with a margin over deflateBound; `ok` still
    // checks that the call consumed everything.
    b.packed.resize(deflateBound(&z, b.rawBytes) + 16);
    z.next_in = b.raw.data();
    z.avail_in = uInt(b.raw.size());
    z.next_out = b.packed.data();
    z.avail_out = uInt(b.packed.size());
    const int rc = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    // Finishing must end the stream; a flush must have taken all the input.
    b.ok = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0;
    // Trims packed to the bytes actually produced.
    b.packed.resize(b.packed.size() - z.avail_out);
    deflateEnd(&z);
}

// Writes one PNG chunk: its length as 4 big-endian bytes, the type, the data, then a CRC-32 over
// the type and the data but not the length.
bool WriteChunk(std::FILE* f, const char* type, const uint8_t* data, size_t size) {
    uint8_t head[8] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                       uint8_t(size),       uint8_t(type[0]),    uint8_t(type[1]),
                       uint8_t(type[2]),    uint8_t(type[3])};
    uLong crc = crc32(0, head + 4, 4);
    // Skipped for empty chunks such as IEND, whose data is null.
    if (size) crc = crc32(crc, data, uInt(size));
    const uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8),
                             uint8_t(crc)};
    return std::fwrite(head, 1, 8, f) == 8 &&
           (size == 0 || std::fwrite(data, 1, size, f) == size) && std::fwrite(tail, 1, 4, f) == 4;
}

// Appends x big-endian: 300 becomes 00 00 01 2C.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    v.insert(v.end(), {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)});
}

}  // namespace

// One zlib stream is spread over several IDAT chunks, which PNG decoders join: the first chunk
// carries only the 2-byte zlib header, then come the bands' segments in order, and the last chunk
// carries the Adler-32 trailer.
bool writePngStreamed(int width, int height, const RowSource& rows, const PngStreamOptions& options,
                      const std::string& path, std::string* error) {
    if (width < 1 || height < 1 || width > (1 << 20) || height > (1 << 20)) {
        if (error)
            *error = "a PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels cannot be written";
        return false;
    }
    const int level = std::clamp(options.level, 0, 9);
    // Bands of about 4 MB of pixels: two in flight.
    const int bandRows = std::max(1, int((4u << 20) / (unsigned(width) * 4u)));
    return writeFileSafely(
        path,
        [&](std::FILE* f, const std::string&, std::string* why) {
            static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            std::vector<uint8_t> ihdr;
            Put32(ihdr, uint32_t(width));
            Put32(ihdr, uint32_t(height));
            ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, filters, no interlace
            bool ok = std::fwrite(kSignature, 1, 8, f) == 8 &&
                      WriteChunk(f, "IHDR", ihdr.data(), ihdr.size());
            if (ok && options.dpi > 0 && options.dpi < 1e6) {
                std::vector<uint8_t> phys;
                // Inches to metres: 300 dpi gives lround(11811.02) = 11811 pixels a metre.
                const auto perMetre = uint32_t(std::lround(options.dpi / 0.0254));
                Put32(phys, perMetre);
                Put32(phys, perMetre);
                phys.push_back(1);  // per metre
                ok = WriteChunk(f, "pHYs", phys.data(), phys.size());
            }
            // The zlib header: deflate with a 32K window, and 0x7801 = 30721 = 31 * 991 passes the
            // header check.
            const uint8_t zlibHeader[2] = {0x78, 0x01};
            ok = ok && WriteChunk(f, "IDAT", zlibHeader, 2);
            // The stream's Adler-32, extended band by band in picture order.
            uLong adler = 1;
            Band bands[2];
            for (int y = 0; ok && y < height; y += 2 * bandRows) {
                for (int k = 0; k < 2; ++k) {
                    // With height 1500 and 1048 rows a band, the first pass gives [0, 1048) and
                    // [1048, 1500).
                    bands[k].y0 = std::min(height, y + k * bandRows);
                    bands[k].y1 = std::min(height, y + (k + 1) * bandRows);
                }
                // False when the pass has only one band: with height 1000 and 1048 rows a band,
                // band 1 is [1000, 1000).
                const bool secondUsed = bands[1].y1 > bands[1].y0;
                auto make = [&](int k) {
                    // A band is `last` when it ends at the picture's bottom, so exactly one
                    // segment finishes the stream.
                    MakeBand(bands[k], width, bands[k].y1 == height, level, rows);
                };
                if (secondUsed) {
                    // Band 1 is made on a helper thread while this thread makes band 0, so `rows`
                    // runs on two threads at once; join comes before either result is read.
                    std::thread helper(make, 1);
                    make(0);
                    helper.join();
                } else {
                    make(0);
                }
                for (int k = 0; k < (secondUsed ? 2 : 1); ++k) {
                    ok = ok && bands[k].ok &&
                         WriteChunk(f, "IDAT", bands[k].packed.data(), bands[k].packed.size());
                    adler = adler32_combine(adler, bands[k].adler, z_off_t(bands[k].rawBytes));
                }
                if (options.progress) options.progress(secondUsed ? bands[1].y1 : bands[0].y1);
            }
            std::vector<uint8_t> trailer;
            // The trailer ends the zlib stream in an IDAT chunk of its own, after every band's
            // data.
            Put32(trailer, uint32_t(adler));
            ok = ok && WriteChunk(f, "IDAT", trailer.data(), trailer.size()) &&
                 WriteChunk(f, "IEND", nullptr, 0);
            // The reason is taken from errno when it is set, otherwise it is a general message.
            if (!ok && why) *why = errno ? std::strerror(errno) : "the PNG could not be written";
            return ok;
        },
        error);
}

}  // namespace plat
