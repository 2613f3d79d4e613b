// The main window's right-click menu, Paste, dialogues and dropped files
// (main thread), and the worker's executor of the GUI requests they post.
// Start reading at OnCommand.
#include "windows/main_window_menu.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "frame/frame.h"
#include "orvant/files.h"
#include "platform/drop.h"
#include "platform/popup_menu.h"
#include "windows/boxes.h"
#include "windows/image_clipboard.h"
#include "windows/image_tools.h"
#include "windows/image_window.h"
#include "windows/text_window.h"

namespace {

constexpr int kTextCmdSelect = 1069;  // a text window's Select: it becomes the current one
// Room the drop's names have, as the 8-bit texts they are kept in.
constexpr size_t kNameRoom = 260;

const std::vector<MainMenuItem> kItems = {
    {kCmdPaste, "Paste\tCtrl+V", true},
    {0, nullptr, false},
    {kCmdStart, "Start", true},
    {kCmdStop, "Stop", false},
    {kCmdExit, "E&xit", false},
    {0, nullptr, false},
    {kCmdImageWindow, "Image Window", true},
    {kCmdTextWindow, "Text Window", true},
    {kCmdInputBox, "Input Box", true},
    {kCmdButtonBox, "Button Box", true},
    {0, nullptr, false},
    {kCmdWindowInfo, "&Window Info.\tCtrl+W", true},
};

// The application's items, after the framework's: run on the worker.
struct AppItem {
    std::string label;
    void (*onWorker)();
};
std::mutex g_appItemsMutex;
std::vector<AppItem> g_appItems;
constexpr int kAppItemBase = 1200, kMaxAppItems = 16;

PictureSource g_pictureSource = nullptr;

// A command or drop of the main window is under way (main thread only). A
// second one arriving while the first waits for a request or an answer
// (Ctrl+V during a dialogue, a drop during a paste) is not taken: only one
// request can be pending, and the dialogue's answers are the first's.
bool g_busy = false;
struct BusyScope {
    BusyScope() { g_busy = true; }
    ~BusyScope() { g_busy = false; }
};

// ---- the dialogues -----------------------------------------------------------------

// Prints the prompt and reads one answer in the current text window.
// False when the dialogue ends: Exit came meanwhile (nothing printed), or
// the number does not fit (the reason printed).
bool Ask(const char* prompt, int* value) {
    ORV_Printf("%s", prompt);
    char line[256];
    ORV_InputText(line);
    if (exitState != 0) return false;
    if (!LeadingInt(line, value)) {
        ORV_Printf("%s is too large (at most %d): nothing made\n", line, INT_MAX);
        return false;
    }
    return true;
}

const char* CreationFailure(int status) {
    switch (status) {
        case 2:
            return "too large to be shown at any zoom";
        case 3:
            return "no memory for its pixels, or no window";
        default:
            return "not made";
    }
}

void ImageWindowDialogue() {
    RequestOpenTextWindow(0);
    ORV_Printf("Creating ImageWindow...\n");
    int width = 0, height = 0, bits = 0;
    if (!Ask(" Width=", &width) || !Ask("Height=", &height) || !Ask("Bit[32 or 8]=", &bits)) return;
    if (bits != 32 && bits != 8) return;
    int slot = 0;
    while (slot < kImageSlots && imageTable[slot].inUse) ++slot;
    if (slot == kImageSlots) return;
    char title[8];
    std::snprintf(title, sizeof title, "%03d", slot);
    const int rc = RequestCreateImage(slot, title, width, height, bits);
    // Refused sizes are said, so the person knows why no window came.
    if (rc > 0 && exitState == 0) ORV_Printf("%d x %d: %s\n", width, height, CreationFailure(rc));
}

void InputBoxDialogue() {
    RequestOpenTextWindow(0);
    ORV_Printf("Creating InpuxBox...\n");
    int items = 0;
    if (!Ask("How many items? >", &items)) return;
    if (items < 1 || items > kInputBoxItems) {
        ORV_Printf("%d items: the input box holds 1 to %d\n", items, kInputBoxItems);
        return;
    }
    RequestOpenInputBox(items);
}

void ButtonBoxDialogue() {
    RequestOpenTextWindow(0);
    ORV_Printf("Creating ButtonBox...\n");
    int nx = 0, ny = 0;
    if (!Ask("Number[X]=>", &nx) || !Ask("Number[Y]=>", &ny)) return;
    // The product in 64 bits: two large counts must not wrap into a small one.
    if (nx < 1 || ny < 1 || (long long)nx * ny > kButtonBoxButtons) {
        ORV_Printf("%d x %d buttons: the button box holds 1 to %d\n", nx, ny, kButtonBoxButtons);
        return;
    }
    RequestOpenButtonBox(nx, ny);
}

void OpenTextWindowByHand() {
    for (int n = 0; n < kTextWindows; ++n)
        if (!textWindows[n].inUse) {
            RequestOpenTextWindow(n);
            return;
        }
}

void WindowInfo() {
    const int n = currentTextWindow;
    if (n < 0 || n >= kTextWindows || !textWindows[n].inUse) RequestOpenTextWindow(0);
    const int c = currentTextWindow;
    if (c >= 0 && c < kTextWindows && textWindows[c].inUse)
        plat::postMessage(textWindows[c].window, plat::Msg::Command,
                          plat::commandParam(kCmdWindowInfo));
}

// ---- paste and drop ------------------------------------------------------------------

std::unique_ptr<plat::Surface> ClipboardPicture() {
    ColourEntry colours[256];  // an 8-bit picture's table: not used here
    int count = 0;
    return GetClipboardPicture(colours, &count);
}

void Paste() {
    if (running != 0) return;
    auto bitmap = (g_pictureSource ? g_pictureSource : ClipboardPicture)();
    if (!bitmap) return;
    const int width = bitmap->width(), height = bitmap->height();
    for (int n = 0; n < kImageSlots; ++n) {
        char title[8];
        std::snprintf(title, sizeof title, "%03d", n);
        const int rc = RequestCreateImage(n, title, width, height, 32);
        if (rc == kRequestNotTaken) return;  // the worker has ended
        if (rc != 0) continue;
        RequestPasteBitmap(std::move(bitmap));
        RequestDrawImage(n);
        ORV_SelectPreviousImage();
        return;
    }
    // No slot could take it: the picture goes with `bitmap`.
}

bool DropsRefused() {
    return running != 0 || toolActive != 0;
}

// A dropped name not taken, with why, in text window 0 (the person looks there).
void SayNotTaken(const std::string& line) {
    std::fprintf(stderr, "lenti3d: dropped file not taken: %s\n", line.c_str());
    RequestOpenTextWindow(0);
    ORV_Printf("Dropped file not taken: %s\n", plat::printableName(line).c_str());
}

void OnDrop(plat::WParam drop) {
    const std::vector<std::string> files = plat::droppedFiles(drop);
    if (!g_busy && !DropsRefused())
        for (const std::string& problem : plat::droppedFileProblems(drop)) SayNotTaken(problem);
    if (!g_busy) DropFilesOnMainWindow(files);
    plat::finishDrop(drop);
}

std::mutex g_acceptMutex;

void AcceptDrops(bool accept) {
    // Taken only while no run is active and no tool waits, whoever asks
    // (a tool ending during a run must not open them).
    std::lock_guard lock(g_acceptMutex);
    plat::dragAcceptFiles(frame().mainWindow, accept && !DropsRefused());
}

// ---- the menu and the commands --------------------------------------------------------

void ContextMenu(plat::Point screen) {
    if (toolActive != 0) return;  // a tool waits for a click in an image
    auto menu = plat::Menu::create();
    const bool greyed = MainMenuGreyed();
    int pos = 0;
    for (const MainMenuItem& item : kItems) {
        if (item.id == 0)
            InsertMenuSeparator(*menu, pos);
        else
            InsertMenuItemAnsi(*menu, pos,
                               greyed && item.greyable ? plat::kMenuGrayed : plat::kMenuEnabled,
                               item.id, item.label);
        ++pos;
    }
    {
        std::lock_guard lock(g_appItemsMutex);
        for (size_t k = 0; k < g_appItems.size(); ++k) {
            if (k == 0) InsertMenuSeparator(*menu, pos++);
            InsertMenuItemAnsi(*menu, pos++, plat::kMenuEnabled, kAppItemBase + int(k),
                               g_appItems[k].label.c_str());
        }
    }
    plat::trackPopupMenu(*menu, screen, frame().mainWindow);
}

void OnCommand(int id) {
    if (id >= kAppItemBase && id < kAppItemBase + kMaxAppItems) {
        std::lock_guard lock(g_appItemsMutex);
        const size_t k = size_t(id - kAppItemBase);
        if (k < g_appItems.size()) PostToWorker(g_appItems[k].onWorker);
        return;
    }
    if (g_busy) return;
    BusyScope busy;
    switch (id) {
        case kCmdPaste:
            Paste();
            break;
        case kCmdImageWindow:
            ImageWindowDialogue();
            break;
        case kCmdTextWindow:
            OpenTextWindowByHand();
            break;
        case kCmdInputBox:
            InputBoxDialogue();
            break;
        case kCmdWindowInfo:
            WindowInfo();
            break;
        case kCmdButtonBox:
            ButtonBoxDialogue();
            break;
        default:
            break;
    }
}

// ---- the worker's side ----------------------------------------------------------------

void ExecuteRequest(GuiRequest& r) {
    switch (r.code.load(std::memory_order_acquire)) {
        case kRequestCreateImage:
            r.result = CreateImageWindow(r.n, r.title, r.x, r.y, r.width, r.height, r.bits, r.zoom);
            break;
        case kRequestDrawImage:
            ORV_DrawImage(r.n);
            break;
        case kRequestLoadImageFile:
            ORV_SelectImage(r.n);
            r.result = LoadImageFile(r.path, r.x, r.y);
            ORV_SelectPreviousImage();
            break;
        case kRequestPasteBitmap:
            if (r.bitmap) DrawBitmapIntoCurrentImage(std::move(r.bitmap));
            break;
        case kRequestOpenTextWindow:
            if (r.n >= 0 && r.n < kTextWindows)
                ORV_OpenTextWindow(r.n, r.x, r.y, r.width, r.height);
            break;
        case kRequestOpenInputBox:
            if (inputBox.box) ORV_CloseInputBox();
            ORV_OpenInputBox(r.x, r.y, r.n);
            break;
        case kRequestOpenButtonBox:
            if (buttonBox.box) ORV_CloseButtonBox();
            ORV_OpenButtonBox(r.x, r.y, r.width, r.height);
            break;
        default:
            break;
    }
}

bool TextWindowToFront(int n) {
    if (n < 0 || n >= kTextWindows || !textWindows[n].inUse) return false;
    const plat::Window w = textWindows[n].window;
    plat::setForegroundWindow(w);
    // Made the current one by its own thread, as its Select command does:
    // the dialogue that follows prints there.
    plat::sendMessage(w, plat::Msg::Command, plat::commandParam(kTextCmdSelect));
    return true;
}

}  // namespace

