// JPEG pictures decoded a scanline at a time, for the same reason as PNG
// (png_read.h): the library's own decoder holds the picture whole at 8
// bytes a pixel. Baseline pictures cost a row of blocks besides where the
// rows go; progressive ones hold their coefficients (2 bytes a sample).
#pragma once

#include <string>

#include "platform/picture_header.h"
#include "platform/png_read.h"

namespace plat {

enum class JpegRows {
    Read,     // the rows went to `rows`
    NotHere,  // CMYK and YCCK (printers' inks): for the library
    Refused,  // damaged or cut (the reason in `why`), or stopped
};

// Colour pictures come as 0x00RRGGBB words; grey ones likewise, after a
// table of the 256 grey levels handed to `rows.palette`. A picture read
// through damage gives the first warning in `warning` (may be null).
JpegRows decodeJpegRows(const ByteReader& read, uint64_t size, const PictureRows& rows,
                        std::string* why, std::string* warning = nullptr);

}  // namespace plat
