// Picture sizes from headers: see picture_header.h. Every offset read from
// the data is checked against the data's size before it is followed.
#include "platform/picture_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/picture_file.h"

namespace plat {

namespace {

// Stores the reason only when the caller asked for one and always returns false, so each check can
// end in a single `return refuse(...)`.
bool refuse(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
}

// Bounded reads over a ByteReader.
class Reader {
  public:
    // Keeps a reference to the ByteReader, not a copy, so a Reader must not outlive the reader it
    // wraps; here each one lives only inside one readPictureHeader call.
    Reader(const ByteReader& read, uint64_t size) : read_(read), size_(size) {}
    uint64_t size() const { return size_; }
    // n bytes at `at` into `to`; false past the end.
    bool get(uint64_t at, void* to, size_t n) const {
        // Written as `n > size_ - at` rather than `at + n > size_` so that an offset taken from
        // the file cannot wrap around: at = 2^64-4 with n = 8 would sum to 4 and pass. A short
        // read from the ByteReader also counts as a failure.
        if (at > size_ || n > size_ - at) return false;
        return read_(at, to, n) == n;
    }
    bool u8(uint64_t at, uint32_t* v) const {
        uint8_t b = 0;
        if (!get(at, &b, 1)) return false;
        *v = b;
        return true;
    }
    // `big` picks the byte order: bytes 0x12 0x34 give 0x1234 big-endian and 0x3412 little-endian.
    // On failure *v is left untouched.
    bool u16(uint64_t at, bool big, uint32_t* v) const {
        uint8_t b[2];
        if (!get(at, b, 2)) return false;
        *v = big ? uint32_t(b[0]) << 8 | b[1] : uint32_t(b[1]) << 8 | b[0];
        return true;
    }
    bool u32(uint64_t at, bool big, uint32_t* v) const {
        uint8_t b[4];
        if (!get(at, b, 4)) return false;
        *v = big ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                 : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
        return true;
    }

