// TIFF pictures decoded a row at a time (strips of 8 or 16-bit RGB, grey
// or palette samples, alpha put over black), for the same reason as PNG
// (png_read.h): a small deflated file may declare a huge picture, and the
// library's own decoder holds it whole at 8 bytes a pixel.
#pragma once

#include <string>

#include "platform/picture_header.h"
#include "platform/png_read.h"

namespace plat {

enum class TiffRows {
    Read,     // the rows went to `rows`
    NotHere,  // tiles, planes, YCbCr, JPEG or odd sample sizes: for the library
    Refused,  // damaged or cut (the reason in `why`), or stopped
};

TiffRows decodeTiffRows(const ByteReader& read, uint64_t size, const PictureRows& rows,
                        std::string* why);

}  // namespace plat
