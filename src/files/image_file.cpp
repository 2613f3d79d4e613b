// Image files: loading any format the codec service reads into the current
// image, saving it as BMP, JPEG, GIF, PNG or TIFF (orvant/files.h).
#include "orvant/files.h"

#include "files/image_save.h"

#include <Magick++.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <new>
#include <vector>

#include "frame/frame.h"
#include "image/image_table.h"
#include "platform/codec_service.h"
#include "platform/picture_file.h"
#include "platform/picture_header.h"

int jpegQuality = 100;

namespace {

struct FormatInfo {
    const char* mime;
    const char* extension;
    const char* codec;
};
constexpr FormatInfo kFormats[5] = {{"image/bmp", ".bmp", "BMP3"},
                                    {"image/jpeg", ".jpg", "JPEG"},
                                    {"image/gif", ".gif", "GIF"},
                                    {"image/png", ".png", "PNG"},
                                    {"image/tiff", ".tif", "TIFF"}};

bool CurrentInUse() {
    return ImageInUse(currentImage);
}

thread_local std::string g_lastError;

// Says why a picture file was not read: on stderr (escaped: the name is
// anybody's) and for LastImageFileError.
void Refused(const char* path, const std::string& error) {
    if (path && *path)
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                     plat::escapedForTerminal(error).c_str());
    g_lastError = path && *path ? error : "no file name";
}

// The colour table entry nearest to each colour, remembered for the
// colours seen last (pictures have few colours next to each other).
class NearestEntry {
  public:
    explicit NearestEntry(const std::array<uint32_t, 256>& palette)
        : palette_(palette), key_(4096, -1), value_(4096) {}
    uint8_t operator()(uint32_t c) {
        const size_t k = ((c >> 12) ^ c) & 4095;
        if (key_[k] != int(c)) {
            key_[k] = int(c);
            value_[k] = plat::nearestPaletteIndex(palette_, c);
        }
        return value_[k];
    }
    // The table changed.
    void reset() { std::fill(key_.begin(), key_.end(), -1); }

  private:
    const std::array<uint32_t, 256>& palette_;
    std::vector<int> key_;
    std::vector<uint8_t> value_;
};

}  // namespace

void ImageFileSize(const char* path, int* width, int* height) {
    // Only the header: the picture is not decoded to learn its size.
    plat::PictureHeader header;
    std::string why;
    const bool ok = path && plat::inspectPictureFile(path, &header, &why) &&
                    plat::pictureSizeAccepted(header, &why);
    if (!ok) Refused(path, std::string("cannot read ") + (path ? path : "") + ": " + why);
    if (width) *width = ok ? header.width : 0;
    if (height) *height = ok ? header.height : 0;
}

const std::string& LastImageFileError() {
    return g_lastError;
}

