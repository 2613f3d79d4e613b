// The window information report and the source lines that recreate the
// layout. Each kind of framework window contributes a section.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "image/image_table.h"
#include "windows/c_literal.h"
#include "windows/text_window.h"

namespace {
// A function-local static is built on first use, so a section can be added whatever order globals
// of different files are initialised in.
std::vector<WindowInfoSection>& sections() {
    static std::vector<WindowInfoSection> s;
    return s;
}

// The length of the valid UTF-8 sequence at s[i] (2 to 4), or 0.
size_t Utf8Length(std::string_view s, size_t i) {
    // Lead bytes 0xC0, 0xC1 and above 0xF4 can only begin overlong or out-of-range forms and are
    // refused; the range picks the length and the smallest code point that length may carry.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    unsigned min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused, so its bytes are escaped one by one.
    if (s.size() - i < n) return 0;
    // The lead byte keeps its low 7-n bits. Example E2 82 AC: 0x2, then 0x82, then 0x20AC, which
    // is at least 0x800, so the length is 3.
    unsigned cp = c & (0x7Fu >> n);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (t & 0x3Fu);
    }
    // Overlong forms, surrogates and beyond U+10FFFF are not UTF-8.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return n;
}
}  // namespace

std::string CStringLiteral(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Valid UTF-8 is copied unchanged; an invalid byte falls through to the octal escape.
        if (c >= 0x80) {
            if (const size_t n = Utf8Length(s, i)) {
                out.append(s.substr(i, n));
                i += n;
                continue;
            }
        }
        static const char kNamed[] = "\a\b\t\n\v\f\r";
        const char* named = c != 0 ? std::strchr(kNamed, c) : nullptr;
        // '?' is escaped so that two of them cannot form a trigraph.
        if (c == '"' || c == '\\' || c == '?') {
            out += '\\';
            out += char(c);
        } else if (named) {
            out += '\\';
            out += "abtnvfr"[named - kNamed];
        } else if (c < 0x20 || c >= 0x7F) {
            // Always three octal digits, so a following digit cannot join the escape: 0x1B gives
            // \033, 0xFF gives \377.
            const char octal[5] = {'\\', char('0' + (c >> 6)), char('0' + (c >> 3 & 7)),
                                   char('0' + (c & 7)), 0};
            out += octal;
        } else {
            out += char(c);
        }
        ++i;
    }
    return out + '"';
}

// Installing twice adds a section once.
void AddWindowInfoSection(WindowInfoSection section) {
    auto& s = sections();
    if (std::find(s.begin(), s.end(), section) == s.end()) s.push_back(section);
}

void PrintColoured(int text, const char* format, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    // Longer output is cut to 4095 bytes.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    PushTextColors(0x000000, text);
    ORV_Printf("%s", buf);
    PopTextColors();
}

void ReportWindowInformation() {
    PushTextColors(0x000000, 0xFFFFFF);
    WindowInfoOutput out;
    PrintColoured(0xFFFF00, "******* Window information *******\n");
    out.source = "\t// ORVANT --- Automatic Source Generator\n";
    // Each section appends its source lines to `out` in the order the sections were added.
    for (WindowInfoSection s : sections()) s(out);
    PrintColoured(0xFFFF00, "**********************************\n");
    out.source += "\tORV_SetForeground(ORVMAINWINDOW);\n";
    // The confirmation is printed only when the clipboard accepted the text.
    if (plat::setClipboardText(out.source)) {
        PushTextColors(0x000080, 0xFFFF00);
        ORV_Printf("クリップボードにレイアウト作成ソースリストを保存しました．\n");
        PopTextColors();
    }
    PopTextColors();
}
