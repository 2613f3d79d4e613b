// WebP pictures decoded with their own library into a buffer of 4 bytes a
// pixel, then handed over a row at a time, transparent parts over black as
// the image library gave them. Only when the whole picture has decoded are
// rows handed over, so a damaged or cut file changes nothing where they go.
// Lossless pictures cost the library a second 4 bytes a pixel while they
// decode (its own prediction buffer).
#pragma once

#include <string>

#include "platform/picture_header.h"
#include "platform/png_read.h"

namespace plat {

enum class WebpRows {
    Read,     // the rows went to `rows`
    NotHere,  // animations: for the image library
    Refused,  // damaged or cut (the reason in `why`), or stopped
};

WebpRows decodeWebpRows(const ByteReader& read, uint64_t size, const PictureRows& rows,
                        std::string* why);

}  // namespace plat
