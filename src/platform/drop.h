// Files dropped on a window from another program (XDND on X11; a call of
// the headless backend in tests). A window that accepts drops gets
// Msg::DropFiles with a drop id in wParam; it reads the names and
// finishes the drop.
#pragma once

#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/window.h"

namespace plat {

// Whether w takes dropped files; off by default. Any thread.
void dragAcceptFiles(Window w, bool accept);
bool acceptsDroppedFiles(Window w);
// The dropped local files of a drop, as paths (URIs decoded; names that
// are not local files left out).
std::vector<std::string> droppedFiles(WParam drop);
// Ends the drop: the source is told, the names are released.
void finishDrop(WParam drop);

}  // namespace plat
