// The main window's own commands beyond Start, Stop and Exit: its
// right-click menu, Paste (Ctrl+V), the dialogues in text window 0 that
// make an image window, an input box or a button box, a text window,
// Window Info (Ctrl+W), and files dropped on it. All of it runs on the main
// thread and ends in work for the worker, since every window it makes
// belongs to the worker: GUI requests for the dialogues, tasks taken at
// the worker's next pump for Paste and drops (a run started meanwhile
// cannot hold the main thread). Also the worker's side of those requests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/surface.h"

// The right-click menu's items, by position (separators included), and
// whether each is greyed now: while the application runs or a line is
// being typed, everything but Stop and Exit.
struct MainMenuItem {
    int id;  // 0: a separator
    const char* label;
    bool greyable;
};
const std::vector<MainMenuItem>& MainMenuItems();
bool MainMenuGreyed();

// The files of a drop, in order, made into images in the lowest slots that
// can be made ("%03d name"); nothing while the application runs or a tool
// waits for a click. Only the names are taken here: the headers are read
// on a thread of the drop's own and the pixels by the worker, while the
// calling thread serves its messages (S, C and X answer); Start or Exit
// ends the drop and names the files not taken. Returns when the drop has
// ended. Main thread.
void DropFilesOnMainWindow(const std::vector<std::string>& paths);

// Where Paste takes its picture: the clipboard, unless a test gives another
// source (nullptr: the clipboard again).
using PictureSource = std::unique_ptr<plat::Surface> (*)();
void SetPastePictureSource(PictureSource source);

// The leading decimal number of a typed answer (blanks and a sign before it
// allowed), 0 when the line does not begin with one; false when it does
// not fit an int.
bool LeadingInt(const char* line, int* value);

// Installs the main window's menu, commands and drop handling, and the
// worker's executor of GUI requests, into the frame.
void InstallMainWindowMenu();