  private:
    const ByteReader& read_;
    uint64_t size_;
};

// Segments, blocks or entries looked at before the size must have come.
constexpr int kMaxSteps = 4096;

// Refuses zero sides and sides that do not fit a positive int, so width and height stay positive
// and pixels() cannot overflow int64. Whether the size is small enough to decode is left to the
// caller.
bool setSize(PictureHeader* out, uint64_t w, uint64_t h, std::string* why) {
    if (w == 0 || h == 0) return refuse(why, "a picture of no size in its header");
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return refuse(why, "a size beyond any picture's");
    out->width = int(w);
    out->height = int(h);
    return true;
}

// IHDR must be the first chunk, at byte 12. Width and height are big-endian at 16 and 20, and the
// interlace method is at 28, where 1 means Adam7.
bool pngSize(const Reader& r, PictureHeader* out, std::string* why) {
    char type[4];
    uint32_t w = 0, h = 0, interlace = 0;
    if (!r.get(12, type, 4) || std::memcmp(type, "IHDR", 4) != 0 || !r.u32(16, true, &w) ||
        !r.u32(20, true, &h) || !r.u8(28, &interlace))
        return refuse(why, "a PNG file without its header");
    out->interlaced = interlace == 1;
    return setSize(out, w, h, why);
}

// The first image's own size (the library gives a picture that size, not
// the logical screen's).
bool gifSize(const Reader& r, PictureHeader* out, std::string* why) {
    uint32_t flags = 0;
    if (!r.u8(10, &flags)) return refuse(why, "a GIF file without its header");
    // Byte 10 holds the screen flags. When the top bit says a global colour table follows the
    // 13-byte header, that table takes 3 << (size+1) bytes. For example, flags 0xF7 give 3 << 8 =
    // 768 bytes, so the first block starts at 781.
    uint64_t at = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
    // Each block and each sub-block uses up a step, so a file made of endless extensions is
    // refused after kMaxSteps instead of being walked to its end.
    for (int step = 0; step < kMaxSteps; ++step) {
        uint32_t kind = 0;
        if (!r.u8(at, &kind)) break;
        // An image descriptor holds a left, a top, a width and a height after its separator byte,
        // each 16-bit little-endian, so the sides are at +5 and +7.
        if (kind == 0x2C) {
            uint32_t w = 0, h = 0;
            if (!r.u16(at + 5, false, &w) || !r.u16(at + 7, false, &h)) break;
            return setSize(out, w, h, why);
        }
        // Anything that is not an extension, the trailer included, ends the search with the
        // refusal below.
        if (kind != 0x21) break;
        at += 2;  // the extension's label
        // Each sub-block is a length byte n followed by n bytes, and a zero length ends the
        // extension. n starts at 1 only to enter the loop. These steps draw on the same budget as
        // the outer loop.
        for (uint32_t n = 1; n != 0 && step < kMaxSteps; ++step) {
            if (!r.u8(at, &n)) return refuse(why, "a GIF file cut short");
            at += 1 + n;
        }
    }
    return refuse(why, "a GIF file without a picture in its first blocks");
}

// The info header's size at byte 14 picks the layout. Size 12 is the core header, with 16-bit
// sides at 18 and 20; every other size is read with 32-bit sides at 18 and 22.
bool bmpSize(const Reader& r, PictureHeader* out, std::string* why) {
    uint32_t header = 0;
    if (!r.u32(14, false, &header)) return refuse(why, "a BMP file without its header");
    uint32_t w = 0, h = 0;
    if (header == 12) {
        if (!r.u16(18, false, &w) || !r.u16(20, false, &h))
            return refuse(why, "a BMP file without its header");
        return setSize(out, w, h, why);
    }
    if (!r.u32(18, false, &w) || !r.u32(22, false, &h))
        return refuse(why, "a BMP file without its header");
    // A negative height means rows top-down.
    const int64_t sh = int32_t(h);
    if (int32_t(w) <= 0) return refuse(why, "a BMP file of no width");
    // The width must be positive as a signed value. The height's sign only gives the row order, so
    // -600 and 600 both give 600. Widening to int64_t keeps the negation of INT32_MIN from
    // overflowing.
    return setSize(out, w, uint64_t(sh < 0 ? -sh : sh), why);
}

bool jpegSize(const Reader& r, PictureHeader* out, std::string* why) {
    // The walk starts at byte 2, past the start-of-image marker, and goes on until a frame header
    // gives the size.
    uint64_t at = 2;
    for (int step = 0; step < kMaxSteps; ++step) {
        uint32_t ff = 0, marker = 0;
        // A segment must begin with 0xFF; any other byte ends the walk with the refusal below.
        if (!r.u8(at, &ff) || ff != 0xFF) break;
        // Fill bytes.
        do {
            // After this loop, `marker` is the first byte that is not 0xFF.
            if (!r.u8(++at, &marker)) return refuse(why, "a JPEG file cut short");
        } while (marker == 0xFF);
        // `at` now points at the segment's big-endian length, which counts its own two bytes but
        // not the marker.
        ++at;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) break;  // the end, or the data before any frame
        uint32_t length = 0;
        if (!r.u16(at, true, &length) || length < 2) break;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            uint32_t h = 0, w = 0;
            // The length is followed by one precision byte, then the height, then the width, which
            // is why they are read at +3 and +5.
            if (!r.u16(at + 3, true, &h) || !r.u16(at + 5, true, &w))
                return refuse(why, "a JPEG file cut short");
            return setSize(out, w, h, why);
        }
        // Because the length counts itself, a segment of length 16 whose length field is at byte 6
        // leads to the next marker at byte 22.
        at += length;
    }
    return refuse(why, "a JPEG file without a frame header before its data");
}

