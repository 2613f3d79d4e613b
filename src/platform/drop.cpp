#include "platform/drop.h"

// Drops are not delivered yet.
namespace plat {
void dragAcceptFiles(Window, bool) {}
bool acceptsDroppedFiles(Window) {
    return false;
}
std::vector<std::string> droppedFiles(WParam) {
    return {};
}
void finishDrop(WParam) {}
}  // namespace plat
