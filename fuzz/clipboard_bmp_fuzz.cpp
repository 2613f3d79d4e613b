// libFuzzer target for the clipboard's bitmap reader: any bytes as a
// device-independent bitmap block and as a BMP file. Built in the fuzz build
// (`make fuzz` configures it) with `--target clipboard_bmp_fuzz`.
#include <cstdint>
#include <string_view>

#include "platform/clipboard_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    plat::Picture p;
    std::string why;
    plat::decodeDib(bytes, &p, &why);
    plat::decodeBmp(bytes, &p, &why);
    return 0;
}
