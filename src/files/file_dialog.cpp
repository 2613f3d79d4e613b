// The image file dialogs. Start reading at runDialog: a top-level dialog
// window with a folder line, Up and Home, a list of the folder's entries, a
// reason line, the file name field, the filter and Open/Save and Cancel. It
// runs a local modal loop like a message box, so the caller's other windows
// keep painting. Names from the disk are kept as bytes and only shown
// through replacement characters; a chosen path is never cut.
#include "files/file_dialog.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/image_save.h"
#include "frame/frame.h"
#include "platform/decorations.h"
#include "platform/font.h"
#include "platform/safe_write.h"
#include "platform/ui.h"

namespace {

// Bytes as they may be shown: invalid UTF-8 and control characters as
// replacement characters.
std::string shown(std::string_view bytes) {
    std::u32string t = plat::decodeUtf8(bytes);
    for (char32_t& c : t)
        if (c < 0x20 || c == 0x7F) c = 0xFFFD;
    return plat::encodeUtf8(t);
}

}  // namespace

namespace filedlg {

const std::vector<Filter>& loadFilters() {
    static const std::vector<Filter> f = {
        {"All Files (*.*)", "*.*", "*.*"},
        {"BMP (*.BMP;*.RLE;*.DIB)", "*.BMP;*.RLE;*.DIB", "*.BMP;*.RLE;*.DIB"},
        {"JPEG (*.JPG;*.JPEG;*.JPE)", "*.JPG;*.JPEG;*.JPE", "*.JPG;*.JPEG;*.JPE"},
        {"CompuServe GIF (*.GIF)", "*.GIF", "*.GIF"},
        {"PNG (*.PNG)", "*.PNG", "*.PNG"},
        {"TIFF (*.TIF;*.TIFF)", "*.TIF;*.TIFF", "*.TIF;*.TIFF"},
        {"WMF (*.WMF)", "*.WMF", "*.WMF"},
        {"EMF (*.EMF)", "*.EMF", "*.EMF"},
        {"AVI (*.AVI )", "*.AVI ", "*.AVI"},
    };
    return f;
}

const std::vector<Filter>& saveFilters() {
    static const std::vector<Filter> f(loadFilters().begin(), loadFilters().begin() + 6);
    return f;
}

namespace {

unsigned char lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool naturalLess(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Digit runs by value: leading zeros skipped, then the longer run is
            // the larger, then digit by digit.
            size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            size_t is = i, js = j;
            while (is + 1 < ie && a[is] == '0') ++is;
            while (js + 1 < je && b[js] == '0') ++js;
            if (ie - is != je - js) return ie - is < je - js;
            const int c = a.substr(is, ie - is).compare(b.substr(js, je - js));
            if (c != 0) return c < 0;
            i = ie, j = je;
            continue;
        }
        const unsigned char x = lower(static_cast<unsigned char>(a[i]));
        const unsigned char y = lower(static_cast<unsigned char>(b[j]));
        if (x != y) return x < y;
        ++i, ++j;
    }
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    return a < b;
}

bool matchesPatterns(std::string_view name, std::string_view patterns) {
    const std::string n(name);
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string_view::npos) end = patterns.size();
        std::string_view p = patterns.substr(start, end - start);
        while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
        while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
        if (p == "*.*" || p == "*") return true;
        if (!p.empty() && fnmatch(std::string(p).c_str(), n.c_str(), FNM_CASEFOLD) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

int listFolder(const std::string& folder, std::string_view patterns, std::vector<Entry>& out,
               size_t* hidden) {
    out.clear();
    if (hidden) *hidden = 0;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    while (const dirent* de = ::readdir(d)) {
        const std::string name = de->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat st {};
        if (::fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            // A link counts as what it points at; a loop or a dangling link
            // stays a plain entry (stat gives up on loops by itself).
            struct stat target {};
            if (::fstatat(fd, de->d_name, &target, 0) == 0) st = target;
        }
        Entry e;
        e.name = name;
        e.folder = S_ISDIR(st.st_mode);
        e.size = e.folder ? 0 : uint64_t(st.st_size);
        e.modified = st.st_mtime;
        if (!e.folder && !matchesPatterns(name, patterns)) {
            if (hidden && S_ISREG(st.st_mode)) ++*hidden;
            continue;
        }
        out.push_back(std::move(e));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) return a.folder;
        return naturalLess(a.name, b.name);
    });
    return 0;
}

