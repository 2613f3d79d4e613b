#pragma once
// Display profiles: what the interlacer needs to know about one lenticular
// screen, kept as a small text file a person can edit, one per profile in
// DisplayProfileDirectory() under the name "<name>.profile":
//
//   # the panel on the desk
//   name = Desk panel
//   width = 3840
//   height = 2160
//   pitch = 19.5
//   slant = 1.5
//   views = 8
//   monitor = edid:ABC-1234-00005678
//
// Lines are "key = value", blank, or comments starting with '#' (only at
// the start of a line: a name may hold a '#'). Spaces around keys and
// values do not count; a line ends with LF or CR LF. Each key at most once:
//   name       the profile's name (ValidProfileName)              required
//   width      the panel's native width in pixels, 1..7680        required
//   height     its native height in pixels, 1..4320               required
//   pitch      lens pitch in sub-pixel columns, above 0 and at
//              most 3 x width                                     required
//   slant      sub-pixel columns per row, -16..16                 default 1
//   phase      sub-pixel columns, -1000000..1000000               default 0
//   views      2..64                                              required
//   subpixels  rgb | bgr: the panel's sub-pixel order             default rgb
//   reverse    yes | no: the views in reverse order               default no
//   blend      yes | no: blend the two nearest views              default no
//   monitor    the identity of the monitor it belongs to
//              (plat::MonitorInfo in platform/backend.h)          optional
// A number is the whole value: "12abc", "nan" and "inf" are refused, and a
// whole number has no fraction. A file holds at most 64 KiB, a line at most
// 4096 bytes.
//
// Files are read and written on the calling thread; nothing here is shared.
#include <string>
#include <string_view>
#include <vector>

constexpr int kProfileMaxWidth = 7680, kProfileMaxHeight = 4320;
constexpr int kProfileMinViews = 2, kProfileMaxViews = 64;
constexpr double kProfileMaxSlant = 16, kProfileMaxPhase = 1000000;

struct DisplayProfile {
    std::string name;
    int width = 0, height = 0;
    double pitch = 0, slant = 1, phase = 0;
    int views = 0;
    bool bgr = false, reverse = false, blend = false;
    std::string monitor;  // empty: for no monitor in particular
};

// Reads a profile's text. On failure *out is untouched and *error says
// where and why: "line N: key: why" (the last line for a key missing).
bool ParseDisplayProfile(std::string_view text, DisplayProfile* out, std::string* error);
// Every value within its bounds, as a parsed profile has them; else false
// and "key: why".
bool CheckDisplayProfile(const DisplayProfile& p, std::string* error);
// The profile's text; for a profile CheckDisplayProfile accepts it parses
// back to the same values (numbers in their shortest exact form).
std::string FormatDisplayProfile(const DisplayProfile& p);

// A name a profile can have and its file be named after: 1..64 bytes of
// UTF-8 without control characters or '/', not starting with '.' (no "."
// or ".."; hidden files are not profiles) nor starting or ending with a
// space (the file's spaces around a value do not count).
bool ValidProfileName(const std::string& name, std::string* why);

// $XDG_CONFIG_HOME/lenti3d/displays, else $HOME/.config/lenti3d/displays;
// "" when neither is set (to an absolute path).
std::string DisplayProfileDirectory();

// Writes the profile as <name>.profile into the directory (made when
// missing) through the safe writer: an old file is replaced only by a
// complete new one. A profile CheckDisplayProfile refuses writes nothing.
bool SaveDisplayProfile(const DisplayProfile& p, std::string* error);
// The question to ask before saving the profile `name` when its file is a
// symbolic link to a file that is there ("x.profile leads to y: replace
// y?"), about the file that would change; "" when its file is no link (or
// a link the safe writer refuses, which the save then says).
std::string DisplayProfileLinkQuestion(const std::string& name);
// A profile by name from the directory (its name inside must be the file's
// name), or from a path when the argument holds a '/'. Regular files only
// (links to them are followed). The error names the file.
bool LoadDisplayProfile(const std::string& nameOrPath, DisplayProfile* out, std::string* error);
// Every "*.profile" in the directory, by file name; each file that cannot
// be read adds one line to *problems (it may be null). No directory: none.
std::vector<DisplayProfile> LoadAllDisplayProfiles(std::vector<std::string>* problems);

// The first profile for the monitor with this identity, or null (also for
// an empty identity). The pointer is into `profiles`.
const DisplayProfile* ProfileForMonitor(const std::vector<DisplayProfile>& profiles,
                                        const std::string& monitorIdentity);
