// Pictures through the clipboard: an image window's Copy gives other
// programs a BMP and a PNG of exactly its pixels, Paste takes them back
// (at the top-left, or where the person clicks), a picture's colour table
// reaches an 8-bit image, and whatever else is on the clipboard is read in
// its order or refused with a reason, never read beyond its bytes.
#include <Magick++.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "image/image_support.h"
#include "platform/clipboard.h"
#include "platform/clipboard_picture.h"
#include "platform/codec_service.h"
#include "windows/image_clipboard.h"
#include "windows/image_commands.h"
#include "windows/image_tools.h"

namespace fs = std::filesystem;

namespace {

// A click at image point (x, y) of slot n, whatever its zoom, posted: a
// tool that waits takes it.
void clickAt(int n, int x, int y, bool right = false) {
    // Image points become client points by multiplying by zoom/100 and rounding up: at zoom 200, x
    // = 3 gives (600 + 99) / 100 = 6, and at zoom 100 the point is unchanged.
    const int z = imageTable[n].zoom;
    plat::postMessage(imageTable[n].window, right ? plat::Msg::RButtonDown : plat::Msg::LButtonDown,
                      right ? plat::kMouseRight : plat::kMouseLeft,
                      plat::pointParam((x * z + 99) / 100, (y * z + 99) / 100));
}

std::string clip(const char* format) {
    return plat::clipboardData(format).value_or("<none>");
}

// Little-endian unsigned read of four bytes at `at`. Each char is cast to uint8_t first, so bytes
// above 0x7F do not sign-extend; "\x56\0\0\0" gives 86. There is no bounds check, so the caller
// must know that at + 4 bytes exist.
uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// A BMP file or DIB block with the header fields a case names; the rest
// of a sound 40-byte header.
struct Dib {
    // 40 is the size of the standard BMP info header; other values exercise the larger headers and
    // the refusals.
    uint32_t headerSize = 40;
    // Signed as in the BMP header: a negative height means rows stored top-down.
    int32_t width = 2, height = 2;
    // Written as the header's 16-bit bit-count field, low byte first.
    uint16_t bits = 24;
    // Standard BMP compression codes: 0 plain, 1 and 2 run-length, 3 bit fields, 4 JPEG. A clrUsed
    // of 0 asks for the full table of the depth.
    uint32_t compression = 0, clrUsed = 0;
    std::string extra;  // after the header: masks, table, rows
    // Writes the 40 header bytes in standard order: size, width, height, one plane, depth,
    // compression, then image size and both resolutions as 0, clrUsed, and important colours as 0.
    std::string bytes() const {
        std::string s;
        auto p32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
        };
        p32(headerSize);
        p32(uint32_t(width));
        p32(uint32_t(height));
        // The explicit length 2 keeps the embedded NUL, so the planes field is the two bytes 1, 0.
        s += std::string("\1\0", 2);
        s.push_back(char(bits));
        s.push_back(char(bits >> 8));
        p32(compression);
        p32(0);
        p32(0);
        p32(0);
        p32(clrUsed);
        p32(0);
        // A larger declared header is zero-padded to its size, so a 124-byte header has all later
        // fields 0. Sizes under 40, or of 4096 and above, get no padding, so the declared size
        // disagrees with the bytes; the 4096 ceiling also keeps a 0xFFFFFFFF size from being
        // appended.
        if (headerSize > 40 && headerSize < 4096) s.append(headerSize - 40, '\0');
        return s + extra;
    }
    // Prefixes the 14-byte file header. With the default offset 0 the cases below still expect a
    // sound DIB to be read, while offsets 10, 53 and 4000 are refused.
    std::string file(uint32_t offBits = 0) const {
        const std::string d = bytes();
        std::string s = "BM";
        // Total size is 14 plus the DIB. The two 16-bit reserved fields go out as one zero word,
        // followed by the offset to the rows.
        for (uint32_t v : {uint32_t(14 + d.size()), 0u, offBits})
            for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
        return s + d;
    }
};

// Concatenates words little-endian for colour tables, masks and expected headers: le({40, 5, 2})
// is 12 bytes.
std::string le(std::initializer_list<uint32_t> words) {
    std::string s;
    for (uint32_t v : words)
        for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
    return s;
}

}  // namespace

