// Pop-up menus: one undecorated pop-up window per open level, a modal
// tracking loop on the calling thread, and the input grab that sends keys
// and outside presses to the menu (input.cpp).
#include "platform/popup_menu.h"

#include <mutex>

#include "platform/decorations.h"
#include "platform/font.h"
#include "platform/internal.h"
#include "platform/keys.h"
#include "platform/menu_layout.h"
#include "platform/painting.h"
#include "platform/system.h"

namespace plat {

using namespace detail;

namespace {

// Registered with menuProc in trackPopupMenu; every menu level's window is of this class.
constexpr const char* kMenuClass = "plat_popup_menu";
// The fill behind the hot item.
constexpr uint32_t kHighlight = 0x0A246A;

// One open level: its menu, its window, the item rectangles in client coordinates, and the hot
// item's index (-1 for none).
struct Level {
    const Menu* menu = nullptr;
    Window window;
    PopupMenuLayout layout;
    int hot = -1;
};

// State of one trackPopupMenu call: levels runs from the root (index 0) to the deepest, chosen
// holds the chosen id (0 for none), and done ends the loop.
struct Tracker {
    std::vector<Level> levels;
    int chosen = 0;
    bool done = false;
    // A release chooses only after such a press, so a button already down when the menu opened
    // does nothing when it is let go over an item.
    bool pressed = false;  // a button went down inside the menu
};

// Attached to each menu window so that menuProc can find the tracker.
struct MenuWindowState final : WindowState {
    Tracker* tracker = nullptr;
};

// The open menu windows, for tests on other threads.
std::mutex g_openMutex;
// A copy of the active tracker's windows, root first, refreshed by publish after each open or
// close.
std::vector<Window> g_open;
Tracker* g_active = nullptr;  // guarded by g_openMutex: one menu at a time

// Replaces g_open under its lock, so that openMenuWindows on another thread sees a whole list.
void publish(const Tracker& t) {
    std::lock_guard lock(g_openMutex);
    g_open.clear();
    for (const auto& l : t.levels) g_open.push_back(l.window);
}

// The bounds that menu positions are kept within.
Rect screenRect() {
    const Metrics& m = metrics();
    return {0, 0, m.screenWidth, m.screenHeight};
}

// Neither a separator nor greyed.
bool selectable(const Menu::Item& i) {
    return !i.separator && !(i.state & kMenuGrayed);
}

// Destroys the levels at index `level` and deeper, deepest first; closeFrom(t, 0) closes them all.
void closeFrom(Tracker& t, size_t level) {
    while (t.levels.size() > level) {
        const Window w = t.levels.back().window;
        t.levels.pop_back();
        destroyWindow(w);
    }
    publish(t);
}

// Lays the menu out with the system font, then places it beside `item` when there is one (a
// sub-menu) or at `at` (the root).
void openLevel(Tracker& t, const Menu* menu, Point at, const Rect* item, const Rect* parent) {
    auto font = systemFont();
    Level l;
    l.menu = menu;
    l.layout = popupMenuLayout(
        *menu, [&](std::u32string_view s) { return font->textWidth(s); }, font->metrics().height);
    const Point p =
        item ? subMenuPosition(l.layout.width, l.layout.height, *item, *parent, screenRect())
             : popupMenuPosition(l.layout.width, l.layout.height, at, screenRect());
    CreateParams cp;
    cp.className = kMenuClass;
    cp.style = kVisible | kPopup;
    cp.x = p.x;
    cp.y = p.y;
    cp.width = l.layout.width;
    cp.height = l.layout.height;
    // Every sub-menu window takes the root menu window as its parent; the root itself has none.
    cp.parent = t.levels.empty() ? Window{} : t.levels.front().window;
    l.window = createWindow(cp);
    // When the window cannot be made, no level is added; callers check the level count.
    if (!l.window) return;
    auto st = std::make_unique<MenuWindowState>();
    st->tracker = &t;
    setWindowState(l.window, std::move(st));
    t.levels.push_back(l);
    publish(t);
}

void setHot(Tracker& t, size_t level, int hot) {
    Level& l = t.levels[level];
    if (l.hot == hot) return;
    l.hot = hot;
    invalidate(l.window);
}

// Opens the sub-menu of the hot item of `level` (closing deeper ones).
void openSub(Tracker& t, size_t level, bool selectFirst) {
    Level& l = t.levels[level];
    // Deeper levels close first, so the new sub-menu replaces any that was open.
    closeFrom(t, level + 1);
    if (l.hot < 0) return;
    const auto& item = l.menu->items()[size_t(l.hot)];
    // Nothing opens for a plain item, a greyed one, or an empty sub-menu.
    if (!item.subMenu || !selectable(item) || item.subMenu->items().empty()) return;
    const Rect win = windowRect(l.window);
    // The item's rectangle in screen coordinates, for placing the sub-menu beside it.
    const Rect ir = l.layout.items[size_t(l.hot)].offset(win.left, win.top);
    openLevel(t, item.subMenu.get(), {}, &ir, &win);
    // The size check tells whether the sub-menu actually opened.
    if (selectFirst && t.levels.size() > level + 1) {
        const auto& items = t.levels.back().menu->items();
        // Takes the first item that is not a separator, even when it is greyed.
        for (size_t i = 0; i < items.size(); ++i)
            if (!items[i].separator) {
                setHot(t, t.levels.size() - 1, int(i));
                break;
            }
    }
}

// A sub-menu item opens its sub-menu with the first item hot; a plain item ends tracking with its
// id. A greyed item, or no hot item, does nothing.
void choose(Tracker& t, size_t level) {
    const Level& l = t.levels[level];
    if (l.hot < 0) return;
    const auto& item = l.menu->items()[size_t(l.hot)];
    if (!selectable(item)) return;
    if (item.subMenu) {
        openSub(t, level, true);
        return;
    }
    t.chosen = item.id;
    t.done = true;
}

// The deepest level under a screen point and the item there, or -1.
int levelAt(const Tracker& t, Point screen, int* item) {
    // Deepest level first, since a sub-menu may overlap its parent; *item is set only when a level
    // is found.
    for (int i = int(t.levels.size()) - 1; i >= 0; --i) {
        const Rect r = windowRect(t.levels[size_t(i)].window);
        if (!r.contains(screen)) continue;
        *item = -1;
        const Point p{screen.x - r.left, screen.y - r.top};
        const auto& rects = t.levels[size_t(i)].layout.items;
        for (size_t k = 0; k < rects.size(); ++k)
            if (rects[k].contains(p)) *item = int(k);
        return i;
    }
    return -1;
}

void onPointer(Tracker& t, Window w, Msg m, Point client) {
    const Point screen = clientToScreen(w, client);
    int item = -1;
    const int level = levelAt(t, screen, &item);
    const bool down = m == Msg::LButtonDown || m == Msg::RButtonDown;
    const bool up = m == Msg::LButtonUp || m == Msg::RButtonUp;
    if (level < 0) {
        // Outside: the deepest level lets go of its highlight unless a
        // sub-menu of it is open.
        const size_t last = t.levels.size() - 1;
        if (t.levels[last].hot >= 0 &&
            !t.levels[last].menu->items()[size_t(t.levels[last].hot)].subMenu)
            setHot(t, last, -1);
        return;
    }
    const size_t lv = size_t(level);
    // A separator counts as no item.
    if (item >= 0 && t.levels[lv].menu->items()[size_t(item)].separator) item = -1;
    if (m == Msg::MouseMove || down) {
        // Also taken over a parent level: there the sub-menu of the item under the pointer is
        // closed and opened again, even when it is the same item.
        if (item != t.levels[lv].hot || lv + 1 != t.levels.size()) {
            setHot(t, lv, item);
            openSub(t, lv, false);
        }
        if (down) t.pressed = true;
        return;
    }
    // Choosing needs a release after a press inside the menu, over a selectable item with no
    // sub-menu.
    if (up && t.pressed && item >= 0) {
        const auto& it = t.levels[lv].menu->items()[size_t(item)];
        if (selectable(it) && !it.subMenu) {
            setHot(t, lv, item);
            choose(t, lv);
        }
    }
}

// Steps through the items with wraparound (n = 4, hot 3, dir +1 gives 0), skipping separators but
// not greyed items; with no hot item it starts at the first or last. It gives up after n steps
// when every item is a separator.
void moveHot(Tracker& t, size_t lv, int dir) {
    Level& l = t.levels[lv];
    const int n = int(l.menu->items().size());
    int i = l.hot;
    for (int step = 0; step < n; ++step) {
        i = i < 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
        if (!l.menu->items()[size_t(i)].separator) {
            setHot(t, lv, i);
            closeFrom(t, lv + 1);
            return;
        }
    }
}

// Keys act on the deepest level.
void onKey(Tracker& t, int k) {
    const size_t lv = t.levels.size() - 1;
    Level& l = t.levels[lv];
    switch (k) {
        case key::Up:
            moveHot(t, lv, -1);
            return;
        case key::Down:
            moveHot(t, lv, +1);
            return;
        case key::Right:
            if (l.hot >= 0 && l.menu->items()[size_t(l.hot)].subMenu) openSub(t, lv, true);
            return;
        case key::Left:
            // Closes the deepest level; the root stays open.
            if (lv > 0) closeFrom(t, lv);
            return;
        case key::Escape:
            if (lv > 0)
                closeFrom(t, lv);
            else
                t.done = true;
            return;
        case key::Alt:
            t.done = true;
            return;
        case key::Return:
        case key::Space:
            choose(t, lv);
            return;
        default:
            break;
    }
    // A letter or digit picks the item with that mnemonic.
    char32_t c = 0;
    // Letter keys come as uppercase codes and are lowered before the comparison with
    // menuMnemonic's result; digits are compared unchanged.
    if (k >= 'A' && k <= 'Z')
        c = char32_t(k - 'A' + 'a');
    else if (k >= '0' && k <= '9')
        c = char32_t(k);
    if (!c) return;
    const auto& items = l.menu->items();
    for (size_t i = 0; i < items.size(); ++i) {
        // The first match is made hot and chosen; a greyed match is only highlighted, since choose
        // refuses it.
        if (items[i].separator || menuMnemonic(items[i].text) != c) continue;
        setHot(t, lv, int(i));
        choose(t, lv);
        return;
    }
}

void paintMenu(Window w, const Level& l) {
    PaintContext pc = beginPaint(w);
    const Rect c = clientRect(w);
    fillRect(pc.dc, c, kFaceColor);
    // A raised edge two pixels deep.
    fillRect(pc.dc, {c.left, c.top, c.right, c.top + 1}, kFaceColor);
    fillRect(pc.dc, {c.left, c.top, c.left + 1, c.bottom}, kFaceColor);
    fillRect(pc.dc, {c.left, c.bottom - 1, c.right, c.bottom}, kDarkColor);
    fillRect(pc.dc, {c.right - 1, c.top, c.right, c.bottom}, kDarkColor);
    drawEdge(pc.dc, {c.left + 1, c.top + 1, c.right - 1, c.bottom - 1}, false);
    auto font = pc.dc.font;
    const int th = font->metrics().height;
    pc.dc.bkMode = BkMode::Transparent;
    const auto& items = l.menu->items();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const Rect r = l.layout.items[i];
        if (item.separator) {
            // A groove two pixels high, centred in the item: a shadow line over a light line.
            const int y = r.top + r.height() / 2 - 1;
            fillRect(pc.dc, {r.left + 1, y, r.right - 1, y + 1}, kShadowColor);
            fillRect(pc.dc, {r.left + 1, y + 1, r.right - 1, y + 2}, kLightColor);
            continue;
        }
        const bool hot = int(i) == l.hot;
        const bool grey = (item.state & kMenuGrayed) != 0;
        if (hot) fillRect(pc.dc, r, kHighlight);
        // Hot items use white ink, or shadow ink when greyed; other items use black ink, or grey
        // ink when greyed.
        const uint32_t ink = hot ? (grey ? kShadowColor : 0xFFFFFF) : grey ? kGrayText : 0x000000;
        int mn = -1;
        std::u32string accel;
        const std::u32string label = menuLabel(item.text, &mn, &accel);
        const int ty = r.top + (r.height() - th) / 2;
        // Draws the label, the mnemonic underline and the right-aligned accelerator, shifted by
        // (dx, dy) so the engraved copy can sit one pixel lower and further right.
        auto draw = [&](int dx, int dy, uint32_t colour) {
            pc.dc.textColor = colour;
            textOut(pc.dc, l.layout.textX + dx, ty + dy, std::u32string_view(label));
            if (mn >= 0) {
                const int ux = l.layout.textX + dx +
                               font->textWidth(std::u32string_view(label).substr(0, size_t(mn)));
                // The underline is as wide as the mnemonic character and lies one pixel below the
                // ascent.
                const int uw = font->advance(label[size_t(mn)]);
                fillRect(pc.dc, Rect::xywh(ux, ty + dy + font->metrics().ascent + 1, uw, 1),
                         colour);
            }
            if (!accel.empty()) {
                const int ax = l.layout.acceleratorRight + dx - font->textWidth(accel);
                textOut(pc.dc, ax, ty + dy, std::u32string_view(accel));
            }
        };
        // Greyed items look engraved, as desktop menus draw them.
        if (grey && !hot) draw(1, 1, kLightColor);
        draw(0, 0, ink);
        if (item.state & kMenuChecked) {
            const int cx = r.left + 5, cy = r.top + r.height() / 2 - 3;
            for (int k = 0; k < 7; ++k) {
                // A check mark of 7 columns, each 3 pixels high, that step down for k = 0 to 3 and
                // back up to cy by k = 6.
                const int y = k < 3 ? cy + k : cy + 4 - (k - 2);
                fillRect(pc.dc, Rect::xywh(cx + k, y, 1, 3), ink);
            }
        }
        if (item.subMenu) {
            // A right-pointing arrow: 4 columns that shrink from 7 pixels high to 1.
            const int ax = r.right - 10, ay = r.top + r.height() / 2;
            for (int k = 0; k < 4; ++k)
                fillRect(pc.dc, {ax + k, ay - 3 + k, ax + k + 1, ay + 4 - k}, ink);
        }
    }
    endPaint(w, pc);
}

LResult menuProc(Window w, Msg m, WParam wp, LParam lp) {
    auto* st = windowState<MenuWindowState>(w);
    Tracker* t = st ? st->tracker : nullptr;
    // A window with no tracker, or a tracker with no levels, gets default handling.
    if (!t || t->levels.empty()) return defaultWindowProc(w, m, wp, lp);
    switch (m) {
        case Msg::Paint:
            // Finds the level that owns this window.
            for (const auto& l : t->levels)
                if (l.window == w) {
                    paintMenu(w, l);
                    return 0;
                }
            return defaultWindowProc(w, m, wp, lp);
        case Msg::MouseMove:
        case Msg::LButtonDown:
        case Msg::LButtonUp:
        case Msg::RButtonDown:
        case Msg::RButtonUp:
        case Msg::LButtonDblClk:
        case Msg::RButtonDblClk:
            // Double-clicks count as presses.
            onPointer(*t, w,
                      m == Msg::LButtonDblClk   ? Msg::LButtonDown
                      : m == Msg::RButtonDblClk ? Msg::RButtonDown
                                                : m,
                      paramPoint(lp));
            return 0;
        case Msg::KeyDown:
            onKey(*t, int(wp));
            return 0;
        // Ends tracking; chosen stays 0 unless an item was chosen before.
        case Msg::CancelMode:
        case Msg::Close:
            t->done = true;
            return 0;
        default:
            return defaultWindowProc(w, m, wp, lp);
    }
}

// Records the grab window in the shared input state under its lock, then calls the backend after
// the lock is released.
void setGrab(Window w, bool on) {
    Backend* b;
    {
        std::lock_guard lock(state().mutex);
        state().input.menuGrab = on ? w.id : 0;
        b = state().backend.get();
    }
    if (b) b->grabPointer(w.id, on);
}

}  // namespace

