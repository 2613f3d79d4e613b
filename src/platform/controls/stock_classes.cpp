// The standard control classes (button, check box, edit field, lists,
// slider, static text) registered by name.
#include "platform/controls/control_support.h"
#include "platform/internal.h"

namespace plat::detail {

void registerStockClasses() {
    registerStaticText();
    registerPushButton();
    registerCheckBox();
    registerSlider();
    registerEditField();
    registerListBox();
    registerSimpleList();
}

}  // namespace plat::detail

namespace plat {

Window createControl(Window parent, const char* className, const std::string& text, int id,
                     const Rect& r, unsigned style) {
    CreateParams p;
    p.className = className;
    p.title = text;
    p.style = kVisible | kChild | style;
    p.x = r.left;
    p.y = r.top;
    p.width = r.width();
    p.height = r.height();
    p.parent = parent;
    p.controlId = id;
    return createWindow(p);
}

}  // namespace plat
