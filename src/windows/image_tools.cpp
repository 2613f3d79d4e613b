// Point tools: a command asks the person to point at an image and waits for
// the clicks.
#include "windows/image_tools.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "frame/frame.h"
#include "image/image_table.h"
#include "orvant/draw.h"
#include "platform/message_queue.h"
#include "platform/picture_budget.h"
#include "platform/ui.h"
#include "windows/image_window.h"

std::atomic<int> toolActive{0};
int toolImage = -1;
int clicked = 0, clickX = 0, clickY = 0;
int cancelRequested = 0;
int moved = 0, moveX = 0, moveY = 0;

namespace {

enum class Kind { Point, Row, Column, Rectangle, Line, Circle, Placement };

constexpr const char* kFirstPrompt = "Click the first point";
constexpr const char* kSecondPrompt = "Click the second point";
constexpr const char* kPointPrompt = "Click a point";

// Clicks and cancels in the order they came: two clicks that arrive in one
// round of messages (a quick person, a loaded machine) are both taken.
// clicked and cancelRequested say that one of its kind is waiting.
struct ToolEvent {
    bool cancel;
    int x, y;
};
std::deque<ToolEvent> g_events;

// The wait's longest sleep: a Stop written without a wake is still seen.
constexpr int kWaitSliceMs = 100;

struct Tool {
    Kind kind;
    int n;
    int boxW = 0, boxH = 0;  // PickPlacement
    bool second = false;     // the first of two points is taken
    int x1 = 0, y1 = 0;      // that first point
    bool shown = false;      // an outline is in the image
    int ox = 0, oy = 0;      // where the outline follows the mouse to
    plat::Window window;     // the slot's window when the tool started
};

bool TwoPoints(Kind k) {
    return k == Kind::Rectangle || k == Kind::Line || k == Kind::Circle;
}

// Whether an outline follows the mouse in the tool's present state.
bool Follows(const Tool& t) {
    return t.kind == Kind::Row || t.kind == Kind::Column || t.kind == Kind::Placement ||
           (TwoPoints(t.kind) && t.second);
}

// Inverts the outline at (t.ox, t.oy): drawn when absent, removed when there.
void InvertOutline(const Tool& t) {
    if (currentImage != t.n) ORV_SelectImage(t.n);
    const ImageSlot& s = imageTable[t.n];
    switch (t.kind) {
        case Kind::Row:
            ORV_DrawLineXor(0, t.oy, s.width - 1, t.oy);
            break;
        case Kind::Column:
            ORV_DrawLineXor(t.ox, 0, t.ox, s.height - 1);
            break;
        case Kind::Rectangle:
            ORV_DrawBoxXor(t.x1, t.y1, t.ox, t.oy);
            break;
        case Kind::Line:
            ORV_DrawLineXor(t.x1, t.y1, t.ox, t.oy);
            break;
        case Kind::Circle:
            ORV_DrawCircleXor(t.x1, t.y1, CircleRadius(t.x1, t.y1, t.ox, t.oy));
            break;
        case Kind::Placement: {
            const int left = t.ox - t.boxW / 2, top = t.oy - t.boxH / 2;
            const int right = left + t.boxW - 1, bottom = top + t.boxH - 1;
            ORV_DrawBoxXor(left, top, right, bottom);
            if (t.boxW > 8 && t.boxH > 8) {
                ORV_DrawLineXor(left + 1, top + 1, right - 1, bottom - 1);
                ORV_DrawLineXor(right - 1, top + 1, left + 1, bottom - 1);
            }
            break;
        }
        case Kind::Point:
            break;
    }
}

void Refresh(const Tool& t) {
    if (imageTable[t.n].window) plat::invalidate(imageTable[t.n].window, nullptr, false);
}

void Hide(Tool& t) {
    if (!t.shown) return;
    InvertOutline(t);
    t.shown = false;
    Refresh(t);
}

void ShowAt(Tool& t, int x, int y) {
    if (t.shown) InvertOutline(t);
    t.ox = x;
    t.oy = y;
    InvertOutline(t);
    t.shown = true;
    Refresh(t);
}

// Serves one message of the calling thread; false when there was none.
bool PumpOne() {
    return plat::pumpOne() != plat::PumpStep::Empty;
}

void AcceptDrops(bool accept) {
    if (frameHooks().acceptDrops) frameHooks().acceptDrops(accept);
}

// The tool's slot is gone, or made anew with another window: nothing left
// to point at.
bool SlotLost(const Tool& t) {
    return !ImageHasPixels(t.n) || imageTable[t.n].window != t.window;
}

// Waits for the tool's points: 0 taken, 1 cancelled, 2 no such slot.
// `pts` receives x1, y1, x2, y2 (one-point tools fill the first two).
int Run(Tool t, int pts[4]) {
    for (int i = 0; i < 4; ++i) pts[i] = 0;
    if (!ImageHasPixels(t.n)) return 2;
    SetStatusText(TwoPoints(t.kind) ? kFirstPrompt : kPointPrompt);
    AcceptDrops(false);
    ORV_SelectImage(t.n);
    t.window = imageTable[t.n].window;
    toolImage = t.n;
    clicked = 0;
    cancelRequested = 0;
    moved = 0;
    g_events.clear();
    stopRequested = 0;
    toolActive = 1;
    if (Follows(t)) ShowAt(t, moveX, moveY);

    int result = -1;
    while (result < 0) {
        // One message at a time, each looked at before the next: clicks,
        // moves and cancels are taken in the order the person made them.
        const bool got = PumpOne();
        if (stopRequested != 0 || exitState != 0 || SlotLost(t)) {
            // Stop (or Exit, or the window closed) before the points are
            // complete: a cancel, nothing taken.
            if (!SlotLost(t)) Hide(t);
            for (int i = 0; i < 4; ++i) pts[i] = 0;
            result = 1;
        } else if (!g_events.empty()) {
            const ToolEvent e = g_events.front();
            g_events.pop_front();
            clicked = cancelRequested = 0;
            for (const ToolEvent& rest : g_events) (rest.cancel ? cancelRequested : clicked) = 1;
            if (!e.cancel) {
                const int x = e.x, y = e.y;
                if (TwoPoints(t.kind) && !t.second) {
                    t.second = true;
                    t.x1 = x;
                    t.y1 = y;
                    pts[0] = x;
                    pts[1] = y;
                    ShowAt(t, x, y);
                    SetStatusText(kSecondPrompt);
                } else {
                    Hide(t);
                    if (TwoPoints(t.kind)) {
                        pts[2] = x;
                        pts[3] = y;
                    } else {
                        pts[0] = x;
                        pts[1] = y;
                    }
                    if (t.kind == Kind::Point) PumpOne();
                    result = 0;
                }
            } else {
                Hide(t);
                if (t.second) {
                    t.second = false;
                    pts[0] = pts[1] = 0;
                    SetStatusText(kFirstPrompt);
                } else {
                    result = 1;
                }
            }
        } else if (moved) {
            moved = 0;
            if (Follows(t)) ShowAt(t, moveX, moveY);
        } else if (!got) {
            // Nothing to act on: asleep until a message comes (a click, a
            // move, a paint) or Stop wakes the worker.
            plat::waitMessage(kWaitSliceMs);
        }
    }
    g_events.clear();
    EndTool();
    return result;
}

}  // namespace