class ImageClipboardTest : public ImageTest {
  protected:
    void SetUp() override {
        ImageTest::SetUp();
        plat::startCodecService(nullptr);
        // These globals outlive a test. A stop or cancellation left by an earlier test would
        // otherwise end this test's waiting tools at once.
        moveX = moveY = 0;
        stopRequested = 0;
        exitState = 0;
    }
    // Slot n, w x h, with a pattern (8-bit: indices, with a palette of its own).
    static void patterned(int n, int w, int h, int bits) {
        // Zoom 100, so client points and image points coincide.
        ASSERT_EQ(CreateImageWindow(n, "pic", 0, 0, w, h, bits, 100), 0);
        // Entry i is {i, 255 - i, i * 7 truncated to a byte, 0}, so the entries differ and a
        // copied table can be told from a default one.
        if (bits == 8) {
            ColourEntry pal[256];
            for (int i = 0; i < 256; ++i)
                pal[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
            ORV_SetPalette(pal, 256);
        }
        // The 32-bit pixel packs x, y and x ^ y under a top byte of FF, which lets the checks see
        // that byte dropped with & 0xFFFFFF. An 8-bit index is (13x + 7y) & 0xFF, so (4, 1) gives
        // 59.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ORV_PutPixel(x, y,
                             bits == 8 ? (x * 13 + y * 7) & 0xFF
                                       : int(0xFF000000u) | x << 16 | y << 8 | (x ^ y));
    }
    // Returns the stored value itself: the index for 8 bits, the whole word including its top byte
    // for 32 bits, with no palette lookup.
    static uint32_t pixel(int n, int x, int y) {
        const plat::Surface& s = *imageTable[n].bitmap;
        return s.bitsPerPixel() == 8 ? s.row8(y)[x] : s.row32(y)[x];
    }
};

// ---- copy: the bytes other programs get -------------------------------------------

TEST_F(ImageClipboardTest, CopyOffersBmpAndPngOfTheSlot) {
    struct Case {
        int bits;
        size_t file, dib, rowBytes, offBits;
    };
    // For 32 bits, 5 pixels × 3 bytes = 15, padded to 16; two rows make 32, plus the 40-byte
    // header gives 72, and the file is 86 with rows at 14 + 40 = 54. For 8 bits, rows pad 5 to 8
    // (16 in all), the table adds 1024, the DIB is 1080, the file 1094, and rows start at 1078.
    for (const Case& c : {Case{32, 86, 72, 16, 54}, Case{8, 1094, 1080, 8, 1078}}) {
        SCOPED_TRACE(c.bits);
        patterned(2, 5, 2, c.bits);
        RunImageCommand(imageTable[2].window, kImgCopy);
        const auto formats = plat::clipboardFormats();
        ASSERT_TRUE(formats);
        // Exactly two formats, BMP listed before PNG.
        EXPECT_EQ(*formats, (std::vector<std::string>{"image/bmp", "image/png"}));

        const std::string bmp = clip("image/bmp");
        ASSERT_EQ(bmp.size(), c.file);
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(le32(bmp, 2), c.file);
        EXPECT_EQ(le32(bmp, 10), c.offBits);
        const std::string dib = bmp.substr(14);
        EXPECT_EQ(dib.size(), c.dib);
        // The header: 40, 5 x +2, 1 plane, the depth, everything else 0.
        EXPECT_EQ(dib.substr(0, 16), le({40, 5, 2}) + std::string("\1\0", 2) +
                                         std::string(1, char(c.bits == 8 ? 8 : 24)) + '\0');
        // Compression, image size, resolutions, clrUsed and important colours are all 0. clrUsed 0
        // holds even for 8 bits, so a full 256-entry table follows.
        EXPECT_EQ(dib.substr(16, 24), std::string(24, '\0'));
        const plat::Surface& s = *imageTable[2].bitmap;
        size_t rows = 40;
        if (c.bits == 8) {
            for (int i = 0; i < 256; ++i) {
                // Each table entry is the palette's stored 32-bit word, byte for byte.
                EXPECT_EQ(le32(dib, 40 + size_t(i) * 4), s.palette[size_t(i)]) << i;
            }
            rows += 1024;
        }
        // Bottom-up rows, padded with zeros; the top byte of 32-bit pixels lost.
        for (int y = 0; y < 2; ++y) {
            // Bottom-up: image row 0 is the second stored row, at rows + 1 × rowBytes.
            const size_t row = rows + size_t(1 - y) * c.rowBytes;
            for (int x = 0; x < 5; ++x) {
                if (c.bits == 8) {
                    EXPECT_EQ(uint8_t(dib[row + size_t(x)]), pixel(2, x, y));
                } else {
                    // The three bytes are blue, green, red; read little-endian they give 0xRRGGBB,
                    // to compare with the pixel less its top byte.
                    const uint32_t v = uint8_t(dib[row + 3 * size_t(x)]) |
                                       uint8_t(dib[row + 3 * size_t(x) + 1]) << 8 |
                                       uint8_t(dib[row + 3 * size_t(x) + 2]) << 16;
                    EXPECT_EQ(v, pixel(2, x, y) & 0xFFFFFF) << x << "," << y;
                }
            }
            // Padding is 3 bytes for 8 bits (5 of 8 used) and 1 byte for 32 bits (15 of 16 used);
            // it must be zeros.
            const size_t used = c.bits == 8 ? 5 : 15;
            EXPECT_EQ(dib.substr(row + used, c.rowBytes - used),
                      std::string(c.rowBytes - used, '\0'));
        }

        // The PNG is the same picture, and an 8-bit one carries its table.
        plat::Picture png;
        std::string why;
        ASSERT_TRUE(plat::decodePicture(clip("image/png"), &png, &why)) << why;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(png.pixels->row32(y)[x], s.colorAt(x, y)) << x << "," << y;
        if (c.bits == 8) {
            // Only an 8-bit slot's PNG carries a colour table, equal to the whole palette.
            EXPECT_EQ(png.colours, std::vector<uint32_t>(s.palette.begin(), s.palette.end()));
        } else {
            EXPECT_TRUE(png.colours.empty());
        }
        ORV_DestroyImage(2);
    }
}

