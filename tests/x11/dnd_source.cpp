// A small XDND drag source for the X11 tests: drops a text/uri-list on the
// window under a root position, as a file manager would, and says what the
// target answered. It can also misbehave, as a hostile source might.
//
//   dnd_source X Y [options] URI...
//     --list FILE     serve the bytes of FILE as they are instead of the URIs
//     --force         send to the top-level window under the point even when
//                     it does not say XdndAware
//     --drop-refused  send XdndDrop even after a refusal (a rude source)
//     --incr          serve the list in INCR parts of 1000 bytes
//     --no-answer     never answer the request for the list (a hung source)
//     --many-types    offer five types (the target reads XdndTypeList)
//     --types N       offer N types (4 to 100000), text/uri-list the last
//
// Prints one line for each step: "target", "status accepted|refused",
// "left", "finished accepted|refused", or "no target" / "no status" /
// "no finished" (exit 1) when the target did not do its part in time.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Display* d;
::Window root, me;
::Atom aAware, aEnter, aPosition, aStatus, aLeave, aDrop, aFinished, aSelection, aTypeList, aCopy,
    aUriList, aIncr, aStamp;

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

void send(::Window to, ::Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = to;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(d, to, False, NoEventMask, &ev);
    XFlush(d);
}

long awareVersion(::Window w) {
    ::Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    long v = 0;
    if (XGetWindowProperty(d, w, aAware, 0, 1, False, XA_ATOM, &type, &format, &n, &after, &data) ==
            Success &&
        data && n == 1)
        v = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return v;
}

// The window under (x, y) that says XdndAware, going down from the root;
// with `force`, the top-level window there whatever it says.
::Window targetAt(int x, int y, bool force, long* version) {
    ::Window w = root, top = 0;
    for (int depth = 0; depth < 16; ++depth) {
        int tx, ty;
        ::Window child = 0;
        if (!XTranslateCoordinates(d, root, w, x, y, &tx, &ty, &child) || !child) break;
        w = child;
        if (!top) top = w;
        if ((*version = awareVersion(w)) > 0) return w;
    }
    *version = 5;
    return force ? top : 0;
}

// The server's time now: a property change on our window reports it.
Time serverTime() {
    XChangeProperty(d, me, aStamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    XWindowEvent(d, me, PropertyChangeMask, &e);
    return e.xproperty.time;
}

struct Serving {
    std::string data;
    bool incr = false, answer = true;
    // An INCR transfer under way.
    ::Window requestor = 0;
    ::Atom property = 0;
    size_t offset = 0;
    bool sending = false;
};

void serve(Serving& s, const XSelectionRequestEvent& r) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = 0;
    if (r.selection == aSelection && r.target == aUriList && r.property) {
        if (s.incr) {
            XSelectInput(d, r.requestor, PropertyChangeMask);
            long size = long(s.data.size());
            XChangeProperty(d, r.requestor, r.property, aIncr, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&size), 1);
            s.requestor = r.requestor;
            s.property = r.property;
            s.offset = 0;
            s.sending = true;
        } else {
            XChangeProperty(d, r.requestor, r.property, aUriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(s.data.data()),
                            int(s.data.size()));
        }
        reply.xselection.property = r.property;
    }
    XSendEvent(d, r.requestor, False, NoEventMask, &reply);
    XFlush(d);
}

// The next INCR part, once the requestor has deleted the last one.
void nextPart(Serving& s, const XPropertyEvent& e) {
    if (!s.sending || e.window != s.requestor || e.atom != s.property || e.state != PropertyDelete)
        return;
    const size_t n = std::min<size_t>(1000, s.data.size() - s.offset);
    XChangeProperty(d, s.requestor, s.property, aUriList, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(s.data.data() + s.offset), int(n));
    XFlush(d);
    s.offset += n;
    if (n == 0) s.sending = false;
}

