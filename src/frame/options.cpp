// The framework's command-line options: their table, their reading and
// the way a refused value is shown.
#include "frame/options.h"

#include "orvant/frame.h"
#include "platform/picture_budget.h"
#include "platform/printable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {
// Describes one option added through ORV_AddOption. An empty valueName makes it a flag that takes
// no value. The handler returns null to accept, or a reason that ParseOptions puts after the
// option in its error line.
struct AppOption {
    std::string name, valueName, help;
    const char* (*handler)(const char* value);
};
// Options are kept in the order they were added, which is the order --help lists them in.
std::vector<AppOption>& appOptions() {
    static std::vector<AppOption> o;
    return o;
}

// The application's options as --help lists them, help aligned with the rest.
std::string AppOptionsHelp() {
    // Each entry starts "  --name" or "  --name=VALUE" and is padded to column 22, where the
    // framework's own help text also starts. For example, "  --size=N" (10 characters) gets 12
    // spaces. An entry of 22 characters or more puts its help on the next line instead, indented
    // 22 spaces.
    std::string out;
    for (const AppOption& o : appOptions()) {
        std::string left = "  --" + o.name + (o.valueName.empty() ? "" : "=" + o.valueName);
        if (left.size() < 22)
            left.resize(22, ' ');
        else
            left += "\n" + std::string(22, ' ');
        out += left + o.help + "\n";
    }
    return out;
}

// Matches the name exactly, without the leading dashes and without any "=VALUE".
const AppOption* FindAppOption(const std::string& name) {
    for (const AppOption& o : appOptions())
        if (o.name == name) return &o;
    return nullptr;
}
}  // namespace

int ORV_AddOption(const char* name, const char* valueName, const char* help,
                  const char* (*handler)(const char* value)) {
    // Returns 1 when the name is null or empty, the handler is null, or the name is already added.
    // Returns 0 once the option is stored.
    if (!name || !*name || !handler || FindAppOption(name)) return 1;
    // Only lowercase letters, digits and '-' are allowed, so a name can never contain the '=' that
    // ParseOptions splits on.
    for (const char* c = name; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '-')) return 1;
    appOptions().push_back({name, valueName ? valueName : "", help ? help : "", handler});
    return 0;
}

std::string ProgramName(int argc, char** argv) {
    // Without a usable argv[0] the messages use the prefix "orvant". Otherwise everything up to
    // the last '/' is dropped, so "/usr/local/bin/tool" gives "tool".
    if (argc < 1 || !argv[0] || !*argv[0]) return "orvant";
    const std::string path = argv[0];
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The framework's options that take a value, and what each takes.
struct FrameworkOption {
    const char* name;
    const char* takes;
};
// Lists only the framework options that need a value. "takes" ends the "needs ..." error line.
// --left-camera and --right-camera are parsed separately and are not in this table.
constexpr FrameworkOption kFrameworkOptions[] = {
    {"--backend", "x11 or headless"},
    {"--cameras", "auto, v4l2, demo or files:LEFT,RIGHT"},
    {"--run-for", "a whole number of seconds from 1 to 86400"},
    {"--save-windows", "a directory"},
    {"--picture-budget-mb", "a whole number of MB from 16 to 1048576"},
};

const FrameworkOption* FindFrameworkOption(const std::string& name) {
    for (const FrameworkOption& o : kFrameworkOptions)
        if (name == o.name) return &o;
    return nullptr;
}

}  // namespace

