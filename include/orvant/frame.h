// The frame's calls for application code: the frame flags, the pumps,
// clock and waits, the small utilities, and the program's entry.
#pragma once

#include <atomic>

// ---- frame flags -------------------------------------------------------------
// Each has fixed writers and readers; a change is seen at the reader's next poll.
extern std::atomic<int> startRequested;  // a run of the main function is wanted
extern std::atomic<int> running;         // the main function is executing
extern std::atomic<int> stopRequested;   // the main function is asked to return
extern std::atomic<int> exitState;       // 0 running, 1 exit requested, 2 worker finished

// ---- pumps, clock, waits -----------------------------------------------------
int PumpMessages();            // serves the calling thread's windows; returns 0
void PumpPendingMessages();    // the same without the boxes' keyboard handling
int MillisecondClock();        // milliseconds; compare readings by unsigned difference
int WaitMilliseconds(int ms);  // 0: the time passed; 1: stopRequested was seen
void PauseMessageBox(const char* text);

// ---- utilities ---------------------------------------------------------------
void SetStatusText(const char* text);  // the main window's status line, centred on column 18
// The status line's normal text: "24-bit color", the screen's colour depth.
void ShowNormalStatus();
void SplitRgb(int color, int* red, int* green, int* blue);

// An item of the program's own at the end of the main window's right-click
// menu (up to 16): chosen, `onWorker` runs on the worker thread at its
// next pump, during a run too. Returns 0, or 1 when it cannot be added.
int ORV_AddMainMenuItem(const char* label, void (*onWorker)());

// ---- the program ---------------------------------------------------------------
// What a program on the framework supplies: its set-up, run once on the
// worker thread before anything else, and its main function, run on the
// worker thread at every Start until it returns.
void AppSetup();
void AppMain();
// Optional: the program's own command-line options, added here with
// ORV_AddOption; liborvant_main calls it before the command line is read.
void AppOptions() __attribute__((weak));
// Adds --NAME (valueName nullptr) or --NAME=VALUE (also --NAME VALUE) to the
// command line and to --help. `handler` gets the value (nullptr for none)
// while the command line is read, before the display opens, and returns
// nullptr when it takes it or the reason it refuses it (the program then
// ends with that reason and status 2). Names are lower-case letters,
// digits and '-'. Returns 0, or 1 for a bad or repeated name.
int ORV_AddOption(const char* name, const char* valueName, const char* help,
                  const char* (*handler)(const char* value));
// The program's entry: reads the command line (see --help), opens the
// display or runs headless, opens the main window and runs the framework
// with `setup` and `main` until Exit. liborvant_main's main() calls it with
// AppSetup and AppMain; a program with a main() of its own calls it there.
// Returns the exit status: 0 after a normal end, 1 when the program could
// not do what it was asked, 2 for a bad command line.
int ORV_RunProgram(int argc, char** argv, void (*setup)(), void (*main)());
// A timed run (--run-for) ends, and writes its images (--save-windows),
// where the images are whole. A program whose work goes in passes says so
// in its set-up (ORV_UsePasses) and marks the end of each pass
// (ORV_EndOfPass): the run ends at the first end of a pass after the time
// (or, when none comes within 5 s, without its images). Any other program
// ends at its worker's first PumpMessages after the time, its set-up and
// the start of a run asked for.
void ORV_UsePasses();
void ORV_EndOfPass();
// The images --save-windows writes, as DIR/NAME.png. Without a call, every
// image in use is written, named after its title.
void ORV_NameSavedImage(int n, const char* name);
