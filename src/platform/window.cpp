// Window classes, windows, geometry and z-order.
#include <algorithm>
#include <chrono>

#include "platform/backend.h"
#include "platform/focus.h"
#include "platform/font.h"
#include "platform/internal.h"
#include "platform/system.h"

namespace plat {

using namespace detail;

namespace detail {

// One State shared by every window and thread, built on first use; state() takes no lock, so
// callers take state().mutex before touching its tables, as every function below does.
State& state() {
    static State s;
    return s;
}

long long nowMs() {
    using namespace std::chrono;
    // A steady clock, so the value never jumps when the wall clock is set; only differences
    // between two calls mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Callers hold the mutex. Windows marked destroying are treated as gone, so from the moment
// destroyWindow marks a tree no lookup reaches it, although the entries stay in the table until
// removeWindows erases them.
WindowObj* find(uint32_t id) {
    auto& s = state();
    auto it = s.windows.find(id);
    return it == s.windows.end() || it->second->destroying ? nullptr : it->second.get();
}

WindowObj* topLevelOf(WindowObj* w) {
    while (w && (w->style & kChild)) w = find(w->parent);
    return w;
}

FrameGeometry geometryOf(const WindowObj& w) {
    // The menu bar is counted only when a menu is set, and createWindow never gives a child one.
    return frameGeometry(w.rect.width(), w.rect.height(), w.style, w.menu != nullptr);
}

// Client origin of `w` within its top-level's pixels: w's own client offset, then for each child
// level its position plus the parent's client offset. Example: client offset 2, at x 10 in a
// top-level whose client starts at 4 gives x 16. A missing parent stops the sum early.
Point originInTopLevel(WindowObj* w) {
    const FrameGeometry g = geometryOf(*w);
    Point p{g.client.left, g.client.top};
    while (w && (w->style & kChild)) {
        p.x += w->rect.left;
        p.y += w->rect.top;
        w = find(w->parent);
        if (!w) break;
        const FrameGeometry pg = geometryOf(*w);
        p.x += pg.client.left;
        p.y += pg.client.top;
    }
    return p;
}

void markDirty(WindowObj* top, const Rect& r) {
    if (!top) return;
    // `r` is in the top-level's frame coordinates; it is clipped to the window and added to what
    // presentDirty will hand to the backend. The flag is only stored, not a wake-up: notify does
    // that.
    top->dirty = unite(top->dirty, intersect(r, Rect{0, 0, top->rect.width(), top->rect.height()}));
    if (top->queue) top->queue->maybeWork.store(true, std::memory_order_release);
}

void notify(WindowObj* w) {
    if (w && w->queue) w->queue->wake();
}

uint32_t windowAt(Point p) {
    // zorder holds top-levels only, frontmost first (new and raised windows go to its start), so
    // the first visible hit is the one on top; 0 when none. Callers hold the mutex.
    for (uint32_t id : state().zorder) {
        WindowObj* w = find(id);
        if (w && w->visible && w->rect.contains(p)) return id;
    }
    return 0;
}

void bringToFront(uint32_t id) {
    auto& z = state().zorder;
    auto it = std::find(z.begin(), z.end(), id);
    // Ids not in zorder, such as children, are left alone.
    if (it == z.end()) return;
    z.erase(it);
    z.insert(z.begin(), id);
}

LResult callProc(uint32_t id, Msg m, WParam wp, LParam lp) {
    // The proc is read under the lock and called after it is released, so a proc can call the
    // functions here that take the mutex. An unknown window yields 0.
    WindowProc proc = nullptr;
    {
        std::lock_guard lock(state().mutex);
        WindowObj* w = find(id);
        if (!w) return 0;
        proc = w->cls->proc;
    }
    // DestroyRequest never reaches the proc: it is what destroyWindow sends from another thread,
    // and here, on the owner's side, it becomes destroyWindow, answering 1 on success.
    if (m == Msg::DestroyRequest) return destroyWindow(Window{id}) ? 1 : 0;
    return proc ? proc(Window{id}, m, wp, lp) : defaultWindowProc(Window{id}, m, wp, lp);
}

// Updates a window's Dc target and its children's after a move or resize.
static void updateTargets(WindowObj* w) {
    // A parent's clip is computed before its children's, since each child's clip is cut down to
    // its parent's; a child therefore never paints outside it.
    WindowObj* top = topLevelOf(w);
    if (!top || !w->target) return;
    w->target->surface = top->pixels.get();
    w->target->origin = originInTopLevel(w);
    const FrameGeometry g = geometryOf(*w);
    Rect clip =
        Rect::xywh(w->target->origin.x, w->target->origin.y, g.client.width(), g.client.height());
    if (w->style & kChild) {
        if (WindowObj* p = find(w->parent); p && p->target) clip = intersect(clip, p->target->clip);
    }
    w->target->clip = clip;
    for (uint32_t c : w->children)
        if (WindowObj* cw = find(c)) updateTargets(cw);
}

void paintDecorations(uint32_t id) {
    Surface* pixels = nullptr;
    FrameGeometry g;
    unsigned style = 0;
    std::string title;
    std::shared_ptr<Menu> menu;
    FrameLook look;
    {
        std::lock_guard lock(state().mutex);
        WindowObj* w = find(id);
        // Only top-levels with pixels and a pending frame. The flag is cleared before painting, so
        // a change made meanwhile sets it again and is painted on the next pass.
        if (!w || (w->style & kChild) || !w->frameDirty || !w->pixels) return;
        w->frameDirty = false;
        pixels = w->pixels.get();
        g = geometryOf(*w);
        style = w->style;
        title = w->title;
        menu = w->menu;
        look.active = state().active == id;
        look.pressedMenuItem = w->pressedItem;
        look.closePressed = w->closePressed;
    }
    // Painted without the lock from the values copied above, then the whole frame area is marked
    // for presenting.
    Dc dc(pixels);
    paintFrame(dc, g, style, title, menu.get(), look);
    std::lock_guard lock(state().mutex);
    if (WindowObj* w = find(id)) markDirty(w, g.outer);
}

void presentDirty() {
    // Works only on windows of the calling thread's queue, front to back. Frames are painted first
    // so their pixels are in the dirty areas gathered after; the areas are taken and cleared under
    // the lock, and present runs outside it.
    auto q = currentQueue();
    std::vector<std::pair<uint32_t, Rect>> work;
    std::vector<uint32_t> frames;
    {
        std::lock_guard lock(state().mutex);
        for (uint32_t id : state().zorder) {
            WindowObj* w = find(id);
            if (!w || w->queue != q) continue;
            if (w->frameDirty) frames.push_back(id);
        }
    }
    for (uint32_t id : frames) paintDecorations(id);
    Backend* b = nullptr;
    std::vector<const Surface*> surfaces;
    {
        std::lock_guard lock(state().mutex);
        b = state().backend.get();
        for (uint32_t id : state().zorder) {
            WindowObj* w = find(id);
            if (!w || w->queue != q || w->dirty.empty() || !w->pixels) continue;
            work.emplace_back(id, w->dirty);
            surfaces.push_back(w->pixels.get());
            w->dirty = {};
        }
    }
    if (!b) return;
    for (size_t i = 0; i < work.size(); ++i)
        b->present(work[i].first, *surfaces[i], work[i].second);
}

}  // namespace detail

// ---- classes ---------------------------------------------------------------

bool registerClass(const std::string& name, WindowProc proc, unsigned style, uint32_t background) {
    // Empty names and names already registered are refused, so the first registration of a name
    // stands.
    if (name.empty()) return false;
    std::lock_guard lock(state().mutex);
    auto& cls = state().classes;
    if (cls.count(name)) return false;
    cls[name] = std::make_shared<ClassInfo>(ClassInfo{name, proc, style, background});
    return true;
}

// ---- windows ---------------------------------------------------------------

Rect adjustWindowRect(const Rect& c, unsigned style, bool withMenu) {
    // Outer rectangle for a wanted client rectangle. Example: border 4, caption 20, menu 18 grows
    // the top by 42 and the other sides by 4. A caption counts only on non-child windows.
    const Metrics& m = metrics();
    const int f = frameThickness(style);
    int top = f + ((style & kCaption) && !(style & kChild) ? m.captionHeight : 0) +
              (withMenu ? m.menuHeight : 0);
    return {c.left - f, c.top - top, c.right + f, c.bottom + f};
}

Window createWindow(const CreateParams& p) {
    uint32_t id = 0;
    const bool child = (p.style & kChild) != 0;
    {
        std::lock_guard lock(state().mutex);
        auto& s = state();
        auto cit = s.classes.find(p.className);
        if (cit == s.classes.end()) return {};
        // Sides from 1 to 16384, the same limits setWindowRect keeps.
        if (p.width <= 0 || p.height <= 0 || p.width > 16384 || p.height > 16384) return {};
        auto w = std::make_unique<WindowObj>();
        w->cls = cit->second;
        // The window belongs to the creating thread's queue; its messages and pixels are handled
        // there.
        w->queue = currentQueue();
        w->style = p.style;
        w->title = p.title;
        w->menu = child ? nullptr : p.menu;
        w->controlId = p.controlId;
        w->visible = (p.style & kVisible) != 0;
        int x = p.x, y = p.y;
        if (child) {
            WindowObj* parent = find(p.parent.id);
            // A child must share its parent's queue.
            if (!parent || parent->queue != w->queue) return {};
            w->parent = parent->id;
            if (x == kDefaultPosition) x = 0;
            if (y == kDefaultPosition) y = 0;
        } else {
            // An owner is kept only when the given parent is a live window; otherwise 0.
            w->owner = find(p.parent.id) ? p.parent.id : 0;
            // Default positions cascade from the top-left, as users know it.
            static int cascade = 0;
            // One counter for all top-levels, changed under the mutex: steps of 26 from 0 to 234,
            // so the 10th default window lands at 274 and the 11th back at 40.
            const int step = 26 * (cascade++ % 10);
            if (x == kDefaultPosition) x = 40 + step;
            if (y == kDefaultPosition) y = 40 + step;
            // Only top-levels own pixels; children draw into their top-level's through their
            // target.
            w->pixels = Surface::create(p.width, p.height, 32);
            if (!w->pixels) return {};
            w->pixels->fill(w->cls->background);
            w->frameDirty = true;
        }
        w->rect = Rect::xywh(x, y, p.width, p.height);
        id = s.nextId++;
        w->id = id;
        w->target = std::make_shared<DcTarget>();
        // The id is captured rather than the object, so a change reported after destruction finds
        // nothing; the callback takes the mutex itself.
        w->target->onChange = [id](const Rect& r) {
            std::lock_guard l(state().mutex);
            if (WindowObj* o = find(id)) markDirty(topLevelOf(o), r);
        };
        WindowObj* raw = w.get();
        s.windows[id] = std::move(w);
        s.creationOrder.push_back(id);
        if (child) {
            find(raw->parent)->children.push_back(id);
        } else {
            // Only top-levels enter zorder, at the front.
            s.zorder.insert(s.zorder.begin(), id);
        }
        // After insertion, because updateTargets looks the parent up by id.
        updateTargets(raw);
        // The whole client is invalid and to be erased, so the first paint covers everything.
        raw->invalid =
            Rect{0, 0, geometryOf(*raw).client.width(), geometryOf(*raw).client.height()};
        raw->erase = true;
        if (!child && s.backend) {
            BackendWindow bw{id,
                             raw->rect,
                             raw->cls->name,
                             raw->title,
                             raw->owner,
                             raw->visible,
                             (raw->style & kPopup) != 0,
                             !p.activate};
            // Undoes the insertion: this path is top-level only, so the last creationOrder entry
            // and the first zorder entry are this window's.
            if (!s.backend->createWindow(bw)) {
                s.windows.erase(id);
                s.creationOrder.pop_back();
                s.zorder.erase(s.zorder.begin());
                return {};
            }
        }
    }
    // A copy is passed, valid only during the call.
    CreateParams copy = p;
    // A Create handler answering -1 aborts creation; the window is destroyed, with Destroy
    // messages.
    if (callProc(id, Msg::Create, 0, LParam(&copy)) == -1) {
        destroyWindow(Window{id});
        return {};
    }
    {
        std::lock_guard lock(state().mutex);
        // The Create handler may have destroyed the window already.
        if (WindowObj* w = find(id))
            w->created = true;
        else
            return {};
    }
    const Rect c = clientRect(Window{id});
    callProc(id, Msg::Size, 0, pointParam(c.width(), c.height()));
    const Point o = clientToScreen(Window{id}, {0, 0});
    callProc(id, Msg::Move, 0, pointParam(o.x, o.y));
    if (!child && (p.style & kVisible) && p.activate) activate(id);
    return Window{id};
}

// Pre-order: each parent precedes its children in `out`.
void detail::collectTree(uint32_t id, std::vector<uint32_t>& out) {
    WindowObj* w = find(id);
    if (!w) return;
    out.push_back(id);
    for (uint32_t c : w->children) collectTree(c, out);
}

// Removes windows from the tables (mutex held). Pending sends to them
// complete with 0 so no sender waits for ever.
void detail::removeWindows(const std::vector<uint32_t>& ids) {
    auto& s = state();
    for (uint32_t id : ids) {
        auto it = s.windows.find(id);
        if (it == s.windows.end()) continue;
        WindowObj* w = it->second.get();
        // The target can be held elsewhere, so its surface is cleared here.
        if (w->target) w->target->surface = nullptr;
        if (WindowObj* p = find(w->parent)) std::erase(p->children, id);
        std::erase(s.zorder, id);
        std::erase(s.creationOrder, id);
        if (!(w->style & kChild) && s.backend) s.backend->destroyWindow(id);
        if (w->queue) {
            // Sends waiting on this window are marked done and their senders woken before the
            // entries are dropped.
            for (auto& sm : w->queue->sent) {
                if (sm->message.window.id == id && !sm->done) {
                    sm->done = true;
                    if (sm->sender) sm->sender->wake();
                }
            }
            std::erase_if(w->queue->sent, [id](auto& sm) { return sm->message.window.id == id; });
        }
        if (s.focus == id) s.focus = 0;
        if (s.active == id) s.active = 0;
        if (s.capture == id) s.capture = 0;
        if (s.hover == id) s.hover = 0;
        s.windows.erase(it);
    }
}

bool destroyWindow(Window win) {
    std::vector<uint32_t> owned, tree;
    {
        // Only the owner thread destroys; from another thread the request travels as
        // DestroyRequest and callProc runs it there.
        std::unique_lock lock(state().mutex);
        WindowObj* w = find(win.id);
        if (!w) return false;
        if (w->queue != currentQueue()) {
            // Only the owner thread may destroy; hand it over.
            lock.unlock();
            return sendMessage(win, Msg::DestroyRequest) != 0;
        }
        // Owned windows are collected under the lock and destroyed after it is released, since
        // destroyWindow takes the lock again.
        for (auto& [id, o] : state().windows)
            if (o->owner == win.id && !o->destroying) owned.push_back(id);
    }
    for (uint32_t o : owned) {
        bool sameThread;
        {
            std::lock_guard lock(state().mutex);
            WindowObj* ow = find(o);
            sameThread = ow && ow->queue == currentQueue();
        }
        // Owned windows of another thread are destroyed by their thread, later;
        // waiting here could wait for a thread that waits for us.
        if (sameThread)
            destroyWindow(Window{o});
        else
            postMessage(Window{o}, Msg::DestroyRequest);
    }
    {
        std::lock_guard lock(state().mutex);
        collectTree(win.id, tree);
    }
    bool wasActive = false;
    // Destroy goes to the whole tree, parents first, while every window can still be found; only
    // afterwards is the tree marked and removed under one lock.
    for (uint32_t id : tree) callProc(id, Msg::Destroy, 0, 0);
    {
        std::lock_guard lock(state().mutex);
        for (uint32_t id : tree)
            if (WindowObj* w = find(id)) w->destroying = true;
        wasActive = state().active == win.id;
        if (wasActive) state().active = 0;
        removeWindows(tree);
    }
    if (wasActive) {
        uint32_t next = 0;
        {
            std::lock_guard lock(state().mutex);
            // The frontmost visible top-level left takes over activation.
            for (uint32_t id : state().zorder)
                if (WindowObj* w = find(id); w && w->visible) {
                    next = id;
                    break;
                }
        }
        if (next) activate(next);
    }
    return true;
}

bool isWindow(Window w) {
    std::lock_guard lock(state().mutex);
    return find(w.id) != nullptr;
}

Window parentOf(Window w) {
    std::lock_guard lock(state().mutex);
    WindowObj* o = find(w.id);
    return Window{o ? o->parent : 0};
}

Rect windowRect(Window w) {
    std::lock_guard lock(state().mutex);
    WindowObj* o = find(w.id);
    return o ? o->rect : Rect{};
}

namespace {

// The monitor holding `c`, else the one nearest to it; ms.size() when
// there is none.
size_t monitorAt(const std::vector<Rect>& ms, Point c) {
    // The first monitor containing `c`; otherwise the nearest by squared distance, right and
    // bottom exclusive. Example: monitor {0,0,1920,1080} and point (2000,500) give dx 81, dy 0,
    // distance 6561. Ties keep the earlier monitor.
    for (size_t i = 0; i < ms.size(); ++i)
        if (ms[i].contains(c)) return i;
    size_t best = ms.size();
    long long bestD = -1;
    for (size_t i = 0; i < ms.size(); ++i) {
        const Rect& m = ms[i];
        const long long dx = std::max({0, m.left - c.x, c.x - (m.right - 1)});
        const long long dy = std::max({0, m.top - c.y, c.y - (m.bottom - 1)});
        if (bestD < 0 || dx * dx + dy * dy < bestD) bestD = dx * dx + dy * dy, best = i;
    }
    return best;
}

Backend* currentBackend() {
    std::lock_guard lock(state().mutex);
    // The pointer is used after the lock is released.
    return state().backend.get();
}

}  // namespace

Rect monitorOf(Window w) {
    Backend* b;
    Rect r;
    {
        std::lock_guard lock(state().mutex);
        WindowObj* o = find(w.id);
        b = state().backend.get();
        if (!o || !b) return {};
        r = o->rect;
    }
    // Monitors are asked for outside the lock, at the window rectangle's centre.
    const std::vector<Rect> ms = b->monitors();
    const size_t i = monitorAt(ms, {r.left + r.width() / 2, r.top + r.height() / 2});
    return i < ms.size() ? ms[i] : Rect{};
}

std::vector<MonitorInfo> monitorList() {
    Backend* b = currentBackend();
    return b ? b->monitorInfo() : std::vector<MonitorInfo>{};
}

std::string monitorIdentityAt(Point p) {
    const std::vector<MonitorInfo> ms = monitorList();
    std::vector<Rect> areas;
    for (const MonitorInfo& m : ms) areas.push_back(m.area);
    const size_t i = monitorAt(areas, p);
    // An empty identity when there is no monitor.
    return i < ms.size() ? ms[i].identity : "";
}

bool setFullScreen(Window win, bool on) {
    // Found before taking the lock, because monitorOf takes it too.
    const Rect monitor = on ? monitorOf(win) : Rect{};
    Rect target;
    Backend* b;
    {
        std::lock_guard lock(state().mutex);
        WindowObj* w = find(win.id);
        // Refused for children, for unknown windows and when already in the requested state.
        if (!w || (w->style & kChild) || w->fullScreen == on) return false;
        if (on && monitor.empty()) return false;
        if (on) {
            w->savedStyle = w->style;
            w->savedRect = w->rect;
            // With the border styles stripped the client fills the monitor; the saved style and
            // rectangle come back when leaving.
            w->style &= ~(kCaption | kSizingBorder | kCloseBox | kThinBorder | kDialogFrame);
            target = monitor;
        } else {
            w->style = w->savedStyle;
            target = w->savedRect;
        }
        w->fullScreen = on;
        w->frameDirty = true;
        const FrameGeometry g = geometryOf(*w);
        w->invalid = {0, 0, g.client.width(), g.client.height()};
        w->erase = true;
        w->dirty = {0, 0, w->rect.width(), w->rect.height()};
        notify(w);
        b = state().backend.get();
    }
    // The backend is told first, then the window takes its new rectangle.
    if (b) b->setFullScreen(win.id, on);
    setWindowRect(win, target);
    if (on) setForegroundWindow(win);
    return true;
}

bool isFullScreen(Window w) {
    std::lock_guard lock(state().mutex);
    WindowObj* o = find(w.id);
    return o && o->fullScreen;
}

Rect clientRect(Window w) {
    std::lock_guard lock(state().mutex);
    WindowObj* o = find(w.id);
    if (!o) return {};
    const FrameGeometry g = geometryOf(*o);
    // Client coordinates always start at (0,0).
    return {0, 0, g.client.width(), g.client.height()};
}

Point clientToScreen(Window w, Point p) {
    std::lock_guard lock(state().mutex);
    WindowObj* o = find(w.id);
    // An unknown window returns `p` unchanged.
    if (!o) return p;
    const Point org = originInTopLevel(o);
    WindowObj* top = topLevelOf(o);
    // A top-level's rect is its screen position.
    return {p.x + org.x + (top ? top->rect.left : 0), p.y + org.y + (top ? top->rect.top : 0)};
}

Point screenToClient(Window w, Point p) {
    // For an unknown window the origin is (0,0), so `p` comes back unchanged.
    const Point o = clientToScreen(w, {0, 0});
    return {p.x - o.x, p.y - o.y};
}

bool setWindowRect(Window win, const Rect& r) {
    bool moved = false, sized = false, owner = false;
    Backend* b = nullptr;
    bool top = false;
    {
        std::lock_guard lock(state().mutex);
        WindowObj* w = find(win.id);
        if (!w || r.width() <= 0 || r.height() <= 0 || r.width() > 16384 || r.height() > 16384)
            return false;
        owner = w->queue == currentQueue();
        top = !(w->style & kChild);
        moved = r.left != w->rect.left || r.top != w->rect.top;
        sized = r.width() != w->rect.width() || r.height() != w->rect.height();
        // An unchanged rectangle succeeds without messages.
        if (!moved && !sized) return true;
        if (sized && top) {
            // Resizing a top-level replaces its pixels, so only the owner thread may do it.
            if (!owner) return false;  // pixels belong to the owner thread
            auto px = Surface::create(r.width(), r.height(), 32);
            if (!px) return false;
            px->fill(w->cls->background);
            Dc nd(px.get()), od(w->pixels.get());
            // The old pixels are kept over the overlap at the top-left: 800x600 to 640x700 copies
            // 640x600, the rest keeps the background.
            copyBlock(nd, 0, 0, std::min(r.width(), w->rect.width()),
                      std::min(r.height(), w->rect.height()), od, 0, 0);
            w->pixels = std::move(px);
        }
        w->rect = r;
        // Any move or resize of a top-level sends all its pixels again.
        if (top) w->dirty = {0, 0, r.width(), r.height()};
        if (sized) {
            w->frameDirty = true;
            const FrameGeometry g = geometryOf(*w);
            w->invalid = {0, 0, g.client.width(), g.client.height()};
            w->erase = true;
        }
        if (!top) {
            // A child moved: its parent shows what was under it.
            if (WindowObj* p = find(w->parent)) {
                const FrameGeometry pg = geometryOf(*p);
                p->invalid = unite(p->invalid, Rect{0, 0, pg.client.width(), pg.client.height()});
                p->erase = true;
            }
        }
        updateTargets(w);
        notify(w);
        b = state().backend.get();
        if (top && b) b->setWindowRect(win.id, r);
    }
    // Size and Move are sent only on the owner thread, the one whose queue presentDirty serves.
    if (owner) {
        if (sized) {
            const Rect c = clientRect(win);
            callProc(win.id, Msg::Size, 0, pointParam(c.width(), c.height()));
        }
        if (moved) {
            const Point o = clientToScreen(win, {0, 0});
            callProc(win.id, Msg::Move, 0, pointParam(o.x, o.y));
        }
        // Show the move at once: callers animate windows without pumping.
        if (top) presentDirty();
    }
    return true;
}

bool moveWindow(Window w, int x, int y) {
    Rect r = windowRect(w);
    // An unknown window has an empty rectangle and is refused here.
    if (r.empty()) return false;
    return setWindowRect(w, Rect::xywh(x, y, r.width(), r.height()));
}

bool showWindow(Window win, bool visible) {
    Backend* b = nullptr;
    bool top = false;
    {
        std::lock_guard lock(state().mutex);
        WindowObj* w = find(win.id);
        if (!w) return false;
        // An unchanged visibility succeeds without effect.
        if (w->visible == visible) return true;
        w->visible = visible;
        top = !(w->style & kChild);
        b = state().backend.get();
        if (top && b) b->showWindow(win.id, visible);
        if (!top)
            if (WindowObj* p = find(w->parent)) {
                // The parent's whole client, shifted to start at (0,0).
                p->invalid =
                    unite(p->invalid, geometryOf(*p).client.offset(-geometryOf(*p).client.left,
                                                                   -geometryOf(*p).client.top));
                p->erase = true;
                notify(p);
            }
    }
    // Showing a top-level also activates it.
    if (visible && top) activate(win.id);
    return true;
}

bool setWindowText(Window win, const std::string& text) {
    std::lock_guard lock(state().mutex);
    WindowObj* w = find(win.id);
    if (!w) return false;
    w->title = text;
    // A child's whole client is invalidated; a top-level's title lives in its frame and with the
    // backend.
    if (w->style & kChild) {
        const FrameGeometry g = geometryOf(*w);
        w->invalid = {0, 0, g.client.width(), g.client.height()};
        w->erase = true;
    } else {
        w->frameDirty = true;
        if (state().backend) state().backend->setTitle(win.id, text);
    }
    notify(w);
    return true;
}

std::string windowText(Window win) {
    std::lock_guard lock(state().mutex);
    WindowObj* w = find(win.id);
    return w ? w->title : std::string();
}

std::string className(Window win) {
    std::lock_guard lock(state().mutex);
    WindowObj* w = find(win.id);
    return w ? w->cls->name : std::string();
}

int controlId(Window win) {
    std::lock_guard lock(state().mutex);
    WindowObj* w = find(win.id);
    return w ? w->controlId : 0;
}

Window childById(Window parent, int id) {
    std::lock_guard lock(state().mutex);
    WindowObj* p = find(parent.id);
    if (!p) return {};
    // Direct children only; the first match in child order wins.
    for (uint32_t c : p->children)
        if (WindowObj* w = find(c); w && w->controlId == id) return Window{c};
    return {};
}

std::vector<Window> childrenOf(Window parent) {
    std::lock_guard lock(state().mutex);
    std::vector<Window> out;
    if (WindowObj* p = find(parent.id))
        for (uint32_t c : p->children) out.push_back(Window{c});
    return out;
}

void setWindowState(Window win, std::unique_ptr<WindowState> st) {
    std::lock_guard lock(state().mutex);
    // Replaces and destroys any earlier state; for an unknown window `st` is destroyed on return.
    if (WindowObj* w = find(win.id)) w->classState = std::move(st);
}

WindowState* windowStateOf(Window win) {
    std::lock_guard lock(state().mutex);
    WindowObj* w = find(win.id);
    // The pointer stays owned by the window and is used after the lock is released.
    return w ? w->classState.get() : nullptr;
}

Window topLevelOf(Window win) {
    std::lock_guard lock(state().mutex);
    WindowObj* w = detail::topLevelOf(find(win.id));
    return Window{w ? w->id : 0};
}

unsigned styleOf(Window win) {
    std::lock_guard lock(state().mutex);
    WindowObj* w = find(win.id);
    return w ? w->style : 0;
}

Window findWindow(const std::string& cls) {
    std::lock_guard lock(state().mutex);
    // Top-levels only; the frontmost match.
    for (uint32_t id : state().zorder)
        if (WindowObj* w = find(id); w && w->cls->name == cls) return Window{id};
    return {};
}

bool windowClassExists(const std::string& cls) {
    if (findWindow(cls)) return true;
    Backend* b;
    {
        std::lock_guard lock(state().mutex);
        b = state().backend.get();
    }
    // The backend may also know windows outside these tables.
    return b && b->findWindowByClass(cls);
}

std::vector<Window> topLevelWindows() {
    std::lock_guard lock(state().mutex);
    std::vector<Window> out;
    // Frontmost first, as zorder keeps them.
    for (uint32_t id : state().zorder)
        if (find(id)) out.push_back(Window{id});
    return out;
}

}  // namespace plat
