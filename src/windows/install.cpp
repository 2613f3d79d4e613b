#include "windows/install.h"

#include "windows/boxes.h"
#include "windows/image_window.h"
#include "windows/text_window.h"

void InstallFramework() {
    InstallImageWindows();
    InstallTextWindows();
    InstallBoxes();
}
