// A picture's format and size read from its header, before anything is
// decoded or allocated: a small file may declare a huge picture (a
// decompression bomb), and the caller decides whether it can take that
// size. Reads are bounded (a few kilobytes, a bounded number of segments
// for JPEG, GIF and TIFF whose sizes may follow other data), so a large
// file that is no picture is refused after its first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

struct PictureHeader {
    std::string coder;  // as pictureCoder() names it: "PNG", "JPEG", ...
    int width = 0, height = 0;
    bool interlaced = false;  // PNG: Adam7 (decoded whole, not row by row)
    int64_t pixels() const { return int64_t(width) * height; }
};

// Reads up to n bytes at `offset`; returns how many were read (fewer at
// the end of the data).
using ByteReader = std::function<size_t(uint64_t offset, void* to, size_t n)>;

// The coder and size from the header of data of `size` bytes; false with
// a reason ("not a picture format ...", "no size in its header").
bool readPictureHeader(const ByteReader& read, uint64_t size, PictureHeader* out, std::string* why);
// The same over bytes in memory.
bool pictureHeaderOf(std::string_view bytes, PictureHeader* out, std::string* why);

// Opens `path` as a picture file (a regular file of at most
// kMaxPictureFileBytes, opened without blocking on a FIFO) and reads its
// header; false with a reason that names no path ("a loop of symbolic
// links", the system's "No such file or directory", "not a regular
// file", ...).
bool inspectPictureFile(const std::string& path, PictureHeader* out, std::string* why);

// A name (or a message that carries one) made safe for a terminal: control
// characters escaped as \n, \r, \t, \xHH and '\' as "\\"; at most 400
// bytes shown.
std::string escapedForTerminal(std::string_view s);

}  // namespace plat
