// The X11 backend: one Xlib connection, undecorated top-level windows (we
// draw the frame), MIT-SHM presentation with an XPutImage fallback, an
// input thread that turns X events into input calls.
//
// What it implements (see backend.h):
//   [x] screen size (root window) and depth
//   [x] windows: create, move, size, show, raise, retitle, destroy;
//       WM_CLASS carries the framework class; WM_TRANSIENT_FOR the owner
//   [x] present: XShmPutImage where the server has MIT-SHM, else XPutImage
//   [x] find by class across processes (WM_CLASS of the root's windows)
//   [x] input: pointer, wheel, keys with modifiers, text as UTF-8 through an
//       input context, close, focus (the server's focus is followed, never
//       fought: we ask for it only when the user activates one of ours)
//   [x] pop-up windows: override-redirect, pointer and keyboard grab
//   [x] clipboard: the CLIPBOARD selection (TARGETS, UTF8_STRING,
//       text/plain;charset=utf-8, STRING to read), served while we own it,
//       read from other clients; INCR transfers both ways (x11_selection.h)
//   [ ] XDND drops (later)
// Our headers first: Xlib defines macros (None, Bool, Status) that would clash.
#include "platform/backend.h"
#include "platform/clipboard.h"
#include "platform/font.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/surface.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_selection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>


namespace plat {

using x11::ExpectXErrors;

namespace {

// The connection is gone (the server ended, or another client killed ours).
// Xlib must not return from here; the program ends, after the clean-up the
// frame asked for (cameras and logs closed), with one line and exit code 1.
void (*g_displayLost)() = nullptr;
int onXIOError(Display*) {
    std::fprintf(stderr, "lenti3d: the X display was lost; ending\n");
    std::fflush(stderr);
    if (g_displayLost) g_displayLost();
    std::_Exit(1);
}

int mapKey(KeySym ks) {
    if (ks >= XK_a && ks <= XK_z) return int(ks - XK_a + 'A');
    if (ks >= XK_A && ks <= XK_Z) return int(ks - XK_A + 'A');
    if (ks >= XK_0 && ks <= XK_9) return int(ks - XK_0 + '0');
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return int(ks - XK_KP_0 + '0');
    if (ks >= XK_F1 && ks <= XK_F12) return int(key::F1 + (ks - XK_F1));
    switch (ks) {
        case XK_BackSpace: return key::Back;
        case XK_Tab: case XK_ISO_Left_Tab: return key::Tab;
        case XK_Return: case XK_KP_Enter: return key::Return;
        case XK_Shift_L: case XK_Shift_R: return key::Shift;
        case XK_Control_L: case XK_Control_R: return key::Control;
        case XK_Alt_L: case XK_Alt_R: return key::Alt;
        case XK_Escape: return key::Escape;
        case XK_space: return key::Space;
        case XK_Prior: return key::PageUp;
        case XK_Next: return key::PageDown;
        case XK_End: return key::End;
        case XK_Home: return key::Home;
        case XK_Left: return key::Left;
        case XK_Up: return key::Up;
        case XK_Right: return key::Right;
        case XK_Down: return key::Down;
        case XK_Insert: return key::Insert;
        case XK_Delete: return key::Delete;
        default: return 0;
    }
}

class X11Backend final : public Backend {
public:
    ~X11Backend() override { shutdown(); }

    bool open(const char* name, std::string* error) {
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
        // Wakes the reader: at the end, and when another thread's round
        // trip has left events in Xlib's queue (the connection then has
        // nothing to read).
        if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
        reader_ = std::thread([this] { readLoop(); });
        return true;
    }

    const char* name() const override { return "x11"; }
    int screenWidth() override { return width_; }
    int screenHeight() override { return height_; }
    int screenDepth() override { return depth_ >= 24 ? 32 : depth_; }