int CircleRadius(int cx, int cy, int x, int y) {
    const double dx = double(x) - cx, dy = double(y) - cy;
    return int(std::sqrt(dx * dx + dy * dy) + 0.5);
}

void EndTool() {
    toolActive = 0;
    toolImage = -1;
    ShowNormalStatus();
    // A run refuses dropped files until it ends; the tool does not reopen them.
    if (running == 0) AcceptDrops(true);
}

int PickPoint(int n, int* x, int* y) {
    int p[4];
    const int rc = Run({Kind::Point, n}, p);
    *x = p[0];
    *y = p[1];
    return rc;
}

int PickRow(int n, int* x, int* y) {
    int p[4];
    const int rc = Run({Kind::Row, n}, p);
    *x = p[0];
    *y = p[1];
    return rc;
}

int PickColumn(int n, int* x, int* y) {
    int p[4];
    const int rc = Run({Kind::Column, n}, p);
    *x = p[0];
    *y = p[1];
    return rc;
}

int PickRectangle(int n, int* x1, int* y1, int* x2, int* y2) {
    int p[4];
    const int rc = Run({Kind::Rectangle, n}, p);
    *x1 = std::min(p[0], p[2]);
    *x2 = std::max(p[0], p[2]);
    *y1 = std::min(p[1], p[3]);
    *y2 = std::max(p[1], p[3]);
    return rc;
}

int PickLine(int n, int* x1, int* y1, int* x2, int* y2) {
    int p[4];
    const int rc = Run({Kind::Line, n}, p);
    *x1 = p[0];
    *y1 = p[1];
    *x2 = p[2];
    *y2 = p[3];
    return rc;
}

int PickCircle(int n, int* cx, int* cy, int* radius) {
    int p[4];
    const int rc = Run({Kind::Circle, n}, p);
    *cx = p[0];
    *cy = p[1];
    *radius = rc == 0 ? CircleRadius(p[0], p[1], p[2], p[3]) : 0;
    return rc;
}

int PickPlacement(int n, int w, int h, int* x, int* y) {
    int p[4];
    Tool t{Kind::Placement, n};
    t.boxW = w;
    t.boxH = h;
    const int rc = Run(t, p);
    *x = p[0];
    *y = p[1];
    return rc;
}

int CreateImageInFirstFreeSlot(const char* title, int w, int h, int bits) {
    plat::ByHandScope byHand;  // clippings and graphs: the person's pictures
    for (int b = 0; b < kImageSlots; ++b)
        if (CreateImageWindow(b, title, 0, 0, w, h, bits, 100) == 0) return b;
    return -1;
}

namespace {
int ImageCoordinate(int n, int client) {
    const int zoom = imageTable[n].zoom > 0 ? imageTable[n].zoom : 100;
    return int(uint16_t(client)) * 100 / zoom;
}
bool ToolsWindow(int n) {
    return n >= 0 && n == toolImage;
}
}  // namespace

bool ToolClick(int n, int cx, int cy, bool shift) {
    if (!toolActive) return false;
    if (ToolsWindow(n)) {
        clicked = 1;
        clickX = ImageCoordinate(n, cx);
        clickY = ImageCoordinate(n, cy);
        if (g_events.size() < 64) g_events.push_back({false, clickX, clickY});
        mouseShift = shift ? 1 : 0;
    }
    return true;
}

bool ToolMove(int n, int cx, int cy) {
    if (!toolActive) return false;
    if (ToolsWindow(n)) {
        moved = 1;
        moveX = ImageCoordinate(n, cx);
        moveY = ImageCoordinate(n, cy);
    }
    return true;
}

bool ToolCancel(int n) {
    if (!toolActive) return false;
    if (ToolsWindow(n)) {
        cancelRequested = 1;
        if (g_events.size() < 64) g_events.push_back({true, 0, 0});
    }
    return true;
}
