// Text windows: console-like output windows with wrapped, scrolling,
// coloured text, line input and log files. Up to 256, numbered 0..255.
//
// Threads: a text window belongs to the thread that opened it (the
// worker); the calls act on the current text window and are called there.
#pragma once

constexpr int kTextWindows = 256;

// 0 done. Opening an open window only selects it.
int ORV_OpenTextWindow(int n, int x, int y, int width, int height);
int ORV_CloseTextWindow(int n);
int ORV_SelectTextWindow(int n);
// Prints into the current text window (opened at a default place when none is).
void ORV_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reads one line typed into the current text window (at most 255 bytes
// and the terminating zero); serves the windows while it waits.
void ORV_InputText(char* buffer);
// Colours (0xRRGGBB) of what is printed next; a stack of 8.
void PushTextColors(int background, int text);
void PopTextColors();
// Sees every text ORV_Printf shows, with its window number (on the printing
// thread): a program's standard output when nobody watches, and tests.
using PrintTap = void (*)(int window, const char* text);
void SetPrintTap(PrintTap tap);

// Window n's log file (ORVANT<instance><n>.LOG in the start directory):
// 0 started or stopped.
int StartLog(int n);
int StopLog(int n);
