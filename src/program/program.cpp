// The program's entry for every application on the framework: the command
// line, the display, the cameras, the instance locks, a timed end with its
// images, and the exit status.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "capture/capture.h"
#include "frame/frame.h"
#include "frame/instance_lock.h"
#include "frame/options.h"
#include "image/image_table.h"
#include "orvant/text_windows.h"
#include "orvant/version.h"
#include "platform/backend.h"
#include "platform/png_write.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "program/program.h"
#include "windows/install.h"

namespace {

// The camera source of --cameras; auto takes V4L2 cameras when one is there.
std::string g_program = "orvant";

bool ChooseCameras(const ProgramOptions& opts) {
    std::string which = opts.cameras;
    if (which == "auto") {
        which = cap::V4l2CamerasPresent() ? "v4l2" : "demo";
        std::fprintf(
            stderr, "%s: cameras: %s\n", g_program.c_str(),
            which == "v4l2" ? "V4L2 cameras" : "no V4L2 camera found, using the demo stereo rig");
    }
    if (which == "v4l2") {
        cap::SetCaptureDriver(cap::MakeV4l2Driver());
    } else if (which == "files") {
        std::string error;
        auto d = cap::MakeFilePairDriver(opts.leftFile, opts.rightFile, &error);
        if (!d) {
            std::fprintf(stderr, "%s: %s\n", g_program.c_str(), error.c_str());
            return false;
        }
        cap::SetCaptureDriver(std::move(d));
    } else {
        cap::SetCaptureDriver(cap::MakeDemoDriver());
    }
    return true;
}

// --run-for / --save-windows: a program that works in passes ends at the
// end of the first pass after the time, so the images saved are one whole
// pass's; any other ends at its worker's next pump.
std::atomic<bool> g_timeUp{false}, g_ended{false}, g_saveFailed{false}, g_usesPasses{false};
// The application's set-up has returned: before, its images may not exist.
// A Start it asked for is carried out before the end, too.
std::atomic<bool> g_setUp{false};
void (*g_setup)() = nullptr;
std::mutex g_namesMutex;
std::map<int, std::string> g_savedNames;  // slot -> file name without .png

// The images to write: those the application named, else every image in
// use after its title (a repeated name gets the slot number).
std::vector<std::pair<int, std::string>> ImagesToSave() {
    std::vector<std::pair<int, std::string>> out;
    {
        std::lock_guard lock(g_namesMutex);
        for (const auto& [n, name] : g_savedNames) out.emplace_back(n, name);
    }
    if (!out.empty()) return out;
    std::set<std::string> taken;
    for (int n = 0; n < kImageSlots; ++n) {
        if (!ImageHasPixels(n)) continue;
        std::string name = SavedImageFileName(imageTable[n].title, n);
        if (!taken.insert(name).second) {
            name += "-" + std::to_string(n);
            taken.insert(name);
        }
        out.emplace_back(n, name);
    }
    return out;
}

bool SaveRunImages(const std::string& dir) {
    const char* me = g_program.c_str();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        // One line for the folder, not one per image.
        std::fprintf(stderr, "%s: cannot write into %s: %s\n", me, dir.c_str(),
                     ec ? ec.message().c_str() : "not a folder");
        return false;
    }
    bool ok = true;
    const auto images = ImagesToSave();
    if (images.empty()) {
        std::fprintf(stderr, "%s: no image is open: nothing written into %s\n", me, dir.c_str());
        ok = false;
    }
    for (const auto& [slot, name] : images) {
        const std::string path = dir + "/" + name + ".png";
        std::string error;
        EnsureImageContent(slot);
        if (!ImageHasPixels(slot)) {
            std::fprintf(stderr, "%s: \"%s\" is not open: %s not written\n", me, name.c_str(),
                         path.c_str());
            ok = false;
        } else if (!plat::writePng(*imageTable[slot].bitmap, path, &error)) {
            std::fprintf(stderr, "%s: %s\n", me, error.c_str());
            ok = false;
        } else {
            std::printf("%s: wrote %s\n", me, path.c_str());
        }
    }
    std::fflush(stdout);
    return ok;
}

void EndNow() {
    if (g_ended.exchange(true)) return;
    plat::postMessage(frame().mainWindow, plat::Msg::Command, plat::commandParam(kCmdExit));
}

// On the worker: the time is up and the images are whole.
void EndHere() {
    if (!g_timeUp.load() || g_ended.load()) return;
    if (!programOptions().saveDirectory.empty() && !SaveRunImages(programOptions().saveDirectory))
        g_saveFailed = true;
    EndNow();
}

