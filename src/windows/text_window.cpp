// Text windows and formatted output. Text is drawn into an off-screen
// bitmap in runs (one text call per line piece) and the window only copies
// that bitmap when it paints, so printing never waits for the screen.
#include "windows/text_window.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <thread>

#include "frame/frame.h"
#include "platform/font.h"
#include "windows/image_tools.h"

TextWindowRecord textWindows[kTextWindows];
int currentTextWindow = 0;

namespace {

constexpr unsigned kTextStyle =
    plat::kVisible | plat::kCaption | plat::kCloseBox | plat::kSizingBorder;

enum TextCommand : int {
    kCmdDestroy = 1006,
    kCmdAbout = 1020,
    kCmdStartLog = 1024,
    kCmdStopLog = 1025,
    kCmdCommand = 1029,
    kCmdCopyLog = 1030,
    kCmdInfo = 1045,
    kCmdSelect = 1069,
};

bool validOpen(int n) {
    return n >= 0 && n < kTextWindows && textWindows[n].inUse;
}

int recordOf(plat::Window w) {
    for (int i = 0; i < kTextWindows; ++i)
        if (textWindows[i].inUse && textWindows[i].window == w) return i;
    return -1;
}

// A fresh bitmap of the client size, cleared to black, the fixed font selected.
void MakeBitmap(TextWindowRecord& r) {
    r.bitmap = plat::Surface::create(std::max(1, r.clientWidth), std::max(1, r.clientHeight), 32);
    r.memoryDc = plat::Dc(r.bitmap.get());
    r.memoryDc.font = plat::oemFixedFont();
    r.memoryDc.brush = 0x000000;
    r.memoryDc.bkMode = plat::BkMode::Opaque;
    r.memoryDc.textColor = uint32_t(r.textColour);
    r.memoryDc.bkColor = uint32_t(r.backColour);
    const plat::TextMetrics& tm = r.memoryDc.font->metrics();
    r.charWidth = std::max(1, tm.aveCharWidth);
    r.lineHeight = std::max(1, tm.height);
    r.cursorX = r.cursorY = 0;
}

void SetColours(TextWindowRecord& r, int back, int text) {
    r.backColour = back;
    r.textColour = text;
    r.memoryDc.textColor = uint32_t(text);
    r.memoryDc.bkColor = uint32_t(back);
}

void InvalidateCells(TextWindowRecord& r, int x, int y, int width) {
    const plat::Rect cells = plat::Rect::xywh(x, y, width, r.lineHeight);
    plat::invalidate(r.window, &cells, false);
}

// Starts a new line: down one line, back to column 0, scrolled if needed.
void NewLine(TextWindowRecord& r) {
    r.cursorY += r.lineHeight;
    r.cursorX = 0;
    ScrollIfNeeded(r);
}

void ShowContextMenu(int n, plat::Point screen) {
    const TextWindowRecord& r = textWindows[n];
    auto menu = plat::Menu::create();
    char copy[64];
    std::snprintf(copy, sizeof copy, "&Copy ORVANT%d%d.LOG\tCtrl+C", frame().instanceNumber, n);
    InsertMenuItemAnsi(*menu, 0, currentTextWindow == n ? plat::kMenuChecked : plat::kMenuEnabled,
                       kCmdSelect, "&Select\tCtrl+S");
    InsertMenuItemAnsi(*menu, 1, plat::kMenuEnabled, kCmdInfo, "&Window Info.\tCtrl+W");
    InsertMenuItemAnsi(*menu, 2, plat::kMenuEnabled, kCmdCommand, "Command");
    InsertMenuSeparator(*menu, 3);
    InsertMenuItemAnsi(*menu, 4, r.logState == 1 ? plat::kMenuChecked : plat::kMenuEnabled,
                       kCmdStartLog, "Start Log");
    InsertMenuItemAnsi(*menu, 5, r.logState == 2 ? plat::kMenuChecked : plat::kMenuEnabled,
                       kCmdStopLog, "Stop Log");
    InsertMenuItemAnsi(*menu, 6, plat::kMenuEnabled, kCmdCopyLog, copy);
    InsertMenuSeparator(*menu, 7);
    InsertMenuItemAnsi(*menu, 8, plat::kMenuEnabled, kCmdAbout, "&About ORVANT\tCtrl+A");
    InsertMenuSeparator(*menu, 9);
    InsertMenuItemAnsi(*menu, 10, plat::kMenuEnabled, kCmdDestroy, "&Destroy\tCtrl+Q");
    plat::trackPopupMenu(*menu, screen, r.window);
}

void OnCommand(int n, int id) {
    switch (id) {
        case kCmdDestroy:
            ORV_CloseTextWindow(n);
            break;
        case kCmdAbout:
            currentTextWindow = n;
            PushTextColors(0x505050, 0x50FF50);
            ORV_Printf("%s\n", kFrameworkBanner);
            PopTextColors();
            break;
        case kCmdStartLog:
            StartLog(n);
            break;
        case kCmdStopLog:
            StopLog(n);
            break;
        case kCmdCommand:
            RunCommandLine();
            break;
        case kCmdCopyLog:
            CopyLogToClipboard(n);
            break;
        case kCmdInfo:
            currentTextWindow = n;
            ReportWindowInformation();
            break;
        case kCmdSelect:
            ORV_SelectTextWindow(n);
            break;
        default:
            break;
    }
}

void OnKey(int n, int key) {
    const plat::Window w = textWindows[n].window;
    const bool ctrl = plat::ctrlHeld();
    if (inputPending != 0) {
        // While a line is read only recall and paste act. Their characters
        // are queued now, in order with the keys typed around them.
        if (key == plat::key::Up)
            QueueRecall();
        else if (ctrl && key == 'V')
            QueuePaste();
        return;
    }
    if (ctrl) {
        const int cmd = key == 'A'   ? kCmdAbout
                        : key == 'C' ? kCmdCopyLog
                        : key == 'Q' ? kCmdDestroy
                        : key == 'S' ? kCmdSelect
                        : key == 'W' ? kCmdInfo
                                     : 0;
        if (cmd) plat::postMessage(w, plat::Msg::Command, plat::commandParam(cmd));
        return;
    }
    if (key == 'X' || key == plat::key::Escape || key == 'S' || key == 'C') {
        plat::postMessage(frame().mainWindow, plat::Msg::KeyDown, plat::WParam(key));
    } else if (key == plat::key::Space) {
        currentTextWindow = n;
        RunCommandLine();
    }
}

}  // namespace

