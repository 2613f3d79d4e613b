// The button box: a grid of push buttons whose presses are counted until
// the application polls them, so a press made while it is busy is never lost.
#include "frame/frame.h"
#include "windows/boxes.h"
#include "windows/c_literal.h"
#include "windows/text_window.h"

// Emptied again by the table initialiser in InstallBoxes; a null box means no button box is open.
ButtonBoxState buttonBox;

namespace {

constexpr int kGap = 4;
// Button k has control id kButtonIdBase + k, which the Command handler turns back into k.
enum : int { kCmdDestroy = 1050, kCmdRename = 1057, kButtonIdBase = 3000 };

// Cells run row by row: with nx = 3 and the default 98x26 buttons, k = 4 is column 1, row 1, at x
// = 102 + 4 = 106, y = 30 + 4 = 34.
plat::Rect CellRect(int k) {
    const int c = k % buttonBox.nx, r = k / buttonBox.nx;
    return plat::Rect::xywh((buttonBox.buttonWidth + kGap) * c + kGap,
                            (buttonBox.buttonHeight + kGap) * r + kGap, buttonBox.buttonWidth,
                            buttonBox.buttonHeight);
}

// A gap before every column and row and one after the last: nx = 3, ny = 2 with default buttons
// gives 310x64.
plat::Rect ClientSize() {
    return {0, 0, (buttonBox.buttonWidth + kGap) * buttonBox.nx + kGap,
            (buttonBox.buttonHeight + kGap) * buttonBox.ny + kGap};
}

// Clamping maps a click in a gap or past the last cell to the nearest cell, so the result always
// lies in 0..nx*ny-1.
int CellAt(plat::Point p) {
    const int c = std::clamp(p.x / (buttonBox.buttonWidth + kGap), 0, buttonBox.nx - 1);
    const int r = std::clamp(p.y / (buttonBox.buttonHeight + kGap), 0, buttonBox.ny - 1);
    return r * buttonBox.nx + c;
}

void Press(int k) {
    // A digit key beyond the last button lands here and is ignored.
    if (k < 0 || k >= buttonBox.count) return;
    // Presses add up until ORV_GetButtonPress reads and clears them.
    ++buttonBox.presses[k];
    // The last pressed button shows as the default one: the focus the user sees.
    for (int i = 0; i < buttonBox.count; ++i) plat::setButtonDefault(buttonBox.buttons[i], i == k);
}

void OnKey(plat::Window w, int key) {
    // Ctrl+Q closes the box; every other Ctrl combination is swallowed.
    if (plat::ctrlHeld()) {
        if (key == 'Q') plat::postMessage(w, plat::Msg::Close);
        return;
    }
    // These keys are passed on to the main window as its own key presses, so they act the same
    // while the box has the focus.
    if (key == 'X' || key == plat::key::Escape || key == 'S' || key == 'C')
        plat::postMessage(frame().mainWindow, plat::Msg::KeyDown, plat::WParam(key));
    else if (key >= '0' && key <= '9')
        Press(key - '0');
    else if (key >= plat::key::Numpad0 && key <= plat::key::Numpad0 + 9)  // the keypad alike
        Press(key - plat::key::Numpad0);
}

}  // namespace

void ORV_OpenButtonBox(int x, int y, int nx, int ny) {
    // Refused when a box is already open, the grid is empty or it holds more than
    // kButtonBoxButtons buttons.
    if (buttonBox.box || nx < 1 || ny < 1 || nx > kButtonBoxButtons || nx * ny > kButtonBoxButtons)
        return;
    // The grid must be stored before ClientSize and CellRect read it.
    buttonBox.count = nx * ny;
    buttonBox.nx = nx;
    buttonBox.ny = ny;
    buttonBox.box = CreateBoxWindow("orv_bb", "ButtonBox", x, y, ClientSize());
    if (!buttonBox.box) return;
    for (int k = 0; k < buttonBox.count; ++k) {
        const plat::Rect r = CellRect(k);
        plat::CreateParams b;
        b.className = plat::kButtonClass;
        b.title = std::to_string(k);
        b.style = plat::kVisible | plat::kChild;
        b.x = r.left;
        b.y = r.top;
        b.width = std::max(1, r.width());
        b.height = std::max(1, r.height());
        b.parent = buttonBox.box;
        b.controlId = kButtonIdBase + k;
        buttonBox.buttons[k] = plat::createWindow(b);
        // A new box starts with no presses, whatever the last one counted.
        buttonBox.presses[k] = 0;
    }
    plat::invalidate(buttonBox.box);
    plat::setForegroundWindow(buttonBox.box);
    // Opened later beside an input box it may overlap, it must not hide the
    // fields a person is to type into: the input box stays in front, while
    // the button box keeps the keys (0-9).
    if (inputBox.box) plat::raiseWindow(inputBox.box);
}

