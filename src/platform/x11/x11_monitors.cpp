// Monitors (RandR 1.5, the whole screen without it) with their identities
// (backend.h: MonitorInfo), and full screen (the EWMH request for a window
// manager, our own raise without one).
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_errors.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace plat {

std::string edidIdentity(const unsigned char* b, size_t size) {
    static const unsigned char kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (!b || size < 128) return "";
    for (int i = 0; i < 8; ++i)
        if (b[i] != kHeader[i]) return "";
    // Three letters of five bits each, 1 = 'A', big-endian with the top bit clear.
    const unsigned maker = (unsigned(b[8]) << 8) | b[9];
    if (maker & 0x8000) return "";
    char letters[4] = {};
    for (int i = 0; i < 3; ++i) {
        const unsigned v = (maker >> (10 - 5 * i)) & 0x1F;
        if (v < 1 || v > 26) return "";
        letters[i] = char('A' + v - 1);
    }
    const unsigned product = b[10] | (unsigned(b[11]) << 8);
    const unsigned long serial =
        b[12] | (unsigned long)b[13] << 8 | (unsigned long)b[14] << 16 | (unsigned long)b[15] << 24;
    char out[32];
    std::snprintf(out, sizeof out, "edid:%s-%04X-%08lX", letters, product, serial);
    return out;
}

}  // namespace plat

namespace plat::x11 {

namespace {

// Names come from the server (other clients pick monitor names): keep
// them one printable word of bounded length, as MonitorInfo promises.
std::string Word(const char* s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n && s[i] && out.size() < 64; ++i)
        out += s[i] > ' ' && s[i] < 0x7F ? s[i] : '_';
    return out;
}

std::string EdidOf(Display* dpy, RROutput output, Atom edid) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // 32 longs: the 128-byte base block is all the identity needs.
    if (XRRGetOutputProperty(dpy, output, edid, 0, 32, False, False, AnyPropertyType, &type,
                             &format, &items, &after, &data) != Success)
        return "";
    std::string id = format == 8 && data ? edidIdentity(data, items) : "";
    if (data) XFree(data);
    return id;
}

// Called inside an ExpectXErrors scope: an output or atom gone since the
// list was made only costs that way of naming the monitor.
// `edid` is 0 where no output has one.
std::string IdentityOf(Display* dpy, ::Window root, const XRRMonitorInfo& m, Atom edid,
                       XRRScreenResources** res) {
    if (edid != 0)
        for (int i = 0; i < m.noutput; ++i)
            if (std::string id = EdidOf(dpy, m.outputs[i], edid); !id.empty()) return id;
    if (m.noutput > 0) {
        if (!*res) *res = XRRGetScreenResourcesCurrent(dpy, root);
        if (*res)
            if (XRROutputInfo* info = XRRGetOutputInfo(dpy, *res, m.outputs[0])) {
                std::string name = Word(info->name, size_t(std::max(info->nameLen, 0)));
                XRRFreeOutputInfo(info);
                if (!name.empty()) return "output:" + name;
            }
    }
    if (m.name != 0)
        if (char* name = XGetAtomName(dpy, m.name)) {
            std::string word = Word(name, SIZE_MAX);
            XFree(name);
            if (!word.empty()) return "monitor:" + word;
        }
    return "screen";
}

}  // namespace

std::vector<MonitorInfo> X11Backend::monitorInfo() {
    Locked lock(*this);
    std::vector<MonitorInfo> out;
    int ev = 0, err = 0, n = 0;
    if (XRRQueryExtension(dpy_, &ev, &err)) {
        ExpectXErrors expect(dpy_);  // a server with RandR below 1.5 refuses the query
        if (XRRMonitorInfo* m = XRRGetMonitors(dpy_, root_, True, &n)) {
            XRRScreenResources* res = nullptr;  // fetched when an output's name is needed
            // Only looked up: interning it would make the atom on a server
            // where no output has an EDID.
            const Atom edid = XInternAtom(dpy_, "EDID", True);
            for (int i = 0; i < n; ++i)
                if (m[i].width > 0 && m[i].height > 0)
                    out.push_back({Rect::xywh(m[i].x, m[i].y, m[i].width, m[i].height),
                                   IdentityOf(dpy_, root_, m[i], edid, &res)});
            if (res) XRRFreeScreenResources(res);
            XRRFreeMonitors(m);
        }
    }
    if (out.empty())
        out.push_back(
            {{0, 0, DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)}, "screen"});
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
