// Large pictures written as PNG without ever holding them whole: rows come
// from the caller band by band and are deflated in independent segments on
// two threads at once (each segment ends byte-aligned with a full flush, so
// the segments make one zlib stream, as a single-threaded writer's would
// decode). Memory stays near 16 bytes a pixel of two bands whatever the
// picture's size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace plat {

// Fills rows [y0, y1) of the picture into `words` (0x00RRGGBB, `width` a
// row). Called from two threads at once for different bands.
using RowSource = std::function<void(int y0, int y1, uint32_t* words)>;

struct PngStreamOptions {
    int level = 1;     // zlib's level, 0..9: 1 is about twice as fast as 6, a few % larger
    double dpi = 0.0;  // above 0: written as the resolution (pHYs)
    std::function<void(int rowsDone)> progress;  // after each pair of bands
};

// Safely (safe_write.h): a failure leaves the old file and no temporary.
bool writePngStreamed(int width, int height, const RowSource& rows, const PngStreamOptions& options,
                      const std::string& path, std::string* error);

}  // namespace plat
