// The one way the program reads a picture file. A path is always a file
// (never a pseudo-image such as "xc:red", a list "@names", or "-" for
// standard input); it must be a regular file of bounded size whose first
// bytes are one of the raster formats decoded in-process (PNG, JPEG, GIF,
// BMP, TIFF, WebP, PNM). Anything else is refused with a reason, so no file
// can make the image library start another program.
#pragma once

#include <string>
#include <string_view>

namespace Magick {
class Image;
}

namespace plat {

constexpr size_t kMaxPictureFileBytes = size_t(512) << 20;

// The coder for a file's first bytes, or "" when they are none of ours.
std::string pictureCoder(std::string_view head);

// Reads and decodes the file. Warnings of the library (a damaged but
// readable file) are said on stderr, never passed over in silence.
bool readPictureFile(const std::string& path, Magick::Image& img, std::string* error);

// The same for bytes already in memory (the clipboard's): only the checks
// of the content apply; `what` names the bytes in the reason.
bool readPictureData(std::string_view data, const std::string& what, Magick::Image& img,
                     std::string* error);

// The one way the program writes one: encoded with `coder` (a library coder
// name such as "PNG", "JPEG") into a temporary beside `path` that replaces
// it only when complete (safe_write.h); false with a reason otherwise.
bool writePictureFile(Magick::Image& img, const std::string& coder, const std::string& path,
                      std::string* error);

}  // namespace plat
