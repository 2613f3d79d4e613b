// The command-line options of every program on the framework. They
// configure the platform layer (display backend, camera source) and a
// timed end; the framework and the application keep their fixed defaults.
#pragma once

#include <string>

#include "platform/system.h"

struct ProgramOptions {
    plat::BackendKind backend = plat::BackendKind::Auto;
    std::string cameras = "auto";     // auto | v4l2 | demo | files
    std::string leftFile, rightFile;  // cameras == "files"
    int runForSeconds = 0;            // > 0: end as Exit does after that long
    std::string saveDirectory;        // at that end: the run's main images as PNG files there
    int pictureBudgetMb = 0;          // > 0: the budget for pictures (picture_budget.h), set
                                      // when the options are taken
};

enum class OptionsResult { Run, Help, Version, Error };

// On Error, `message` holds one line for stderr.
OptionsResult ParseOptions(int argc, char** argv, ProgramOptions* out, std::string* message);
// The --help text for the program called `program`.
std::string OptionsHelp(const std::string& program);
// The program's name as started (argv[0] without its folder): the prefix
// of its messages.
std::string ProgramName(int argc, char** argv);
ProgramOptions& programOptions();
// A value as a refusal shows it: quoted where it has spaces or quotes,
// control characters escaped (\x1b), a long one cut.
std::string ShownOptionValue(const std::string& value);