int ORV_AddMainMenuItem(const char* label, void (*onWorker)()) {
    if (!label || !*label || !onWorker) return 1;
    std::lock_guard lock(g_appItemsMutex);
    if (int(g_appItems.size()) >= kMaxAppItems) return 1;
    g_appItems.push_back({std::string(label).substr(0, 64), onWorker});
    return 0;
}

const std::vector<MainMenuItem>& MainMenuItems() {
    return kItems;
}

bool MainMenuGreyed() {
    return running != 0 || inputPending != 0;
}

void DropFilesOnMainWindow(const std::vector<std::string>& paths) {
    if (DropsRefused() || g_busy) return;
    BusyScope busy;
    int s = 0;  // shared by every file of the drop
    for (const std::string& path : paths) {
        if (exitState != 0 || s >= kImageSlots) break;
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.empty()) continue;
        // Cut to fit, a name would be another file's.
        if (path.size() >= kNameRoom) {
            SayNotTaken(path + ": the path is too long");
            continue;
        }
        int width = 0, height = 0;
        ImageFileSize(path.c_str(), &width, &height);
        if (width == 0 || height == 0) {
            SayNotTaken(LastImageFileError());
            continue;
        }
        for (;;) {
            char title[kNameRoom + 8];
            std::snprintf(title, sizeof title, "%03d %s", s, name.c_str());
            const int r = RequestCreateImage(s, title, width, height, 32);
            ++s;
            if (r == 0) {
                RequestLoadImageFile(s - 1, path.c_str());
                RequestDrawImage(s - 1);
                ORV_SelectPreviousImage();
                break;
            }
            if (r != 1 || s >= kImageSlots) break;
        }
    }
}

void SetPastePictureSource(PictureSource source) {
    g_pictureSource = source;
}

bool LeadingInt(const char* line, int* value) {
    *value = 0;
    if (!line) return true;
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > (long long)INT_MAX + 1) return false;  // stops before 64 bits could overflow
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    *value = int(v);
    return true;
}

void InstallMainWindowMenu() {
    FrameHooks& h = frameHooks();
    h.executeGuiRequest = ExecuteRequest;
    h.acceptDrops = AcceptDrops;
    h.mainWindowCommand = OnCommand;
    h.mainWindowContextMenu = ContextMenu;
    h.mainWindowDrop = OnDrop;
    h.textWindowToFront = TextWindowToFront;
    // The program adds its items in its set-up, each time the frame starts.
    AddTableInitialiser([] {
        std::lock_guard lock(g_appItemsMutex);
        g_appItems.clear();
    });
}