// Each row is 4800 × 3 = 14400 bytes, already a multiple of 4, so 4700 rows make 67,680,000 bytes
// against 64 × 2^20 = 67,108,864.
TEST_F(ImageClipboardTest, AnImageTooLargeForABmpGoesOutAsPngAlone) {
    // 4800 x 4700: 67.7 MB of BMP rows, above the clipboard's 64 MB.
    ASSERT_EQ(CreateImageWindow(2, "large", 0, 0, 4800, 4700, 32, 100), 0);
    // A fill plus a distinct last pixel lets the PNG's first and last pixels show both its size
    // and its row order.
    imageTable[2].bitmap->fill(0x336699);
    ORV_PutPixel(4799, 4699, 0xABCDEF);
    RunImageCommand(imageTable[2].window, kImgCopy);
    EXPECT_EQ(plat::clipboardFormats().value_or(std::vector<std::string>{}),
              std::vector<std::string>{"image/png"});
    std::string why;
    auto p = plat::clipboardPicture(&why);
    ASSERT_TRUE(p) << why;
    EXPECT_EQ(p->pixels->row32(0)[0], 0x336699u);
    EXPECT_EQ(p->pixels->row32(4699)[4799], 0xABCDEFu);
}

TEST_F(ImageClipboardTest, CutCopiesThenClears) {
    patterned(2, 5, 2, 32);
    const uint32_t corner = pixel(2, 4, 1) & 0xFFFFFF;
    RunImageCommand(imageTable[2].window, kImgCut);
    // Cut leaves the slot's pixels at 0 once the copy is made.
    EXPECT_EQ(pixel(2, 4, 1), 0u);
    plat::Picture p;
    std::string why;
    ASSERT_TRUE(plat::decodePicture(clip("image/bmp"), &p, &why)) << why;
    EXPECT_EQ(p.pixels->row32(1)[4], corner);
    // The clipboard outlives the window it came from.
    ORV_DestroyImage(2);
    // 86 bytes, the same as a 5 × 2 32-bit copy in the first test.
    EXPECT_EQ(clip("image/bmp").size(), 86u);
}