// Runs the modal loop described in popup_menu.h.
int trackPopupMenu(const Menu& menu, Point at, Window owner) {
    if (menu.items().empty()) return 0;
    registerClass(kMenuClass, menuProc, 0, kFaceColor);  // fails harmlessly once registered
    Tracker t;
    {
        std::lock_guard lock(g_openMutex);
        // A call made while another menu is tracked, nested or from another thread, returns 0.
        if (g_active) return 0;  // one menu at a time
        g_active = &t;
    }
    openLevel(t, &menu, at, nullptr, nullptr);
    if (t.levels.empty()) {
        std::lock_guard lock(g_openMutex);
        g_active = nullptr;
        return 0;
    }
    // The loop also ends once the root window no longer exists.
    const Window root = t.levels.front().window;
    setGrab(root, true);
    Message msg;
    bool quit = false;
    int quitCode = 0;
    while (!t.done && isWindow(root)) {
        if (!peekMessage(msg, true)) {
            // Asleep until a message; the bound notices a menu window that
            // went without one (destroyed by its owner).
            waitMessage(50);
            continue;
        }
        // Quit is held and posted again after cleanup, so the outer message loop still receives
        // it.
        if (msg.msg == Msg::Quit) {
            quit = true;
            quitCode = int(msg.wParam);
            break;
        }
        dispatchMessage(msg);
    }
    // The grab is released and every window destroyed before the result is posted.
    setGrab(root, false);
    closeFrom(t, 0);
    {
        std::lock_guard lock(g_openMutex);
        g_active = nullptr;
    }
    if (quit) postQuitMessage(quitCode);
    // The command is posted only after the menu windows are gone.
    if (t.chosen && owner) postMessage(owner, Msg::Command, commandParam(t.chosen), 0);
    return t.chosen;
}

// A copy, taken under the lock.
std::vector<Window> openMenuWindows() {
    std::lock_guard lock(g_openMutex);
    return g_open;
}

}  // namespace plat
