// Layout of menus as pure functions of the items and a text measure:
// labels with their mnemonics, pop-up menu item rectangles, and where a
// pop-up menu or a sub-menu goes on the screen. Tested as tables.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace plat {

class Menu;

// The menu text without '&' markers and the index of the underlined
// character (-1 for none). "&&" is a literal '&'. Text after '\t' is dropped
// into `accelerator`.
std::u32string menuLabel(const std::string& text, int* mnemonicIndex, std::u32string* accelerator);
// The mnemonic character of a menu text, lower-cased (0 for none).
char32_t menuMnemonic(const std::string& text);

struct PopupMenuLayout {
    int width = 0, height = 0;
    std::vector<Rect> items;   // one per item, separators included (client coordinates)
    int textX = 0;             // where labels start
    int acceleratorRight = 0;  // where accelerator texts end
};

constexpr int kPopupBorder = 3;  // raised edge and margin
constexpr int kPopupCheckColumn = 20;
constexpr int kPopupArrowColumn = 16;
constexpr int kPopupSeparatorHeight = 9;

using TextMeasure = std::function<int(std::u32string_view)>;
PopupMenuLayout popupMenuLayout(const Menu& menu, const TextMeasure& measure, int lineHeight);

// The top-left corner of a w x h menu opened at `at`: right and below the
// point, moved left or up (to the point's other side) where the screen ends.
Point popupMenuPosition(int w, int h, Point at, const Rect& screen);
// A sub-menu of a w x h size beside the item `item` (screen coordinates) of
// its parent menu `parent`: to the right, or to the left when it does not fit.
Point subMenuPosition(int w, int h, const Rect& item, const Rect& parent, const Rect& screen);

}  // namespace plat
