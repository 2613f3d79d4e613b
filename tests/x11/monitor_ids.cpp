// Monitor identities as the platform reports them, for monitor_ids.sh.
//
//   monitor_ids list          one line per monitor: "IDENTITY X Y WIDTH HEIGHT"
//   monitor_ids at X Y        the identity of the monitor holding the point
//   monitor_ids edid HEX      puts HEX (the bytes of an EDID) as the "EDID"
//                             property of the screen's first output; "-" removes it
#include "platform/system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int SetEdid(const char* hex) {
    std::vector<unsigned char> bytes;
    if (std::strcmp(hex, "-") != 0) {
        const size_t n = std::strlen(hex);
        if (n % 2) return std::fprintf(stderr, "odd number of hex digits\n"), 2;
        for (size_t i = 0; i < n; i += 2) {
            char* end = nullptr;
            const char pair[3] = {hex[i], hex[i + 1], 0};
            const long v = std::strtol(pair, &end, 16);
            if (*end) return std::fprintf(stderr, "not hex: %s\n", pair), 2;
            bytes.push_back((unsigned char)v);
        }
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) return std::fprintf(stderr, "cannot open the display\n"), 1;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
    if (!res || res->noutput < 1) return std::fprintf(stderr, "no output\n"), 1;
    const Atom edid = XInternAtom(d, "EDID", False);
    if (bytes.empty())
        XRRDeleteOutputProperty(d, res->outputs[0], edid);
    else
        XRRChangeOutputProperty(d, res->outputs[0], edid, XA_INTEGER, 8, PropModeReplace,
                                bytes.data(), int(bytes.size()));
    XRRFreeScreenResources(res);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "edid" && argc == 3) return SetEdid(argv[2]);
    if (!(cmd == "list" && argc == 2) && !(cmd == "at" && argc == 4)) {
        std::fprintf(stderr, "usage: monitor_ids list | at X Y | edid HEX\n");
        return 2;
    }
    std::string error;
    if (!plat::initialize(plat::BackendKind::X11, &error)) {
        std::fprintf(stderr, "monitor_ids: %s\n", error.c_str());
        return 1;
    }
    if (cmd == "list")
        for (const plat::MonitorInfo& m : plat::monitorList())
            std::printf("%s %d %d %d %d\n", m.identity.c_str(), m.area.left, m.area.top,
                        m.area.width(), m.area.height());
    else
        std::printf("%s\n",
                    plat::monitorIdentityAt({std::atoi(argv[2]), std::atoi(argv[3])}).c_str());
    plat::shutdown();
    return 0;
}
