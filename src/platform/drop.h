// Files dropped on a window from another program (XDND on X11; a call of
// the headless backend in tests). A window that accepts drops gets
// Msg::DropFiles with a drop id in wParam; it reads the names and
// finishes the drop.
//
// A drop arrives as a text/uri-list. Every name in it may be hostile, so
// the list is bounded (bytes, names, length of a name) and only local
// `file:` names become paths; the others are refused with a reason the
// window can show. Nothing here opens a dropped file: the loader decides
// whether a path is a picture.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace plat {

// Whether w takes dropped files; off by default. Any thread.
void dragAcceptFiles(Window w, bool accept);
bool acceptsDroppedFiles(Window w);
// The dropped local files of a drop, as paths (URIs decoded; names that
// are not local files left out).
std::vector<std::string> droppedFiles(WParam drop);
// Ends the drop: the source is told, the names are released.
void finishDrop(WParam drop);

// The names of a drop that were refused, one line each with its reason
// ("http://host/a.png: not a local file"), made fit to print (control
// characters shown as '?', long names shortened): at most
// kDropMaxProblems names, then lines that count the rest.
std::vector<std::string> droppedFileProblems(WParam drop);

// A dropped name (or a message that carries one) made fit for one printed
// line: control characters as '?', at most 200 bytes shown.
std::string printableName(std::string_view s);

// Bounds on one drop.
constexpr size_t kDropMaxBytes = 4u << 20;  // the uri-list as received
constexpr size_t kDropMaxNames = 1000;      // names taken; the rest are refused
constexpr size_t kDropMaxPath = 4096;       // bytes of one decoded path
constexpr size_t kDropMaxProblems = 10;

// What a uri-list names: the local paths in order, and the refusals.
struct UriList {
    std::vector<std::string> paths;
    std::vector<std::string> problems;
};
// Reads a text/uri-list: lines end in CR LF (a bare LF too), '#' lines are
// comments, blank lines are skipped.
UriList parseUriList(std::string_view bytes);
// The local path a `file:` URI names (file:///p, file://localhost/p, the
// local host's own name, file:/p), percent-escapes decoded as bytes; or
// nothing with the reason.
std::optional<std::string> localPathOfUri(std::string_view uri, std::string* why);

// ---- for backends -------------------------------------------------------

// The window a drop at a screen point would reach: the deepest window
// under it that takes drops, or one of its parents that does; 0 when none
// does. `hint`: the top-level window the display says is under the point.
Window dropTargetAt(Point screen, uint32_t hint = 0);
// Hands a drop (the uri-list's bytes) to the window dropTargetAt names.
// `finished` is called exactly once, on any thread and with no lock of the
// window manager held: with true when that window finishes the drop, with
// false at once when no window takes it (then this returns false), or
// when the window goes away before it finished.
bool deliverDrop(Point screen, std::string_view uriList, uint32_t hint,
                 std::function<void(bool accepted)> finished);
// Drops handed to a window and not finished yet.
size_t pendingDrops();
// Finishes (not accepted) the drops whose windows are gone, and the oldest
// when more than 64 wait; deliverDrop does it first.
void sweepDrops();

}  // namespace plat
