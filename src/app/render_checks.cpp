// lenti3d-render's checks of a whole job, in the order their refusals are
// said: print mode, the pitch test, a profile, the source of views, the
// output's size and format. They complete the job the runners read.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/display_profile.h"
#include "app/render_options.h"

std::string CoderOf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, const char*> kCoders[] = {
        {"png", "PNG"},  {"bmp", "BMP3"},  {"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"gif", "GIF"},
        {"tif", "TIFF"}, {"tiff", "TIFF"}, {"ppm", "PPM"},  {"pgm", "PGM"},   {"webp", "WEBP"}};
    for (const auto& [e, coder] : kCoders)
        if (ext == e) return coder;
    return "";
}

const char* const kOutputFormats = ".png, .bmp, .jpg/.jpeg, .gif, .tif/.tiff, .ppm, .pgm or .webp";

PrintFile PrintFileOf(const RenderJob& job) {
    PrintFile f;
    f.path = job.out;
    f.coder = CoderOf(job.out);
    f.dpi = job.dpi;
    f.pngLevel = job.pngLevel;
    f.compression = job.compression == "lzw"       ? plat::TiffCompression::Lzw
                    : job.compression == "deflate" ? plat::TiffCompression::Deflate
                                                   : plat::TiffCompression::None;
    return f;
}

