// The run's windows and the person's pictures: what image creation asks
// before it takes a slot.
#include "windows/run_images.h"

#include <string>

#include "frame/code_owner.h"
#include "image/image_table.h"
#include "platform/drop.h"
#include "windows/image_tools.h"
#include "windows/text_window.h"

namespace {

void Say(const std::string& line) {
    ORV_OpenTextWindow(0, -1, -1, -1, -1);
    ORV_Printf("%s\n", line.c_str());
}

}  // namespace

int ClaimImageSlot(int n) {
    if (unsigned(n) >= unsigned(kImageSlots)) return 1;
    if (!ProgramCodeRuns() || CurrentRun() == 0) return SlotKeptForRun(n) ? 1 : 0;
    KeepSlotForRun(n);
    const ImageSlot& s = imageTable[n];
    if (!s.inUse || s.madeBy != kMadeByPerson) return 0;
    const std::string title = "\"" + plat::printableName(s.title) + "\"";
    // A tool waiting for clicks in it keeps the slot number it was given.
    const bool toolWaits = toolActive && toolImage == n;
    const int to = toolWaits ? -1 : FreeSlotForPerson();
    if (to < 0 || ORV_MoveImage(n, to) != 0) {
        Say("Picture " + title + " stays in image " + std::to_string(n) +
            (toolWaits ? " (a tool waits in it)" : " (no image is free)") +
            ": the run goes without that window");
        return 1;
    }
    if (mouseImage == n) mouseImage = to;
    Say("Picture " + title + " moved from image " + std::to_string(n) + " to image " +
        std::to_string(to) + " for the run");
    return 0;
}

int ORV_ReserveImage(int n) {
    if (!ProgramCodeRuns() || CurrentRun() == 0 || unsigned(n) >= unsigned(kImageSlots)) return 1;
    return ClaimImageSlot(n);
}
