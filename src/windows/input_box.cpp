// The input box: a column of titled edit fields. A field's text reaches its
// value text only when the field loses the focus or Enter is pressed, so
// the application never reads a half-typed number.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frame/frame.h"
#include "windows/boxes.h"
#include "windows/text_window.h"

// The state of the one input box, used by each function below; box stays empty while no box is
// open, and validItem checks it before any item is touched.
InputBoxState inputBox;

namespace {

// This is the height of one row in pixels. A click's client y divided by it gives the item index,
// so y = 60 falls on item 2.
constexpr int kRow = 28;
// kCmdDestroy and kCmdRename are the popup menu commands handled under Command. Field i gets
// control id kFieldIdBase + i.
enum : int { kCmdDestroy = 1023, kCmdRename = 1056, kFieldIdBase = 100 };

bool validItem(int i) {
    return inputBox.box && i >= 0 && i < inputBox.itemCount;
}

// The 12 is the 4-pixel margins at each side plus the 8 before the field column. Three items give
// a height of 28 * 3 + 2 = 86.
plat::Rect clientSize() {
    return {0, 0, inputBox.labelWidth + inputBox.fieldWidth + 12, kRow * inputBox.itemCount + 2};
}

// Titles keep their place and take the new label width. Fields move to labelWidth + 8 and take the
// new field width.
void Layout() {
    for (int i = 0; i < inputBox.itemCount; ++i) {
        const plat::Rect t = plat::windowRect(inputBox.titles[i]);
        plat::setWindowRect(inputBox.titles[i],
                            plat::Rect::xywh(t.left, t.top, inputBox.labelWidth, 24));
        plat::setWindowRect(
            inputBox.fields[i],
            plat::Rect::xywh(inputBox.labelWidth + 8, 4 + kRow * i, inputBox.fieldWidth, 24));
    }
}

// The field's text becomes the item's value text.
void StoreField(plat::Window field) {
    // A window that is none of the box's fields stores nothing. The 256-byte buffer holds at most
    // 255 characters of text.
    for (int i = 0; i < inputBox.itemCount; ++i) {
        if (inputBox.fields[i] != field) continue;
        char text[256];
        GetWindowTextAnsi(field, text, sizeof text);
        inputBox.values[i] = text;
    }
}

// Values are held to 255 characters, the most StoreField can read back from a field.
void SetValue(int i, const std::string& text) {
    inputBox.values[i] = text.substr(0, 255);
    SetWindowTextAnsi(inputBox.fields[i], inputBox.values[i].c_str());
}

}  // namespace

// Nothing opens while a box is already open. The item count is clamped, so 0 items gives one. Each
// row gets a static title "Item i" and an edit field showing "0", with "0" as its value text to
// match.
void ORV_OpenInputBox(int x, int y, int items) {
    if (inputBox.box) return;
    inputBox.itemCount = std::clamp(items, 1, kInputBoxItems);
    inputBox.box = CreateBoxWindow("orv_ib", "InputBox", x, y, clientSize());
    if (!inputBox.box) return;
    for (int i = 0; i < inputBox.itemCount; ++i) {
        char title[16];
        std::snprintf(title, sizeof title, "Item %d", i);
        plat::CreateParams t;
        t.className = plat::kStaticClass;
        t.title = title;
        t.style = plat::kVisible | plat::kChild;
        t.x = 4;
        // The title sits 3 pixels below its field's top of 4 + kRow * i.
        t.y = 4 + kRow * i + 3;
        t.width = inputBox.labelWidth;
        t.height = 24;
        t.parent = inputBox.box;
        inputBox.titles[i] = plat::createWindow(t);
        inputBox.values[i] = "0";
        plat::CreateParams f;
        f.className = plat::kEditClass;
        f.title = "0";
        f.style = plat::kVisible | plat::kChild | plat::kTabStop;
        f.x = inputBox.labelWidth + 8;
        f.y = 4 + kRow * i;
        f.width = inputBox.fieldWidth;
        f.height = 24;
        f.parent = inputBox.box;
        f.controlId = kFieldIdBase + i;
        inputBox.fields[i] = plat::createWindow(f);
    }
    plat::invalidate(inputBox.box);
    plat::setForegroundWindow(inputBox.box);
    plat::setFocus(inputBox.fields[0]);
}

