// PNG pictures decoded row by row, never whole: the rows go to the caller
// one at a time as 0x00RRGGBB words (transparent parts over black, 16-bit
// samples scaled to 8), so reading a picture costs a row or two besides
// where the caller puts it. Adam7-interlaced pictures are the exception:
// their rows are complete only after the last pass, so they are held whole
// (4 bytes a pixel) and handed over at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/picture_header.h"

namespace plat {

// Where a picture's rows go (png_read.h, picture_file.h).
struct PictureRows {
    // Called once before the first row with the picture's colour table
    // (0x00RRGGBB, in the file's order) when it is a palette picture, or
    // its grey levels when it is grey of 8 bits or fewer.
    std::function<void(const std::vector<uint32_t>& palette)> palette;
    // Row y (0 at the top) of `width` words; rows come in order.
    std::function<void(int y, const uint32_t* words)> row;
    // Asked between rows: false ends the decode ("stopped").
    std::function<bool()> keepGoing;
    // Where the picture may be written whole instead (decoders that hold it
    // whole anyway save a copy so): the first word of its top row, with
    // `*stride` bytes from a row to the next, for words as `row` takes them;
    // null where rows must come one at a time (a picture that does not fit).
    std::function<uint32_t*(int width, int height, size_t* stride)> whole;
    // Decode once without handing rows over first, so that a damaged or
    // cut file changes nothing where the rows go (PNG; twice the work).
    bool checkFirst = false;
};

// Decodes the PNG of `size` bytes read through `read`. False with a reason
// for a damaged or cut picture (the rows before the damage were handed
// over already), or when stopped.
bool decodePngRows(const ByteReader& read, uint64_t size, const PictureRows& options,
                   std::string* why);

}  // namespace plat
