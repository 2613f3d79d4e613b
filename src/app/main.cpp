// lenti3d: live lenticular 3D from two cameras.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "app/app.h"
#include "capture/capture.h"
#include "frame/frame.h"
#include "frame/instance_lock.h"
#include "frame/options.h"
#include "pipeline/pipeline.h"
#include "platform/backend.h"
#include "platform/png_write.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "windows/boxes.h"
#include "windows/image_window.h"
#include "windows/install.h"
#include "windows/text_window.h"

namespace {

// The camera source of --cameras; auto takes V4L2 cameras when one is there.
bool ChooseCameras(const ProgramOptions& opts) {
    std::string which = opts.cameras;
    if (which == "auto") {
        which = cap::V4l2CamerasPresent() ? "v4l2" : "demo";
        std::fprintf(
            stderr, "lenti3d: cameras: %s\n",
            which == "v4l2" ? "V4L2 cameras" : "no V4L2 camera found, using the demo stereo rig");
    }
    if (which == "v4l2") {
        cap::SetCaptureDriver(cap::MakeV4l2Driver());
    } else if (which == "files") {
        std::string error;
        auto d = cap::MakeFilePairDriver(opts.leftFile, opts.rightFile, &error);
        if (!d) {
            std::fprintf(stderr, "lenti3d: %s\n", error.c_str());
            return false;
        }
        cap::SetCaptureDriver(std::move(d));
    } else {
        cap::SetCaptureDriver(cap::MakeDemoDriver());
    }
    return true;
}

// --run-for / --save-windows: the end comes at the end of the first pass
// after the time is up, so the images saved are one whole pass's.
std::atomic<bool> g_timeUp{false}, g_ended{false}, g_saveFailed{false};

bool SaveRunImages(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        // One line for the folder, not one per image.
        std::fprintf(stderr, "lenti3d: cannot write into %s: %s\n", dir.c_str(),
                     ec ? ec.message().c_str() : "not a folder");
        return false;
    }
    bool ok = true;
    const std::pair<int, const char*> images[] = {
        {kSlotBasepic, "basepic"}, {kSlotDepth, "depth"}, {kSlotOutput, "lenti-display"}};
    for (const auto& [slot, name] : images) {
        const std::string path = dir + "/" + name + ".png";
        std::string error;
        if (!imageTable[slot].inUse || !imageTable[slot].bitmap) {
            std::fprintf(stderr, "lenti3d: \"%s\" is not open: %s not written\n", name,
                         path.c_str());
            ok = false;
        } else if (!plat::writePng(*imageTable[slot].bitmap, path, &error)) {
            std::fprintf(stderr, "lenti3d: %s\n", error.c_str());
            ok = false;
        } else {
            std::printf("lenti3d: wrote %s\n", path.c_str());
        }
    }
    std::fflush(stdout);
    return ok;
}

void EndNow() {
    if (g_ended.exchange(true)) return;
    plat::postMessage(frame().mainWindow, plat::Msg::Command, plat::commandParam(kCmdExit));
}

void AtPassEnd() {
    if (!g_timeUp.load() || g_ended.load()) return;
    if (!programOptions().saveDirectory.empty() && !SaveRunImages(programOptions().saveDirectory))
        g_saveFailed = true;
    EndNow();
}

void StartTimedEnd(int seconds) {
    SetPassHook(AtPassEnd);
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        g_timeUp = true;
        WakeWorker();
        // No pass came (no run, or a run halted): end without the images.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        if (!g_ended.load()) {
            std::fprintf(stderr,
                         "lenti3d: no pass ended within 5 s of the time; ending without saving\n");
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

int main(int argc, char** argv) {
    InstallExitSignals();
    ProgramOptions opts;
    std::string message;
    switch (ParseOptions(argc, argv, &opts, &message)) {
        case OptionsResult::Help:
            std::fputs(OptionsHelp(), stdout);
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
        std::fprintf(stderr, "lenti3d: %s\n", error.c_str());
        std::fprintf(stderr,
                     "lenti3d: set DISPLAY to a running X server (or run on a virtual one: "
                     "xvfb-run -a lenti3d), or use --backend=headless\n");
        return 1;
    }
    if (opts.backend == plat::BackendKind::Auto && !std::getenv("DISPLAY"))
        std::fprintf(stderr, "lenti3d: DISPLAY is not set; running headless (nothing is shown)\n");
    InstallFramework();
    if (!ChooseCameras(opts)) return 2;
    frameHooks().closeCameras = [] { ORV_CloseCameras(); };
    plat::setDisplayLostHandler([] {
        // The program ends at once: cameras released, logs complete.
        if (frameHooks().closeCameras) frameHooks().closeCameras();
        if (frameHooks().closeAllLogs) frameHooks().closeAllLogs();
    });
    SetApplication(AppSetup, AppMain);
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
        std::fprintf(stderr, "lenti3d: instances are counted by the display only: %s\n",
                     why.c_str());
    UseInstanceLocks(lockDir);
    if (opts.runForSeconds > 0) StartTimedEnd(opts.runForSeconds);
    const int rc = WinMain();
    const bool unattended = !plat::interactive();
    plat::shutdown();
    // Nobody watched an unattended run: its exit code says whether it did
    // what it was asked.
    if (rc == 0 && unattended && CamerasFailed()) {
        std::fprintf(stderr, "lenti3d: the cameras could not be opened\n");
        return 1;
    }
    if (rc == 0 && g_saveFailed.load()) return 1;
    return rc;
}
