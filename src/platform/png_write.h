// Writes a Surface as an RGB PNG file (screenshots of the virtual screen).
#pragma once

#include <string>

namespace plat {
class Surface;
// Returns false (and why, when asked) when the file cannot be written.
// Written safely (safe_write.h): a failed write leaves the old file and no stub.
// `dpi` above 0 is written as the picture's resolution (pHYs), so a print
// comes out at its size.
bool writePng(const Surface& s, const std::string& path, std::string* error = nullptr,
              double dpi = 0.0);
}  // namespace plat
