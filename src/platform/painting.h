// Invalidation and painting of windows, and drawing contexts on them.
// Any thread may invalidate; painting happens on the owner thread.
#pragma once

#include "platform/dc.h"
#include "platform/geometry.h"
#include "platform/window.h"

namespace plat {

// Marks (part of) the client area for repainting; nullptr = all. A Paint
// message follows when the owner's queue is otherwise empty.
void invalidate(Window w, const Rect* clientRect = nullptr, bool erase = true);
void validate(Window w);

struct PaintContext {
    Dc dc;      // draws into the client area
    Rect area;  // the invalid rectangle, client coordinates
};
PaintContext beginPaint(Window w);
void endPaint(Window w, PaintContext& pc);

// A drawing context on the window's client area; drawing shows when the
// owner thread next pumps. Kept valid for the window's lifetime.
Dc windowDc(Window w);

}  // namespace plat
