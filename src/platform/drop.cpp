// Dropped files: which windows take them, the uri-list read into local
// paths, and the table of drops handed to windows until they finish them.
#include "platform/drop.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <mutex>

#include "platform/internal.h"
#include "platform/message_queue.h"
#include "platform/printable.h"

namespace plat {

using namespace detail;

namespace {

// ---- uri-list --------------------------------------------------------------

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Compares the lengths first, then each byte after std::tolower; each char is cast to unsigned
    // char because std::tolower takes only unsigned char values or EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Value of one hex digit of either case, or -1 for any other byte; for example 'B' gives 11 and
// 'g' gives -1.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Names a file on this computer: no host, "localhost", or our own name.
bool localHost(std::string_view host) {
    if (host.empty() || equalsIgnoringCase(host, "localhost")) return true;
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return false;
    return equalsIgnoringCase(host, name);
}

// Strips spaces and tabs at both ends and a CR at the end, so a CR LF line loses its CR.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// ---- drops handed to windows -------------------------------------------------

struct DropRecord {
    // The id of the window the drop was posted to, the parsed list it reads, and the callback that
    // is moved out once, when the drop is finished or given up.
    uint32_t window = 0;
    UriList names;
    std::function<void(bool)> finished;
};

// Guards the table alone; never held together with the window manager's
// lock, nor while a `finished` is called.
std::mutex g_dropMutex;
// Ids only grow from 1, so begin() of this ordered map is always the oldest drop, and 0 is never a
// drop id.
std::map<WParam, DropRecord> g_drops;
WParam g_nextDrop = 1;
// More drops than this waiting for their windows: the oldest are finished
// for them (a window that never pumps must not keep every source waiting).
constexpr size_t kMaxPendingDrops = 64;

// The deepest visible window under a screen point inside `top`, then up
// through its parents to one that takes drops (mutex held).
WindowObj* acceptingUnder(WindowObj* top, Point screen) {
    // Converts the screen point to coordinates relative to `top`. The walk follows parents only
    // while a window has the kChild style, so it stops at a top-level window.
    Point local;
    WindowObj* cur =
        deepestAt(top, {screen.x - top->rect.left, screen.y - top->rect.top}, false, &local);
    for (WindowObj* w = cur; w; w = (w->style & kChild) ? find(w->parent) : nullptr)
        if (w->acceptsDrops) return w;
    return nullptr;
}

// Whether a window or one inside it takes drops (mutex held).
bool treeAccepts(WindowObj* w) {
    // Searches depth-first and stops at the first window that accepts.
    if (!w) return false;
    if (w->acceptsDrops) return true;
    for (uint32_t c : w->children)
        if (treeAccepts(find(c))) return true;
    return false;
}

}  // namespace

// Works in three phases so the two mutexes are never held at once. It copies the ids and windows
// under the drop mutex, checks which windows are gone under the window mutex, then removes those
// drops under the drop mutex. It calls their callbacks only after every lock is released.
void sweepDrops() {
    std::vector<std::pair<WParam, uint32_t>> all;
    {
        std::lock_guard lock(g_dropMutex);
        for (const auto& [id, r] : g_drops) all.emplace_back(id, r.window);
    }
    std::vector<WParam> gone;
    {
        std::lock_guard lock(state().mutex);
        for (const auto& [id, window] : all)
            if (!find(window)) gone.push_back(id);
    }
    std::vector<std::function<void(bool)>> calls;
    {
        std::lock_guard lock(g_dropMutex);
        for (WParam id : gone) {
            auto it = g_drops.find(id);
            // finishDrop may have removed this drop between the phases.
            if (it == g_drops.end()) continue;
            calls.push_back(std::move(it->second.finished));
            g_drops.erase(it);
        }
        // Because begin() is the oldest, 66 pending drops lose their two oldest here.
        while (g_drops.size() > kMaxPendingDrops) {
            calls.push_back(std::move(g_drops.begin()->second.finished));
            g_drops.erase(g_drops.begin());
        }
    }
    // No lock is held here, so a callback may call back into this file without deadlocking.
    for (auto& f : calls)
        if (f) f(false);
}

// ---- the calls of drop.h ----------------------------------------------------------

std::string printableName(std::string_view s) {
    // Caps the name at 200 bytes and shows unprintable bytes as '?'.
    return printableText(s, 200, Unprintable::Question);
}

// `why` may be null; then only the empty result reports a failure.
std::optional<std::string> localPathOfUri(std::string_view uri, std::string* why) {
    auto fail = [&](const char* reason) -> std::optional<std::string> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // The scheme is compared without case, so "FILE:/tmp/a" is taken.
    const size_t colon = uri.find(':');
    if (colon == std::string_view::npos || !equalsIgnoringCase(uri.substr(0, colon), "file"))
        return fail("not a local file (only file: names are taken)");
    std::string_view rest = uri.substr(colon + 1);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!localHost(host)) return fail("a file on another computer");
        if (slash == std::string_view::npos) return fail("no path in it");
        rest.remove_prefix(slash);
    }
    // Rejects forms such as "file:tmp/a".
    if (rest.empty() || rest.front() != '/') return fail("not an absolute path");
    // The list is bounded already; this keeps one name's work bounded too.
    if (rest.size() > 3 * kDropMaxPath) return fail("a name longer than 4096 bytes");
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(rest[i]);
        if (c < 0x20 || c == 0x7F) return fail("control characters in the name");
        if (c == '?' || c == '#') return fail("a query or fragment in the name ('?' or '#')");
        if (c != '%') {
            path += char(c);
            continue;
        }
        // Both digits must lie inside the string: a trailing "%4" fails.
        const int hi = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
        const int lo = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
        if (hi < 0 || lo < 0) return fail("a bad escape ('%' without two hex digits)");
        // For example "%20" gives 2*16+0 = 32, a space.
        const char decoded = char(hi * 16 + lo);
        if (decoded == '\0') return fail("a NUL byte (%00) in the name");
        // No file name holds a '/': escaped, it would hide a directory step.
        if (decoded == '/') return fail("an escaped '/' (%2F) in the name");
        path += decoded;
        // Skips the two digits; the loop's ++i steps past the '%'.
        i += 2;
    }
    // The limit is checked on the decoded length, which is what a path uses.
    if (path.size() > kDropMaxPath) return fail("a name longer than 4096 bytes");
    return path;
}

