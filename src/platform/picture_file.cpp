// Reading a picture file, the one way: a path is always a file, its size
// and header checked before it is decoded.
#include "platform/picture_file.h"

#include <Magick++.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/codec_service.h"
#include "platform/jpeg_read.h"
#include "platform/picture_header.h"
#include "platform/safe_write.h"
#include "platform/tiff_read.h"
#include "platform/webp_read.h"

namespace plat {

namespace {

bool startsWith(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// The white space allowed after the PNM magic.
bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An open file, closed with its owner.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Repeats pread until n bytes arrive, retrying on EINTR and stopping at end of file or an error.
// Returns the count read, which may be short.
size_t preadAll(int fd, uint64_t at, void* to, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t k = ::pread(fd, static_cast<char*>(to) + got, n - got, off_t(at + got));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        got += size_t(k);
    }
    return got;
}

// Opens the file and reads its header; the descriptor stays open for the
// decode, so the file decoded is the file whose header was read.
bool openPicture(const std::string& path, Fd* file, uint64_t* size, PictureHeader* header,
                 std::string* why) {
    // The path is checked first; everything after works through the opened descriptor.
    if (!inspectPictureFile(path, header, why)) return false;
    // O_NONBLOCK keeps the open from waiting when the path names something other than a regular
    // file, such as a FIFO; the fstat below then refuses it.
    file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    // The path check has just passed, so a descriptor that is not a regular file, or is over the
    // size limit, is reported as a change.
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        uint64_t(st.st_size) > kMaxPictureFileBytes) {
        *why = "changed while it was read";
        return false;
    }
    *size = uint64_t(st.st_size);
    // Again over this descriptor: the name may lead elsewhere by now.
    const bool again = readPictureHeader(
        [fd = file->fd](uint64_t at, void* to, size_t n) { return preadAll(fd, at, to, n); }, *size,
        header, why);
    // The header read through the descriptor replaces the one read by path, and its dimensions
    // must pass the size limits.
    return again && pictureSizeAccepted(*header, why);
}

bool readAll(int fd, uint64_t size, std::string* data, std::string* why) {
    try {
        // Allocating the whole file may fail for a large size; that becomes an error rather than
        // an exception.
        data->assign(size_t(size), '\0');
    } catch (const std::bad_alloc&) {
        *why = "no memory to read it";
        return false;
    }
    // Shrinks to the bytes actually read, so a file that got shorter yields fewer bytes rather
    // than trailing zeros.
    data->resize(preadAll(fd, 0, data->data(), data->size()));
    return true;
}

}  // namespace

// Picks a coder name from the leading bytes of the header, or returns an empty string when none
// match. BMP needs at least 26 bytes and WEBP 12 before they count.
std::string pictureCoder(std::string_view h) {
    if (startsWith(h, "\x89PNG\r\n\x1a\n")) return "PNG";
    if (startsWith(h, "\xFF\xD8\xFF")) return "JPEG";
    if (startsWith(h, "GIF87a") || startsWith(h, "GIF89a")) return "GIF";
    if (startsWith(h, "BM") && h.size() >= 26) return "BMP";
    if (startsWith(h, std::string_view("II*\0", 4)) || startsWith(h, std::string_view("MM\0*", 4)))
        return "TIFF";
    if (h.size() >= 12 && startsWith(h, "RIFF") && h.substr(8, 4) == "WEBP") return "WEBP";
    // PNM: P1..P6 then white space (P7, PAM, too).
    if (h.size() >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '7' && space(h[2])) return "PNM";
    return "";
}

bool readPictureFile(const std::string& path, Magick::Image& img, std::string* error) {
    std::string why;
    Fd file;
    uint64_t size = 0;
    PictureHeader header;
    std::string data;
    // Both steps fill why, and the first failure ends the chain.
    if (!openPicture(path, &file, &size, &header, &why) || !readAll(file.fd, size, &data, &why)) {
        if (error) *error = "cannot read " + path + ": " + why;
        return false;
    }
    return readPictureData(data, path, img, error);
}

bool pictureSizeAccepted(const PictureHeader& h, std::string* why) {
    // Each side and the pixel count are limited separately, so a long thin picture can fail on one
    // side alone.
    if (h.width <= kMaxPictureFileSide && h.height <= kMaxPictureFileSide &&
        h.pixels() <= kMaxPictureFilePixels)
        return true;
    *why = "a picture of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
           " pixels is larger than is read here (at most " + std::to_string(kMaxPictureFilePixels) +
           " pixels, " + std::to_string(kMaxPictureFileSide) + " on a side)";
    return false;
}

