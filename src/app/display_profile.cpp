// Display profiles (display_profile.h): the text format through a table of
// keys, each with how its value is read and how it is bounded; the files
// in the profile directory.
#include "app/display_profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "pipeline/exact_interlacer.h"
#include "platform/safe_write.h"

namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr size_t kMaxLineBytes = 4096;
constexpr size_t kMaxNameBytes = 64;
constexpr size_t kMaxMonitorBytes = 256;
// A directory with more is not a person's collection of screens: the rest
// is left unread rather than read for minutes.
constexpr size_t kMaxProfiles = 1000;
constexpr std::string_view kExtension = ".profile";

// Text from a file shown in a message: bounded, one line, ASCII.
std::string Plain(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size() && i < 32; ++i) {
        const unsigned char c = static_cast<unsigned char>(v[i]);
        out += c >= 0x20 && c < 0x7F ? char(c) : '?';
    }
    return v.size() > 32 ? out + "..." : out;
}

std::string Shown(std::string_view v) {
    return "'" + Plain(v) + "'";
}

// Strict UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF) without control characters (C0, DEL, C1).
const char* TextFault(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return "holds a control character";
            ++i;
            continue;
        }
        int extra;
        unsigned cp, min;
        if ((c & 0xE0) == 0xC0)
            extra = 1, cp = c & 0x1Fu, min = 0x80;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, cp = c & 0x0Fu, min = 0x800;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, cp = c & 0x07u, min = 0x10000;
        else
            return "is not valid UTF-8";
        if (s.size() - i <= size_t(extra)) return "is not valid UTF-8";
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return "is not valid UTF-8";
            cp = (cp << 6) | (d & 0x3Fu);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return "is not valid UTF-8";
        if (cp >= 0x80 && cp <= 0x9F) return "holds a control character";
        i += size_t(extra) + 1;
    }
    return nullptr;
}

// Text a file can hold as a value and give back the same.
bool CheckText(std::string_view s, size_t maxBytes, std::string* why) {
    std::string fault;
    if (s.empty())
        fault = "is empty";
    else if (s.size() > maxBytes)
        fault = "is longer than " + std::to_string(maxBytes) + " bytes";
    else if (const char* f = TextFault(s))
        fault = f;
    else if (s.front() == ' ' || s.back() == ' ')
        fault = "starts or ends with a space";
    else
        return true;
    if (why) *why = fault;
    return false;
}

bool ReadInt(std::string_view v, int* out, std::string* why) {
    int n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec == std::errc::result_out_of_range && end == v.data() + v.size()) {
        *why = Shown(v) + " is out of range";
        return false;
    }
    if (ec != std::errc() || end != v.data() + v.size()) {
        *why = Shown(v) + " is not a whole number";
        return false;
    }
    *out = n;
    return true;
}

// Locale-free (a decimal comma locale must not change the file's meaning).
bool ReadReal(std::string_view v, double* out, std::string* why) {
    double d = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(d)) {
        *why = Shown(v) + " is not a number";
        return false;
    }
    *out = d;
    return true;
}

bool ReadChoice(std::string_view v, const char* no, const char* yes, bool* out, std::string* why) {
    if (v != no && v != yes) {
        *why = std::string("must be ") + no + " or " + yes + ", not " + Shown(v);
        return false;
    }
    *out = v == yes;
    return true;
}

// The shortest text that reads back as exactly `v`, without an exponent
// unless that would make it long (a person reads "1000000" better than
// "1e+06"; 5e-324 is better not written out).
std::string Number(double v) {
    char buf[400];  // room for every double in fixed notation
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr - buf > 24) r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

template <class T>
bool InRange(T v, T lo, T hi, std::string* why) {
    if (v >= lo && v <= hi) return true;  // false for NaN too
    if (why) *why = "must be from " + Number(lo) + " to " + Number(hi) + ", not " + Number(v);
    return false;
}

bool CheckPitch(const DisplayProfile& p, std::string* why) {
    if (!(p.pitch >= kMinExactPitch)) {
        if (why) *why = "must be at least " + Number(kMinExactPitch) + ", not " + Number(p.pitch);
        return false;
    }
    return true;
}

// Apart from the per-key bounds, as it needs the width: a lens at most as
// wide as the panel (three sub-pixel columns a pixel).
bool CheckPitchToWidth(const DisplayProfile& p, std::string* why) {
    if (p.pitch <= 3.0 * p.width) return true;
    if (why)
        *why = Number(p.pitch) + " is more than 3 x width (" + std::to_string(3LL * p.width) + ")";
    return false;
}