    bool createWindow(const BackendWindow& w) override {
        Locked lock(*this);
        XSetWindowAttributes a{};
        a.background_pixel = 0;
        a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                       KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask;
        a.bit_gravity = NorthWestGravity;
        // Menus are ours alone: no frame, no focus, placed where we say.
        a.override_redirect = w.popup ? True : False;
        a.save_under = w.popup ? True : False;
        ::Window xw = XCreateWindow(dpy_, root_, w.outer.left, w.outer.top,
                                    unsigned(w.outer.width()), unsigned(w.outer.height()), 0,
                                    depth_, InputOutput, visual_,
                                    CWBackPixel | CWEventMask | CWBitGravity | CWOverrideRedirect |
                                        CWSaveUnder,
                                    &a);
        if (!xw) return false;
        // We draw the frame ourselves: ask the window manager for none.
        long hints[5] = {2, 0, 0, 0, 0};
        XChangeProperty(dpy_, xw, motifHints_, motifHints_, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(hints), 5);
        XSizeHints sh{};
        sh.flags = USPosition | PPosition | USSize | PSize;
        sh.x = w.outer.left;
        sh.y = w.outer.top;
        sh.width = w.outer.width();
        sh.height = w.outer.height();
        XSetWMNormalHints(dpy_, xw, &sh);
        XClassHint ch;
        std::string res = "lenti3d", cls = w.className;
        ch.res_name = res.data();
        ch.res_class = cls.data();
        XSetClassHint(dpy_, xw, &ch);
        XSetWMProtocols(dpy_, xw, &wmDelete_, 1);
        XWMHints wh{};
        wh.flags = InputHint;
        wh.input = True;
        XSetWMHints(dpy_, xw, &wh);
        setTitleLocked(xw, w.title);
        if (w.noFocus) {
            // A user time of 0 asks a window manager not to focus the window
            // when it is mapped.
            const long zero = 0;
            XChangeProperty(dpy_, xw, XInternAtom(dpy_, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&zero), 1);
        }
        if (w.owner) {
            auto it = windows_.find(w.owner);
            if (it != windows_.end()) XSetTransientForHint(dpy_, xw, it->second.xw);
        }
        Win& win = windows_[w.id];
        win.xw = xw;
        win.rect = w.outer;
        win.popup = w.popup;
        win.asked.push_back({w.outer, std::chrono::steady_clock::now()});
        win.gc = XCreateGC(dpy_, xw, 0, nullptr);
        if (im_ && !w.popup) {
            win.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                               xw, XNFocusWindow, xw, nullptr);
            long filter = 0;
            if (win.ic && !XGetICValues(win.ic, XNFilterEvents, &filter, nullptr) && filter)
                XSelectInput(dpy_, xw, a.event_mask | filter);
        }
        byX_[xw] = w.id;
        if (w.visible) {
            XMapRaised(dpy_, xw);
            XMoveWindow(dpy_, xw, w.outer.left, w.outer.top);
        }
        XFlush(dpy_);
        return true;
    }

    void destroyWindow(uint32_t id) override {
        Locked lock(*this);
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        // Our image, context and input context go either way; the window
        // itself only if another program has not destroyed it already.
        releaseImage(it->second);
        if (it->second.ic) XDestroyIC(it->second.ic);
        XFreeGC(dpy_, it->second.gc);
        if (!it->second.gone) XDestroyWindow(dpy_, it->second.xw);
        byX_.erase(it->second.xw);
        windows_.erase(it);
        XFlush(dpy_);
    }

    void setWindowRect(uint32_t id, const Rect& r) override {
        Locked lock(*this);
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        it->second.rect = r;
        // Remembered so that the server's notices of our own moves, which
        // may arrive after later moves of ours, are not taken for a window
        // manager's.
        auto& asked = it->second.asked;
        asked.push_back({r, std::chrono::steady_clock::now()});
        if (asked.size() > 64) asked.erase(asked.begin());
        XMoveResizeWindow(dpy_, it->second.xw, r.left, r.top, unsigned(r.width()),
                          unsigned(r.height()));
        XFlush(dpy_);
    }

    void showWindow(uint32_t id, bool v) override {
        Locked lock(*this);
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        if (v) XMapRaised(dpy_, it->second.xw);
        else XUnmapWindow(dpy_, it->second.xw);
        XFlush(dpy_);
    }

    std::vector<Rect> monitors() override {
        Locked lock(*this);
        std::vector<Rect> out;
        int ev = 0, err = 0, n = 0;
        if (XRRQueryExtension(dpy_, &ev, &err)) {
            ExpectXErrors expect(dpy_);  // a server with RandR below 1.5 refuses the query
            if (XRRMonitorInfo* m = XRRGetMonitors(dpy_, root_, True, &n)) {
                for (int i = 0; i < n; ++i)
                    if (m[i].width > 0 && m[i].height > 0)
                        out.push_back(Rect::xywh(m[i].x, m[i].y, m[i].width, m[i].height));
                XRRFreeMonitors(m);
            }
        }
        if (out.empty()) out.push_back({0, 0, DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)});
        return out;
    }

