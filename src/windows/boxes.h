// The input box (labelled numeric fields the application reads) and the
// button box (a grid of buttons whose presses the application counts).
// One of each at a time; both belong to the thread that opened them (the
// worker) and are dialogs: Tab, Enter and Esc work in them.
#pragma once

#include <string>

#include "orvant/boxes.h"
#include "platform/decorations.h"
#include "platform/ui.h"

// ---- input box ---------------------------------------------------------------
struct InputBoxState {
    plat::Window box;
    int itemCount = 0;
    plat::Window titles[kInputBoxItems];
    plat::Window fields[kInputBoxItems];
    std::string values[kInputBoxItems];  // the value texts: what the getters read
    int labelWidth = 80;
    int fieldWidth = 70;
    plat::Window focusedField;
    int renameTarget = 0;
    plat::HitTest sizingEdge = plat::HitTest::Nowhere;
};
extern InputBoxState inputBox;

void RenameInputBoxItem(int i);
plat::LResult InputBoxProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp);

// ---- button box ---------------------------------------------------------------
struct ButtonBoxState {
    plat::Window box;
    int nx = 0, ny = 0, count = 0;
    plat::Window buttons[kButtonBoxButtons];
    int presses[kButtonBoxButtons] = {};
    int buttonWidth = 98;
    int buttonHeight = 26;
    int renameTarget = 0;
};
extern ButtonBoxState buttonBox;

void RenameButton(int k);
plat::LResult ButtonBoxProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp);

// What both boxes share: their window (a dialog owned by the main window,
// sized from its client area), resizing to a client size, and their
// one-item context menus.
plat::Window CreateBoxWindow(const char* className, const char* title, int x, int y,
                             const plat::Rect& client);
void SetBoxClientSize(plat::Window box, const plat::Rect& client);
void BoxMenu(plat::Window box, plat::Point screen, int id, const char* text);

// Installs both boxes into the frame: procedures, snapping, window information.
void InstallBoxes();
