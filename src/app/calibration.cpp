/*
 * Runs the calibration window. Its buttons and check boxes edit a Wanted copy of the lens
 * settings, the view count, the panel flags, the test pattern and the white view. Changed clamps
 * that copy and marks it changed, and Take writes it into the live settings with the exact
 * interlacer on. Between runs Take happens at once; during a run ApplyCalibration does it from the
 * pass, or else copies pitch and views changed elsewhere back into the window. The numbers can be
 * saved as the profile of the monitor showing "lenti-display", and FollowFullScreen applies a
 * stored profile when that window goes full screen.
 */
#include "app/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/display_profile.h"
#include "app/live_pipeline.h"
#include "frame/frame.h"
#include "image/image_table.h"
#include "orvant/orvant.h"
#include "pipeline/exact_interlacer.h"
#include "platform/controls/controls.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "windows/boxes.h"
#include "windows/text_window.h"

namespace {

constexpr const char* kClass = "lenti3d_calibration";
// Layout in pixels: each row starts at kGap + row * kRow, and controls sit in a label column, a
// value column and then a run of buttons.
constexpr int kRow = 30, kGap = 4, kLabel = 78, kValue = 84, kButton = 64;
// Indexed by id - kCalPitchSteps in the buttons' left-to-right order; the slant buttons read this
// table too.
constexpr double kPitchSteps[6] = {-0.1, -0.01, -0.001, 0.001, 0.01, 0.1};
constexpr double kPhaseSteps[6] = {-1, -0.1, -0.01, 0.01, 0.1, 1};

// The settings the window shows and changes; `changed` until the pass end
// takes them.
struct Wanted {
    // Defaults only until OpenCalibration fills the copy from InForce.
    double pitch = 0, slant = 1, phase = 0;
    int views = 9;
    bool bgr = false, reverse = false, blend = false;
    TestPattern pattern = TestPattern::Live;
    // The view index that becomes white_view, kept in 0..views-1 by Changed and Take.
    int white = 0;
};

// The one calibration window; an empty box means closed, and every public function below checks
// that first.
struct Window {
    plat::Window box;
    plat::Window pitch, slant, phase, views, white, status, bgr, reverse, blend, name;
    Wanted wanted;
    bool changed = false;
} g;

// The braced values follow Wanted's member order, so a new member must be added in the same place
// here.
Wanted InForce() {
    return {pitch,          lens_slant,    lens_phase,   view_num,  panel_bgr,
            views_reversed, views_blended, test_pattern, white_view};
}

// Formats v with exactly `decimals` decimals, e.g. Fixed(2.5, 4) gives "2.5000".
std::string Fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Does nothing while closed. The status line checks the wanted lens against ExactProblem, using
// the current parameters with only pitch, slant and phase replaced.
void ShowValues() {
    if (!g.box) return;
    const Wanted& w = g.wanted;
    plat::setWindowText(g.pitch, Fixed(w.pitch, 4));
    plat::setWindowText(g.slant, Fixed(w.slant, 4));
    plat::setWindowText(g.phase, Fixed(w.phase, 3));
    plat::setWindowText(g.views, std::to_string(w.views));
    plat::setWindowText(g.white, std::to_string(w.white));
    plat::setCheckboxChecked(g.bgr, w.bgr);
    plat::setCheckboxChecked(g.reverse, w.reverse);
    plat::setCheckboxChecked(g.blend, w.blend);
    LentiParams lp = CurrentLentiParams();
    lp.pitch = w.pitch;
    lp.slant = w.slant;
    lp.phase = w.phase;
    const std::string why = ExactProblem(lp, w.views);
    plat::setWindowText(g.status, why.empty() ? "Exact interlacer, " + std::to_string(out_width) +
                                                    " x " + std::to_string(out_height)
                                              : "Not shown: " + why);
}

// Rounded to a millionth: a hundred steps of 0.001 end on the number typed.
double Round6(double v) {
    // E.g. 1.0009999999 → round(1000999.9999) = 1001000 → 1.001.
    return std::round(v * 1e6) / 1e6;
}

// The screen's numbers into the live settings, the exact interlacer on.
void SetScreen(double p, double slant, double phase, bool bgr, bool reverse, bool blend) {
    // Shared by Take and ApplyDisplayProfile.
    pitch = p;
    // The input box reads Pitch every pass: it shows the new one.
    if (inputBox.box) ORV_SetInputBoxDouble(kItemPitch, pitch);
    lens_slant = slant;
    lens_phase = phase;
    panel_bgr = bgr;
    views_reversed = reverse;
    views_blended = blend;
    // Any change from this window or from a profile switches drawing to the exact interlacer.
    exact_mode = true;
}

// With s null (between runs) the view count stays as it is. During a run it is stepped with the
// panel's own commands, within 3..kMaxViews.
void Take(RunState* s) {
    const Wanted& w = g.wanted;
    SetScreen(w.pitch, w.slant, w.phase, w.bgr, w.reverse, w.blend);
    test_pattern = w.pattern;
    // Clamped against the wanted count, not view_num; max(0, …) keeps the range non-empty.
    white_view = std::clamp(w.white, 0, std::max(0, w.views - 1));
    while (s && view_num < w.views && view_num < kMaxViews) RunPanelCommand(kButtonViewsUp, *s);
    while (s && view_num > w.views && view_num > 3) RunPanelCommand(kButtonViewsDown, *s);
    // Cleared last, so ApplyCalibration does not take the same values again.
    g.changed = false;
}

void Changed() {
    Wanted& w = g.wanted;
    // E.g. max_out_width 1920 allows a pitch up to 5760.
    w.pitch = std::clamp(Round6(w.pitch), 0.001, 3.0 * max_out_width);
    w.slant = std::clamp(Round6(w.slant), -kMaxSlant, kMaxSlant);
    w.phase = std::clamp(Round6(w.phase), -kMaxPhase, kMaxPhase);
    w.views = std::clamp(w.views, 3, kMaxViews);
    // Clamped after views, so it follows a smaller count: 9 → 7 views with white 8 gives 6.
    w.white = std::clamp(w.white, 0, w.views - 1);
    g.changed = true;
    // Between runs nothing is in the middle of a pass: at once.
    if (running == 0) Take(nullptr);
    // Shows the clamped numbers, not the ones the button produced.
    ShowValues();
}

// The monitor "lenti-display" is on: its area and identity (the first
// monitor when the window is closed).
plat::MonitorInfo OutputMonitor() {
    // Falls back to the first monitor, or to an empty MonitorInfo when the list is empty.
    const std::vector<plat::MonitorInfo> all = plat::monitorList();
    plat::MonitorInfo m = all.empty() ? plat::MonitorInfo{} : all.front();
    // The monitor whose identity matches the one at the output window's centre wins.
    if (ImageInUse(kSlotOutput)) {
        const plat::Rect r = plat::windowRect(imageTable[kSlotOutput].window);
        const plat::Point centre{r.left + r.width() / 2, r.top + r.height() / 2};
        for (const plat::MonitorInfo& i : all)
            if (i.identity == plat::monitorIdentityAt(centre)) m = i;
    }
    return m;
}

// The window's numbers as the profile of the monitor "lenti-display" is
// on, at that monitor's size, under the name typed.
void SaveProfile() {
    DisplayProfile p;
    p.name = plat::windowText(g.name);
    const plat::MonitorInfo m = OutputMonitor();
    // The saved size is the monitor's, capped at the profile maximum.
    p.width = std::min(m.area.width(), kProfileMaxWidth);
    p.height = std::min(m.area.height(), kProfileMaxHeight);
    p.monitor = m.identity;
    p.pitch = g.wanted.pitch;
    p.slant = g.wanted.slant;
    p.phase = g.wanted.phase;
    p.views = g.wanted.views;
    p.bgr = g.wanted.bgr;
    p.reverse = g.wanted.reverse;
    p.blend = g.wanted.blend;
    // A profile's file that is a link: the question names the file that
    // would change.
    if (const std::string q = DisplayProfileLinkQuestion(p.name); !q.empty()) {
        // Any answer but Yes leaves the file as it is.
        if (plat::messageBox(g.box, q, "Save profile", plat::kMbYesNo) != plat::kIdYes) {
            plat::setWindowText(g.status, "Not saved");
            return;
        }
    }
    std::string error;
    // The error is shown both in the status line and on the console.
    if (!SaveDisplayProfile(p, &error)) {
        plat::setWindowText(g.status, "Not saved: " + error);
        ORV_Printf("Profile not saved: %s\n", error.c_str());
        return;
    }
    plat::setWindowText(g.status, "Saved \"" + p.name + "\" for " + p.monitor);
    ORV_Printf("Profile \"%s\" saved for %s (%d x %d)\n", p.name.c_str(), p.monitor.c_str(),
               p.width, p.height);
}

// Maps a button id to an edit of the wanted copy. Save and unknown ids return before Changed, so
// they mark nothing changed.
void OnControl(int id, plat::Window control) {
    Wanted& w = g.wanted;
    if (id >= kCalPitchSteps && id < kCalPitchSteps + 6) {
        w.pitch += kPitchSteps[id - kCalPitchSteps];
    } else if (id >= kCalSlantSteps && id < kCalSlantSteps + 6) {
        w.slant += kPitchSteps[id - kCalSlantSteps];
    } else if (id >= kCalPhaseSteps && id < kCalPhaseSteps + 6) {
        w.phase += kPhaseSteps[id - kCalPhaseSteps];
    } else if (id == kCalViewsDown || id == kCalViewsUp) {
        // Steps of 2 keep an odd count odd: 9 → 11.
        w.views += id == kCalViewsUp ? 2 : -2;
    } else if (id == kCalBgr || id == kCalReverse || id == kCalBlend) {
        // The box has already toggled when this runs (see ClickCalibration).
        const bool on = plat::checkboxChecked(control);
        (id == kCalBgr ? w.bgr : id == kCalReverse ? w.reverse : w.blend) = on;
    } else if (id >= kCalPatternLive && id <= kCalPatternNumbers) {
        // Ids between Live and Numbers other than White mean the numbered pattern.
        w.pattern = id == kCalPatternLive    ? TestPattern::Live
                    : id == kCalPatternWhite ? TestPattern::OneViewWhite
                                             : TestPattern::NumberedViews;
    } else if (id == kCalWhiteDown || id == kCalWhiteUp) {
        w.white += id == kCalWhiteUp ? 1 : -1;
    } else if (id == kCalSaveProfile) {
        SaveProfile();
        return;
    } else {
        return;
    }
    Changed();
}

// E.g. row 2 is placed at y = 4 + 60 + 5 = 69.
plat::Window Label(int row, const char* text) {
    return plat::createControl(g.box, plat::kStaticClass, text, 0,
                               plat::Rect::xywh(kGap, kGap + row * kRow + 5, kLabel, 18), 0);
}

plat::Window Value(int row) {
    return plat::createControl(g.box, plat::kStaticClass, "", 0,
                               plat::Rect::xywh(kGap + kLabel, kGap + row * kRow + 5, kValue, 18),
                               0);
}

// Ids run firstId, firstId + 1, … in title order. With x0 = 0 the first button sits at 4 + 78 + 84
// = 166, and each next one 68 pixels further right.
void Buttons(int row, int firstId, std::initializer_list<const char*> titles, int x0 = 0) {
    int k = 0;
    for (const char* t : titles) {
        const int x = x0 ? x0 : kGap + kLabel + kValue;
        plat::createControl(
            g.box, plat::kButtonClass, t, firstId + k,
            plat::Rect::xywh(x + k * (kButton + kGap), kGap + row * kRow, kButton, kRow - kGap));
        ++k;
    }
}

plat::LResult Proc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp) {
    using plat::Msg;
    // A window of this class that is not the open box (one being destroyed) ignores Close and gets
    // default handling otherwise.
    if (w != g.box) {
        if (m == Msg::Close) return 0;
        return plat::defaultWindowProc(w, m, wp, lp);
    }
    if (HandleWindowGeometry(w, m, lp, true)) return 0;
    switch (m) {
        case Msg::Command: {
            const int id = plat::commandId(wp), code = plat::commandNotification(wp);
            // Cancel with no control handle (lp 0) closes the window; a clicked control passes its
            // handle in lp.
            if (id == plat::kIdCancel && lp == 0)
                CloseCalibration();
            else if (code == plat::kButtonClicked)
                OnControl(id, plat::Window{uint32_t(lp)});
            return 0;
        }
        case Msg::Close:
            CloseCalibration();
            return 0;
        default:
            return plat::defaultWindowProc(w, m, wp, lp);
    }
}

}  // namespace

