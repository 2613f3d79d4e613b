// Backend: the only code that knows a real display. The portable window
// manager (window.h) calls these to show top-level windows; the backend
// feeds raw input back through the calls in input.h.
//
// What a backend implements:
//   [x] screen size and depth
//   [x] monitors: their rectangles and who each is (MonitorInfo)
//   [x] create / move+size / show / raise / retitle / destroy a top-level window
//   [x] present a window's finished pixels (dirty rectangle)
//   [x] find a top-level window by class name, other processes included
//   [x] pointer grab for pop-up menus (presses outside our windows reach us)
//   [x] clipboard: offer formats, answer other programs, ask for a format
//       (asynchronous: the answer comes through a Reply)
//   [x] file drops: say which windows take them; deliver them with
//       deliverDrop (drop.h)
// Calls may come from any thread; a backend serialises them itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace plat {

class Surface;

struct BackendWindow {
    uint32_t id = 0;
    Rect outer;             // screen coordinates
    std::string className;  // framework class name (WM_CLASS on X11)
    std::string title;      // UTF-8
    uint32_t owner = 0;     // owner window id or 0
    bool visible = true;
    bool popup = false;    // a menu: no window-manager frame, never focused
    bool noFocus = false;  // shown without taking the focus (window managers included)
};

// The answer to an asynchronous request (the clipboard now, file drops
// later). The backend completes it once, from any thread, without holding
// locks of its own; the asking thread waits for it with a time limit.
class Reply {
  public:
    virtual ~Reply() = default;
    virtual void complete(std::optional<std::string> data) = 0;
};

enum class BackendKind { Auto, Headless, X11 };

// A monitor and which one it is, so that settings made for a screen find
// it again wherever it is plugged in. The identity is, best first:
//   "edid:MAK-PPPP-SSSSSSSS"  maker, product and serial number from its EDID
//   "output:NAME"             the connector it hangs on (its first one)
//   "monitor:NAME"            the name the display gave the monitor
//   "screen"                  the whole screen of a display that cannot tell
//   "headless"                the headless backend's screen
// Identities are printable ASCII without spaces, at most 80 bytes. Two
// panels of one model without serial numbers share an identity.
struct MonitorInfo {
    Rect area;  // screen coordinates
    std::string identity;
};

// The identity an EDID block gives ("edid:ABC-1234-00005678": the maker's
// three letters from bytes 8-9, the product code from bytes 10-11 and the
// serial number from bytes 12-15, both little-endian, in hex), or "" when
// the bytes are no EDID: under 128 of them, a wrong header, a maker code
// that is not three letters.
std::string edidIdentity(const unsigned char* bytes, size_t size);

class Backend {
  public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    // A person sees the windows and can answer them (a real display); an
    // unattended backend must not wait for a click nobody can give.
    virtual bool interactive() const = 0;
    virtual int screenWidth() = 0;
    virtual int screenHeight() = 0;
    virtual int screenDepth() = 0;

    virtual bool createWindow(const BackendWindow& w) = 0;
    virtual void destroyWindow(uint32_t id) = 0;
    virtual void setWindowRect(uint32_t id, const Rect& outer) = 0;
    virtual void showWindow(uint32_t id, bool visible) = 0;
    // focus: also give it the keyboard focus (activation); without, only the stacking.
    virtual void raiseWindow(uint32_t id, bool focus = true) = 0;
    virtual void setTitle(uint32_t id, const std::string& title) = 0;
    // Copies the pixels of `dirty` (window coordinates) out of `pixels`,
    // which is the window's whole 32-bit image; returns when it is safe to
    // draw into `pixels` again.
    virtual void present(uint32_t id, const Surface& pixels, const Rect& dirty) = 0;
    // While a pop-up menu is tracked, every press on the screen is reported
    // (those outside our windows at their screen position) so it can close.
    virtual void grabPointer(uint32_t id, bool grab) = 0;

    // Offers `formats` (MIME type -> bytes) as the clipboard's content.
    virtual bool setClipboard(std::map<std::string, std::string> formats) = 0;
    // Asks the clipboard's owner for one format; for kFormatsQuery
    // (clipboard.h) the names of the formats it offers, one a line.
    virtual void requestClipboard(const std::string& format, std::shared_ptr<Reply> reply) = 0;
    // The same for the selection made with the mouse (PRIMARY on X11).
    virtual bool setPrimary(std::map<std::string, std::string> /*formats*/) { return false; }
    virtual void requestPrimary(const std::string& /*format*/, std::shared_ptr<Reply> reply) {
        reply->complete(std::nullopt);
    }

    // Tells the display whether a top-level window takes dropped files
    // (XdndAware on X11). Called with the window manager's lock held.
    virtual void setDropTarget(uint32_t /*id*/, bool /*on*/) {}

    // The monitors with their identities; the whole screen ("screen") when
    // the display cannot tell.
    virtual std::vector<MonitorInfo> monitorInfo() {
        return {{Rect{0, 0, screenWidth(), screenHeight()}, "screen"}};
    }
    // The monitors' rectangles (screen coordinates), as monitorInfo() has them.
    virtual std::vector<Rect> monitors() {
        std::vector<Rect> out;
        for (const MonitorInfo& m : monitorInfo()) out.push_back(m.area);
        return out;
    }
    // Tells the display a window covers its monitor (or no longer does):
    // a window manager then gives it no frame and keeps it above the rest.
    virtual void setFullScreen(uint32_t /*id*/, bool /*on*/) {}

    // A top-level window of this class exists (in this process or another).
    virtual bool findWindowByClass(const std::string& className) = 0;
    // Stop the input reader; called once before the backend is destroyed.
    virtual void shutdown() {}
};

std::unique_ptr<Backend> makeHeadlessBackend(int width, int height);
// Returns nullptr (and a reason) when the display cannot be opened.
std::unique_ptr<Backend> makeX11Backend(const char* display, std::string* error);

// The backends a program can run on, in the order an automatic choice
// tries them: the first whose probe says yes.
struct BackendEntry {
    BackendKind kind;
    const char* name;
    bool (*probe)();  // could it run here? (cheap: no connection made)
    std::unique_ptr<Backend> (*make)(std::string* error);
};
const std::vector<BackendEntry>& backendRegistry();
// Called (on whichever thread noticed) when the X display is lost, just
// before the process ends with code 1; it must not use the display.
void setDisplayLostHandler(void (*handler)());

}  // namespace plat
