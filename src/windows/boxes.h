// The input box (labelled numeric fields the application reads) and the
// button box (a grid of buttons whose presses the application counts).
// One of each at a time; both belong to the thread that opened them (the
// worker) and are dialogs: Tab, Enter and Esc work in them.
#pragma once

#include <string>

#include "platform/decorations.h"
#include "platform/ui.h"

// ---- input box ---------------------------------------------------------------
constexpr int kInputBoxItems = 30;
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

void ORV_OpenInputBox(int x, int y, int items);
void ORV_CloseInputBox();
void ORV_SetInputBoxTitle(int i, const char* title);
void ORV_SetInputBoxInt(int i, int value);
void ORV_SetInputBoxDouble(int i, double value);
int ORV_GetInputBoxInt(int i);
double ORV_GetInputBoxDouble(int i);
// Strict readings for values that must be numbers: the whole value text
// (blanks around it allowed) is the number. 0 = *value set; 1 = no box or
// no such item; 2 = not a number ("", "abc", "12abc", "1.5" for an int);
// 3 = a number out of range (beyond int, or not finite). *value is left
// alone unless 0 is returned.
int ORV_ReadInputBoxInt(int i, int* value);
int ORV_ReadInputBoxDouble(int i, double* value);
void ORV_ResizeInputBox(int labelWidth, int fieldWidth);
void RenameInputBoxItem(int i);
plat::LResult InputBoxProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp);

// ---- button box ---------------------------------------------------------------
constexpr int kButtonBoxButtons = 256;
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

void ORV_OpenButtonBox(int x, int y, int nx, int ny);
void ORV_CloseButtonBox();
void ORV_SetButtonBoxTitle(int k, const char* text);
int ORV_GetButtonPress(int k);
void ORV_ResizeButtonBox(int width, int height);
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
