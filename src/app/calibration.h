// The calibration window: the exact interlacer's numbers for the screen in
// front of the person (pitch, slant, phase, views, sub-pixel and view
// order, blend), stepped while they look at a test pattern in
// "lenti-display", and saved as the screen's display profile.
//
// Worker thread, as the framework's windows. Changes made while a run is
// active take effect at the end of the pass (ApplyCalibration), at once
// otherwise.
#pragma once

#include <string>

#include "app/app.h"

// The window's class, and no window yet: the set-up calls it.
void InstallCalibration();
// Opens the window (or brings it to the front) and switches the live
// program to the exact interlacer.
void OpenCalibration();
void CloseCalibration();
bool CalibrationOpen();
// The end of a pass: changes made in the window are taken into the live
// settings; the window shows the settings in force.
void ApplyCalibration(RunState& s);

// The window's step buttons and choices, for tests: a click on each is as
// a Command with the control's id.
enum CalibrationControl : int {
    kCalPitchSteps = 110,  // 6 steps: -0.1 -0.01 -0.001 +0.001 +0.01 +0.1
    kCalSlantSteps = 120,  // the same
    kCalPhaseSteps = 130,  // -1 -0.1 -0.01 +0.01 +0.1 +1
    kCalViewsDown = 140,
    kCalViewsUp = 141,
    kCalBgr = 150,
    kCalReverse = 151,
    kCalBlend = 152,
    kCalPatternLive = 160,
    kCalPatternWhite = 161,
    kCalPatternNumbers = 162,
    kCalWhiteDown = 170,
    kCalWhiteUp = 171,
    kCalProfileName = 180,
    kCalSaveProfile = 181,
};
// Sends the window a click on control `id` (tests); false when it is closed.
bool ClickCalibration(int id);
// Types `name` into the window's profile field (tests).
bool SetCalibrationProfileName(const std::string& name);

struct DisplayProfile;
// A display profile in force: the exact interlacer with its numbers, the
// output at the panel's size (the input box's limits follow it). Views the
// live program cannot make (it makes odd numbers from 3) become the next
// odd number, said in the text window. `s`: a run is active (the images
// take the size at the end of the pass).
void ApplyDisplayProfile(const DisplayProfile& p, RunState* s);
// At the end of a pass: "lenti-display" has just gone full screen on a
// monitor that has a profile: that profile applies.
void FollowFullScreen(RunState& s);