// One key: how its value is read into a profile, and how it is bounded
// (kept apart so a profile made in code is held to the same bounds).
struct Key {
    const char* name;
    bool required;
    bool (*read)(std::string_view v, DisplayProfile* p, std::string* why);
    bool (*check)(const DisplayProfile& p, std::string* why);
};

template <int DisplayProfile::*F>
bool ReadIntTo(std::string_view v, DisplayProfile* p, std::string* why) {
    return ReadInt(v, &(p->*F), why);
}
template <double DisplayProfile::*F>
bool ReadRealTo(std::string_view v, DisplayProfile* p, std::string* why) {
    return ReadReal(v, &(p->*F), why);
}
template <std::string DisplayProfile::*F>
bool ReadTextTo(std::string_view v, DisplayProfile* p, std::string*) {
    p->*F = std::string(v);
    return true;
}
// `no` stands for false, `yes` for true.
template <bool DisplayProfile::*F, const char* No, const char* Yes>
bool ReadChoiceTo(std::string_view v, DisplayProfile* p, std::string* why) {
    return ReadChoice(v, No, Yes, &(p->*F), why);
}
template <auto F, auto Lo, auto Hi>
bool Within(const DisplayProfile& p, std::string* why) {
    return InRange(p.*F, Lo, Hi, why);
}

bool CheckName(const DisplayProfile& p, std::string* why) {
    return ValidProfileName(p.name, why);
}

bool CheckMonitor(const DisplayProfile& p, std::string* why) {
    return p.monitor.empty() || CheckText(p.monitor, kMaxMonitorBytes, why);
}

constexpr char kNo[] = "no", kYes[] = "yes", kRgb[] = "rgb", kBgr[] = "bgr";
using P = DisplayProfile;

const Key kKeys[] = {
    {"name", true, ReadTextTo<&P::name>, CheckName},
    {"width", true, ReadIntTo<&P::width>, Within<&P::width, 1, kProfileMaxWidth>},
    {"height", true, ReadIntTo<&P::height>, Within<&P::height, 1, kProfileMaxHeight>},
    {"pitch", true, ReadRealTo<&P::pitch>, CheckPitch},
    {"slant", false, ReadRealTo<&P::slant>, Within<&P::slant, -kProfileMaxSlant, kProfileMaxSlant>},
    {"phase", false, ReadRealTo<&P::phase>, Within<&P::phase, -kProfileMaxPhase, kProfileMaxPhase>},
    {"views", true, ReadIntTo<&P::views>, Within<&P::views, kProfileMinViews, kProfileMaxViews>},
    {"subpixels", false, ReadChoiceTo<&P::bgr, kRgb, kBgr>, nullptr},
    {"reverse", false, ReadChoiceTo<&P::reverse, kNo, kYes>, nullptr},
    {"blend", false, ReadChoiceTo<&P::blend, kNo, kYes>, nullptr},
    {"monitor", false, ReadTextTo<&P::monitor>, CheckMonitor},
};
constexpr size_t kKeyCount = std::size(kKeys);

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string KeyList() {
    std::string out;
    for (const Key& k : kKeys) out += (out.empty() ? "" : ", ") + std::string(k.name);
    return out;
}

const Key* FindKey(std::string_view name) {
    for (const Key& k : kKeys)
        if (name == k.name) return &k;
    return nullptr;
}

// "line N: key: longer than ..." for a line over the limit; the key when
// the line starts with a known one.
std::string LongLineError(std::string_view line, size_t lineNo) {
    std::string out = "line " + std::to_string(lineNo) + ": ";
    const std::string_view head = line.substr(0, 64);
    if (const size_t eq = head.find('='); eq != std::string_view::npos)
        if (const Key* k = FindKey(Trim(head.substr(0, eq)))) out += std::string(k->name) + ": ";
    return out + "longer than " + std::to_string(kMaxLineBytes) + " bytes";
}

// The error for the first line of `text` over the limit, or "".
std::string LongLineIn(std::string_view text) {
    size_t lineNo = 1;
    for (size_t pos = 0; pos < text.size(); ++lineNo) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        if (nl - pos > kMaxLineBytes) return LongLineError(text.substr(pos, nl - pos), lineNo);
        pos = nl + 1;
    }
    return "";
}

