// The image windows' commands: one table of what a person can do to an
// image window (id, menu label, key, handler, when greyed) that the two
// pop-up menus, the keys and the tests all read. Worker thread only.
#pragma once

#include <vector>

#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/ui.h"

enum ImageCommandId : int {
    kImgLoad = 1004,
    kImgDestroy = 1005,
    kImgZoom50 = 1007,
    kImgZoom100 = 1008,
    kImgZoom200 = 1009,
    kImgSaveAs = 1010,
    kImgCut = 1011,
    kImgCopy = 1012,
    kImgPaste = 1013,
    kImgPasteAtOrigin = 1014,
    kImgPixel = 1015,
    kImgLineRgb = 1016,
    kImgLineHsv = 1017,
    kImgLineYCrCb = 1018,
    kImgClipping = 1019,
    kImgLineCrCb = 1021,
    kImgAreaCrCb = 1022,
    kImgColourChange = 1031,
    kImgDrawLine = 1032,
    kImgDrawLineHorz = 1034,
    kImgDrawLineVert = 1035,
    kImgDrawBox = 1036,
    kImgFillBox = 1037,
    kImgFillBoxXor = 1038,
    kImgDrawCircle = 1039,
    kImgFillCircle = 1040,
    kImgFillCircleXor = 1041,
    kImgDrawText = 1042,
    kImgPaint = 1043,
    kImgZoomPrompt = 1046,
    kImgResizePrompt = 1047,
    kImgTrueTypeDraw = 1048,
    kImgFontChange = 1049,
    kImgColourPick = 1052,
    kImgPatternRgb = 1053,
    kImgPatternHsv = 1054,
    kImgPatternYCrCb = 1055,
    kImgInvert = 1058,
    kImgFlipHorz = 1059,
    kImgFlipVert = 1060,
    kImgRotateRight = 1061,
    kImgRotateLeft = 1062,
    kImgSize50 = 1063,
    kImgSize71 = 1064,
    kImgSize141 = 1065,
    kImgSize200 = 1066,
    kImgPatternYuv = 1067,
    kImgPatternYiq = 1068,
    kImgLineLumi = 1070,
    kImgPatternGrey = 1071,
    // Keys only: no menu item.
    kImgZoomIn = 1080,
    kImgZoomOut = 1081,
    kImgStretchToggle = 1082,
    kImgFullScreen = 1083,
    kImgLeaveFullScreen = 1084,
    // Start, Stop and Exit belong to the main window: these pass the key on.
    kImgMainEscape = 1085,
    kImgMainStart = 1086,
    kImgMainExit = 1087,
    kImgMainStop = 1088,
};

// The largest side an image command makes (rotations, scalings, sizes
// typed in): what a window and the renderer take.
constexpr int kMaxImageSide = 16384;
// The largest zoom typed in, in percent; the window's own limits then fit it.
constexpr int kMaxZoomPercent = 100000;

// Which state of Ctrl a key row wants.
enum class KeyCtrl : unsigned char { Held, NotHeld, Either };
struct ImageKey {
    int code = 0;  // plat::key code; 0: no key
    KeyCtrl ctrl = KeyCtrl::Held;
};

struct ImageCommand {
    int id;
    const char* label;  // as in the menu ('\t' starts the key shown); nullptr: keys only
    // The key that runs it. Keys are matched down the table, first row
    // that is not greyed wins.
    ImageKey key;
    // n: the slot of the window the command came from; w: that window.
    void (*run)(int n, plat::Window w);
    bool (*greyed)(int n);   // nullptr: never greyed
    bool (*checked)(int n);  // nullptr: never checked
};
const std::vector<ImageCommand>& ImageCommands();
const ImageCommand* FindImageCommand(int id);

// The two menus for slot n as they are built at a click.
std::shared_ptr<plat::Menu> BuildFileMenu(int n);
std::shared_ptr<plat::Menu> BuildToolsMenu(int n);

// Runs command `id` for the window w of slot n; other ids do nothing.
void RunImageCommand(plat::Window w, int id);
// The row a key runs in slot n (greyed rows skipped); nullptr: none.
const ImageCommand* FindImageKey(int n, int key, bool ctrl);
// A key pressed on an image window (not while a tool waits): the
// program's keys first (without Ctrl), then the table; true when taken.
bool ImageWindowKey(plat::Window w, int key, bool ctrl);
// The file menu, or the tools menu, at a client point of w, tracked.
void ShowImageWindowMenu(plat::Window w, bool tools, plat::Point client);
// Ctrl+wheel: a notch toward the person (delta < 0) zooms in.
void ImageWindowWheel(plat::Window w, int delta);
// The zoom one step in or out from z.
int ZoomStepIn(int z);
int ZoomStepOut(int z);
