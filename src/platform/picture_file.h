// The one way the program reads a picture file. A path is always a file
// (never a pseudo-image such as "xc:red", a list "@names", or "-" for
// standard input); it must be a regular file of bounded size whose first
// bytes are one of the raster formats decoded in-process (PNG, JPEG, GIF,
// BMP, TIFF, WebP, PNM). Anything else is refused with a reason, so no file
// can make the image library start another program.
#pragma once

#include <string>
#include <string_view>

#include "platform/png_read.h"

namespace Magick {
class Image;
}

namespace plat {

constexpr size_t kMaxPictureFileBytes = size_t(512) << 20;
// The largest picture decoded: sides and pixels, told from the header
// before anything is decoded.
constexpr int kMaxPictureFileSide = 32768;
constexpr int64_t kMaxPictureFilePixels = int64_t(8192) * 8192;

// Whether a picture of the header's size is decoded here; false with the
// reason.
bool pictureSizeAccepted(const PictureHeader& header, std::string* why);

// The coder for a file's first bytes, or "" when they are none of ours.
std::string pictureCoder(std::string_view head);

// Reads the header, then decodes the file (the whole file is read only
// when the header is one of ours, of a size within the bounds). Warnings of the library (a damaged
// but readable file) are said on stderr, never passed over in silence.
bool readPictureFile(const std::string& path, Magick::Image& img, std::string* error);

// The same for bytes already in memory (the clipboard's): only the checks
// of the content apply; `what` names the bytes in the reason.
bool readPictureData(std::string_view data, const std::string& what, Magick::Image& img,
                     std::string* error);

// Decodes the file row by row into `rows` (png_read.h): PNG, TIFF strips
// and JPEG without ever holding the picture whole (png_read.h, tiff_read.h,
// jpeg_read.h), other formats through the library and then handed over a
// row at a time. `header` (may be null) receives what the
// file's header says, before any row. False with a reason, as above.
bool readPictureRows(const std::string& path, const PictureRows& rows, PictureHeader* header,
                     std::string* error);

// The one way the program writes one: encoded with `coder` (a library coder
// name such as "PNG", "JPEG") into a temporary beside `path` that replaces
// it only when complete (safe_write.h); false with a reason otherwise.
bool writePictureFile(Magick::Image& img, const std::string& coder, const std::string& path,
                      std::string* error);

}  // namespace plat