void ORV_CloseButtonBox() {
    if (!buttonBox.box) return;
    const plat::Window w = buttonBox.box;
    // Cleared before destroying, so messages arriving during destruction take ButtonBoxProc's
    // branch for windows that are not the box and cannot close it twice.
    buttonBox.box = {};
    if (!plat::destroyWindow(w))
        plat::messageBox(frame().mainWindow, "DestroyWindow[BB] error", "ORVANT error!",
                         plat::kMbIconError);
    // Run after the box is cleared, so the snap source no longer lists it.
    CollectSnapEdges();
}

void ORV_SetButtonBoxTitle(int k, const char* text) {
    if (!buttonBox.box || k < 0 || k >= buttonBox.count) return;
    SetWindowTextAnsi(buttonBox.buttons[k], text);
}

int ORV_GetButtonPress(int k) {
    if (!buttonBox.box || k < 0 || k >= buttonBox.count) return 0;
    const int n = buttonBox.presses[k];
    // Reading clears the count: three presses return 3 once and then 0.
    buttonBox.presses[k] = 0;
    return n;
}

void ORV_ResizeButtonBox(int width, int height) {
    if (!buttonBox.box) return;
    // The resulting Size message recomputes the button sizes from the new client area.
    SetBoxClientSize(buttonBox.box,
                     {0, 0, std::clamp(width, 1, 16000), std::clamp(height, 1, 16000)});
}

void RenameButton(int k) {
    if (!buttonBox.box || k < 0 || k >= buttonBox.count) return;
    char text[512];
    GetWindowTextAnsi(buttonBox.buttons[k], text, 256);
    EnsureTextWindow();
    ORV_Printf("%d '%s' ->", k, text);
    char line[256] = {};
    // The box can be closed while this waits for the line, so it is checked again before the title
    // is set; an empty line keeps the old title.
    ORV_InputText(line);
    if (line[0] && buttonBox.box && k < buttonBox.count) ORV_SetButtonBoxTitle(k, line);
}

plat::LResult ButtonBoxProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp) {
    using plat::Msg;
    // A window that is not the open box (one being destroyed, for instance) gets default handling,
    // and its Close is ignored.
    if (w != buttonBox.box) {
        if (m == Msg::Close) return 0;
        return plat::defaultWindowProc(w, m, wp, lp);
    }
    // When this reports the message handled, it ends here, before the switch.
    if (HandleWindowGeometry(w, m, lp, false)) return 0;
    switch (m) {
        case Msg::Size: {
            const plat::Point s = plat::paramPoint(lp);
            // The gaps are taken off before dividing among the columns: a 310-wide client area
            // with nx = 3 gives (310 - 16) / 3 = 98.
            buttonBox.buttonWidth = std::max(1, s.x - (kGap * buttonBox.nx + kGap)) / buttonBox.nx;
            buttonBox.buttonHeight = std::max(1, s.y - (kGap * buttonBox.ny + kGap)) / buttonBox.ny;
            for (int k = 0; k < buttonBox.count; ++k) {
                const plat::Rect r = CellRect(k);
                // A window needs a pixel at least; a box that small shows slivers.
                plat::setWindowRect(buttonBox.buttons[k],
                                    plat::Rect::xywh(r.left, r.top, std::max(1, r.width()),
                                                     std::max(1, r.height())));
            }
            return 0;
        }
        case Msg::Command: {
            const int id = plat::commandId(wp), code = plat::commandNotification(wp);
            if (code == plat::kButtonClicked && id >= kButtonIdBase &&
                id < kButtonIdBase + buttonBox.count) {
                // The focus goes back to the box itself, so later key presses reach OnKey and not
                // the clicked button.
                plat::setFocus(w);
                Press(id - kButtonIdBase);
            } else if (id == plat::kIdCancel && lp == 0) {
                OnKey(w, plat::key::Escape);  // Esc keeps its Exit meaning here
            } else if (id == kCmdDestroy) {
                ORV_CloseButtonBox();
            } else if (id == kCmdRename) {
                RenameButton(buttonBox.renameTarget);
            }
            return 0;
        }
        case Msg::KeyDown:
            OnKey(w, int(wp));
            return 0;
        case Msg::NcRButtonDown:
            // The point of a non-client click is already in screen coordinates; the client-area
            // click below has to be converted.
            BoxMenu(w, plat::paramPoint(lp), kCmdDestroy, "&Destroy\tCtrl+Q");
            return 0;
        case Msg::RButtonDown:
            // Stored because the menu's choice comes back later as a kCmdRename command.
            buttonBox.renameTarget = CellAt(plat::paramPoint(lp));
            BoxMenu(w, plat::clientToScreen(w, plat::paramPoint(lp)), kCmdRename, "Rename");
            return 0;
        case Msg::LButtonDblClk:
            RenameButton(CellAt(plat::paramPoint(lp)));
            return 0;
        case Msg::Close:
            ORV_CloseButtonBox();
            return 0;
        default:
            return plat::defaultWindowProc(w, m, wp, lp);
    }
}