void ORV_CloseInputBox() {
    if (!inputBox.box) return;
    const plat::Window w = inputBox.box;
    inputBox.box = {};  // first: the destroy below must not find it open
    // A failed destroy is reported in a message box. The values are cleared and the snap edges
    // collected again either way.
    if (!plat::destroyWindow(w))
        plat::messageBox(frame().mainWindow, "DestroyWindow[IB] Error", "ORVANT Error!",
                         plat::kMbIconError);
    for (int i = 0; i < inputBox.itemCount; ++i) inputBox.values[i].clear();
    CollectSnapEdges();
}

// An invalid item, or no open box, leaves everything as it was.
void ORV_SetInputBoxTitle(int i, const char* title) {
    if (!validItem(i)) return;
    SetWindowTextAnsi(inputBox.titles[i], "                    ");
    SetWindowTextAnsi(inputBox.titles[i], title);
}

void ORV_SetInputBoxInt(int i, int value) {
    if (validItem(i)) SetValue(i, std::to_string(value));
}

void ORV_SetInputBoxDouble(int i, double value) {
    if (!validItem(i)) return;
    char text[64];
    // %.10g keeps ten significant digits, so 1.0 / 3 shows as 0.3333333333 and 1e20 as 1e+20.
    std::snprintf(text, sizeof text, "%.10g", value);
    SetValue(i, text);
}

// Returns 0 both for an invalid item and for text with no leading number. Anything after the
// digits is ignored, so "12ab" gives 12.
int ORV_GetInputBoxInt(int i) {
    if (!validItem(i)) return 0;
    // Beyond int the nearest limit, never a wrapped number (4294967696 is not 400).
    const long long v = std::strtoll(inputBox.values[i].c_str(), nullptr, 10);
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Gives 0.0 for an invalid item or text with no number. Text past the double range gives strtod's
// HUGE_VAL.
double ORV_GetInputBoxDouble(int i) {
    if (!validItem(i)) return 0.0;
    return std::strtod(inputBox.values[i].c_str(), nullptr);
}

namespace {
bool OnlyBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return *p == 0;
}
}  // namespace

// Returns 0 when read, 1 for no such item, 2 when not a whole number ("", or "12ab", though "12 "
// reads), and 3 when outside int. *value is written only on 0.
int ORV_ReadInputBoxInt(int i, int* value) {
    if (!validItem(i)) return 1;
    const char* text = inputBox.values[i].c_str();
    char* end = nullptr;
    // errno is cleared first so that an ERANGE left by an earlier call is not taken for this
    // one's.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || !OnlyBlanks(end)) return 2;
    // ERANGE covers text beyond long long. The bounds catch text that fits long long but not int,
    // such as 4294967296.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return 3;
    *value = int(v);
    return 0;
}

int ORV_ReadInputBoxDouble(int i, double* value) {
    if (!validItem(i)) return 1;
    const char* text = inputBox.values[i].c_str();
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || !OnlyBlanks(end)) return 2;
    // Text such as "inf" or "nan", and an overflowing number (HUGE_VAL), all give 3.
    if (!std::isfinite(v)) return 3;
    *value = v;
    return 0;
}

// The widths are kept even with no box open, so the next box opens at them.
void ORV_ResizeInputBox(int labelWidth, int fieldWidth) {
    inputBox.labelWidth = std::clamp(labelWidth, 1, 4000);
    inputBox.fieldWidth = std::clamp(fieldWidth, 1, 4000);
    if (!inputBox.box) return;
    // With no edge, the Size message that follows gives any width change to the field column.
    inputBox.sizingEdge = plat::HitTest::Nowhere;
    SetBoxClientSize(inputBox.box, clientSize());
    Layout();
}

// Asks for a new title in the current text window. An empty answer keeps the old one. The item is
// checked again because the box can close while the answer is awaited.
void RenameInputBoxItem(int i) {
    if (!validItem(i)) return;
    char title[256];
    GetWindowTextAnsi(inputBox.titles[i], title, sizeof title);
    EnsureTextWindow();
    ORV_Printf("%d '%s' ->", i, title);
    char line[256] = {};
    ORV_InputText(line);
    if (line[0] && validItem(i)) ORV_SetInputBoxTitle(i, line);
}

