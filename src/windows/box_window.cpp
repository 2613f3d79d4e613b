// The window both boxes live in.
#include "frame/frame.h"
#include "windows/boxes.h"

namespace {
// The one style both creating and resizing pass to adjustWindowRect, so the outer size computed
// from a client rectangle matches the frame the window really has.
constexpr unsigned kBoxStyle =
    plat::kVisible | plat::kCaption | plat::kCloseBox | plat::kSizingBorder;
}

plat::Window CreateBoxWindow(const char* className, const char* title, int x, int y,
                             const plat::Rect& client) {
    // The client rectangle is grown by this style's frame (no menu bar), so the box's client area
    // comes out exactly the size asked for.
    const plat::Rect outer = plat::adjustWindowRect(client, kBoxStyle, false);
    plat::CreateParams p;
    p.className = className;
    p.title = title;
    p.style = kBoxStyle;
    p.x = x;
    p.y = y;
    p.width = outer.width();
    p.height = outer.height();
    p.parent = frame().mainWindow;
    const plat::Window w = plat::createWindow(p);
    // Only a window that was created is made a dialog; a failed creation returns the empty window
    // unchanged.
    if (w) plat::setDialogWindow(w, true);
    return w;
}

void SetBoxClientSize(plat::Window box, const plat::Rect& client) {
    const plat::Rect r = plat::windowRect(box);
    const plat::Rect outer = plat::adjustWindowRect(client, kBoxStyle, false);
    // Keeps the box's current top-left corner and changes only its outer size.
    plat::setWindowRect(box, plat::Rect::xywh(r.left, r.top, outer.width(), outer.height()));
}

void BoxMenu(plat::Window box, plat::Point screen, int id, const char* text) {
    auto menu = plat::Menu::create();
    InsertMenuItemAnsi(*menu, 0, plat::kMenuEnabled, id, text);
    plat::trackPopupMenu(*menu, screen, box);
}