    void setFullScreen(uint32_t id, bool on) override {
        Locked lock(*this);
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        // The EWMH request for a running window manager; without one the
        // window's own move and raise do it.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = it->second.xw;
        e.xclient.message_type = netState_;
        e.xclient.format = 32;
        e.xclient.data.l[0] = on ? 1 : 0;  // add / remove
        e.xclient.data.l[1] = long(netFullScreen_);
        e.xclient.data.l[3] = 1;  // from an application
        XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        if (on) XRaiseWindow(dpy_, it->second.xw);
        XFlush(dpy_);
    }

    void raiseWindow(uint32_t id) override {
        Locked lock(*this);
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        XRaiseWindow(dpy_, it->second.xw);
        XWindowAttributes wa;
        // The time of the user's last action lets a window manager see the
        // request as the user's, not as a program stealing the focus.
        if (!it->second.popup) {
            if (XGetWindowAttributes(dpy_, it->second.xw, &wa) && wa.map_state == IsViewable) {
                XSetInputFocus(dpy_, it->second.xw, RevertToParent, userTime_ ? userTime_ : CurrentTime);
                pendingFocus_ = 0;
            } else {
                // Not shown yet (a window manager maps it when it likes): the
                // focus follows when it is.
                pendingFocus_ = it->second.xw;
            }
        }
        XFlush(dpy_);
    }

    void setTitle(uint32_t id, const std::string& t) override {
        Locked lock(*this);
        auto it = windows_.find(id);
        if (it != windows_.end()) setTitleLocked(it->second.xw, t);
        XFlush(dpy_);
    }

    void present(uint32_t id, const Surface& s, const Rect& dirtyIn) override {
        Locked lock(*this);
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        Win& w = it->second;
        if (w.gone) return;
        const Rect dirty = intersect(dirtyIn, s.bounds());
        if (dirty.empty()) return;
        if (!ensureImage(w, s.width(), s.height())) {
            // Said once per window: a picture that never appears is not a silent matter.
            if (!w.presentFailed)
                std::fprintf(stderr, "lenti3d: a window's %d x %d picture cannot be shown: no memory for its image\n",
                             s.width(), s.height());
            w.presentFailed = true;
            return;
        }
        w.presentFailed = false;
        // Copy the dirty rows into the image the server reads from.
        for (int y = dirty.top; y < dirty.bottom; ++y)
            std::memcpy(w.image->data + size_t(y) * w.image->bytes_per_line + size_t(dirty.left) * 4,
                        s.row32(y) + dirty.left, size_t(dirty.width()) * 4);
        if (w.shm) {
            XShmPutImage(dpy_, w.xw, w.gc, w.image, dirty.left, dirty.top, dirty.left, dirty.top,
                         unsigned(dirty.width()), unsigned(dirty.height()), False);
            XSync(dpy_, False);  // the segment is ours again only when the server has read it
        } else {
            XPutImage(dpy_, w.xw, w.gc, w.image, dirty.left, dirty.top, dirty.left, dirty.top,
                      unsigned(dirty.width()), unsigned(dirty.height()));
            XFlush(dpy_);
        }
    }

    bool findWindowByClass(const std::string& cls) override {
        Locked lock(*this);
        ExpectXErrors expect(dpy_);  // other programs' windows may vanish while we look
        return searchClass(root_, cls, 0);
    }

