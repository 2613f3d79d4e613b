// Dialog keyboard handling. A top-level window registered as a dialog gets
// the keys users expect of one: Tab / Shift+Tab move the focus between its
// visible tab-stop controls, Enter sends Command(kIdOk) to the dialog (or
// clicks the focused push button), Esc sends Command(kIdCancel).
//
// A pump offers each message to isDialogMessage before dispatching it; a
// message it takes must not be dispatched.
#pragma once

#include "platform/message_queue.h"
#include "platform/window.h"

namespace plat {

enum : int { kIdOk = 1, kIdCancel = 2 };

void setDialogWindow(Window w, bool isDialog);
bool isDialogWindow(Window w);
// True when the message was a dialog key of a registered dialog (handled).
bool isDialogMessage(const Message& m);
// One step of a pump on the calling thread: takes the next message, offers
// it to isDialogMessage and dispatches it otherwise. `stopAtQuit`: a Quit is
// put back for the loop around (a modal loop ends there), not served.
enum class PumpStep { Empty, Served, Quit };
PumpStep pumpOne(bool stopAtQuit = false);
// A modal dialog box of class `cls` (its procedure takes `state` from
// CreateParams at Create), centred on the screen with a client area of
// w x h, registered as a dialog; nullptr when it cannot be made.
Window createDialogBox(const char* cls, const char* title, int w, int h, Window owner, void* state);
// Serves messages until `done` (or the box is gone), then destroys the box,
// its state pointer cleared first.
void runDialogBox(Window box, const bool& done);
// The tab-stop controls of a dialog in tab order (creation order), visible ones only.
std::vector<Window> tabStops(Window dialog);

}  // namespace plat
