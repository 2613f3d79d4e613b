// Text windows: console-like output windows with wrapped, scrolling,
// coloured text in the fixed-cell terminal font, line input, a small command
// line and log files. Start reading at ORV_Printf (text_window.cpp).
//
// Threads: a text window belongs to the thread that opened it (the worker);
// ORV_Printf, ORV_InputText and the colour stack act on the current text
// window and are called on that thread. The main window's dialogues also
// print and read lines from the main thread: there ORV_Printf and
// ORV_InputText have the window's thread draw (a blocking send), and the
// typed keys reach the reader through the key queue.
#pragma once

#include <cstdio>
#include <string>

#include "orvant/text_windows.h"
#include "platform/ui.h"

constexpr int kColourStack = 8;

struct TextWindowRecord {
    int inUse = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    int cursorX = 0;
    int cursorY = 0;
    int charWidth = 8;
    int lineHeight = 14;
    int textColour = 0xFFFFFF;
    int backColour = 0x000000;
    int textColourStack[kColourStack] = {};
    int backColourStack[kColourStack] = {};
    plat::Window window;
    plat::Dc memoryDc;  // draws into `bitmap`
    plat::Dc windowDc;
    std::unique_ptr<plat::Surface> bitmap;  // clientWidth x clientHeight
    int logState = 0;                       // 0 none, 1 logging, 2 paused
    std::FILE* logFile = nullptr;
};

extern TextWindowRecord textWindows[kTextWindows];
extern int currentTextWindow;

void EnsureTextWindow();

// Line input (text_input.cpp).
// What the main thread has a text window's thread do: print a text
// (lParam: the text), one step of a line's echo (lParam: the step).
constexpr plat::Msg kMsgForeignPrint = plat::Msg(int(plat::Msg::User) + 1);
constexpr plat::Msg kMsgForeignEdit = plat::Msg(int(plat::Msg::User) + 2);
plat::LResult ServeForeignEdit(plat::LParam lp);
// The key queue the text windows fill while input is pending: one producer
// (the windows' thread), one consumer (the reader), characters in order.
bool KeyQueuePut(char32_t c);
char32_t KeyQueueTake();  // 0 when empty
void KeyQueueClear();
// Up and Ctrl+V while a line is read: the last line entered, or the
// clipboard's first line (control characters but Tab left out), as if typed.
void QueueRecall();
void QueuePaste();

// Command line and logs (command_line.cpp).
int RunCommandLine();
// Closes window n's log (the window is being closed); logState becomes 0.
void CloseLog(int n);
// Closes every log, whether its window is open or not.
void CloseAllLogs();
int CopyLogToClipboard(int n);
std::string LogFileName(int n);
// Writes printed text to window n's log when it is logging, flushed at once
// so a crash loses nothing already printed.
void WriteLog(int n, const char* text);

// Window information (window_info.cpp). Each kind of framework window adds
// its report lines and source lines through a section, in order.
struct WindowInfoOutput {
    std::string source;  // lines of source that recreate the layout
};
using WindowInfoSection = void (*)(WindowInfoOutput& out);
void AddWindowInfoSection(WindowInfoSection section);
void ReportWindowInformation();
// Prints with the given colours pushed (black background unless given).
void PrintColoured(int text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Scrolls window n by one line when the cursor has reached the bottom
// line; true when it did.
bool ScrollIfNeeded(TextWindowRecord& r);
// Draws text at a position of window n's bitmap in its colours and
// invalidates those cells.
void DrawCells(TextWindowRecord& r, int x, int y, std::u32string_view text);

plat::LResult TextWindowProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp);
// Installs the text windows into the frame: their procedure, tables, log
// closing at exit, snapping and their window information section.
void InstallTextWindows();
