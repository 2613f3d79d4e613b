// "static": one line of text on the face colour.
#include "platform/controls/control_support.h"
#include "platform/decorations.h"
#include "platform/painting.h"

namespace plat::detail {

namespace {

// Paints the window text in black at the client's top-left on a face-coloured fill, and passes
// every other message to the default window procedure. The class is registered with the same face
// colour as its background.
LResult staticProc(Window w, Msg m, WParam wp, LParam lp) {
    if (m == Msg::Paint) {
        PaintContext pc = beginPaint(w);
        fillRect(pc.dc, clientRect(w), kFaceColor);
        pc.dc.bkMode = BkMode::Transparent;
        pc.dc.textColor = 0x000000;
        textOut(pc.dc, 0, 0, windowText(w));
        endPaint(w, pc);
        return 0;
    }
    return defaultWindowProc(w, m, wp, lp);
}

}  // namespace

void registerStaticText() {
    registerClass(kStaticClass, staticProc, 0, kFaceColor);
}

}  // namespace plat::detail
