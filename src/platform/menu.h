// The menu model: items with texts, command ids, states and sub-menus.
// Built by the caller; the menu bar (window.h) and pop-up menus
// (popup_menu.h) only read it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plat {

enum MenuState : unsigned { kMenuEnabled = 0, kMenuGrayed = 3, kMenuChecked = 8 };

class Menu {
  public:
    struct Item {
        std::string text;  // UTF-8; '&' marks the mnemonic, '\t' starts the accelerator text
        int id = 0;
        unsigned state = kMenuEnabled;
        bool separator = false;
        std::shared_ptr<Menu> subMenu;
    };
    static std::shared_ptr<Menu> create() { return std::make_shared<Menu>(); }
    // Inserts before `position` (at the end when past it).
    void insert(int position, Item item);
    const std::vector<Item>& items() const { return items_; }
    Item* byId(int id);
    void setState(int id, unsigned state);

  private:
    std::vector<Item> items_;
};

}  // namespace plat
