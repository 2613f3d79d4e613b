// lenti3d-render's options: one table (name, value, help, refusal, setter)
// that both --help and the parser read.
#include "app/render_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "frame/options.h"
#include "orvant/version.h"

namespace {

// Usage puts this head before the option lines; it names the two ways of giving a stereo job and
// the exact interlacer's view files.
const char* const kUsageHead =
    "usage: lenti3d-render (--left L --right R | --image I --depth D) [options] -o OUT\n"
    "       lenti3d-render --interlacer exact (--view-image V ... | --strip S --views N) [options] "
    "-o OUT\n"
    "\n"
    "Turns a stereo pair (or a picture and its disparity, or views made elsewhere)\n"
    "into the interlaced image for a slanted lenticular screen.\n"
    "\n";

using Setter = std::function<bool(RenderJob&, const std::string&)>;

// One option. `value` is empty for a switch. An empty `help` puts the
// option on the next row's line ("--left L, --right R"); a help starting
// with a line break starts under the name. `refusal` is said when the
// value is missing or the setter refuses it (then with ", not V").
struct RenderOption {
    // Matched whole against each argument by Find, so "--left" is found but "--lef" and "--left=L"
    // are not.
    const char* name;
    // A non-empty value makes the parser take the next argument as the value, even when it starts
    // with "--"; it also follows the name in --help.
    const char* value;
    const char* help;
    // A switch never reaches its refusal, since Switch always returns true; such rows leave it
    // empty.
    const char* refusal;
    // Null only for --version and --help, which ParseRenderOptions answers before it would call a
    // setter.
    Setter set;
};

// Rejects an empty string, trailing characters ("12x" stops at 'x') and values beyond plus or
// minus one million, so the int cast cannot overflow; `out` is untouched on refusal.
bool ParseInt(const std::string& s, int* out) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || v < -1000000 || v > 1000000) return false;
    *out = int(v);
    return true;
}

// strtod also takes forms such as "1e3"; isfinite then turns away "inf", "nan" and overflowing
// input.
bool ParseDouble(const std::string& s, double* out) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Any string is taken, so a --left given twice keeps the last file.
Setter Text(std::string RenderJob::*field) {
    return [field](RenderJob& j, const std::string& v) {
        j.*field = v;
        return true;
    };
}

// The parsed number is stored first and then bounded, e.g. --png-level 12 parses but fails 0..9.
Setter Whole(int RenderJob::*field, int lo, int hi) {
    return [=](RenderJob& j, const std::string& v) {
        return ParseInt(v, &(j.*field)) && j.*field >= lo && j.*field <= hi;
    };
}

// A finite number accepted by `ok`.
Setter Real(double RenderJob::*field, bool (*ok)(double) = nullptr) {
    // With no `ok` every finite number passes, as for --pitch and --slant.
    return [=](RenderJob& j, const std::string& v) {
        return ParseDouble(v, &(j.*field)) && (!ok || ok(j.*field));
    };
}

// The word is stored before the check, so the refusal reports it; only a listed word, matched
// exactly and case-sensitively, returns true.
Setter OneOf(std::string RenderJob::*field, std::vector<std::string> words) {
    return [=](RenderJob& j, const std::string& v) {
        j.*field = v;
        return std::find(words.begin(), words.end(), v) != words.end();
    };
}

// The assignment's value, true, is the result, so a switch can never be refused.
Setter Switch(bool RenderJob::*field) {
    return [field](RenderJob& j, const std::string&) { return j.*field = true; };
}

// The options given only with the exact interlacer (or a print) note
// themselves, so the first of them names the refusal.
Setter Exact(const char* name, Setter set) {
    // The name is recorded only after the wrapped setter accepts the value; a refused value stops
    // parsing without noting it.
    return [name, set](RenderJob& j, const std::string& v) {
        if (!set(j, v)) return false;
        j.exactOptions.push_back(name);
        return true;
    };
}

// Shared by --lpi and --marks, where zero is refused.
bool Above0(double v) {
    return v > 0;
}

