// The text windows' command line and log files.
#include <cstring>
#include <mutex>

#include "frame/frame.h"
#include "image/text_draw.h"
#include "orvant/draw.h"
#include "platform/regular_file.h"
#include "windows/text_window.h"

namespace {

// Exit closes the logs on the main thread while the worker may be printing.
std::mutex g_logMutex;

bool validOpen(int n) {
    return n >= 0 && n < kTextWindows && textWindows[n].inUse;
}

}  // namespace

std::string LogFileName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "ORVANT%d%d.LOG", frame().instanceNumber, n);
    return frame().startDirectory + name;
}

void WriteLog(int n, const char* text) {
    std::lock_guard lock(g_logMutex);
    TextWindowRecord& r = textWindows[n];
    if (r.logState != 1 || !r.logFile) return;
    std::fputs(text, r.logFile);
    std::fflush(r.logFile);  // a crash loses at most the line being printed
}

int StartLog(int n) {
    if (!validOpen(n)) return 3;
    TextWindowRecord& r = textWindows[n];
    {
        std::lock_guard lock(g_logMutex);
        if (r.logState == 1) return 1;
        if (r.logState == 2 && r.logFile) {
            r.logState = 1;
            return 0;
        }
        // The start folder may be shared: a link or FIFO planted under the
        // log's name is refused, never followed or truncated.
        const std::string name = LogFileName(n);
        std::string why;
        r.logFile = plat::openRegularFile(name, plat::RegularOpen::Create, &why);
        if (r.logFile) {
            r.logState = 1;
            return 0;
        }
        std::fprintf(stderr, "lenti3d: cannot create %s: %s\n", name.c_str(), why.c_str());
    }
    plat::messageBox(plat::Window{}, "Can't create file for LOG!", "Error", plat::kMbOk);
    return 2;
}

int StopLog(int n) {
    if (!validOpen(n)) return 2;
    std::lock_guard lock(g_logMutex);
    TextWindowRecord& r = textWindows[n];
    if (r.logState == 0) return 1;
    r.logState = 2;
    return 0;
}

namespace {
void CloseLogLocked(TextWindowRecord& r) {
    if (r.logFile) std::fclose(r.logFile);
    r.logFile = nullptr;
    r.logState = 0;
}
}  // namespace

void CloseLog(int n) {
    if (n < 0 || n >= kTextWindows) return;
    std::lock_guard lock(g_logMutex);
    CloseLogLocked(textWindows[n]);
}

// Every log, of closed windows too: none stays open past the program's end.
void CloseAllLogs() {
    std::lock_guard lock(g_logMutex);
    for (auto& r : textWindows) CloseLogLocked(r);
}

int CopyLogToClipboard(int n) {
    if (!validOpen(n)) return 4;
    std::string text;
    bool opened = false, tooLarge = false;
    {
        std::lock_guard lock(g_logMutex);
        TextWindowRecord& r = textWindows[n];
        // Everything written so far is on disk; the log itself stays open,
        // so nothing can be lost by reopening it.
        if (r.logFile) std::fflush(r.logFile);
        // Read as it was written: no link followed, and no FIFO, which
        // would block the windows' thread until someone wrote to it.
        const std::string name = LogFileName(n);
        std::string why;
        std::FILE* f = plat::openRegularFile(name, plat::RegularOpen::Read, &why);
        if (!f) std::fprintf(stderr, "lenti3d: cannot read %s: %s\n", name.c_str(), why.c_str());
        if (f) {
            opened = true;
            char buf[65536];
            size_t got;
            while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
                if (text.size() + got > plat::kClipboardMaxBytes) {
                    tooLarge = true;
                    break;
                }
                text.append(buf, got);
            }
            std::fclose(f);
        }
    }
    if (!opened) {
        PauseMessageBox("Can't open LOG file!");
        return 2;
    }
    if (tooLarge) {
        PauseMessageBox("No enough memory (copy log)");
        return 3;
    }
    return plat::setClipboardText(text) ? 0 : 1;
}

int RunCommandLine() {
    ORV_Printf("Cmd>");
    char line[516] = {};
    ORV_InputText(line);
    const std::string cmd = line;
    if (cmd == "exit") {
        plat::postMessage(frame().mainWindow, plat::Msg::KeyDown, plat::WParam(plat::key::Escape));
    } else if (cmd == "start") {
        plat::postMessage(frame().mainWindow, plat::Msg::KeyDown, plat::WParam('S'));
    } else if (cmd == "help") {
        ORV_Printf("Command list:exit help start ver color\n");
    } else if (cmd == "ver") {
        if (validOpen(currentTextWindow))
            plat::postMessage(textWindows[currentTextWindow].window, plat::Msg::Command,
                              plat::commandParam(1020));
    } else if (cmd == "color") {
        ORV_Printf("Red  :%3d\n", (drawingColour >> 16) & 0xFF);
        ORV_Printf("Green:%3d\n", (drawingColour >> 8) & 0xFF);
        ORV_Printf("Blue :%3d\n", drawingColour & 0xFF);
        ORV_Printf("orv_tttc=%06x\n", orv_tttc);
        ORV_Printf("orv_tc=%06x\n", orv_tc);
    } else {
        ORV_Printf("Invalid command\n");
        return 1;
    }
    return 0;
}
