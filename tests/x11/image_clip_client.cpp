// The other programs of the image clipboard test.
//
//   image_clip_client hash FILE
//       decodes a picture file with the image library itself (not the
//       program's reader) and prints "WxH HASH" (FNV-1a of the RGB bytes,
//       rows from the top).
//   image_clip_client make FILE W H [SEED]
//       writes a W x H PNG of distinct colours (SEED shifts them);
//       prints "WxH HASH".
//   image_clip_client own MODE
//       owns the CLIPBOARD and misbehaves; prints "owning", then stays:
//         silent      never answers a request;
//         wrong-type  offers image/png and answers it with type STRING;
//         endless     offers image/png and sends it by INCR without end.
#include <Magick++.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int hashOf(Magick::Image& img) {
    const unsigned w = unsigned(img.columns()), h = unsigned(img.rows());
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    img.write(0, 0, w, h, "RGB", Magick::CharPixel, rgb.data());
    unsigned long long hash = 1469598103934665603ull;
    for (unsigned char c : rgb) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    std::printf("%ux%u %016llx\n", w, h, hash);
    return 0;
}

int own(const std::string& mode) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    auto atom = [d](const char* n) { return XInternAtom(d, n, False); };
    const ::Atom clipboard = atom("CLIPBOARD"), targets = atom("TARGETS"), png = atom("image/png"),
                 incr = atom("INCR");
    const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    if (XGetSelectionOwner(d, clipboard) != w) return 1;
    std::printf("owning\n");
    std::fflush(stdout);
    // The endless transfer: its requestor and property, fed on each deletion.
    ::Window to = 0;
    ::Atom toProperty = 0;
    const std::string chunk(65536, 'x');
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete &&
            e.xproperty.window == to && e.xproperty.atom == toProperty) {
            XChangeProperty(d, to, toProperty, png, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(chunk.data()),
                            int(chunk.size()));
            XFlush(d);
            continue;
        }
        if (e.type != SelectionRequest || mode == "silent") continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        const ::Atom property = r.property ? r.property : r.target;
        if (r.target == targets) {
            long list[2] = {long(targets), long(png)};
            XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list), 2);
        } else if (mode == "wrong-type") {
            XChangeProperty(d, r.requestor, property, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>("\x89PNG"), 4);
        } else {
            XSelectInput(d, r.requestor, PropertyChangeMask);
            to = r.requestor;
            toProperty = property;
            long size = 1L << 30;
            XChangeProperty(d, r.requestor, property, incr, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&size), 1);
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
    Magick::InitializeMagick(argv[0]);
    const std::string cmd = argc >= 2 ? argv[1] : "";
    try {
        if (cmd == "hash" && argc >= 3) {
            Magick::Image img(argv[2]);
            return hashOf(img);
        }
        if (cmd == "make" && argc >= 5) {
            const unsigned w = unsigned(std::atoi(argv[3])), h = unsigned(std::atoi(argv[4]));
            const unsigned seed = argc >= 6 ? unsigned(std::atoi(argv[5])) : 0;
            std::vector<unsigned char> rgb;
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x)
                    rgb.insert(rgb.end(), {(unsigned char)(x * 5), (unsigned char)(y * 3 + 1),
                                           (unsigned char)(x * y + 7 + seed)});
            Magick::Image img(w, h, "RGB", Magick::CharPixel, rgb.data());
            img.write(std::string("PNG24:") + argv[2]);
            Magick::Image back(argv[2]);
            return hashOf(back);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "image_clip_client: %s\n", e.what());
        return 1;
    }
    if (cmd == "own" && argc >= 3) return own(argv[2]);
    std::fprintf(stderr, "usage: image_clip_client hash FILE | make FILE W H [SEED] | own MODE\n");
    return 2;
}