bool tiffSize(const Reader& r, PictureHeader* out, std::string* why) {
    char order[2];
    if (!r.get(0, order, 2)) return refuse(why, "a TIFF file without its header");
    // 'M' means big-endian; anything else is read as little-endian. The first directory's offset
    // is at byte 4, and the directory begins with a 16-bit entry count.
    const bool big = order[0] == 'M';
    uint32_t ifd = 0, count = 0;
    if (!r.u32(4, big, &ifd) || !r.u16(ifd, big, &count))
        return refuse(why, "a TIFF file whose first directory is not in it");
    // Caps a forged count, which can be up to 65535, at kMaxSteps entries.
    if (count > kMaxSteps) return refuse(why, "a TIFF directory of more than 4096 entries");
    uint64_t w = 0, h = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Each 12-byte entry comes after the 2-byte count. The arithmetic is 64-bit so that an ifd
        // near 2^32 cannot wrap.
        const uint64_t e = uint64_t(ifd) + 2 + 12 * uint64_t(i);
        uint32_t tag = 0, type = 0, value = 0;
        if (!r.u16(e, big, &tag) || !r.u16(e + 2, big, &type))
            return refuse(why, "a TIFF directory cut short");
        // Only tags 256 (width) and 257 (height) are used, with the value inline at entry offset
        // 8. If a tag is repeated, the later entry wins.
        if (tag != 256 && tag != 257) continue;
        if (type == 3) {  // SHORT
            if (!r.u16(e + 8, big, &value)) return refuse(why, "a TIFF directory cut short");
        } else if (type == 4) {  // LONG
            if (!r.u32(e + 8, big, &value)) return refuse(why, "a TIFF directory cut short");
        } else {
            return refuse(why, "a TIFF size of an unknown type");
        }
        (tag == 256 ? w : h) = value;
    }
    // A directory without either tag leaves a zero here and is refused.
    if (w == 0 || h == 0) return refuse(why, "a TIFF file without its size");
    return setSize(out, w, h, why);
}

bool webpSize(const Reader& r, PictureHeader* out, std::string* why) {
    char chunk[4];
    uint8_t b[10];
    // The chunk name comes after the 12-byte RIFF header, and its payload starts at byte 20, after
    // the chunk's 4-byte size.
    if (!r.get(12, chunk, 4) || !r.get(20, b, 10)) return refuse(why, "a WebP file cut short");
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        if (b[3] != 0x9D || b[4] != 0x01 || b[5] != 0x2A)
            return refuse(why, "a WebP file without its frame header");
        // After the 3-byte start code come 16-bit little-endian width and height fields; only
        // their low 14 bits are the size.
        return setSize(out, (b[6] | b[7] << 8) & 0x3FFF, (b[8] | b[9] << 8) & 0x3FFF, why);
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0) {
        if (b[0] != 0x2F) return refuse(why, "a WebP file without its lossless header");
        const uint32_t bits =
            uint32_t(b[1]) | uint32_t(b[2]) << 8 | uint32_t(b[3]) << 16 | uint32_t(b[4]) << 24;
        // Fourteen bits each of width-1 and height-1, packed little-endian after the signature
        // byte. For example, low bits of 1023 mean a width of 1024.
        return setSize(out, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, why);
    }
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        uint8_t c[6];
        if (!r.get(24, c, 6)) return refuse(why, "a WebP file cut short");
        // The canvas size is stored as two 24-bit little-endian values, each one less than the
        // side, so a side can reach 2^24.
        return setSize(out, (uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16) + 1,
                       (uint32_t(c[3]) | uint32_t(c[4]) << 8 | uint32_t(c[5]) << 16) + 1, why);
    }
    return refuse(why, "a WebP file of an unknown kind");
}

// P1..P6: width and height after the magic, with comments; P7: WIDTH and
// HEIGHT lines before ENDHDR.
bool pnmSize(const Reader& r, PictureHeader* out, std::string* why) {
    char head[1024];
    // Only the first 1024 bytes are searched, so a size that comes after long comments is refused.
    const size_t n = size_t(std::min<uint64_t>(r.size(), sizeof head));
    if (!r.get(0, head, n)) return refuse(why, "a PNM file cut short");
    const std::string_view s(head, n);
    size_t i = 2;
    auto skip = [&] {
        while (i < s.size()) {
            // A '#' comment runs to the end of its line, and the newline is then skipped as white
            // space.
            if (s[i] == '#') {
                while (i < s.size() && s[i] != '\n') ++i;
            } else if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n') {
                ++i;
            } else {
                break;
            }
        }
    };
    auto number = [&](uint64_t* v) {
        skip();
        const size_t start = i;
        *v = 0;
        // Digits stop being taken once the value reaches 2^40, so a long run of digits cannot
        // overflow. setSize then refuses a value that large.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && *v < (uint64_t(1) << 40))
            *v = *v * 10 + uint64_t(s[i++] - '0');
        return i > start;
    };
    uint64_t w = 0, h = 0;
    if (s[1] != '7') {
        if (!number(&w) || !number(&h)) return refuse(why, "a PNM file without its size");
        return setSize(out, w, h, why);
    }
    // PAM header lines are read up to ENDHDR. WIDTH and HEIGHT count wherever they appear, and any
    // other line is skipped to its end.
    while (i < s.size()) {
        skip();
        const std::string_view rest = s.substr(i);
        if (rest.substr(0, 6) == "ENDHDR") break;
        if (rest.substr(0, 5) == "WIDTH") {
            i += 5;
            if (!number(&w)) break;
        } else if (rest.substr(0, 6) == "HEIGHT") {
            i += 6;
            if (!number(&h)) break;
        } else {
            while (i < s.size() && s[i] != '\n') ++i;
        }
    }
    // This catches a missing WIDTH or HEIGHT, including one that would only have come after
    // ENDHDR.
    if (w == 0 || h == 0) return refuse(why, "a PAM file without its size");
    return setSize(out, w, h, why);
}

}  // namespace