// Serves the list and waits for a client message of `type` from the target.
bool waitFor(::Atom type, Serving& s, XClientMessageEvent* out, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == SelectionRequest && s.answer) serve(s, e.xselectionrequest);
            if (e.type == PropertyNotify) nextPart(s, e.xproperty);
            if (e.type == ClientMessage && e.xclient.message_type == type) {
                *out = e.xclient;
                return true;
            }
        }
        // Asleep until the server sends something or the time is up.
        XFlush(d);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (left > 0) ::poll(&p, 1, int(left));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: dnd_source X Y [options] URI...\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    bool force = false, dropRefused = false, manyTypes = false;
    long typeCount = 0;
    Serving s;
    std::vector<std::string> uris;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--force") {
            force = true;
        } else if (a == "--drop-refused") {
            dropRefused = true;
        } else if (a == "--incr") {
            s.incr = true;
        } else if (a == "--no-answer") {
            s.answer = false;
        } else if (a == "--many-types") {
            manyTypes = true;
        } else if (a == "--types" && i + 1 < argc) {
            typeCount = std::clamp(std::atol(argv[++i]), 4L, 100000L);
        } else if (a == "--list" && i + 1 < argc) {
            std::ifstream f(argv[++i], std::ios::binary);
            std::ostringstream all;
            all << f.rdbuf();
            s.data = all.str();
        } else {
            uris.push_back(a);
        }
    }
    for (const std::string& u : uris) s.data += u + "\r\n";

    d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "dnd_source: no display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    root = DefaultRootWindow(d);
    auto atom = [](const char* n) { return XInternAtom(d, n, False); };
    aAware = atom("XdndAware");
    aEnter = atom("XdndEnter");
    aPosition = atom("XdndPosition");
    aStatus = atom("XdndStatus");
    aLeave = atom("XdndLeave");
    aDrop = atom("XdndDrop");
    aFinished = atom("XdndFinished");
    aSelection = atom("XdndSelection");
    aTypeList = atom("XdndTypeList");
    aCopy = atom("XdndActionCopy");
    aUriList = atom("text/uri-list");
    aIncr = atom("INCR");
    aStamp = atom("_DND_SOURCE_TIME");
    XSetWindowAttributes a{};
    a.event_mask = PropertyChangeMask;
    me = XCreateWindow(d, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                       CWEventMask, &a);
    const Time now = serverTime();
    XSetSelectionOwner(d, aSelection, me, now);

    long version = 0;
    const ::Window target = targetAt(x, y, force, &version);
    if (!target) {
        std::printf("no target\n");
        return 1;
    }
    std::printf("target\n");
    std::fflush(stdout);
    version = std::min(version, 5L);

    std::vector<long> types = {long(aUriList), long(atom("text/plain")), long(XA_STRING)};
    if (manyTypes || typeCount > 0) {
        // The uri-list last, where only the list shows it.
        types = {long(atom("text/plain")), long(XA_STRING), long(atom("UTF8_STRING")),
                 long(atom("text/x-moz-url")), long(aUriList)};
        if (typeCount > 0) {
            types.resize(size_t(typeCount - 1));
            for (long k = 4; k < typeCount - 1; ++k)
                types[size_t(k)] =
                    long(atom(("application/x-made-up-" + std::to_string(k)).c_str()));
            types.push_back(long(aUriList));
        }
        XChangeProperty(d, me, aTypeList, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(types.data()), int(types.size()));
        send(target, aEnter, long(me), (version << 24) | 1, types[0], types[1], types[2]);
    } else {
        send(target, aEnter, long(me), version << 24, types[0], types[1], types[2]);
    }
    send(target, aPosition, long(me), 0, (long(x) << 16) | long(y), long(now), long(aCopy));
    XClientMessageEvent m{};
    if (!waitFor(aStatus, s, &m, 30)) {
        std::printf("no status\n");
        return 1;
    }
    const bool accepted = (m.data.l[1] & 1) != 0;
    std::printf("status %s\n", accepted ? "accepted" : "refused");
    std::fflush(stdout);
    if (::Window(m.data.l[0]) != target) std::printf("status from another window\n");
    if (!accepted && !dropRefused) {
        send(target, aLeave, long(me), 0, 0, 0, 0);
        std::printf("left\n");
        return 0;
    }
    send(target, aDrop, long(me), 0, long(now), 0, 0);
    if (!waitFor(aFinished, s, &m, 60)) {
        std::printf("no finished\n");
        return 1;
    }
    std::printf("finished %s\n", (m.data.l[1] & 1) ? "accepted" : "refused");
    XCloseDisplay(d);
    return 0;
}
