// Files dropped on our windows by other clients: the XDND protocol,
// version 5, as a target.
//
//   XdndAware      on a top-level window while it (or a window in it) takes
//                  drops (setAware)
//   XdndEnter      the source's types: only text/uri-list is taken
//   XdndPosition   answered with XdndStatus: accepted (action copy) only
//                  while the window under the point takes drops; the
//                  backend asks the window manager once the lock is let go
//   XdndLeave      forgets the drag
//   XdndDrop       asks for XdndSelection as text/uri-list (INCR too), at
//                  most kDropMaxBytes and kDropDataWait; the list goes to
//                  deliverDrop (drop.h)
//   XdndFinished   always sent for a drop: when the window finishes it, when
//                  it was refused or its names never came, at the latest
//                  kDropFinishWait after it was handed over, and at the end
//
// Not thread-safe: the backend calls every member with its display lock
// held. What needs the window manager is handed back as DndWork, for the
// backend to do once it has let the lock go.
#pragma once

// Before Xlib: its macros (None, Bool) clash.
#include "platform/drop.h"
#include "platform/geometry.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat::x11 {

constexpr long kXdndVersion = 5;
// A source that does not send the names of its drop in this time is given
// up (it may be hung or hostile).
constexpr auto kDropDataWait = std::chrono::seconds(5);
// A drop handed to a window and not finished in this time is finished for
// it: the source must not wait on a busy program.
constexpr auto kDropFinishWait = std::chrono::seconds(10);

struct DndWork {
    enum Kind { Ask, Deliver } kind = Ask;  // ask whether the point takes drops; hand over
    uint32_t id = 0;                        // our top-level window
    ::Window source = 0;
    Point point;       // screen
    std::string data;  // Deliver: the uri-list
    uint64_t serial = 0;
};

class Dnd {
  public:
    using Clock = std::chrono::steady_clock;

    // Creates the hidden window that receives the drops' names.
    Dnd(Display* dpy, ::Window root);
    // Finishes every drop under way (not accepted) and destroys that
    // window; call before the display closes.
    void close();

    void setAware(::Window xw, bool on);
    // Handles an XDND message to our top-level `xw` (our id `id`), or the
    // answer to our request for a drop's names; false for other events.
    bool handle(const XEvent& e, ::Window xw, uint32_t id, std::vector<DndWork>& work);

    // The answer to a DndWork::Ask, once the window manager was asked.
    void sendStatus(::Window source, uint64_t serial, bool accept);
    // A delivered drop was finished (or refused) by the window manager.
    void finished(uint64_t serial, bool accepted);

    std::optional<Clock::time_point> nextDeadline() const;
    void expire(Clock::time_point now);

  private:
    struct Drag {
        ::Window source = 0;
        ::Window target = 0;
        bool uriList = false;  // the source offers text/uri-list
        bool accepted = false;
        bool answered = false;  // the latest position has had its status
        uint64_t serial = 0;    // of its positions: a late answer to an old one is dropped
        Point point;
    };
    struct Fetch {
        ::Window source = 0, target = 0;
        uint32_t id = 0;
        Point point;
        bool incr = false;
        std::string data;
        Clock::time_point deadline;
    };
    struct Handed {
        ::Window source = 0, target = 0;
        uint64_t serial = 0;
        Clock::time_point deadline;
    };

    void onEnter(const XClientMessageEvent& m, ::Window xw);
    void onPosition(const XClientMessageEvent& m, ::Window xw, uint32_t id,
                    std::vector<DndWork>& work);
    void onDrop(const XClientMessageEvent& m, ::Window xw, uint32_t id);
    void sendStatusTo(::Window source, ::Window target, bool accept);
    void onSelectionNotify(const XSelectionEvent& e, std::vector<DndWork>& work);
    void onPropertyNotify(const XPropertyEvent& e, std::vector<DndWork>& work);
    bool offersUriList(const XClientMessageEvent& m);
    void sendFinished(::Window source, ::Window target, bool accepted);
    void giveUpFetch(const char* why);
    void handOver(std::vector<DndWork>& work);

    Display* dpy_;
    ::Window win_ = 0;
    ::Atom aware_, enter_, position_, status_, leave_, drop_, finished_, selection_, typeList_,
        actionCopy_, uriList_, incr_, prop_;
    uint64_t nextSerial_ = 1;
    std::optional<Drag> drag_;
    std::optional<Fetch> fetch_;
    std::vector<Handed> handed_;
};

}  // namespace plat::x11
