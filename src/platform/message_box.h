// Modal message boxes.
#pragma once

#include <string>

#include "platform/window.h"

namespace plat {

enum MessageBoxStyle : unsigned { kMbOk = 0, kMbIconError = 0x10 };
// Modal: returns when the user presses OK (Enter, Esc, Space or a click).
void messageBox(Window owner, const std::string& text, const std::string& caption, unsigned style);

}  // namespace plat
