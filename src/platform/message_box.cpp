// Modal message boxes: the text, an optional error icon and an OK button,
// centred on the screen; a local message loop runs until OK.
#include <sstream>

#include "platform/message_box.h"

#include "platform/controls/controls.h"
#include "platform/decorations.h"
#include "platform/dialog.h"
#include "platform/focus.h"
#include "platform/font.h"
#include "platform/internal.h"
#include "platform/keys.h"
#include "platform/painting.h"
#include "platform/system.h"

namespace plat {

namespace {

constexpr const char* kBoxClass = "plat_msgbox";
constexpr int kOkId = 1;
// Side in pixels of the drawn error icon, and the room the layout keeps for it, plus a 12-pixel
// gap before the text.
constexpr int kIcon = 32;

// Shared by messageBox and boxProc through the window pointer: messageBox fills the lines and
// flags, boxProc sets result and done, and the modal loop watches done. It lives on messageBox's
// stack, so the pointer is cleared before the window is destroyed.
struct BoxState {
    std::vector<std::string> lines;
    bool icon = false;
    bool yesNo = false;
    bool done = false;
    int result = kOkId;
};

LResult boxProc(Window w, Msg m, WParam wp, LParam lp) {
    auto* st = windowPointer<BoxState>(w);
    switch (m) {
        case Msg::Create: {
            auto* cp = reinterpret_cast<CreateParams*>(lp);
            setWindowPointer(w, static_cast<BoxState*>(cp->param));
            return 0;
        }
        case Msg::Paint: {
            PaintContext pc = beginPaint(w);
            if (st) {
                int x = 16;
                if (st->icon) {
                    // A red disc with a white cross.
                    const int cx = 16 + kIcon / 2, cy = 16 + kIcon / 2, r = kIcon / 2;
                    // Fills each pixel whose offset from the centre is inside the radius. With
                    // kIcon 32, the disc is centred at (32, 32) and spans 16..47 on both axes.
                    for (int y = -r; y < r; ++y)
                        for (int xx = -r; xx < r; ++xx)
                            if (xx * xx + y * y < r * r)
                                fillRect(pc.dc, Rect::xywh(cx + xx, cy + y, 1, 1), 0xD01010);
                    // Two 3-pixel-wide diagonals over offsets -8..7 form the cross, one run on
                    // each diagonal per row.
                    for (int i = -8; i < 8; ++i) {
                        fillRect(pc.dc, Rect::xywh(cx + i - 1, cy + i, 3, 1), 0xFFFFFF);
                        fillRect(pc.dc, Rect::xywh(cx - i - 1, cy + i, 3, 1), 0xFFFFFF);
                    }
                    // Text starts at x 16, or at 60 (16 + 32 + 12) beside the icon, matching the
                    // width messageBox added for it.
                    x += kIcon + 12;
                }
                pc.dc.bkMode = BkMode::Transparent;
                pc.dc.textColor = 0;
                // Lines start 20 pixels down and step by the font's line height, the same height
                // messageBox used to size the client area.
                int y = 20;
                for (const auto& l : st->lines) {
                    textOut(pc.dc, x, y, l);
                    y += pc.dc.font->metrics().height;
                }
            }
            endPaint(w, pc);
            return 0;
        }
        case Msg::Command:
            // Yes, No and OK all end the loop, with the button's id as the answer.
            if (st &&
                (commandId(wp) == kOkId || commandId(wp) == kIdYes || commandId(wp) == kIdNo)) {
                st->result = commandId(wp);
                st->done = true;
            }
            return 0;
        case Msg::KeyDown:
            // Moves focus to the next child in childrenOf order, wrapping from the last to the
            // first. If no child has the focus, nothing moves.
            if (wp == key::Tab || wp == key::Left || wp == key::Right) {
                // Between Yes and No, as in any question box.
                const auto buttons = childrenOf(w);
                for (size_t i = 0; i < buttons.size(); ++i)
                    if (buttons[i] == focusWindow()) {
                        setFocus(buttons[(i + 1) % buttons.size()]);
                        break;
                    }
                return 0;
            }
            if ((wp == key::Return || wp == key::Escape || wp == key::Space) && st) {
                // A plain box answers OK to all three keys. A question box answers No to Escape
                // and Yes to Return or Space, whichever button has the focus.
                st->result = !st->yesNo ? kOkId : wp == key::Escape ? kIdNo : kIdYes;
                st->done = true;
            }
            return 0;
        case Msg::Close:
            if (st) {
                // The close box gives the same answer as Escape: No for a question, OK otherwise.
                st->result = st->yesNo ? kIdNo : kOkId;
                st->done = true;
            }
            return 0;
        default:
            return defaultWindowProc(w, m, wp, lp);
    }
}

}  // namespace

int messageBox(Window owner, const std::string& text, const std::string& caption, unsigned style) {
    registerClass(kBoxClass, boxProc, 0, kFaceColor);  // fails harmlessly when registered

    BoxState st;
    // Splits at newlines. An empty text still yields one empty line, so the box is at least one
    // line high.
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) st.lines.push_back(l);
    if (st.lines.empty()) st.lines.push_back("");
    st.icon = (style & kMbIconError) != 0;
    st.yesNo = (style & kMbYesNo) != 0;

