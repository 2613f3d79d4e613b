// The main window's right-click menu, Paste, dialogues and dropped files
// (main thread), and the worker's executor of the GUI requests they post.
// Start reading at OnCommand.
#include "windows/main_window_menu.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "frame/code_owner.h"
#include "frame/frame.h"
#include "orvant/files.h"
#include "platform/drop.h"
#include "platform/message_queue.h"
#include "platform/picture_budget.h"
#include "platform/picture_file.h"
#include "platform/picture_header.h"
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
// The last creation the worker refused was refused by the budget (it said
// so in text window 0 itself). Written by the worker before it hands the
// request back, read by the poster after.
std::atomic<bool> g_refusedByBudget{false};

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

// ---- work the worker does at its next pump --------------------------------------------

// A GUI request waits for the worker's idle round, which a run that starts
// meanwhile holds off until it ends (the poster with it). What a drop asks
// of the worker goes here instead: the worker takes it at its next pump,
// during a run too, and each task decides then whether it may still act.
std::mutex g_tasksMutex;
std::deque<std::function<void()>> g_tasks;

void RunWorkerTasks() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(g_tasksMutex);
            if (g_tasks.empty()) return;
            task = std::move(g_tasks.front());
            g_tasks.pop_front();
        }
        // Posted as the program's menu items are, but the person's work: what
        // it makes is theirs, never a run's.
        CodeOwnerScope person(false);
        task();
    }
}

// Queues a task for the worker; true when it will be called. PostToWorker
// holds one call: when another is waiting, ours is posted again by the
// next task queued or by a wait below.
void ToWorker(std::function<void()> task) {
    {
        std::lock_guard lock(g_tasksMutex);
        g_tasks.push_back(std::move(task));
    }
    PostToWorker(RunWorkerTasks);
}

bool WorkerTasksWaiting() {
    std::lock_guard lock(g_tasksMutex);
    return !g_tasks.empty();
}

// Prints a line in text window 0, through the worker (any thread but the
// worker's own); at the program's end nobody prints it.
void SayInTextWindow0(const std::string& line) {
    if (exitState != 0) return;
    ToWorker([line] {
        if (exitState != 0) return;  // the text windows are being closed
        ORV_OpenTextWindow(0, -1, -1, -1, -1);
        ORV_Printf("%s\n", line.c_str());
    });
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
    if (rc > 0 && exitState == 0 && !g_refusedByBudget.load(std::memory_order_acquire))
        ORV_Printf("%d x %d: %s\n", width, height, CreationFailure(rc));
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
    std::unique_ptr<plat::Surface> bitmap;
    try {
        bitmap = (g_pictureSource ? g_pictureSource : ClipboardPicture)();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "lenti3d: paste: no memory for the clipboard's picture\n");
        SayInTextWindow0("Paste: no memory for the clipboard's picture");
        return;
    }
    if (!bitmap) return;
    // Made by the worker at its next pump (see ToWorker): a run started
    // meanwhile cannot hold this thread.
    auto picture = std::make_shared<std::unique_ptr<plat::Surface>>(std::move(bitmap));
    ToWorker([picture] {
        if (exitState != 0 || startRequested != 0 || running != 0) return;
        plat::ByHandScope byHand;
        const int width = (*picture)->width(), height = (*picture)->height();
        for (int n = 0; n < kImageSlots; ++n) {
            char title[8];
            std::snprintf(title, sizeof title, "%03d", n);
            int rc = 3;
            try {
                rc = CreateImageWindow(n, title, -1, -1, width, height, 32, 100);
            } catch (const std::bad_alloc&) {
            }
            if (rc == 1) continue;
            if (rc != 0) {
                // The budget says so itself.
                if (PictureBudgetRefusal(title, width, height, 32).empty()) {
                    ORV_OpenTextWindow(0, -1, -1, -1, -1);
                    ORV_Printf("Paste: the clipboard's picture (%d x %d): %s\n", width, height,
                               CreationFailure(rc));
                }
                return;
            }
            DrawBitmapIntoCurrentImage(std::move(*picture));
            ORV_DrawImage(n);
            ORV_SelectPreviousImage();  // the current image stays what it was
            return;
        }
        ORV_OpenTextWindow(0, -1, -1, -1, -1);
        ORV_Printf("Paste: no free image slot\n");
    });
}

bool DropsRefused() {
    return running != 0 || toolActive != 0;
}

// A dropped name not taken, with why, in text window 0 (the person looks there).
void SayNotTaken(const std::string& line) {
    std::fprintf(stderr, "lenti3d: dropped file not taken: %s\n",
                 plat::escapedForTerminal(line).c_str());
    SayInTextWindow0("Dropped file not taken: " + plat::printableName(line));
}