void AtWorkerPump() {
    if (!g_usesPasses.load(std::memory_order_relaxed) && g_timeUp.load(std::memory_order_relaxed) &&
        g_setUp.load(std::memory_order_relaxed) && (startRequested == 0 || running != 0))
        EndHere();
}

void StartTimedEnd(int seconds) {
    frameHooks().workerPump = AtWorkerPump;
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        g_timeUp = true;
        WakeWorker();
        // No pass came (no run, or a run halted): end without the images.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        if (!g_ended.load()) {
            std::fprintf(stderr,
                         "%s: no pass ended within 5 s of the time; ending without saving\n",
                         g_program.c_str());
            if (!programOptions().saveDirectory.empty()) g_saveFailed = true;
            EndNow();
        }
    }).detach();
}

void EchoPrint(int, const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

std::string SavedImageFileName(const std::string& title, int n) {
    std::string name;
    for (char c : title.substr(0, 64)) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                          (c == '.' && !name.empty());
        name += keep ? c : '_';
    }
    return name.empty() ? "image-" + std::to_string(n) : name;
}

void ORV_UsePasses() {
    g_usesPasses = true;
}

void ORV_EndOfPass() {
    g_usesPasses = true;
    EndHere();
}

void ORV_NameSavedImage(int n, const char* name) {
    if (unsigned(n) >= unsigned(kImageSlots) || !name) return;
    std::lock_guard lock(g_namesMutex);
    g_savedNames[n] = SavedImageFileName(name, n);
}

int ORV_RunProgram(int argc, char** argv, void (*setup)(), void (*main)()) {
    InstallExitSignals();
    g_program = ProgramName(argc, argv);
    const char* me = g_program.c_str();
    ProgramOptions opts;
    std::string message;
    switch (ParseOptions(argc, argv, &opts, &message)) {
        case OptionsResult::Help:
            std::fputs(OptionsHelp(g_program).c_str(), stdout);
            return 0;
        case OptionsResult::Version:
            std::printf("%s %s on %s\n", me, ORVANT_VERSION, ORVANT_BANNER);
            return 0;
        case OptionsResult::Error:
            std::fprintf(stderr, "%s\n", message.c_str());
            return 2;
        case OptionsResult::Run:
            break;
    }
    programOptions() = opts;
    std::string error;
    if (!plat::initialize(opts.backend, &error)) {
        std::fprintf(stderr, "%s: %s\n", me, error.c_str());
        std::fprintf(stderr,
                     "%s: set DISPLAY to a running X server (or run on a virtual one: "
                     "xvfb-run -a %s), or use --backend=headless\n",
                     me, me);
        return 1;
    }
    if (opts.backend == plat::BackendKind::Auto && !std::getenv("DISPLAY"))
        std::fprintf(stderr, "%s: DISPLAY is not set; running headless (nothing is shown)\n", me);
    InstallFramework();
    if (!ChooseCameras(opts)) return 2;
    frameHooks().closeCameras = [] { ORV_CloseCameras(); };
    plat::setDisplayLostHandler([] {
        // The program ends at once: cameras released, logs complete.
        if (frameHooks().closeCameras) frameHooks().closeCameras();
        if (frameHooks().closeAllLogs) frameHooks().closeAllLogs();
    });
    g_setup = setup;
    SetApplication(
        [] {
            if (g_setup) g_setup();
            g_setUp = true;
        },
        main);
    // Without a person at a display, the text windows' lines are all anyone
    // sees, and no box may wait for a click.
    if (!plat::interactive()) {
        SetPrintTap(EchoPrint);
        SetUnattended(true);
    }
    // Instance numbers come from lock files on every backend: taking a lock
    // is atomic, so copies started at the same moment (on one display, or
    // one on a display and one headless, in one folder) never share a number
    // and so never write the same log files.
    std::string why;
    const std::string lockDir = InstanceLockDirectory(&why);
    if (lockDir.empty())
        std::fprintf(stderr, "%s: instances are counted by the display only: %s\n", me,
                     why.c_str());
    UseInstanceLocks(lockDir);
    if (opts.runForSeconds > 0) StartTimedEnd(opts.runForSeconds);
    const int rc = WinMain();
    const bool unattended = !plat::interactive();
    plat::shutdown();
    // Nobody watched an unattended run: its exit code says whether it did
    // what it was asked.
    if (rc == 0 && unattended && CamerasLastOpenFailed()) {
        std::fprintf(stderr, "%s: the cameras could not be opened\n", me);
        return 1;
    }
    if (rc == 0 && g_saveFailed.load()) return 1;
    return rc;
}