// The order is that of --help, and a row with empty help shares its line with the next row, so
// such pairs must stay adjacent.
const std::vector<RenderOption> kOptions = {
    {"--left", "L", "", "--left needs a file", Text(&RenderJob::left)},
    {"--right", "R", "the stereo pair (any format the codecs read; scaled to 320 x 240)",
     "--right needs a file", Text(&RenderJob::right)},
    {"--image", "I", "", "--image needs a file", Text(&RenderJob::image)},
    {"--depth", "D", "a picture and its disparity as grey (0..255, larger = nearer)",
     "--depth needs a file", Text(&RenderJob::depthIn)},
    {"--width", "N", "output width in pixels (default 800)",
     "--width needs a whole number from 1 to 16384 (32768 for prints)",
     Whole(&RenderJob::W, 1, kMaxPosterSize)},
    {"--height", "N", "output height in pixels (default 480)",
     "--height needs a whole number from 1 to 16384 (32768 for prints)",
     Whole(&RenderJob::H, 1, kMaxPosterSize)},
    {"--pitch", "P", "lens pitch in sub-pixel columns (default 17.357)", "--pitch needs a number",
     Real(&RenderJob::P)},
    {"--views", "N", "number of views, odd, 3 to 255 (default 9); with --strip, 2 to 64",
     "--views needs a whole number",
     [](RenderJob& j, const std::string& v) {
         // viewsGiven is set only when the number parses, by short-circuit; this setter checks no
         // range.
         return ParseInt(v, &j.views) && (j.viewsGiven = true);
     }},
    {"--shift", "N", "shift step between views, 0 to 100000 (default 80)",
     "--shift needs a whole number from 0 to 100000", Whole(&RenderJob::shift, 0, kMaxShift)},
    {"--interlacer", "stable|bata|exact", "(default stable); exact: any screen, the options below",
     "--interlacer is stable, bata or exact",
     OneOf(&RenderJob::interlacer, {"stable", "bata", "exact"})},
    {"--slant", "S", "exact: lens slant, sub-pixel columns per row (default 1, -16 to 16)",
     "--slant needs a number", Exact("--slant", Real(&RenderJob::slant))},
    {"--phase", "F", "exact: where the lenses start, in sub-pixel columns (default 0)",
     "--phase needs a number", Exact("--phase", Real(&RenderJob::phase))},
    {"--subpixels", "rgb|bgr", "exact: the panel's sub-pixel order (default rgb)",
     "--subpixels is rgb or bgr",
     Exact("--subpixels",
           [](RenderJob& j, const std::string& v) {
               // Anything but "bgr" leaves the order rgb; a word other than rgb or bgr is then
               // refused.
               j.bgr = v == "bgr";
               return v == "rgb" || v == "bgr";
           })},
    {"--reverse-views", "", "exact: view 0 on the right of each lens", "",
     Exact("--reverse-views", Switch(&RenderJob::reverseViews))},
    {"--blend", "", "exact: mix the two views nearest each sub-pixel", "",
     Exact("--blend", Switch(&RenderJob::blend))},
    {"--view-image", "V", "exact: one view, left-most first; once per view (2 to 64, one size)",
     "--view-image needs a file",
     Exact("--view-image",
           [](RenderJob& j, const std::string& v) {
               // Each --view-image adds one file, so the count is the number of times the option
               // appears.
               if (int(j.viewImages.size()) == kMaxExactViews) {
                   // This message takes precedence over the row's refusal in ParseRenderOptions,
                   // so no ", not V" is added.
                   j.refusal =
                       "at most " + std::to_string(kMaxExactViews) + " --view-image pictures";
                   return false;
               }
               j.viewImages.push_back(v);
               return true;
           })},
    {"--strip", "S", "exact: the views side by side in one picture (with --views N)",
     "--strip needs a file", Exact("--strip", Text(&RenderJob::strip))},
    {"--dpi", "D",
     "print mode: the printer's dots per inch; whole pixels are\n"
     "interlaced and D is written into the file",
     "--dpi needs a number above 0, at most 100000",
     Real(&RenderJob::dpi, [](double v) { return v > 0 && v <= 100000; })},
    {"--lpi", "L", "print: the lens sheet's lenses per inch (pitch D / L pixels)",
     "--lpi needs a number above 0", Real(&RenderJob::lpi, Above0)},
    {"--size", "WxHin|WxHmm", "print: the output's size (6x4in, 150x100mm); or --width/--height",
     "--size needs WxHin or WxHmm", Text(&RenderJob::sizeText)},
    {"--lenses", "vertical|horizontal", "print: horizontal for flip prints (default vertical)",
     "--lenses is vertical or horizontal", OneOf(&RenderJob::lenses, {"vertical", "horizontal"})},
    {"--lpi-offset", "K", "print: the lenses start K lenses in (default 0)",
     "--lpi-offset needs a number of lenses, -1000000 to 1000000",
     Real(&RenderJob::lpiOffset, [](double v) { return !(std::fabs(v) > 1e6); })},
    {"--pitch-test", "A:B:S",
     "print: a pitch-test sheet instead of views, one labelled strip\n"
     "of a black and a white view for each LPI from A to B by S",
     "--pitch-test needs FROM:TO:STEP in LPI", Text(&RenderJob::pitchTest)},
    {"--compression", "none|lzw|deflate",
     "TIFF outputs' compression (default none); TIFF\n"
     "prints are 16 bits a channel when a view is",
     "--compression is none, lzw or deflate",
     OneOf(&RenderJob::compression, {"none", "lzw", "deflate"})},
    {"--png-level", "N",
     "print: the zlib level of PNG and deflate TIFF prints, 0 to 9\n"
     "(default 1: fast, a few % larger)",
     "--png-level needs a whole number from 0 to 9", Whole(&RenderJob::pngLevel, 0, 9)},
    {"--marks", "M",
     "print: a margin of M (the unit of --size) with lines at the\n"
     "lens boundaries and crop marks; the file grows by it\n"
     "(in print mode --slant is in pixels per row, default 0, and\n"
     "a stereo pair's views are 320 x 240, scaled to the print)",
     "--marks needs a margin above 0 (in the unit of --size)", Real(&RenderJob::marks, Above0)},
    {"--profile", "F",
     "exact with display profile F's screen and size (a name or a file);\n"
     "options given beside it take precedence",
     "--profile needs a name or a file",
     [](RenderJob& j, const std::string& v) { return !(j.profileName = v).empty(); }},
    {"--swap", "", "exchange left and right", "", Switch(&RenderJob::swap)},
    {"--depth-out", "F", "also write the disparity image (\"depth\")", "--depth-out needs a file",
     Text(&RenderJob::depthOut)},
    {"--depth-method", "bt|sgm",
     "\nhow a pair's depth is found: bt, the Birchfield search (default),\n"
     "or sgm, semi-global matching with every pixel answered",
     "--depth-method is bt or sgm",
     [](RenderJob& j, const std::string& v) { return ParseDepthMethod(v, &j.depthMethod); }},
    {"--depth-smooth", "", "filter the depth over the passes of --bench (still parts steady)", "",
     Switch(&RenderJob::depthSmooth)},
    {"--depth-view-out", "F", "also write the disparities in colour with a legend in pixels",
     "--depth-view-out needs a file", Text(&RenderJob::depthViewOut)},
    {"--views-out", "F", "also write the views side by side (\"display\")",
     "--views-out needs a file", Text(&RenderJob::viewsOut)},
    {"--work-out", "F", "also write the resampled views (\"lenti-work\")",
     "--work-out needs a file", Text(&RenderJob::workOut)},
    {"--bench", "N", "run the whole pass N times and print median milliseconds per stage",
     "--bench needs a whole number of at least 1", Whole(&RenderJob::bench, 1, 1000000)},
    {"--bands", "",
     "compute the output in bands of rows, as outputs above 1920 x 1240\n"
     "always are (up to 16384 x 16384, PNG only)",
     "", Switch(&RenderJob::bands)},
    {"-o", "OUT",
     "the output; the format follows the extension (.png .bmp .jpg .jpeg\n"
     ".gif .tif .tiff .ppm .pgm .webp; WebP is written lossless)",
     "-o needs a file", Text(&RenderJob::out)},
    {"--version", "", "the program's version", "", nullptr},
    {"--help", "", "this text", "", nullptr},
};

