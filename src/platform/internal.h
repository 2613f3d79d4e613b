// Shared tables of the window manager. Everything here is guarded by
// State::mutex except what a window's owner thread alone touches (its
// pixels), as marked. Procedures are never called with the mutex held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/dc.h"
#include "platform/decorations.h"
#include "platform/menu.h"
#include "platform/message_queue.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace plat::detail {

struct ClassInfo {
    std::string name;
    WindowProc proc = nullptr;
    unsigned style = 0;
    uint32_t background = 0;
};

struct ThreadQueue;

struct SentMessage {
    Message message;
    LResult result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;
};

struct ThreadQueue {
    std::thread::id thread;
    std::condition_variable cv;
    std::deque<Message> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool alive = true;
    // Set whenever something may be waiting for this thread (posted, sent,
    // invalidated, drawn); lets an idle peek return without the mutex, so
    // threads that spin on their pump do not starve the others.
    std::atomic<bool> maybeWork{true};
    // The thread took a message and has not come back to its queue since
    // (it is handling it); settle() waits for that too.
    std::atomic<bool> handling{false};
    // Another thread asked a waitMessage to return (guarded by the mutex).
    bool nudged = false;
    void wake() {
        maybeWork.store(true, std::memory_order_release);
        cv.notify_all();
    }
};

enum class Drag { None, Move, Size, CloseBox, MenuItem };

struct WindowObj {
    uint32_t id = 0;
    std::shared_ptr<ClassInfo> cls;
    std::shared_ptr<ThreadQueue> queue;
    unsigned style = 0;
    std::string title;
    Rect rect;  // outer; screen coordinates, or parent client coordinates for a child
    uint32_t parent = 0, owner = 0;
    std::vector<uint32_t> children;
    std::shared_ptr<Menu> menu;
    int controlId = 0;
    std::unique_ptr<WindowState> classState;
    bool dialog = false;
    uint32_t lastFocus = 0;  // top-level: the window in it that had the focus last
    bool visible = false;
    bool destroying = false;
    bool created = false;       // the Create message has been handled
    bool acceptsDrops = false;  // takes dropped files (drop.h)
    bool dropAware = false;     // top-level: the display was told it takes drops
    // Full screen: the style and place it goes back to.
    bool fullScreen = false;
    unsigned savedStyle = 0;
    Rect savedRect;

    // painting
    Rect invalid;  // client coordinates
    bool erase = false;
    bool frameDirty = false;           // top-level: the frame needs painting
    std::shared_ptr<DcTarget> target;  // the window Dc's target (client area)

    // top-level only, owner thread only
    std::unique_ptr<Surface> pixels;  // the whole window, outer size
    Rect dirty;                       // window coordinates, to present (guarded)

    // frame interaction, owner thread
    Drag drag = Drag::None;
    HitTest dragEdge = HitTest::Nowhere;
    Point dragStart;
    Rect dragRect;
    int pressedItem = -1;
    bool closePressed = false;

    // double clicks
    long long lastClickMs = -100000;
    Point lastClickPos;
    int lastClickButton = 0;
};

// Pointer state of the input layer (input.cpp).
struct InputState {
    // Client capture: the window that got a button press keeps the pointer
    // until the last button goes up, as on every desktop.
    uint32_t clientCapture = 0;
    int buttonsDown = 0;
    // The top-level window that got the first button press keeps the
    // pointer's frame events (moves off the window included) until the last
    // button is up, so a drag started before its owner thread has seen the
    // press still reaches it.
    uint32_t grabTop = 0;
    // While a pop-up menu is tracked, keys go to it and a press outside
    // every pop-up window dismisses it.
    uint32_t menuGrab = 0;
};

struct State {
    std::mutex mutex;
    std::unordered_map<uint32_t, std::unique_ptr<WindowObj>> windows;
    std::vector<uint32_t> creationOrder;  // paint order: parents before children
    std::vector<uint32_t> zorder;         // top-level windows, front first
    std::unordered_map<std::string, std::shared_ptr<ClassInfo>> classes;
    uint32_t nextId = 1;
    uint32_t focus = 0, active = 0, capture = 0;
    uint32_t hover = 0;
    std::atomic<bool> ctrl{false}, shift{false};
    InputState input;
    std::mutex queuesMutex;                          // taken after `mutex` when both are held
    std::vector<std::weak_ptr<ThreadQueue>> queues;  // every thread that used the window manager
    std::unique_ptr<Backend> backend;
};

State& state();
std::shared_ptr<ThreadQueue> currentQueue();

// Under the mutex:
WindowObj* find(uint32_t id);
WindowObj* topLevelOf(WindowObj* w);
Point originInTopLevel(WindowObj* w);  // client-area origin in top-level window coordinates
FrameGeometry geometryOf(const WindowObj& w);
void markDirty(WindowObj* top, const Rect& r);
void notify(WindowObj* w);
uint32_t windowAt(Point screen);  // top-level under a screen point, by z-order
// The deepest visible window in `top` under a point in top's window
// coordinates, and the point in that window's client coordinates;
// `throughLabels`: static texts let the point through to what lies below.
WindowObj* deepestAt(WindowObj* top, Point p, bool throughLabels, Point* clientPt);
void bringToFront(uint32_t id);
void collectTree(uint32_t id, std::vector<uint32_t>& out);  // a window and its descendants
void removeWindows(const std::vector<uint32_t>& ids);       // from every table

// Without the mutex, on the owner thread:
void paintDecorations(uint32_t id);
void presentDirty();  // the calling thread's windows
LResult callProc(uint32_t id, Msg m, WParam wp, LParam lp);
// Makes a top-level window active and brings it to the front. `fromDisplay`:
// the display already did it (its focus moved): only our tables follow.
void activate(uint32_t id, bool fromDisplay = false);
// Serves the calling thread's sent messages and shows what it drew, until
// `ready` holds or the time is up; posted messages stay queued.
bool waitForReply(const std::function<bool()>& ready, int timeoutMs);
// Every thread's queue is empty, nothing waits to be painted or shown, and
// no thread is still handling a message it took (settle() in tests).
bool allQueuesIdle();
long long nowMs();

void registerStockClasses();
// The key state of the input message this thread took last (0: none yet).
uint8_t& threadKeyState();

}  // namespace plat::detail
