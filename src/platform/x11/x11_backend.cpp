// The X11 backend's connection: opening the display, the reader thread
// that turns the server's events into input calls, the clipboard's entry
// points and the end. The rest of the class lives by topic (x11_backend.h).
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_errors.h"

#include <X11/XKBlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace plat {

namespace {

// The connection is gone (the server ended, or another client killed ours).
// Xlib must not return from here; the program ends, after the clean-up the
// frame asked for (cameras and logs closed), with one line and exit code 1.
void (*g_displayLost)() = nullptr;
int onXIOError(Display*) {
    std::fprintf(stderr, "%s: the X display was lost; ending\n", program_invocation_short_name);
    std::fflush(stderr);
    if (g_displayLost) g_displayLost();
    std::_Exit(1);
}

}  // namespace

namespace x11 {

bool X11Backend::open(const char* name, std::string* error) {
    XInitThreads();
    // Typed text comes as UTF-8 only in a UTF-8 locale (for the input
    // method); the C locale falls back to C.UTF-8 for character types.
    if (!std::setlocale(LC_CTYPE, "") || !XSupportsLocale()) std::setlocale(LC_CTYPE, "C.UTF-8");
    dpy_ = XOpenDisplay(name);
    if (!dpy_) {
        if (error) *error = std::string("cannot open X display ") + (name ? name : "(null)");
        return false;
    }
    XSetErrorHandler(x11::onXError);
    XSetIOErrorHandler(onXIOError);
    screen_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen_);
    visual_ = DefaultVisual(dpy_, screen_);
    depth_ = DefaultDepth(dpy_, screen_);
    if (depth_ < 24 || visual_->red_mask != 0xFF0000 || visual_->green_mask != 0xFF00 ||
        visual_->blue_mask != 0xFF) {
        if (error) *error = "the X display is not a 24-bit true-colour display";
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
        return false;
    }
    width_ = DisplayWidth(dpy_, screen_);
    height_ = DisplayHeight(dpy_, screen_);
    wmDelete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    wmProtocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    motifHints_ = XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
    netName_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
    netState_ = XInternAtom(dpy_, "_NET_WM_STATE", False);
    netFullScreen_ = XInternAtom(dpy_, "_NET_WM_STATE_FULLSCREEN", False);
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    int major, minor;
    Bool pixmaps;
    shm_ = XShmQueryVersion(dpy_, &major, &minor, &pixmaps) && std::getenv("ORV_NO_SHM") == nullptr;
    XkbSetDetectableAutoRepeat(dpy_, True, nullptr);
    openInputMethod();
    // Serves and reads the clipboard.
    selection_.emplace(dpy_, root_);
    // Takes files dropped by other clients.
    dnd_.emplace(dpy_, root_);
    dropSink_ = std::make_shared<DropSink>();
    dropSink_->backend = this;
    // Wakes the reader: at the end, and when another thread's round
    // trip has left events in Xlib's queue (the connection then has
    // nothing to read).
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    reader_ = std::thread([this] { readLoop(); });
    return true;
}

bool X11Backend::setClipboard(std::map<std::string, std::string> formats) {
    Locked lock(*this);
    return selection_->offer(std::move(formats), userTime_ ? userTime_ : CurrentTime);
}

void X11Backend::requestClipboard(const std::string& format, std::shared_ptr<Reply> reply) {
    std::vector<x11::Completion> done;
    {
        Locked lock(*this);
        selection_->request(format, std::move(reply), userTime_ ? userTime_ : CurrentTime, done);
    }
    for (auto& [r, data] : done) r->complete(std::move(data));
}

bool X11Backend::setPrimary(std::map<std::string, std::string> formats) {
    Locked lock(*this);
    return selection_->offer(std::move(formats), userTime_ ? userTime_ : CurrentTime, true);
}

void X11Backend::requestPrimary(const std::string& format, std::shared_ptr<Reply> reply) {
    std::vector<x11::Completion> done;
    {
        Locked lock(*this);
        selection_->request(format, std::move(reply), userTime_ ? userTime_ : CurrentTime, done,
                            true);
    }
    for (auto& [r, data] : done) r->complete(std::move(data));
}

void X11Backend::setDropTarget(uint32_t id, bool on) {
    Locked lock(*this);
    auto it = windows_.find(id);
    if (it == windows_.end() || it->second.gone) return;
    dnd_->setAware(it->second.xw, on);
    XFlush(dpy_);
}

