#include "platform/webp_read.h"

#include <webp/decode.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <vector>

namespace plat {

// Blue, green, red bytes in memory are the words 0x00RRGGBB.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr size_t kChunk = 64 * 1024;

struct IdecDeleter {
    void operator()(WebPIDecoder* d) const { WebPIDelete(d); }
};

// The image library's arithmetic of 16-bit samples, so that a half
// transparent pixel comes out as it did there to the last bit.
uint32_t overBlack(uint32_t c, uint32_t a) {
    const uint32_t q = c * 257, alpha = a * 257;
    const uint32_t v = uint32_t((uint64_t(q) * alpha + 32767) / 65535);
    return (v * 255 + 32767) / 65535;
}

WebpRows refused(VP8StatusCode status, std::string* why) {
    *why = status == VP8_STATUS_SUSPENDED       ? "the file is cut short"
           : status == VP8_STATUS_OUT_OF_MEMORY ? "no memory for the picture"
           : status == VP8_STATUS_USER_ABORT    ? "stopped"
                                                : "a damaged WebP file";
    return WebpRows::Refused;
}

// The file fed to the library a chunk at a time, so that Start or Exit end
// a long decode between two; the library's copy of the data is gone after.
VP8StatusCode feed(const ByteReader& read, uint64_t size, std::vector<uint8_t>& chunk,
                   const PictureRows& rows, WebPDecoderConfig* config) {
    std::unique_ptr<WebPIDecoder, IdecDeleter> idec(WebPIDecode(nullptr, 0, config));
    if (!idec) return VP8_STATUS_OUT_OF_MEMORY;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    uint64_t at = 0;
    while (status == VP8_STATUS_SUSPENDED && at < size) {
        if (rows.keepGoing && !rows.keepGoing()) return VP8_STATUS_USER_ABORT;
        const size_t got =
            read(at, chunk.data(), size_t(std::min<uint64_t>(size - at, chunk.size())));
        if (got == 0) break;
        at += got;
        status = WebPIAppend(idec.get(), chunk.data(), got);
    }
    return status;
}

}  // namespace

WebpRows decodeWebpRows(const ByteReader& read, uint64_t size, const PictureRows& rows,
                        std::string* why) {
    PictureHeader header;
    if (!readPictureHeader(read, size, &header, why)) return WebpRows::Refused;
    std::vector<uint8_t> chunk;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        *why = "the WebP library does not match its header";
        return WebpRows::Refused;
    }
    try {
        chunk.resize(kChunk);
    } catch (const std::bad_alloc&) {
        *why = "no memory for the WebP decoder";
        return WebpRows::Refused;
    }
    const size_t first = read(0, chunk.data(), size_t(std::min<uint64_t>(size, kChunk)));
    const VP8StatusCode features = WebPGetFeatures(chunk.data(), first, &config.input);
    if (features != VP8_STATUS_OK) {
        *why = "a damaged WebP file";
        return WebpRows::Refused;
    }
    if (config.input.has_animation) return WebpRows::NotHere;
    if (config.input.width != header.width || config.input.height != header.height) {
        *why = "the picture's sizes disagree with its header";
        return WebpRows::Refused;
    }
    // Straight into the caller's picture where it can take it whole: the
    // library's buffer is then the picture itself.
    size_t stride = 0;
    uint8_t* const into =
        rows.whole ? reinterpret_cast<uint8_t*>(rows.whole(header.width, header.height, &stride))
                   : nullptr;
    if (into && rows.checkFirst) {
        // The check decodes it to a sixty-fourth of its sides: the whole
        // file is read and decoded, the picture is never held.
        WebPDecoderConfig check;
        WebPInitDecoderConfig(&check);
        check.options.use_scaling = 1;
        check.options.scaled_width = std::max(1, header.width / 64);
        check.options.scaled_height = std::max(1, header.height / 64);
        check.output.colorspace = MODE_BGRA;
        const VP8StatusCode status = feed(read, size, chunk, rows, &check);
        WebPFreeDecBuffer(&check.output);
        if (status != VP8_STATUS_OK) return refused(status, why);
    }
    config.output.colorspace = MODE_BGRA;
    if (into) {
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = into;
        config.output.u.RGBA.stride = int(stride);
        config.output.u.RGBA.size = stride * size_t(header.height - 1) + size_t(header.width) * 4;
    }
    // Once checked, the decode into the picture is not stopped half way.
    PictureRows unstopped;
    const VP8StatusCode status = feed(read, size, chunk, into ? unstopped : rows, &config);
    if (status != VP8_STATUS_OK) {
        WebPFreeDecBuffer(&config.output);
        return refused(status, why);
    }
    if (into) {
        // In place: transparent parts over black, the fourth byte cleared.
        for (int y = 0; y < header.height; ++y) {
            uint8_t* p = into + size_t(y) * stride;
            for (int x = 0; x < header.width; ++x, p += 4) {
                const uint32_t a = p[3];
                if (a != 255)
                    for (int k = 0; k < 3; ++k) p[k] = uint8_t(overBlack(p[k], a));
                p[3] = 0;
            }
        }
        return WebpRows::Read;
    }
    const WebPRGBABuffer& out = config.output.u.RGBA;
    const int w = config.output.width, h = config.output.height;
    bool ok = true;
    try {
        std::vector<uint32_t> words(static_cast<size_t>(w));
        for (int y = 0; y < h && ok; ++y) {
            if (rows.keepGoing && !rows.keepGoing()) {
                *why = "stopped";
                ok = false;
                break;
            }
            const uint8_t* p = out.rgba + size_t(y) * size_t(out.stride);
            for (int x = 0; x < w; ++x, p += 4) {
                const uint32_t a = p[3];
                words[size_t(x)] = a == 255 ? uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]
                                            : overBlack(p[2], a) << 16 | overBlack(p[1], a) << 8 |
                                                  overBlack(p[0], a);
            }
            if (rows.row) rows.row(y, words.data());
        }
    } catch (const std::bad_alloc&) {
        *why = "no memory for a row";
        ok = false;
    }
    WebPFreeDecBuffer(&config.output);
    return ok ? WebpRows::Read : WebpRows::Refused;
}

}  // namespace plat
