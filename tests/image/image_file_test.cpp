/*
 * Tests reading and writing picture files at two levels. Through the image calls: extension and
 * encoder lookup, round trips through BMP, JPEG, GIF, PNG and TIFF at 32 and 8 bits, loading at an
 * offset with clipping, and failures that leave the image and any file already at the path as they
 * were. Below them: readPictureFile takes only regular raster files and runs no helper programs,
 * sizes come from headers alone, names are escaped for the terminal, memory stays bounded for
 * files that decode to huge pictures, and the row decoders behind readPictureRows match the
 * library pixel for pixel.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Magick++.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "image/image_support.h"
#include "orvant/files.h"
#include "orvant/test_pattern.h"
#include "platform/clipboard_picture.h"
#include "platform/codec_service.h"
#include "platform/picture_file.h"
#include "platform/picture_header.h"
#include "platform/png_write.h"
#include "platform/surface.h"
#include "platform/tiff_stream.h"
#include "support/png_bomb.h"

namespace {

// Every test file gets the prefix "orv_file_" in the test's temporary directory; the leftover
// check in FailedSavesLeaveNothingBehind matches on that prefix.
std::string Tmp(const std::string& name) {
    return ::testing::TempDir() + "orv_file_" + name;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

// An extension already present is kept, whatever its case, and .jpeg counts as .jpg and .TIFF as
// .tif; only the last extension counts, so "pic.tiff.png" still gets ".tif".
TEST(ImageFiles, AppendExtension) {
    struct Case {
        std::string path, ext, want;
    } cases[] = {
        {"pic", ".png", "pic.png"},
        {"pic.PNG", ".png", "pic.PNG"},
        {"pic.jpeg", ".jpg", "pic.jpeg"},
        {"pic.TIFF", ".tif", "pic.TIFF"},
        {"pic.tiff.png", ".tif", "pic.tiff.png.tif"},
        {"pic.jpeg.bak", ".jpg", "pic.jpeg.bak.jpg"},
        {"a", ".bmp", "a.bmp"},
        {"x.gif", ".gif", "x.gif"},
    };
    for (auto c : cases) {
        AppendExtension(c.path, c.ext);
        EXPECT_EQ(c.path, c.want);
    }
    std::string id;
    // FindEncoderByMimeType gives 0 and fills in the encoder's id when the type is found.
    EXPECT_EQ(FindEncoderByMimeType("image/png", &id), 0);
    EXPECT_EQ(id, "PNG");
    // The lookup is case sensitive: "image/PNG" is not found and gives 1.
    EXPECT_EQ(FindEncoderByMimeType("image/PNG", &id), 1);
}

// Formats 0 to 4 are BMP, JPEG, GIF, PNG and TIFF, in the order of the extension table below; each
// is saved from image 0, loaded into a fresh image 1 and compared channel by channel.
TEST_F(ImageTest, RoundTripsThroughEveryFormat) {
    for (int bits : {32, 8}) {
        // An odd width shows row alignment faults.
        ASSERT_EQ(CreateImageWindow(0, "src", 0, 0, 37, 23, bits, 100), 0);
        if (bits == 32) {
            TestPatternRgb();
        } else {
            ColourEntry pal[256];
            // Each palette entry is built from its index, so every index has a known colour.
            for (int i = 0; i < 256; ++i)
                pal[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i), 0};
            ORV_SetPalette(pal, 256);
            // Each pixel's index is (x * 5 + y * 11) & 0xFF, which varies in both directions.
            for (int y = 0; y < 23; ++y)
                for (int x = 0; x < 37; ++x) ORV_PutPixel(x, y, (x * 5 + y * 11) & 0xFF);
        }
        for (int format = 0; format <= 4; ++format) {
            const std::string path =
                Tmp("rt" + std::to_string(bits) + "_" + std::to_string(format));
            ORV_SelectImage(0);
            // The path has no extension; SaveImageFile writes the selected image 0 to a file whose
            // name gets the format's extension.
            ASSERT_EQ(SaveImageFile(37, 23, format, path.c_str()), 0) << bits << " " << format;
            ASSERT_EQ(CreateImageWindow(1, "dst", 0, 0, 37, 23, bits, 100), 0);
            // A JPEG has no palette: an 8-bit target maps to its own table.
            if (bits == 8 && format == kFormatJpeg)
                imageTable[1].bitmap->palette = imageTable[0].bitmap->palette;
            std::string full = path;
            const char* ext[] = {".bmp", ".jpg", ".gif", ".png", ".tif"};
            // The file on disk carries the extension, so loading needs it appended to the path as
            // well.
            AppendExtension(full, ext[format]);
            ASSERT_EQ(LoadImageFile(full.c_str(), 0, 0), 0) << full;
            // JPEG within a small error; a true-colour GIF is quantised to 256 colours.
            const int tolerance = format == kFormatJpeg                  ? 12
                                  : (format == kFormatGif && bits == 32) ? 40
                                                                         : 0;
            // The largest difference found in any channel of any pixel, compared with the format's
            // tolerance: 12 for JPEG, 40 for a 32-bit GIF, 0 otherwise.
            int worst = 0;
            for (int y = 0; y < 23; ++y)
                for (int x = 0; x < 37; ++x) {
                    ORV_SelectImage(0);
                    const int a = ORV_GetPixel(x, y);
                    const auto pa = imageTable[0].bitmap->palette;
                    ORV_SelectImage(1);
                    const int b = ORV_GetPixel(x, y);
                    // For 8-bit images the colours are looked up in each image's own table, so a
                    // load that chooses other indices for the same colours still passes.
                    const uint32_t ca = bits == 8 ? pa[size_t(a)] : uint32_t(a);
                    const uint32_t cb =
                        bits == 8 ? imageTable[1].bitmap->palette[size_t(b)] : uint32_t(b);
                    // The shifts 0, 8 and 16 take the three colour channels of the packed value.
                    for (int sh : {0, 8, 16})
                        worst = std::max(worst,
                                         std::abs(int((ca >> sh) & 0xFF) - int((cb >> sh) & 0xFF)));
                }
            EXPECT_LE(worst, tolerance) << bits << "-bit format " << format;
            ORV_DestroyImage(1);
            unlink(full.c_str());
        }
        ORV_DestroyImage(0);
    }
}

// The 640 x 480 picture is loaded into a 320 x 240 image, so only its top-left quarter fits and
// (319,239) keeps its colour.
TEST_F(ImageTest, LoadDrawsAtThePositionAndCuts) {
    ASSERT_EQ(ORV_CreateImageFL(0, "big", 0, 0, 640, 480, 50), 0);
    TestPatternRgb();
    const std::string p = Tmp("big.png");
    ASSERT_EQ(SaveImageFile(640, 480, kFormatPng, p.c_str()), 0);
    // (319,239) is the last pixel of the top-left quarter; (100,50) is the pixel checked after the
    // load at an offset.
    const int corner = ORV_GetPixel(319, 239), mid = ORV_GetPixel(100, 50);
    ASSERT_EQ(ORV_CreateImage(1, "small", 0, 0, 320, 240, 100), 0);
    ASSERT_EQ(LoadImageFile(p.c_str(), 0, 0), 0);
    EXPECT_EQ(ORV_GetPixel(319, 239), corner);  // the top-left quarter
    ClearImage(1);
    // Loaded at (10,20), the picture's pixel (100,50) lands at (110,70), and pixels left of x = 10
    // stay cleared.
    ASSERT_EQ(LoadImageFile(p.c_str(), 10, 20), 0);
    EXPECT_EQ(ORV_GetPixel(110, 70), mid);
    EXPECT_EQ(ORV_GetPixel(5, 5), 0);  // left of the drawing stays
    unlink(p.c_str());
}

// A missing file, a text file, a PNG cut in half and a PNG header claiming a huge size each give 1
// and leave pixel (5,5) as it was.
TEST_F(ImageTest, BadFilesLeaveTheImageUntouched) {
    ASSERT_EQ(ORV_CreateImage(0, "keep", 0, 0, 16, 16, 100), 0);
    TestPatternRgb();
    const int before = ORV_GetPixel(5, 5);
    const std::string notImage = Tmp("text.png"), truncated = Tmp("trunc.png"),
                      bomb = Tmp("bomb.png");
    std::ofstream(notImage) << "this is not an image";
    ASSERT_EQ(SaveImageFile(16, 16, kFormatPng, truncated.c_str()), 0);
    const std::string good = Slurp(truncated);
    // Only the first half of a valid PNG is written back.
    std::ofstream(truncated, std::ios::binary) << good.substr(0, good.size() / 2);
    {
        // A PNG header claiming 100000 x 100000 pixels.
        const unsigned char ihdr[] = {
            0x89, 'P',  'N',  'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I',  'H',  'D',  'R', 0,
            1,    0x86, 0xA0, 0,   1,    0x86, 0xA0, 8,    2, 0, 0, 0,  0x2B, 0x0E, 0x6D, 0xF6};
        std::ofstream(bomb, std::ios::binary)
            .write(reinterpret_cast<const char*>(ihdr), sizeof ihdr);
    }
    for (const std::string& p : {std::string("/nonexistent/x.png"), notImage, truncated, bomb}) {
        EXPECT_EQ(LoadImageFile(p.c_str(), 0, 0), 1) << p;
        EXPECT_EQ(ORV_GetPixel(5, 5), before) << p;
    }
    ORV_DestroyImage(0);
    // With image 0 gone the result is 2, even for this bad file, where an existing image gives 1.
    EXPECT_EQ(LoadImageFile(notImage.c_str(), 0, 0), 2);
    for (auto& p : {notImage, truncated, bomb}) unlink(p.c_str());
}

TEST_F(ImageTest, FailedSavesLeaveNothingBehind) {
    ASSERT_EQ(ORV_CreateImage(0, "save", 0, 0, 8, 8, 100), 0);
    // A width of 0 gives 2, a directory that does not exist gives 1, and a save with no image 0,
    // at the end, gives 3.
    EXPECT_EQ(SaveImageFile(0, 8, kFormatPng, "x"), 2);
    EXPECT_EQ(SaveImageFile(8, 8, kFormatPng, "/nonexistent-dir/x.png"), 1);
    // A write that fails half way (here: a file size limit, as a full disk
    // would) keeps the good file that stood at the path and leaves no
    // temporary beside it.
    const std::string target = Tmp("kept.png");
    std::ofstream(target) << "an earlier good file";
    // SIGXFSZ is ignored because its default action ends the process; ignored, a write past the
    // limit fails and the save can report it.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // A limit of 30 bytes on any file the process writes lets the PNG write fail part way.
    small.rlim_cur = 30;
    setrlimit(RLIMIT_FSIZE, &small);
    const int failed = SaveImageFile(8, 8, kFormatPng, target.c_str());
    // The old limit is restored at once, so the later saves and the rest of the run can write
    // whole files.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(Slurp(target), "an earlier good file");
    // The temporary is named with a leading dot, the target's file name and a further dot; none
    // must remain in the directory.
    bool leftover = false;
    for (const auto& e : std::filesystem::directory_iterator(::testing::TempDir()))
        leftover = leftover || e.path().filename().string().rfind(".orv_file_kept.png.", 0) == 0;
    EXPECT_FALSE(leftover);
    // With the limit lifted the same save succeeds and replaces the earlier content.
    EXPECT_EQ(SaveImageFile(8, 8, kFormatPng, target.c_str()), 0);
    EXPECT_NE(Slurp(target), "an earlier good file");
    unlink(target.c_str());
    ORV_DestroyImage(0);
    EXPECT_EQ(SaveImageFile(8, 8, kFormatPng, "x"), 3);
}

// Only files, only pictures decoded in-process: no pseudo-images, no lists,
// no standard input, and nothing that makes the library start a program.
TEST(PictureFiles, OnlyRasterFilesAreRead) {
    plat::startCodecService(nullptr);  // before the first library object
    // A fake gs, gsx, mpeg2decode and ffmpeg that create the mark file if run are put first on
    // PATH; every refused path must give its reason, and the mark must not exist afterwards.
    const std::string dir = ::testing::TempDir() + "orv_safe/";
    mkdir(dir.c_str(), 0700);
    // A "gs" (and "sh" helpers are looked up the same way) that leaves a mark if run.
    const std::string bin = dir + "bin/";
    mkdir(bin.c_str(), 0700);
    const std::string mark = dir + "ran";
    unlink(mark.c_str());
    for (const char* tool : {"gs", "gsx", "mpeg2decode", "ffmpeg"}) {
        std::ofstream(bin + tool) << "#!/bin/sh\ntouch " << mark << "\n";
        chmod((bin + tool).c_str(), 0755);
    }
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // Prepending the fake tools' directory makes them the first found for any program looked up
    // through PATH.
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    // PostScript text in a file named .png: it must be refused for its content, not accepted for
    // its name.
    std::ofstream(dir + "page.png")
        << "%!PS-Adobe-3.0\n0 0 moveto 100 100 lineto stroke showpage\n";
    // A list file read through the "@" prefix would name page.png; the "@" path must instead be
    // taken as a file name.
    std::ofstream(dir + "list.txt") << dir + "page.png\n";
    struct Case {
        std::string path;
        const char* reason;
    } refused[] = {
        {dir + "page.png", "not a picture format"},
        {"xc:red", "No such file"},
        {"logo:", "No such file"},
        {"@" + dir + "list.txt", "No such file"},
        {"-", "No such file"},
        {dir, "not a regular file"},
    };
    for (const auto& c : refused) {
        Magick::Image img;
        std::string error;
        EXPECT_FALSE(plat::readPictureFile(c.path, img, &error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }
    setenv("PATH", oldPath.c_str(), 1);
    // The mark file is created only if one of the fake tools ran.
    EXPECT_NE(access(mark.c_str(), F_OK), 0) << "the image library ran another program";

    // A file really named xc:red is that file.
    auto s = plat::Surface::create(3, 2, 32);
    s->fill(0x00FF00);
    ASSERT_TRUE(plat::writePng(*s, dir + "xc:red"));
    Magick::Image img;
    std::string error;
    ASSERT_TRUE(plat::readPictureFile(dir + "xc:red", img, &error)) << error;
    EXPECT_EQ(img.columns(), 3u);
    const Magick::ColorRGB px = img.pixelColor(1, 1);
    EXPECT_NEAR(px.green(), 1.0, 0.01);
    EXPECT_NEAR(px.red(), 0.0, 0.01);

    // The signatures of the formats read here, and some that are not.
    struct Sig {
        std::string head;
        const char* coder;
    } sigs[] = {
        {"\x89PNG\r\n\x1a\n....", "PNG"},
        {"\xFF\xD8\xFF\xE0", "JPEG"},
        {"GIF89a..", "GIF"},
        {std::string("II*\0", 4) + "....", "TIFF"},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "WEBP"},
        {"P6\n3 2\n255\n", "PNM"},
        {"BM" + std::string(30, '\0'), "BMP"},
        {"%!PS-Adobe", ""},
        {"<svg xmlns", ""},
        {"id=ImageMagick", ""},
        {"P9\n", ""},
        {"", ""},
    };
    // pictureCoder names the coder from the leading bytes alone; an empty name means the bytes are
    // of no format read here.
    for (const auto& c : sigs) EXPECT_EQ(plat::pictureCoder(c.head), c.coder) << c.head;
}

// Pictures as people have them read with their colours: CMYK as ink, not as
// red, green and blue; transparency over black; grey and 16-bit pictures.
// A JPEG cut short: the library only warns; the loader either refuses it or
// loads what it could with a line on stderr, never silently.
TEST(PictureFiles, ATruncatedJpegIsNeverTakenSilently) {
    // Two thirds of a 64 x 64 JPEG are kept; the read must either fail with an error or succeed
    // with a line on stderr naming the path.
    plat::startCodecService(nullptr);
    const std::string path = ::testing::TempDir() + "orv_cut.jpg";
    Magick::Image src(Magick::Geometry(64, 64), Magick::ColorRGB(0.8, 0.2, 0.6));
    src.write(path);
    const std::string whole = Slurp(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << whole.substr(0, whole.size() * 2 / 3);
    Magick::Image img;
    std::string error;
    ::testing::internal::CaptureStderr();
    const bool loaded = plat::readPictureFile(path, img, &error);
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (loaded)
        EXPECT_NE(said.find(path), std::string::npos) << said;
    else
        EXPECT_FALSE(error.empty());
    unlink(path.c_str());
}

// Each case writes an 8 x 8 magenta picture (0.8, 0.2, 0.6) with one change, reads it back and
// checks the colour of pixel (4,4).
TEST(PictureFiles, ColoursOfCmykTransparentGreyAnd16Bit) {
    plat::startCodecService(nullptr);
    const std::string dir = ::testing::TempDir();
    const Magick::ColorRGB magenta(0.8, 0.2, 0.6);
    struct Case {
        std::string file;
        std::function<void(Magick::Image&)> make;
        std::function<void(double r, double g, double b)> check;
    } cases[] = {
        {"orv_cmyk.jpg", [&](Magick::Image& i) { i.colorSpace(Magick::CMYKColorspace); },
         [](double r, double g, double b) {
             // Red and blue above green is all the CMYK cases check: magenta stays magenta instead
             // of inverting.
             EXPECT_GT(r, g + 0.3);
             EXPECT_GT(b, g + 0.2);
         }},
        {"orv_cmyk.tif", [&](Magick::Image& i) { i.colorSpace(Magick::CMYKColorspace); },
         [](double r, double g, double b) {
             EXPECT_GT(r, g + 0.3);
             EXPECT_GT(b, g + 0.2);
         }},
        {"orv_rgba.png",
         [&](Magick::Image& i) {
             i.matte(true);
             i.opacity(MaxRGB / 2);  // half transparent
         },
         [](double r, double g, double b) {
             // Half transparent over black halves each channel: 0.8, 0.2 and 0.6 become 0.4, 0.1
             // and 0.3.
             EXPECT_NEAR(r, 0.4, 0.05);  // half of 0.8 over black
             EXPECT_NEAR(g, 0.1, 0.05);
             EXPECT_NEAR(b, 0.3, 0.05);
         }},
        {"orv_palette.gif", [&](Magick::Image& i) { i.type(Magick::PaletteType); },
         [](double r, double g, double b) {
             EXPECT_NEAR(r, 0.8, 0.03);
             EXPECT_NEAR(g, 0.2, 0.03);
             EXPECT_NEAR(b, 0.6, 0.03);
         }},
        {"orv_grey16.png",
         [&](Magick::Image& i) {
             i.type(Magick::GrayscaleType);
             i.depth(16);
         },
         [](double r, double g, double b) {
             // A grey picture has three equal channels; above 0.2 shows the magenta's brightness
             // was kept rather than lost to black.
             EXPECT_NEAR(r, g, 0.01);
             EXPECT_NEAR(g, b, 0.01);
             EXPECT_GT(r, 0.2);
         }},
    };
    for (auto& c : cases) {
        Magick::Image src(Magick::Geometry(8, 8), magenta);
        c.make(src);
        src.write(dir + c.file);
        Magick::Image img;
        std::string error;
        ASSERT_TRUE(plat::readPictureFile(dir + c.file, img, &error)) << c.file << ": " << error;
        unsigned char px[3];
        // One pixel, (4,4), as three 8-bit values in red, green, blue order.
        img.write(4, 4, 1, 1, "RGB", Magick::CharPixel, px);
        SCOPED_TRACE(c.file);
        c.check(px[0] / 255.0, px[1] / 255.0, px[2] / 255.0);
        unlink((dir + c.file).c_str());
    }
}

// Pictures written by the library at 37 x 23 must give that size from their headers; then byte
// strings, some valid and some short or lying, must give the size in their case or a refusal with
// a reason.
TEST(PictureFiles, SizesComeFromTheHeaderAlone) {
    plat::startCodecService(nullptr);
    const std::string dir = ::testing::TempDir();
    // What the library writes, each format at an odd size.
    for (const char* ext : {"png", "jpg", "gif", "bmp", "tif", "ppm", "pgm", "webp"}) {
        const std::string path = dir + "orv_head." + ext;
        Magick::Image src(Magick::Geometry(37, 23), Magick::ColorRGB(0.8, 0.2, 0.6));
        if (std::string(ext) == "pgm") src.type(Magick::GrayscaleType);
        src.write(path);
        plat::PictureHeader h;
        std::string why;
        EXPECT_TRUE(plat::inspectPictureFile(path, &h, &why)) << ext << ": " << why;
        EXPECT_EQ(h.width, 37) << ext;
        EXPECT_EQ(h.height, 23) << ext;
        unlink(path.c_str());
    }
    // Headers alone, and headers that lie or stop short.
    struct Case {
        const char* what;
        std::string bytes;
        int width, height;  // 0: refused
    } cases[] = {
        {"a PNG header with nothing after it", testing_support::PngBomb(1, 32768).substr(0, 33), 1,
         32768},
        {"a PNG cut inside its header", testing_support::PngBomb(5, 5).substr(0, 20), 0, 0},
        {"a BMP stored top-down",
         std::string("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x05\0\0\0\xFD\xFF\xFF\xFF", 26), 5, 3},
        {"a GIF whose extension runs past its end",
         std::string("GIF89a\x05\0\x03\0\0\0\0\x21\xF9\x40xx", 18), 0, 0},
        {"a GIF with its picture after an extension",
         std::string("GIF89a\x09\0\x09\0\0\0\0\x21\xF9\x01\x00\x00\x2C\0\0\0\0\x05\0\x03\0\0", 28),
         5, 3},
        {"a JPEG whose data comes before any frame", std::string("\xFF\xD8\xFF\xDA\0\x02", 6), 0,
         0},
        {"a JPEG frame after a comment",
         std::string("\xFF\xD8\xFF\xFE\0\x04"
                     "ab\xFF\xC0\0\x11\x08\0\x03\0\x05",
                     17),
         5, 3},
        {"a TIFF whose directory lies beyond its end", std::string("II*\0\xFF\xFF\xFF\x7F", 8), 0,
         0},
        {"a PAM", "P7\nWIDTH 5\nHEIGHT 3\nDEPTH 3\nMAXVAL 255\nENDHDR\n", 5, 3},
        {"a PPM with a comment", "P6\n# made by hand\n5 3\n255\n", 5, 3},
        {"a PPM of no width", "P6 0 3 255\n", 0, 0},
        {"text", "this is not a picture at all", 0, 0},
    };
    for (const Case& c : cases) {
        plat::PictureHeader h;
        std::string why;
        // pictureHeaderOf works on the bytes given alone; a refusal must leave a reason in why.
        const bool ok = plat::pictureHeaderOf(c.bytes, &h, &why);
        EXPECT_EQ(ok, c.width != 0) << c.what << ": " << why;
        if (ok) {
            EXPECT_EQ(h.width, c.width) << c.what;
            EXPECT_EQ(h.height, c.height) << c.what;
        } else {
            EXPECT_FALSE(why.empty()) << c.what;
        }
    }
}

// Newline, tab, carriage return, backslash, the escape character and DEL are written as escapes;
// the bytes of UTF-8 characters stay as they are.
TEST(PictureFiles, NamesAreEscapedForTheTerminal) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"plain name.png", "plain name.png"},
        {"two\nlines.png", "two\\nlines.png"},
        {"\x1b[31mred\x1b[0m.png", "\\x1b[31mred\\x1b[0m.png"},
        {"back\\slash\t\r\x7f", "back\\\\slash\\t\\r\\x7f"},
        {"caf\xc3\xa9.png", "caf\xc3\xa9.png"},  // UTF-8 stays as it is
    };
    for (const Case& c : cases) EXPECT_EQ(plat::escapedForTerminal(c.in), c.want);
    // A 1000-character name comes back 403 characters long.
    EXPECT_EQ(plat::escapedForTerminal(std::string(1000, 'a')).size(), 403u);
}

TEST(PictureFiles, WhyAFileIsNotAPicture) {
    const std::string dir = ::testing::TempDir() + "orv_why/";
    // Clears the directory so the symlink calls can create their links, which they cannot do over
    // existing names.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // loop_a points to loop_b and loop_b back to loop_a; dangling.png points to gone.png, which is
    // never made.
    symlink((dir + "loop_b").c_str(), (dir + "loop_a").c_str());
    symlink((dir + "loop_a").c_str(), (dir + "loop_b").c_str());
    symlink((dir + "gone.png").c_str(), (dir + "dangling.png").c_str());
    struct Case {
        std::string path, reason;
    } cases[] = {
        {dir + "loop_a", "a loop of symbolic links"},
        {dir + "dangling.png", "a symbolic link that leads nowhere"},
        {dir + "missing.png", "No such file"},
        {dir, "not a regular file"},
    };
    for (const Case& c : cases) {
        plat::PictureHeader h;
        std::string why;
        EXPECT_FALSE(plat::inspectPictureFile(c.path, &h, &why)) << c.path;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.path << ": " << why;
    }
    std::filesystem::remove_all(dir);
}

// Small files of 8192 x 8192 pixels (a PNG, a deflated TIFF, a JPEG and a
// WebP of a few hundred KB): the size is read from the header, and the rows go into the
// image one by one, never the picture whole.
TEST_F(ImageTest, BombsCostNoMoreThanTheirImage) {
    using testing_support::StatusKb;
    // Peak memory is measured as VmHWM after resetting it through /proc/self/clear_refs; without
    // that file the test cannot measure and is skipped.
    if (!testing_support::ResetPeakMemory()) GTEST_SKIP() << "no /proc/self/clear_refs";
    const int side = 8192;
    // 8192 x 8192 pixels of 4 bytes each are 262144 KB, 256 MB.
    const long imageKb = long(side) * side * 4 / 1024;
    const std::string png = Tmp("bomb8192.png"), tif = Tmp("bomb8192.tif");
    testing_support::WriteFile(png, testing_support::PngBomb(side, side, 0x40));
    plat::TiffStreamOptions deflated;
    deflated.compression = plat::TiffCompression::Deflate;
    deflated.level = 9;
    std::string error;
    ASSERT_TRUE(plat::writeTiffStreamed(
        side, side,
        [](int y0, int y1, void* samples) {
            // Each call fills rows y0 up to y1, three bytes a pixel, with 0x40, so the TIFF is one
            // flat grey and compresses well.
            std::memset(samples, 0x40, size_t(y1 - y0) * side * 3);
        },
        deflated, tif, &error))
        << error;
    // JPEG and WebP of one flat colour: a few hundred KB, made by the library.
    const std::string jpg = Tmp("bomb8192.jpg"), webp = Tmp("bomb8192.webp");
    {
        plat::startCodecService(nullptr);
        Magick::Image flat(Magick::Geometry(side, side),
                           Magick::ColorRGB(0x40 / 255.0, 0x40 / 255.0, 0x40 / 255.0));
        flat.write("JPEG:" + jpg);
        flat.write("WEBP:" + webp);
    }
    ASSERT_TRUE(CreateImageWindow(0, "bomb", 0, 0, side, side, 32, 1, 0) == 0);
    for (const std::string& bomb : {png, tif, jpg, webp}) {
        SCOPED_TRACE(bomb);
        // Each measurement takes the resident size before the step and the peak after it, so the
        // difference is what the step added.
        long base = StatusKb("VmRSS");
        testing_support::ResetPeakMemory();
        int w = 0, h = 0;
        ImageFileSize(bomb.c_str(), &w, &h);
        EXPECT_EQ(w, side);
        EXPECT_EQ(h, side);
        // Reading the size must add less than 16 MB, far below the 256 MB picture.
        EXPECT_LT(StatusKb("VmHWM") - base, 16 * 1024) << "the size cost a decode";

        // A file cut short changes nothing, whatever rows came before the cut.
        const std::string cut = Tmp("bomb_cut");
        const std::string whole = Slurp(bomb);
        // The file loses its last 2000 bytes; the load must give 1 and leave pixel (0,0) at the 0
        // left by ClearImage.
        testing_support::WriteFile(cut, whole.substr(0, whole.size() - 2000));
        ClearImage(0);
        EXPECT_EQ(LoadImageFile(cut.c_str(), 0, 0), 1);
        EXPECT_EQ(ORV_GetPixel(0, 0), 0);
        unlink(cut.c_str());

        base = StatusKb("VmRSS");
        testing_support::ResetPeakMemory();
        ASSERT_EQ(LoadImageFile(bomb.c_str(), 0, 0), 0);
        const long peak = StatusKb("VmHWM") - base;
        const uint32_t corner = ORV_GetPixel(side - 1, side - 1);
        // Every channel of the last pixel must be within 1 of 0x40.
        for (int shift : {0, 8, 16})  // lossy coders may be one off
            EXPECT_NEAR(int(corner >> shift & 0xFF), 0x40, 1) << std::hex << corner;
        // The image's pixels are in memory already (cleared above): what
        // is measured is the decoding beside them, at most half as much.
        EXPECT_LT(peak, imageKb / 2)
            << "decoding took " << peak / 1024 << " MB beside a " << imageKb / 1024 << " MB image";
        std::printf("loading the 8192 x 8192 bomb of %zu KB: +%ld MB beside its %ld MB image\n",
                    whole.size() / 1024, peak / 1024, imageKb / 1024);
        unlink(bomb.c_str());
    }
}

// A large file that is no picture is refused after its first bytes.
TEST_F(ImageTest, ALargeFileThatIsNoPictureIsNotReadWhole) {
    using testing_support::StatusKb;
    // Each file starts with a few bytes, either text or the first 40 bytes of a PNG, and is then
    // extended to 400 MB by truncate; loading must give 1 and add less than 16 MB.
    if (!testing_support::ResetPeakMemory()) GTEST_SKIP() << "no /proc/self/clear_refs";
    ASSERT_EQ(ORV_CreateImage(0, "keep", 0, 0, 16, 16, 100), 0);
    const std::string big = Tmp("big.bin");
    for (const std::string& head :
         {std::string("not a picture"), testing_support::PngBomb(64, 64).substr(0, 40)}) {
        {
            std::ofstream f(big, std::ios::binary | std::ios::trunc);
            f << head;
        }
        // off_t(400) << 20 is 400 MB.
        ASSERT_EQ(truncate(big.c_str(), off_t(400) << 20), 0);
        const long base = StatusKb("VmRSS");
        testing_support::ResetPeakMemory();
        EXPECT_EQ(LoadImageFile(big.c_str(), 0, 0), 1);
        EXPECT_LT(StatusKb("VmHWM") - base, 16 * 1024) << "read whole: " << LastImageFileError();
    }
    unlink(big.c_str());
}

// A grey picture loaded into an 8-bit image brings its grey levels as the
// image's colour table, whatever table the image had.
TEST_F(ImageTest, GreyPicturesBringTheirLevelsToAn8BitImage) {
    // Each of the two rows holds the levels 0 to 255, so pixel x has level x in both; after
    // loading, the index at x must map to grey x, x, x whatever the image's table was.
    plat::startCodecService(nullptr);
    for (const char* ext : {"png", "tif"}) {
        SCOPED_TRACE(ext);
        const std::string path = Tmp(std::string("grey.") + ext);
        std::vector<uint8_t> levels(512);
        for (int i = 0; i < 512; ++i) levels[size_t(i)] = uint8_t(i % 256);
        Magick::Image src;
        src.read(256, 2, "I", Magick::CharPixel, levels.data());
        src.type(Magick::GrayscaleType);
        src.depth(8);
        src.write(path);
        ASSERT_EQ(ORV_CreateImage8(0, "grey", 0, 0, 256, 2, 100), 0);
        ColourEntry loud[256];
        // A table far from grey, so an unchanged table would fail the check below.
        for (int i = 0; i < 256; ++i) loud[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
        ORV_SetPalette(loud, 256);
        ASSERT_EQ(LoadImageFile(path.c_str(), 0, 0), 0);
        for (int x : {0, 1, 77, 128, 254, 255}) {
            const int index = ORV_GetPixel(x, 1);
            EXPECT_EQ(imageTable[0].bitmap->palette[size_t(index)], uint32_t(x) * 0x010101u) << x;
        }
        ORV_DestroyImage(0);
        unlink(path.c_str());
    }
}

namespace {

// A picture of 37 x 23 whose colours change in both directions (so that
// chroma subsampling and block edges show), written by the library.
void WriteGradient(const std::string& path, const std::function<void(Magick::Image&)>& make) {
    // Red is x * 7, green y * 11 and blue (x * y) % 256, each kept in a byte; the maxima 252 and
    // 242 fit without wrapping.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            for (int v : {x * 7, y * 11, (x * y) % 256}) rgb.push_back(uint8_t(v));
    Magick::Image img;
    img.read(37, 23, "RGB", Magick::CharPixel, rgb.data());
    make(img);
    img.write(path);
}

// Rows and table as the loader gets them.
struct Decoded {
    // ok and error come from readPictureRows; pixels holds the rows one after the other, and
    // palette is empty unless the reader handed one over.
    bool ok = false;
    std::string error;
    std::vector<uint32_t> pixels, palette;
};

// The row callback reads header.width through its reference, so it relies on readPictureRows
// filling in the header before the first row.
Decoded DecodeRows(const std::string& path, bool checkFirst = true) {
    Decoded d;
    plat::PictureRows rows;
    rows.checkFirst = checkFirst;
    plat::PictureHeader header;
    rows.palette = [&](const std::vector<uint32_t>& p) { d.palette = p; };
    rows.row = [&](int, const uint32_t* words) {
        d.pixels.insert(d.pixels.end(), words, words + header.width);
    };
    d.ok = plat::readPictureRows(path, rows, &header, &d.error);
    return d;
}

// A JPEG with an EXIF block saying "turn a quarter right" after its start.
std::string WithExifOrientation(const std::string& jpeg) {
    const unsigned char app1[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0,    0,    'I', 'I',
                                  '*',  0,    8, 0,  0,   0,   1,   0,   0x12, 0x01, 3,   0,
                                  1,    0,    0, 0,  6,   0,   0,   0,   0,    0,    0,   0};
    // The block is spliced in after the file's first two bytes, ahead of everything else.
    return jpeg.substr(0, 2) + std::string(reinterpret_cast<const char*>(app1), sizeof app1) +
           jpeg.substr(2);
}

}  // namespace

// The decoders of our own give what the library gave: the same pixels, and
// a grey table where the library made a palette picture.
TEST_F(ImageTest, OwnDecodersGiveTheLibrarysPixels) {
    // Each case writes the gradient in one JPEG or WebP variant and decodes it three ways: by the
    // library, by readPictureRows, and by decodePicture as a paste would, then loads it into an
    // image. All must agree with the rows, within the slack given.
    plat::startCodecService(nullptr);
    struct Case {
        std::string file;
        std::function<void(Magick::Image&)> make;
    } cases[] = {
        {"colour.jpg", [](Magick::Image& i) { i.quality(90); }},
        {"colour444.jpg",
         [](Magick::Image& i) { i.defineValue("JPEG", "sampling-factor", "1x1"); }},
        {"grey.jpg", [](Magick::Image& i) { i.type(Magick::GrayscaleType); }},
        {"progressive.jpg", [](Magick::Image& i) { i.interlaceType(Magick::LineInterlace); }},
        {"cmyk.jpg", [](Magick::Image& i) { i.colorSpace(Magick::CMYKColorspace); }},
        {"exif.jpg", [](Magick::Image&) {}},
        {"lossy.webp", [](Magick::Image& i) { i.quality(80); }},
        {"lossless.webp", [](Magick::Image& i) { i.defineValue("WEBP", "lossless", "true"); }},
        {"alpha.webp",
         [](Magick::Image& i) {
             i.matte(true);
             i.opacity(MaxRGB / 3);
         }},
        {"alpha_lossless.webp",
         [](Magick::Image& i) {
             i.defineValue("WEBP", "lossless", "true");
             i.matte(true);
             i.opacity(MaxRGB / 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Tmp(c.file);
        WriteGradient(path, c.make);
        if (c.file == "exif.jpg")
            testing_support::WriteFile(path, WithExifOrientation(Slurp(path)));
        Magick::Image lib;
        std::string error;
        ASSERT_TRUE(plat::readPictureFile(path, lib, &error)) << error;
        const Decoded own = DecodeRows(path);
        ASSERT_TRUE(own.ok) << own.error;
        ASSERT_EQ(lib.columns(), 37u);  // a turn is not taken
        ASSERT_EQ(own.pixels.size(), lib.columns() * lib.rows());
        std::vector<uint8_t> rgb(own.pixels.size() * 3);
        lib.write(0, 0, lib.columns(), lib.rows(), "RGB", Magick::CharPixel, rgb.data());
        // Inks are turned to light, and transparent parts put over black, by
        // the library here and by the arithmetic of the rows there: one off
        // is rounding.
        const int slack = c.file == "cmyk.jpg" || c.file.find("alpha") == 0 ? 1 : 0;
        int off = 0;
        for (size_t i = 0; i < own.pixels.size(); ++i)
            for (int k = 0; k < 3; ++k)
                if (std::abs(int(own.pixels[i] >> (16 - 8 * k) & 0xFF) - rgb[i * 3 + size_t(k)]) >
                    slack)
                    ++off;
        EXPECT_EQ(off, 0) << "samples unlike the library's";
        // Loaded into an image that takes the picture whole, as rows do.
        ASSERT_EQ(ORV_CreateImage(0, "own", 0, 0, 37, 23, 100), 0);
        ASSERT_EQ(LoadImageFile(path.c_str(), 0, 0), 0) << LastImageFileError();
        int unlike = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                unlike += uint32_t(ORV_GetPixel(x, y)) != own.pixels[size_t(y) * 37 + size_t(x)];
        EXPECT_EQ(unlike, 0) << "pixels unlike the rows";
        ORV_DestroyImage(0);
        // And pasted, the same bytes give the same pixels.
        plat::Picture pasted;
        ASSERT_TRUE(plat::decodePicture(Slurp(path), &pasted, &error)) << error;
        unlike = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                unlike += pasted.pixels->row32(y)[x] != own.pixels[size_t(y) * 37 + size_t(x)];
        // (Inks stay with the library there too, rounded its own way.)
        if (c.file != "cmyk.jpg") {
            EXPECT_EQ(unlike, 0) << "pasted pixels unlike the rows";
        }
        // The rows bring a table exactly when the library read the picture as a palette picture.
        EXPECT_EQ(own.palette.empty(), lib.classType() != Magick::PseudoClass);
        if (!own.palette.empty()) {
            EXPECT_EQ(own.palette.size(), 256u);
        }
        unlink(path.c_str());
    }
}

// Damaged JPEGs are refused with a reason, and leave the image untouched;
// damage inside the coded data may read, as it does in the library.
TEST_F(ImageTest, DamagedJpegsAreRefusedAndChangeNothing) {
    // The JPEG's frame and scan markers are found in a valid file, and each case damages the bytes
    // at or after them; every case must write a line naming the path on stderr.
    plat::startCodecService(nullptr);
    const std::string path = Tmp("damaged.jpg");
    WriteGradient(path, [](Magick::Image&) {});
    const std::string good = Slurp(path);
    const size_t sof = good.find("\xFF\xC0"), sos = good.find("\xFF\xDA");
    ASSERT_NE(sof, std::string::npos);
    ASSERT_NE(sos, std::string::npos);
    // Copies the valid file and overwrites bytes starting at the given offset, keeping its length.
    auto poke = [&](size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case {
        std::string what, bytes;
        bool mayRead;
    } cases[] = {
        {"cut in the coded data", good.substr(0, sos + 40), false},
        {"cut before the coded data", good.substr(0, sos), false},
        {"taller than its data", poke(sof + 5, std::string("\x10\x00", 2)), false},
        {"no height", poke(sof + 5, std::string("\x00\x00", 2)), false},
        {"a second start of frame for the scan", poke(sos, std::string("\xFF\xC0", 2)), false},
        {"a bad table in the scan header", poke(sos + 5, std::string("\x77", 1)), false},
        {"noise in the coded data", poke(sos + 30, std::string(16, '\x55')), true},
    };
    ASSERT_EQ(ORV_CreateImage(0, "keep", 0, 0, 37, 23, 100), 0);
    TestPatternRgb();
    const int before = ORV_GetPixel(5, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::WriteFile(path, c.bytes);
        ::testing::internal::CaptureStderr();
        const int got = LoadImageFile(path.c_str(), 0, 0);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(path), std::string::npos) << "said nothing";
        // A failed load, or any case not marked as allowed to read, must give 1, leave pixel (5,5)
        // as it was and leave a reason.
        if (got != 0 || !c.mayRead) {
            EXPECT_EQ(got, 1);
            EXPECT_EQ(ORV_GetPixel(5, 5), before);
            EXPECT_FALSE(LastImageFileError().empty());
        }
        // The pattern is redrawn after each case, so every case starts from the same image.
        TestPatternRgb();
    }
    unlink(path.c_str());
}

// Damaged WebP files likewise, lossy and lossless, whether their picture
// goes into the image whole or row by row (an 8-bit image).
TEST_F(ImageTest, DamagedWebpsAreRefusedAndChangeNothing) {
    // Each damaged WebP must either be refused with a reason and leave pixel (5,5) as it was, or,
    // if it loads, not be one of the cut files; both 32-bit and 8-bit images are tried.
    plat::startCodecService(nullptr);
    const std::string path = Tmp("damaged.webp");
    for (bool lossless : {false, true}) {
        WriteGradient(path, [&](Magick::Image& i) {
            if (lossless) i.defineValue("WEBP", "lossless", "true");
        });
        const std::string good = Slurp(path);
        ASSERT_GT(good.size(), 60u);
        std::string noisy = good;
        // Every seventh byte from offset 40 on is XORed with 0x5A, leaving the first 40 bytes as
        // they were.
        for (size_t i = 40; i < noisy.size(); i += 7) noisy[i] = char(noisy[i] ^ 0x5A);
        struct Case {
            std::string what, bytes;
        } cases[] = {
            {"cut in half", good.substr(0, good.size() / 2)},
            {"cut after its header", good.substr(0, 34)},
            {"noise in the coded data", noisy},
            {"wider than its data",
             [&] {
                 std::string s = good;
                 s[26] = char(s[26] + 1);  // VP8 frame or VP8L width bits
                 return s;
             }()},
        };
        // A 32-bit image and an 8-bit one, so both loading paths meet each damaged file.
        for (int bits : {32, 8}) {
            if (bits == 32)
                ASSERT_EQ(ORV_CreateImage(0, "keep", 0, 0, 37, 23, 100), 0);
            else
                ASSERT_EQ(ORV_CreateImage8(0, "keep", 0, 0, 37, 23, 100), 0);
            TestPatternRgb();
            const int before = ORV_GetPixel(5, 5);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what + (lossless ? ", lossless" : ", lossy") + ", " +
                             std::to_string(bits) + " bits");
                testing_support::WriteFile(path, c.bytes);
                // The same check holds for every case; only the cut files are never allowed to
                // load.
                if (LoadImageFile(path.c_str(), 0, 0) != 0) {
                    EXPECT_EQ(ORV_GetPixel(5, 5), before);
                    EXPECT_FALSE(LastImageFileError().empty());
                } else {
                    EXPECT_NE(c.what.substr(0, 3), "cut") << "a cut file was taken";
                }
                TestPatternRgb();
            }
            ORV_DestroyImage(0);
        }
    }
    unlink(path.c_str());
}
