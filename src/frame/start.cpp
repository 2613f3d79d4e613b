// Program start on the main thread and the main window: instance
// numbering, the codec service, the window classes, the main window with its
// drop-in animation, and the exit sequence.
#include <sched.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "frame/code_owner.h"
#include "frame/frame.h"
#include "frame/instance_lock.h"
#include "orvant/version.h"
#include "platform/codec_service.h"
#include "platform/controls/controls.h"
#include "platform/drop.h"
#include "platform/font.h"
#include "platform/keys.h"
#include "platform/system.h"

const char* const kFrameworkBanner = ORVANT_BANNER;

namespace {

AppFunction g_setup = nullptr;
AppFunction g_main = nullptr;
std::thread g_worker;

constexpr unsigned kMainStyle = plat::kVisible | plat::kCaption | plat::kSizingBorder;
constexpr int kDropSteps[28] = {1,  2,  3, 4, 5, 6, 7, 8, 9,  10, -6, -5, -4, -3,
                                -2, -1, 1, 2, 3, 4, 5, 6, -3, -2, -1, 1,  2,  3};

// Until `ms` have passed since `since`, asleep (the drop-in's steps).
void SleepUntilSince(int since, int ms) {
    for (;;) {
        const int left = ms - int(unsigned(MillisecondClock() - since));
        if (left <= 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }
}

void CloseCameras() {
    if (frameHooks().closeCameras) frameHooks().closeCameras();
}

void MainWindowCreation(plat::Window w) {
    FrameState& f = frame();
    f.mainWindow = w;
    plat::CreateParams sp;
    sp.className = plat::kStaticClass;
    sp.title = "Ready";
    sp.style = plat::kVisible | plat::kChild;
    sp.x = 0;
    sp.y = 6;
    sp.width = 234;
    sp.height = 20;
    sp.parent = w;
    sp.controlId = kStatusControlId;
    f.statusControl = plat::createWindow(sp);

    int last = MillisecondClock();
    for (int d : kDropSteps) {
        const plat::Rect r = plat::windowRect(w);
        plat::moveWindow(w, r.left, r.top + d);
        SleepUntilSince(last, 20);
        last = MillisecondClock();
    }
    SleepUntilSince(last, 500);

    f.screenColourDepth = plat::metrics().screenDepth;
    g_worker = StartWorkerThread();
}

void ExitSequence() {
    inputPending = 0;
    // exitState first: the worker tests it after it clears stopRequested
    // for a new run, so one of the two always reaches the run.
    exitState = 1;
    stopRequested = 1;
    WakeWorker();
    if (frameHooks().closeAllLogs) frameHooks().closeAllLogs();
    if (!WaitForWorkerEnd(2000)) {
        // A thread cannot be ended safely from outside: close the cameras and
        // end the whole process instead.
        std::fprintf(stderr, "%s: the application did not stop within 2 s; ending\n",
                     program_invocation_short_name);
        if (exitState == 1) {
            CloseCameras();
            exitState = 2;
        }
        std::fflush(nullptr);
        _exit(0);
    }
    if (exitState == 1) {
        CloseCameras();
        exitState = 2;
    }
    if (g_worker.joinable()) g_worker.join();
    plat::destroyWindow(frame().mainWindow);
}

void OnKey(int key) {
    const plat::Window w = frame().mainWindow;
    if (plat::ctrlHeld()) {
        if (key == 'V') plat::postMessage(w, plat::Msg::Command, plat::commandParam(kCmdPaste));
        if (key == 'W')
            plat::postMessage(w, plat::Msg::Command, plat::commandParam(kCmdWindowInfo));
        return;
    }
    if (key == 'X' || key == plat::key::Escape)
        ExitSequence();
    else if (key == 'S')
        plat::sendMessage(w, plat::Msg::Command, plat::commandParam(kCmdStart));
    else if (key == 'C')
        plat::sendMessage(w, plat::Msg::Command, plat::commandParam(kCmdStop));
}

void OnCommand(int id) {
    switch (id) {
        case kCmdStart:
            if (running == 0) startRequested = 1;
            WakeWorker();
            break;
        case kCmdStop:
            stopRequested = 1;
            WakeWorker();
            break;
        case kCmdExit:
            ExitSequence();
            break;
        default:
            if (id >= kCmdPaste && frameHooks().mainWindowCommand)
                frameHooks().mainWindowCommand(id);
            break;
    }
}

std::string CurrentDirectory() {
    std::error_code ec;
    std::string d = std::filesystem::current_path(ec).string();
    return ec ? std::string(".") : d;
}

}  // namespace

void SetApplication(AppFunction setup, AppFunction main) {
    g_setup = setup;
    g_main = main;
}

namespace {
thread_local bool t_programCode = false;
std::atomic<int> g_currentRun{0};
int g_runsSoFar = 0;  // worker thread
}  // namespace

int CurrentRun() {
    return g_currentRun.load(std::memory_order_acquire);
}
bool ProgramCodeRuns() {
    return t_programCode;
}
CodeOwnerScope::CodeOwnerScope(bool program) : saved_(t_programCode) {
    t_programCode = program;
}
CodeOwnerScope::~CodeOwnerScope() {
    t_programCode = saved_;
}

void RunApplicationSetup() {
    CodeOwnerScope program(true);
    if (g_setup) g_setup();
}
void RunApplicationMain() {
    if (!g_main) return;
    g_currentRun.store(++g_runsSoFar, std::memory_order_release);
    {
        CodeOwnerScope program(true);
        g_main();
    }
    g_currentRun.store(0, std::memory_order_release);
}

FrameState& frame() {
    static FrameState f;
    return f;
}

FrameHooks& frameHooks() {
    static FrameHooks h;
    return h;
}

namespace {
std::vector<FrameworkClass>& frameworkClasses() {
    static std::vector<FrameworkClass> v;
    return v;
}
std::vector<void (*)()>& tableInitialisers() {
    static std::vector<void (*)()> v;
    return v;
}
}  // namespace

void AddFrameworkClass(const FrameworkClass& c) {
    auto& v = frameworkClasses();
    if (std::none_of(v.begin(), v.end(),
                     [&](const FrameworkClass& k) { return std::strcmp(k.name, c.name) == 0; }))
        v.push_back(c);
}

bool RegisterFrameworkClasses() {
    for (const FrameworkClass& c : frameworkClasses())
        if (!plat::registerClass(c.name, c.proc, c.style, c.background)) return false;
    return true;
}

void AddTableInitialiser(void (*init)()) {
    auto& v = tableInitialisers();
    if (std::find(v.begin(), v.end(), init) == v.end()) v.push_back(init);
}

void InitFrameworkTables() {
    for (auto init : tableInitialisers()) init();
}

std::string MainWindowClassName(int instance) {
    char name[16];
    std::snprintf(name, sizeof name, "orvant_mw%d", instance);
    return name;
}

plat::LResult MainWindowProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp) {
    using plat::Msg;
    if (HandleWindowGeometry(w, m, lp, true)) return 0;  // cannot be resized by dragging
    switch (m) {
        case Msg::Create:
            MainWindowCreation(w);
            return 0;
        case Msg::Destroy:
            plat::postQuitMessage(0);
            return 0;
        case Msg::RButtonDown:
        case Msg::NcRButtonDown: {
            if (frameHooks().mainWindowContextMenu) {
                const plat::Point p = m == Msg::NcRButtonDown
                                          ? plat::paramPoint(lp)
                                          : plat::clientToScreen(w, plat::paramPoint(lp));
                frameHooks().mainWindowContextMenu(p);
            }
            return 0;
        }
        case Msg::KeyDown:
            OnKey(int(wp));
            return 0;
        case Msg::DropFiles:
            if (frameHooks().mainWindowDrop)
                frameHooks().mainWindowDrop(wp);
            else
                plat::finishDrop(wp);  // the source is told even when nobody reads the names
            return 0;
        case Msg::Command:
            OnCommand(plat::commandId(wp));
            return 0;
        case Msg::Close:
            // No close box: a close request from the desktop means Exit.
            ExitSequence();
            return 0;
        default:
            return plat::defaultWindowProc(w, m, wp, lp);
    }
}

