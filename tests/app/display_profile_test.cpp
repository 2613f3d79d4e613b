/*
 * Checks the app's display-profile code through its public functions: monitor identities made from
 * EDID bytes and from the platform's monitor list, the key = value text that ParseDisplayProfile
 * reads and FormatDisplayProfile writes, the bounds that CheckDisplayProfile and ValidProfileName
 * hold, and the lookup of a profile by monitor. The file tests run in DisplayProfileFiles. Its
 * SetUp saves XDG_CONFIG_HOME and HOME, then points XDG_CONFIG_HOME at a fresh temporary folder.
 * Its TearDown restores both and deletes the folder. Saves and loads therefore land in <that
 * folder>/lenti3d/displays/<name>.profile.
 */
#include "app/display_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "support/headless.h"

namespace fs = std::filesystem;

namespace {

// ---- monitor identities from EDID bytes -------------------------------------

std::vector<unsigned char> Edid(unsigned char m0, unsigned char m1, std::vector<unsigned char> rest,
                                size_t size = 128) {
    // Every byte starts at 0. The standard 8-byte EDID header goes first, then the maker code in
    // bytes 8 and 9 with the high byte first, then `rest` from byte 10 on, cut off at the end of
    // the block. With size 8 the block is the header alone and the maker bytes are not written.
    std::vector<unsigned char> b(size, 0);
    const unsigned char head[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(head), std::end(head), b.begin());
    if (size > 9) b[8] = m0, b[9] = m1;
    for (size_t i = 0; i < rest.size() && 10 + i < size; ++i) b[10 + i] = rest[i];
    return b;
}

// The expectations show that bytes 10 and 11 are the product code and bytes 12 to 15 the serial,
// each read low byte first. So {0x34, 0x12} prints as 1234 and {0x78, 0x56, 0x00, 0x00} as
// 00005678. Any refused block gives the empty string rather than an error.
TEST(MonitorIdentity, FromEdidBytes) {
    // "ABC" = 00001 00010 00011 = 0x0443; "ZZZ" = 11010 x 3 = 0x6B5A.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* identity;
    };
    // badLast starts as a copy of the good block, so each of the two differs from an accepted
    // block in one header byte only.
    std::vector<unsigned char> badFirst = Edid(0x04, 0x43, {}), badLast = badFirst;
    badFirst[0] = 0x01;
    badLast[7] = 0xFF;
    // A maker code is three 5-bit letters with 1 for A. 0x6F5A is 0 11011 11010 11010, so its
    // first letter is 27, past Z. 0x8443 differs from the good 0x0443 only in bit 15, which must
    // be clear. A 256-byte block is accepted and gives a zero product and serial, like a 128-byte
    // one.
    const Case cases[] = {
        {"maker, product and serial", Edid(0x04, 0x43, {0x34, 0x12, 0x78, 0x56, 0x00, 0x00}),
         "edid:ABC-1234-00005678"},
        {"every bit set", Edid(0x6B, 0x5A, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         "edid:ZZZ-FFFF-FFFFFFFF"},
        {"byte order of the serial", Edid(0x04, 0x43, {0x01, 0x00, 0x01, 0x02, 0x03, 0x04}),
         "edid:ABC-0001-04030201"},
        {"an extension block after the base", Edid(0x04, 0x43, {}, 256), "edid:ABC-0000-00000000"},
        {"header's first byte wrong", badFirst, ""},
        {"header's last byte wrong", badLast, ""},
        {"127 bytes", Edid(0x04, 0x43, {}, 127), ""},
        {"only the header", Edid(0x04, 0x43, {}, 8), ""},
        {"maker code 0", Edid(0x00, 0x00, {}), ""},
        {"a letter past Z (27)", Edid(0x6F, 0x5A, {}), ""},
        {"the maker's top bit set", Edid(0x84, 0x43, {}), ""},
    };
    // Each failure prints its case's description beside the two strings.
    for (const Case& c : cases)
        EXPECT_EQ(plat::edidIdentity(c.bytes.data(), c.bytes.size()), c.identity) << c.what;
    // A null pointer with size 0 is refused the same way as a block that is too short.
    EXPECT_EQ(plat::edidIdentity(nullptr, 0), "");
}

// The platform's list on the headless backend: one monitor, the screen.
class HeadlessMonitors : public testing_support::HeadlessTest {};

// The headless backend reports a single monitor under the identity "headless": the whole 1280 x
// 1024 screen at the origin. backend()->monitors() must list the same area that monitorList gives.
TEST_F(HeadlessMonitors, OneNamedHeadless) {
    const std::vector<plat::MonitorInfo> ms = plat::monitorList();
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_EQ(ms[0].identity, "headless");
    EXPECT_EQ(ms[0].area, (plat::Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(plat::backend()->monitors(), std::vector<plat::Rect>{ms[0].area});
    // Off the screen: the nearest monitor, the only one.
    for (plat::Point p : {plat::Point{0, 0}, {1279, 1023}, {-5000, 20}, {640, 99999}})
        EXPECT_EQ(plat::monitorIdentityAt(p), "headless") << p.x << "," << p.y;
    // After shutdown the list is empty, and even a point on the former screen has no identity.
    // initialize then starts the headless backend again, and the test stops with its error text if
    // that fails.
    plat::shutdown();
    EXPECT_TRUE(plat::monitorList().empty());
    EXPECT_EQ(plat::monitorIdentityAt({0, 0}), "");
    std::string err;
    ASSERT_TRUE(plat::initialize(plat::BackendKind::Headless, &err)) << err;
}

// ---- the text format -----------------------------------------------------------

const char kMinimal[] = "name = Desk\nwidth = 1920\nheight = 1080\npitch = 10.5\nviews = 8\n";

// Only the five required keys are given, so every other field shows its default: slant 1, phase 0,
// the three flags off and no monitor.
TEST(DisplayProfileParse, GoodTextsAndDefaults) {
    DisplayProfile p;
    std::string error;
    ASSERT_TRUE(ParseDisplayProfile(kMinimal, &p, &error)) << error;
    EXPECT_EQ(p.name, "Desk");
    EXPECT_EQ(p.width, 1920);
    EXPECT_EQ(p.height, 1080);
    EXPECT_EQ(p.pitch, 10.5);
    EXPECT_EQ(p.views, 8);
    EXPECT_EQ(p.slant, 1);
    EXPECT_EQ(p.phase, 0);
    EXPECT_FALSE(p.bgr);
    EXPECT_FALSE(p.reverse);
    EXPECT_FALSE(p.blend);
    EXPECT_EQ(p.monitor, "");

    // Everything a person may write around the values: comments, blank
    // lines, tabs, CR LF, an editor's byte order mark, any key order.
    const char full[] =
        "\xEF\xBB\xBF# my panel\r\n"
        "\r\n"
        "  pitch=300\r\n"
        "\tname\t=\t\xC3\x89"
        "cran #2 \r\n"
        "width = 100\n"
        "height = 4320\n"
        "   # indented comment\n"
        "slant = -16\n"
        "phase = -1e6\n"
        "views = 64\n"
        "subpixels = bgr\n"
        "reverse = yes\n"
        "blend = yes\n"
        "monitor = monitor:Left side";  // no line end at the end
    // The same p is parsed into again. Every key is given in this text, so each field checked
    // below comes from it and none is left over from kMinimal.
    ASSERT_TRUE(ParseDisplayProfile(full, &p, &error)) << error;
    // Blanks and tabs around the key, the '=' and the value are trimmed, and the CR of a CR LF
    // ending is dropped. A '#' inside a value belongs to the value.
    EXPECT_EQ(p.name,
              "\xC3\x89"
              "cran #2");
    EXPECT_EQ(p.width, 100);
    EXPECT_EQ(p.height, 4320);
    // A pitch equal to 3 x width is still taken. The 5760.5 case below, against width 1920, goes
    // just past that bound.
    EXPECT_EQ(p.pitch, 300);  // exactly 3 x width
    EXPECT_EQ(p.slant, -16);
    EXPECT_EQ(p.phase, -1e6);
    EXPECT_EQ(p.views, 64);
    EXPECT_TRUE(p.bgr);
    EXPECT_TRUE(p.reverse);
    EXPECT_TRUE(p.blend);
    // The last line has no line end and is still read whole, inner space included.
    EXPECT_EQ(p.monitor, "monitor:Left side");
}

// Each message starts "line N: key:". On any refusal the output profile must come back exactly as
// it went in.
TEST(DisplayProfileParse, RefusedWithLineAndKey) {
    // kMinimal's lines: 1 name, 2 width, 3 height, 4 pitch, 5 views; each
    // case adds lines after them (from line 6) or replaces one.
    auto with = [](const std::string& extra) { return std::string(kMinimal) + extra; };
    auto replacing = [](int line, const std::string& text) {
        std::string out;
        std::string_view rest = kMinimal;
        for (int n = 1; !rest.empty(); ++n) {
            const size_t nl = rest.find('\n');
            if (n != line)
                out += std::string(rest.substr(0, nl + 1));
            else if (!text.empty())
                out += text + "\n";
            rest.remove_prefix(nl + 1);
        }
        return out;
    };
    // One megabyte with no line end, far over the 4096-byte line limit. It is used both as a value
    // and as a line of its own.
    const std::string mega(1 << 20, 'x');
    struct Case {
        std::string text;
        std::string error;  // the message starts with this
    };
    const Case cases[] = {
        // bounds
        {replacing(4, "pitch = 0"), "line 4: pitch: must be at least 0.001"},
        {replacing(4, "pitch = 1e-9"), "line 4: pitch: must be at least 0.001"},
        {replacing(4, "pitch = -2.5"), "line 4: pitch: must be at least 0.001"},
        {replacing(4, "pitch = 5760.5"), "line 4: pitch: 5760.5 is more than 3 x width (5760)"},
        {"pitch = 400\nname = a\nwidth = 100\nheight = 1\nviews = 2\n",
         "line 1: pitch: 400 is more than 3 x width"},
        {with("slant = 16.5\n"), "line 6: slant: must be from -16 to 16, not 16.5"},
        {with("slant = -17\n"), "line 6: slant: must be from -16 to 16"},
        {with("phase = 1000001\n"), "line 6: phase: must be from -1000000 to 1000000"},
        {replacing(5, "views = 1"), "line 5: views: must be from 2 to 64, not 1"},
        {replacing(5, "views = 65"), "line 5: views: must be from 2 to 64, not 65"},
        {replacing(2, "width = 7681"), "line 2: width: must be from 1 to 7680, not 7681"},
        {replacing(2, "width = 0"), "line 2: width: must be from 1 to 7680"},
        {replacing(3, "height = 4321"), "line 3: height: must be from 1 to 4320"},
        {replacing(2, "width = 99999999999"), "line 2: width: '99999999999' is out of range"},
        // numbers that are not (wholly) numbers
        {replacing(4, "pitch = NaN"), "line 4: pitch: 'NaN' is not a number"},
        {replacing(4, "pitch = nan"), "line 4: pitch: 'nan' is not a number"},
        {replacing(4, "pitch = inf"), "line 4: pitch: 'inf' is not a number"},
        {with("slant = -infinity\n"), "line 6: slant: '-infinity' is not a number"},
        {with("phase = 1e400\n"), "line 6: phase: '1e400' is not a number"},
        {replacing(4, "pitch = 12abc"), "line 4: pitch: '12abc' is not a number"},
        {replacing(4, "pitch = 0x10"), "line 4: pitch: '0x10' is not a number"},
        {replacing(4, "pitch = 1,5"), "line 4: pitch: '1,5' is not a number"},
        {replacing(2, "width = 12abc"), "line 2: width: '12abc' is not a whole number"},
        {replacing(2, "width = 1920.0"), "line 2: width: '1920.0' is not a whole number"},
        {replacing(2, "width = 19 20"), "line 2: width: '19 20' is not a whole number"},
        {replacing(5, "views = +8"), "line 5: views: '+8' is not a whole number"},
        {replacing(5, "views ="), "line 5: views: has no value"},
        // choices
        {with("subpixels = RGB\n"), "line 6: subpixels: must be rgb or bgr, not 'RGB'"},
        {with("reverse = true\n"), "line 6: reverse: must be no or yes"},
        {with("blend = 1\n"), "line 6: blend: must be no or yes"},
        // names and texts
        {replacing(1, "name = a\xC3("), "line 1: name: is not valid UTF-8"},
        {replacing(1, "name = \xC0\xAF"), "line 1: name: is not valid UTF-8"},      // overlong '/'
        {replacing(1, "name = \xED\xA0\x80"), "line 1: name: is not valid UTF-8"},  // a surrogate
        {replacing(1, "name = \xF4\x90\x80\x80"),
         "line 1: name: is not valid UTF-8"},  // above U+10FFFF
        {replacing(1, "name = a\xFF"), "line 1: name: is not valid UTF-8"},
        {replacing(1, "name = a\x01z"), "line 1: name: holds a control character"},
        {replacing(1, "name = a\xC2\x85z"), "line 1: name: holds a control character"},  // C1
        {replacing(1, "name = a/b"), "line 1: name: holds a '/'"},
        {replacing(1, "name = .."), "line 1: name: starts with '.'"},
        {replacing(1, "name = ."), "line 1: name: starts with '.'"},
        {replacing(1, "name = .hidden"), "line 1: name: starts with '.'"},
        {replacing(1, "name = " + std::string(65, 'n')), "line 1: name: is longer than 64 bytes"},
        {with("monitor = a\tb\n"), "line 6: monitor: holds a control character"},
        {with("monitor = " + std::string(257, 'm') + "\n"),
         "line 6: monitor: is longer than 256 bytes"},
        // lines
        {with("colour = red\n"), "line 6: colour: unknown key (the keys are name, width,"},
        {with("Width = 5\n"), "line 6: Width: unknown key"},
        {with("width = 1920\n"), "line 6: width: given twice (first on line 2)"},
        {with("# fine\njust words\n"), "line 7: 'just words' is not of the form key = value"},
        {with("name = " + mega + "\n"), "line 6: name: longer than 4096 bytes"},
        {with(mega), "line 6: longer than 4096 bytes"},
        // keys missing: named at the last line
        {replacing(1, ""), "line 4: name: missing (it is required)"},
        {replacing(2, ""), "line 4: width: missing"},
        {replacing(3, ""), "line 4: height: missing"},
        {replacing(4, ""), "line 4: pitch: missing"},
        {replacing(5, ""), "line 4: views: missing"},
        {"", "line 1: name: missing"},
    };
    // The sentinel marks p before each parse. Its name and views must survive, and width must stay
    // at the default 0. So a refusal writes nothing into p, not even the keys read before the bad
    // line.
    DisplayProfile sentinel;
    sentinel.name = "untouched";
    // Views is set to 33, a value no case parses, so seeing it after a refusal shows that p was
    // not assigned.
    sentinel.views = 33;
    for (const Case& c : cases) {
        DisplayProfile p = sentinel;
        std::string error;
        // The megabyte cases are cut to 200 characters so that a failure message stays readable.
        const std::string shown = c.text.size() > 200 ? c.text.substr(0, 200) + "..." : c.text;
        EXPECT_FALSE(ParseDisplayProfile(c.text, &p, &error)) << shown;
        // Only the start of the message is compared; the text after it may say more.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << shown;
        EXPECT_EQ(p.name, "untouched") << shown;
        EXPECT_EQ(p.views, 33) << shown;
        EXPECT_EQ(p.width, 0) << shown;
    }
}

// FormatDisplayProfile's text must parse back to identical values, and formatting the result again
// must give the same text. So the text form is fixed after one pass.
TEST(DisplayProfileParse, FormatParsesBackToTheSameValues) {
    DisplayProfile a;
    a.name = "Desk";
    a.width = 3840, a.height = 2160, a.pitch = 19.5, a.views = 8;
    DisplayProfile b = a;
    b.name = "\xE6\x97\xA5\xE6\x9C\xAC # two";
    // 0.1 + 0.2 is not the double nearest 0.3, so the text must carry enough digits to name this
    // exact double.
    b.pitch = 0.1 + 0.2;  // no short decimal form
    b.slant = -1.0 / 3;
    // This value lies just inside the phase bound and has more significant digits than a short
    // decimal gives.
    b.phase = -999999.9999999999;
    b.bgr = b.reverse = b.blend = true;
    b.monitor = "edid:ABC-1234-00005678";
    DisplayProfile c = a;
    c.width = 1, c.height = 1, c.pitch = 0.001;  // the smallest pitch taken
    // -0.0 compares equal to 0.0, so the signbit check below is what shows that the sign survives
    // the text.
    c.slant = -0.0, c.views = 64, c.phase = 1e6;
    c.monitor = "monitor:a b";
    for (const DisplayProfile& p : {a, b, c}) {
        const std::string text = FormatDisplayProfile(p);
        DisplayProfile q;
        std::string error;
        // On a refusal both the error and the formatted text are printed, so the line that failed
        // can be found.
        ASSERT_TRUE(ParseDisplayProfile(text, &q, &error)) << error << "\n" << text;
        EXPECT_EQ(q.name, p.name);
        EXPECT_EQ(q.width, p.width);
        EXPECT_EQ(q.height, p.height);
        EXPECT_EQ(q.pitch, p.pitch) << text;
        EXPECT_EQ(q.slant, p.slant) << text;
        EXPECT_EQ(std::signbit(q.slant), std::signbit(p.slant)) << text;
        EXPECT_EQ(q.phase, p.phase) << text;
        EXPECT_EQ(q.views, p.views);
        EXPECT_EQ(q.bgr, p.bgr);
        EXPECT_EQ(q.reverse, p.reverse);
        EXPECT_EQ(q.blend, p.blend);
        EXPECT_EQ(q.monitor, p.monitor);
        // Formatting the parsed copy must reproduce the text byte for byte.
        EXPECT_EQ(FormatDisplayProfile(q), text);
    }
}

// NaN fails every comparison, so a check written as "at least 0.001" refuses it, and INFINITY
// falls outside -16 to 16. Profiles built in code get the parser's wording without the "line N:"
// part.
TEST(DisplayProfileParse, ProfilesMadeInCodeHeldToTheSameBounds) {
    DisplayProfile good;
    // Pitch 30 is exactly 3 x width 10, the largest pitch taken. The 30.5 case goes just past it.
    good.name = "ok", good.width = 10, good.height = 10, good.pitch = 30, good.views = 2;
    std::string error;
    EXPECT_TRUE(CheckDisplayProfile(good, &error)) << error;
    struct Case {
        // Captureless lambdas convert to this plain function pointer.
        void (*change)(DisplayProfile*);
        const char* error;
    };
    const Case cases[] = {
        {[](DisplayProfile* p) { p->pitch = NAN; }, "pitch: must be at least 0.001"},
        {[](DisplayProfile* p) { p->pitch = 30.5; }, "pitch: 30.5 is more than 3 x width (30)"},
        {[](DisplayProfile* p) { p->slant = INFINITY; }, "slant: must be from -16 to 16"},
        {[](DisplayProfile* p) { p->phase = NAN; }, "phase: must be from"},
        {[](DisplayProfile* p) { p->views = 0; }, "views: must be from 2 to 64"},
        {[](DisplayProfile* p) { p->name = "a\nb"; }, "name: holds a control character"},
        {[](DisplayProfile* p) { p->name = " padded"; }, "name: starts or ends with a space"},
        {[](DisplayProfile* p) { p->monitor = "edid\n"; }, "monitor: holds a control character"},
    };
    for (const Case& c : cases) {
        DisplayProfile p = good;
        c.change(&p);
        // The same error string is reused across cases. Each refusal must overwrite it, or its
        // start would still hold the previous case's message.
        EXPECT_FALSE(CheckDisplayProfile(p, &error)) << c.error;
        EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error);
    }
}

// why must be filled exactly when the name is refused, and left empty when the name is taken.
TEST(DisplayProfileParse, ValidNames) {
    const std::pair<const char*, bool> cases[] = {
        {"Desk", true},   {"a.b c#1", true}, {"\xE6\x97\xA5", true}, {"", false},  {".", false},
        {"..", false},    {".x", false},     {"a/b", false},         {"/", false}, {"a\x7F", false},
        {"a\xC3", false}, {"a ", false},     {" a", false},
    };
    for (const auto& [name, ok] : cases) {
        std::string why;
        EXPECT_EQ(ValidProfileName(name, &why), ok) << name;
        EXPECT_EQ(why.empty(), ok) << name;
    }
    // A null pointer for the reason is accepted, and 64 bytes is the longest name taken.
    EXPECT_TRUE(ValidProfileName(std::string(64, 'n'), nullptr));
    EXPECT_FALSE(ValidProfileName(std::string(65, 'n'), nullptr));
}

// When two profiles share one monitor, the first in the list wins. ps[0] has an empty monitor, yet
// asking for "" finds nothing. So a profile with no monitor is never chosen for a monitor without
// an identity.
TEST(DisplayProfileParse, ProfileForMonitor) {
    std::vector<DisplayProfile> ps(3);
    ps[0].name = "none";
    ps[1].name = "left", ps[1].monitor = "monitor:LEFT";
    ps[2].name = "left too", ps[2].monitor = "monitor:LEFT";
    // The result points into the vector given, at the first match and not the second.
    EXPECT_EQ(ProfileForMonitor(ps, "monitor:LEFT"), &ps[1]);
    EXPECT_EQ(ProfileForMonitor(ps, "monitor:RIGHT"), nullptr);
    EXPECT_EQ(ProfileForMonitor(ps, ""), nullptr);
    // An empty list gives nullptr.
    EXPECT_EQ(ProfileForMonitor({}, "monitor:LEFT"), nullptr);
}

// ---- files ----------------------------------------------------------------------

// A fresh configuration home for each test; the environment is put back.
class DisplayProfileFiles : public ::testing::Test {
  protected:
    // Each variable's old value is saved before anything changes, or nullopt when it was unset.
    // TearDown can then tell whether to set it back or unset it again.
    void SetUp() override {
        for (const char* v : {"XDG_CONFIG_HOME", "HOME"})
            if (const char* s = std::getenv(v))
                saved_.emplace_back(v, s);
            else
                saved_.emplace_back(v, std::nullopt);
        // mkdtemp fills in the XXXXXX in place, so the string's own buffer is handed to it. The
        // test stops at the ASSERT if no folder could be made.
        std::string tmpl = (fs::temp_directory_path() / "profiles.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        // Only XDG_CONFIG_HOME is pointed at the folder. HOME keeps its value, except in the
        // directory test, which sets it case by case.
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        dir_ = root_ / "lenti3d" / "displays";
    }
    // remove_all with an error_code reports a failure there instead of throwing out of TearDown.
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Every file under the configuration home, by path from it.
    std::vector<std::string> Files() const {
        // Paths are made relative to root_ and sorted, so comparisons do not depend on the order
        // in which the directory lists its entries.
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root_))
            if (!e.is_directory()) out.push_back(fs::relative(e.path(), root_).string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Plants a file by hand in the profile folder, bypassing SaveDisplayProfile. This lets the
    // tests put there what the saver never writes.
    void Write(const std::string& file, const std::string& text) {
        fs::create_directories(dir_);
        std::ofstream(dir_ / file, std::ios::binary) << text;
    }
    // A profile that passes every check; only the name changes between uses.
    static DisplayProfile Sample(const std::string& name) {
        DisplayProfile p;
        p.name = name, p.width = 1920, p.height = 1080, p.pitch = 12.25, p.views = 9;
        p.slant = 0.75, p.monitor = "edid:ABC-1234-00005678";
        return p;
    }

    // The names are the string literals from SetUp's list, so the pointers stay valid until
    // TearDown.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
    fs::path root_, dir_;
};

// XDG_CONFIG_HOME counts only when it is set, non-empty and absolute. Otherwise HOME/.config is
// used, and HOME must itself be absolute, or the directory is empty.
TEST_F(DisplayProfileFiles, DirectoryFromTheEnvironment) {
    struct Case {
        const char* xdg;   // null: unset
        const char* home;  // null: unset
        const char* dir;
    };
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/lenti3d/displays"},
        {nullptr, "/home/u", "/home/u/.config/lenti3d/displays"},
        {"", "/home/u", "/home/u/.config/lenti3d/displays"},
        {"relative/cfg", "/home/u", "/home/u/.config/lenti3d/displays"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const Case& c : cases) {
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(DisplayProfileDirectory(), c.dir)
            << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
    // The loop leaves the last case in place: no XDG_CONFIG_HOME and a relative HOME. There is
    // then no directory, so both save and load refuse and name the variable.
    DisplayProfile p;
    std::string error;
    EXPECT_FALSE(SaveDisplayProfile(Sample("x"), &error));
    EXPECT_NE(error.find("XDG_CONFIG_HOME"), std::string::npos) << error;
    EXPECT_FALSE(LoadDisplayProfile("x", &p, &error));
    EXPECT_NE(error.find("XDG_CONFIG_HOME"), std::string::npos) << error;
}

// The file is named after the profile, space included, inside lenti3d/displays under
// XDG_CONFIG_HOME.
TEST_F(DisplayProfileFiles, SaveAndLoad) {
    const DisplayProfile p = Sample("Desk panel");
    std::string error;
    ASSERT_TRUE(SaveDisplayProfile(p, &error)) << error;
    // Only the profile: no temporary left beside it.
    EXPECT_EQ(Files(), std::vector<std::string>{"lenti3d/displays/Desk panel.profile"});

    DisplayProfile byName, byPath;
    // A bare name is looked up in the folder.
    ASSERT_TRUE(LoadDisplayProfile("Desk panel", &byName, &error)) << error;
    // The full path of the same file is read directly. Both loads must give the same text as the
    // profile saved.
    ASSERT_TRUE(LoadDisplayProfile((dir_ / "Desk panel.profile").string(), &byPath, &error))
        << error;
    for (const DisplayProfile* q : {&byName, &byPath})
        EXPECT_EQ(FormatDisplayProfile(*q), FormatDisplayProfile(p));

    // Saved again with other values: replaced whole.
    DisplayProfile changed = p;
    changed.views = 12;
    ASSERT_TRUE(SaveDisplayProfile(changed, &error)) << error;
    ASSERT_TRUE(LoadDisplayProfile("Desk panel", &byName, &error)) << error;
    EXPECT_EQ(byName.views, 12);
    EXPECT_EQ(Files().size(), 1u);
}

// Every refusal is reported as "display profile not saved: " followed by the check that failed.
// For these bad names that check is the name.
TEST_F(DisplayProfileFiles, RefusedProfilesWriteNothing) {
    const char* names[] = {"",    "..",   ".",       ".hidden",  "../escape",
                           "a/b", "/abs", "bad\xC3", "tab\tname"};
    for (const char* name : names) {
        std::string error;
        EXPECT_FALSE(SaveDisplayProfile(Sample(name), &error)) << name;
        // rfind from position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(error.rfind("display profile not saved: name: ", 0), 0u) << error;
    }
    DisplayProfile badViews = Sample("fine");
    // One view over the 64 allowed; the error names views.
    badViews.views = 65;
    std::string error;
    EXPECT_FALSE(SaveDisplayProfile(badViews, &error));
    EXPECT_NE(error.find("views"), std::string::npos) << error;
    // Not even the directory was made.
    EXPECT_FALSE(fs::exists(root_ / "lenti3d"));
    EXPECT_FALSE(fs::exists(root_.parent_path() / "escape.profile"));
}

// Every load error starts with the full path of the file and ": ", then says why.
TEST_F(DisplayProfileFiles, HostileFilesRefusedNamingTheFile) {
    Write("wrong.profile", FormatDisplayProfile(Sample("right")));
    Write("long.profile",
          std::string("name = long\n# ok\nname = ") + std::string(1 << 20, 'x') + "\n");
    std::string big;
    while (big.size() <= 64 * 1024) big += "# a comment line of some length to fill the file up\n";
    Write("big.profile", big);
    Write("bad.profile", std::string(kMinimal) + "views = 3\n");
    // A folder that carries a .profile name.
    fs::create_directories(dir_ / "folder.profile");
    // Opening a FIFO for reading would block until a writer came. The load must refuse it as not a
    // regular file, or this test would hang.
    ASSERT_EQ(mkfifo((dir_ / "fifo.profile").c_str(), 0600), 0);
    // A link to wrong.profile. The link is followed, and the name inside must still match
    // link.profile.
    fs::create_symlink(dir_ / "wrong.profile", dir_ / "link.profile");

    struct Case {
        std::string arg;
        std::string error;  // after the file's path and ": "
    };
    // The directory prefix that every error starts with.
    const std::string d = dir_.string() + "/";
    const Case cases[] = {
        {"wrong",
         "wrong.profile: name: the profile is called 'right'; its file must be 'right.profile'"},
        {"long", "long.profile: line 3: name: longer than 4096 bytes"},
        {"big", "big.profile: larger than 65536 bytes"},
        {"bad", "bad.profile: line 6: views: given twice (first on line 5)"},
        {"folder", "folder.profile: not a regular file"},
        {"fifo", "fifo.profile: not a regular file"},  // and no wait for a writer
        {"missing", "missing.profile: No such file or directory"},
        {"link",
         "link.profile: name: the profile is called 'right'"},  // followed, then held to its name
    };
    for (const Case& c : cases) {
        DisplayProfile p;
        std::string error;
        EXPECT_FALSE(LoadDisplayProfile(c.arg, &p, &error)) << c.arg;
        // A prefix comparison, long enough to cover the path and the expected reason.
        EXPECT_EQ(error.substr(0, d.size() + c.error.size()), d + c.error);
    }
    // By path, the name inside is the profile's whatever the file is called.
    DisplayProfile p;
    std::string error;
    // Loaded by path, the file's name is not held against the name inside.
    ASSERT_TRUE(LoadDisplayProfile(d + "wrong.profile", &p, &error)) << error;
    EXPECT_EQ(p.name, "right");
    // A name that would leave the directory is no name.
    for (const char* name : {"..", ".hidden", "bad\xC3"}) {
        EXPECT_FALSE(LoadDisplayProfile(name, &p, &error));
        EXPECT_NE(error.find("the name"), std::string::npos) << error;
    }
}

// LoadAllDisplayProfiles returns the profiles that loaded, sorted by name. It adds one problem
// line for each .profile file it refused.
TEST_F(DisplayProfileFiles, LoadAllKeepsTheGoodOnes) {
    std::vector<std::string> problems;
    // A folder that does not exist yet is not a problem: no profiles and no lines.
    EXPECT_TRUE(LoadAllDisplayProfiles(&problems).empty());  // no directory yet: nothing to say
    EXPECT_TRUE(problems.empty());

    std::string error;
    // The profiles are saved out of order, to show that the result is sorted.
    for (const char* name : {"b", "a", "c"})
        ASSERT_TRUE(SaveDisplayProfile(Sample(name), &error)) << error;
    Write("broken.profile", "name = broken\nwidth = 12abc\n");
    // Not a .profile file, so it is skipped without a problem line.
    Write("notes.txt", "not a profile");
    // Names that start with '.' are skipped without a line, whatever their ending. This covers
    // both hidden files and the saver's temporaries.
    Write(".hidden.profile", "junk");
    Write(".b.profile.Ab12Cd", "a temporary of the safe writer");
    // copy.profile holds a profile named "a", which does not match its file name. It becomes a
    // problem line, and "a" is loaded only once.
    Write("copy.profile", FormatDisplayProfile(Sample("a")));

    const std::vector<DisplayProfile> all = LoadAllDisplayProfiles(&problems);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, "a");
    EXPECT_EQ(all[1].name, "b");
    EXPECT_EQ(all[2].name, "c");
    ASSERT_EQ(problems.size(), 2u);
    // Each problem carries the full path and the same message that a single load gives.
    // broken.profile's line comes before copy.profile's.
    EXPECT_EQ(problems[0],
              dir_.string() + "/broken.profile: line 2: width: '12abc' is not a whole number");
    EXPECT_EQ(problems[1].rfind(dir_.string() + "/copy.profile: name: ", 0), 0u) << problems[1];
    // The monitor lookup works on the loaded list. All three profiles share one monitor, so the
    // first one, "a", is chosen.
    EXPECT_EQ(ProfileForMonitor(all, "edid:ABC-1234-00005678"), &all[0]);
}

}  // namespace

// A profile's file that is a symbolic link: the question before the save
// names the file that would change; a dangling link is never written
// through and a loop is named as one, and the save says so naming the file.
TEST_F(DisplayProfileFiles, LinksInThePlaceOfAProfile) {
    // The folder gets four entries made by hand: an absolute link out of the folder, a relative
    // link to a file beside it, a dangling link and a link to itself.
    fs::create_directories(dir_);
    const fs::path victim = root_ / "victim.txt";
    std::ofstream(victim) << "secret";
    fs::create_symlink(victim, dir_ / "Linked.profile");
    // The relative target is kept as written in the question, and the file it names sits in the
    // same folder.
    fs::create_symlink("Other.profile", dir_ / "Beside.profile");
    // Other.profile holds only a comment. The question is asked for any existing target, not only
    // for a valid profile.
    std::ofstream(dir_ / "Other.profile") << "# lenti3d display profile\n";
    // This target does not exist, and it must still not exist after the save attempts.
    fs::create_symlink(root_ / "missing.txt", dir_ / "Dangling.profile");
    fs::create_symlink("Loop.profile", dir_ / "Loop.profile");
    struct Case {
        const char* name;
        std::string question;
    };
    // The question is empty when no existing file would be replaced through a link: no file yet, a
    // dangling link, a loop, or a name refused outright.
    for (const Case& c : {
             Case{"Linked", "Linked.profile leads to " + victim.string() + ": replace " +
                                victim.string() + "?"},
             Case{"Beside", "Beside.profile leads to Other.profile: replace Other.profile?"},
             Case{"Plain", ""},                                              // no file yet
             Case{"Dangling", ""}, Case{"Loop", ""}, Case{"../Linked", ""},  // no profile's name
         })
        EXPECT_EQ(DisplayProfileLinkQuestion(c.name), c.question) << c.name;

    std::string error;
    struct Refusal {
        const char* name;
        std::string error;
    };
    // A save through a dangling link or a loop is refused with a message compared whole. The
    // message names the link's path, and for the dangling link also its missing target.
    for (const Refusal& r : {
             Refusal{"Dangling", "cannot write " + (dir_ / "Dangling.profile").string() +
                                     ": it leads to " + (root_ / "missing.txt").string() +
                                     ", which does not exist: not written through"},
             Refusal{"Loop", "cannot write " + (dir_ / "Loop.profile").string() +
                                 ": it is a loop of symbolic links"},
         }) {
        EXPECT_FALSE(SaveDisplayProfile(Sample(r.name), &error)) << r.name;
        EXPECT_EQ(error, r.error);
    }
    // The refused save did not create the dangling link's target.
    EXPECT_FALSE(fs::exists(root_ / "missing.txt"));
    // Answered yes, the save goes to the file the link leads to.
    ASSERT_TRUE(SaveDisplayProfile(Sample("Linked"), &error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir_ / "Linked.profile"));
    DisplayProfile back;
    // Loading by name follows the link and reads back the profile written through it.
    ASSERT_TRUE(LoadDisplayProfile("Linked", &back, &error)) << error;
    EXPECT_EQ(FormatDisplayProfile(back), FormatDisplayProfile(Sample("Linked")));
}