// ---- paste into an image ----------------------------------------------------------

TEST_F(ImageClipboardTest, CopyThenCtrlVIsExact) {
    for (int bits : {32, 8}) {
        SCOPED_TRACE(bits);
        patterned(2, 7, 5, bits);
        RunImageCommand(imageTable[2].window, kImgCopy);
        // The target is 9 × 4 against the 7 × 5 source: wider, so columns 7 and 8 stay 0, and
        // shorter, so source row 4 is dropped.
        ASSERT_EQ(CreateImageWindow(3, "target", 0, 0, 9, 4, bits, 100), 0);
        RunImageCommand(imageTable[3].window, kImgPasteAtOrigin);
        // Pixel for pixel where they meet; the picture's lower rows cut
        // off, the image's right columns untouched; the top byte 0.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x) {
                // For 8 bits the mask leaves an index unchanged, so one expression serves both
                // depths.
                const uint32_t want = x < 7 ? pixel(2, x, y) & 0xFFFFFF : 0;
                EXPECT_EQ(pixel(3, x, y), want) << x << "," << y;
            }
        if (bits == 8) {
            // Pasting a 256-entry table replaces the whole target palette.
            EXPECT_EQ(imageTable[3].bitmap->palette, imageTable[2].bitmap->palette);
        }
        ORV_DestroyImage(2);
        ORV_DestroyImage(3);
    }
}

TEST_F(ImageClipboardTest, MenuPasteIsCentredOnTheClick) {
    patterned(2, 5, 3, 32);
    RunImageCommand(imageTable[2].window, kImgCopy);
    ASSERT_EQ(CreateImageWindow(3, "target", 0, 0, 40, 30, 32, 100), 0);
    struct Case {
        int cx, cy;  // the click
    };
    // The corner clicks push the picture past the left and top, then the right and bottom, so
    // clipping on every side is checked.
    for (const Case& c : {Case{10, 10}, Case{0, 0}, Case{39, 29}}) {
        // Cleared each time, so the previous case's placement cannot satisfy this one.
        ClearImage(3);
        // The click is queued before the command; Paste's placement tool takes it from the queue.
        clickAt(3, c.cx, c.cy);
        RunImageCommand(imageTable[3].window, kImgPaste);
        // The top-left at click - (5 / 2, 3 / 2); what falls outside is cut off.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                // For a click at (10, 10) the top-left is (8, 9), so target (9, 10) shows source
                // (1, 1).
                const int px = x - (c.cx - 2), py = y - (c.cy - 1);
                const bool in = px >= 0 && px < 5 && py >= 0 && py < 3;
                ASSERT_EQ(pixel(3, x, y), in ? pixel(2, px, py) & 0xFFFFFF : 0u)
                    << "click " << c.cx << "," << c.cy << " at " << x << "," << y;
            }
    }
    // A right click cancels the placement: nothing drawn.
    ClearImage(3);
    clickAt(3, 10, 10, true);
    RunImageCommand(imageTable[3].window, kImgPaste);
    ORV_SelectImage(3);
    // After a right click the target stays empty and no tool is left active.
    EXPECT_TRUE(lit().empty());
    EXPECT_EQ(toolActive, 0);
}