// The --help text: the head, then a line per row (a row without help
// joins the next), the help from column 25, continued lines under it.
std::string Usage() {
    // `names` gathers the names of rows that share one help line until a row with help is reached.
    std::string text = kUsageHead, names;
    for (const RenderOption& o : kOptions) {
        // The first name starts the line with two spaces; later ones on the same line are joined
        // by ", ".
        names += names.empty() ? "  " : ", ";
        names += std::string(o.name) + (*o.value ? std::string(" ") + o.value : "");
        // A row without help, such as --left L, waits for the next row, giving "  --left L,
        // --right R".
        if (!*o.help) continue;
        std::string help = o.help;
        // A help starting with a line break puts the names alone on their line and the help below
        // them, indented 24 spaces.
        if (help[0] == '\n') {
            names += "\n" + std::string(24, ' ');
            help.erase(0, 1);
        } else {
            // Names up to 22 characters are padded to 24, e.g. "  --left L, --right R" (21) gets 3
            // spaces; longer ones get two spaces and push the help right.
            names += names.size() <= 22 ? std::string(24 - names.size(), ' ') : "  ";
        }
        // After each line break, 24 spaces are inserted; the search then skips those 25 characters
        // so it never finds the same break again.
        for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 25)
            help.insert(at + 1, 24, ' ');
        text += names + help + "\n";
        names.clear();
    }
    return text;
}

// A linear scan with exact matching; nullptr means an unknown option.
const RenderOption* Find(const std::string& name) {
    for (const RenderOption& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

}  // namespace

// Every refusal goes to stderr with the program's prefix; 2 is the exit status a failed parse or
// run returns.
int Fail(const std::string& msg) {
    std::fprintf(stderr, "lenti3d-render: %s\n", msg.c_str());
    return 2;
}

// Returns 0 after --help or --version, 2 on the first refusal, and -1 when every argument was
// taken and the job should run.
int ParseRenderOptions(int argc, char** argv, RenderJob* job) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Only names are recorded, since a value is consumed by ++i below; an unknown argument is
        // recorded before the failure.
        job->given.insert(a);
        const RenderOption* o = Find(a);
        if (!o) return Fail("unknown option '" + a + "' (see --help)");
        // Handled as soon as it is reached: options before it were already set, and those after it
        // are never read.
        if (a == "--help") {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("lenti3d-render %s on %s\n", ORVANT_VERSION, ORVANT_BANNER);
            return 0;
        }
        std::string v;
        if (*o->value) {
            // A missing value gets the bare refusal, with no ", not V".
            if (i + 1 >= argc) return Fail(o->refusal);
            v = argv[++i];
        }
        // A setter's own message in job->refusal wins; otherwise the row's refusal is followed by
        // the shown value, e.g. "--pitch needs a number, not abc".
        if (!o->set(*job, v))
            return Fail(!job->refusal.empty() ? job->refusal
                                              : o->refusal + (", not " + ShownOptionValue(v)));
    }
    return -1;
}