void InstallCalibration() {
    // A window of an earlier program on this process (tests) went with it.
    g = Window{};
    plat::registerClass(kClass, Proc, plat::kClassOwnDc, 0xD4D0C8);  // false: there already
}

// An open window is only brought to the front.
void OpenCalibration() {
    if (g.box) {
        plat::setForegroundWindow(g.box);
        return;
    }
    g = Window{};
    g.wanted = InForce();
    g.wanted.views = std::clamp(g.wanted.views, 3, kMaxViews);
    // 4 + 78 + 84 + 6 × 68 = 574 pixels.
    const int width = kGap + kLabel + kValue + 6 * (kButton + kGap);
    // Right of the panel and the input box, on the screen.
    const int x = std::max(0, std::min(830, plat::metrics().screenWidth - width - 12));
    // Nine rows: 4 + 9 × 30 = 274 pixels high.
    g.box = CreateBoxWindow(kClass, "Calibration", x, 160, {0, 0, width, kGap + 9 * kRow});
    if (!g.box) return;
    Label(0, "Pitch");
    g.pitch = Value(0);
    Buttons(0, kCalPitchSteps, {"-0.1", "-0.01", "-0.001", "+0.001", "+0.01", "+0.1"});
    Label(1, "Slant");
    g.slant = Value(1);
    Buttons(1, kCalSlantSteps, {"-0.1", "-0.01", "-0.001", "+0.001", "+0.01", "+0.1"});
    Label(2, "Phase");
    g.phase = Value(2);
    Buttons(2, kCalPhaseSteps, {"-1", "-0.1", "-0.01", "+0.01", "+0.1", "+1"});
    Label(3, "Views");
    g.views = Value(3);
    Buttons(3, kCalViewsDown, {"-2", "+2"});
    // Check boxes are laid out in columns 150 pixels apart.
    auto check = [](int row, int col, int id, const char* text) {
        return plat::createControl(
            g.box, plat::kCheckboxClass, text, id,
            plat::Rect::xywh(kGap + col * 150, kGap + row * kRow + 3, 146, kRow - 2 * kGap));
    };
    g.bgr = check(4, 0, kCalBgr, "BGR panel");
    g.reverse = check(4, 1, kCalReverse, "Views reversed");
    g.blend = check(4, 2, kCalBlend, "Blend views");
    Label(5, "Pattern");
    Buttons(5, kCalPatternLive, {"Live 3D", "White", "Numbers"});
    Label(6, "White view");
    g.white = Value(6);
    Buttons(6, kCalWhiteDown, {"-1", "+1"});
    Label(7, "Profile");
    g.name = plat::createControl(g.box, plat::kEditClass, "", kCalProfileName,
                                 plat::Rect::xywh(kGap + kLabel, kGap + 7 * kRow + 2,
                                                  kValue + 2 * kButton + kGap, kRow - 2 * kGap));
    // Placed past the edit, two button slots right of the value column: x = 166 + 136 = 302.
    Buttons(7, kCalSaveProfile, {"Save"}, kGap + kLabel + kValue + 2 * (kButton + kGap));
    g.status =
        plat::createControl(g.box, plat::kStaticClass, "", 0,
                            plat::Rect::xywh(kGap, kGap + 8 * kRow + 5, width - 2 * kGap, 18), 0);
    // The window's numbers are the exact interlacer's: it draws from now on.
    g.changed = true;
    if (running == 0) Take(nullptr);
    ShowValues();
    plat::setForegroundWindow(g.box);
}