bool ScrollIfNeeded(TextWindowRecord& r) {
    if (r.cursorY + r.lineHeight < r.clientHeight) return false;
    plat::Dc& dc = r.memoryDc;
    if (r.cursorY - r.lineHeight > 0)
        copyBlock(dc, 0, 0, r.clientWidth, r.cursorY - r.lineHeight, dc, 0, r.lineHeight);
    r.cursorY -= r.lineHeight;
    // Cleared with the black brush, down past the bottom edge.
    plat::fillRect(dc, plat::Rect::xywh(0, r.cursorY, r.clientWidth, r.cursorY + r.lineHeight),
                   0x000000);
    return true;
}

void DrawCells(TextWindowRecord& r, int x, int y, std::u32string_view text) {
    plat::textOut(r.memoryDc, x, y, text);
    int cells = 0;
    for (char32_t c : text) cells += plat::cellWidth(c);
    InvalidateCells(r, x, y, cells * r.charWidth);
}

int ORV_OpenTextWindow(int n, int x, int y, int width, int height) {
    if (n < 0 || n >= kTextWindows) return 1;  // no such record: refused like an open one
    TextWindowRecord& r = textWindows[n];
    if (r.inUse) {
        plat::setForegroundWindow(r.window);
        currentTextWindow = n;
        return 1;
    }
    if (width < 0) width = 400;
    if (height < 0) height = 300;
    // Bounded: the bitmap is allocated at this size.
    width = std::clamp(width, 1, 16000);
    height = std::clamp(height, 1, 16000);
    r.clientWidth = width;
    r.clientHeight = height;
    currentTextWindow = n;
    r.textColour = 0xFFFFFF;
    r.backColour = 0x000000;
    const plat::Rect outer = plat::adjustWindowRect({0, 0, width, height}, kTextStyle, false);
    char title[32];
    std::snprintf(title, sizeof title, "TextWindow %d", n);
    MakeBitmap(r);
    plat::CreateParams p;
    p.className = "orv_twi";
    p.title = title;
    p.style = kTextStyle;
    p.x = x < 0 ? plat::kDefaultPosition : x;
    p.y = y < 0 ? plat::kDefaultPosition : y;
    p.width = outer.width();
    p.height = outer.height();
    p.parent = frame().mainWindow;
    r.window = plat::createWindow(p);
    if (!r.window) {
        r.bitmap.reset();
        return 1;
    }
    r.windowDc = plat::windowDc(r.window);
    SetColours(r, 0x000000, 0xFFFFFF);
    for (int i = 0; i < kColourStack; ++i) {
        r.textColourStack[i] = r.textColour;
        r.backColourStack[i] = r.backColour;
    }
    r.inUse = 1;
    CollectSnapEdges();
    r.logState = 0;
    r.logFile = nullptr;
    plat::invalidate(r.window, nullptr, false);
    plat::setForegroundWindow(r.window);
    return 0;
}