int LoadImageFile(const char* path, int x, int y) {
    if (!CurrentInUse()) return 2;
    if (!path || !*path) {
        Refused(path, "");
        return 1;
    }
    ImageSlot& s = imageTable[currentImage];
    plat::Surface& dst = *s.bitmap;
    try {
        // Rows go straight into the image, never the picture whole; the
        // decode is checked to the end first, so a damaged file leaves the
        // image as it was.
        plat::PictureHeader header;
        NearestEntry nearest(dst.palette);
        plat::PictureRows rows;
        rows.checkFirst = true;
        // Exit, or Start asked for while idle, ends a long decode.
        rows.keepGoing = [] { return exitState == 0 && (startRequested == 0 || running != 0); };
        rows.palette = [&](const std::vector<uint32_t>& palette) {
            if (s.bitsPerPixel != 8 || palette.empty()) return;
            std::vector<ColourEntry> entries;
            for (uint32_t c : palette)
                entries.push_back(ColourEntry{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
            ORV_SetPalette(entries.data(), int(entries.size()));
            nearest.reset();
        };
        rows.whole = [&](int w, int h, size_t* stride) -> uint32_t* {
            if (s.bitsPerPixel != 32 || x < 0 || y < 0 || w > s.width - x || h > s.height - y)
                return nullptr;
            *stride = size_t(dst.stride());
            return dst.row32(y) + x;
        };
        rows.row = [&](int j, const uint32_t* words) {
            const int ty = y + j;
            if (ty < 0 || ty >= s.height) return;
            const int i0 = std::max(0, -x), i1 = std::min(header.width, s.width - x);
            if (s.bitsPerPixel == 32) {
                uint32_t* d = dst.row32(ty) + x;
                for (int i = i0; i < i1; ++i) d[i] = words[i];
            } else {
                uint8_t* d = dst.row8(ty) + x;
                for (int i = i0; i < i1; ++i) d[i] = nearest(words[i]);
            }
        };
        std::string error;
        if (!plat::readPictureRows(path, rows, &header, &error)) {
            Refused(path, error);
            return 1;
        }
    } catch (const std::bad_alloc&) {
        Refused(path, std::string("cannot read ") + path + ": no memory for it");
        return 1;
    }
    return 0;
}

void ReadImageRegion(void* buffer, int x, int y, int width, int height) {
    if (!CurrentInUse() || !buffer) return;
    const bool eight = currentView.bits == 8;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const int px = x + i, py = y + j;
            const bool in = unsigned(px) < currentView.width && unsigned(py) < currentView.height;
            const size_t k = size_t(j) * size_t(width) + size_t(i);
            if (eight)
                static_cast<uint8_t*>(buffer)[k] = in ? uint8_t(ORV_GetPixel(px, py)) : 0;
            else
                static_cast<uint32_t*>(buffer)[k] = in ? uint32_t(ORV_GetPixel(px, py)) : 0;
        }
}

int FindEncoderByMimeType(const std::string& mime, std::string* classId) {
    for (const FormatInfo& f : kFormats)
        if (mime == f.mime) {
            if (classId) *classId = f.codec;
            return 0;
        }
    return 1;
}

void AppendExtension(std::string& path, const std::string& ext) {
    std::string lower = path;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    auto endsWith = [&lower](const std::string& e) {
        return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    };
    // The long spellings people use name the same formats.
    if ((ext == ".jpg" && endsWith(".jpeg")) || (ext == ".tif" && endsWith(".tiff"))) return;
    if (path.size() >= 4 && lower.substr(path.size() - 4).find(ext) != std::string::npos) return;
    path += ext;  // never cut: a shortened path would name another file
}

namespace {

struct SaveFormatInfo {
    const char* extension;
    const char* codec;
};
// In SaveFormat's order; the first extension of a format is the one added.
constexpr SaveFormatInfo kSaveFormats[] = {
    {".bmp", "BMP3"}, {".jpg", "JPEG"},  {".gif", "GIF"}, {".png", "PNG"},
    {".tif", "TIFF"}, {".webp", "WEBP"}, {".ppm", "PPM"}, {".pgm", "PGM"},
};
constexpr struct {
    const char* extension;
    SaveFormat format;
} kExtensions[] = {
    {".bmp", SaveFormat::Bmp},   {".jpg", SaveFormat::Jpeg},  {".jpeg", SaveFormat::Jpeg},
    {".gif", SaveFormat::Gif},   {".png", SaveFormat::Png},   {".tif", SaveFormat::Tiff},
    {".tiff", SaveFormat::Tiff}, {".webp", SaveFormat::Webp}, {".ppm", SaveFormat::Ppm},
    {".pgm", SaveFormat::Pgm},
};

// Encodes the current image's top-left width x height with `codec` and
// writes it safely at exactly `path`.
int WriteImage(int width, int height, SaveFormat format, const std::string& path) {
    g_lastError.clear();
    if (path.size() > 4095) {  // longer than a path can be
        g_lastError = "the file name is too long";
        return 1;
    }
    plat::startCodecService(nullptr);
    const ImageSlot& s = imageTable[currentImage];
    try {
        Magick::Image img;
        if (s.bitsPerPixel == 32) {
            std::vector<uint32_t> region(size_t(width) * height);
            ReadImageRegion(region.data(), 0, 0, width, height);
            // Each word is B, G, R, pad in memory; the top byte is dropped.
            img.read(unsigned(width), unsigned(height), "BGRP", Magick::CharPixel, region.data());
            img.type(Magick::TrueColorType);
        } else {
            std::vector<uint8_t> region(size_t(width) * height);
            ReadImageRegion(region.data(), 0, 0, width, height);
            img.size(Magick::Geometry(unsigned(width), unsigned(height)));
            img.classType(Magick::PseudoClass);
            img.colorMapSize(256);
            for (int i = 0; i < 256; ++i) {
                const uint32_t c = s.bitmap->palette[size_t(i)];
                img.colorMap(size_t(i),
                             Magick::ColorRGB(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                              (c & 0xFF) / 255.0));
            }
            img.modifyImage();
            Magick::PixelPacket* px = img.getPixels(0, 0, unsigned(width), unsigned(height));
            Magick::IndexPacket* idx = img.getIndexes();
            if (!px || !idx) return 1;
            for (size_t k = 0; k < region.size(); ++k) {
                idx[k] = region[k];
                px[k] = img.colorMap(region[k]);
            }
            img.syncPixels();
        }
        img.depth(8);
        if (format == SaveFormat::Jpeg) img.quality(size_t(jpegQuality));
        // WebP keeps the pixels as they are, as the other formats but JPEG do.
        if (format == SaveFormat::Webp) img.defineValue("webp", "lossless", "true");
        // Written safely: a failed save never leaves a truncated file where
        // a good one stood, nor a temporary beside it.
        std::string error;
        if (!plat::writePictureFile(img, kSaveFormats[int(format)].codec, path, &error)) {
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
            g_lastError = error;
            return 1;
        }
    } catch (const std::exception& e) {
        g_lastError = e.what();
        return 1;
    }
    return 0;
}

}  // namespace

bool SaveFormatOfName(std::string_view name, SaveFormat* format) {
    const size_t slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string ext(base.substr(dot));
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& e : kExtensions)
        if (ext == e.extension) {
            if (format) *format = e.format;
            return true;
        }
    return false;
}