    auto font = systemFont();
    int textW = 0;
    for (const auto& l : st.lines) textW = std::max(textW, font->textWidth(decodeUtf8(l)));
    const int lineH = font->metrics().height;
    const int textH = lineH * int(st.lines.size());
    // Example with three lines, the widest 300 pixels, an icon and a 16-pixel line: width is
    // max(200, 300 + 32 + 44) = 376 and height is max(48, 32) + 76 = 124. The 76 is 20 above the
    // text, 16 below it, the 26-pixel button and 14 under it.
    const int clientW = std::max(st.yesNo ? 240 : 200, textW + 32 + (st.icon ? kIcon + 12 : 0));
    const int clientH = std::max(textH, st.icon ? kIcon : 0) + 20 + 16 + 26 + 14;
    const unsigned ws = kVisible | kCaption | kCloseBox | kDialogFrame;
    // The outer size is derived from the client size and the style, so the client area comes out
    // at exactly clientW by clientH.
    const Rect outer = adjustWindowRect({0, 0, clientW, clientH}, ws, false);
    const Metrics& m = metrics();
    CreateParams p;
    p.className = kBoxClass;
    p.title = caption;
    p.style = ws;
    p.width = outer.width();
    p.height = outer.height();
    p.x = (m.screenWidth - p.width) / 2;
    p.y = (m.screenHeight - p.height) / 2;
    p.parent = owner;
    p.param = &st;
    const Window box = createWindow(p);
    // Without a window there is nothing to ask, so the default answer is returned.
    if (!box) return st.yesNo ? kIdNo : kOkId;
    auto button = [&](const char* title, int id, int x) {
        CreateParams b;
        b.className = kButtonClass;
        b.title = title;
        b.style = kVisible | kChild | kTabStop;
        b.width = 80;
        b.height = 26;
        b.x = x;
        // Buttons sit 14 pixels above the bottom edge, inside the room the height formula kept for
        // them.
        b.y = clientH - 26 - 14;
        b.parent = box;
        b.controlId = id;
        return createWindow(b);
    };
    // Yes spans centre-86 to centre-6 and No spans centre+6 to centre+86, leaving a 12-pixel gap
    // centred on the box. A lone OK is centred.
    const Window first = st.yesNo ? button("Yes", kIdYes, clientW / 2 - 86)
                                  : button("OK", kOkId, (clientW - 80) / 2);
    if (st.yesNo) button("No", kIdNo, clientW / 2 + 6);
    setForegroundWindow(box);
    if (first) setFocus(first);

    // Returns once a button, a key or the close box sets done, or once the box is gone.
    runModalLoop(box, st.done);
    if (isWindow(box)) {
        // Clears the pointer first, so messages sent during destruction find no state to touch; st
        // goes out of scope on return.
        setWindowPointer<BoxState>(box, nullptr);
        destroyWindow(box);
    }
    // done stays false when a quit message or a vanished window ended the loop. In that case the
    // default answer stands.
    return st.done ? st.result : (st.yesNo ? kIdNo : kOkId);
}

}  // namespace plat