void CloseCalibration() {
    if (!g.box) return;
    const plat::Window w = g.box;
    // Cleared before destroyWindow, so messages sent during destruction take Proc's not-the-box
    // path.
    g.box = {};
    plat::destroyWindow(w);
    CollectSnapEdges();
}

bool CalibrationOpen() {
    return bool(g.box);
}

// Called from a run's pass with its state.
void ApplyCalibration(RunState& s) {
    if (!g.box) return;
    if (g.changed) {
        Take(&s);
    } else {
        // Changed elsewhere (Pitch typed in the input box, the panel's view_num).
        const Wanted now = InForce();
        // Only pitch and the view count are copied back; other settings changed elsewhere are not
        // shown here.
        if (now.pitch != g.wanted.pitch || now.views != g.wanted.views) {
            g.wanted.pitch = now.pitch;
            g.wanted.views = now.views;
            ShowValues();
        }
    }
}

bool SetCalibrationProfileName(const std::string& name) {
    if (!g.box) return false;
    plat::setWindowText(g.name, name);
    return true;
}

void ApplyDisplayProfile(const DisplayProfile& p, RunState* s) {
    SetScreen(p.pitch, p.slant, p.phase, p.bgr, p.reverse, p.blend);
    // Forced odd and at least 3: 8 → 9, 1 → 3, 0 → 1 → 3.
    int views = std::max(3, p.views | 1);
    if (views != p.views)
        ORV_Printf("Profile \"%s\": %d views; the live program makes %d\n", p.name.c_str(), p.views,
                   views);
    // The output limits grow to fit the profile but never drop below the defaults.
    max_out_width = std::max(kMaxOutWidth, p.width);
    max_out_height = std::max(kMaxOutHeight, p.height);
    profile_views = views;
    if (s) {
        while (view_num < views) RunPanelCommand(kButtonViewsUp, *s);
        while (view_num > views) RunPanelCommand(kButtonViewsDown, *s);
    } else {
        view_num = views;
    }
    // Only a real size change marks the resize, which takes effect at the end of the pass.
    if (out_width != p.width || out_height != p.height) {
        out_width = p.width;
        out_height = p.height;
        resize_pending = true;
        if (inputBox.box) {
            ORV_SetInputBoxInt(kItemWidth, out_width);
            ORV_SetInputBoxInt(kItemHeight, out_height);
        }
    }
    // The open window is updated to the settings now in force.
    if (g.box) {
        g.wanted = InForce();
        ShowValues();
    }
    ORV_Printf("Profile \"%s\": %d x %d, pitch %g, slant %g, phase %g, %d views\n", p.name.c_str(),
               p.width, p.height, p.pitch, p.slant, p.phase, view_num);
}

