// libFuzzer target for picture headers and the row-by-row PNG decoder: any
// bytes, as a picture's header and, when it is a PNG of a modest size, as
// its rows. Build with `make fuzz`.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/picture_header.h"
#include "platform/png_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    plat::PictureHeader header;
    std::string why;
    if (!plat::pictureHeaderOf(bytes, &header, &why) || header.coder != "PNG" ||
        header.pixels() > (int64_t(1) << 20))
        return 0;
    uint64_t sum = 0;
    plat::PictureRows rows;
    rows.row = [&](int y, const uint32_t* words) { sum += uint64_t(y) + words[0]; };
    const plat::ByteReader read = [bytes](uint64_t at, void* to, size_t n) -> size_t {
        if (at >= bytes.size()) return 0;
        n = std::min<size_t>(n, bytes.size() - at);
        std::copy_n(bytes.data() + at, n, static_cast<char*>(to));
        return n;
    };
    plat::decodePngRows(read, bytes.size(), rows, &why);
    return sum == 42 ? 1 : 0;
}