plat::LResult InputBoxProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp) {
    using plat::Msg;
    // Messages for any other window of this class: Close is swallowed, and the rest go to the
    // default procedure.
    if (w != inputBox.box) {
        if (m == Msg::Close) return 0;
        return plat::defaultWindowProc(w, m, wp, lp);
    }
    if (HandleWindowGeometry(w, m, lp, false)) return 0;
    switch (m) {
        case Msg::Sizing: {
            // Only the width changes; the edge says which column takes it.
            inputBox.sizingEdge = plat::HitTest(wp);
            // The proposed rectangle's top and bottom are reset to the current ones, so dragging a
            // corner changes only the width.
            auto* r = reinterpret_cast<plat::Rect*>(lp);
            const plat::Rect cur = plat::windowRect(w);
            r->top = cur.top;
            r->bottom = cur.bottom;
            return 0;
        }
        // The width is the new client width. For example, with fieldWidth 100 and the left edge
        // dragged to 300, labelWidth becomes 300 - 100 - 12 = 188.
        case Msg::Size: {
            const int width = plat::paramPoint(lp).x;
            const plat::HitTest e = inputBox.sizingEdge;
            if (e == plat::HitTest::Left || e == plat::HitTest::TopLeft ||
                e == plat::HitTest::BottomLeft)
                inputBox.labelWidth = std::max(1, width - inputBox.fieldWidth - 12);
            else
                inputBox.fieldWidth = std::max(1, width - inputBox.labelWidth - 12);
            Layout();
            return 0;
        }
        // A remembered field that no longer exists or belongs to another window is replaced by
        // field 0.
        case Msg::Activate:
            if (!inputBox.focusedField || !plat::isWindow(inputBox.focusedField) ||
                plat::parentOf(inputBox.focusedField) != w)
                inputBox.focusedField = inputBox.fields[0];
            // A click that activated the box has put the focus on the field
            // clicked (its press may be handled before this notice): keep it.
            if (wp && plat::parentOf(plat::focusWindow()) != w)
                plat::setFocus(inputBox.focusedField);
            plat::editSelectAll(inputBox.fields[0]);
            return 0;
        case Msg::Command: {
            const int id = plat::commandId(wp), code = plat::commandNotification(wp);
            // An OK command with no control handle (Enter) stores a field at once, without waiting
            // for a lost-focus notice.
            if (id == plat::kIdOk && lp == 0) {
                // The field that has the focus now: the focus notification
                // may still be queued behind keys typed ahead of it.
                const plat::Window f = plat::focusWindow();
                StoreField(f && plat::parentOf(f) == w ? f : inputBox.focusedField);
            } else if (code == plat::kEditGotFocus)
                inputBox.focusedField = plat::Window{uint32_t(lp)};
            else if (code == plat::kEditLostFocus)
                StoreField(plat::Window{uint32_t(lp)});
            else if (id == kCmdDestroy)
                ORV_CloseInputBox();
            else if (id == kCmdRename)
                RenameInputBoxItem(inputBox.renameTarget);
            return 0;
        }
        // A right click on the frame offers Destroy. A right click in the client area offers
        // Rename for the row under the pointer.
        case Msg::NcRButtonDown:
            BoxMenu(w, plat::paramPoint(lp), kCmdDestroy, "Destroy");
            return 0;
        case Msg::RButtonDown:
            // The row is kept until the Rename command arrives. A row past the last item is
            // rejected there by validItem.
            inputBox.renameTarget = plat::paramPoint(lp).y / kRow;
            BoxMenu(w, plat::clientToScreen(w, plat::paramPoint(lp)), kCmdRename, "Rename");
            return 0;
        case Msg::LButtonDblClk:
            RenameInputBoxItem(plat::paramPoint(lp).y / kRow);
            return 0;
        // Close goes through ORV_CloseInputBox, so the state is reset just as with Destroy.
        case Msg::Close:
            ORV_CloseInputBox();
            return 0;
        default:
            return plat::defaultWindowProc(w, m, wp, lp);
    }
}
