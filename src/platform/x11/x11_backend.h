// The X11 backend: one Xlib connection, undecorated top-level windows (we
// draw the frame), MIT-SHM presentation with an XPutImage fallback, an
// input thread that turns X events into input calls.
//
// What it implements (see backend.h):
//   [x] screen size (root window) and depth
//   [x] monitors (RandR 1.5), each named by its EDID, output or monitor name
//   [x] windows: create, move, size, show, raise, retitle, destroy;
//       WM_CLASS carries the framework class; WM_TRANSIENT_FOR the owner
//   [x] present: XShmPutImage where the server has MIT-SHM, else XPutImage
//   [x] find by class across processes (WM_CLASS of the root's windows)
//   [x] input: pointer, wheel, keys with modifiers, text as UTF-8 through an
//       input context, close, focus (the server's focus is followed, never
//       fought: we ask for it only when the user activates one of ours)
//   [x] pop-up windows: override-redirect, pointer and keyboard grab
//   [x] clipboard: the CLIPBOARD selection (TARGETS, TIMESTAMP, UTF8_STRING,
//       text/plain;charset=utf-8, STRING to read; pictures as image/png and
//       image/bmp, other picture types and text/uri-list read), served while
//       we own it, read from other clients; INCR transfers both ways
//       (x11_selection.h); PRIMARY (text selected with the mouse) alike
//   [x] XDND drops, version 5, as a target (x11_dnd.h): XdndAware on the
//       windows that take drops, text/uri-list, XdndFinished always sent
//
// Start reading here; the backend is one class whose members live by topic:
//   x11_backend.cpp   connection, the reader thread, the clipboard's entry points
//   x11_windows.cpp   windows: create, move, show, raise, retitle, grabs, find by class
//   x11_present.cpp   presenting a window's pixels (MIT-SHM, XPutImage)
//   x11_events.cpp    X events to input calls, the key map
//   x11_monitors.cpp  RandR monitors and full screen
//   x11_selection.h   the CLIPBOARD and PRIMARY selections
//   x11_dnd.h         files dropped by other clients (XDND)
//   x11_errors.h      scoped X error handling
// Internal to src/platform/x11: nothing else includes this header.
#pragma once

// Our headers first: Xlib defines macros (None, Bool, Status) that would clash.
#include "platform/backend.h"
#include "platform/drop.h"
#include "platform/input.h"
#include "platform/x11/x11_dnd.h"
#include "platform/x11/x11_selection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace plat::x11 {

class X11Backend final : public Backend {
  public:
    ~X11Backend() override { shutdown(); }
    bool open(const char* name, std::string* error);

    const char* name() const override { return "x11"; }
    bool interactive() const override { return true; }
    int screenWidth() override { return width_; }
    int screenHeight() override { return height_; }
    int screenDepth() override { return depth_ >= 24 ? 32 : depth_; }
    bool createWindow(const BackendWindow& w) override;
    void destroyWindow(uint32_t id) override;
    void setWindowRect(uint32_t id, const Rect& r) override;
    void showWindow(uint32_t id, bool v) override;
    std::vector<MonitorInfo> monitorInfo() override;
    void setFullScreen(uint32_t id, bool on) override;
    void raiseWindow(uint32_t id, bool focus = true) override;
    void setTitle(uint32_t id, const std::string& t) override;
    void present(uint32_t id, const Surface& s, const Rect& dirty) override;
    bool findWindowByClass(const std::string& cls) override;
    void grabPointer(uint32_t id, bool grab) override;
    bool setClipboard(std::map<std::string, std::string> formats) override;
    void requestClipboard(const std::string& format, std::shared_ptr<Reply> reply) override;
    bool setPrimary(std::map<std::string, std::string> formats) override;
    void requestPrimary(const std::string& format, std::shared_ptr<Reply> reply) override;
    void setDropTarget(uint32_t id, bool on) override;
    void shutdown() override;

  private:
    struct Win {
        ::Window xw = 0;
        GC gc = nullptr;
        Rect rect;
        XImage* image = nullptr;
        XShmSegmentInfo seg{};
        bool shm = false;
        bool popup = false;
        XIC ic = nullptr;
        // When we last placed it: the server's notices for a second after
        // are of our own moves.
        std::chrono::steady_clock::time_point movedAt;
        bool gone = false;           // destroyed by another program
        bool presentFailed = false;  // said once that its picture cannot be shown
    };

