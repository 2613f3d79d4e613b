// Large pictures written as TIFF without ever holding them whole: rows come
// from the caller band by band, one strip each, two bands made (and, with
// deflate, compressed) on two threads at once and written in order. 8 or
// 16 bits a channel, the resolution in the file; BigTIFF when the picture
// would not fit the classic format's 4 GB.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace plat {

// Fills rows [y0, y1) of the picture into `samples`: R, G, B of each pixel,
// one byte each (bits 8) or one native uint16_t each (bits 16), rows of
// 3 x width samples. Called from two threads at once for different bands.
using TiffRowSource = std::function<void(int y0, int y1, void* samples)>;

enum class TiffCompression { None, Lzw, Deflate };

struct TiffStreamOptions {
    int bits = 8;  // 8 or 16
    TiffCompression compression = TiffCompression::None;
    int level = 1;     // deflate's zlib level, 0..9: 1 is fast, a few % larger
    double dpi = 0.0;  // above 0: written as the resolution (pixels per inch)
    std::function<void(int rowsDone)> progress;  // after each pair of bands
};

// Safely (safe_write.h): a failure leaves the old file and no temporary.
bool writeTiffStreamed(int width, int height, const TiffRowSource& rows,
                       const TiffStreamOptions& options, const std::string& path,
                       std::string* error);

}  // namespace plat
