// Text drawn into the current image with the bitmap font or the TrueType
// font in use.
#include "image/text_draw.h"

#include <cstdarg>
#include <cstdio>

#include "image/image_table.h"
#include "platform/dc.h"
#include "platform/font.h"
#include "platform/font_dialog.h"

// This is the pen position, with textY as the baseline: bitmap glyph rows land on textY - 14 ..
// textY - 1. textLeft is the column that a newline or a wrap returns to.
int textX = 0, textY = 0, textLeft = 0;
int orv_tc = 0;
// The TrueType text colour; only its low 24 bits are used.
int orv_tttc = 0xFFFFFF;
// Null when font creation failed; TrueType drawing then draws nothing.
std::shared_ptr<plat::Font> trueTypeFont;
int trueTypeWidth = 8, trueTypeHeight = 16;

namespace {

// The face of the default drawing font; fontconfig stands in a Japanese
// Gothic face when this one is missing.
constexpr const char* kDefaultFace = "ＭＳ ゴシック";

// The old font is dropped before the new one is made, so when create fails no font remains, and
// ORV_SetTrueTypeSize reports that failure.
void Recreate(plat::FontDesc d) {
    trueTypeFont.reset();
    trueTypeFont = plat::Font::create(d);
}

// Without a font, style changes rebuild from the stored size and the default face.
plat::FontDesc CurrentDesc() {
    if (trueTypeFont) return trueTypeFont->desc();
    return plat::FontDesc{.height = trueTypeHeight, .width = trueTypeWidth, .face = kDefaultFace};
}

}  // namespace

// orv_tc, the bitmap text colour, is left as it is.
void InitTextDrawing() {
    textX = textY = textLeft = 0;
    orv_tttc = 0xFFFFFF;
    trueTypeWidth = 8;
    trueTypeHeight = 16;
    Recreate(plat::FontDesc{.height = 16, .width = 8, .face = kDefaultFace});
}

void ORV_DrawChar(int c) {
    if (c == '\n') {
        textX = textLeft;
        textY += 16;
        return;
    }
    // Only codes 32..127 are drawn, as index 0..95 of the 96-glyph table. Each glyph row is a bit
    // mask read from its high bit leftwards, and only set bits are painted, so the background
    // shows through.
    if (c < 32 || c > 127) return;
    const unsigned char* g = kBitmapFont[c - 32];
    for (int r = 0; r < 14; ++r)
        for (int j = 0; j < 8; ++j)
            if (g[r] & (0x80 >> j)) ORV_PutPixel(textX + j, textY - 14 + r, orv_tc);
    textX += 8;
    // The wrap happens when the next 8-pixel glyph would not fit. With a width of 640, the glyph
    // at 632 still draws, and textX = 640 > 632 then wraps, giving 80 glyphs per line.
    if (textX > int(currentView.width) - 8) {
        textX = textLeft;
        textY += 16;
    }
}

void ORV_DrawString(const char* text) {
    // The unsigned char cast makes bytes from 128 up arrive as 128..255, which ORV_DrawChar skips,
    // instead of as negative codes.
    for (; text && *text; ++text) ORV_DrawChar(static_cast<unsigned char>(*text));
}

void ORV_DrawPrintf(const char* format, ...) {
    // Formatted output longer than 4095 characters is cut to fit the buffer.
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    ORV_DrawString(buf);
}

void ORV_DrawTrueTypeChar(int code) {
    // Codes below 32 are controls that change the font rather than draw. 1 and 2 turn italic on
    // and off, 3 and 4 set bold (700) or normal (400) weight, and 5 and 6 turn underline on and
    // off. 10 is a newline one font height down, and any other control is ignored.
    if (code < 32) {
        plat::FontDesc d = CurrentDesc();
        switch (code) {
            case 1:
                d.italic = true;
                break;
            case 2:
                d.italic = false;
                break;
            case 3:
                d.weight = 700;
                break;
            case 4:
                d.weight = 400;
                break;
            case 5:
                d.underline = true;
                break;
            case 6:
                d.underline = false;
                break;
            case 10:
                textX = textLeft;
                textY += trueTypeHeight;
                return;
            default:
                return;
        }
        Recreate(d);
        return;
    }
    // The unsigned comparison rejects negative slot numbers and numbers past the table in one
    // test.
    if (unsigned(currentImage) >= unsigned(kImageSlots) || !imageTable[currentImage].inUse ||
        !trueTypeFont)
        return;
    plat::Dc& dc = imageTable[currentImage].memoryDc;
    const std::u32string ch(1, char32_t(code));
    // Font, colour and background mode are set on a local copy, so the slot's stored Dc fields
    // stay unchanged.
    plat::Dc local = dc;
    local.font = trueTypeFont;
    local.textColor = uint32_t(orv_tttc) & 0xFFFFFF;
    local.bkMode = plat::BkMode::Transparent;
    // The y given is the top of the text cell, so the cell ends on the textY row like the bitmap
    // glyphs. With height 16 and textY = 100, the cell covers rows 85..100.
    plat::textOut(local, textX, textY - trueTypeHeight + 1, std::u32string_view(ch));
    textX += trueTypeFont->advance(char32_t(code));
}

void ORV_DrawTrueTypeString(const char* utf8) {
    if (!utf8) return;
    // A multi-byte sequence cut off by the end of the text stops the text,
    // as a lone lead byte does in a double-byte code page.
    const std::string s(utf8);
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Sequence length comes from the lead byte: 0xxxxxxx is 1 byte, 110xxxxx is 2, 1110xxxx is
        // 3 and 11110xxx is 4. A continuation byte or an invalid byte is taken as 1 byte on its
        // own.
        const size_t len = c < 0x80         ? 1
                           : (c >> 5) == 6  ? 2
                           : (c >> 4) == 14 ? 3
                           : (c >> 3) == 30 ? 4
                                            : 1;
        if (i + len > s.size()) return;
        const std::u32string cp = plat::decodeUtf8(std::string_view(s).substr(i, len));
        // A sequence that decodes to nothing is drawn as U+FFFD. Bytes below 32 in the text reach
        // the style controls of ORV_DrawTrueTypeChar.
        ORV_DrawTrueTypeChar(int(cp.empty() ? 0xFFFD : cp[0]));
        i += len;
    }
}

// The width argument is halved, so (16, 32) gives a font 8 wide and 32 high. The function returns
// 0 when the font was made and 1 when it was not.
int ORV_SetTrueTypeSize(int width, int height) {
    trueTypeWidth = width / 2;
    trueTypeHeight = height;
    plat::FontDesc d = CurrentDesc();
    d.width = trueTypeWidth;
    d.height = trueTypeHeight;
    Recreate(d);
    return trueTypeFont ? 0 : 1;
}

int ORV_ChooseTrueTypeFont() {
    plat::FontDesc d = CurrentDesc();
    // The font is dropped before the dialog opens and made again afterwards from d. The result is
    // 1 only when chooseFont reports a choice.
    trueTypeFont.reset();
    // No owner: the caller may be the worker thread, which owns no window.
    const bool chosen = plat::chooseFont(plat::Window{}, &d);
    Recreate(d);
    return chosen ? 1 : 0;
}