    void grabPointer(uint32_t id, bool grab) override {
        Locked lock(*this);
        if (!grab) {
            XUngrabPointer(dpy_, CurrentTime);
            XUngrabKeyboard(dpy_, CurrentTime);
            XFlush(dpy_);
            return;
        }
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        // owner_events: presses on our own windows arrive as theirs, the
        // rest (other programs, the desktop) at the menu window.
        XGrabPointer(dpy_, it->second.xw, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
        XGrabKeyboard(dpy_, it->second.xw, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        XFlush(dpy_);
    }

    bool setClipboard(std::map<std::string, std::string> formats) override {
        Locked lock(*this);
        return selection_->offer(std::move(formats), userTime_ ? userTime_ : CurrentTime);
    }

    void requestClipboard(const std::string& format, std::shared_ptr<Reply> reply) override {
        std::vector<x11::Completion> done;
        {
            Locked lock(*this);
            selection_->request(format, std::move(reply), userTime_ ? userTime_ : CurrentTime, done);
        }
        for (auto& [r, data] : done) r->complete(std::move(data));
    }

    void shutdown() override {
        if (!dpy_) return;
        stop_ = true;
        wakeReader();
        if (reader_.joinable()) reader_.join();
        Locked lock(*this);
        for (auto& [id, w] : windows_) {
            releaseImage(w);
            XFreeGC(dpy_, w.gc);
            XDestroyWindow(dpy_, w.xw);
        }
        windows_.clear();
        selection_->close();
        if (im_) XCloseIM(im_);
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
        for (int& fd : wake_)
            if (fd >= 0) close(fd), fd = -1;
    }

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
        // Rectangles we asked for and when, until the server shows the last.
        std::vector<std::pair<Rect, std::chrono::steady_clock::time_point>> asked;
        bool gone = false;        // destroyed by another program
        bool presentFailed = false;  // said once that its picture cannot be shown
    };

    void openInputMethod() {
        XSetLocaleModifiers("");  // XMODIFIERS names an input method server, if any
        im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
        if (!im_) {
            // No server: the built-in one still composes and speaks UTF-8.
            XSetLocaleModifiers("@im=none");
            im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
        }
    }

    void setTitleLocked(::Window xw, const std::string& t) {
        XStoreName(dpy_, xw, t.c_str());
        XChangeProperty(dpy_, xw, netName_, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
    }

    void releaseImage(Win& w) {
        if (!w.image) return;
        if (w.shm) {
            XShmDetach(dpy_, &w.seg);
            XSync(dpy_, False);
            XDestroyImage(w.image);
            shmdt(w.seg.shmaddr);
        } else {
            XDestroyImage(w.image);  // frees the data too
        }
        w.image = nullptr;
        w.shm = false;
    }

    bool ensureImage(Win& w, int width, int height) {
        if (w.image && w.image->width == width && w.image->height == height) return true;
        releaseImage(w);
        if (shm_) {
            XImage* img = XShmCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, nullptr, &w.seg,
                                          unsigned(width), unsigned(height));
            if (img) {
                w.seg.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * height, IPC_CREAT | 0600);
                if (w.seg.shmid >= 0) {
                    w.seg.shmaddr = img->data = static_cast<char*>(shmat(w.seg.shmid, nullptr, 0));
                    w.seg.readOnly = False;
                    // A server on another machine cannot attach: fall back then.
                    ExpectXErrors expect(dpy_);
                    const bool attached = img->data != reinterpret_cast<char*>(-1) &&
                                          XShmAttach(dpy_, &w.seg);
                    const int error = expect.sync();
                    shmctl(w.seg.shmid, IPC_RMID, nullptr);
                    if (attached && error == 0) {
                        w.image = img;
                        w.shm = true;
                        return true;
                    }
                    if (img->data != reinterpret_cast<char*>(-1)) shmdt(img->data);
                }
                img->data = nullptr;
                XDestroyImage(img);
            }
            shm_ = false;
        }
        char* data = static_cast<char*>(std::malloc(size_t(width) * height * 4));
        if (!data) return false;
        w.image = XCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, 0, data, unsigned(width),
                               unsigned(height), 32, width * 4);
        if (!w.image) {
            std::free(data);
            return false;
        }
        return true;
    }

    bool searchClass(::Window win, const std::string& cls, int depth) {
        ::Window rootRet, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy_, win, &rootRet, &parent, &kids, &n)) return false;
        bool found = false;
        for (unsigned i = 0; i < n && !found; ++i) {
            XClassHint ch{};
            if (XGetClassHint(dpy_, kids[i], &ch)) {
                found = ch.res_class && cls == ch.res_class;
                if (ch.res_name) XFree(ch.res_name);
                if (ch.res_class) XFree(ch.res_class);
            }
            // Window managers put their frames between the root and us.
            if (!found && depth < 2) found = searchClass(kids[i], cls, depth + 1);
        }
        if (kids) XFree(kids);
        return found;
    }

    struct Event {
        enum Kind { Move, Button, Wheel, Key, Close, Configure, Focus, Exposed } kind;
        uint32_t id;
        Point p;
        input::Button button = input::Button::Unknown;
        bool down = false;
        int code = 0;
        std::string text;
        input::Modifiers mods;
        Rect rect;
    };

    static input::Modifiers modsOf(unsigned state) {
        return {(state & ControlMask) != 0, (state & ShiftMask) != 0};
    }

    void translate(XEvent& e, std::vector<Event>& out) {
        auto it = byX_.find(e.xany.window);
        if (it == byX_.end()) return;
        const uint32_t id = it->second;
        if (e.type == ButtonPress || e.type == KeyPress) userTime_ = e.xkey.time;
        switch (e.type) {
            case MotionNotify:
                out.push_back({Event::Move, id, {e.xmotion.x_root, e.xmotion.y_root}, {}, false, 0, {},
                               modsOf(e.xmotion.state)});
                break;
            case ButtonPress:
            case ButtonRelease: {
                const unsigned b = e.xbutton.button;
                const Point p{e.xbutton.x_root, e.xbutton.y_root};
                if (b == 4 || b == 5) {
                    if (e.type == ButtonPress)
                        out.push_back({Event::Wheel, id, p, {}, false, b == 4 ? 120 : -120, {},
                                       modsOf(e.xbutton.state)});
                    break;
                }
                const input::Button ib = b == 1   ? input::Button::Left
                                         : b == 3 ? input::Button::Right
                                         : b == 2 ? input::Button::Middle
                                                  : input::Button::Unknown;
                out.push_back({Event::Button, id, p, ib, e.type == ButtonPress, 0, {},
                               modsOf(e.xbutton.state)});
                break;
            }
            case KeyPress:
            case KeyRelease: {
                KeySym ks = 0;
                std::string text;
                XIC ic = windows_[id].ic;
                if (e.type == KeyPress && ic) {
                    // The input context gives UTF-8 (Japanese, composed keys).
                    char buf[64];
                    Status status = 0;
                    int n = Xutf8LookupString(ic, &e.xkey, buf, sizeof buf, &ks, &status);
                    if (status == XBufferOverflow) {
                        std::string big(size_t(n), '\0');
                        n = Xutf8LookupString(ic, &e.xkey, big.data(), n, &ks, &status);
                        text = big.substr(0, size_t(std::max(0, n)));
                    } else if (status == XLookupChars || status == XLookupBoth) {
                        text.assign(buf, size_t(std::max(0, n)));
                    }
                } else {
                    char buf[32] = {};
                    const int n = XLookupString(&e.xkey, buf, sizeof buf - 1, &ks, nullptr);
                    std::u32string u;  // Latin-1 without an input context
                    for (int i = 0; i < n; ++i) u.push_back(char32_t(static_cast<unsigned char>(buf[i])));
                    if (e.type == KeyPress) text = encodeUtf8(u);
                }
                Event ev{Event::Key, id, {}, {}, e.type == KeyPress, mapKey(XLookupKeysym(&e.xkey, 0))};
                if (!ev.code) ev.code = mapKey(ks);
                // Control characters are not text, except those a desktop
                // types as characters too: Backspace, Tab, Return and Esc.
                if (!text.empty() && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F) &&
                    text != "\b" && text != "\t" && text != "\x1b")
                    text.clear();
                if (e.type == KeyPress && (ks == XK_Return || ks == XK_KP_Enter)) text = "\r";
                ev.text = text;
                ev.mods = modsOf(e.xkey.state);
                out.push_back(ev);
                break;
            }
            case DestroyNotify:
                // Still ours, so not destroyed by us: another program did it.
                // Nothing more is asked of the server for it; the window
                // manager treats it as a close request (Exit for the main window).
                if (e.xdestroywindow.window == e.xany.window) {
                    windows_[id].gone = true;
                    out.push_back({Event::Close, id});
                }
                break;
            case ClientMessage:
                if (e.xclient.message_type == wmProtocols_ && ::Atom(e.xclient.data.l[0]) == wmDelete_)
                    out.push_back({Event::Close, id});
                break;
            case ConfigureNotify: {
                // Under a reparenting window manager the coordinates are the
                // frame's; ask for our position on the root.
                int x = 0, y = 0;
                ::Window child;
                XTranslateCoordinates(dpy_, e.xconfigure.window, root_, 0, 0, &x, &y, &child);
                Event ev{Event::Configure, id};
                ev.rect = Rect::xywh(x, y, e.xconfigure.width, e.xconfigure.height);
                // While moves of ours are on their way, the notices are of
                // them (the position read may lag behind or run ahead of the
                // notice); only a change nobody of ours asked for is a window
                // manager's. A request the server never shows (a manager
                // placed the window itself) stops counting after a second.
                auto& asked = windows_[id].asked;
                const auto now = std::chrono::steady_clock::now();
                std::erase_if(asked, [now](const auto& a) { return now - a.second > std::chrono::seconds(1); });
                if (!asked.empty()) {
                    if (asked.back().first == ev.rect) asked.clear();  // caught up
                    break;
                }
                out.push_back(ev);
                break;
            }
            case FocusIn:
                if (XIC ic = windows_[id].ic) XSetICFocus(ic);
                // Grabs (our menus) and the pointer's own focus do not count.
                if (e.xfocus.mode == NotifyNormal && e.xfocus.detail != NotifyPointer &&
                    e.xfocus.detail != NotifyInferior)
                    out.push_back({Event::Focus, id});
                break;
            case FocusOut:
                if (XIC ic = windows_[id].ic) XUnsetICFocus(ic);
                break;
            case MapNotify:
                if (e.xmap.window == pendingFocus_) {
                    XSetInputFocus(dpy_, pendingFocus_, RevertToParent, userTime_ ? userTime_ : CurrentTime);
                    pendingFocus_ = 0;
                }
                break;
            case Expose:
                if (e.xexpose.count == 0) out.push_back({Event::Exposed, id});
                break;
            default:
                break;
        }
    }

    // The reader blocks until the server has something for us, another
    // thread wakes it, or a clipboard transfer's time is up.
    void readLoop() {
        const int fd = ConnectionNumber(dpy_);
        while (!stop_) {
            std::vector<Event> events;
            std::vector<x11::Completion> done;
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
                    if (selection_->handle(e, done)) continue;
                    translate(e, events);
                }
                selection_->dropStalled(x11::Clock::now());
                deadline = selection_->nextDeadline();
                XFlush(dpy_);  // nothing of ours may wait in Xlib's buffer while we block
            }
            // Deliver and answer without our lock: the window manager may
            // call back in, and a waiting thread may ask us again.
            for (auto& ev : events) deliver(ev);
            for (auto& [reply, data] : done) reply->complete(std::move(data));
            int timeoutMs = -1;
            if (deadline) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - x11::Clock::now());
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

    void wakeReader() {
        if (wake_[1] < 0) return;
        const char c = 0;
        (void)!write(wake_[1], &c, 1);  // a full pipe wakes it already
    }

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

    void deliver(const Event& ev) {
        switch (ev.kind) {
            case Event::Move: input::pointerMove(ev.p, ev.mods, ev.id); break;
            case Event::Button: input::pointerButton(ev.p, ev.button, ev.down, ev.mods, ev.id); break;
            case Event::Wheel: input::pointerWheel(ev.p, ev.code, ev.mods, ev.id); break;
            case Event::Key: input::keyEvent(ev.code, ev.down, ev.text, ev.mods, ev.id); break;
            case Event::Close: input::closeRequest(ev.id); break;
            case Event::Configure: input::externalMove(ev.id, ev.rect); break;
            case Event::Focus: input::focusIn(ev.id); break;
            case Event::Exposed: input::exposed(ev.id); break;
        }
    }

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
    std::recursive_mutex m_;
    std::map<uint32_t, Win> windows_;
    std::map<::Window, uint32_t> byX_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    int wake_[2] = {-1, -1};
};

}  // namespace

void setDisplayLostHandler(void (*handler)()) { g_displayLost = handler; }

std::unique_ptr<Backend> makeX11Backend(const char* display, std::string* error) {
    auto b = std::make_unique<X11Backend>();
    if (!b->open(display, error)) return nullptr;
    return b;
}

}  // namespace plat
