// lenti3d-render: the lenticular pipeline on still pictures, for prints and
// for testing a screen without cameras.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <Magick++.h>

#include "app/display_profile.h"
#include "app/pipeline_slots.h"
#include "app/print_sheet.h"
#include "frame/frame.h"
#include "frame/options.h"
#include "image/image_table.h"
#include "image/text_draw.h"
#include "orvant/colour.h"
#include "orvant/draw.h"
#include "orvant/files.h"
#include "orvant/picture_size.h"
#include "orvant/version.h"
#include "pipeline/depth.h"
#include "pipeline/depth_colour.h"
#include "pipeline/exact_interlacer.h"
#include "pipeline/pipeline.h"
#include "pipeline/two_cores.h"
#include "platform/codec_service.h"
#include "platform/picture_file.h"
#include "platform/png_stream.h"
#include "platform/png_write.h"
#include "platform/safe_write.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "windows/image_window.h"
#include "windows/install.h"

namespace {

// The text --help prints to stdout. The defaults it states are the starting values that main gives
// its variables: 800 x 480, pitch 17.357, 9 views, shift 80, interlacer stable, compression none
// and PNG level 1.
const char* kUsage =
    "usage: lenti3d-render (--left L --right R | --image I --depth D) [options] -o OUT\n"
    "       lenti3d-render --interlacer exact (--view-image V ... | --strip S --views N) [options] "
    "-o OUT\n"
    "\n"
    "Turns a stereo pair (or a picture and its disparity, or views made elsewhere)\n"
    "into the interlaced image for a slanted lenticular screen.\n"
    "\n"
    "  --left L, --right R   the stereo pair (any format the codecs read; scaled to 320 x 240)\n"
    "  --image I, --depth D  a picture and its disparity as grey (0..255, larger = nearer)\n"
    "  --width N             output width in pixels (default 800)\n"
    "  --height N            output height in pixels (default 480)\n"
    "  --pitch P             lens pitch in sub-pixel columns (default 17.357)\n"
    "  --views N             number of views, odd, 3 to 255 (default 9); with --strip, 2 to 64\n"
    "  --shift N             shift step between views, 0 to 100000 (default 80)\n"
    "  --interlacer stable|bata|exact  (default stable); exact: any screen, the options below\n"
    "  --slant S             exact: lens slant, sub-pixel columns per row (default 1, -16 to 16)\n"
    "  --phase F             exact: where the lenses start, in sub-pixel columns (default 0)\n"
    "  --subpixels rgb|bgr   exact: the panel's sub-pixel order (default rgb)\n"
    "  --reverse-views       exact: view 0 on the right of each lens\n"
    "  --blend               exact: mix the two views nearest each sub-pixel\n"
    "  --view-image V        exact: one view, left-most first; once per view (2 to 64, one size)\n"
    "  --strip S             exact: the views side by side in one picture (with --views N)\n"
    "  --dpi D               print mode: the printer's dots per inch; whole pixels are\n"
    "                        interlaced and D is written into the file\n"
    "  --lpi L               print: the lens sheet's lenses per inch (pitch D / L pixels)\n"
    "  --size WxHin|WxHmm    print: the output's size (6x4in, 150x100mm); or --width/--height\n"
    "  --lenses vertical|horizontal  print: horizontal for flip prints (default vertical)\n"
    "  --lpi-offset K        print: the lenses start K lenses in (default 0)\n"
    "  --pitch-test A:B:S    print: a pitch-test sheet instead of views, one labelled strip\n"
    "                        of a black and a white view for each LPI from A to B by S\n"
    "  --compression none|lzw|deflate  TIFF outputs' compression (default none); TIFF\n"
    "                        prints are 16 bits a channel when a view is\n"
    "  --png-level N         print: the zlib level of PNG and deflate TIFF prints, 0 to 9\n"
    "                        (default 1: fast, a few % larger)\n"
    "  --marks M             print: a margin of M (the unit of --size) with lines at the\n"
    "                        lens boundaries and crop marks; the file grows by it\n"
    "                        (in print mode --slant is in pixels per row, default 0, and\n"
    "                        a stereo pair's views are 320 x 240, scaled to the print)\n"
    "  --profile F           exact with display profile F's screen and size (a name or a file);\n"
    "                        options given beside it take precedence\n"
    "  --swap                exchange left and right\n"
    "  --depth-out F         also write the disparity image (\"depth\")\n"
    "  --depth-method bt|sgm\n"
    "                        how a pair's depth is found: bt, the Birchfield search (default),\n"
    "                        or sgm, semi-global matching with every pixel answered\n"
    "  --depth-smooth        filter the depth over the passes of --bench (still parts steady)\n"
    "  --depth-view-out F    also write the disparities in colour with a legend in pixels\n"
    "  --views-out F         also write the views side by side (\"display\")\n"
    "  --work-out F          also write the resampled views (\"lenti-work\")\n"
    "  --bench N             run the whole pass N times and print median milliseconds per stage\n"
    "  --bands               compute the output in bands of rows, as outputs above 1920 x 1240\n"
    "                        always are (up to 16384 x 16384, PNG only)\n"
    "  -o OUT                the output; the format follows the extension (.png .bmp .jpg .jpeg\n"
    "                        .gif .tif .tiff .ppm .pgm .webp; WebP is written lossless)\n"
    "  --version             the program's version\n"
    "  --help                this text\n";

// Every refusal goes through here. The message goes to stderr with the program's name in front,
// and 2 comes back, which main returns as the exit status. PrintViews and WritePrint also hand
// this 2 back as their result.
int Fail(const std::string& msg) {
    std::fprintf(stderr, "lenti3d-render: %s\n", msg.c_str());
    return 2;
}

// Accepts only a whole string of base-10 digits, with an optional sign and leading spaces as
// strtol allows. "12x" fails because end points at 'x', "" fails because *s is 0, and 2000000
// fails the bound. On failure *out is left as it was. Each option checks its own narrower range
// after this.
bool ParseInt(const char* s, int* out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < -1000000 || v > 1000000) return false;
    *out = int(v);
    return true;
}

