// Menu layout as pure functions: labels with mnemonics, item rectangles,
// where a sub-menu opens.
#include "platform/menu_layout.h"

#include <algorithm>

#include "platform/font.h"
#include "platform/menu.h"

namespace plat {

// Decodes the UTF-8 text and builds the shown label up to the first tab. "&&" gives one literal
// '&', and any other '&' is dropped. The mnemonic is the label index of the character after the
// first such '&'. Example: "Save &As\tCtrl+S" gives "Save As", mnemonic 5 and accelerator
// "Ctrl+S".
std::u32string menuLabel(const std::string& text, int* mnemonic, std::u32string* accel) {
    const std::u32string all = decodeUtf8(text);
    std::u32string out;
    if (mnemonic) *mnemonic = -1;
    size_t i = 0;
    for (; i < all.size(); ++i) {
        const char32_t c = all[i];
        if (c == U'\t') break;
        if (c == U'&' && i + 1 < all.size()) {
            if (all[i + 1] == U'&') {
                out.push_back(U'&');
                ++i;
                continue;
            }
            // An '&' just before the tab leaves the index equal to the label's length, which
            // menuMnemonic treats as no mnemonic.
            if (mnemonic && *mnemonic < 0) *mnemonic = int(out.size());
            continue;
        }
        out.push_back(c);
    }
    // With no tab, i has reached the end and the accelerator is empty.
    if (accel) *accel = i < all.size() ? all.substr(i + 1) : std::u32string();
    return out;
}

char32_t menuMnemonic(const std::string& text) {
    int at = -1;
    const std::u32string label = menuLabel(text, &at, nullptr);
    if (at < 0 || at >= int(label.size())) return 0;
    char32_t c = label[size_t(at)];
    // Only ASCII capitals are folded to lower case, so callers compare against lower-case keys.
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    return c;
}

PopupMenuLayout popupMenuLayout(const Menu& menu, const TextMeasure& measure, int lineHeight) {
    PopupMenuLayout l;
    // Items are never shorter than 18 pixels, however small the font.
    const int itemH = std::max(lineHeight + 6, 18);
    int labelW = 0, accelW = 0;
    for (const auto& item : menu.items()) {
        if (item.separator) continue;
        std::u32string accel;
        labelW = std::max(labelW, measure(menuLabel(item.text, nullptr, &accel)));
        if (!accel.empty()) accelW = std::max(accelW, measure(accel));
    }
    l.textX = kPopupBorder + kPopupCheckColumn;
    // Accelerator texts, when any item has one, begin 24 pixels past the widest label and are
    // right-aligned at textEnd.
    const int textEnd = l.textX + labelW + (accelW ? 24 + accelW : 0);
    l.acceleratorRight = textEnd;
    l.width = std::max(textEnd + kPopupArrowColumn + kPopupBorder, 60);
    int y = kPopupBorder;
    for (const auto& item : menu.items()) {
        const int h = item.separator ? kPopupSeparatorHeight : itemH;
        l.items.push_back({kPopupBorder, y, l.width - kPopupBorder, y + h});
        y += h;
    }
    l.height = y + kPopupBorder;
    return l;
}

Point popupMenuPosition(int w, int h, Point at, const Rect& screen) {
    Point p = at;
    if (p.x + w > screen.right) p.x = at.x - w;
    if (p.y + h > screen.bottom) p.y = at.y - h;
    // After flipping to the left of or above the point, the menu is clamped on screen. The max
    // keeps the clamp's bounds ordered when the menu is larger than the screen, pinning it to the
    // left or top edge.
    p.x = std::clamp(p.x, screen.left, std::max(screen.left, screen.right - w));
    p.y = std::clamp(p.y, screen.top, std::max(screen.top, screen.bottom - h));
    return p;
}

Point subMenuPosition(int w, int h, const Rect& item, const Rect& parent, const Rect& screen) {
    // The sub-menu's first item lines up with the parent item.
    Point p{parent.right - kPopupBorder, item.top - kPopupBorder};
    if (p.x + w > screen.right) p.x = parent.left - w + kPopupBorder;
    if (p.y + h > screen.bottom) p.y = screen.bottom - h;
    p.x = std::clamp(p.x, screen.left, std::max(screen.left, screen.right - w));
    // Moving up to fit the bottom edge may push it past the top, and the top edge then wins.
    p.y = std::max(p.y, screen.top);
    return p;
}

}  // namespace plat
