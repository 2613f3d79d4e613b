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

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "orvant/text_windows.h"
#include "platform/ui.h"

constexpr int kColourStack = 8;

// What a text window has shown, kept so that it can be scrolled back,
// wrapped again after a resize and selected with the mouse. Lines are
// logical (ended by a line feed); their rows at the window's width are
// counted, never stored, so printing costs the characters printed.
constexpr size_t kHistoryLines = 10000;
constexpr size_t kHistoryBytes = 8u << 20;
// A longer line goes on as a new one: a program printing without line
// feeds cannot make one line of the whole history.
constexpr size_t kHistoryLineChars = 16384;

struct TextSpan {
    uint32_t start;  // first character printed in these colours
    int text, back;
};
struct TextLine {
    std::u32string chars;
    std::vector<TextSpan> spans;  // in order, the first at 0
    int rows = 1;                 // display rows at the window's width
};
// A place in the history: before character `at` of line number `line`.
struct TextPos {
    uint64_t line = 0;
    size_t at = 0;
    bool operator==(const TextPos&) const = default;
    bool operator<(const TextPos& o) const { return line != o.line ? line < o.line : at < o.at; }
};
struct TextHistory {
    std::deque<TextLine> lines;  // never empty while open: the last is being printed
    uint64_t first = 0;          // number of lines.front(); lines are numbered for good
    size_t bytes = 0;
    long long rows = 0;  // display rows of all lines
    int endX = 0;        // x after the last line's last character
    // The view: the end (new output follows), or scrolled back to a row.
    bool following = true;
    uint64_t topLine = 0;
    int topRow = 0;
    long long rowsAbove = 0;  // rows of the lines before topLine
    // The mouse selection, from `anchor` (the press) to `head`.
    bool selecting = false;
    TextPos anchor, head;
    // The line being typed (its echo), drawn after the history.
    bool echoing = false;
    bool cursorShown = false;
    std::u32string echo;
    std::vector<int> echoWrapX;  // where each wrapped row of the echo wrapped
};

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
    TextHistory history;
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
// Draws the view again from the history (and the echo of a line being
// typed), and puts the cursor after it when the view is at the end.
void RedrawText(TextWindowRecord& r);
// Back to the end of the history when scrolled back; true when it moved.
bool ShowEnd(TextWindowRecord& r);
// Adds printed text to the history (the log is written apart).
void AddToHistory(TextWindowRecord& r, std::u32string_view text);
// Rows of the view: the bottom row is never used.
int ViewRows(const TextWindowRecord& r);
// The text from the selection's start to its end, lines joined by line feeds.
std::string SelectedText(const TextWindowRecord& r);

plat::LResult TextWindowProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp);
// Installs the text windows into the frame: their procedure, tables, log
// closing at exit, snapping and their window information section.
void InstallTextWindows();