// Like ParseInt, but for any finite number with no bound of its own. strtod reads "inf" and "nan",
// and the isfinite test refuses them. Each caller applies its own range.
bool ParseDouble(const char* s, double* out) {
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (!*s || *end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// The coder that writes an output, from its extension; empty when none does.
std::string CoderOf(const std::string& path) {
    // The extension counts only when the last dot comes after the last slash. "dir.d/pic" has
    // none, so it gives "", and so does "pic." with its empty extension.
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    // Lower-cased, so "OUT.PNG" and "out.Tif" find their coders too.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Two extensions share each of the JPEG and TIFF coders. BMP is written by the BMP3 coder.
    static const std::pair<const char*, const char*> kCoders[] = {
        {"png", "PNG"},  {"bmp", "BMP3"},  {"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"gif", "GIF"},
        {"tif", "TIFF"}, {"tiff", "TIFF"}, {"ppm", "PPM"},  {"pgm", "PGM"},   {"webp", "WEBP"}};
    // A linear search. An extension not in the table, such as "gz" from "a.tar.gz", gives "", and
    // the callers refuse that as an unknown format.
    for (const auto& [e, coder] : kCoders)
        if (ext == e) return coder;
    return "";
}

// The list shown in every unknown-format refusal.
const char* kOutputFormats = ".png, .bmp, .jpg/.jpeg, .gif, .tif/.tiff, .ppm, .pgm or .webp";

// Writes a 32-bit picture in the format of the path's extension, safely:
// the old file stays whole on any failure and no temporary is left.
// TIFF's compression (--compression): none, lzw or deflate.
std::string tiffCompression = "none";

// dpi 0, the default, writes no resolution. Any dpi above 0 is passed to the PNG writer or set as
// the codec library's density.
bool WritePicture(const plat::Surface& s, const std::string& path, std::string* error,
                  double dpi = 0.0) {
    // An unknown extension is refused before anything is opened or written.
    const std::string coder = CoderOf(path);
    if (coder.empty()) {
        *error = "unknown output format for " + path + " (use " + kOutputFormats + ")";
        return false;
    }
    // PNG takes the program's own writer and never goes through Magick.
    if (coder == "PNG") return plat::writePng(s, path, error, dpi);
    try {
        // The surface's words are read as B, G, R and a pad byte each, so a 0x00RRGGBB word
        // becomes one RGB pixel.
        Magick::Image img;
        // Each word is B, G, R, pad in memory; the pad byte is dropped.
        img.read(unsigned(s.width()), unsigned(s.height()), "BGRP", Magick::CharPixel, s.data());
        // PGM keeps one grey channel. The other formats stay RGB even when the picture happens to
        // be grey.
        img.type(coder == "PGM" ? Magick::GrayscaleType : Magick::TrueColorType);
        // Eight bits a channel, whatever the codec library would otherwise choose.
        img.depth(8);
        // jpegQuality is used only by the JPEG coder.
        if (coder == "JPEG") img.quality(size_t(jpegQuality));
        // Sub-pixel interlacing does not survive lossy compression.
        if (coder == "WEBP") img.defineValue("webp", "lossless", "true");
        // Any value other than none or lzw selects Zip. The parser lets through only none, lzw and
        // deflate, so deflate ends up here.
        if (coder == "TIFF")
            img.compressType(tiffCompression == "none"  ? Magick::NoCompression
                             : tiffCompression == "lzw" ? Magick::LZWCompression
                                                        : Magick::ZipCompression);
        // A print's resolution goes with it (TIFF tags, JPEG density).
        if (dpi > 0) {
            // The density is set in pixels per inch, so the DPI goes into the file as given.
            img.resolutionUnits(Magick::PixelsPerInchResolution);
            // The DPI is rounded to whole dots: 299.7 is written as 300.
            img.density(Magick::Geometry(unsigned(std::lround(dpi)), unsigned(std::lround(dpi))));
        }
        // plat::writePictureFile does the writing, so by this function's contract a failure leaves
        // any old file whole.
        return plat::writePictureFile(img, coder, path, error);
    } catch (const std::exception& e) {
        *error = std::string("cannot write ") + path + ": " + e.what();
        // A codec exception becomes a refusal that names the path.
        return false;
    }
}

// A picture scaled to 320 x 240 as top-down B, G, R bytes.
bool LoadBgr(const std::string& path, std::vector<uint8_t>* bgr, std::string* error) {
    // The picture is always brought to kCameraWidth x kCameraHeight. Scaling is reported on stderr
    // and is not a refusal.
    bool scaled = false;
    // A file that cannot be read or scaled passes its reason up through error.
    if (!plat::loadScaledBgr(path, kCameraWidth, kCameraHeight, bgr, &scaled, error)) return false;
    if (scaled) std::fprintf(stderr, "lenti3d-render: %s scaled to 320x240\n", path.c_str());
    return true;
}

// Writes an image-table slot as it stands, with no DPI. It is used for the extra outputs
// (--depth-out, --views-out, --work-out).
bool Save(int slot, const std::string& path, std::string* error) {
    return WritePicture(*imageTable[slot].bitmap, path, error);
}

// The view pictures of --view-image (each a file) or --strip (one file of
// n side by side), as 32-bit pixels or as 64-bit ones of 16 bits a channel
// (ViewPictures48): all one size, 1 GB at most. `deep` tells whether a
// file had more than 8 bits a channel.
template <class Word>
bool LoadViewPictures(const std::vector<std::string>& files, const std::string& strip, int n,
                      std::vector<Word>* pixels, ViewPicturesOf<Word>* views, bool* deep,
                      std::string* error) {
    *deep = false;
    // With a strip there is one file, holding all n views side by side; otherwise one file per
    // view.
    const std::vector<std::string> names = strip.empty() ? files : std::vector<std::string>{strip};
    int w = 0, h = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        Magick::Image img;
        // A read failure stops the whole load with the reader's reason.
        if (!plat::readPictureFile(names[i], img, error)) return false;
        const int iw = int(img.columns()), ih = int(img.rows());
        // A strip's width must split evenly into n views. 1920 pixels with n = 8 gives views 240
        // wide; 1000 pixels with n = 3 is refused.
        if (!strip.empty() && iw % n != 0) {
            *error = strip + " is " + std::to_string(iw) + " pixels wide: not " +
                     std::to_string(n) + " views side by side";
            return false;
        }
        // The width of one view: the file's own width, or a strip's width divided by n.
        const int vw = strip.empty() ? iw : iw / n;
        // The first file sets the size of every view and allocates the whole buffer, for all n
        // views, once.
        if (i == 0) {
            w = vw;
            h = ih;
            // The bound counts the word size. 64 views of 4000 x 3000 at 4 bytes come to about
            // 3.07 GB and are refused, and 64-bit words need twice the room.
            if (double(w) * h * n * sizeof(Word) > double(1u << 30)) {
                *error = "the views would take more than 1 GB (" + std::to_string(n) + " of " +
                         std::to_string(w) + " x " + std::to_string(h) + ")";
                return false;
            }
            // Zero-filled now; each file's pixels are copied over their part below.
            pixels->assign(size_t(w) * size_t(h) * size_t(n), 0);
        } else if (vw != w || ih != h) {
            *error = names[i] + " is " + std::to_string(iw) + " x " + std::to_string(ih) +
                     ", the first view " + std::to_string(w) + " x " + std::to_string(h) +
                     ": the views are one size";
            // A refusal here names both sizes.
            return false;
        }
        // Each file's pixels: B, G, R and a pad per word, rows of the
        // file's width (n views wide for a strip).
        *deep = *deep || img.depth() > 8;
        // File i lands at i x w x h words. A strip is only file 0, and it fills all n x w x h
        // words as rows n views wide. ShortPixel gives 16 bits to each of B, G, R and the pad,
        // filling one 64-bit word.
        try {
            img.write(0, 0, unsigned(iw), unsigned(ih), "BGRP",
                      sizeof(Word) == 4 ? Magick::CharPixel : Magick::ShortPixel,
                      pixels->data() + i * size_t(w) * size_t(h));
        } catch (const std::exception& e) {
            *error = names[i] + ": " + e.what();
            // A codec exception becomes a refusal that names the file.
            return false;
        }
    }
    // The step between rows in words. For a strip it is the strip's full width, because all views
    // share its rows.
    const size_t stride = strip.empty() ? size_t(w) : size_t(w) * size_t(n);
    // Cleared first, so a reused ViewPicturesOf holds only this load's n pointers.
    views->first.clear();
    // View v starts at its own file's block, v x w x h words in, or in a strip at column v x w of
    // the first row.
    for (int v = 0; v < n; ++v)
        views->first.push_back(pixels->data() + (strip.empty() ? size_t(v) * size_t(w) * size_t(h)
                                                               : size_t(v) * size_t(w)));
    // The pointers go into `pixels`, so that vector must outlive the views and must not be resized
    // while they are used.
    views->width = w;
    views->height = h;
    views->stride = stride;
    return true;
}

// The views of "display" as the exact interlacer reads them.
ViewPictures DisplayViews(const LentiParams& lp) {
    return ViewsSideBySide(lp, SlotPicture(kSlotDisplay));
}

// The surface's words are wrapped as Pixels32 of its width and height. SplitOverTwoCores shares
// lp.height rows between two cores, and each part interlaces only its own rows [y0, y1).
void InterlaceExactInto(const LentiParams& lp, const ViewPictures& views, plat::Surface& out) {
    Pixels32 px{reinterpret_cast<uint32_t*>(out.data()), out.width(), out.height()};
    SplitOverTwoCores(lp.height, 8,
                      [&](int y0, int y1) { InterlaceExactRows(lp, views, px, y0, y1); });
}

// A print's size and lens pitch from the options: "" when they make one,
// else why not.
std::string PrintSheet(double dpi, double lpi, double lpiOffset, const std::string& size,
                       const std::set<std::string>& given, double pitch, int* W, int* H) {
    (void)lpiOffset;
    // --lpi and --pitch both set the lens pitch, so exactly one of them is required.
    if (given.count("--lpi") && given.count("--pitch"))
        return "--pitch and --lpi both give the lens pitch: give one";
    if (!given.count("--lpi") && !given.count("--pitch"))
        return "a print needs --lpi (or --pitch in printer pixels)";
    // With --lpi the pitch is dpi / lpi in printer pixels: 600 DPI at 50 LPI gives 12. With
    // --pitch it is taken as given.
    const double p = given.count("--lpi") ? dpi / lpi : pitch;
    // Written as !(p >= min), so a NaN pitch is refused as well. The message states the largest
    // LPI the DPI allows.
    if (!(p >= kMinPrintPitch)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "a lens of %.4g printer pixels is narrower than two pixels (two views): at "
                      "%g DPI the lenses are at most %g LPI",
                      p, dpi, dpi / kMinPrintPitch);
        return text;
    }
    // Without --size, W and H are left as --width, --height or the defaults made them.
    if (!size.empty()) {
        // --size may not be given together with --width or --height.
        if (given.count("--width") || given.count("--height"))
            return "--size and --width/--height both give the size: give one";
        double w = 0, h = 0;
        char unit[4] = {};
        int used = 0;
        // "6x4in" reads w 6, h 4 and unit "in", and used 5 equals the length, so it passes. "6x4"
        // has no unit and gives two conversions; "6x4inch" stops after 3 letters with used 6 of 7.
        // Both are refused.
        if (std::sscanf(size.c_str(), "%lfx%lf%3[a-z]%n", &w, &h, unit, &used) != 3 ||
            used != int(size.size()) || !std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
            return "--size is WxHin or WxHmm (6x4in, 150x100mm)";
        const std::string u = unit;
        // Letters other than in and mm, such as "6x4cm", are refused by name.
        if (u != "in" && u != "mm") return "--size: the units are in or mm, not " + u;
        // 150x100mm at 300 DPI gives 150 x 300 / 25.4 = 1771.65, rounded to 1772, and 100 x 300 /
        // 25.4 = 1181.1, rounded to 1181.
        const double perUnit = u == "in" ? dpi : dpi / 25.4;
        const double pw = std::round(w * perUnit), ph = std::round(h * perUnit);
        // Rounding can bring a tiny size to 0 pixels: 0.001in at 300 DPI gives 0.3, which rounds
        // to 0 and is refused, as is either side above kMaxPosterSize.
        if (pw < 1 || ph < 1 || pw > kMaxPosterSize || ph > kMaxPosterSize) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "--size %s at %g DPI is %.0f x %.0f pixels: 1 to 32768 each way",
                          size.c_str(), dpi, pw, ph);
            return text;
        }
        *W = int(pw);
        *H = int(ph);
    }
    return "";
}

