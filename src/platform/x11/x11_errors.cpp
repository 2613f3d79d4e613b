// X protocol errors: the handler and the scopes that expect them.
#include "platform/x11/x11_errors.h"

#include <cerrno>
#include <cstdio>

namespace plat::x11 {

namespace {
// The innermost scope open on this thread. Errors are read by the thread
// that waits on the connection, which is the one holding the display lock.
thread_local ExpectXErrors* t_scope = nullptr;
}  // namespace

int onXError(Display* d, XErrorEvent* e) {
    if (t_scope) {
        t_scope->error_ = e->error_code;
        return 0;
    }
    char text[256] = {};
    XGetErrorText(d, e->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: X error: %s (request %d.%d, resource 0x%lx)\n",
                 program_invocation_short_name, text, int(e->request_code), int(e->minor_code),
                 e->resourceid);
    return 0;
}

ExpectXErrors::ExpectXErrors(Display* d) : dpy_(d), outer_(t_scope) {
    // Errors of earlier requests are not ours to swallow: let them be seen.
    XSync(dpy_, False);
    t_scope = this;
}

ExpectXErrors::~ExpectXErrors() {
    // An error arriving after the scope would be taken for a fault.
    XSync(dpy_, False);
    t_scope = outer_;
}

int ExpectXErrors::sync() {
    XSync(dpy_, False);
    return error_;
}

::Window createPropertyWindow(Display* dpy, ::Window root) {
    XSetWindowAttributes sa{};
    sa.event_mask = PropertyChangeMask;
    return XCreateWindow(dpy, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                         CWEventMask, &sa);
}

}  // namespace plat::x11