// The file's bytes, at most the limit; a regular file only, and a FIFO or
// device is refused before it could block the read.
bool ReadProfileFile(const std::string& path, std::string* text, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "not a regular file";
        return false;
    }
    // One byte past the limit tells a file that is too long (it may grow
    // while it is read: the size from fstat is not trusted).
    std::string buf(kMaxFileBytes + 1, '\0');
    size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    buf.resize(got);
    if (got > kMaxFileBytes) {
        // A line too long is the likelier fault, and the one to name.
        *why = LongLineIn(buf);
        if (why->empty()) *why = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    *text = std::move(buf);
    return true;
}

std::string NoDirectory() {
    return "no place for display profiles: neither XDG_CONFIG_HOME nor HOME is set";
}

}  // namespace

bool ValidProfileName(const std::string& name, std::string* why) {
    std::string fault;
    if (!CheckText(name, kMaxNameBytes, &fault)) {
    } else if (name.find('/') != std::string::npos) {
        fault = "holds a '/'";
    } else if (name.front() == '.') {
        fault = "starts with '.'";
    } else {
        return true;
    }
    if (why) *why = fault;
    return false;
}

bool CheckDisplayProfile(const DisplayProfile& p, std::string* error) {
    std::string why;
    for (const Key& k : kKeys)
        if (k.check && !k.check(p, &why)) {
            if (error) *error = std::string(k.name) + ": " + why;
            return false;
        }
    if (!CheckPitchToWidth(p, &why)) {
        if (error) *error = "pitch: " + why;
        return false;
    }
    return true;
}

bool ParseDisplayProfile(std::string_view text, DisplayProfile* out, std::string* error) {
    DisplayProfile p;
    size_t seenOn[kKeyCount] = {};  // the line each key was given on, 0 if not yet
    size_t lineNo = 0;
    auto fail = [&](size_t line, std::string_view key, const std::string& why) {
        if (error) {
            *error = "line " + std::to_string(line) + ": ";
            if (!key.empty()) *error += std::string(key) + ": ";
            *error += why;
        }
        return false;
    };
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        if (line.size() > kMaxLineBytes) {
            if (error) *error = LongLineError(line, lineNo);
            return false;
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);  // an editor's BOM
        line = Trim(line);
        if (line.empty() || line.front() == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return fail(lineNo, "", Shown(line) + " is not of the form key = value");
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value = Trim(line.substr(eq + 1));
        const Key* found = FindKey(key);
        if (!found) return fail(lineNo, Plain(key), "unknown key (the keys are " + KeyList() + ")");
        size_t& seen = seenOn[size_t(found - kKeys)];
        if (seen)
            return fail(lineNo, key, "given twice (first on line " + std::to_string(seen) + ")");
        seen = lineNo;
        std::string why;
        if (value.empty()) return fail(lineNo, key, "has no value");
        if (!found->read(value, &p, &why) || (found->check && !found->check(p, &why)))
            return fail(lineNo, key, why);
    }
    const size_t last = std::max<size_t>(lineNo, 1);
    for (size_t k = 0; k < kKeyCount; ++k)
        if (kKeys[k].required && !seenOn[k])
            return fail(last, kKeys[k].name, "missing (it is required)");
    std::string why;
    if (!CheckPitchToWidth(p, &why))
        return fail(seenOn[size_t(FindKey("pitch") - kKeys)], "pitch", why);
    *out = std::move(p);
    return true;
}

std::string FormatDisplayProfile(const DisplayProfile& p) {
    std::string s = "# lenti3d display profile\n";
    s += "name = " + p.name + "\n";
    s += "width = " + std::to_string(p.width) + "\n";
    s += "height = " + std::to_string(p.height) + "\n";
    s += "pitch = " + Number(p.pitch) + "\n";
    s += "slant = " + Number(p.slant) + "\n";
    s += "phase = " + Number(p.phase) + "\n";
    s += "views = " + std::to_string(p.views) + "\n";
    s += std::string("subpixels = ") + (p.bgr ? "bgr" : "rgb") + "\n";
    s += std::string("reverse = ") + (p.reverse ? "yes" : "no") + "\n";
    s += std::string("blend = ") + (p.blend ? "yes" : "no") + "\n";
    if (!p.monitor.empty()) s += "monitor = " + p.monitor + "\n";
    return s;
}

std::string DisplayProfileDirectory() {
    // XDG base directories: a relative value is to be ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/lenti3d/displays";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/lenti3d/displays";
    return "";
}

