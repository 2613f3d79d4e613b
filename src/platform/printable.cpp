// The one place a name becomes printable (see printable.h).
#include "platform/printable.h"

#include <cstdio>

namespace plat {

// Bytes of 0x20 and above except DEL are copied unchanged, including bytes of 0x80 and above; with
// Escape, "a\nb" becomes a\x0ab.
std::string printableText(std::string_view s, size_t most, Unprintable style) {
    std::string out;
    for (unsigned char c : s.substr(0, most)) {
        if (c >= 0x20 && c != 0x7F) {
            out += char(c);
        } else if (style == Unprintable::Question) {
            out += '?';
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (s.size() > most) out += "...";
    return out;
}

}  // namespace plat
