// Small PNG files that declare large pictures (decompression bombs) and
// measures of the process's peak memory, for the tests of the loaders.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

// Sanitizers reserve address space and shadow every byte: peaks and caps
// of memory mean nothing under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

inline void AppendChunk(std::string& out, const char* type, const std::string& data) {
    auto be32 = [&out](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(char(v >> s & 0xFF));
    };
    be32(uint32_t(data.size()));
    const size_t start = out.size();
    out += type;
    out += data;
    be32(uint32_t(
        crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), uInt(out.size() - start))));
}

// An RGB PNG of width x height pixels all of `grey`, compressed as far as
// zlib goes: 8192 x 8192 takes about 200 KB. `cut` leaves the last bytes
// of the pixel data out.
inline std::string PngBomb(int width, int height, uint8_t grey = 0, size_t cut = 0) {
    std::string ihdr;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(char(v >> s & 0xFF));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    std::string idat;
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<uint8_t> row(size_t(width) * 3 + 1, grey), out(1 << 16);
    row[0] = 0;  // no filter
    for (int y = 0; y < height; ++y) {
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, Z_NO_FLUSH);
            idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    for (int r = Z_OK; r != Z_STREAM_END;) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        r = deflate(&z, Z_FINISH);
        idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    }
    deflateEnd(&z);
    if (cut) idat.resize(idat.size() > cut ? idat.size() - cut : 0);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(png, "IHDR", ihdr);
    AppendChunk(png, "IDAT", idat);
    AppendChunk(png, "IEND", "");
    return png;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// kB of a /proc/self/status field ("VmHWM", "VmRSS"); -1 when missing.
inline long StatusKb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb;
}

// Starts a new peak: VmHWM falls back to the resident size now. False
// where the kernel cannot (then a peak measured is the process's).
inline bool ResetPeakMemory() {
    if (kUnderSanitizer) return false;
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace testing_support