std::string normalPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t e = path.find('/', i);
        if (e == std::string::npos) e = path.size();
        const std::string p = path.substr(i, e - i);
        if (p == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (path.empty() || path[0] != '/')
                parts.push_back(p);
        } else if (!p.empty() && p != ".") {
            parts.push_back(p);
        }
        i = e + 1;
    }
    std::string out = !path.empty() && path[0] == '/' ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
    if (!path.empty() && path.back() == '/' && out.size() > 1) out += '/';
    return out;
}

std::string hiddenFilesLine(size_t hidden) {
    if (hidden == 0) return "";
    if (hidden == 1) return "1 file here is not shown by this filter; All Files (*.*) shows it.";
    return std::to_string(hidden) +
           " files here are not shown by this filter; All Files (*.*) shows them.";
}

std::string replaceQuestion(const std::string& path, const std::string& target) {
    auto shownName = [](const std::string& p) { return shown(p.substr(p.rfind('/') + 1)); };
    if (target == path) return shownName(path) + " already exists.\nDo you want to replace it?";
    // What the link leads to: its name when it stays in the link's folder.
    const std::string to =
        path.substr(0, path.rfind('/') + 1) == target.substr(0, target.rfind('/') + 1)
            ? shownName(target)
            : shown(target);
    return shownName(path) + " leads to " + to + ": replace " + to + "?";
}

}  // namespace filedlg

