// Clipboard clients that misbehave, for the clipboard test. Each prints one
// line with what it saw, then stays (until killed) where noted.
//
//   clip_client stall C W K [release]
//       C clients (connections), each with W windows that each ask K times
//       (K properties) for the CLIPBOARD's text and never read the INCR
//       transfers they get. Prints
//       "incr I refused R watched N": N windows with the owner's property
//       watch on them. With `release`, then waits (up to 120 s) until no
//       window is watched any more and prints "released". Stays.
//   clip_client own-window CLASS
//       asks for the CLIPBOARD on behalf of the owner's windows (its hidden
//       owner window and the mapped window of CLASS), then makes a request
//       of its own to know they have been handled; prints "planted N", the
//       number of answers found on the owner's windows. Ends.
//   clip_client vanish W
//       W windows ask for the CLIPBOARD's text; each that gets an INCR
//       transfer asks for the first chunk and is destroyed at once, so the
//       chunk goes to a window that has gone. Prints "vanished N". Ends.
//   clip_client own-type TYPE
//       owns the CLIPBOARD and answers every request with a property of
//       TYPE (32-bit items for ATOM and INTEGER, else the 10 bytes
//       "owner text"). Prints "owning". Stays.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

::Atom atom(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

::Window makeWindow(Display* d) {
    return XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
}

// Waits for `n` SelectionNotify events (sent to the windows this client
// made); calls `f` for each. False after 30 s.
template <class F>
bool awaitNotifies(Display* d, size_t n, F f) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (n > 0 && Clock::now() < until) {
        while (n > 0 && XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != SelectionNotify) continue;
            f(e.xselection);
            --n;
        }
        if (n > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return n == 0;
}

// Another client's event mask on our window (ours is none).
bool watched(Display* d, ::Window w) {
    XWindowAttributes wa;
    return XGetWindowAttributes(d, w, &wa) && (wa.all_event_masks & PropertyChangeMask);
}

[[noreturn]] void stay() {
    for (;;) pause();
}

int stall(Display* d, int clients, int windows, int perWindow, bool release) {
    // Each client a connection of its own (the first is `d`), each with
    // `windows` windows.
    std::vector<Display*> ds{d};
    for (int c = 1; c < clients; ++c) {
        Display* more = XOpenDisplay(nullptr);
        if (!more) {
            std::printf("no connection %d\n", c);
            return 1;
        }
        ds.push_back(more);
    }
    const ::Atom clipboard = atom(d, "CLIPBOARD"), utf8 = atom(d, "UTF8_STRING"),
                 incr = atom(d, "INCR");
    std::vector<std::pair<Display*, ::Window>> ws;
    for (Display* c : ds) {
        for (int i = 0; i < windows; ++i) {
            ws.emplace_back(c, makeWindow(c));
            for (int k = 0; k < perWindow; ++k)
                XConvertSelection(c, clipboard, utf8,
                                  atom(c, ("STALL_" + std::to_string(k)).c_str()), ws.back().second,
                                  CurrentTime);
        }
        XFlush(c);
    }
    int incrs = 0, refused = 0;
    bool all = true;
    for (Display* c : ds)
        all = awaitNotifies(c, size_t(windows) * size_t(perWindow),
                            [&](const XSelectionEvent& e) {
                                if (e.property == 0) {
                                    ++refused;
                                    return;
                                }
                                ::Atom type = 0;
                                int format = 0;
                                unsigned long n = 0, after = 0;
                                unsigned char* data = nullptr;
                                // Read without deleting: the owner waits for the deletion in vain.
                                XGetWindowProperty(c, e.requestor, e.property, 0, 1, False,
                                                   AnyPropertyType, &type, &format, &n, &after,
                                                   &data);
                                if (data) XFree(data);
                                if (type == incr) ++incrs;
                            }) &&
              all;
    int watchedNow = 0;
    for (auto [c, w] : ws) watchedNow += watched(c, w);
    std::printf("%sincr %d refused %d watched %d\n", all ? "" : "incomplete ", incrs, refused,
                watchedNow);
    std::fflush(stdout);
    if (release) {
        const auto until = Clock::now() + std::chrono::seconds(120);
        bool any = true;
        while (any && Clock::now() < until) {
            any = false;
            for (auto [c, w] : ws) any = any || watched(c, w);
            if (any) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::printf("%s\n", any ? "still watched" : "released");
        std::fflush(stdout);
    }
    stay();
}

::Window findClass(Display* d, ::Window w, const char* cls, int depth) {
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
    ::Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XClassHint ch{};
        if (XGetClassHint(d, kids[i], &ch)) {
            if (ch.res_class && std::strcmp(ch.res_class, cls) == 0) found = kids[i];
            if (ch.res_name) XFree(ch.res_name);
            if (ch.res_class) XFree(ch.res_class);
        }
        if (!found && depth < 2) found = findClass(d, kids[i], cls, depth + 1);
    }
    if (kids) XFree(kids);
    return found;
}

int ownWindow(Display* d, const char* cls) {
    const ::Atom clipboard = atom(d, "CLIPBOARD"), planted = atom(d, "PLANTED");
    const ::Window owner = XGetSelectionOwner(d, clipboard);
    const ::Window shown = findClass(d, DefaultRootWindow(d), cls, 0);
    if (!owner || !shown) {
        std::printf("no owner or no window of %s\n", cls);
        return 1;
    }
    const char* targets[] = {"UTF8_STRING", "TARGETS", "TIMESTAMP"};
    for (::Window w : {owner, shown})
        for (const char* t : targets)
            XConvertSelection(d, clipboard, atom(d, t), planted, w, CurrentTime);
    // Requests are handled in order: once our own is answered, so are they.
    const ::Window mine = makeWindow(d);
    XConvertSelection(d, clipboard, atom(d, "TARGETS"), atom(d, "MINE"), mine, CurrentTime);
    XFlush(d);
    if (!awaitNotifies(d, 1, [](const XSelectionEvent&) {})) {
        std::printf("no answer\n");
        return 1;
    }
    int n = 0;
    for (::Window w : {owner, shown}) {
        ::Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, w, planted, 0, 1, False, AnyPropertyType, &type, &format, &items,
                           &after, &data);
        if (data) XFree(data);
        n += type != 0;
    }
    std::printf("planted %d\n", n);
    return 0;
}

