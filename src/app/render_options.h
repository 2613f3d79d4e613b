#pragma once
// lenti3d-render's command line: the options as a table filling one job
// (render_options.cpp), the job's checks that say the first refusal with
// its option's name (render_checks.cpp), and the runners that carry a
// checked job out, one per mode (render_modes.cpp).
#include <set>
#include <string>
#include <vector>

#include "app/print_sheet.h"
#include "pipeline/depth.h"
#include "pipeline/exact_interlacer.h"
#include "pipeline/pipeline.h"

// What a run makes, from what; each has its runner.
enum class RenderMode { StereoPair, PictureDepth, ViewPictures, Strip, Print, PitchTest };

// Everything one run does, as the options give it and the checks complete it.
struct RenderJob {
    // Sources and outputs.
    std::string left, right, image, depthIn, out, depthOut, viewsOut, workOut, depthViewOut;
    std::vector<std::string> viewImages;
    std::string strip, profileName;
    // The pass.
    std::string interlacer = "stable";
    DepthMethod depthMethod = DepthMethod::Bt;
    bool depthSmooth = false, swap = false, bands = false;
    int W = 800, H = 480, views = 9, shift = 80, bench = 0;
    double P = 17.357;
    // The exact interlacer's screen.
    double slant = 1.0, phase = 0.0;
    bool bgr = false, reverseViews = false, blend = false, viewsGiven = false;
    std::vector<std::string> exactOptions;  // given, in order: refused without exact
    // Print mode (--dpi): the sheet in printer pixels.
    double dpi = 0, lpi = 0, lpiOffset = 0, marks = 0;
    std::string sizeText, lenses = "vertical", pitchTest;
    int pngLevel = 1;
    std::string compression = "none";  // TIFF outputs'
    // What was given on the command line: a profile fills in the rest.
    std::set<std::string> given;
    // A setter's refusal said as it is (not "needs ..., not V").
    std::string refusal;

    // Completed by CheckRenderJob.
    RenderMode mode = RenderMode::StereoPair;
    bool printMode = false, exact = false, pair = false, fromFiles = false;
    LentiParams params;
    PrintLayout layout;  // prints and pitch tests
    PitchTestSheet pitchSheet;
};

// Reads the command line into *job. -1 when the run goes on; else the exit
// code, with --help, --version or the refusal already written.
int ParseRenderOptions(int argc, char** argv, RenderJob* job);
// Checks the job and completes it (a profile's screen, a print's size, the
// pass's parameters): "" when it can run, else the first refusal.
std::string CheckRenderJob(RenderJob* job);

// The coder that writes an output, from its extension; empty when none does.
std::string CoderOf(const std::string& path);
extern const char* const kOutputFormats;
PrintFile PrintFileOf(const RenderJob& job);

// "lenti3d-render: MSG" on stderr; the refusals' exit code, 2.
int Fail(const std::string& msg);

// Starts what a checked job's mode needs and runs its runner: the exit code.
int RunRenderJob(const RenderJob& job, const char* program);
// The runners: each carries out a checked job and returns the exit code.
int RunPitchTest(const RenderJob& job);
int RunViewFiles(const RenderJob& job);      // --view-image pictures or a --strip
int RunComputedViews(const RenderJob& job);  // a stereo pair, or a picture and its depth
int RunPrint(const RenderJob& job);          // --dpi: a print of either
