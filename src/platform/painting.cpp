// Invalidation, paint messages and drawing contexts on windows.
#include "platform/painting.h"

#include "platform/font.h"
#include "platform/internal.h"

namespace plat {

using namespace detail;

void invalidate(Window win, const Rect* r, bool erase) {
    std::lock_guard lock(state().mutex);
    WindowObj* w = find(win.id);
    if (!w) return;
    const FrameGeometry g = geometryOf(*w);
    const Rect all{0, 0, g.client.width(), g.client.height()};
    // Clips the request to the client area; null means the whole client. A rectangle wholly
    // outside adds nothing and wakes nobody.
    const Rect add = r ? intersect(*r, all) : all;
    if (add.empty()) return;
    // Pending areas merge into one rectangle. A request to erase stays set until the next paint
    // takes it.
    w->invalid = unite(w->invalid, add);
    w->erase = w->erase || erase;
    notify(w);
}

void validate(Window win) {
    std::lock_guard lock(state().mutex);
    if (WindowObj* w = find(win.id)) w->invalid = {}, w->erase = false;
}

PaintContext beginPaint(Window win) {
    PaintContext pc;
    bool erase = false;
    uint32_t bg = 0;
    {
        std::lock_guard lock(state().mutex);
        WindowObj* w = find(win.id);
        if (!w) return pc;
        // Takes and clears the pending area under the lock. An invalidate that arrives during
        // painting then queues a fresh paint instead of being lost.
        pc.area = w->invalid;
        erase = w->erase;
        bg = w->cls->background;
        w->invalid = {};
        w->erase = false;
        pc.dc.target = w->target;
        pc.dc.font = systemFont();
        pc.dc.brush = bg;
    }
    // Erasing uses the class background and runs after the lock is released.
    if (erase) fillRect(pc.dc, pc.area, bg);
    return pc;
}

void endPaint(Window win, PaintContext& pc) {
    // Children lie on top of the parent's pixels: repaint those it covered.
    std::lock_guard lock(state().mutex);
    WindowObj* w = find(win.id);
    if (!w) return;
    // Each visible child that overlaps the painted area is marked invalid in full, so it paints
    // again over what the parent drew.
    for (uint32_t c : w->children) {
        WindowObj* cw = find(c);
        if (!cw || !cw->visible) continue;
        const Rect hit = intersect(pc.area, cw->rect);
        if (hit.empty()) continue;
        const FrameGeometry cg = geometryOf(*cw);
        cw->invalid = unite(cw->invalid, Rect{0, 0, cg.client.width(), cg.client.height()});
    }
}

Dc windowDc(Window win) {
    Dc dc;
    std::lock_guard lock(state().mutex);
    WindowObj* w = find(win.id);
    if (!w) return dc;
    dc.target = w->target;
    dc.font = systemFont();
    dc.brush = w->cls->background;
    return dc;
}

}  // namespace plat