TEST_F(ImageClipboardTest, AnEightBitPicturesPaletteReplacesTheFirstEntries) {
    // A 4-colour BMP of 3 x 2 from another program, nothing else offered.
    Dib d;
    // Each 3-byte row pads to 4. The 16-byte table comes first, then the bottom row 3, 2, 1, then
    // the top row 0, 1, 2.
    d.width = 3;
    d.bits = 8;
    d.clrUsed = 4;
    d.extra = le({0x0000FF, 0x00FF00, 0xFF0000, 0x123456}) +  // blue, green, red, a grey-ish
              std::string("\3\2\1\0", 4) + std::string("\0\1\2\0", 4);  // bottom row first
    ASSERT_TRUE(plat::setClipboard({{"image/bmp", d.file()}}));
    for (int bits : {8, 32}) {
        SCOPED_TRACE(bits);
        patterned(3, 6, 4, bits);
        // Copied before the paste, so the untouched entries can be compared afterwards.
        const auto before = imageTable[3].bitmap->palette;
        RunImageCommand(imageTable[3].window, kImgPasteAtOrigin);
        const auto& pal = imageTable[3].bitmap->palette;
        if (bits == 8) {
            EXPECT_EQ((std::array<uint32_t, 4>{pal[0], pal[1], pal[2], pal[3]}),
                      (std::array<uint32_t, 4>{0x0000FF, 0x00FF00, 0xFF0000, 0x123456}));
            // Only the picture's four entries change; entries 4 to 255 keep the slot's own
            // colours.
            EXPECT_TRUE(std::equal(pal.begin() + 4, pal.end(), before.begin() + 4));
            EXPECT_EQ((std::array<uint32_t, 3>{pixel(3, 0, 0), pixel(3, 1, 0), pixel(3, 2, 0)}),
                      (std::array<uint32_t, 3>{0, 1, 2}));
            EXPECT_EQ((std::array<uint32_t, 3>{pixel(3, 0, 1), pixel(3, 1, 1), pixel(3, 2, 1)}),
                      (std::array<uint32_t, 3>{3, 2, 1}));
        } else {
            EXPECT_EQ(pal, before);  // a 32-bit slot has no table to change
            // A 32-bit target receives colours, not indices: index 0 at (0, 0) is 0x0000FF and
            // index 3 at (0, 1) is 0x123456.
            EXPECT_EQ(pixel(3, 0, 0), 0x0000FFu);
            EXPECT_EQ(pixel(3, 0, 1), 0x123456u);
        }
        ORV_DestroyImage(3);
    }
}

TEST_F(ImageClipboardTest, TheMainWindowsDrawingStepIsClipped) {
    ASSERT_EQ(CreateImageWindow(3, "000", 0, 0, 4, 3, 32, 100), 0);
    // The 6 × 2 picture is wider than the 4 × 3 image and shorter than it. The fill's FF top byte
    // is not stored, so (3, 1) reads 0x123456, while row 2, below the picture, stays 0.
    auto pic = plat::Surface::create(6, 2, 32);
    pic->fill(0xFF123456);
    DrawBitmapIntoCurrentImage(std::move(pic));
    EXPECT_EQ(pixel(3, 3, 1), 0x123456u);
    EXPECT_EQ(pixel(3, 0, 2), 0u);
    // A null surface must return without drawing or failing.
    DrawBitmapIntoCurrentImage(nullptr);  // nothing to draw, nothing happens
}

// ---- what other programs may put there --------------------------------------------

