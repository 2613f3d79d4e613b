// Pop-up menus, built at each use and tracked at the cursor.
//
// trackPopupMenu shows the menu with its top-left corner at a screen point
// (moved to stay on the screen) and runs a modal loop on the calling thread
// until an item is chosen or the menu is dismissed: a click outside, Esc at
// the top level, Alt. Sub-menus open on hover, with Right or Enter, and
// close with Left or Esc. A letter chooses the item with that mnemonic.
// The chosen command is posted to `owner` as Command(id) and returned (0 when
// dismissed). The menu windows never take activation or the focus.
#pragma once

#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace plat {

int trackPopupMenu(const Menu& menu, Point screen, Window owner);
// The windows of the menu being tracked, front level last (for tests).
std::vector<Window> openMenuWindows();

}  // namespace plat