// ---- a drop's files: headers read on a thread of its own ----------------------------

// One dropped name with what its header says (or why it is no picture).
struct Inspected {
    std::string path;
    bool ok = false;
    plat::PictureHeader header;
    std::string why;
};

// Shared by the main thread and the drop's reader, which may outlive the
// drop (a name on a hung file system): it holds the record, not the frame.
struct DropReading {
    std::mutex mutex;
    std::vector<std::string> paths;
    std::deque<Inspected> ready;  // read, not taken yet
    size_t begun = 0;             // names the reader has begun
    bool done = false;
    std::function<void()> wake;  // the taking thread's
    std::atomic<bool> cancelled{false};
};

// The reader: only headers are read, so a large file that is no picture is
// refused after its first bytes, and no name's file is opened by the
// thread that answers the person.
void ReadHeaders(std::shared_ptr<DropReading> d) {
    for (;;) {
        std::string path;
        {
            std::lock_guard lock(d->mutex);
            if (d->cancelled || d->begun >= d->paths.size()) break;
            path = d->paths[d->begun++];
        }
        Inspected item;
        item.path = path;
        item.ok = plat::inspectPictureFile(path, &item.header, &item.why) &&
                  plat::pictureSizeAccepted(item.header, &item.why);
        {
            std::lock_guard lock(d->mutex);
            d->ready.push_back(std::move(item));
        }
        d->wake();
    }
    {
        std::lock_guard lock(d->mutex);
        d->done = true;
    }
    d->wake();
}

// Why a drop stops before its end: Start, or Exit.
const char* DropInterrupted() {
    if (exitState != 0) return "the program ends";
    if (startRequested != 0 || running != 0) return "the run started";
    return nullptr;
}

// The names a drop did not come to, on stderr and in text window 0 (not
// once the program ends).
void SayNotReached(DropReading& d, const char* why) {
    std::vector<std::string> names;
    {
        std::lock_guard lock(d.mutex);
        d.cancelled = true;
        for (const Inspected& i : d.ready) names.push_back(i.path);
        d.ready.clear();
        for (size_t k = d.begun; k < d.paths.size(); ++k) names.push_back(d.paths[k]);
    }
    if (names.empty()) return;
    constexpr size_t kNamed = 10;
    std::string list;
    for (size_t k = 0; k < names.size() && k < kNamed; ++k) {
        const size_t slash = names[k].rfind('/');
        list += (k ? ", " : "") + names[k].substr(slash == std::string::npos ? 0 : slash + 1);
    }
    if (names.size() > kNamed) list += " and " + std::to_string(names.size() - kNamed) + " more";
    const std::string line = std::to_string(names.size()) +
                             (names.size() == 1 ? " file" : " files") + " not taken (" + why +
                             "): " + list;
    std::fprintf(stderr, "lenti3d: dropped %s\n", plat::escapedForTerminal(line).c_str());
    SayInTextWindow0("Dropped " + plat::printableName(line));
}

// One dropped picture made into an image by the worker: from slot `from`
// on, the lowest that can be made; its pixels read and decoded there.
struct PictureJob {
    std::string path, title;  // title: "%03d " is put before it
    int width = 0, height = 0, from = 0;
    // Written by the worker, read once `done`.
    bool done = false, notTaken = false;
    int next = 0;
};

void MakeDroppedPicture(PictureJob& job) {
    // Start or Exit came first: the worker takes on nothing more.
    if (exitState != 0 || startRequested != 0 || running != 0) {
        job.notTaken = true;
        return;
    }
    plat::ByHandScope byHand;
    job.next = job.from;
    for (int n = job.from; n < kImageSlots; ++n) {
        char title[kNameRoom + 8];
        std::snprintf(title, sizeof title, "%03d %s", n, job.title.c_str());
        int rc = 3;
        try {
            rc = CreateImageWindow(n, title, -1, -1, job.width, job.height, 32, 100);
        } catch (const std::bad_alloc&) {
        }
        if (rc == 1) continue;  // taken: the next slot
        if (rc != 0) {
            // The budget says so itself.
            if (PictureBudgetRefusal(title, job.width, job.height, 32).empty()) {
                ORV_OpenTextWindow(0, -1, -1, -1, -1);
                ORV_Printf("Dropped file not taken: %s (%d x %d): %s\n", job.title.c_str(),
                           job.width, job.height, CreationFailure(rc));
            }
            job.next = n;
            return;
        }
        job.next = n + 1;
        if (LoadImageFile(job.path.c_str(), 0, 0) != 0 && exitState == 0) {
            // A header that was a picture's, pixels that were not (damaged,
            // cut, changed since), or Start came meanwhile.
            ORV_OpenTextWindow(0, -1, -1, -1, -1);
            ORV_Printf("Dropped file not read: %s\n",
                       plat::printableName(LastImageFileError()).c_str());
        }
        ORV_DrawImage(n);
        ORV_SelectPreviousImage();  // the current image stays what it was
        return;
    }
    job.next = kImageSlots;
    ORV_OpenTextWindow(0, -1, -1, -1, -1);
    ORV_Printf("Dropped file not taken: %s: no free image slot\n", job.title.c_str());
}

