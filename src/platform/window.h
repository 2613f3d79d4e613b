// The portable window manager: window classes and windows.
//
// Start reading here. The window manager runs in our process; a backend
// (backend.h) shows its top-level windows. The other topics have headers of
// their own: message_queue.h, painting.h, focus.h, menu.h, popup_menu.h,
// dialog.h, clipboard.h, message_box.h and the controls (controls/); ui.h
// includes them all.
//
// Threads: a window belongs to the thread that created it; its procedure
// runs only on that thread. Any thread may post, invalidate, or ask for
// rectangles and texts.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/messages.h"

namespace plat {

struct Window {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const Window&) const = default;
};

using WindowProc = LResult (*)(Window, Msg, WParam, LParam);

// ---- classes ---------------------------------------------------------------

enum ClassStyle : unsigned {
    kClassOwnDc = 1,     // a private drawing context per window
    kClassSharedDc = 2,  // one context shared by the class
    kClassDblClks = 4,   // report double clicks
};

// Fails (false) when the name is taken or empty.
bool registerClass(const std::string& name, WindowProc proc, unsigned style, uint32_t background);

// ---- windows ---------------------------------------------------------------

enum WindowStyle : unsigned {
    kVisible = 1u << 0,
    kCaption = 1u << 1,       // caption bar with the title
    kSizingBorder = 1u << 2,  // sizing frame on all sides
    kCloseBox = 1u << 3,      // close box in the caption
    kChild = 1u << 4,         // a control inside its parent's client area
    kTabStop = 1u << 5,
    kThinBorder = 1u << 6,   // one-pixel frame (controls, message boxes' fields)
    kDialogFrame = 1u << 7,  // fixed frame of frame width (message boxes)
    kPopup = 1u << 8,        // top-level that is never activated nor focused (menus)
};

constexpr int kDefaultPosition = INT_MIN;  // the window manager picks x or y

class Menu;

struct CreateParams {
    std::string className;
    std::string title;
    unsigned style = kVisible;
    int x = kDefaultPosition, y = kDefaultPosition;  // outer position (child: parent client coords)
    int width = 100, height = 100;                   // outer size
    Window parent;               // kChild: the parent; otherwise the owner (may be empty)
    std::shared_ptr<Menu> menu;  // top-level: the menu bar
    int controlId = 0;           // kChild: the id sent in commands
    void* param = nullptr;       // for the procedure's Create message
    // Top-level: shown without taking the activation and the keyboard focus
    // (a window made anew in another's place while the person types elsewhere).
    bool activate = true;
};

Window createWindow(const CreateParams& p);
// Destroys the window, its children and the top-level windows it owns.
// Called from another thread than the owner's, it is sent to the owner.
bool destroyWindow(Window w);
bool isWindow(Window w);
Window parentOf(Window w);

// Outer size for a wanted client size (menu bar not counted, as callers ask).
Rect adjustWindowRect(const Rect& client, unsigned style, bool withMenu);

Rect windowRect(Window w);  // outer, screen coordinates (child: parent client coords)
Rect clientRect(Window w);  // (0, 0, client width, client height)
Point clientToScreen(Window w, Point p);
Point screenToClient(Window w, Point p);
// Moves and sizes; sends Move and/or Size to the procedure when they change.
bool setWindowRect(Window w, const Rect& outer);
bool moveWindow(Window w, int x, int y);  // keeps size and z-order
bool showWindow(Window w, bool visible);
// The monitor (screen coordinates) that holds the centre of a top-level window.
Rect monitorOf(Window w);
// Full screen on its monitor: no frame, the whole monitor, above the rest;
// off again: its frame and place back. Owner thread only.
bool setFullScreen(Window w, bool on);
bool isFullScreen(Window w);

bool setWindowText(Window w, const std::string& utf8);
std::string windowText(Window w);
std::string className(Window w);
int controlId(Window w);
Window childById(Window parent, int id);
std::vector<Window> childrenOf(Window parent);

// State a window class keeps per window (controls, menus, dialogs), owned
// by the window manager and destroyed after the window's Destroy message.
// Only the owner thread touches it; its destructor runs with the window
// manager's lock held, so it must not call the window manager.
struct WindowState {
    virtual ~WindowState() = default;
};
void setWindowState(Window w, std::unique_ptr<WindowState> state);
WindowState* windowStateOf(Window w);
template <class T>
T* windowState(Window w) {
    return dynamic_cast<T*>(windowStateOf(w));
}
// A state that only points at an object of the caller's (a modal dialog's
// record on the caller's stack).
template <class T>
struct PointerState final : WindowState {
    explicit PointerState(T* p) : ptr(p) {}
    T* ptr;
};
template <class T>
void setWindowPointer(Window w, T* p) {
    setWindowState(w, p ? std::make_unique<PointerState<T>>(p) : nullptr);
}
template <class T>
T* windowPointer(Window w) {
    auto* s = windowState<PointerState<T>>(w);
    return s ? s->ptr : nullptr;
}
unsigned styleOf(Window w);
// The top-level window a window lies in (itself for a top-level).
Window topLevelOf(Window w);

// The default handling of every message a procedure does not handle.
LResult defaultWindowProc(Window w, Msg m, WParam wp, LParam lp);

// Top-level window of this class in this process, or 0.
Window findWindow(const std::string& className);
// ... or in any process on the display (instance numbering).
bool windowClassExists(const std::string& className);
// Top-level windows front to back.
std::vector<Window> topLevelWindows();

}  // namespace plat