int vanish(Display* d, int windows) {
    const ::Atom clipboard = atom(d, "CLIPBOARD"), utf8 = atom(d, "UTF8_STRING"),
                 incr = atom(d, "INCR");
    for (int i = 0; i < windows; ++i)
        XConvertSelection(d, clipboard, utf8, atom(d, "VANISH"), makeWindow(d), CurrentTime);
    XFlush(d);
    int n = 0;
    awaitNotifies(d, size_t(windows), [&](const XSelectionEvent& e) {
        if (e.property == 0) return;
        ::Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, e.requestor, e.property, 0, 1, False, AnyPropertyType, &type, &format,
                           &items, &after, &data);
        if (data) XFree(data);
        if (type != incr) return;
        XDeleteProperty(d, e.requestor, e.property);
        XDestroyWindow(d, e.requestor);
        ++n;
    });
    XSync(d, False);
    std::printf("vanished %d\n", n);
    return 0;
}

int ownType(Display* d, const char* typeName) {
    const ::Atom clipboard = atom(d, "CLIPBOARD"), type = atom(d, typeName);
    const ::Window w = makeWindow(d);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    if (XGetSelectionOwner(d, clipboard) != w) {
        std::printf("not owning\n");
        return 1;
    }
    std::printf("owning\n");
    std::fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        const ::Atom property = r.property ? r.property : r.target;
        if (type == XA_ATOM || type == XA_INTEGER) {
            long items[2] = {long(XA_STRING), long(XA_ATOM)};
            XChangeProperty(d, r.requestor, property, type, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(items), 2);
        } else {
            XChangeProperty(d, r.requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>("owner text"), 10);
        }
        XEvent n{};
        n.xselection.type = SelectionNotify;
        n.xselection.requestor = r.requestor;
        n.xselection.selection = r.selection;
        n.xselection.target = r.target;
        n.xselection.property = property;
        n.xselection.time = r.time;
        XSendEvent(d, r.requestor, False, NoEventMask, &n);
        XFlush(d);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(nullptr);
    if (!d || argc < 2) return 2;
    XSetErrorHandler(ignoreErrors);
    const std::string cmd = argv[1];
    if (cmd == "stall" && argc >= 5)
        return stall(d, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                     argc >= 6 && std::strcmp(argv[5], "release") == 0);
    if (cmd == "own-window" && argc >= 3) return ownWindow(d, argv[2]);
    if (cmd == "vanish" && argc >= 3) return vanish(d, std::atoi(argv[2]));
    if (cmd == "own-type" && argc >= 3) return ownType(d, argv[2]);
    return 2;
}
