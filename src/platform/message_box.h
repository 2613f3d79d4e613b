// Modal message boxes.
#pragma once

#include <string>

#include "platform/window.h"

namespace plat {

enum MessageBoxStyle : unsigned { kMbOk = 0, kMbYesNo = 0x4, kMbIconError = 0x10 };
enum : int { kIdYes = 6, kIdNo = 7 };
// Modal: returns when the user presses OK (Enter, Esc, Space or a click);
// kIdOk (dialog.h). With kMbYesNo: Yes (focused first) or No, Esc and the
// close box answer No; returns kIdYes or kIdNo.
int messageBox(Window owner, const std::string& text, const std::string& caption, unsigned style);

}  // namespace plat
