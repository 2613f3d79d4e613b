// Starting and ending the platform layer, the backend choice, and the system
// metrics.
#include "platform/system.h"

#include <time.h>

#include <cstdlib>

#include "platform/internal.h"

namespace plat {

using namespace detail;

namespace {
// Only the screen size and depth come from the backend at initialize; every other field keeps its
// default.
Metrics g_metrics;
bool g_initialized = false;
}  // namespace

// The list is built once. For Auto its order decides the choice: X11 comes first and needs a
// non-empty DISPLAY, and headless comes last with a probe that always passes, so Auto always finds
// an entry.
const std::vector<BackendEntry>& backendRegistry() {
    static const std::vector<BackendEntry> registry = {
        {BackendKind::X11, "x11",
         [] {
             const char* display = std::getenv("DISPLAY");
             return display && *display;
         },
         [](std::string* error) { return makeX11Backend(std::getenv("DISPLAY"), error); }},
        {BackendKind::Headless, "headless", [] { return true; },
         [](std::string*) { return makeHeadlessBackend(1280, 1024); }},
    };
    return registry;
}

bool initialize(BackendKind kind, std::string* error) {
    // A second call while running returns true and keeps the current backend, even when it asks
    // for a different kind.
    if (g_initialized) return true;
    const BackendEntry* chosen = nullptr;
    for (const BackendEntry& e : backendRegistry())
        if (kind == BackendKind::Auto ? e.probe() : e.kind == kind) {
            chosen = &e;
            break;
        }
    if (!chosen) {
        if (error) *error = "no such display backend";
        return false;
    }
    // When make fails it writes its reason to error (the headless maker ignores error), and
    // nothing global has changed yet.
    std::unique_ptr<Backend> b = chosen->make(error);
    if (!b) return false;
    // Metrics are reset first so that values from an earlier run do not carry over.
    g_metrics = Metrics{};
    g_metrics.screenWidth = b->screenWidth();
    g_metrics.screenHeight = b->screenHeight();
    g_metrics.screenDepth = b->screenDepth();
    {
        // backend() and interactive() read the pointer under this same mutex.
        std::lock_guard lock(state().mutex);
        state().backend = std::move(b);
    }
    registerStockClasses();
    g_initialized = true;
    return true;
}

void shutdown() {
    if (!g_initialized) return;
    std::unique_ptr<Backend> b;
    {
        std::lock_guard lock(state().mutex);
        auto& s = state();
        std::vector<uint32_t> all;
        for (auto& [id, w] : s.windows) all.push_back(id);
        // The ids are gathered before the map is cleared, so removeWindows still sees every
        // window.
        removeWindows(all);
        s.windows.clear();
        s.zorder.clear();
        s.creationOrder.clear();
        s.classes.clear();
        s.focus = s.active = s.capture = s.hover = 0;
        // A button held at shutdown must not read as held after the next start.
        s.input = InputState{};
        s.ctrl = false;
        s.shift = false;
        // The backend is moved out under the lock, and its shutdown runs after the lock is
        // released.
        b = std::move(s.backend);
    }
    threadKeyState() = 0;
    if (b) b->shutdown();
    b.reset();
    g_initialized = false;
}

bool interactive() {
    std::lock_guard lock(state().mutex);
    return state().backend && state().backend->interactive();
}

Backend* backend() {
    std::lock_guard lock(state().mutex);
    return state().backend.get();
}

// Returns the values from the last initialize, or the defaults before the first one.
const Metrics& metrics() {
    return g_metrics;
}

double performanceFrequency() {
    // The counter counts nanoseconds, so there are 1e9 ticks a second.
    return 1e9;
}

long long performanceCounter() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 2 s and 5 ns gives 2000000005.
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

}  // namespace plat