bool SaveDisplayProfile(const DisplayProfile& p, std::string* error) {
    std::string why;
    if (!CheckDisplayProfile(p, &why)) {
        if (error) *error = "display profile not saved: " + why;
        return false;
    }
    const std::string dir = DisplayProfileDirectory();
    if (dir.empty()) {
        if (error) *error = NoDirectory();
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        if (error) *error = dir + ": " + ec.message();
        return false;
    }
    const std::string path = dir + "/" + p.name + std::string(kExtension);
    const std::string text = FormatDisplayProfile(p);
    const bool ok = plat::writeFileSafely(
        path,
        [&](std::FILE* f, const std::string&, std::string* w) {
            if (std::fwrite(text.data(), 1, text.size(), f) == text.size()) return true;
            *w = std::strerror(errno);
            return false;
        },
        &why);
    if (!ok && error) *error = why;  // the writer's reason names the file
    return ok;
}

std::string DisplayProfileLinkQuestion(const std::string& name) {
    const std::string dir = DisplayProfileDirectory();
    if (dir.empty() || !ValidProfileName(name, nullptr)) return "";
    const std::string path = dir + "/" + name + std::string(kExtension);
    std::string target;
    struct stat st {};
    if (!plat::resolveWriteTarget(path, &target, nullptr) || target == path ||
        ::stat(target.c_str(), &st) != 0)
        return "";
    // Names whole (a question must name the file), control characters as '?'.
    auto named = [](std::string v) {
        for (char& c : v)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        return v;
    };
    // What the link leads to: its name when it stays in the profiles' folder.
    const size_t slash = target.rfind('/');
    const std::string to =
        target.substr(0, slash) == dir ? named(target.substr(slash + 1)) : named(target);
    return named(name) + std::string(kExtension) + " leads to " + to + ": replace " + to + "?";
}

bool LoadDisplayProfile(const std::string& nameOrPath, DisplayProfile* out, std::string* error) {
    const bool byName = nameOrPath.find('/') == std::string::npos;
    std::string path = nameOrPath, why;
    if (byName) {
        if (!ValidProfileName(nameOrPath, &why)) {
            if (error) *error = "display profile " + Shown(nameOrPath) + ": the name " + why;
            return false;
        }
        const std::string dir = DisplayProfileDirectory();
        if (dir.empty()) {
            if (error) *error = NoDirectory();
            return false;
        }
        path = dir + "/" + nameOrPath + std::string(kExtension);
    }
    std::string text;
    DisplayProfile p;
    if (!ReadProfileFile(path, &text, &why) || !ParseDisplayProfile(text, &p, &why)) {
        if (error) *error = path + ": " + why;
        return false;
    }
    // Saving writes a profile under its name: one found under another name
    // would be saved beside itself.
    if (byName && p.name != nameOrPath) {
        if (error)
            *error = path + ": name: the profile is called '" + p.name + "'; its file must be '" +
                     p.name + std::string(kExtension) + "'";
        return false;
    }
    *out = std::move(p);
    return true;
}

std::vector<DisplayProfile> LoadAllDisplayProfiles(std::vector<std::string>* problems) {
    std::vector<DisplayProfile> out;
    auto problem = [&](std::string s) {
        if (problems) problems->push_back(std::move(s));
    };
    const std::string dir = DisplayProfileDirectory();
    if (dir.empty()) {
        problem(NoDirectory());
        return out;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d) {
        if (errno != ENOENT) problem(dir + ": " + std::strerror(errno));
        return out;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view n = e->d_name;
        // Hidden files are no profiles (the safe writer's temporaries among them).
        if (n.size() > kExtension.size() && n.front() != '.' && n.ends_with(kExtension))
            names.emplace_back(n.substr(0, n.size() - kExtension.size()));
    }
    std::sort(names.begin(), names.end());
    if (names.size() > kMaxProfiles) {
        problem(dir + ": more than " + std::to_string(kMaxProfiles) + " profiles; only the first " +
                std::to_string(kMaxProfiles) + " are read");
        names.resize(kMaxProfiles);
    }
    for (const std::string& name : names) {
        std::string why;
        DisplayProfile p;
        if (!ValidProfileName(name, &why))
            problem(dir + "/" + Plain(name) + std::string(kExtension) + ": the file's name " + why);
        else if (!LoadDisplayProfile(name, &p, &why))
            problem(why);
        else
            out.push_back(std::move(p));
    }
    return out;
}

const DisplayProfile* ProfileForMonitor(const std::vector<DisplayProfile>& profiles,
                                        const std::string& monitorIdentity) {
    if (monitorIdentity.empty()) return nullptr;
    for (const DisplayProfile& p : profiles)
        if (p.monitor == monitorIdentity) return &p;
    return nullptr;
}
