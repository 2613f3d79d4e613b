// Activation, the keyboard focus and the keyboard state.
//
// One top-level window is active (its caption is drawn active and it is in
// front); the focus window, the active one or a control inside it, gets the
// keys. Pop-up windows (kPopup) are never activated and never take the focus.
#pragma once

#include "platform/window.h"

namespace plat {

bool setForegroundWindow(Window w);  // raise, activate, take the keyboard focus
// Raises a top-level window (that of w) above the others without activating
// it: the active window and the keyboard focus stay where they are.
bool raiseWindow(Window w);
Window foregroundWindow();
Window setFocus(Window w);  // returns the previous focus
Window focusWindow();
// Ctrl and Shift as they were at the input message the calling thread took
// last (as the user sees it: in order with the keys and clicks), or as the
// last input event left them for a thread that has taken none.
bool ctrlHeld();
bool shiftHeld();

}  // namespace plat
