// Presenting a window's pixels: into a shared-memory image the server
// reads (MIT-SHM) where it can attach one, else through XPutImage.
#include "platform/surface.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_errors.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat::x11 {

void X11Backend::present(uint32_t id, const Surface& s, const Rect& dirtyIn) {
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
            std::fprintf(
                stderr, "%s: a window's %d x %d picture cannot be shown: no memory for its image\n",
                program_invocation_short_name, s.width(), s.height());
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

void X11Backend::releaseImage(Win& w) {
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

bool X11Backend::ensureImage(Win& w, int width, int height) {
    if (w.image && w.image->width == width && w.image->height == height) return true;
    releaseImage(w);
    if (shm_) {
        XImage* img = XShmCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, nullptr, &w.seg,
                                      unsigned(width), unsigned(height));
        if (img) {
            w.seg.shmid =
                shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * height, IPC_CREAT | 0600);
            if (w.seg.shmid >= 0) {
                w.seg.shmaddr = img->data = static_cast<char*>(shmat(w.seg.shmid, nullptr, 0));
                w.seg.readOnly = False;
                // A server on another machine cannot attach: fall back then.
                ExpectXErrors expect(dpy_);
                const bool attached =
                    img->data != reinterpret_cast<char*>(-1) && XShmAttach(dpy_, &w.seg);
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

}  // namespace plat::x11