bool readPictureHeader(const ByteReader& read, uint64_t size, PictureHeader* out,
                       std::string* why) {
    *out = PictureHeader{};
    char head[32] = {};
    const size_t n = read(0, head, size_t(std::min<uint64_t>(size, sizeof head)));
    out->coder = pictureCoder(std::string_view(head, n));
    if (out->coder.empty())
        return refuse(why,
                      "not a picture format that is read here (PNG, JPEG, GIF, BMP, TIFF, "
                      "WebP, PNM)");
    const Reader r(read, size);
    const std::string& c = out->coder;
    if (c == "PNG") return pngSize(r, out, why);
    if (c == "GIF") return gifSize(r, out, why);
    if (c == "BMP") return bmpSize(r, out, why);
    if (c == "JPEG") return jpegSize(r, out, why);
    if (c == "TIFF") return tiffSize(r, out, why);
    if (c == "WEBP") return webpSize(r, out, why);
    // Any other non-empty coder is taken as PNM.
    return pnmSize(r, out, why);
}

bool pictureHeaderOf(std::string_view bytes, PictureHeader* out, std::string* why) {
    return readPictureHeader(
        [bytes](uint64_t at, void* to, size_t n) -> size_t {
            if (at >= bytes.size()) return 0;
            n = std::min<size_t>(n, bytes.size() - at);
            std::memcpy(to, bytes.data() + at, n);
            return n;
        },
        bytes.size(), out, why);
}

bool inspectPictureFile(const std::string& path, PictureHeader* out, std::string* why) {
    if (path.empty()) return refuse(why, "no file name");
    // O_NONBLOCK stops the open from waiting on a FIFO that has no writer; fstat then refuses the
    // FIFO as not a regular file. O_CLOEXEC keeps the descriptor out of any program started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        if (e == ELOOP) return refuse(why, "a loop of symbolic links");
        if (e == ENOENT) {
            struct stat st {};
            // A name that is there but leads nowhere.
            if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                return refuse(
                    why, std::string(std::strerror(e)) + " (a symbolic link that leads nowhere)");
        }
        return refuse(why, std::strerror(e));
    }
    struct stat st {};
    bool ok = false;
    // fstat on the open descriptor checks the very file that is then read, whatever happens to the
    // name in the meantime.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refuse(why, "not a regular file");
    } else if (uint64_t(st.st_size) > kMaxPictureFileBytes) {
        refuse(why, "larger than 512 MB");
    } else {
        ok = readPictureHeader(
            [fd](uint64_t at, void* to, size_t n) -> size_t {
                // pread keeps no shared offset. It is retried on EINTR and stops at end of file or
                // on an error, returning only what it got.
                size_t got = 0;
                while (got < n) {
                    const ssize_t k =
                        ::pread(fd, static_cast<char*>(to) + got, n - got, off_t(at + got));
                    if (k < 0 && errno == EINTR) continue;
                    if (k <= 0) break;
                    got += size_t(k);
                }
                return got;
            },
            uint64_t(st.st_size), out, why);
    }
    ::close(fd);
    return ok;
}

std::string escapedForTerminal(std::string_view s) {
    constexpr size_t kShown = 400;
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // Bytes from 0x80 up pass through unchanged, so UTF-8 names stay readable. ESC (0x1B), for
    // example, becomes \x1b.
    for (unsigned char c : s.substr(0, kShown)) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    if (s.size() > kShown) out += "...";
    return out;
}

}  // namespace plat
