// The menu model: items with texts, command ids, states and sub-menus.
#include "platform/menu.h"

namespace plat {

void Menu::insert(int position, Item item) {
    if (position < 0 || position > int(items_.size())) position = int(items_.size());
    items_.insert(items_.begin() + position, std::move(item));
}

Menu::Item* Menu::byId(int id) {
    for (auto& i : items_)
        if (!i.separator && i.id == id) return &i;
    return nullptr;
}

void Menu::setState(int id, unsigned st) {
    if (Item* i = byId(id)) i->state = st;
}

}  // namespace plat