namespace {

// A print's size and lens pitch from the options: "" when they make one,
// else why not.
std::string PrintSheet(double dpi, double lpi, const std::string& size,
                       const std::set<std::string>& given, double pitch, int* W, int* H) {
    if (given.count("--lpi") && given.count("--pitch"))
        return "--pitch and --lpi both give the lens pitch: give one";
    if (!given.count("--lpi") && !given.count("--pitch"))
        return "a print needs --lpi (or --pitch in printer pixels)";
    const double p = given.count("--lpi") ? dpi / lpi : pitch;
    if (!(p >= kMinPrintPitch)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "a lens of %.4g printer pixels is narrower than two pixels (two views): at "
                      "%g DPI the lenses are at most %g LPI",
                      p, dpi, dpi / kMinPrintPitch);
        return text;
    }
    if (!size.empty()) {
        if (given.count("--width") || given.count("--height"))
            return "--size and --width/--height both give the size: give one";
        double w = 0, h = 0;
        char unit[4] = {};
        int used = 0;
        if (std::sscanf(size.c_str(), "%lfx%lf%3[a-z]%n", &w, &h, unit, &used) != 3 ||
            used != int(size.size()) || !std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
            return "--size is WxHin or WxHmm (6x4in, 150x100mm)";
        const std::string u = unit;
        if (u != "in" && u != "mm") return "--size: the units are in or mm, not " + u;
        const double perUnit = u == "in" ? dpi : dpi / 25.4;
        const double pw = std::round(w * perUnit), ph = std::round(h * perUnit);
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
    if (!(marks > 0)) return 0;
    const double m = std::round(marks * (size.find("mm") != std::string::npos ? dpi / 25.4 : dpi));
    return m > 1e6 ? 1000000 : int(m);  // beyond any print: refused by its size
}

// Whether a print of w x h (margin included) can be written as `coder`;
// "" when it can.
std::string PrintFileProblem(int w, int h, const std::string& coder) {
    if (w > kMaxPosterSize || h > kMaxPosterSize)
        return "the print with its margin is " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels: 1 to 32768 each way";
    // Other formats go through the codec library whole (8 bytes a pixel).
    if (!StreamedFormat(coder) && double(w) * h > 8192.0 * 8192.0)
        return "prints above 8192 x 8192 pixels are written as PNG or TIFF (-o ....png, .tif)";
    return "";
}

std::string UnknownFormat(const std::string& path) {
    return "unknown output format for " + path + " (use " + kOutputFormats + ")";
}

// --pitch-test FROM:TO:STEP: one strip for each LPI, a black and a white
// view interlaced at that pitch, its label at its left.
std::string CheckPitchTest(RenderJob* job) {
    std::set<std::string>& given = job->given;
    // A sheet of its own: no views, no pitch of one lens sheet.
    if (given.count("--lpi") || given.count("--pitch"))
        return "--pitch-test prints its own pitches: leave out --lpi and --pitch";
    if (!job->viewImages.empty() || !job->strip.empty() || !job->left.empty() ||
        !job->image.empty())
        return "--pitch-test prints its own views: leave out the pictures";
    given.insert("--pitch");  // the size's checks, without a pitch of their own
    if (job->out.empty()) return "no output file (-o OUT)";
    if (CoderOf(job->out).empty()) return UnknownFormat(job->out);
    const std::string& spec = job->pitchTest;
    const double dpi = job->dpi;
    double from = 0, to = 0, step = 0;
    int used = 0;
    if (std::sscanf(spec.c_str(), "%lf:%lf:%lf%n", &from, &to, &step, &used) != 3 ||
        used != int(spec.size()) || !std::isfinite(from) || !std::isfinite(to) ||
        !std::isfinite(step) || !(from > 0) || !(to >= from) || !(step > 0))
        return "--pitch-test is FROM:TO:STEP in LPI, 0 < FROM <= TO, STEP above 0";
    const double count = std::floor((to - from) / step + 1e-9) + 1;
    if (count > 200)
        return "--pitch-test of " + std::to_string(int64_t(count)) +
               " strips: at most 200 on one sheet";
    if (dpi / to < kMinPrintPitch) {
        char text[160];
        std::snprintf(
            text, sizeof text,
            "--pitch-test: %g LPI at %g DPI is a lens narrower than two pixels: at most %g", to,
            dpi, dpi / kMinPrintPitch);
        return text;
    }
    int W = job->W, H = job->H;
    if (const std::string why = PrintSheet(dpi, 0, job->sizeText, given, kMinPrintPitch, &W, &H);
        !why.empty())
        return why;
    PitchTestSheet& t = job->pitchSheet;
    t.dpi = dpi;
    t.fromLpi = from;
    t.stepLpi = step;
    t.count = int(count);
    if (const std::string why = LayOutPitchTest(&t, W, H); !why.empty()) return why;
    PrintLayout& layout = job->layout;
    layout.ps.width = W;
    layout.ps.height = H;
    layout.ps.pitch = dpi / from;  // the marks follow the first strip's lenses
    layout.margin = MarginPixels(job->marks, dpi, job->sizeText);
    job->mode = RenderMode::PitchTest;
    return PrintFileProblem(layout.width(), layout.height(), CoderOf(job->out));
}

// A print's sheet from --dpi and its company.
std::string CheckPrint(RenderJob* job) {
    for (const char* opt :
         {"--interlacer", "--subpixels", "--blend", "--profile", "--bands", "--work-out"})
        if (job->given.count(opt)) return std::string(opt) + " is not for prints (--dpi)";
    if (const std::string why =
            PrintSheet(job->dpi, job->lpi, job->sizeText, job->given, job->P, &job->W, &job->H);
        !why.empty())
        return why;
    PrintScreen& sheet = job->layout.ps;
    sheet.width = job->W;
    sheet.height = job->H;
    sheet.pitch = job->given.count("--lpi") ? job->dpi / job->lpi : job->P;
    sheet.phase = job->lpiOffset * sheet.pitch;
    sheet.slant = job->given.count("--slant") ? job->slant : 0.0;
    sheet.horizontal = job->lenses == "horizontal";
    sheet.reverseViews = job->reverseViews;
    // The views of files, or of a stereo pair as the live program makes them.
    job->interlacer = "exact";
    return "";
}

// The profile's screen where the options leave it open.
std::string ApplyProfile(RenderJob* job) {
    DisplayProfile profile;
    std::string why;
    if (!LoadDisplayProfile(job->profileName, &profile, &why)) return why;
    const std::set<std::string>& given = job->given;
    if (given.count("--interlacer") && job->interlacer != "exact")
        return "--profile needs --interlacer exact (or no --interlacer)";
    job->interlacer = "exact";
    if (!given.count("--width")) job->W = profile.width;
    if (!given.count("--height")) job->H = profile.height;
    if (!given.count("--pitch")) job->P = profile.pitch;
    if (!given.count("--slant")) job->slant = profile.slant;
    if (!given.count("--phase")) job->phase = profile.phase;
    if (!given.count("--subpixels")) job->bgr = profile.bgr;
    if (!given.count("--reverse-views")) job->reverseViews = profile.reverse;
    if (!given.count("--blend")) job->blend = profile.blend;
    // A stereo pair's views are odd; a strip says its own.
    if (!given.count("--views") && job->viewImages.empty() && job->strip.empty())
        job->views = std::max(3, profile.views | 1);
    return "";
}

// One source of views, whole; the outputs it can make.
std::string CheckSources(RenderJob* job) {
    RenderJob& j = *job;
    j.exact = j.interlacer == "exact";
    if (!j.exact && !j.exactOptions.empty())
        return j.exactOptions.front() + " needs --interlacer exact";
    j.pair = !j.left.empty() || !j.right.empty();
    j.fromFiles = !j.viewImages.empty() || !j.strip.empty();
    if (j.fromFiles) {
        if (j.pair || !j.image.empty() || !j.depthIn.empty() ||
            (!j.viewImages.empty() && !j.strip.empty()))
            return "give one source of views: --view-image pictures, a --strip, a stereo pair "
                   "or a picture with its depth";
        if (!j.viewImages.empty() && j.viewsGiven)
            return "--views is the number of --view-image pictures; leave it out";
        if (!j.viewImages.empty() && j.viewImages.size() < size_t(kMinExactViews))
            return "give at least 2 --view-image pictures";
        if (!j.strip.empty() &&
            (!j.viewsGiven || j.views < kMinExactViews || j.views > kMaxExactViews))
            return "--strip needs --views N, 2 to 64";
        if (!j.viewImages.empty()) j.views = int(j.viewImages.size());
        if (!j.depthOut.empty() || !j.viewsOut.empty() || !j.depthViewOut.empty())
            return "--depth-out, --depth-view-out and --views-out need a stereo pair or a picture "
                   "with its depth";
    } else if (j.views < 3 || j.views > kMaxViews || j.views % 2 == 0) {
        return "--views needs an odd number from 3 to " + std::to_string(kMaxViews);
    }
    if (j.exact && !j.workOut.empty())
        return "the exact interlacer makes no work image (--work-out)";
    if (!j.fromFiles) {
        if (j.pair == (!j.image.empty() || !j.depthIn.empty()))
            return "give --left and --right, or --image and --depth";
        if (j.pair && (j.left.empty() || j.right.empty()))
            return "a stereo pair needs both --left and --right";
        if (!j.pair && (j.image.empty() || j.depthIn.empty())) return "--image needs --depth";
    }
    j.mode = j.printMode   ? RenderMode::Print
             : j.fromFiles ? (j.strip.empty() ? RenderMode::ViewPictures : RenderMode::Strip)
             : j.pair      ? RenderMode::StereoPair
                           : RenderMode::PictureDepth;
    if (j.out.empty()) return "no output file (-o OUT)";
    for (const char* opt : {"--depth-method", "--depth-smooth"})
        if (j.given.count(opt) && j.left.empty() && j.right.empty())
            return std::string(opt) + " needs a stereo pair (--left and --right)";
    for (const std::string& f : {j.out, j.depthOut, j.viewsOut, j.workOut, j.depthViewOut})
        if (!f.empty() && CoderOf(f).empty()) return UnknownFormat(f);
    return "";
}

// The pass's parameters, and what the output's size and format allow.
std::string CheckSizes(RenderJob* job) {
    RenderJob& j = *job;
    const int W = j.W, H = j.H;
    if (!j.printMode && (W > kMaxPrintSize || H > kMaxPrintSize))
        return "the output is at most 16384 x 16384";
    // A lens wider than the whole output means nothing, and the interlacers'
    // tables grow with the pitch: bounded so a typing slip cannot take the
    // machine's memory.
    const int maxPitch = 3 * std::max(W, kMaxOutWidth);
    if (std::abs(j.P) > maxPitch)
        return "--pitch is at most " + std::to_string(maxPitch) +
               " sub-pixel columns here (3 x the larger of the width and 1920)";
    if (W > kMaxOutWidth || H > kMaxOutHeight) j.bands = true;
    // Everything a pass depends on, as the options give it.
    LentiParams& params = j.params;
    params.width = W;
    params.height = H;
    params.pitch = j.P;
    params.views = j.views;
    params.shift = j.shift;
    params.interlacer = j.exact                  ? Interlacer::Exact
                        : j.interlacer == "bata" ? Interlacer::Bata
                                                 : Interlacer::Stable;
    params.slotWidth = kCameraWidth;
    params.slant = j.slant;
    params.phase = j.phase;
    params.bgr = j.bgr;
    params.reverseViews = j.reverseViews;
    params.blend = j.blend;
    params = WithDerivedScales(params);
    if (j.printMode) {
        if (const std::string why = PrintProblem(j.layout.ps, j.views); !why.empty()) return why;
        j.layout.margin = MarginPixels(j.marks, j.dpi, j.sizeText);
        return PrintFileProblem(W + 2 * j.layout.margin, H + 2 * j.layout.margin, CoderOf(j.out));
    }
    if (j.exact) {
        if (const std::string why = ExactProblem(params, j.views); !why.empty())
            return "--interlacer exact: " + why;
        if (j.bands && CoderOf(j.out) != "PNG")
            return W > kMaxOutWidth || H > kMaxOutHeight
                       ? "outputs above 1920 x 1240 are written as PNG (-o ....png)"
                       : "outputs made in bands (--bands) are written as PNG (-o ....png)";
    } else if (j.bands) {
        // The whole work image would not fit (3 W x views x H pixels): the
        // output is made in bands of rows and written as it is, as PNG.
        if (!j.workOut.empty())
            return "--work-out is not available for outputs made in bands (above 1920 x 1240): "
                   "the work image would take " +
                   std::to_string((3.0 * W * j.views * H * 4) / 1e9).substr(0, 5) + " GB";
        if (CoderOf(j.out) != "PNG") return "outputs made in bands are written as PNG (-o ....png)";
    }
    return "";
}

}  // namespace

std::string CheckRenderJob(RenderJob* job) {
    job->printMode = job->dpi > 0;
    for (const char* opt :
         {"--lpi", "--size", "--lenses", "--lpi-offset", "--pitch-test", "--marks", "--png-level"})
        if (!job->printMode && job->given.count(opt))
            return std::string(opt) + " needs --dpi (print mode)";
    if (job->printMode && !job->pitchTest.empty()) return CheckPitchTest(job);
    if (job->printMode)
        if (const std::string why = CheckPrint(job); !why.empty()) return why;
    if (!job->profileName.empty())
        if (const std::string why = ApplyProfile(job); !why.empty()) return why;
    if (const std::string why = CheckSources(job); !why.empty()) return why;
    return CheckSizes(job);
}
