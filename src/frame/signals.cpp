// SIGTERM, SIGINT and SIGHUP end the program the way Exit does: cameras
// closed, logs closed, exit code 0. The signals are blocked in every thread
// and taken by one thread with sigwait, which asks the main window for Exit
// like the Exit command; no work happens in a signal handler.
#include <signal.h>

#include <chrono>
#include <thread>

#include "frame/frame.h"

namespace {
sigset_t ExitSignals() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGHUP);
    return s;
}
}  // namespace

void InstallExitSignals() {
    const sigset_t s = ExitSignals();
    // Before any other thread exists, so that all of them inherit the mask
    // (libraries that install handlers of their own never see these).
    pthread_sigmask(SIG_BLOCK, &s, nullptr);
    std::thread([s] {
        for (;;) {
            int sig = 0;
            if (sigwait(&s, &sig) != 0) continue;
            // The main window may not be there yet (start-up) or any more
            // (the program is ending): wait a little for it, then let go.
            // Polled: its creation on the main thread tells nobody here.
            for (int i = 0; i < 400 && !plat::isWindow(frame().mainWindow); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!plat::postMessage(frame().mainWindow, plat::Msg::Command,
                                   plat::commandParam(kCmdExit)))
                std::_Exit(0);
        }
    }).detach();
}
