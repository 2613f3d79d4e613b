// What the framework installs: its window classes, the tables cleared at
// start-up, its hooks.
#include "windows/install.h"

#include "windows/boxes.h"
#include "windows/image_window.h"
#include "windows/main_window_menu.h"
#include "windows/text_window.h"

void InstallFramework() {
    InstallImageWindows();
    InstallTextWindows();
    InstallBoxes();
    InstallMainWindowMenu();
}
