#include "platform/picture_file.h"

#include <Magick++.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/codec_service.h"
#include "platform/safe_write.h"

namespace plat {

namespace {

bool startsWith(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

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
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot read " + path + ": " + why;
        return false;
    };
    if (path.empty()) return fail("no file name");
    // O_NOFOLLOW is not used: a link to a picture is a picture. O_NONBLOCK
    // keeps a FIFO from hanging the open; the checks below refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    if (size_t(st.st_size) > kMaxPictureFileBytes) {
        ::close(fd);
        return fail("larger than 512 MB");
    }
    std::string data(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    data.resize(got);
    return readPictureData(data, path, img, error);
}

bool readPictureData(std::string_view data, const std::string& what, Magick::Image& img,
                     std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot read " + what + ": " + why;
        return false;
    };
    const std::string coder = pictureCoder(data);
    if (coder.empty())
        return fail(
            "not a picture format that is read here (PNG, JPEG, GIF, BMP, TIFF, WebP, PNM)");
    startCodecService(nullptr);
    try {
        // From memory, with the coder named: the library never looks at
        // the name, and the content was checked to be that coder's.
        Magick::Blob blob(data.data(), data.size());
        try {
            img.read(blob, coder);
        } catch (const Magick::Warning& w) {
            std::fprintf(stderr, "%s: %s: %s (what could be read is used)\n",
                         program_invocation_short_name, what.c_str(), w.what());
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    if (!img.isValid() || img.columns() == 0 || img.rows() == 0) return fail("no picture in it");
    try {
        // Printers' pictures (CMYK JPEG and TIFF) would otherwise read their
        // ink values as red, green and blue.
        if (img.colorSpace() == Magick::CMYKColorspace) img.colorSpace(Magick::RGBColorspace);
        // Transparent parts show the black they stand on.
        if (img.matte()) {
            Magick::Image black(Magick::Geometry(img.columns(), img.rows()),
                                Magick::ColorRGB(0, 0, 0));
            black.composite(img, 0, 0, Magick::OverCompositeOp);
            img = black;
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return true;
}

bool writePictureFile(Magick::Image& img, const std::string& coder, const std::string& path,
                      std::string* error) {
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