std::string SavedPath(const std::string& typed, int filterIndex) {
    if (SaveFormatOfName(typed, nullptr)) return typed;
    // The filters: All Files, BMP, JPEG, GIF, PNG, TIFF; All Files writes BMP.
    static constexpr SaveFormat kByFilter[] = {SaveFormat::Bmp, SaveFormat::Bmp, SaveFormat::Jpeg,
                                               SaveFormat::Gif, SaveFormat::Png, SaveFormat::Tiff};
    const int i = filterIndex >= 1 && filterIndex <= 6 ? filterIndex - 1 : 0;
    return typed + kSaveFormats[int(kByFilter[i])].extension;
}

int SaveImageAs(int width, int height, SaveFormat format, const std::string& path) {
    if (!CurrentInUse()) return 3;
    if (width == 0 || height == 0) return 2;
    if (width < 0 || height < 0 || int(format) < 0 || int(format) > int(SaveFormat::Pgm)) return 1;
    return WriteImage(width, height, format, path);
}

int SaveImageFile(int width, int height, int format, const char* pathIn) {
    if (!CurrentInUse()) return 3;
    if (width == 0 || height == 0) return 2;
    if (width < 0 || height < 0 || format < 0 || format > 4 || !pathIn) return 1;
    std::string codec;
    if (FindEncoderByMimeType(kFormats[format].mime, &codec) != 0) return 1;
    std::string path = pathIn;
    AppendExtension(path, kFormats[format].extension);
    // kFormats and SaveFormat share the order of their first five.
    return WriteImage(width, height, SaveFormat(format), path);
}
