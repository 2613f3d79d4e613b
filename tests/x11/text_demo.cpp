// A text window with a long history for the text history test, driven by
// commands on standard input (one a line); the worker that owns the window
// does them and answers on standard output:
//   print N PREFIX  ->  "printed N"     prints N lines "PREFIX 00000" ...
//   state           ->  "state following=0|1 lines=L top=TEXT next=TEXT
//                        client=X,Y cell=W,H size=W,H"
//                       top and next: the lines on the view's first two rows
//                       (lines of one row each), "-" for none
//   quit
// At start it prints 20,000 lines "line 00000" ... and "ready".
#include <atomic>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "frame/frame.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "windows/install.h"
#include "windows/text_window.h"

namespace {

std::mutex g_mutex;
std::deque<std::string> g_commands;

void Say(const std::string& s) {
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
}

std::string LineText(const TextHistory& h, long long index) {
    if (index < 0 || index >= (long long)h.lines.size()) return "-";
    const std::string t = plat::encodeUtf8(h.lines[size_t(index)].chars);
    return t.empty() ? "-" : t;
}

void State(const TextWindowRecord& r) {
    const TextHistory& h = r.history;
    const long long top = h.following
                              ? std::max<long long>(0, (long long)h.lines.size() - ViewRows(r))
                              : (long long)(h.topLine - h.first);
    const plat::Point c = plat::clientToScreen(r.window, {0, 0});
    char line[512];
    std::snprintf(line, sizeof line,
                  "state following=%d lines=%zu top=%s next=%s client=%d,%d cell=%d,%d size=%d,%d",
                  h.following ? 1 : 0, h.lines.size(), LineText(h, top).c_str(),
                  LineText(h, top + 1).c_str(), c.x, c.y, r.charWidth, r.lineHeight, r.clientWidth,
                  r.clientHeight);
    Say(line);
}

void Setup() {
    startRequested = 1;
}

void Main() {
    ORV_OpenTextWindow(1, 200, 150, 480, 300);
    for (int i = 0; i < 20000; ++i) ORV_Printf("line %05d\n", i);
    Say("ready");
    while (WaitMilliseconds(20) == 0 && exitState == 0) {
        std::string cmd;
        {
            std::lock_guard lock(g_mutex);
            if (g_commands.empty()) continue;
            cmd = g_commands.front();
            g_commands.pop_front();
        }
        TextWindowRecord& r = textWindows[1];
        if (cmd == "quit") {
            // As a person ends it: X on the main window.
            plat::postMessage(frame().mainWindow, plat::Msg::KeyDown, plat::WParam('X'));
            continue;
        }
        if (cmd == "state") {
            State(r);
        } else if (cmd.rfind("print ", 0) == 0) {
            const size_t space = cmd.find(' ', 6);
            const int n = std::stoi(cmd.substr(6, space - 6));
            const std::string prefix = space == std::string::npos ? "new" : cmd.substr(space + 1);
            for (int i = 0; i < n; ++i) ORV_Printf("%s %05d\n", prefix.c_str(), i);
            Say("printed " + std::to_string(n));
        }
    }
}

}  // namespace

int main() {
    std::string err;
    if (!plat::initialize(plat::BackendKind::X11, &err)) {
        std::fprintf(stderr, "text_demo: %s\n", err.c_str());
        return 1;
    }
    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::lock_guard lock(g_mutex);
            g_commands.push_back(line);
        }
        std::lock_guard lock(g_mutex);
        g_commands.push_back("quit");
    }).detach();
    InstallFramework();
    SetApplication(Setup, Main);
    const int rc = WinMain();
    Say("bye");
    plat::shutdown();
    return rc;
}