    // One X event turned into what the input layer is told, after the lock
    // is let go.
    struct Event {
        enum Kind { Move, Button, Wheel, Key, Close, Configure, Focus, Exposed } kind = Move;
        uint32_t id = 0;
        Point p;
        input::Button button = input::Button::Unknown;
        bool down = false;
        int code = 0;
        std::string text;
        input::Modifiers mods;
        Rect rect;
    };

    // The display lock. Any round trip (a reply awaited) makes Xlib read
    // the events that came before the reply into its own queue, where the
    // reader's poll cannot see them: the thread that did it wakes the reader.
    class Locked {
      public:
        explicit Locked(X11Backend& b) : b_(b) { b_.m_.lock(); }
        ~Locked() {
            const bool queued = b_.dpy_ && XEventsQueued(b_.dpy_, QueuedAlready) > 0;
            b_.m_.unlock();
            if (queued) b_.wakeReader();
        }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

      private:
        X11Backend& b_;
    };

    // x11_windows.cpp
    void openInputMethod();
    void setTitleLocked(::Window xw, const std::string& t);
    bool searchClass(::Window win, const std::string& cls, int depth);
    void keepPopupsAboveLocked();
    // x11_present.cpp
    void releaseImage(Win& w);
    bool ensureImage(Win& w, int width, int height);
    // x11_events.cpp
    // One handler per event type (a table indexed by the type, as st has
    // it); `id` is our window the event is for.
    using EventHandler = void (X11Backend::*)(XEvent& e, uint32_t id, std::vector<Event>& out);
    void translate(XEvent& e, std::vector<Event>& out);
    void onMotion(XEvent& e, uint32_t id, std::vector<Event>& out);
    void onButton(XEvent& e, uint32_t id, std::vector<Event>& out);
    void onKey(XEvent& e, uint32_t id, std::vector<Event>& out);
    void onDestroy(XEvent& e, uint32_t id, std::vector<Event>& out);
    void onClientMessage(XEvent& e, uint32_t id, std::vector<Event>& out);
    void onConfigure(XEvent& e, uint32_t id, std::vector<Event>& out);
    void onFocusIn(XEvent& e, uint32_t id, std::vector<Event>& out);
    void onFocusOut(XEvent& e, uint32_t id, std::vector<Event>& out);
    void onMap(XEvent& e, uint32_t id, std::vector<Event>& out);
    void onExpose(XEvent& e, uint32_t id, std::vector<Event>& out);
    static void deliver(const Event& ev);
    // x11_backend.cpp
    void readLoop();
    void wakeReader();
    // Asks the window manager what the XDND work needs, then answers the
    // sources (without the display lock on entry).
    void doDndWork(std::vector<DndWork>& work);

    // Where a window finishing a drop reaches the backend: it may do so
    // from any thread, and after the backend has ended (then nothing is sent).
    struct DropSink {
        std::mutex m;
        X11Backend* backend = nullptr;
        void finish(uint64_t serial, bool accepted);
    };

    Display* dpy_ = nullptr;
    int screen_ = 0;
    ::Window root_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 24;
    int width_ = 0, height_ = 0;
    bool shm_ = false;
    ::Atom wmDelete_ = 0, wmProtocols_ = 0, motifHints_ = 0, netName_ = 0, utf8_ = 0;
    ::Atom netState_ = 0, netFullScreen_ = 0;
    XIM im_ = nullptr;
    Time userTime_ = 0;
    ::Window pendingFocus_ = 0;  // activated before it was shown
    std::optional<x11::Selection> selection_;
    std::optional<x11::Dnd> dnd_;
    std::shared_ptr<DropSink> dropSink_;
    // The display lock (Locked): every member takes it once, none calls
    // another that takes it, and the input layer and the clipboard's replies
    // are called only after it is let go.
    std::mutex m_;
    std::map<uint32_t, Win> windows_;
    std::map<::Window, uint32_t> byX_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    int wake_[2] = {-1, -1};
};

}  // namespace plat::x11