int ORV_CloseTextWindow(int n) {
    if (!validOpen(n)) return 1;
    TextWindowRecord& r = textWindows[n];
    r.inUse = 0;
    if (currentTextWindow == n)
        for (int i = 0; i < kTextWindows; ++i)
            if (textWindows[i].inUse) {
                currentTextWindow = i;
                break;
            }
    if (inputPending == n + 1) inputPending = 0;
    // A closed window prints nothing more: its log is complete, and a
    // window opened under this number later starts a log of its own.
    CloseLog(n);
    const plat::Window w = r.window;
    r.window = {};
    r.windowDc = {};
    r.memoryDc = {};
    r.bitmap.reset();
    plat::destroyWindow(w);
    CollectSnapEdges();
    return 0;
}

int ORV_SelectTextWindow(int n) {
    if (!validOpen(n)) return 1;
    currentTextWindow = n;
    return 0;
}

void EnsureTextWindow() {
    if (validOpen(currentTextWindow)) {
        plat::setForegroundWindow(textWindows[currentTextWindow].window);
        return;
    }
    const plat::Metrics& m = plat::metrics();
    ORV_OpenTextWindow(0, m.fullScreenWidth() / 2 - 200, m.fullScreenHeight() / 2 - 150, 400, 300);
}

void PushTextColors(int background, int text) {
    if (!validOpen(currentTextWindow)) return;
    TextWindowRecord& r = textWindows[currentTextWindow];
    for (int i = kColourStack - 1; i > 0; --i) {
        r.textColourStack[i] = r.textColourStack[i - 1];
        r.backColourStack[i] = r.backColourStack[i - 1];
    }
    r.textColourStack[0] = r.textColour;
    r.backColourStack[0] = r.backColour;
    SetColours(r, background, text);
}

void PopTextColors() {
    if (!validOpen(currentTextWindow)) return;
    TextWindowRecord& r = textWindows[currentTextWindow];
    const int text = r.textColourStack[0], back = r.backColourStack[0];
    for (int i = 0; i < kColourStack - 1; ++i) {
        r.textColourStack[i] = r.textColourStack[i + 1];
        r.backColourStack[i] = r.backColourStack[i + 1];
    }
    SetColours(r, back, text);
}

namespace {
std::atomic<PrintTap> g_printTap{nullptr};
}

void SetPrintTap(PrintTap tap) {
    g_printTap.store(tap, std::memory_order_release);
}

namespace {
// Draws printed text into window n's bitmap, on the window's thread.
void PrintText(int n, const char* text) {
    TextWindowRecord& r = textWindows[n];
    WriteLog(n, text);
    if (auto tap = g_printTap.load(std::memory_order_acquire)) tap(n, text);
    const std::u32string u = plat::decodeUtf8(text);
    std::u32string run;
    int runX = r.cursorX, x = r.cursorX;
    auto flush = [&] {
        if (!run.empty()) plat::textOut(r.memoryDc, runX, r.cursorY, std::u32string_view(run));
        run.clear();
    };
    for (char32_t c : u) {
        if (c == U'\n') {
            flush();
            NewLine(r);
            runX = x = 0;
            continue;
        }
        const int w = plat::cellWidth(c) * r.charWidth;
        if (x + w > r.clientWidth && x > 0) {
            flush();
            NewLine(r);
            runX = x = 0;
        }
        run.push_back(c);
        x += w;
    }
    flush();
    r.cursorX = x;
    plat::invalidate(r.window, nullptr, false);
}
}  // namespace