void FollowFullScreen(RunState& s) {
    // Kept across calls, so a profile is applied once per entry into full screen, not on every
    // pass.
    static bool wasFull = false;
    const bool full = ImageInUse(kSlotOutput) && imageTable[kSlotOutput].fullScreen;
    if (full && !wasFull) {
        const plat::MonitorInfo m = OutputMonitor();
        std::vector<std::string> problems;
        const std::vector<DisplayProfile> all = LoadAllDisplayProfiles(&problems);
        // Profiles that cannot be read are reported, and the rest are still searched by monitor
        // identity.
        for (const std::string& why : problems) ORV_Printf("Profile not read: %s\n", why.c_str());
        if (const DisplayProfile* p = ProfileForMonitor(all, m.identity))
            ApplyDisplayProfile(*p, &s);
    }
    wasFull = full;
}

// Acts like a click on control id and returns false while the window is closed.
bool ClickCalibration(int id) {
    if (!g.box) return false;
    // A check box changes its state before it tells its parent.
    plat::Window control;
    if (id == kCalBgr || id == kCalReverse || id == kCalBlend) {
        control = id == kCalBgr ? g.bgr : id == kCalReverse ? g.reverse : g.blend;
        plat::setCheckboxChecked(control, !plat::checkboxChecked(control));
    }
    plat::sendMessage(g.box, plat::Msg::Command, plat::commandParam(id, plat::kButtonClicked),
                      plat::LParam(control.id));
    return true;
}