namespace {
bool g_unattended = false;
}

void SetUnattended(bool unattended) {
    g_unattended = unattended;
}

int WinMain() {
    FrameState& f = frame();
    f = FrameState{};
    f.mainThread = std::this_thread::get_id();

    // 1. The lowest free instance number, looked for across processes, before
    // any window exists. The lock file decides: taking it is atomic, where
    // looking for a window and making one later is not. The main windows on
    // the display are still looked at for the copies the locks cannot see:
    // those of another user or machine on the same display, and any copy
    // when no lock directory could be used.
    int n = 0;
    while (n < kMaxInstances &&
           (plat::windowClassExists(MainWindowClassName(n)) || !TakeInstanceLock(n)))
        ++n;
    if (n == kMaxInstances) {
        // Said on stderr too: a scripted start sees why, whatever the screen shows.
        std::fprintf(stderr, "Over instance limit!\n");
        // Unattended nobody could close the box: it would wait for ever.
        if (!g_unattended)
            plat::messageBox(plat::Window{}, "Over instance limit!", "ORVANT", plat::kMbOk);
        return 1;
    }
    f.instanceNumber = n;
    if (InstanceLocksInUse())
        std::fprintf(stderr, "%s: instance %d\n", program_invocation_short_name, n);

    plat::startCodecService(nullptr);
    f.millisecondScale = 1000.0 / plat::performanceFrequency();

    startRequested = 0;
    running = 0;
    stopRequested = 0;
    exitState = 0;
    inputPending = 0;
    guiRequest().code = 0;
    guiRequest().done = 1;
    snapList().count = 0;
    InitFrameworkTables();

    const std::string cwd = CurrentDirectory();
    f.loadDirectory = cwd;
    f.saveDirectory = cwd;
    f.startDirectory = cwd.empty() || cwd.back() != '/' ? cwd + "/" : cwd;

    if (!plat::registerClass(MainWindowClassName(n), MainWindowProc, plat::kClassSharedDc,
                             0xD4D0C8) ||
        !RegisterFrameworkClasses()) {
        plat::stopCodecService();
        ReleaseInstanceLock();
        return 1;
    }

    const plat::Metrics& m = plat::metrics();
    f.mainMenu = plat::Menu::create();
    InsertMenuItemAnsi(*f.mainMenu, 0, plat::kMenuEnabled, kCmdStart, "Start(&S)");
    InsertMenuItemAnsi(*f.mainMenu, 1, plat::kMenuEnabled, kCmdStop, "Stop(&C)");
    InsertMenuItemAnsi(*f.mainMenu, 2, plat::kMenuEnabled, kCmdExit, "Exit(&X)");
    const plat::Rect outer =
        plat::adjustWindowRect({0, 0, 240, m.menuHeight + 32}, kMainStyle, false);
    plat::CreateParams p;
    p.className = MainWindowClassName(n);
    p.title = kFrameworkBanner;
    p.style = kMainStyle;
    p.width = outer.width();
    p.height = outer.height();
    p.x = (m.fullScreenWidth() - p.width) / 2;
    p.y = m.fullScreenHeight() + m.captionHeight - p.height - 55;
    p.menu = f.mainMenu;
    if (!plat::createWindow(p)) {
        plat::stopCodecService();
        ReleaseInstanceLock();
        return 1;
    }

    ShowNormalStatus();
    if (frameHooks().acceptDrops) frameHooks().acceptDrops(true);

    if (frameHooks().startTextDrawing) frameHooks().startTextDrawing();

    plat::Message msg;
    while (plat::getMessage(msg)) plat::dispatchMessage(msg);

    f.mainMenu.reset();
    plat::stopCodecService();
    ReleaseInstanceLock();
    f.mainThread = {};
    return int(msg.wParam);
}