void InstallBoxes() {
    // Both classes accept double clicks, which the double-click rename depends on.
    AddFrameworkClass({"orv_ib", InputBoxProc, plat::kClassOwnDc | plat::kClassDblClks, 0xD4D0C8});
    AddFrameworkClass({"orv_bb", ButtonBoxProc, plat::kClassOwnDc | plat::kClassDblClks, 0xD4D0C8});
    // A program started again in the same process (the tests) must not
    // take the boxes of the last start, gone with its worker, for open ones.
    AddTableInitialiser([] {
        inputBox = InputBoxState{};
        buttonBox = ButtonBoxState{};
    });
    AddSnapSource([](std::vector<plat::Window>& out) {
        if (inputBox.box) out.push_back(inputBox.box);
        if (buttonBox.box) out.push_back(buttonBox.box);
    });
    // Prints each open box's layout and adds calls to out.source that would reopen it the same
    // way: position, size and every title.
    AddWindowInfoSection([](WindowInfoOutput& out) {
        char line[512];
        if (inputBox.box) {
            const plat::Rect r = plat::windowRect(inputBox.box);
            PrintColoured(0x00FF00, "[Input Box]\n");
            out.source += "\t// [Input Box]\n";
            ORV_Printf(" X:%d Y:%d ITEM:%d ", r.left, r.top, inputBox.itemCount);
            std::snprintf(line, sizeof line, "\tORV_OpenInputBox(%d,%d,%d);\n", r.left, r.top,
                          inputBox.itemCount);
            out.source += line;
            ORV_Printf("ISIZE:%d ESIZE:%d\n", inputBox.labelWidth, inputBox.fieldWidth);
            std::snprintf(line, sizeof line, "\tORV_ResizeInputBox(%d,%d);\n", inputBox.labelWidth,
                          inputBox.fieldWidth);
            out.source += line;
            for (int i = 0; i < inputBox.itemCount; ++i) {
                char title[256];
                GetWindowTextAnsi(inputBox.titles[i], title, sizeof title);
                out.source += "\tORV_SetInputBoxTitle(" + std::to_string(i) + "," +
                              CStringLiteral(title) + ");\n";
            }
        }
        if (buttonBox.box) {
            const plat::Rect r = plat::windowRect(buttonBox.box);
            const plat::Rect c = plat::clientRect(buttonBox.box);
            PrintColoured(0x00FF00, "[Button Box]\n");
            out.source += "\t// [Button Box]\n";
            ORV_Printf(" X:%d Y:%d NX:%d NY:%d ", r.left, r.top, buttonBox.nx, buttonBox.ny);
            std::snprintf(line, sizeof line, "\tORV_OpenButtonBox(%d,%d,%d,%d);\n", r.left, r.top,
                          buttonBox.nx, buttonBox.ny);
            out.source += line;
            // The client size is written because ORV_ResizeButtonBox takes a client size, not the
            // outer one.
            ORV_Printf("SIZE:%dx%d\n", c.width(), c.height());
            std::snprintf(line, sizeof line, "\tORV_ResizeButtonBox(%d,%d);\n", c.width(),
                          c.height());
            out.source += line;
            for (int b = 0; b < buttonBox.count; ++b) {
                char text[256];
                GetWindowTextAnsi(buttonBox.buttons[b], text, sizeof text);
                out.source += "\tORV_SetButtonBoxTitle(" + std::to_string(b) + "," +
                              CStringLiteral(text) + ");\n";
            }
        }
    });
}