// The margin of --marks in pixels: M in the unit of --size (inches without one).
int MarginPixels(double marks, double dpi, const std::string& size) {
    // The default marks of 0, and any value that is not above 0, mean no margin.
    if (!(marks > 0)) return 0;
    // The unit is millimetres when "mm" appears anywhere in the --size text, and inches otherwise,
    // including when there is no --size. 0.25 at 600 DPI gives 150 pixels; 5 in "mm" at 300 DPI
    // gives 59.06, which rounds to 59.
    const double m = std::round(marks * (size.find("mm") != std::string::npos ? dpi / 25.4 : dpi));
    // The cap keeps the conversion to int in range.
    return m > 1e6 ? 1000000 : int(m);  // beyond any print: refused by its size
}

// How a print's file is written, from -o and the options.
PrintFile PrintFileOf(const std::string& out, double dpi, int pngLevel) {
    // The extension decides the coder, and the DPI goes into the file.
    PrintFile f;
    f.path = out;
    f.coder = CoderOf(out);
    f.dpi = dpi;
    f.pngLevel = pngLevel;
    // Reads the global that --compression sets. Anything other than lzw or deflate means no
    // compression.
    f.compression = tiffCompression == "lzw"       ? plat::TiffCompression::Lzw
                    : tiffCompression == "deflate" ? plat::TiffCompression::Deflate
                                                   : plat::TiffCompression::None;
    return f;
}

// A print's file: PNG and TIFF as it is made, band by band on both cores;
// other formats made whole and handed to the codec library.
int WritePrint(int w, int h, const SheetRows32& rows, const PrintFile& file) {
    // The error text from a streamed writer goes out through Fail.
    std::string err;
    // A streamed format is written as its rows are made and never held whole.
    if (StreamedFormat(file.coder)) {
        if (!WriteSheetStreamed(w, h, rows, file, &err)) return Fail(err);
        return 0;
    }
    // Any other format needs the whole print in memory, so a failed allocation is refused with the
    // print's size.
    auto s = plat::Surface::create(w, h, 32);
    if (!s)
        return Fail("not enough memory for a " + std::to_string(w) + " x " + std::to_string(h) +
                    " print");
    // Each part's rows are written straight into the surface from row y0 on. The callback fills y1
    // - y0 rows of w words.
    SplitOverTwoCores(
        h, 8, [&](int y0, int y1) { rows(y0, y1, reinterpret_cast<uint32_t*>(s->row32(y0))); });
    // The surface goes out through the codec library with the print's DPI.
    if (!WritePicture(*s, file.path, &err, file.dpi)) return Fail(err);
    return 0;
}

// Whether a print of w x h (margin included) can be written as `coder`;
// "" when it can.
std::string PrintFileProblem(int w, int h, const std::string& coder) {
    // The limit applies to the sheet with its margin on both sides, so a margin can push a print
    // that fits over the limit.
    if (w > kMaxPosterSize || h > kMaxPosterSize)
        return "the print with its margin is " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels: 1 to 32768 each way";
    // Other formats go through the codec library whole (8 bytes a pixel).
    if (!StreamedFormat(coder) && double(w) * h > 8192.0 * 8192.0)
        return "prints above 8192 x 8192 pixels are written as PNG or TIFF (-o ....png, .tif)";
    return "";
}