namespace {

// The library's decode of bytes whose header was checked; `overBlack`
// puts transparent parts on black here (the row reader does it per row).
bool decodeMagick(std::string_view data, const std::string& coder, const std::string& what,
                  Magick::Image& img, bool overBlack, std::string* why) {
    // The codec service is started before any library object is built.
    startCodecService(nullptr);
    try {
        // From memory, with the coder named: the library never looks at
        // the name, and the content was checked to be that coder's.
        Magick::Blob blob(data.data(), data.size());
        // A library warning still leaves a usable picture: it is printed to standard error with
        // the escaped name, and the read goes on. Any other exception fails the decode.
        try {
            img.read(blob, coder);
        } catch (const Magick::Warning& w) {
            std::fprintf(stderr, "%s: %s: %s (what could be read is used)\n",
                         program_invocation_short_name, escapedForTerminal(what).c_str(), w.what());
        }
    } catch (const std::exception& e) {
        *why = e.what();
        return false;
    }
    // A decode that produced no pixels counts as a failure.
    if (!img.isValid() || img.columns() == 0 || img.rows() == 0) {
        *why = "no picture in it";
        return false;
    }
    // Both conversions may throw, and the exception's message becomes the reason.
    try {
        // Printers' pictures (CMYK JPEG and TIFF) would otherwise read their
        // ink values as red, green and blue.
        if (img.colorSpace() == Magick::CMYKColorspace) img.colorSpace(Magick::RGBColorspace);
        // Transparent parts show the black they stand on.
        if (overBlack && img.matte()) {
            // A black image of the same size has the picture composited over it and then replaces
            // it, which drops the transparency.
            Magick::Image black(Magick::Geometry(img.columns(), img.rows()),
                                Magick::ColorRGB(0, 0, 0));
            black.composite(img, 0, 0, Magick::OverCompositeOp);
            img = black;
        }
    } catch (const std::exception& e) {
        *why = e.what();
        return false;
    }
    return true;
}

// Scales a library quantum to 0..255 with rounding. With a 16-bit quantum (MaxRGB 65535), 32768
// gives (32768 × 255 + 32767) / 65535 = 128.
uint32_t eightBits(uint32_t q) {
    return (q * 255u + MaxRGB / 2) / MaxRGB;
}

// The library's picture handed over row by row, transparency over black.
bool magickRows(Magick::Image& img, const PictureRows& rows, std::string* why) {
    const int w = int(img.columns()), h = int(img.rows());
    std::vector<uint32_t> words;
    try {
        words.resize(size_t(w));
        // A palette is passed only when the caller wants one and the image is indexed. It holds at
        // most 256 entries, each as 0xRRGGBB.
        if (rows.palette && img.classType() == Magick::PseudoClass) {
            std::vector<uint32_t> palette;
            const size_t n = std::min<size_t>(img.colorMapSize(), 256);
            for (size_t i = 0; i < n; ++i) {
                const Magick::Color c = img.colorMap(i);
                palette.push_back(eightBits(c.redQuantum()) << 16 |
                                  eightBits(c.greenQuantum()) << 8 | eightBits(c.blueQuantum()));
            }
            rows.palette(palette);
        }
        const bool matte = img.matte();
        for (int y = 0; y < h; ++y) {
            // keepGoing is asked before each row, so a caller can stop a long read between rows.
            if (rows.keepGoing && !rows.keepGoing()) {
                *why = "stopped";
                return false;
            }
            const Magick::PixelPacket* p = img.getConstPixels(0, y, unsigned(w), 1);
            if (!p) {
                *why = "a row could not be read";
                return false;
            }
            for (int x = 0; x < w; ++x) {
                // The library stores opacity, so alpha is MaxRGB minus it. Without a matte, every
                // pixel is opaque.
                const uint32_t a = matte ? MaxRGB - p[x].opacity : MaxRGB;
                // Multiplying each channel by alpha composites it over black: full red at half
                // opacity gives about 128 in the red byte.
                auto over = [a](uint32_t q) {
                    return eightBits(uint32_t((uint64_t(q) * a + MaxRGB / 2) / MaxRGB));
                };
                words[size_t(x)] = over(p[x].red) << 16 | over(p[x].green) << 8 | over(p[x].blue);
            }
            // The same buffer is reused for every row, so the callback must take what it needs
            // during its call.
            if (rows.row) rows.row(y, words.data());
        }
    } catch (const std::exception& e) {
        *why = e.what();
        return false;
    }
    return true;
}

}  // namespace

