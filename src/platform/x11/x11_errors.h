// X protocol errors for the X11 backend. Xlib reports them asynchronously,
// after the request that caused them, to one process-wide handler.
//
// Calls that may fail for reasons outside our control (attaching shared
// memory, looking at other programs' windows, answering a requestor that has
// gone) run inside an ExpectXErrors scope: it synchronises with the server
// when it opens and when it closes, so the errors it records are exactly
// those of its own requests. Any error outside a scope is a fault of ours
// and is reported on stderr.
//
// A scope is used by the thread that holds the backend's display lock; the
// synchronisation needs a round trip, so scopes belong around calls that
// may fail, not around every request.
#pragma once

#include <X11/Xlib.h>

namespace plat::x11 {

// The handler to install with XSetErrorHandler.
int onXError(Display* d, XErrorEvent* e);

class ExpectXErrors {
  public:
    explicit ExpectXErrors(Display* d);
    ~ExpectXErrors();
    ExpectXErrors(const ExpectXErrors&) = delete;
    ExpectXErrors& operator=(const ExpectXErrors&) = delete;

    // Waits for the server to have handled every request so far; the error
    // code of the last one that failed in this scope, or 0.
    int sync();

  private:
    Display* dpy_;
    int error_ = 0;
    ExpectXErrors* outer_;
    friend int onXError(Display*, XErrorEvent*);
};

// A hidden 1 x 1 window of ours that hears of its property changes: where
// selections (the clipboard, a drop's names) are delivered to us.
::Window createPropertyWindow(Display* dpy, ::Window root);

}  // namespace plat::x11