std::string ShownOptionValue(const std::string& v) {
    // printableText cuts the shown text at 120. The test for control characters looks at the same
    // first 120 bytes, so quotes are added only when an escape can actually appear.
    constexpr size_t kShown = 120;
    const std::string out = plat::printableText(v, kShown, plat::Unprintable::Escape);
    // Escapes make it a word to quote, as spaces and quotes do.
    const std::string_view shown = std::string_view(v).substr(0, kShown);
    const bool escaped = std::any_of(shown.begin(), shown.end(),
                                     [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    // An empty value is shown as '' so the refusal still shows where the value was.
    const bool quote = v.empty() || escaped || v.find_first_of(" \t'\"") != std::string::npos;
    return quote ? "'" + out + "'" : out;
}

ProgramOptions& programOptions() {
    static ProgramOptions o;
    return o;
}

std::string OptionsHelp(const std::string& program) {
    // The padding lines up the second usage line under the first one's options, past "usage: " and
    // the program name.
    const std::string pad(program.size(), ' ');
    return "usage: " + program +
           " [--backend=x11|headless] [--cameras=auto|v4l2|demo|files:LEFT,RIGHT]\n"
           "       " +
           pad +
           " [--left-camera=FILE --right-camera=FILE] [--run-for=SECONDS [--save-windows=DIR]]\n"
           "\n"
           "  --backend=x11       show the windows on the X display named by DISPLAY\n"
           "  --backend=headless  run without a display (virtual 1280 x 1024 screen)\n"
           "                      default: x11 when DISPLAY is set, else headless\n"
           "  --cameras=auto      V4L2 cameras when one is present, else the demo rig (default)\n"
           "  --cameras=v4l2      the V4L2 cameras /dev/video*\n"
           "  --cameras=demo      the built-in demo stereo rig\n"
           "  --cameras=files:LEFT,RIGHT  two image files as the left and right camera\n"
           "  --left-camera=FILE, --right-camera=FILE\n"
           "                      the same, for names with a comma (give both; also as\n"
           "                      --left-camera FILE --right-camera FILE)\n"
           "  --run-for=SECONDS   end by itself after SECONDS (1 to 86400), as Exit does\n"
           "  --save-windows=DIR  with --run-for: first write the program's images as PNG\n"
           "                      files into DIR (made if missing)\n"
           "  --picture-budget-mb=N\n"
           "                      pictures loaded, pasted, dropped or made by hand are\n"
           "                      refused past N MB of pictures in memory (16 to 1048576;\n"
           "                      default: a quarter of the memory, at most 4096)\n" +
           AppOptionsHelp() +
           "  --version           the program's version\n"
           "  --help              this text\n";
}

// Options are built up in a local copy. *out and the picture budget are set only when the result
// is Run, so an Error, Help or Version leaves both untouched.
OptionsResult ParseOptions(int argc, char** argv, ProgramOptions* out, std::string* message) {
    ProgramOptions o;
    const std::string me = ProgramName(argc, argv);
    bool camerasGiven = false;
    std::string left, right;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Arguments are read left to right, and the first decisive one wins. "--bogus --help"
        // gives Error, while "--help --bogus" gives Help.
        if (a == "--help" || a == "-h") return OptionsResult::Help;
        if (a == "--version") return OptionsResult::Version;
        // --left-camera / --right-camera: the file's name whole, commas and all.
        if (a == "--left-camera" || a == "--right-camera" || a.rfind("--left-camera=", 0) == 0 ||
            a.rfind("--right-camera=", 0) == 0) {
            const bool isLeft = a.rfind("--left-camera", 0) == 0;
            // For the bare form, eq is npos, so a.substr(0, eq) below names the whole argument in
            // the error line.
            const size_t eq = a.find('=');
            std::string file;
            if (eq != std::string::npos) {
                file = a.substr(eq + 1);
            } else if (i + 1 < argc) {
                // The next argument is taken as the file name whatever it looks like. In
                // "--left-camera --right-camera=b", the file is "--right-camera=b".
                file = argv[++i];
            }
            if (file.empty()) {
                *message = me + ": " + a.substr(0, eq) + " needs a file name";
                return OptionsResult::Error;
            }
            (isLeft ? left : right) = file;
            continue;
        }
        // The application's own options: --name, or --name=VALUE / --name VALUE.
        if (a.rfind("--", 0) == 0) {
            const size_t eq = a.find('=');
            // The name is the text between "--" and '='. "--size=4" has eq 6 and looks up
            // substr(2, 4), which is "size". Application options are looked up before the
            // framework's table.
            if (const AppOption* opt = FindAppOption(
                    a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2))) {
                std::string value;
                if (!opt->valueName.empty()) {
                    if (eq != std::string::npos)
                        value = a.substr(eq + 1);
                    else if (i + 1 < argc)
                        value = argv[++i];
                    // "--size=" and a bare "--size" given as the last argument are both refused
                    // here, because an empty value counts as missing.
                    if (value.empty()) {
                        *message = me + ": --" + opt->name + " needs " + opt->valueName;
                        return OptionsResult::Error;
                    }
                } else if (eq != std::string::npos) {
                    *message = me + ": --" + opt->name + " takes no value";
                    return OptionsResult::Error;
                }
                // A flag's handler gets nullptr, and a valued option's handler gets the text after
                // '=' or the next argument.
                if (const char* why =
                        opt->handler(opt->valueName.empty() ? nullptr : value.c_str())) {
                    *message = me + ": --" + opt->name +
                               (opt->valueName.empty() ? "" : "=" + ShownOptionValue(value)) +
                               ": " + why;
                    return OptionsResult::Error;
                }
                continue;
            }
        }
        // The framework's own options, --name=VALUE or --name VALUE: a known
        // name with a value it does not take is refused as such.
        std::string name = a, value;
        bool hasValue = false;
        // Only arguments starting with "--" are split at the first '='. Any other word stays whole
        // as the name and is reported below as an unknown option.
        if (const size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        const FrameworkOption* fo = FindFrameworkOption(name);
        // A bare known name takes the next argument as its value, even one beginning with "--".
        // "--backend --cameras=demo" is refused as a backend value.
        if (fo && !hasValue && i + 1 < argc) {
            value = argv[++i];
            hasValue = true;
        }
        // Reached with "--backend=" or with a bare name as the last argument.
        if (fo && value.empty()) {
            *message = me + ": " + name + " needs " + fo->takes;
            return OptionsResult::Error;
        }
        auto refuse = [&](const std::string& why) {
            *message = me + ": " + name + "=" + ShownOptionValue(value) + ": " + why;
            return OptionsResult::Error;
        };
        if (name == "--backend") {
            if (value == "x11")
                o.backend = plat::BackendKind::X11;
            else if (value == "headless")
                o.backend = plat::BackendKind::Headless;
            else
                return refuse("it is x11 or headless");
        } else if (name == "--cameras") {
            // A later --cameras replaces an earlier choice.
            if (value == "auto" || value == "v4l2" || value == "demo") {
                o.cameras = value;
            } else if (value.rfind("files:", 0) == 0) {
                const std::string list = value.substr(std::strlen("files:"));
                const size_t comma = list.find(',');
                // Only the first comma splits the list, and both sides must be non-empty.
                // "files:a,b,c" gives left "a" and right "b,c", while "files:a," and "files:,b"
                // are refused.
                if (comma == std::string::npos || comma == 0 || comma + 1 >= list.size()) {
                    *message = me + ": --cameras=files: needs two files, as files:LEFT,RIGHT";
                    return OptionsResult::Error;
                }
                o.cameras = "files";
                o.leftFile = list.substr(0, comma);
                o.rightFile = list.substr(comma + 1);
            } else {
                return refuse("it is auto, v4l2, demo or files:LEFT,RIGHT");
            }
            camerasGiven = true;
        } else if (name == "--run-for") {
            char* end = nullptr;
            // *end must be the terminating null, so "10s" is refused. strtol still accepts leading
            // spaces and a '+'.
            const long n = std::strtol(value.c_str(), &end, 10);
            if (*end || n < 1 || n > 86400)
                return refuse("it is a whole number of seconds from 1 to 86400");
            o.runForSeconds = int(n);
        } else if (name == "--picture-budget-mb") {
            char* end = nullptr;
            // strtoll reads the value as long long before the range check. After the check it fits
            // an int: 1048576 is the largest allowed.
            const long long n = std::strtoll(value.c_str(), &end, 10);
            if (*end || n < 16 || n > 1048576)
                return refuse("it is a whole number of MB from 16 to 1048576");
            o.pictureBudgetMb = int(n);
        } else if (name == "--save-windows") {
            // The directory is stored as given. It is not checked or created here.
            o.saveDirectory = value;
        } else {
            *message = me + ": unknown option '" + a + "' (see " + me + " --help)";
            return OptionsResult::Error;
        }
    }
    // --left-camera and --right-camera together stand for --cameras=files, so mixing them with
    // --cameras is refused.
    if (!left.empty() || !right.empty()) {
        if (left.empty() || right.empty()) {
            *message = me + ": give both --left-camera and --right-camera";
            return OptionsResult::Error;
        }
        if (camerasGiven) {
            *message = me +
                       ": --left-camera and --right-camera choose the cameras themselves; "
                       "leave out --cameras=";
            return OptionsResult::Error;
        }
        o.cameras = "files";
        o.leftFile = left;
        o.rightFile = right;
    }
    // Checked after the loop, so --save-windows may come before or after --run-for.
    if (!o.saveDirectory.empty() && o.runForSeconds == 0) {
        *message =
            me + ": --save-windows= writes its files at the end that --run-for= sets; give both";
        return OptionsResult::Error;
    }
    *out = o;
    // Shifting by 20 turns MB into bytes, so 16 gives 16777216. The cast to int64_t comes first
    // because 1048576 << 20 is 2^40, which is beyond int. With no --picture-budget-mb, 0 is
    // passed.
    plat::setPictureBudgetBytes(int64_t(o.pictureBudgetMb) << 20);  // 0: the default
    return OptionsResult::Run;
}
