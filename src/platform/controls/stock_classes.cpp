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
