// X11 windows: undecorated top-levels (we draw the frame), their hints for
// window managers, moves, stacking, the keyboard focus, pointer grabs for
// menus, and finding another copy's window by its class.
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_errors.h"

#include <X11/Xatom.h>
#include <cerrno>

namespace plat::x11 {

bool X11Backend::createWindow(const BackendWindow& w) {
    Locked lock(*this);
    XSetWindowAttributes a{};
    a.background_pixel = 0;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask;
    a.bit_gravity = NorthWestGravity;
    // Menus are ours alone: no frame, no focus, placed where we say.
    a.override_redirect = w.popup ? True : False;
    a.save_under = w.popup ? True : False;
    ::Window xw = XCreateWindow(
        dpy_, root_, w.outer.left, w.outer.top, unsigned(w.outer.width()),
        unsigned(w.outer.height()), 0, depth_, InputOutput, visual_,
        CWBackPixel | CWEventMask | CWBitGravity | CWOverrideRedirect | CWSaveUnder, &a);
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
    std::string res = program_invocation_short_name, cls = w.className;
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
    win.movedAt = std::chrono::steady_clock::now();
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
        if (!w.popup) keepPopupsAboveLocked();
    }
    XFlush(dpy_);
    return true;
}

// A pop-up (a menu) stays above our other windows while it is open. A
// press activates its window from the reader thread while the window's own
// thread may already have opened a menu in answer to that press: without
// this, the raise that comes second would bury the menu under its window.
void X11Backend::keepPopupsAboveLocked() {
    bool any = false;
    for (const auto& [id, w] : windows_) any = any || (w.popup && !w.gone);
    if (!any) return;
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, root_, &root, &parent, &kids, &n)) return;
    // Bottom to top: raised in this order, the pop-ups keep theirs (a
    // sub-menu above its menu).
    for (unsigned i = 0; i < n; ++i) {
        const auto at = byX_.find(kids[i]);
        if (at == byX_.end()) continue;
        const auto it = windows_.find(at->second);
        if (it != windows_.end() && it->second.popup && !it->second.gone)
            XRaiseWindow(dpy_, kids[i]);
    }
    if (kids) XFree(kids);
}

void X11Backend::destroyWindow(uint32_t id) {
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

void X11Backend::setWindowRect(uint32_t id, const Rect& r) {
    Locked lock(*this);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    it->second.rect = r;
    // Remembered so that the server's notices of our own moves, which
    // may arrive after later moves of ours, are not taken for a window
    // manager's.
    it->second.movedAt = std::chrono::steady_clock::now();
    XMoveResizeWindow(dpy_, it->second.xw, r.left, r.top, unsigned(r.width()),
                      unsigned(r.height()));
    XFlush(dpy_);
}

void X11Backend::showWindow(uint32_t id, bool v) {
    Locked lock(*this);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    if (v) {
        XMapRaised(dpy_, it->second.xw);
        if (!it->second.popup) keepPopupsAboveLocked();
    } else
        XUnmapWindow(dpy_, it->second.xw);
    XFlush(dpy_);
}

void X11Backend::raiseWindow(uint32_t id, bool focus) {
    Locked lock(*this);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    XRaiseWindow(dpy_, it->second.xw);
    if (!it->second.popup) keepPopupsAboveLocked();
    XWindowAttributes wa;
    // The time of the user's last action lets a window manager see the
    // request as the user's, not as a program stealing the focus.
    if (!it->second.popup && focus) {
        if (XGetWindowAttributes(dpy_, it->second.xw, &wa) && wa.map_state == IsViewable) {
            XSetInputFocus(dpy_, it->second.xw, RevertToParent,
                           userTime_ ? userTime_ : CurrentTime);
            pendingFocus_ = 0;
        } else {
            // Not shown yet (a window manager maps it when it likes): the
            // focus follows when it is.
            pendingFocus_ = it->second.xw;
        }
    }
    XFlush(dpy_);
}

void X11Backend::setTitle(uint32_t id, const std::string& t) {
    Locked lock(*this);
    auto it = windows_.find(id);
    if (it != windows_.end()) setTitleLocked(it->second.xw, t);
    XFlush(dpy_);
}

bool X11Backend::findWindowByClass(const std::string& cls) {
    Locked lock(*this);
    ExpectXErrors expect(dpy_);  // other programs' windows may vanish while we look
    return searchClass(root_, cls, 0);
}

void X11Backend::grabPointer(uint32_t id, bool grab) {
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

void X11Backend::openInputMethod() {
    XSetLocaleModifiers("");  // XMODIFIERS names an input method server, if any
    im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    if (!im_) {
        // No server: the built-in one still composes and speaks UTF-8.
        XSetLocaleModifiers("@im=none");
        im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    }
}

void X11Backend::setTitleLocked(::Window xw, const std::string& t) {
    XStoreName(dpy_, xw, t.c_str());
    XChangeProperty(dpy_, xw, netName_, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
}

bool X11Backend::searchClass(::Window win, const std::string& cls, int depth) {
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

}  // namespace plat::x11