// --pitch-test FROM:TO:STEP: one strip for each LPI, a black and a white
// view interlaced at that pitch, its label at its left.
int PrintPitchTest(const std::string& spec, double dpi, const std::string& size,
                   const std::set<std::string>& given, int W, int H, double marks,
                   const PrintFile& file) {
    double from = 0, to = 0, step = 0;
    int used = 0;
    // "40:60:0.5" reads from 40, to 60 and step 0.5. Trailing text, a step of 0 and to below from
    // are all refused.
    if (std::sscanf(spec.c_str(), "%lf:%lf:%lf%n", &from, &to, &step, &used) != 3 ||
        used != int(spec.size()) || !std::isfinite(from) || !std::isfinite(to) ||
        !std::isfinite(step) || !(from > 0) || !(to >= from) || !(step > 0))
        return Fail("--pitch-test is FROM:TO:STEP in LPI, 0 < FROM <= TO, STEP above 0");
    // 40:60:0.5 gives (60 - 40) / 0.5 + 1 = 41 strips. The 1e-9 keeps a ratio that should be whole
    // from flooring one short: 0.1:0.3:0.1 divides to just under 2, and still counts 3 strips.
    const double count = std::floor((to - from) / step + 1e-9) + 1;
    // The count is tested before any sheet is laid out.
    if (count > 200)
        return Fail("--pitch-test of " + std::to_string(int64_t(count)) +
                    " strips: at most 200 on one sheet");
    // Only `to` is tested, because the pitch dpi / LPI is narrowest at the largest LPI and from ≤
    // to.
    if (dpi / to < kMinPrintPitch) {
        char text[160];
        std::snprintf(
            text, sizeof text,
            "--pitch-test: %g LPI at %g DPI is a lens narrower than two pixels: at most %g", to,
            dpi, dpi / kMinPrintPitch);
        return Fail(text);
    }
    // The caller has put "--pitch" in `given`, and the pitch passed is the minimum, so the pitch
    // test passes here and only --size can change W and H.
    if (const std::string why = PrintSheet(dpi, 0, 0, size, given, kMinPrintPitch, &W, &H);
        !why.empty())
        return Fail(why);
    // LayOutPitchTest sizes the strips from count and W x H, and refuses when they do not fit.
    PitchTestSheet t;
    t.dpi = dpi;
    t.fromLpi = from;
    t.stepLpi = step;
    t.count = int(count);
    if (const std::string why = LayOutPitchTest(&t, W, H); !why.empty()) return Fail(why);
    PrintLayout layout;
    layout.ps.width = W;
    layout.ps.height = H;
    layout.ps.pitch = dpi / from;  // the marks follow the first strip's lenses
    // No margin unless --marks was given.
    layout.margin = MarginPixels(marks, dpi, size);
    // The checked size includes the margin, as it is written.
    if (const std::string why = PrintFileProblem(layout.width(), layout.height(), file.coder);
        !why.empty())
        return Fail(why);
    // layout and t are captured by reference and stay alive until WritePrint returns.
    return WritePrint(
        layout.width(), layout.height(),
        [&](int y0, int y1, uint32_t* words) { PitchTestRows(layout, t, y0, y1, words); }, file);
}