UriList parseUriList(std::string_view bytes) {
    UriList out;
    // A list over the limit is refused whole, before any line is read.
    if (bytes.size() > kDropMaxBytes) {
        out.problems.push_back("the list of dropped names is larger than 4 MB: nothing taken");
        return out;
    }
    // Some sources end the list with a NUL.
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    size_t names = 0, refused = 0, leftOut = 0;
    while (!bytes.empty()) {
        // The last line may have no '\n'; it then takes the rest of the bytes.
        const size_t end = bytes.find('\n');
        const std::string_view line = trimmed(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        // Comments and blank lines do not count toward kDropMaxNames.
        if (line.empty() || line.front() == '#') continue;
        // Every counted line past 1000 is skipped unparsed and only counted.
        if (++names > kDropMaxNames) {
            ++leftOut;
            continue;
        }
        std::string why;
        // Gives a NUL its own reason before the URI is parsed at all.
        if (line.find('\0') != std::string_view::npos) why = "a NUL byte in the name";
        std::optional<std::string> path;
        if (why.empty()) path = localPathOfUri(line, &why);
        if (path) {
            out.paths.push_back(std::move(*path));
            continue;
        }
        // Only the first 10 refusals get their own line; with 13 refused, 10 lines follow, then "3
        // more names refused".
        if (++refused <= kDropMaxProblems) out.problems.push_back(printableName(line) + ": " + why);
    }
    if (refused > kDropMaxProblems)
        out.problems.push_back(std::to_string(refused - kDropMaxProblems) + " more names refused");
    if (leftOut > 0)
        out.problems.push_back(std::to_string(leftOut) + " names left out: at most " +
                               std::to_string(kDropMaxNames) + " are taken from one drop");
    return out;
}

// Sets this window's flag, then recomputes whether any window in its top-level tree accepts drops.
// The backend is told only when that answer changes. For example, if two children accept and one
// turns off, the top stays drop-aware and no backend call is made.
void dragAcceptFiles(Window w, bool accept) {
    std::lock_guard lock(state().mutex);
    WindowObj* o = find(w.id);
    if (!o) return;
    o->acceptsDrops = accept;
    WindowObj* top = topLevelOf(o);
    if (!top) return;
    const bool aware = treeAccepts(top);
    if (aware == top->dropAware) return;
    top->dropAware = aware;
    if (state().backend) state().backend->setDropTarget(top->id, aware);
}

bool acceptsDroppedFiles(Window w) {
    std::lock_guard lock(state().mutex);
    WindowObj* o = find(w.id);
    return o && o->acceptsDrops;
}

// Returns a copy, and an empty list for an unknown or finished id.
std::vector<std::string> droppedFiles(WParam drop) {
    std::lock_guard lock(g_dropMutex);
    auto it = g_drops.find(drop);
    return it == g_drops.end() ? std::vector<std::string>{} : it->second.names.paths;
}

std::vector<std::string> droppedFileProblems(WParam drop) {
    std::lock_guard lock(g_dropMutex);
    auto it = g_drops.find(drop);
    return it == g_drops.end() ? std::vector<std::string>{} : it->second.names.problems;
}

// Moving the callback out under the lock and erasing the record makes a second call return early,
// so the callback runs at most once. It runs after the lock is released.
void finishDrop(WParam drop) {
    std::function<void(bool)> finished;
    {
        std::lock_guard lock(g_dropMutex);
        auto it = g_drops.find(drop);
        if (it == g_drops.end()) return;  // finished already
        finished = std::move(it->second.finished);
        g_drops.erase(it);
    }
    if (finished) finished(true);
}

// The hint is used only when it names a live window; otherwise the top-level window at the point
// is used.
Window dropTargetAt(Point screen, uint32_t hint) {
    std::lock_guard lock(state().mutex);
    WindowObj* top = hint ? topLevelOf(find(hint)) : nullptr;
    if (!top) top = find(windowAt(screen));
    if (!top) return {};
    WindowObj* w = acceptingUnder(top, screen);
    return w ? Window{w->id} : Window{};
}

// The sweep runs first, so the pending table is capped before this drop is added.
bool deliverDrop(Point screen, std::string_view uriList, uint32_t hint,
                 std::function<void(bool accepted)> finished) {
    sweepDrops();
    const Window target = dropTargetAt(screen, hint);
    // No window takes the drop: the callback is told at once.
    if (!target) {
        if (finished) finished(false);
        return false;
    }
    WParam id;
    {
        std::lock_guard lock(g_dropMutex);
        id = g_nextDrop++;
        // The record is stored before the post, so the window can read it as soon as the message
        // arrives. The list is parsed while g_dropMutex is held.
        g_drops[id] = DropRecord{target.id, parseUriList(uriList), std::move(finished)};
    }
    // The screen point travels in lParam and the drop id in wParam.
    if (postMessage(target, Msg::DropFiles, id, pointParam(screen.x, screen.y))) return true;
    // Gone between the look and the post.
    std::function<void(bool)> f;
    {
        std::lock_guard lock(g_dropMutex);
        // A sweep may already have taken the record, so it is looked up again.
        auto it = g_drops.find(id);
        if (it != g_drops.end()) {
            f = std::move(it->second.finished);
            g_drops.erase(it);
        }
    }
    if (f) f(false);
    return false;
}

size_t pendingDrops() {
    std::lock_guard lock(g_dropMutex);
    return g_drops.size();
}

}  // namespace plat
