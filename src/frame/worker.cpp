// The worker thread: runs the application's set-up once, then an idle round
// that pumps its windows, carries out GUI requests and starts the main
// function when asked.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "frame/frame.h"

std::atomic<int> startRequested{0};
std::atomic<int> running{0};
std::atomic<int> stopRequested{0};
std::atomic<int> exitState{0};
std::atomic<int> inputPending{0};

void RunApplicationSetup();
void RunApplicationMain();

namespace {
std::atomic<bool> g_workerActive{false};
std::atomic<std::thread::id> g_workerId{};
// Announces the worker's end to a thread waiting for it (Exit).
std::mutex g_endMutex;
std::condition_variable g_ended;
std::mutex g_wakerMutex;
std::function<void()> g_workerWaker;  // the worker's, while it runs
// The idle round's longest sleep: what a wake that nobody sent costs at most.
constexpr int kIdleWaitMs = 100;

void AcceptDrops(bool accept) {
    if (frameHooks().acceptDrops) frameHooks().acceptDrops(accept);
}
}  // namespace

void WakeWorker() {
    std::lock_guard lock(g_wakerMutex);
    if (g_workerWaker) g_workerWaker();
}

bool WorkerThreadActive() {
    return g_workerActive.load(std::memory_order_acquire);
}

bool OnWorkerThread() {
    return g_workerId.load(std::memory_order_acquire) == std::this_thread::get_id();
}

bool WaitForWorkerEnd(int ms) {
    std::unique_lock lock(g_endMutex);
    return g_ended.wait_for(lock, std::chrono::milliseconds(ms),
                            [] { return !WorkerThreadActive(); });
}

std::thread StartWorkerThread() {
    // Active from its creation, not from when it first runs: an Exit in
    // between must wait for it rather than close the cameras itself.
    g_workerActive.store(true, std::memory_order_release);
    return std::thread([] { WorkerThreadProc(); });
}

int WorkerThreadProc() {
    g_workerId.store(std::this_thread::get_id(), std::memory_order_release);
    {
        std::lock_guard lock(g_wakerMutex);
        g_workerWaker = plat::threadWaker();
    }
    RunApplicationSetup();
    CollectSnapEdges();
    while (exitState == 0) {
        // Asleep until a message, a request (Start, Exit, a GUI request: their
        // writers wake this thread) or the bound.
        plat::waitMessage(kIdleWaitMs);
        PumpMessages();
        if (guiRequest().code.load(std::memory_order_acquire) != 0) ExecuteGuiRequest();
        if (startRequested != 0 && running == 0) {
            AcceptDrops(false);
            running = 1;
            startRequested = 0;
            stopRequested = 0;
            // Exit writes exitState before stopRequested: seen here, it came
            // while the run was being started, and a run begun now would
            // never be asked to stop.
            if (exitState != 0) break;
            RunApplicationMain();
            if (exitState != 0) break;
            running = 0;
            stopRequested = 0;
            AcceptDrops(true);
        }
    }
    if (frameHooks().closeCameras) frameHooks().closeCameras();
    exitState = 2;
    PumpMessages();
    // The thread's windows go with it.
    {
        std::lock_guard lock(g_wakerMutex);
        g_workerWaker = nullptr;
    }
    plat::endThread();
    g_workerId.store(std::thread::id{}, std::memory_order_release);
    {
        std::lock_guard lock(g_endMutex);
        g_workerActive.store(false, std::memory_order_release);
    }
    g_ended.notify_all();
    return 0;
}