// A print of views into its file; with --bench N, written N times and the
// median said.
template <class Word>
int PrintViews(const PrintLayout& layout, const ViewPicturesOf<Word>& views, const PrintFile& file,
               int bits, int bench) {
    std::vector<double> times;
    // At least one run, so without --bench the print is written once.
    for (int run = 0; run < std::max(1, bench); ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        // Word selects the PrintSheetRows overload: 32-bit 0x00RRGGBB words or the 16-bit channels
        // of ViewPictures48.
        auto rows = [&](int y0, int y1, Word* words) {
            PrintSheetRows(layout, views, y0, y1, words);
        };
        int rc = 0;
        // 64-bit words always go through the 16-bit TIFF writer, with `bits` choosing 16 or 8 a
        // channel. 32-bit words take WritePrint's own choice of format, and `bits` is not used.
        if constexpr (sizeof(Word) == 8) {
            std::string err;
            if (!WriteSheetStreamed48(layout.width(), layout.height(), rows, file, bits, &err))
                rc = Fail(err);
        } else {
            rc = WritePrint(layout.width(), layout.height(), rows, file);
        }
        // The first failed run returns its code at once, and the runs after it are skipped.
        if (rc != 0) return rc;
        // Each run's time covers both the interlacing and the writing, because the rows are made
        // as they are written.
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    // With bench runs the vector holds exactly bench times. For an even count, index size / 2
    // picks the upper of the two middle ones.
    if (bench > 0) {
        std::sort(times.begin(), times.end());
        std::printf("median ms over %d prints: interlace and write %.2f\n", bench,
                    times[times.size() / 2]);
    }
    return 0;
}

// Taken by value, so the sort leaves the caller's vector as it was. An empty vector gives 0, and 4
// values give the third smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string left, right, image, depthIn, out, depthOut, viewsOut, workOut,
        interlacer = "stable";
    DepthMethod depthMethod = DepthMethod::Bt;
    bool depthSmooth = false;
    std::string depthViewOut;
    int W = 800, H = 480, views = 9, shift = 80, bench = 0;
    double P = 17.357;
    bool swap = false, bands = false;
    // The exact interlacer's screen and its views from files.
    double slant = 1.0, phase = 0.0;
    bool bgr = false, reverseViews = false, blend = false, viewsGiven = false;
    std::vector<std::string> exactOptions, viewImages;
    std::string strip, profileName;
    // Print mode (--dpi): the sheet in printer pixels.
    double dpi = 0, lpi = 0, lpiOffset = 0;
    std::string sizeText, lenses = "vertical", pitchTest;
    double marks = 0;
    int pngLevel = 1;
    // What was given on the command line: a profile fills in the rest.
    std::set<std::string> given;
    // Each argument that names an option goes into `given`. Values are taken by ++i inside the
    // helpers, so they are never put in the set. A repeated option keeps its last value, except
    // --view-image, which adds another file each time.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        given.insert(a);
        // A refusal of a value that was given names it.
        const int at = i;
        auto bad = [&](const std::string& why) {
            return Fail(i > at ? why + ", not " + ShownOptionValue(argv[i]) : why);
        };
        // False only when the option is last. Whatever follows is taken as the value, even when it
        // starts with "--".
        auto value = [&](std::string* s) {
            if (i + 1 >= argc) return false;
            *s = argv[++i];
            return true;
        };
        // i is advanced even when the value does not parse, so bad() quotes the rejected text.
        auto number = [&](int* n) { return i + 1 < argc && ParseInt(argv[++i], n); };
        // --help and --version exit with 0 at once. Any options after them are not read.
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("lenti3d-render %s on %s\n", ORVANT_VERSION, ORVANT_BANNER);
            return 0;
        } else if (a == "--left") {
            if (!value(&left)) return bad("--left needs a file");
        } else if (a == "--right") {
            if (!value(&right)) return bad("--right needs a file");
        } else if (a == "--image") {
            if (!value(&image)) return bad("--image needs a file");
        } else if (a == "--depth") {
            if (!value(&depthIn)) return bad("--depth needs a file");
        } else if (a == "-o") {
            if (!value(&out)) return bad("-o needs a file");
        } else if (a == "--depth-out") {
            if (!value(&depthOut)) return bad("--depth-out needs a file");
        } else if (a == "--depth-method") {
            std::string m;
            if (!value(&m) || !ParseDepthMethod(m, &depthMethod))
                return bad("--depth-method is bt or sgm");
        } else if (a == "--depth-smooth") {
            depthSmooth = true;
        } else if (a == "--depth-view-out") {
            if (!value(&depthViewOut)) return bad("--depth-view-out needs a file");
        } else if (a == "--views-out") {
            if (!value(&viewsOut)) return bad("--views-out needs a file");
        } else if (a == "--work-out") {
            if (!value(&workOut)) return bad("--work-out needs a file");
        } else if (a == "--interlacer") {
            if (!value(&interlacer) ||
                (interlacer != "stable" && interlacer != "bata" && interlacer != "exact"))
                return bad("--interlacer is stable, bata or exact");
        } else if (a == "--width") {
            // The parse allows the poster limit. The smaller limit for screen outputs is applied
            // after print mode is known.
            if (!number(&W) || W < 1 || W > kMaxPosterSize)
                return bad("--width needs a whole number from 1 to 16384 (32768 for prints)");
        } else if (a == "--height") {
            if (!number(&H) || H < 1 || H > kMaxPosterSize)
                return bad("--height needs a whole number from 1 to 16384 (32768 for prints)");
        } else if (a == "--views") {
            // Any whole number is accepted here. The range depends on the source of views and is
            // checked later.
            if (!number(&views)) return bad("--views needs a whole number");
            viewsGiven = true;
        } else if (a == "--shift") {
            if (!number(&shift) || shift < 0 || shift > kMaxShift)
                return bad("--shift needs a whole number from 0 to " + std::to_string(kMaxShift));
        } else if (a == "--bench") {
            // bench stays 0 unless given, and 0 means no timings are printed.
            if (!number(&bench) || bench < 1)
                return bad("--bench needs a whole number of at least 1");
        } else if (a == "--pitch") {
            // A negative pitch parses. Its size is bounded later against the output's width.
            if (i + 1 >= argc || !ParseDouble(argv[++i], &P)) return bad("--pitch needs a number");
        } else if (a == "--swap") {
            swap = true;
        } else if (a == "--bands") {
            bands = true;
        } else if (a == "--slant") {
            // Each screen-only option is recorded in exactOptions, so that a non-exact interlacer
            // can refuse it by name.
            if (i + 1 >= argc || !ParseDouble(argv[++i], &slant))
                return bad("--slant needs a number");
            exactOptions.push_back(a);
        } else if (a == "--phase") {
            if (i + 1 >= argc || !ParseDouble(argv[++i], &phase))
                return bad("--phase needs a number");
            exactOptions.push_back(a);
        } else if (a == "--subpixels") {
            std::string order;
            if (!value(&order) || (order != "rgb" && order != "bgr"))
                return bad("--subpixels is rgb or bgr");
            bgr = order == "bgr";
            exactOptions.push_back(a);
        } else if (a == "--reverse-views") {
            reverseViews = true;
            exactOptions.push_back(a);
        } else if (a == "--blend") {
            blend = true;
            exactOptions.push_back(a);
        } else if (a == "--view-image") {
            std::string f;
            if (!value(&f)) return bad("--view-image needs a file");
            // The limit is tested before the file is added.
            if (int(viewImages.size()) == kMaxExactViews)
                return Fail("at most " + std::to_string(kMaxExactViews) + " --view-image pictures");
            viewImages.push_back(f);
            exactOptions.push_back(a);
        } else if (a == "--strip") {
            if (!value(&strip)) return bad("--strip needs a file");
            exactOptions.push_back(a);
        } else if (a == "--dpi") {
            // dpi stays 0 unless given, and dpi above 0 is what selects print mode.
            if (i + 1 >= argc || !ParseDouble(argv[++i], &dpi) || !(dpi > 0) || dpi > 100000)
                return bad("--dpi needs a number above 0, at most 100000");
        } else if (a == "--lpi") {
            if (i + 1 >= argc || !ParseDouble(argv[++i], &lpi) || !(lpi > 0))
                return bad("--lpi needs a number above 0");
        } else if (a == "--size") {
            if (!value(&sizeText)) return bad("--size needs WxHin or WxHmm");
        } else if (a == "--lenses") {
            if (!value(&lenses) || (lenses != "vertical" && lenses != "horizontal"))
                return bad("--lenses is vertical or horizontal");
        } else if (a == "--lpi-offset") {
            // The bound keeps lpiOffset x pitch, the print's phase, finite.
            if (i + 1 >= argc || !ParseDouble(argv[++i], &lpiOffset) || std::fabs(lpiOffset) > 1e6)
                return bad("--lpi-offset needs a number of lenses, -1000000 to 1000000");
        } else if (a == "--pitch-test") {
            if (!value(&pitchTest)) return bad("--pitch-test needs FROM:TO:STEP in LPI");
        } else if (a == "--png-level") {
            if (!number(&pngLevel) || pngLevel < 0 || pngLevel > 9)
                return bad("--png-level needs a whole number from 0 to 9");
        } else if (a == "--compression") {
            // The value is stored straight into the global that WritePicture and PrintFileOf read.
            if (!value(&tiffCompression) ||
                (tiffCompression != "none" && tiffCompression != "lzw" &&
                 tiffCompression != "deflate"))
                return bad("--compression is none, lzw or deflate");
        } else if (a == "--marks") {
            // Zero or a negative margin is refused here, not silently ignored.
            if (i + 1 >= argc || !ParseDouble(argv[++i], &marks) || !(marks > 0))
                return bad("--marks needs a margin above 0 (in the unit of --size)");
        } else if (a == "--profile") {
            // An empty name would read as no profile at all, so it is refused.
            if (!value(&profileName) || profileName.empty())
                return bad("--profile needs a name or a file");
        } else {
            return Fail("unknown option '" + a + "' (see --help)");
        }
    }
    const bool printMode = dpi > 0;
    // Each print-only option needs --dpi. The first one given is named.
    for (const char* opt :
         {"--lpi", "--size", "--lenses", "--lpi-offset", "--pitch-test", "--marks", "--png-level"})
        if (!printMode && given.count(opt))
            return Fail(std::string(opt) + " needs --dpi (print mode)");
    // Filled only in print mode. Otherwise it is copied into the layout unused.
    PrintScreen sheet;
    // The pitch-test sheet needs no views, so it returns before the platform, the framework or the
    // image table is set up.
    if (printMode && !pitchTest.empty()) {
        // A sheet of its own: no views, no pitch of one lens sheet.
        if (given.count("--lpi") || given.count("--pitch"))
            return Fail("--pitch-test prints its own pitches: leave out --lpi and --pitch");
        // Only --right among the sources is not tested. It is not used on this path.
        if (!viewImages.empty() || !strip.empty() || !left.empty() || !image.empty())
            return Fail("--pitch-test prints its own views: leave out the pictures");
        given.insert("--pitch");  // the size's checks, without a pitch of their own
        // Checked here because PrintPitchTest reads the coder from PrintFileOf, which does not
        // check it.
        if (out.empty()) return Fail("no output file (-o OUT)");
        if (CoderOf(out).empty())
            return Fail("unknown output format for " + out + " (use " + kOutputFormats + ")");
        // The codec service is started before the handlers are installed, the same order as the
        // path for views below.
        plat::startCodecService(argv[0]);
        plat::removeTemporaryOnEndSignals();
        // W and H are passed as parsed: 800 x 480 unless --width, --height or --size changes them.
        return PrintPitchTest(pitchTest, dpi, sizeText, given, W, H, marks,
                              PrintFileOf(out, dpi, pngLevel));
    }
    if (printMode) {
        // Options that only describe a screen are refused in print mode. --slant is allowed, and
        // is taken in pixels per row.
        for (const char* opt :
             {"--interlacer", "--subpixels", "--blend", "--profile", "--bands", "--work-out"})
            if (given.count(opt)) return Fail(std::string(opt) + " is not for prints (--dpi)");
        // May replace W and H with the pixel size from --size.
        if (const std::string why = PrintSheet(dpi, lpi, lpiOffset, sizeText, given, P, &W, &H);
            !why.empty())
            return Fail(why);
        sheet.width = W;
        sheet.height = H;
        // With --pitch, P is taken in printer pixels, not sub-pixel columns.
        sheet.pitch = given.count("--lpi") ? dpi / lpi : P;
        // --lpi-offset counts lenses: 0.5 at a 12-pixel pitch starts the lenses 6 pixels in.
        sheet.phase = lpiOffset * sheet.pitch;
        // The screen default of 1 does not carry over to prints: without --slant a print's lenses
        // are straight.
        sheet.slant = given.count("--slant") ? slant : 0.0;
        sheet.horizontal = lenses == "horizontal";
        sheet.reverseViews = reverseViews;
        // The views of files, or of a stereo pair as the live program makes them.
        interlacer = "exact";
    }
    if (!profileName.empty()) {
        DisplayProfile profile;
        std::string why;
        // Reached only outside print mode, because --profile was refused with --dpi.
        if (!LoadDisplayProfile(profileName, &profile, &why)) return Fail(why);
        // An explicit stable or bata interlacer conflicts with a profile.
        if (given.count("--interlacer") && interlacer != "exact")
            return Fail("--profile needs --interlacer exact (or no --interlacer)");
        interlacer = "exact";
        // Each value counts as given only when its own option appears in `given`.
        if (!given.count("--width")) W = profile.width;
        if (!given.count("--height")) H = profile.height;
        if (!given.count("--pitch")) P = profile.pitch;
        if (!given.count("--slant")) slant = profile.slant;
        if (!given.count("--phase")) phase = profile.phase;
        if (!given.count("--subpixels")) bgr = profile.bgr;
        if (!given.count("--reverse-views")) reverseViews = profile.reverse;
        if (!given.count("--blend")) blend = profile.blend;
        // A stereo pair's views are odd; a strip says its own.
        if (!given.count("--views") && viewImages.empty() && strip.empty())
            views = std::max(3, profile.views | 1);
    }
    const bool exact = interlacer == "exact";
    // The first exact-only option given is the one named in the refusal.
    if (!exact && !exactOptions.empty())
        return Fail(exactOptions.front() + " needs --interlacer exact");
    // True with either side, so a lone --left or --right is refused below.
    const bool pair = !left.empty() || !right.empty();
    const bool fromFiles = !viewImages.empty() || !strip.empty();
    // Views from files can be interlaced only by the exact interlacer, which the check above has
    // already made sure of.
    if (fromFiles) {
        if (pair || !image.empty() || !depthIn.empty() || (!viewImages.empty() && !strip.empty()))
            return Fail(
                "give one source of views: --view-image pictures, a --strip, a stereo pair "
                "or a picture with its depth");
        // The count comes from the files, so an explicit --views would only be able to disagree
        // with it.
        if (!viewImages.empty() && viewsGiven)
            return Fail("--views is the number of --view-image pictures; leave it out");
        if (!viewImages.empty() && viewImages.size() < size_t(kMinExactViews))
            return Fail("give at least 2 --view-image pictures");
        if (!strip.empty() && (!viewsGiven || views < kMinExactViews || views > kMaxExactViews))
            return Fail("--strip needs --views N, 2 to 64");
        // From here on, views is the number of files.
        if (!viewImages.empty()) views = int(viewImages.size());
        // These outputs come from synthesis, which files skip.
        if (!depthOut.empty() || !viewsOut.empty() || !depthViewOut.empty())
            return Fail(
                "--depth-out, --depth-view-out and --views-out need a stereo pair or a picture "
                "with its depth");
    } else if (views < 3 || views > kMaxViews || views % 2 == 0) {
        return Fail("--views needs an odd number from 3 to " + std::to_string(kMaxViews));
    }
    // The exact interlacer reads "display" directly, so there is no work slot to write.
    if (exact && !workOut.empty())
        return Fail("the exact interlacer makes no work image (--work-out)");
    if (!fromFiles) {
        // Refused both when neither source is given and when both are: --left with --image makes
        // each side true.
        if (pair == (!image.empty() || !depthIn.empty()))
            return Fail("give --left and --right, or --image and --depth");
        // A pair needs both of its pictures.
        if (pair && (left.empty() || right.empty()))
            return Fail("a stereo pair needs both --left and --right");
        if (!pair && (image.empty() || depthIn.empty())) return Fail("--image needs --depth");
    }
    if (out.empty()) return Fail("no output file (-o OUT)");
    // Only a pair has its depth computed, so these options need one.
    for (const char* opt : {"--depth-method", "--depth-smooth"})
        if (given.count(opt) && left.empty() && right.empty())
            return Fail(std::string(opt) + " needs a stereo pair (--left and --right)");
    // Every requested output needs a known extension before any work is done.
    for (const std::string& f : {out, depthOut, viewsOut, workOut, depthViewOut})
        if (!f.empty() && CoderOf(f).empty())
            return Fail("unknown output format for " + f + " (use " + kOutputFormats + ")");
    // Print mode instead has the poster limit, checked by PrintFileProblem.
    if (!printMode && (W > kMaxPrintSize || H > kMaxPrintSize))
        return Fail("the output is at most 16384 x 16384");
    // A lens wider than the whole output means nothing, and the interlacers'
    // tables grow with the pitch: bounded so a typing slip cannot take the
    // machine's memory.
    const int maxPitch = 3 * std::max(W, kMaxOutWidth);
    if (std::abs(P) > maxPitch)
        return Fail("--pitch is at most " + std::to_string(maxPitch) +
                    " sub-pixel columns here (3 x the larger of the width and 1920)");
    // Oversized outputs are always banded, whether or not --bands was given.
    if (W > kMaxOutWidth || H > kMaxOutHeight) bands = true;
    // Everything a pass depends on, as the options give it.
    LentiParams params;
    params.width = W;
    params.height = H;
    params.pitch = P;
    params.views = views;
    params.shift = shift;
    params.interlacer = exact                  ? Interlacer::Exact
                        : interlacer == "bata" ? Interlacer::Bata
                                               : Interlacer::Stable;
    // The width of each synthesised view in the "display" slot.
    params.slotWidth = kCameraWidth;
    params.slant = slant;
    params.phase = phase;
    params.bgr = bgr;
    params.reverseViews = reverseViews;
    params.blend = blend;
    // Applied last, so the derived scales follow every field set above.
    params = WithDerivedScales(params);
    // Prints skip the exact and band checks, because they are written by their own band writer.
    if (printMode) {
        if (const std::string why = PrintProblem(sheet, views); !why.empty()) return Fail(why);
        // The same margin the layout gets below.
        const int m = MarginPixels(marks, dpi, sizeText);
        if (const std::string why = PrintFileProblem(W + 2 * m, H + 2 * m, CoderOf(out));
            !why.empty())
            return Fail(why);
    } else if (exact) {
        // The exact interlacer's own check of this screen and view count.
        if (const std::string why = ExactProblem(params, views); !why.empty())
            return Fail("--interlacer exact: " + why);
        // The message tells apart bands forced by size and bands asked for with --bands.
        if (bands && CoderOf(out) != "PNG")
            return Fail(W > kMaxOutWidth || H > kMaxOutHeight
                            ? "outputs above 1920 x 1240 are written as PNG (-o ....png)"
                            : "outputs made in bands (--bands) are written as PNG (-o ....png)");
    } else if (bands) {
        // The whole work image would not fit (3 W x views x H pixels): the
        // output is made in bands of rows and written as it is, as PNG.
        if (!workOut.empty())
            return Fail(
                "--work-out is not available for outputs made in bands (above 1920 x 1240): the "
                "work image would take " +
                std::to_string((3.0 * W * views * H * 4) / 1e9).substr(0, 5) + " GB");
        // The banded writer produces PNG only.
        if (CoderOf(out) != "PNG")
            return Fail("outputs made in bands are written as PNG (-o ....png)");
    }

    std::string err;
    // A headless backend: nothing is shown on screen.
    plat::initialize(plat::BackendKind::Headless, &err);
    plat::startCodecService(argv[0]);
    // Interrupted while writing, the renderer leaves no hidden partial file.
    // After the codec service: it installs signal handlers of its own.
    plat::removeTemporaryOnEndSignals();
    // The framework and the image table must exist before the offscreen images are made and
    // imageTable is read.
    InstallFramework();
    RegisterFrameworkClasses();
    InitImageTable();

    using Clock = std::chrono::steady_clock;
    // Milliseconds between two clock readings, for --bench.
    auto ms = [](Clock::time_point a0, Clock::time_point b0) {
        return std::chrono::duration<double, std::milli>(b0 - a0).count();
    };
    // Outside print mode, sheet is unset and marks is 0, so the layout is built but never used.
    PrintLayout layout;
    layout.ps = sheet;
    layout.margin = MarginPixels(marks, dpi, sizeText);
    const PrintFile printFile = PrintFileOf(out, dpi, pngLevel);
    // Only a TIFF print of file views keeps 16-bit words; every other print and output uses 8 bits
    // a channel.
    if (fromFiles && printMode && CoderOf(out) == "TIFF") {
        // A TIFF print keeps 16 bits a channel when a view has them.
        std::vector<uint64_t> pixels;
        ViewPictures48 pictures;
        bool deep = false;
        // pixels holds the pictures' memory and stays in scope for as long as they are used.
        if (!LoadViewPictures(viewImages, strip, views, &pixels, &pictures, &deep, &err))
            return Fail(err);
        // 16 bits a channel only when some file was deeper than 8, so 8-bit views come back byte
        // for byte.
        const int rc = PrintViews(layout, pictures, printFile, deep ? 16 : 8, bench);
        plat::shutdown();
        return rc;
    }
    if (fromFiles) {
        // Views made elsewhere: only the interlacing.
        std::vector<uint32_t> pixels;
        ViewPictures pictures;
        bool deep = false;
        // The 32-bit load: deep is set but not used on this path.
        if (!LoadViewPictures(viewImages, strip, views, &pixels, &pictures, &deep, &err))
            return Fail(err);
        if (printMode) {
            // A print of 8-bit views, written by WritePrint as PNG, as TIFF or whole.
            const int rc = PrintViews(layout, pictures, printFile, 8, bench);
            plat::shutdown();
            return rc;
        }
        // The whole screen output is held, at W x H.
        auto result = plat::Surface::create(W, H, 32);
        if (!result)
            return Fail("not enough memory for a " + std::to_string(W) + " x " + std::to_string(H) +
                        " output");
        std::vector<double> tInterlace;
        // Only the interlacing is repeated and timed; the file is written once afterwards.
        for (int run = 0; run < std::max(1, bench); ++run) {
            const auto t0 = Clock::now();
            InterlaceExactInto(params, pictures, *result);
            tInterlace.push_back(ms(t0, Clock::now()));
        }
        if (bench > 0)
            std::printf("median ms over %d passes: interlace %.2f\n", bench, Median(tInterlace));
        // A banded exact output has already been limited to PNG above.
        if (!WritePicture(*result, out, &err, dpi)) return Fail(err);
        plat::shutdown();
        return 0;
    }

    std::vector<uint8_t> a, b;
    // Both pictures come in as 320 x 240 BGR: left and right, or the picture and its depth.
    if (!LoadBgr(pair ? left : image, &a, &err) || !LoadBgr(pair ? right : depthIn, &b, &err))
        return Fail(err);
    // The two loaded pictures are exchanged before any use.
    if (swap) std::swap(a, b);

    // The exact interlacer reads "display" straight into the output.
    // Prints are written from "display" as they are made.
    if (exact && !printMode) bands = true;
    // Decides between the Bata and the stable interlacer in the passes below.
    const bool bata = params.interlacer == Interlacer::Bata;
    PipelineContext tables;  // reused by every pass of --bench
    // Every output starts black, as the live images do.
    std::unique_ptr<plat::Surface> banded;
    // The renderer's images have no windows: any size memory takes will do.
    if (CreateOffscreenImage(kSlotBasepic, "basepic", 320, 240, 32) ||
        CreateOffscreenImage(kSlotDepth, "depth", 320, 240, 32) ||
        CreateOffscreenImage(kSlotDisplay, "display", 320 * views, 240, 32) ||
        (!bands && !printMode &&
         (CreateOffscreenImage(kSlotWork, "lenti-work", 3 * W * views, H, 32) ||
          CreateOffscreenImage(kSlotOutput, "lenti-display", W, H, 32))) ||
        (bands && !(banded = plat::Surface::create(W, H, 32))))
        return Fail("not enough memory for a " + std::to_string(W) + " x " + std::to_string(H) +
                    " output with " + std::to_string(views) + " views");
    // The work rows of one band: about 64 MB whatever the output size.
    const size_t workRowWords = size_t(3) * size_t(W) * size_t(views);
    // 64 MiB divided by one row's bytes. W = 4000 with 9 views gives rows of 432000 bytes and 155
    // rows a band; a row over 64 MiB still gets a band of 1 row.
    const int bandBlocks = std::max(1, int((64u << 20) / (workRowWords * 4)));
    // Only the banded stable and Bata path uses this buffer; exact reads "display" directly.
    std::vector<uint32_t> band(bands && !exact ? workRowWords * size_t(bandBlocks) : 0);

    DepthImages depth;
    // The depth images exist only for a pair.
    if (pair && !CreateDepthImages(&depth)) return Fail("the depth images cannot be made");
    depth.method = depthMethod;
    // With --depth-smooth the depth is filtered across the passes of --bench.
    depth.smooth = depthSmooth;
    std::vector<double> tDepth, tViews, tResample, tInterlace, tTotal;
    // Each pass repeats depth, views and interlacing in full.
    for (int run = 0; run < std::max(1, bench); ++run) {
        const auto t0 = Clock::now();
        // The pointers are taken again at each pass, from the slots' current bitmaps.
        uint32_t* base = reinterpret_cast<uint32_t*>(imageTable[kSlotBasepic].bitmap->data());
        uint32_t* disp = reinterpret_cast<uint32_t*>(imageTable[kSlotDepth].bitmap->data());
        if (pair) {
            // The depth is found before the picture is converted, then stored as grey in the depth
            // slot.
            ComputeDepth(&depth, a.data(), b.data());
            BgrToPixels(a.data(), base);
            GreyToPixels(disp, ImageBytes(depth.disparity));
        } else {
            BgrToPixels(a.data(), base);
            BgrToPixels(b.data(),
                        disp);  // the disparity is the largest channel, as the views read it
        }
        const auto t1 = Clock::now();
        // Writes every view, side by side, into "display".
        SynthesiseViews(params, SlotPicture(kSlotBasepic), SlotPicture(kSlotDepth),
                        SlotPicture(kSlotDisplay));
        const auto t2 = Clock::now();
        auto t3 = t2;
        // Left empty on purpose: the resample and interlace times of a print pass come out near 0.
        if (printMode) {
            // After the passes: the print is written as it is made.
        } else if (exact) {
            // exact outside print mode always has bands set, so the banded surface exists.
            InterlaceExactInto(params, DisplayViews(params), *banded);
        } else if (!bands) {
            // The whole work image is made first, and t3 separates resampling from interlacing.
            ResampleViews(params, tables, SlotPicture(kSlotDisplay), SlotPicture(kSlotWork));
            t3 = Clock::now();
            // Off-screen images: nothing to repaint.
            if (bata)
                InterlaceBata(params, tables, SlotPicture(kSlotWork), SlotPicture(kSlotOutput));
            else
                InterlaceStable(params, tables, SlotPicture(kSlotWork), SlotPicture(kSlotOutput));
        } else {
            // The interlacers' tables and the resampling columns are prepared once per pass,
            // before any band.
            PrepareInterlacers(params, tables);
            std::vector<int>& columns = tables.directColumns;
            ResampleColumns(params, SlotPicture(kSlotDisplay).width, &columns);
            Pixels32 px{reinterpret_cast<uint32_t*>(banded->data()), W, H};
            double resampleMs = 0;
            // The loop walks H / 3 work rows. H = 3000 gives 1000 rows, which with 155 a band
            // makes 7 bands; r1 clamps the last to 70 rows.
            for (int r0 = 0; r0 < H / 3; r0 += bandBlocks) {
                const int r1 = std::min(H / 3, r0 + bandBlocks);
                const auto b0 = Clock::now();
                // Each work row is written at its offset from r0 inside `band`.
                SplitOverTwoCores(r1 - r0, 4, [&](int a0, int a1) {
                    for (int r = r0 + a0; r < r0 + a1; ++r)
                        ResampleWorkRow(params, SlotPicture(kSlotDisplay), r,
                                        band.data() + size_t(r - r0) * workRowWords, columns);
                });
                resampleMs += ms(b0, Clock::now());
                // Maps a work row's number to `band`. It is valid only for r in [r0, r1) of the
                // current band.
                const WorkRowFn row = [&](int r) {
                    return band.data() + size_t(r - r0) * workRowWords;
                };
                // Reads the band only after the call that filled it has returned.
                SplitOverTwoCores(r1 - r0, 4, [&](int a0, int a1) {
                    if (bata)
                        InterlaceBataRows(params, tables, row, int(workRowWords), px, r0 + a0,
                                          r0 + a1);
                    else
                        InterlaceStableRows(params, tables, row, int(workRowWords), px, r0 + a0,
                                            r0 + a1);
                });
            }
            // Resampling and interlacing alternate band by band, so t3 is made up as t2 plus the
            // summed resampling time. The interlace figure is then the rest of the pass.
            t3 = t2 + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double, std::milli>(resampleMs));
        }
        const auto t4 = Clock::now();
        tDepth.push_back(ms(t0, t1));
        tViews.push_back(ms(t1, t2));
        tResample.push_back(ms(t2, t3));
        tInterlace.push_back(ms(t3, t4));
        tTotal.push_back(ms(t0, t4));
    }
    // Each stage's median is taken on its own, so the stages need not add up to the median of the
    // whole.
    if (bench > 0)
        std::printf(
            "median ms over %d passes: depth %.2f  views %.2f  resample %.2f  interlace %.2f  "
            "whole %.2f\n",
            bench, Median(tDepth), Median(tViews), Median(tResample), Median(tInterlace),
            Median(tTotal));
    // Released only after the last pass, because --depth-smooth carries state across passes.
    ReleaseDepthImages(&depth);
    if (!depthViewOut.empty()) {
        // The disparities as the live program's colour view shows them.
        auto view = plat::Surface::create(320, 240 + kDepthLegendHeight, 32);
        // Grey from the depth slot as the last pass left it.
        std::vector<uint8_t> grey(320 * 240);
        const plat::Surface& dep = *imageTable[kSlotDepth].bitmap;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint32_t p = dep.row32(y)[x];  // the largest channel, as the views read it
                grey[size_t(y) * 320 + size_t(x)] =
                    uint8_t(std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}));
            }
        if (!view) return Fail("not enough memory for the colour view");
        // The grey rows are 320 bytes apart; the view's stride is converted from bytes to words.
        DrawDepthColours(grey.data(), 320, 240, 320, reinterpret_cast<uint32_t*>(view->data()),
                         view->stride() / 4);
        // Written without a DPI, like the other extra outputs.
        if (!WritePicture(*view, depthViewOut, &err)) return Fail(err);
    }
    // Stops at the first failed write, and err holds that write's reason.
    if ((!depthOut.empty() && !Save(kSlotDepth, depthOut, &err)) ||
        (!viewsOut.empty() && !Save(kSlotDisplay, viewsOut, &err)) ||
        (!workOut.empty() && !Save(kSlotWork, workOut, &err)))
        return Fail(err);
    // PNG outputs are written row by row by our own writer: no second copy
    // of a large output in the codec library.
    if (printMode) {
        // Written once even with --bench, from the views of the last pass, at 8 bits a channel.
        const int rc = PrintViews(layout, DisplayViews(params), printFile, 8, 0);
        // Each image slot is destroyed before the platform shuts down.
        for (int n = 0; n < kImageSlots; ++n) ORV_DestroyImage(n);
        plat::shutdown();
        return rc;
    }
    // Banded or exact output lives in `banded`; otherwise it is the "lenti-display" slot.
    const plat::Surface* result = bands ? banded.get() : imageTable[kSlotOutput].bitmap.get();
    // dpi is 0 here, so no resolution is written.
    if (!WritePicture(*result, out, &err, dpi)) return Fail(err);
    for (int n = 0; n < kImageSlots; ++n) ORV_DestroyImage(n);
    plat::shutdown();
    return 0;
}
