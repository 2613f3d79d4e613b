// The application frame: program start and the main window (main thread),
// the worker thread and its flags, pumps, clock and waits, the text and
// menu utilities, window snapping.
//
// Start reading at WinMain (start.cpp). Parts of the framework that come
// later (text windows, image windows, boxes, cameras, log files) plug into
// the frame through the hooks below, so the frame depends on none of them.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "orvant/frame.h"
#include "platform/geometry.h"
#include "platform/surface.h"
#include "platform/ui.h"

namespace plat {
class Font;
}

// ---- the application ---------------------------------------------------------
using AppFunction = void (*)();
// The application's set-up and main functions (AppSetup, AppMain).
void SetApplication(AppFunction setup, AppFunction main);

// ---- start-up and main window -------------------------------------------------
// The program's entry on the main thread, after the platform is initialised:
// 0 after a normal end, 1 at the instance limit or when a class cannot be
// registered.
int WinMain();
// Nobody sees the screen (the headless program): a box that would wait for
// a click is not shown; what it says goes to stderr only.
void SetUnattended(bool unattended);
plat::LResult MainWindowProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp);

enum MainCommand : int {
    kCmdStart = 1001,
    kCmdExit = 1002,
    kCmdStop = 1003,
    kCmdPaste = 1026,
    kCmdImageWindow = 1027,
    kCmdTextWindow = 1028,
    kCmdInputBox = 1044,
    kCmdWindowInfo = 1045,
    kCmdButtonBox = 1051,
};
constexpr int kStatusControlId = 2001;
constexpr int kMaxInstances = 10;

struct FrameState {
    std::thread::id mainThread;  // the thread running WinMain and the main window
    int instanceNumber = 0;
    double millisecondScale = 1e-6;
    plat::Window mainWindow;
    plat::Window statusControl;
    std::shared_ptr<plat::Menu> mainMenu;
    int screenColourDepth = 0;
    std::string loadDirectory, saveDirectory, startDirectory;  // start ends in '/'
};
FrameState& frame();

// The main window's class name for an instance number.
std::string MainWindowClassName(int instance);
// The framework banner shown as the main window's title.
extern const char* const kFrameworkBanner;

// SIGTERM, SIGINT and SIGHUP request Exit. Call first in main(), before any
// thread is started.
void InstallExitSignals();

// ---- worker thread -------------------------------------------------------------
int WorkerThreadProc();
bool WorkerThreadActive();
// Asleep until the worker thread has ended or `ms` have passed; true when it ended.
bool WaitForWorkerEnd(int ms);
bool OnWorkerThread();  // the calling thread is the worker
// Ends the worker's wait at once: whoever sets a flag it waits for (Start,
// Stop, Exit, a GUI request, a camera frame) calls this after the write.
void WakeWorker();
std::thread StartWorkerThread();

// A function for the worker to run at its next pump (during a run too),
// from any thread; false when one is still waiting (this one is dropped).
bool PostToWorker(void (*fn)());

// ---- GUI requests (gui_request.cpp) -------------------------------------------
// Windows other than the main window belong to the worker, so the main
// thread asks the worker to make them: it fills the one record, publishes
// it by writing `code` (release) and sleeps in its own message wait,
// serving its messages, until the worker has carried the request out in its
// idle round (ExecuteGuiRequest: the parameters read after an acquire of
// `code`; `done` = 1 and then `code` = 0 written with release, then the
// poster woken). One request at a time; a later one waits until the worker
// has taken the earlier. The worker thread never posts (it would wait for
// itself): a request from it is refused.
enum GuiRequestCode : int {
    kRequestCreateImage = 9001,
    kRequestDrawImage = 9002,
    kRequestLoadImageFile = 9003,
    kRequestPasteBitmap = 9004,
    kRequestOpenTextWindow = 9005,
    kRequestOpenInputBox = 9006,
    kRequestOpenButtonBox = 9007,
};
struct GuiRequest {
    std::atomic<int> code{0};  // 0: nothing pending; 9001..9007: the request
    std::atomic<int> done{1};
    int result = 0;
    int n = 0, x = 0, y = 0, width = 0, height = 0, zoom = 0, bits = 0;
    const char* title = nullptr;  // borrowed: the poster waits until done
    const char* path = nullptr;
    std::unique_ptr<plat::Surface> bitmap;  // handed over; the executor takes it
};
GuiRequest& guiRequest();
void ExecuteGuiRequest();
// What a waiting request returns when it was never carried out: the worker
// has ended (Exit), or the caller is the worker itself.
constexpr int kRequestNotTaken = -1;
// Each returns what the worker's call gave (creation and load status), or
// kRequestNotTaken.
int RequestCreateImage(int n, const char* title, int width, int height, int bits);
void RequestDrawImage(int n);  // placed, not waited for
int RequestLoadImageFile(int n, const char* path);
void RequestPasteBitmap(std::unique_ptr<plat::Surface> bitmap);  // deleted when not taken
void RequestOpenTextWindow(int n);  // an open window only comes to the front
void RequestOpenInputBox(int items);
void RequestOpenButtonBox(int columns, int rows);