// Makes one dropped picture into an image from slot *next on, serving this
// thread's messages meanwhile. False when Start or Exit came before the
// worker took it: it is one of those not taken.
bool TakeDropped(const Inspected& item, int* next, bool* serving) {
    if (DropInterrupted()) return false;
    if (!item.ok) {
        SayNotTaken(item.path + ": " + item.why);
        return true;
    }
    const std::string& path = item.path;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return true;
    // Cut to fit, a name would be another file's.
    if (path.size() >= kNameRoom) {
        SayNotTaken(path + ": the path is too long");
        return true;
    }
    auto job = std::make_shared<PictureJob>();
    job->path = path;
    job->title = plat::printableName(name);  // one line: control characters as '?'
    job->width = item.header.width;
    job->height = item.header.height;
    job->from = *next;
    std::function<void()> wake = plat::threadWaker();
    ToWorker([job, wake] {
        MakeDroppedPicture(*job);
        {
            std::lock_guard lock(g_tasksMutex);
            job->done = true;
        }
        wake();
    });
    for (;;) {
        {
            std::lock_guard lock(g_tasksMutex);
            if (job->done) break;
        }
        if (!WorkerThreadActive()) return false;
        plat::Message m;
        while (*serving && plat::peekMessage(m, true)) {
            if (m.msg == plat::Msg::Quit) {
                plat::postQuitMessage(int(m.wParam));  // for the thread's own loop
                *serving = false;
                break;
            }
            plat::dispatchMessage(m);
        }
        // Another call held the worker's slot when ours was posted.
        if (WorkerTasksWaiting()) PostToWorker(RunWorkerTasks);
        plat::waitMessage(50);
    }
    if (job->notTaken) return false;
    *next = job->next;
    return true;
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
        // Queued beside a drop's work: the worker's single posted call may be
        // taken by it, and a person's click must not be lost.
        if (k < g_appItems.size())
            ToWorker([fn = g_appItems[k].onWorker] {
                CodeOwnerScope program(true);
                fn();
            });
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
        case kRequestCreateImage: {
            // Every image asked for from the main window is the person's.
            plat::ByHandScope byHand;
            try {
                r.result =
                    CreateImageWindow(r.n, r.title, r.x, r.y, r.width, r.height, r.bits, r.zoom);
            } catch (const std::bad_alloc&) {
                r.result = 3;
            }
            g_refusedByBudget.store(
                r.result == 3 && !PictureBudgetRefusal(r.title, r.width, r.height, r.bits).empty(),
                std::memory_order_release);
            break;
        }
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
    auto d = std::make_shared<DropReading>();
    d->paths = paths;
    d->wake = plat::threadWaker();
    try {
        std::thread(ReadHeaders, d).detach();
    } catch (const std::exception&) {
        SayNotTaken("no thread to read the dropped files");
        return;
    }
    // This thread answers its windows meanwhile (S, C and X among them)
    // and makes each picture as its header comes.
    int next = 0;  // shared by every file of the drop
    bool serving = true;
    for (;;) {
        if (const char* why = DropInterrupted()) {
            SayNotReached(*d, why);
            break;
        }
        std::optional<Inspected> item;
        bool done = false;
        {
            std::lock_guard lock(d->mutex);
            if (!d->ready.empty()) {
                item = std::move(d->ready.front());
                d->ready.pop_front();
            }
            done = d->done && d->ready.empty();
        }
        if (item) {
            if (next >= kImageSlots) {
                if (item->ok) SayNotTaken(item->path + ": no free image slot");
            } else if (!TakeDropped(*item, &next, &serving)) {
                std::lock_guard lock(d->mutex);
                d->ready.push_front(std::move(*item));
            }
            continue;
        }
        if (done) break;
        plat::Message m;
        while (serving && plat::peekMessage(m, true)) {
            if (m.msg == plat::Msg::Quit) {
                plat::postQuitMessage(int(m.wParam));  // for the thread's own loop
                serving = false;
                break;
            }
            plat::dispatchMessage(m);
        }
        plat::waitMessage(50);
    }
    d->cancelled = true;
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
