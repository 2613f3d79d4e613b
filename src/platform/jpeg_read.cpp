#include "platform/jpeg_read.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <bit>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

namespace plat {

// Blue, green, red bytes in memory are the words 0x00RRGGBB.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr size_t kChunk = 64 * 1024;
// A progressive picture of more scans than this is a decoder trap (each
// scan passes over the whole coefficient array), not a photograph.
constexpr int kMaxScans = 1000;

struct Decoder {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    const ByteReader* read = nullptr;
    uint64_t size = 0, at = 0;
    std::vector<JOCTET> chunk;
    bool cut = false;
    std::string error, warning;
};

Decoder& of(j_common_ptr c) {
    return *static_cast<Decoder*>(c->client_data);
}

void onError(j_common_ptr c) {
    Decoder& d = of(c);
    if (d.error.empty()) {
        char text[JMSG_LENGTH_MAX] = {};
        (*c->err->format_message)(c, text);
        d.error = text;
    }
    std::longjmp(d.jump, 1);  // never exit(): the caller says why and goes on
}

void onMessage(j_common_ptr c, int level) {
    if (level >= 0) return;  // traces
    // Warnings are damage the picture reads through, except an early end
    // of its data (the file's or the scan's): the rows after it would be
    // made up, so the picture is refused as cut short.
    Decoder& d = of(c);
    if (c->err->msg_code == JWRN_JPEG_EOF || c->err->msg_code == JWRN_HIT_MARKER) d.cut = true;
    if (d.warning.empty()) {
        char text[JMSG_LENGTH_MAX] = {};
        (*c->err->format_message)(c, text);
        d.warning = text;
    }
}

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr c) {
    Decoder& d = of(reinterpret_cast<j_common_ptr>(c));
    size_t got = 0;
    if (d.at < d.size)
        got = (*d.read)(d.at, d.chunk.data(), size_t(std::min<uint64_t>(kChunk, d.size - d.at)));
    d.at += got;
    if (got == 0) {
        // No more: an end marker lets the library finish, and the cut is noted.
        d.cut = true;
        d.chunk[0] = 0xFF;
        d.chunk[1] = JPEG_EOI;
        got = 2;
    }
    d.source.next_input_byte = d.chunk.data();
    d.source.bytes_in_buffer = got;
    return TRUE;
}

void skipInput(j_decompress_ptr c, long n) {
    Decoder& d = of(reinterpret_cast<j_common_ptr>(c));
    if (n <= 0) return;
    while (size_t(n) > d.source.bytes_in_buffer) {
        n -= long(d.source.bytes_in_buffer);
        fillInput(c);
        if (d.cut) return;
    }
    d.source.next_input_byte += n;
    d.source.bytes_in_buffer -= size_t(n);
}

void termSource(j_decompress_ptr) {}

void onProgress(j_common_ptr c) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(c);
    if (cinfo->input_scan_number > kMaxScans) {
        of(c).error = "more than " + std::to_string(kMaxScans) + " scans";
        std::longjmp(of(c).jump, 1);
    }
}

// One pass over the rows; `handOver` false only checks them. The result
// goes to `result`: objects of this frame live across the jump.
void pass(Decoder& d, const PictureRows& rows, const PictureHeader& header, bool handOver,
          std::vector<uint8_t>& line, std::vector<uint32_t>& words, JpegRows* result,
          std::string* why) {
    jpeg_decompress_struct& cinfo = d.cinfo;
    *result = JpegRows::Refused;
    if (setjmp(d.jump) != 0) {
        jpeg_abort_decompress(&cinfo);
        *why = d.error.empty() ? "a damaged JPEG file" : d.error;
        return;
    }
    d.at = 0;
    d.cut = false;
    d.source.bytes_in_buffer = 0;
    d.source.next_input_byte = nullptr;
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        jpeg_abort_decompress(&cinfo);
        *result = JpegRows::NotHere;
        return;
    }
    const bool grey = cinfo.num_components == 1;
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    if (int64_t(cinfo.image_width) != header.width ||
        int64_t(cinfo.image_height) != header.height) {
        jpeg_abort_decompress(&cinfo);
        *why = "the picture's sizes disagree with its header";
        return;
    }
    jpeg_start_decompress(&cinfo);
    const JDIMENSION w = cinfo.output_width;
    if (line.size() < size_t(w) * 4) {
        line.resize(size_t(w) * 4);  // the caller made room for the header's width
        words.resize(w);
    }
    if (handOver && grey && rows.palette) {
        std::vector<uint32_t> levels;
        for (uint32_t i = 0; i < 256; ++i) levels.push_back(i * 0x010101u);
        rows.palette(levels);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        if (rows.keepGoing && !rows.keepGoing()) {
            jpeg_abort_decompress(&cinfo);
            *why = "stopped";
            return;
        }
        const int y = int(cinfo.output_scanline);
        JSAMPROW to = line.data();
        if (jpeg_read_scanlines(&cinfo, &to, 1) != 1 || d.cut) break;
        if (!handOver) continue;
        if (grey) {
            for (JDIMENSION x = 0; x < w; ++x) words[x] = line[x] * 0x010101u;
        } else {
            std::memcpy(words.data(), line.data(), size_t(w) * 4);
            for (JDIMENSION x = 0; x < w; ++x) words[x] &= 0x00FFFFFFu;  // the X byte
        }
        if (rows.row) rows.row(y, words.data());
    }
    if (d.cut) {
        jpeg_abort_decompress(&cinfo);
        *why = "the file is cut short";
        return;
    }
    jpeg_finish_decompress(&cinfo);
    *result = JpegRows::Read;
}

}  // namespace

JpegRows decodeJpegRows(const ByteReader& read, uint64_t size, const PictureRows& rows,
                        std::string* why, std::string* warning) {
    // The caller sizes its rows from the header it read; a file whose
    // decoder would say otherwise is refused.
    PictureHeader header;
    if (!readPictureHeader(read, size, &header, why)) return JpegRows::Refused;
    Decoder d;
    d.read = &read;
    d.size = size;
    std::vector<uint8_t> line;
    std::vector<uint32_t> words;
    try {
        d.chunk.resize(kChunk);
    } catch (const std::bad_alloc&) {
        *why = "no memory for the JPEG decoder";
        return JpegRows::Refused;
    }
    d.cinfo.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = onError;
    d.errors.emit_message = onMessage;
    d.cinfo.client_data = &d;
    if (setjmp(d.jump) != 0) {
        jpeg_destroy_decompress(&d.cinfo);
        *why = d.error.empty() ? "no memory for the JPEG decoder" : d.error;
        return JpegRows::Refused;
    }
    jpeg_create_decompress(&d.cinfo);
    d.source.init_source = initSource;
    d.source.fill_input_buffer = fillInput;
    d.source.skip_input_data = skipInput;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = termSource;
    d.cinfo.src = &d.source;
    d.progress.progress_monitor = onProgress;
    d.cinfo.progress = &d.progress;
    JpegRows result = JpegRows::Refused;
    try {
        // A damaged file changes nothing where the rows go: read it whole
        // once first when asked (rows are decoded twice).
        if (rows.checkFirst) pass(d, rows, header, false, line, words, &result, why);
        if (!rows.checkFirst || result == JpegRows::Read)
            pass(d, rows, header, true, line, words, &result, why);
    } catch (const std::bad_alloc&) {
        *why = "no memory for a row";
        result = JpegRows::Refused;
    }
    jpeg_destroy_decompress(&d.cinfo);
    if (warning && result == JpegRows::Read) *warning = d.warning;
    return result;
}

}  // namespace plat
