// Message pumps, the millisecond clock and the waits.
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "frame/code_owner.h"
#include "frame/frame.h"
#include "platform/system.h"

namespace {
std::atomic<void (*)()> g_workerCall{nullptr};
}

bool PostToWorker(void (*fn)()) {
    void (*none)() = nullptr;
    if (!fn || !g_workerCall.compare_exchange_strong(none, fn, std::memory_order_acq_rel))
        return false;
    WakeWorker();
    return true;
}

int PumpMessages() {
    if (OnWorkerThread()) {
        if (auto fn = g_workerCall.exchange(nullptr, std::memory_order_acq_rel)) {
            // The program's own menu items.
            CodeOwnerScope program(true);
            fn();
        }
        if (frameHooks().workerPump) frameHooks().workerPump();
    }
    // What the windows do for the person, even inside the program's loop.
    CodeOwnerScope person(false);
    // The input box and button box are dialogs: Tab, Enter and Esc first.
    while (plat::pumpOne() != plat::PumpStep::Empty) {
    }
    return 0;
}

void PumpPendingMessages() {
    plat::Message m;
    while (plat::peekMessage(m, true)) plat::dispatchMessage(m);
}

int MillisecondClock() {
    const double ms = double(plat::performanceCounter()) * frame().millisecondScale;
    return int(uint32_t(uint64_t(int64_t(ms))));
}

int WaitMilliseconds(int ms) {
    const long long t0 = plat::performanceCounter();
    const double scale = frame().millisecondScale;
    auto elapsed = [&] { return int64_t(double(plat::performanceCounter() - t0) * scale + 0.5); };
    while (elapsed() < ms) {
        PumpMessages();
        if (stopRequested != 0) return 1;
        // Asleep until a message, a stop request (its writer wakes the
        // worker) or the rest of the time; in slices, so that a stop written
        // without a wake (or a wait on another thread) is still seen soon.
        const int64_t left = ms - elapsed();
        if (left > 0) plat::waitMessage(int(std::min<int64_t>(left, 50)));
    }
    return 0;
}

void PauseMessageBox(const char* text) {
    plat::messageBox(plat::Window{}, text ? text : "", "Pause", plat::kMbOk);
}