void ORV_Printf(const char* format, ...) {
    const int n = currentTextWindow;
    if (!validOpen(n) || !format) return;
    char text[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);  // longer output is cut at 4,095 bytes
    va_end(ap);
    if (std::this_thread::get_id() == frame().mainThread) {
        // The main window's dialogues: the window's own thread draws. No
        // pumping here: the main thread's caller serves its own messages.
        plat::sendMessage(textWindows[n].window, kMsgForeignPrint, 0, plat::LParam(text));
        return;
    }
    PrintText(n, text);
    PumpMessages();
}

plat::LResult TextWindowProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp) {
    using plat::Msg;
    const int n = recordOf(w);
    if (n < 0) {
        // Before the record is set up (or after it is gone): paint nothing.
        if (m == Msg::Paint) {
            plat::PaintContext pc = plat::beginPaint(w);
            plat::endPaint(w, pc);
            return 0;
        }
        if (m == Msg::Close) return 0;
        return plat::defaultWindowProc(w, m, wp, lp);
    }
    TextWindowRecord& r = textWindows[n];
    if (m == kMsgForeignPrint) {
        PrintText(n, reinterpret_cast<const char*>(lp));
        return 1;
    }
    if (m == kMsgForeignEdit) return ServeForeignEdit(lp);
    if (HandleWindowGeometry(w, m, lp, false)) return 0;
    switch (m) {
        case Msg::Size: {
            const plat::Point s = plat::paramPoint(lp);
            r.clientWidth = std::max(1, s.x);
            r.clientHeight = std::max(1, s.y);
            const int text = r.textColour, back = r.backColour;
            MakeBitmap(r);  // the old text is lost
            SetColours(r, back, text);
            r.windowDc = plat::windowDc(w);
            CollectSnapEdges();
            plat::invalidate(w, nullptr, false);
            return 0;
        }
        case Msg::Paint: {
            plat::PaintContext pc = plat::beginPaint(w);
            if (r.bitmap)
                copyBlock(pc.dc, pc.area.left, pc.area.top, pc.area.width(), pc.area.height(),
                          r.memoryDc, pc.area.left, pc.area.top);
            plat::endPaint(w, pc);
            return 0;
        }
        case Msg::KeyDown:
            OnKey(n, int(wp));
            return 0;
        case Msg::Char:
            if (inputPending != 0 && !plat::ctrlHeld()) KeyQueuePut(char32_t(wp));
            return 0;
        case Msg::Command:
            OnCommand(n, plat::commandId(wp));
            return 0;
        case Msg::Close:
            ORV_CloseTextWindow(n);
            return 0;
        case Msg::RButtonDown:
            // Not while a line is typed, nor while an image tool waits for a click.
            if (inputPending == 0 && toolActive == 0)
                ShowContextMenu(n, plat::clientToScreen(w, plat::paramPoint(lp)));
            return 0;
        default:
            return plat::defaultWindowProc(w, m, wp, lp);
    }
}

namespace {
void InitTextTables() {
    for (auto& r : textWindows) r = TextWindowRecord{};
    currentTextWindow = 0;
    KeyQueueClear();
}
}  // namespace

void InstallTextWindows() {
    FrameHooks& h = frameHooks();
    AddFrameworkClass({"orv_twi", TextWindowProc, plat::kClassOwnDc, 0x000000});
    h.closeAllLogs = CloseAllLogs;
    AddTableInitialiser(InitTextTables);
    AddSnapSource([](std::vector<plat::Window>& out) {
        for (const auto& r : textWindows)
            if (r.inUse) out.push_back(r.window);
    });
    AddWindowInfoSection([](WindowInfoOutput& out) {
        PrintColoured(0x00FF00, "[Text Window]\n");
        out.source += "\t// [Text Window]\n";
        for (int k = 0; k < kTextWindows; ++k) {
            const TextWindowRecord& r = textWindows[k];
            if (!r.inUse) continue;
            const plat::Rect wr = plat::windowRect(r.window);
            ORV_Printf(" %d X:%d Y:%d W:%d H:%d\n", k, wr.left, wr.top, r.clientWidth,
                       r.clientHeight);
            char line[512];
            std::snprintf(line, sizeof line, "\tORV_OpenTextWindow(%d,%d,%d,%d,%d);\n", k, wr.left,
                          wr.top, r.clientWidth, r.clientHeight);
            out.source += line;
        }
    });
}
