#include "orvant/files.h"

#include "files/image_save.h"

#include <Magick++.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "image/image_table.h"
#include "platform/codec_service.h"
#include "platform/picture_file.h"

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

// Reads a picture file whole; false (with the reason on stderr) when it is
// not one we read or cannot be decoded.
bool ReadFile(const char* path, Magick::Image& img) {
    std::string error;
    if (!path || !plat::readPictureFile(path, img, &error)) {
        if (path && *path)
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
        g_lastError = path && *path ? error : "no file name";
        return false;
    }
    return true;
}

}  // namespace

void ImageFileSize(const char* path, int* width, int* height) {
    // The library must be initialised before its first object is made.
    plat::startCodecService(nullptr);
    Magick::Image img;
    const bool ok = ReadFile(path, img);
    if (width) *width = ok ? int(img.columns()) : 0;
    if (height) *height = ok ? int(img.rows()) : 0;
}

const std::string& LastImageFileError() {
    return g_lastError;
}

int LoadImageFile(const char* path, int x, int y) {
    if (!CurrentInUse()) return 2;
    plat::startCodecService(nullptr);
    Magick::Image img;
    if (!ReadFile(path, img)) return 1;
    const int w = int(img.columns()), h = int(img.rows());
    // Decode completely before anything is drawn: a failure leaves the image as it was.
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    std::vector<ColourEntry> palette;
    try {
        img.write(0, 0, unsigned(w), unsigned(h), "RGB", Magick::CharPixel, rgb.data());
        if (imageTable[currentImage].bitsPerPixel == 8 && img.classType() == Magick::PseudoClass) {
            const size_t n = std::min<size_t>(img.colorMapSize(), 256);
            for (size_t i = 0; i < n; ++i) {
                const Magick::ColorRGB c = img.colorMap(i);
                palette.push_back(ColourEntry{uint8_t(c.blue() * 255 + 0.5),
                                              uint8_t(c.green() * 255 + 0.5),
                                              uint8_t(c.red() * 255 + 0.5), 0});
            }
        }
    } catch (const std::exception& e) {
        g_lastError = e.what();
        return 1;
    }
    ImageSlot& s = imageTable[currentImage];
    if (!palette.empty()) ORV_SetPalette(palette.data(), int(palette.size()));
    plat::Surface& dst = *s.bitmap;
    // An 8-bit target takes the nearest colour-table entry of each pixel.
    std::vector<int> cacheKey(4096, -1);
    std::vector<uint8_t> cacheVal(4096);
    for (int j = 0; j < h; ++j) {
        const int ty = y + j;
        if (ty < 0 || ty >= s.height) continue;
        for (int i = 0; i < w; ++i) {
            const int tx = x + i;
            if (tx < 0 || tx >= s.width) continue;
            const uint8_t* p = &rgb[(size_t(j) * w + i) * 3];
            const uint32_t c = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            if (s.bitsPerPixel == 32) {
                dst.row32(ty)[tx] = c;
            } else {
                const int key = int(((c >> 12) ^ c) & 4095);
                if (cacheKey[size_t(key)] != int(c)) {
                    cacheKey[size_t(key)] = int(c);
                    cacheVal[size_t(key)] = plat::nearestPaletteIndex(dst.palette, c);
                }
                dst.row8(ty)[tx] = cacheVal[size_t(key)];
            }
        }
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
