// The CLIPBOARD and PRIMARY selections for the X11 backend: serving ours to
// other clients and asking other clients for theirs (ICCCM, INCR both ways).
// Both are served alike; each keeps its own content.
//
// Serving is bounded, since any client on the display may ask:
//   - every transfer shares the one copy of the content it started with
//     (immutable bytes: the clipboard may change while a transfer runs);
//   - an INCR transfer whose requestor deletes no property for
//     kTransferStall, or whose requestor window is destroyed, is dropped;
//   - at most kMaxTransfersPerClient at once per requesting client (all
//     its windows together: the client part of the window id) and
//     kMaxTransfers in all; further requests are refused;
//   - a requestor window of our own connection is refused: serving it
//     would replace our event mask on that window.
// Paste reads only text for the text format (UTF8_STRING, STRING, ...): an
// owner that answers with another type has no text for us. Any other
// format (a picture's MIME type) must come back with its own type; the
// formats query (kFormatsQuery) reads the owner's TARGETS as names.
// Reading is bounded too: a request whose owner sends nothing for
// kTransferStall is dropped, and an INCR transfer beyond
// kClipboardMaxBytes is given up.
//
// Not thread-safe: the backend calls every member with its display lock
// held, from any thread. Replies are not completed here but handed back in
// `done`, for the backend to complete once it has let the lock go.
#pragma once

#include "platform/backend.h"  // before Xlib: its macros (None, Bool) clash

#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat::x11 {

using Completion = std::pair<std::shared_ptr<Reply>, std::optional<std::string>>;
using Clock = std::chrono::steady_clock;

constexpr auto kTransferStall = std::chrono::seconds(5);
constexpr size_t kMaxTransfersPerClient = 4;
constexpr size_t kMaxTransfers = 32;

class Selection {
  public:
    // Creates the hidden window that owns the selection and receives the
    // answers to our requests.
    Selection(Display* dpy, ::Window root);
    // Destroys that window; call before the display closes.
    void close();

    // Offers `formats` (MIME type -> bytes); false when the server did not
    // make us the owner.
    bool offer(std::map<std::string, std::string> formats, Time time, bool primary = false);
    // Asks the owner for one format. Completes `reply` (through `done`) at
    // once when we own the clipboard; a request still waiting is dropped.
    void request(const std::string& format, std::shared_ptr<Reply> reply, Time time,
                 std::vector<Completion>& done, bool primary = false);

    // Handles a selection event (or a requestor's property or destruction
    // notice); false when the event is not one of these.
    bool handle(const XEvent& e, std::vector<Completion>& done);
    // The time the next stalled transfer is due to be dropped; nothing when
    // no transfer is under way.
    std::optional<Clock::time_point> nextDeadline() const;
    void dropStalled(Clock::time_point now, std::vector<Completion>& done);

  private:
    using Bytes = std::shared_ptr<const std::string>;

    // A request of ours to another client: the targets to try in turn and
    // an INCR transfer under way.
    enum class Kind { Data, Text, Formats };
    struct Pending {
        std::shared_ptr<Reply> reply;
        ::Atom selection = 0;
        Kind kind = Kind::Data;  // what answers must be
        Clock::time_point deadline;
        std::vector<::Atom> targets;
        size_t next = 0;
        ::Atom asked = 0;
        bool incr = false;
        ::Atom incrType = 0;  // the type of its chunks
        std::string data;
    };
    // An INCR transfer of ours to another client.
    struct Transfer {
        ::Window requestor = 0;
        ::Atom property = 0, type = 0;
        Bytes data;
        size_t offset = 0;
        Clock::time_point deadline;
    };
    struct Property {
        ::Atom type = 0;
        int format = 0;
        std::string bytes;
    };

    // What we offer on one selection, and since when.
    struct Owned {
        std::map<std::string, Bytes> content;
        Time time = 0;
    };
    Owned* ownedOf(::Atom selection);
    bool ours(::Window w) const;
    ::Window clientOf(::Window w) const;
    std::vector<::Atom> targetsFor(const std::string& format);
    std::string formatOf(::Atom target);
    bool isText(const Property& p) const;
    std::string textOf(::Atom type, std::string bytes) const;
    // The answer's bytes as the request's kind wants them; nothing when
    // the answer is not of that kind.
    std::optional<std::string> answerOf(const Property& p);
    std::string formatNames(const std::string& atoms);

    void askNextTarget();
    void finishPending(std::optional<std::string> data, std::vector<Completion>& done);
    bool readProperty(Property* p);
    void onSelectionNotify(const XSelectionEvent& e, std::vector<Completion>& done);
    void onOwnPropertyNotify(const XPropertyEvent& e, std::vector<Completion>& done);

    void sendNotify(const XSelectionRequestEvent& r, ::Atom property);
    void onSelectionRequest(const XSelectionRequestEvent& r);
    bool startTransfer(const XSelectionRequestEvent& r, ::Atom property, const Bytes& data);
    void onRequestorPropertyNotify(const XPropertyEvent& e);
    void onRequestorDestroyed(::Window w);
    // Forgets transfers[i]; stops watching its requestor when no other
    // transfer goes to it (and the window still exists).
    void endTransfer(size_t i, bool requestorGone);

    Display* dpy_;
    ::Window win_ = 0;
    ::Atom clipboard_, primary_, targets_, timestamp_, incr_, utf8_, textPlain_, textPlainAny_,
        prop_;
    size_t chunk_ = 65536;
    Time askTime_ = 0;
    Owned clipboardContent_, primaryContent_;
    Pending pending_;
    std::vector<Transfer> transfers_;
};

}  // namespace plat::x11