bool readPictureData(std::string_view data, const std::string& what, Magick::Image& img,
                     std::string* error) {
    std::string why;
    PictureHeader header;
    // The same checks as for a file, but on bytes already in memory, with transparency flattened
    // onto black by the library.
    const bool ok = pictureHeaderOf(data, &header, &why) && pictureSizeAccepted(header, &why) &&
                    decodeMagick(data, header.coder, what, img, true, &why);
    if (!ok && error) *error = "cannot read " + what + ": " + why;
    return ok;
}

bool readPictureRows(const std::string& path, const PictureRows& rows, PictureHeader* headerOut,
                     std::string* error) {
    std::string why;
    Fd file;
    uint64_t size = 0;
    PictureHeader header;
    bool ok = openPicture(path, &file, &size, &header, &why);
    // The header is handed out as soon as it is read, even if decoding fails later.
    if (ok && headerOut) *headerOut = header;
    const ByteReader read = [fd = file.fd](uint64_t at, void* to, size_t n) {
        return preadAll(fd, at, to, n);
    };
    TiffRows tiff = TiffRows::NotHere;
    JpegRows jpeg = JpegRows::NotHere;
    std::string warning;
    WebpRows webp = WebpRows::NotHere;
    if (ok && header.coder == "PNG") {
        const ByteReader read = [fd = file.fd](uint64_t at, void* to, size_t n) {
            return preadAll(fd, at, to, n);
        };
        // With checkFirst, a pass carrying only keepGoing decodes the whole file without handing
        // rows out. The caller thus receives rows only from a file that decodes to the end.
        if (rows.checkFirst) {
            PictureRows check;
            check.keepGoing = rows.keepGoing;
            ok = decodePngRows(read, size, check, &why);
        }
        ok = ok && decodePngRows(read, size, rows, &why);
    } else if (ok && header.coder == "TIFF" &&
               (tiff = decodeTiffRows([fd = file.fd](uint64_t at, void* to,
                                                     size_t n) { return preadAll(fd, at, to, n); },
                                      size, rows, &why)) != TiffRows::NotHere) {
        // Each row reader returns NotHere for a file it does not take. The chain then falls
        // through to the library branch.
        ok = tiff == TiffRows::Read;
    } else if (ok && header.coder == "JPEG" &&
               (jpeg = decodeJpegRows(read, size, rows, &why, &warning)) != JpegRows::NotHere) {
        ok = jpeg == JpegRows::Read;
        // A JPEG with a warning is still accepted, and the warning is printed.
        if (ok && !warning.empty())
            std::fprintf(stderr, "%s: %s: %s (what could be read is used)\n",
                         program_invocation_short_name, escapedForTerminal(path).c_str(),
                         warning.c_str());
    } else if (ok && header.coder == "WEBP" &&
               (webp = decodeWebpRows(read, size, rows, &why)) != WebpRows::NotHere) {
        ok = webp == WebpRows::Read;
    } else if (ok) {
        startCodecService(nullptr);  // before the library's first object
        std::string data;
        Magick::Image img;
        // This branch reads the whole file and decodes without flattening, since magickRows puts
        // transparency over black per row.
        ok = readAll(file.fd, size, &data, &why) &&
             decodeMagick(data, header.coder, path, img, false, &why);
        // The bytes are freed before the rows are converted, so the file and the decoded picture
        // are not both held during the row pass.
        data = std::string();  // the picture is decoded: its bytes are not needed
        ok = ok && magickRows(img, rows, &why);
    }
    if (!ok && error) *error = "cannot read " + path + ": " + why;
    return ok;
}

bool writePictureFile(Magick::Image& img, const std::string& coder, const std::string& path,
                      std::string* error) {
    // The encoder writes to the temporary path that writeFileSafely gives it, and the FILE* goes
    // unused. A library warning counts as success.
    return writeFileSafely(
        path,
        [&](std::FILE*, const std::string& tmp, std::string* why) {
            try {
                img.write(coder + ":" + tmp);
            } catch (const Magick::Warning&) {
            } catch (const std::exception& e) {
                *why = e.what();
                return false;
            }
            return true;
        },
        error);
}

}  // namespace plat
