// Starting and ending the platform layer, the backend choice, and the
// system metrics the window code sizes itself by.
#pragma once

#include <string>
#include <vector>

#include "platform/backend.h"  // BackendKind

namespace plat {

struct Metrics {
    int captionHeight = 20;
    int frameWidth = 4;  // sizing frame
    int menuHeight = 20;
    int minWindowWidth = 112;
    int minWindowHeight = 27;
    int screenWidth = 1280;
    int screenHeight = 1024;
    int screenDepth = 32;
    // The full-screen client area: the screen less one caption height.
    int fullScreenWidth() const { return screenWidth; }
    int fullScreenHeight() const { return screenHeight - captionHeight; }
};

// Starts the window manager on a backend: Auto takes X11 when DISPLAY is
// set, else headless. Returns false with a reason when X11 was asked for
// and cannot be opened. Safe to call again after shutdown().
bool initialize(BackendKind kind, std::string* error);
void shutdown();
Backend* backend();
// A person sees the windows and can answer them (false headless).
bool interactive();
const Metrics& metrics();

// The running backend's monitors with their identities (backend.h:
// MonitorInfo); empty before initialize(). Any thread.
std::vector<MonitorInfo> monitorList();
// The identity of the monitor holding a screen point (a window's centre),
// of the nearest one when no monitor does (as monitorOf in window.h
// decides); "" before initialize(). Any thread.
std::string monitorIdentityAt(Point p);

// Monotonic clock.
double performanceFrequency();  // ticks per second
long long performanceCounter();

}  // namespace plat