TEST_F(ImageClipboardTest, FormatsAreReadInTheirOrder) {
    // A solid 2 × 2 surface, so every case can be identified by its first pixel alone.
    auto make = [](uint32_t colour) {
        auto s = plat::Surface::create(2, 2, 32);
        s->fill(colour);
        return s;
    };
    std::string png, png2, gif;
    ASSERT_TRUE(plat::encodePng(*make(0x0000FF), &png));
    ASSERT_TRUE(plat::encodePng(*make(0x00FF00), &png2));
    {
        // A red GIF from Magick++. In the third case it is read ahead of the file list, so GIF is
        // a format the reader takes.
        Magick::Image img(Magick::Geometry(2, 2), Magick::ColorRGB(1, 0, 0));
        Magick::Blob blob;
        img.write(&blob, "GIF");
        gif.assign(static_cast<const char*>(blob.data()), blob.length());
    }
    // The space in the name gives the %20 case something to encode, and the process id keeps
    // concurrent runs from sharing the file.
    const fs::path file =
        fs::path(::testing::TempDir()) / ("clip pic " + std::to_string(getpid()) + ".png");
    std::ofstream(file, std::ios::binary) << png2;
    const std::string bmp = plat::encodeBmp(*make(0xFF0000));
    std::string encoded;
    // Only spaces are percent-encoded; the rest of the path stays as it is.
    for (char ch : file.string()) encoded += ch == ' ' ? std::string("%20") : std::string(1, ch);
    struct Case {
        std::map<std::string, std::string> offer;
        // int64_t, so -1 cannot collide with any 24-bit colour.
        int64_t colour;  // of the pasted picture's first pixel; -1: nothing pasted
    };
    // PNG is taken before BMP whatever the offer order, and a PNG that fails to decode gives way
    // to the next format. Lists with one file URI, bare or on localhost, are read; two files,
    // another host, other schemes, devices, directories, %00 and plain text are refused.
    const Case cases[] = {
        {{{"image/png", png}, {"image/bmp", bmp}}, 0x0000FF},
        {{{"image/png", "not a png"}, {"image/bmp", bmp}}, 0xFF0000},  // refused: the next
        {{{"image/gif", gif}, {"text/uri-list", "file://" + file.string()}}, 0xFF0000},
        {{{"text/uri-list", "# a comment\r\nfile://" + file.string() + "\r\n"}}, 0x00FF00},
        {{{"text/uri-list", "file://localhost" + file.string()}}, 0x00FF00},
        {{{"text/uri-list", "file://" + encoded}}, 0x00FF00},
        {{{"text/uri-list", "file://" + file.string() + "\nfile://" + file.string()}}, -1},
        {{{"text/uri-list", "file://elsewhere" + file.string()}}, -1},
        {{{"text/uri-list", "http://example.org/a.png"}}, -1},
        {{{"text/uri-list", "file:///dev/zero"}}, -1},
        {{{"text/uri-list", "file:///tmp"}}, -1},
        {{{"text/uri-list", "file:///no/such%00file"}}, -1},
        {{{"text/plain;charset=utf-8", "text"}}, -1},
        {{{"image/bmp", png}}, 0x0000FF},  // told by content, not by name
        {{}, -1},
    };
    for (const Case& c : cases) {
        std::string names;
        for (const auto& [k, v] : c.offer) names += k + " ";
        // The trace names the offered formats and the URI text, since several cases differ only
        // there.
        SCOPED_TRACE(names + (c.offer.count("text/uri-list") ? c.offer.at("text/uri-list") : ""));
        ASSERT_TRUE(plat::setClipboard(c.offer));
        std::string why;
        auto p = plat::clipboardPicture(&why);
        if (c.colour < 0) {
            EXPECT_FALSE(p);
            // Every refusal must come with a reason.
            EXPECT_FALSE(why.empty());
        } else {
            ASSERT_TRUE(p) << why;
            EXPECT_EQ(p->pixels->row32(0)[0], uint32_t(c.colour));
        }
    }
    fs::remove(file);
}