namespace {

using namespace plat;
using filedlg::Entry;

using filedlg::kDialogClass;
constexpr int kIdUp = filedlg::kUpId, kIdHome = filedlg::kHomeId, kIdFilter = filedlg::kFilterId,
              kIdList = filedlg::kListId, kIdName = filedlg::kNameId,
              kIdFolder = filedlg::kFolderLineId, kIdReason = filedlg::kReasonId;

constexpr int kFilterMenuBase = 100;

int g_loadFilterIndex = 9;
int g_saveFilterIndex = 2;

std::string withSlash(std::string d) {
    if (d.empty() || d.back() != '/') d += '/';
    return d;
}

std::string startFolder() {
    if (!frame().startDirectory.empty()) return withSlash(frame().startDirectory);
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return "/";
    std::string cwd(buf);
    return withSlash(std::move(cwd));
}

std::string& rememberedFolder(bool save) {
    std::string& d = save ? frame().saveDirectory : frame().loadDirectory;
    if (d.empty()) {
        std::string start = startFolder();
        d.swap(start);
    }
    return d;
}

std::string homeFolder() {
    if (const char* h = ::getenv("HOME"); h && *h) return withSlash(h);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return withSlash(pw->pw_dir);
    return "/";
}

bool hasWildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

std::string sizeText(uint64_t bytes) {
    char buf[32];
    if (bytes < 1000) {
        std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
        return buf;
    }
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double v = double(bytes) / 1024;
    int u = 0;
    while (v >= 1000 && u < 3) v /= 1024, ++u;
    std::snprintf(buf, sizeof buf, v < 10 ? "%.1f %s" : "%.0f %s", v, units[u]);
    return buf;
}

std::string dateText(time_t t) {
    struct tm tm {};
    char buf[32] = "";
    if (::localtime_r(&t, &tm)) std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

// A deep folder keeps its end in sight: its start gives way to an ellipsis.
std::string fittedFromLeft(const std::string& text, int width) {
    const auto font = systemFont();
    std::u32string t = decodeUtf8(text);
    if (font->textWidth(t) <= width) return text;
    const int ell = font->advance(U'\u2026');
    int used = 0;
    size_t keep = t.size();
    while (keep > 0 && used + font->advance(t[keep - 1]) + ell <= width)
        used += font->advance(t[--keep]);
    return encodeUtf8(U"\u2026" + t.substr(keep));
}

struct DialogState {
    bool save = false;
    int filterIndex = 1;  // 1-based
    std::string folder;   // ends in '/'
    std::string patterns;
    // A pattern typed into the name field, in force (and shown on the filter
    // button) until a filter is chosen again; filterIndex stays the filter
    // chosen last, which is what a save is written as.
    std::string typedPattern;
    bool hasParentRow = false;
    std::vector<Entry> entries;
    // The file name field as last filled from the list, and the raw name
    // behind it (the field cannot hold every byte a name may have).
    std::string nameShown, nameRaw;
    Window dialog, folderLine, list, name, reason, filterButton;
    bool done = false, chosen = false;
    std::string result;
};

const std::vector<filedlg::Filter>& filters(const DialogState& s) {
    return s.save ? filedlg::saveFilters() : filedlg::loadFilters();
}

// What the load dialog's name field shows in a folder just entered.
std::string patternName(const DialogState& s) {
    return s.typedPattern.empty() ? filters(s)[size_t(s.filterIndex - 1)].initialName
                                  : s.typedPattern;
}

void say(DialogState& s, const std::string& text) {
    setWindowText(s.reason, text);
}

void setName(DialogState& s, const std::string& text, const std::string& raw = {}) {
    setWindowText(s.name, text);
    s.nameShown = windowText(s.name);
    s.nameRaw = raw;
}

// Lists `folder` (ends in '/'); on failure says why and keeps what was shown,
// unless nothing was shown yet.
bool enterFolder(DialogState& s, const std::string& folder) {
    std::vector<Entry> entries;
    size_t hidden = 0;
    const int err = filedlg::listFolder(folder, s.patterns, entries, &hidden);
    if (err != 0 && !s.folder.empty()) {
        say(s, "Cannot open " + shown(folder) + ": " + std::strerror(err));
        return false;
    }
    s.folder = folder;
    s.entries = std::move(entries);
    s.hasParentRow = s.folder != "/";
    std::vector<std::vector<std::string>> rows;
    rows.reserve(s.entries.size() + 1);
    if (s.hasParentRow) rows.push_back({"..", "", ""});
    for (const Entry& e : s.entries)
        rows.push_back({e.folder ? e.name + "/" : e.name, e.folder ? "Folder" : sizeText(e.size),
                        dateText(e.modified)});
    listBoxSetRows(s.list, rows);
    setWindowText(s.folderLine, fittedFromLeft(shown(s.folder), clientRect(s.folderLine).width()));
    // A folder that looks empty under the load filter says why.
    say(s, err != 0 ? "Cannot open " + shown(folder) + ": " + std::strerror(err)
           : s.save ? ""
                    : filedlg::hiddenFilesLine(hidden));
    return err == 0;
}

void applyFilter(DialogState& s, int index) {
    const auto& f = filters(s);
    s.filterIndex = std::clamp(index, 1, int(f.size()));
    const filedlg::Filter& cur = f[size_t(s.filterIndex - 1)];
    s.patterns = cur.pattern;
    s.typedPattern.clear();
    setWindowText(s.filterButton, std::string(cur.text));
    if (!s.save) setName(s, cur.initialName);
    const std::string keep = s.folder;
    s.folder.clear();
    enterFolder(s, keep);
}

// The save's question before it replaces a file, about the file that would
// really change; false keeps the dialog (refused, or not to be replaced).
bool mayReplace(DialogState& s, const std::string& path) {
    std::string target, why;
    if (!plat::resolveWriteTarget(path, &target, &why)) {
        // Names in the folder shown are said without it, to fit the line.
        const std::string here = shown(s.folder);
        for (size_t at = 0; (at = why.find(here, at)) != std::string::npos;) {
            if (at == 0 || why[at - 1] == ' ')
                why.erase(at, here.size());
            else
                at += here.size();
        }
        say(s, why);
        return false;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return true;  // a new file
    if (S_ISDIR(st.st_mode)) {
        say(s, shown(target) + " is a folder.");
        return false;
    }
    return messageBox(s.dialog, filedlg::replaceQuestion(path, target), "Save as", kMbYesNo) ==
           kIdYes;
}

// The chosen path, checked the way each dialog asks; false keeps the dialog.
// A save's path is the one that will be written: the filter's extension
// added unless the name has a picture extension of its own.
bool choose(DialogState& s, const std::string& typed) {
    struct stat st {};
    const bool exists = ::stat(typed.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        if (enterFolder(s, withSlash(typed))) {
            if (!s.save) setName(s, patternName(s));
        }
        return false;
    }
    const std::string path = s.save ? SavedPath(typed, s.filterIndex) : typed;
    if (path.size() + 1 > size_t(kFileDialogPathMax)) {
        say(s, "The path is " + std::to_string(path.size()) + " bytes long; at most " +
                   std::to_string(kFileDialogPathMax - 1) + " fit. Choose a shorter name.");
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash + 1);
    struct stat fst {};
    if (::stat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode)) {
        say(s, "The folder " + shown(folder) + " does not exist.");
        return false;
    }
    if (!s.save && !exists) {
        say(s, shown(path.substr(slash + 1)) + " does not exist.");
        return false;
    }
    if (s.save && !mayReplace(s, path)) return false;
    s.result = path;
    s.chosen = true;
    s.done = true;
    return true;
}

// What the name field asks for: a file, a folder to open, or a pattern.
void useTypedName(DialogState& s) {
    std::string t = windowText(s.name);
    if (t == s.nameShown && !s.nameRaw.empty()) {
        choose(s, s.folder + s.nameRaw);
        return;
    }
    while (!t.empty() && t.back() == ' ' && !hasWildcard(t)) t.pop_back();
    if (t.empty()) return;
    if (t == "~" || t.rfind("~/", 0) == 0)
        t = homeFolder() + t.substr(std::min<size_t>(2, t.size()));
    std::string full = t[0] == '/' ? t : s.folder + t;
    if (hasWildcard(t)) {
        const size_t slash = full.rfind('/');
        const std::string folder = withSlash(filedlg::normalPath(full.substr(0, slash + 1)));
        struct stat st {};
        if (folder != s.folder && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
            say(s, "The folder " + shown(folder) + " does not exist.");
            return;
        }
        s.patterns = full.substr(slash + 1);
        s.typedPattern = s.patterns;
        // A long pattern keeps its end (the extension) in sight on the button.
        setWindowText(s.filterButton, fittedFromLeft(shown(s.typedPattern),
                                                     clientRect(s.filterButton).width() - 16));
        s.folder.clear();
        enterFolder(s, folder);
        setName(s, s.patterns);
        return;
    }
    full = filedlg::normalPath(full);
    choose(s, full);
}

// The filters in a pop-up menu under their button, the one in force checked
// (none while a typed pattern is).
void chooseFilter(DialogState& s) {
    auto menu = Menu::create();
    const auto& f = filters(s);
    for (size_t i = 0; i < f.size(); ++i)
        menu->insert(
            -1, {f[i].text, kFilterMenuBase + int(i) + 1,
                 int(i) + 1 == s.filterIndex && s.typedPattern.empty() ? unsigned(kMenuChecked)
                                                                       : unsigned(kMenuEnabled)});
    const Rect r = windowRect(s.filterButton);
    const int id = trackPopupMenu(*menu, clientToScreen(s.dialog, {r.left, r.bottom}), Window{});
    if (id > kFilterMenuBase) applyFilter(s, id - kFilterMenuBase);
}

// The selected row's name into the name field, when it is a file.
void nameFromList(DialogState& s) {
    const int row = listBoxSelection(s.list) - (s.hasParentRow ? 1 : 0);
    if (row >= 0 && !s.entries[size_t(row)].folder)
        setName(s, shown(s.entries[size_t(row)].name), s.entries[size_t(row)].name);
}

// Enter or a double click on a row: the parent, a folder, or a file.
void openRow(DialogState& s, int row) {
    if (row < 0) return;
    if (s.hasParentRow && row == 0) {
        sendMessage(s.dialog, Msg::Command, commandParam(kIdUp), 0);
        return;
    }
    const Entry& e = s.entries[size_t(row - (s.hasParentRow ? 1 : 0))];
    if (e.folder) {
        if (enterFolder(s, s.folder + e.name + "/")) listBoxSetSelection(s.list, 0);
        return;
    }
    choose(s, s.folder + e.name);
}

LResult dialogProc(Window w, Msg m, WParam wp, LParam lp) {
    auto* s = windowPointer<DialogState>(w);
    if (!s) {
        if (m == Msg::Create) {
            auto* cp = reinterpret_cast<CreateParams*>(lp);
            setWindowPointer(w, static_cast<DialogState*>(cp->param));
            return 0;
        }
        return defaultWindowProc(w, m, wp, lp);
    }
    switch (m) {
        case Msg::Command: {
            const int id = commandId(wp), code = commandNotification(wp);
            switch (id) {
                case kIdOk:
                    if (focusWindow() == s->list && listBoxSelection(s->list) >= 0)
                        openRow(*s, listBoxSelection(s->list));
                    else
                        useTypedName(*s);
                    // What the field shows now is ready to be typed over.
                    if (!s->done && isWindow(s->name) && focusWindow() == s->name)
                        editSelectAll(s->name);
                    return 0;
                case kIdCancel:
                    s->done = true;
                    return 0;
                case kIdUp:
                    if (s->folder != "/") {
                        const std::string from = s->folder;
                        const std::string up = from.substr(0, from.rfind('/', from.size() - 2) + 1);
                        if (enterFolder(*s, up)) {
                            // The folder just left stays selected, to go back in.
                            const std::string left =
                                from.substr(up.size(), from.size() - up.size() - 1);
                            for (size_t i = 0; i < s->entries.size(); ++i)
                                if (s->entries[i].folder && s->entries[i].name == left)
                                    listBoxSetSelection(s->list,
                                                        int(i) + (s->hasParentRow ? 1 : 0));
                        }
                    }
                    return 0;
                case kIdHome:
                    enterFolder(*s, homeFolder());
                    return 0;
                case kIdFilter:
                    if (code == kButtonClicked) chooseFilter(*s);
                    return 0;
                case kIdList:
                    if (code == kListActivated) openRow(*s, listBoxSelection(s->list));
                    if (code == kListSelectionChanged) nameFromList(*s);
                    return 0;
                default:
                    return 0;
            }
        }
        case Msg::KeyDown: {
            const Window f = focusWindow();
            const int n = int(filters(*s).size());
            // Up and Down on the filter step through the filters without the
            // menu; the first step from a typed pattern goes back to the filter.
            if (f == s->filterButton && (wp == key::Down || wp == key::Up)) {
                if (!s->typedPattern.empty())
                    applyFilter(*s, s->filterIndex);
                else
                    applyFilter(*s, wp == key::Down ? s->filterIndex % n + 1
                                                    : (s->filterIndex + n - 2) % n + 1);
                return 0;
            }
            // Down from the name field goes on into the list, as in other
            // file choosers; its first row is selected when none was.
            if (f == s->name && wp == key::Down) {
                if (listBoxCount(s->list) == 0) return 0;
                setFocus(s->list);
                const int row = listBoxSelection(s->list);
                listBoxSetSelection(s->list, std::max(row, 0));  // and into view
                if (row < 0) nameFromList(*s);
                return 0;
            }
            if (f == s->list && wp == key::Back) {
                sendMessage(w, Msg::Command, commandParam(kIdUp), 0);
                return 0;
            }
            return 0;
        }
        case Msg::Close:
            s->done = true;
            return 0;
        default:
            return defaultWindowProc(w, m, wp, lp);
    }
}

int runDialog(bool save, char* path) {
    registerClass(kDialogClass, dialogProc, 0, kFaceColor);  // fails harmlessly when registered
    DialogState s;
    s.save = save;

    constexpr int kW = 620, kH = 440;
    const unsigned ws = kVisible | kCaption | kCloseBox | kDialogFrame;
    const Rect outer = adjustWindowRect({0, 0, kW, kH}, ws, false);
    const Metrics& mt = metrics();
    CreateParams p;
    p.className = kDialogClass;
    p.title = save ? "Save as" : "Load image file";
    p.style = ws;
    p.width = outer.width();
    p.height = outer.height();
    p.x = (mt.screenWidth - p.width) / 2;
    p.y = (mt.screenHeight - p.height) / 2;
    p.param = &s;
    s.dialog = createWindow(p);
    if (!s.dialog) return 1;
    setDialogWindow(s.dialog, true);

    // Tab order is creation order: list, name, filter, OK, Cancel, Up, Home.
    createControl(s.dialog, kStaticClass, "Folder:", 0, Rect::xywh(10, 14, 50, 18), 0);
    s.folderLine = createControl(s.dialog, kStaticClass, "", kIdFolder,
                                 Rect::xywh(64, 14, kW - 64 - 150, 18), 0);
    s.list = createControl(s.dialog, kListBoxClass, "", kIdList, Rect::xywh(10, 44, kW - 20, 270),
                           kTabStop);
    listBoxSetColumns(s.list, {{"Name", 360, false}, {"Size", 80, true}, {"Modified", 140, false}});
    s.reason =
        createControl(s.dialog, kStaticClass, "", kIdReason, Rect::xywh(10, 320, kW - 20, 18), 0);
    createControl(s.dialog, kStaticClass, "File name:", 0, Rect::xywh(10, 350, 96, 18), 0);
    s.name = createControl(s.dialog, kEditClass, "", kIdName,
                           Rect::xywh(108, 346, kW - 108 - 120, 24), kTabStop);
    createControl(s.dialog, kStaticClass, "Files of type:", 0, Rect::xywh(10, 386, 96, 18), 0);
    s.filterButton = createControl(s.dialog, kButtonClass, "", kIdFilter,
                                   Rect::xywh(108, 381, kW - 108 - 120, 26), kTabStop);
    const Window ok = createControl(s.dialog, kButtonClass, save ? "Save" : "Open", kIdOk,
                                    Rect::xywh(kW - 100, 345, 90, 26), kTabStop);
    createControl(s.dialog, kButtonClass, "Cancel", kIdCancel, Rect::xywh(kW - 100, 381, 90, 26),
                  kTabStop);
    createControl(s.dialog, kButtonClass, "Up", kIdUp, Rect::xywh(kW - 140, 10, 60, 24), kTabStop);
    createControl(s.dialog, kButtonClass, "Home", kIdHome, Rect::xywh(kW - 74, 10, 64, 24),
                  kTabStop);
    setButtonDefault(ok, true);

    s.folder = rememberedFolder(save);
    applyFilter(s, save ? g_saveFilterIndex : g_loadFilterIndex);
    if (save) setName(s, "noname");
    setForegroundWindow(s.dialog);
    setFocus(s.name);
    editSelectAll(s.name);

    runModalLoop(s.dialog, s.done);
    if (isWindow(s.dialog)) {
        setWindowPointer<DialogState>(s.dialog, nullptr);
        destroyWindow(s.dialog);
    }
    if (!s.chosen) return 1;
    std::memcpy(path, s.result.c_str(), s.result.size() + 1);
    (save ? g_saveFilterIndex : g_loadFilterIndex) = s.filterIndex;
    rememberedFolder(save) = s.result.substr(0, s.result.rfind('/') + 1);
    return 0;
}

}  // namespace

int OpenImageFileDialog(char* path) {
    return runDialog(false, path);
}

int SaveImageFileDialog(char* path) {
    return runDialog(true, path);
}

int LoadFilterIndex() {
    return g_loadFilterIndex;
}

int SaveFilterIndex() {
    return g_saveFilterIndex;
}

void ResetImageFileDialogs() {
    g_loadFilterIndex = 9;
    g_saveFilterIndex = 2;
    frame().loadDirectory = startFolder();
    frame().saveDirectory = startFolder();
}