// ---- hooks for later parts of the framework ------------------------------------
struct FrameHooks {
    void (*closeCameras)() = nullptr;      // ORV_CloseCameras
    void (*closeAllLogs)() = nullptr;      // CloseAllLogs
    void (*startTextDrawing)() = nullptr;  // the default drawing font, text colours
    void (*executeGuiRequest)(GuiRequest&) = nullptr;
    void (*acceptDrops)(bool accept) = nullptr;  // dropped files on the main window
    // Main window commands 1026 and above, the right-click menu.
    void (*mainWindowCommand)(int id) = nullptr;
    void (*mainWindowContextMenu)(plat::Point screen) = nullptr;
    void (*mainWindowDrop)(plat::WParam drop) = nullptr;  // files dropped on the main window
    // Text window n is open: brought to the front (any thread), true.
    bool (*textWindowToFront)(int n) = nullptr;
    // Called by every PumpMessages on the worker thread (the timed end).
    void (*workerPump)() = nullptr;
};
FrameHooks& frameHooks();

// ---- what the framework's parts install (append-only; InstallFramework) ------------
// A window class of a framework part. WinMain registers them after its
// instance check (at the instance limit nothing is registered); a program
// or test without WinMain calls RegisterFrameworkClasses.
struct FrameworkClass {
    const char* name;
    plat::WindowProc proc;
    unsigned style;
    uint32_t background;
};
void AddFrameworkClass(const FrameworkClass& c);  // once per name; a later one replaces nothing
bool RegisterFrameworkClasses();                  // false when one cannot be registered
// Clears a part's tables at start-up; run in the order added, once each.
void AddTableInitialiser(void (*init)());
void InitFrameworkTables();

// Input pending of the text input line (0 or window number + 1); Exit clears it.
extern std::atomic<int> inputPending;

// ---- snapping ------------------------------------------------------------------
constexpr int kSnapListSize = 260;
struct SnapList {
    int left[kSnapListSize], top[kSnapListSize], right[kSnapListSize], bottom[kSnapListSize];
    int count = 0;
};
SnapList& snapList();
// The windows that take part in snapping after the screen strips, in order:
// image windows by slot, text windows by number, the input box, the button
// box. Each source appends its windows' handles.
using SnapSource = void (*)(std::vector<plat::Window>& out);
void AddSnapSource(SnapSource source);  // after those there are; once each
void ClearSnapSources();                // tests that bring windows of their own
void CollectSnapEdges();
void SnapMovingWindow(plat::Rect* rect, plat::Window window);
// The handling every framework window shares: Move rebuilds the snap list,
// Moving snaps, Sizing keeps the current rectangle when `fixedSize`.
// True when the message was one of these.
bool HandleWindowGeometry(plat::Window w, plat::Msg m, plat::LParam lp, bool fixedSize);

// ---- utilities -------------------------------------------------------------------
bool SetWindowTextAnsi(plat::Window w, const char* text);
void GetWindowTextAnsi(plat::Window w, char* buffer, int maxCount);
bool InsertMenuItemAnsi(plat::Menu& menu, int position, unsigned state, int id, const char* text);
bool InsertMenuSeparator(plat::Menu& menu, int position);
bool InsertSubMenuAnsi(plat::Menu& menu, std::shared_ptr<plat::Menu> sub, int position,
                       const char* text);