TEST_F(ImageClipboardTest, HostileBitmapsAreReadOrRefused) {
    const std::string row2x24 = std::string("\x01\x02\x03\x04\x05\x06\0\0", 8);  // 2 px + pad
    struct Case {
        const char* name;
        Dib dib;
        bool ok;
        const char* why;  // part of the reason when refused
    };
    // A sound 2 × 2 24-bit DIB, each row 6 pixel bytes plus 2 padding; f changes the one field a
    // case is about.
    auto with = [](auto f) {
        Dib d;
        d.extra = std::string("\x01\x02\x03\x04\x05\x06\0\0", 8) +
                  std::string("\x01\x02\x03\x04\x05\x06\0\0", 8);
        f(d);
        return d;
    };
    const Case cases[] = {
        {"sound 24-bit", with([](Dib&) {}), true, ""},
        {"top-down", with([](Dib& d) { d.height = -2; }), true, ""},
        {"height -2^31", with([](Dib& d) { d.height = INT32_MIN; }), false, "pixels"},
        {"width 0", with([](Dib& d) { d.width = 0; }), false, "pixels"},
        {"width negative", with([](Dib& d) { d.width = -5; }), false, "pixels"},
        {"too wide", with([](Dib& d) { d.width = 16385; }), false, "larger"},
        {"too many pixels", with([](Dib& d) { d.width = d.height = 16384; }), false, "larger"},
        {"rows cut short", with([](Dib& d) { d.height = 3; }), false, "cut short"},
        {"core header", with([](Dib& d) { d.headerSize = 12; }), false, "header of 12"},
        {"header 39", with([](Dib& d) { d.headerSize = 39; }), false, "header of 39"},
        {"header 4 GB", with([](Dib& d) { d.headerSize = 0xFFFFFFFF; }), false, "header of"},
        {"header 124", with([](Dib& d) { d.headerSize = 124; }), true, ""},
        {"header 108 cut short",
         [] {
             // The header is padded to 108 bytes, but no rows follow, so it is refused as cut
             // short.
             Dib d;
             d.headerSize = 108;
             return d;
         }(),
         false, "cut short"},
        {"RLE8", with([](Dib& d) { d.bits = 8, d.compression = 1; }), false, "run-length"},
        {"RLE4", with([](Dib& d) { d.bits = 4, d.compression = 2; }), false, "run-length"},
        {"JPEG inside", with([](Dib& d) { d.compression = 4; }), false, "compression"},
        {"2 bits", with([](Dib& d) { d.bits = 2; }), false, "bits per pixel"},
        {"0 bits", with([](Dib& d) { d.bits = 0; }), false, "bits per pixel"},
        {"257 colours", with([](Dib& d) { d.bits = 8, d.clrUsed = 257; }), false, "257"},
        {"4 G colours", with([](Dib& d) { d.bits = 8, d.clrUsed = 0xFFFFFFFF; }), false, "entries"},
        {"table cut short", with([](Dib& d) { d.bits = 8; }), false, "cut short"},
        {"fields on 24 bits", with([](Dib& d) { d.compression = 3; }), false, "bits per pixel"},
        {"fields cut short",
         [] {
             // Bit fields need three masks and only one is given.
             Dib d;
             d.bits = 32, d.compression = 3, d.width = 1, d.height = 1;
             d.extra = le({0xFF0000});
             return d;
         }(),
         false, "masks"},
        {"fields not one run",
         [] {
             // A red mask of 0xF0F000 has a gap, so its bits are not one run.
             Dib d;
             d.bits = 32, d.compression = 3, d.width = 1, d.height = 1;
             d.extra = le({0xF0F000, 0xFF00, 0xFF, 0});
             return d;
         }(),
         false, "mask"},
        {"fields of zero",
         [] {
             // A zero red mask is refused even though green and blue are valid 5-6-5 masks.
             Dib d;
             d.bits = 16, d.compression = 3, d.width = 1, d.height = 1;
             d.extra = le({0, 0x07E0, 0x1F, 0});
             return d;
         }(),
         false, "mask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool file : {false, true}) {
            plat::Picture p;
            std::string why;
            // The same header goes out both bare and inside a file whose offset field is 0.
            const bool ok = file ? plat::decodeBmp(c.dib.file(), &p, &why)
                                 : plat::decodeDib(c.dib.bytes(), &p, &why);
            EXPECT_EQ(ok, c.ok) << why;
            if (!c.ok) {
                // The reason need only contain the case's fragment, not match it whole.
                EXPECT_NE(why.find(c.why), std::string::npos) << why;
            }
        }
    }
    // Read right: bottom-up and top-down rows, bit fields (5-6-5 and in a
    // 108-byte header), indices beyond a short table, 1-bit pixels.
    plat::Picture p;
    std::string why;
    // The first stored row is the bottom one. Its bytes 01 02 03 are blue, green, red, so (0, 1)
    // is 0x030201, and the second stored row's 04 05 06 puts 0x060504 at (1, 0).
    ASSERT_TRUE(plat::decodeDib(cases[0].dib.bytes(), &p, &why));
    EXPECT_EQ(p.pixels->row32(1)[0], 0x030201u);  // the first row stored is the bottom one
    EXPECT_EQ(p.pixels->row32(0)[1], 0x060504u);
    Dib topDown = cases[1].dib;
    // With height -2 the first stored row is the top one, so changing its first byte to 9 gives
    // (0, 0) = 0x030209.
    topDown.extra[0] = 9;
    ASSERT_TRUE(plat::decodeDib(topDown.bytes(), &p, &why));
    EXPECT_EQ(p.pixels->row32(0)[0], 0x030209u);

    Dib f565;
    f565.bits = 16, f565.compression = 3, f565.width = 1, f565.height = 1;
    // Pixel 0xF81F fills the red and blue masks and leaves green 0, so it reads 0xFF00FF.
    f565.extra = le({0xF800, 0x07E0, 0x001F}) + std::string("\x1F\xF8\0\0", 4);  // red + blue
    ASSERT_TRUE(plat::decodeDib(f565.bytes(), &p, &why)) << why;
    EXPECT_EQ(p.pixels->row32(0)[0], 0xFF00FFu);

    Dib v4;
    v4.headerSize = 108, v4.bits = 32, v4.compression = 3, v4.width = 1, v4.height = 1;
    std::string header = v4.bytes();
    const std::string masks = le({0xFF, 0xFF00, 0xFF0000});  // red in the low byte
    // The 108-byte header keeps its three masks right after the first 40 bytes. The word
    // 0x44332211 then gives red 0x11, green 0x22 and blue 0x33, and 0x44 has no mask and is
    // dropped.
    header.replace(40, 12, masks);
    ASSERT_TRUE(plat::decodeDib(header + std::string("\x11\x22\x33\x44", 4), &p, &why)) << why;
    EXPECT_EQ(p.pixels->row32(0)[0], 0x112233u);

    Dib mono;
    // The bits 0111 1111 1 give index 0 only to pixel 0. Index 1 lies past the one-entry table and
    // reads as 0, and the returned table holds only the given entry.
    mono.bits = 1, mono.width = 9, mono.height = 1, mono.clrUsed = 1;  // index 1 lies past it
    mono.extra = le({0xABCDEF}) + std::string("\x7F\x80\0\0", 4);
    ASSERT_TRUE(plat::decodeDib(mono.bytes(), &p, &why)) << why;
    EXPECT_EQ(p.pixels->row32(0)[0], 0xABCDEFu);
    EXPECT_EQ(p.pixels->row32(0)[1], 0u);
    EXPECT_EQ(p.pixels->row32(0)[8], 0u);
    EXPECT_EQ(p.colours, std::vector<uint32_t>{0xABCDEF});

    // A file header that puts the rows inside the header or past the end.
    for (uint32_t off : {10u, 53u, 4000u}) {
        // Offset 10 falls inside the file header, 53 inside the DIB header, and 4000 past the end;
        // 54 is where the rows really start.
        EXPECT_FALSE(plat::decodeBmp(cases[0].dib.file(off), &p, &why)) << off;
        EXPECT_NE(why.find("file header"), std::string::npos) << why;
    }
    EXPECT_TRUE(plat::decodeBmp(cases[0].dib.file(54), &p, &why)) << why;
    // Cut anywhere, a file is refused, never read past its end.
    const std::string whole = cases[0].dib.file();
    // Every prefix shorter than the whole file must be refused, from 0 bytes up to one byte short.
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(plat::decodePicture(whole.substr(0, n), &p, &why)) << n;
    // More than 64 MB is not even looked at.
    EXPECT_FALSE(plat::decodePicture(std::string(plat::kClipboardMaxBytes + 1, 'B'), &p, &why));
    EXPECT_NE(why.find("64 MB"), std::string::npos) << why;
}

TEST_F(ImageClipboardTest, NothingToPasteLeavesTheImage) {
    patterned(3, 6, 4, 32);
    // Only the PNG signature and some text, so decoding fails and there is nothing to paste.
    ASSERT_TRUE(plat::setClipboard({{"image/png", "\x89PNG\r\n\x1a\n but nothing more"}}));
    const std::vector<uint8_t> before(imageTable[3].bitmap->data(),
                                      imageTable[3].bitmap->data() + 6 * 4 * 4);
    RunImageCommand(imageTable[3].window, kImgPasteAtOrigin);
    // With no picture, Paste must not start a placement tool that would wait for a click.
    RunImageCommand(imageTable[3].window, kImgPaste);  // nothing to place: no tool waits
    EXPECT_EQ(toolActive, 0);
    EXPECT_EQ(std::vector<uint8_t>(imageTable[3].bitmap->data(),
                                   imageTable[3].bitmap->data() + 6 * 4 * 4),
              before);
    // It starts at -1 to show that GetClipboardPicture writes 0 when it returns nothing.
    int count = -1;
    ColourEntry colours[256];
    EXPECT_EQ(GetClipboardPicture(colours, &count), nullptr);
    EXPECT_EQ(count, 0);
}
