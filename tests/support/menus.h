// Test support: where a pop-up menu's items are on the screen.
#pragma once

#include "platform/font.h"
#include "platform/menu.h"
#include "platform/menu_layout.h"
#include "platform/ui.h"

namespace testing_support {

// The screen rectangle of item i of the menu level shown in window w.
inline plat::Rect menuItemRect(plat::Window w, const plat::Menu& menu, int i) {
    auto font = plat::systemFont();
    const auto l = plat::popupMenuLayout(
        menu, [&](std::u32string_view s) { return font->textWidth(s); }, font->metrics().height);
    const plat::Rect r = plat::windowRect(w);
    return l.items[size_t(i)].offset(r.left, r.top);
}
inline plat::Point middleOf(const plat::Rect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace testing_support
