// Monitors (RandR 1.5, the whole screen without it) and full screen
// (the EWMH request for a window manager, our own raise without one).
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_errors.h"

#include <X11/extensions/Xrandr.h>

namespace plat::x11 {

std::vector<Rect> X11Backend::monitors() {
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
    if (out.empty())
        out.push_back({0, 0, DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)});
    return out;
}

void X11Backend::setFullScreen(uint32_t id, bool on) {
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

}  // namespace plat::x11
