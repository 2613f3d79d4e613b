// The image file dialog on a real display, for a look and for the X11 test:
//   file_dialog_demo [load|save] FOLDER
// opens the dialog in FOLDER beside a window that keeps painting, prints
// "chosen PATH" or "cancelled" and ends.
#include <cstdio>
#include <cstring>
#include <string>

#include "files/file_dialog.h"
#include "frame/frame.h"
#include "platform/system.h"
#include "platform/ui.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "load") != 0 && std::strcmp(argv[1], "save") != 0)) {
        std::fprintf(stderr, "usage: file_dialog_demo load|save FOLDER\n");
        return 2;
    }
    std::string err;
    if (!plat::initialize(plat::BackendKind::X11, &err)) {
        std::fprintf(stderr, "file_dialog_demo: %s\n", err.c_str());
        return 1;
    }
    std::string folder = argv[2];
    if (folder.empty() || folder.back() != '/') folder += '/';
    frame().startDirectory = folder;
    ResetImageFileDialogs();
    // A window of the caller's: it must keep painting behind the modal dialog.
    plat::registerClass("demo_behind", plat::defaultWindowProc, 0, 0x6080A0);
    plat::CreateParams p;
    p.className = "demo_behind";
    p.title = "Behind";
    p.style = plat::kVisible | plat::kCaption;
    p.x = 20;
    p.y = 20;
    p.width = 300;
    p.height = 200;
    plat::createWindow(p);

    char path[kFileDialogPathMax];
    const int rc =
        std::strcmp(argv[1], "save") == 0 ? SaveImageFileDialog(path) : OpenImageFileDialog(path);
    if (rc == 0)
        std::printf("chosen %s\n", path);
    else
        std::printf("cancelled\n");
    std::fflush(stdout);
    plat::shutdown();
    return 0;
}