void X11Backend::DropSink::finish(uint64_t serial, bool accepted) {
    std::lock_guard lock(m);
    if (!backend) return;
    Locked display(*backend);
    backend->dnd_->finished(serial, accepted);
}

void X11Backend::doDndWork(std::vector<DndWork>& work) {
    for (DndWork& w : work) {
        if (w.kind == DndWork::Ask) {
            const bool accept = dropTargetAt(w.point, w.id).id != 0;
            Locked lock(*this);
            dnd_->sendStatus(w.source, w.serial, accept);
        } else {
            deliverDrop(w.point, w.data, w.id,
                        [sink = dropSink_, serial = w.serial](bool accepted) {
                            sink->finish(serial, accepted);
                        });
        }
    }
}

void X11Backend::shutdown() {
    if (!dpy_) return;
    stop_ = true;
    wakeReader();
    if (reader_.joinable()) reader_.join();
    {
        // Windows finishing drops from now on reach nothing.
        std::lock_guard sink(dropSink_->m);
        dropSink_->backend = nullptr;
    }
    Locked lock(*this);
    for (auto& [id, w] : windows_) {
        releaseImage(w);
        XFreeGC(dpy_, w.gc);
        XDestroyWindow(dpy_, w.xw);
    }
    windows_.clear();
    selection_->close();
    dnd_->close();
    if (im_) XCloseIM(im_);
    XCloseDisplay(dpy_);
    dpy_ = nullptr;
    for (int& fd : wake_)
        if (fd >= 0) close(fd), fd = -1;
}

// The reader blocks until the server has something for us, another
// thread wakes it, or a clipboard transfer's time is up.
void X11Backend::readLoop() {
    const int fd = ConnectionNumber(dpy_);
    while (!stop_) {
        std::vector<Event> events;
        std::vector<x11::Completion> done;
        std::vector<DndWork> dndWork;
        std::optional<x11::Clock::time_point> deadline;
        {
            Locked lock(*this);
            while (XPending(dpy_)) {
                XEvent e;
                XNextEvent(dpy_, &e);
                if (e.type == MappingNotify) {
                    // The keyboard map changed (xdotool and input tools
                    // remap keys to type any character): reload it.
                    XRefreshKeyboardMapping(&e.xmapping);
                    continue;
                }
                if (XFilterEvent(&e, 0)) continue;  // the input method's
                // Before the clipboard: it takes every selection answer.
                const auto ours = byX_.find(e.xany.window);
                const uint32_t id = ours == byX_.end() ? 0 : ours->second;
                if (dnd_->handle(e, e.xany.window, id, dndWork)) continue;
                if (selection_->handle(e, done)) continue;
                translate(e, events);
            }
            selection_->dropStalled(x11::Clock::now(), done);
            dnd_->expire(x11::Clock::now());
            deadline = selection_->nextDeadline();
            if (const auto d = dnd_->nextDeadline(); d && (!deadline || *d < *deadline))
                deadline = d;
            XFlush(dpy_);  // nothing of ours may wait in Xlib's buffer while we block
        }
        // Deliver and answer without our lock: the window manager may
        // call back in, and a waiting thread may ask us again.
        for (auto& ev : events) deliver(ev);
        for (auto& [reply, data] : done) reply->complete(std::move(data));
        doDndWork(dndWork);
        int timeoutMs = -1;
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - x11::Clock::now());
            timeoutMs = int(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        poll(p, wake_[0] >= 0 ? 2 : 1, timeoutMs);
        if (wake_[0] >= 0 && (p[1].revents & POLLIN)) {
            char buf[64];
            while (read(wake_[0], buf, sizeof buf) > 0) {
            }
        }
    }
}

void X11Backend::wakeReader() {
    if (wake_[1] < 0) return;
    const char c = 0;
    (void)!write(wake_[1], &c, 1);  // a full pipe wakes it already
}

}  // namespace x11

void setDisplayLostHandler(void (*handler)()) {
    g_displayLost = handler;
}

std::unique_ptr<Backend> makeX11Backend(const char* display, std::string* error) {
    auto b = std::make_unique<x11::X11Backend>();
    if (!b->open(display, error)) return nullptr;
    return b;
}

}  // namespace plat
