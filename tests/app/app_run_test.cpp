// The whole program on the headless backend with the demo stereo rig: the
// set-up starts the first run, the panel's buttons and the input box steer
// it, Stop and Start make a second run, and one pass's output equals the
// offline renderer's on the same two frames.
#include <Magick++.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/calibration.h"
#include "app/display_profile.h"
#include "app/live_pipeline.h"
#include "capture/capture.h"
#include "frame/frame.h"
#include "image/image_table.h"
#include "orvant/files.h"
#include "platform/backend.h"
#include "platform/codec_service.h"
#include "platform/drop.h"
#include "platform/picture_file.h"
#include "platform/png_write.h"
#include "platform/surface.h"
#include "support/headless.h"
#include "windows/boxes.h"
#include "windows/image_tools.h"
#include "windows/image_window.h"
#include "windows/install.h"
#include "windows/text_window.h"

#ifndef RENDER_TOOL
#error RENDER_TOOL names the renderer
#endif

using namespace plat;
using testing_support::waitUntil;

namespace {

constexpr int kLong = 20000;  // ms: a loaded machine may take a while for a few passes

std::mutex g_mutex;
std::string g_text;             // everything printed
std::function<bool()> g_probe;  // runs at the end of each pass until true
std::atomic<int> g_passes{0};

void Tap(int, const char* text) {
    std::lock_guard lock(g_mutex);
    g_text += text;
}

void AfterPass() {
    std::function<bool()> probe;
    {
        std::lock_guard lock(g_mutex);
        probe = g_probe;
    }
    if (probe && probe()) {
        std::lock_guard lock(g_mutex);
        g_probe = nullptr;
    }
    ++g_passes;
}

std::string Text() {
    std::lock_guard lock(g_mutex);
    return g_text;
}

int Count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
        ++n;
    return n;
}

class AppRun : public testing_support::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        frameHooks() = FrameHooks{};
        InstallFramework();
        // The boxes of an earlier test's program went with its platform.
        inputBox = InputBoxState{};
        buttonBox = ButtonBoxState{};
        // What a run keeps lives as long as the process: each test starts a new one.
        swap_lr = true;
        bata_mode = false;
        exact_mode = false;
        test_pattern = TestPattern::Live;
        lens_slant = 1.0;
        lens_phase = 0.0;
        panel_bgr = views_reversed = views_blended = false;
        white_view = 0;
        max_out_width = kMaxOutWidth;
        max_out_height = kMaxOutHeight;
        profile_views = 0;
        cap::SetCaptureDriver(cap::MakeDemoDriver());
        frameHooks().closeCameras = [] { ORV_CloseCameras(); };
        SetApplication(AppSetup, AppMain);
        SetPrintTap(Tap);
        SetPassHook(AfterPass);
        {
            std::lock_guard lock(g_mutex);
            g_text.clear();
            g_probe = nullptr;
        }
        main_ = std::thread([this] {
            result_ = WinMain();
            plat::endThread();
            finished_ = true;
        });
    }
    void TearDown() override {
        if (main_.joinable()) {
            postMessage(frame().mainWindow, Msg::Command, commandParam(kCmdExit));
            EXPECT_TRUE(waitUntil([this] { return finished_.load(); }, kLong));
            main_.join();
        }
        SetPassHook(nullptr);
        SetPrintTap(nullptr);
        HeadlessTest::TearDown();
    }
    // Runs `f` on the worker thread at the end of passes until it returns
    // true; false when that does not happen in time.
    static bool AtPassEnd(std::function<bool()> f) {
        std::atomic<bool> done{false};
        {
            std::lock_guard lock(g_mutex);
            g_probe = [&done, f] {
                if (!f()) return false;
                done = true;
                return true;
            };
        }
        const bool ok = waitUntil([&] { return done.load(); }, kLong);
        std::lock_guard lock(g_mutex);
        g_probe = nullptr;
        return ok;
    }
    static void Passes(int n) {
        const int target = g_passes + n;
        ASSERT_TRUE(waitUntil([&] { return g_passes >= target; }, kLong));
    }
    static Point CentreOf(Window w) {
        const Rect c = clientRect(w);
        return clientToScreen(w, {c.width() / 2, c.height() / 2});
    }
    // A click on button k and two passes, so that its command has run.
    static void Press(int k) {
        headless::click(CentreOf(buttonBox.buttons[k]));
        Passes(2);
    }
    static std::vector<uint32_t> Pixels(int n) {
        const ImageSlot& s = imageTable[n];
        if (!s.inUse || !s.bitmap) return {};
        const uint32_t* p = reinterpret_cast<const uint32_t*>(s.bitmap->data());
        return std::vector<uint32_t>(p, p + size_t(s.width) * size_t(s.height));
    }
    void TypeInto(int item, const std::string& text) {
        // The panel covers the lower fields (as the layout has it): a click
        // on the first field brings the box to the front first.
        headless::click(CentreOf(inputBox.fields[0]));
        Passes(1);
        headless::click(CentreOf(inputBox.fields[item]));
        headless::key('A', {true, false});
        headless::type(text);
        headless::key(key::Return, {}, "\r");
    }

    std::thread main_;
    std::atomic<int> result_{-1};
    std::atomic<bool> finished_{false};
};

}  // namespace

TEST_F(AppRun, SetupStartsTheRunAndThePanelSteersIt) {
    // The first run starts by itself: status lines, windows, a pass.
    ASSERT_TRUE(waitUntil([] { return Count(Text(), "Exposure: ") == 1; }, kLong)) << Text();
    EXPECT_EQ(Text().rfind("初期化中...\n", 0), 0u) << Text();
    EXPECT_NE(Text().find("Exposure: 50.0%, Gain: 25.0%\n"), std::string::npos) << Text();
    Passes(1);
    ASSERT_TRUE(AtPassEnd([] {
        EXPECT_EQ(imageTable[kSlotBasepic].title, "basepic");
        EXPECT_EQ(imageTable[kSlotDepth].title, "depth");
        EXPECT_EQ(imageTable[kSlotDisplay].width, 2880);
        EXPECT_EQ(imageTable[kSlotWork].width, 3 * 800 * 9);
        EXPECT_EQ(imageTable[kSlotOutput].width, 800);
        EXPECT_EQ(imageTable[kSlotOutput].height, 480);
        EXPECT_LT(imageTable[kSlotDisplay].zoom, 100);  // zoom 0: the smallest window
        EXPECT_EQ(view_num, 9);
        EXPECT_EQ(shift_max, 80);
        return true;
    }));
    for (int k = 0; k < 53; ++k) EXPECT_EQ(windowText(buttonBox.buttons[k]), kPanel[k].title) << k;
    EXPECT_EQ(windowText(buttonBox.buttons[53]), "53");
    EXPECT_EQ(buttonBox.count, 55);

    // "bata" changes the output; "stable" clears it to black in its pass.
    std::vector<uint32_t> stable, bata;
    ASSERT_TRUE(AtPassEnd([&] { return !(stable = Pixels(kSlotOutput)).empty(); }));
    Press(kButtonBata);
    ASSERT_TRUE(AtPassEnd([&] {
        if (!bata_mode) return false;
        bata = Pixels(kSlotOutput);
        return true;
    }));
    EXPECT_NE(stable, bata);
    bool black = false;
    headless::click(CentreOf(buttonBox.buttons[kButtonStable]));
    ASSERT_TRUE(AtPassEnd([&] {
        if (bata_mode) return false;
        const std::vector<uint32_t> p = Pixels(kSlotOutput);
        black = std::all_of(p.begin(), p.end(), [](uint32_t c) { return (c & 0xFFFFFF) == 0; });
        return true;
    }));
    EXPECT_TRUE(black);

    // "view_num+" resizes the work images; "view_num-" stops at 3.
    Press(kButtonViewsUp);
    ASSERT_TRUE(AtPassEnd([] {
        EXPECT_EQ(view_num, 11);
        EXPECT_EQ(imageTable[kSlotDisplay].width, 320 * 11);
        EXPECT_EQ(imageTable[kSlotWork].width, 3 * 800 * 11);
        return true;
    }));
    for (int i = 0; i < 5; ++i) Press(kButtonViewsDown);
    EXPECT_EQ(Count(Text(), "view_num: 3\n"), 2) << Text();
    ASSERT_TRUE(AtPassEnd([] { return view_num == 3 && imageTable[kSlotDisplay].width == 960; }));

    // "show" zooms the work windows to 100 and back to 0.
    // (Zoom 0 is the smallest window; the 7,200-pixel work image is shown
    // at the largest zoom the screen takes.)
    int smallDisplay = 0, smallWork = 0;
    ASSERT_TRUE(AtPassEnd([&] {
        smallDisplay = imageTable[kSlotDisplay].zoom;
        smallWork = imageTable[kSlotWork].zoom;
        return true;
    }));
    EXPECT_LT(smallDisplay, 100);
    Press(kButtonShow);
    ASSERT_TRUE(AtPassEnd([&] {
        return runState().show_work && imageTable[kSlotDisplay].zoom == 100 &&
               imageTable[kSlotWork].zoom > smallWork;
    }));
    Press(kButtonShow);
    ASSERT_TRUE(AtPassEnd([&] {
        return imageTable[kSlotDisplay].zoom == smallDisplay &&
               imageTable[kSlotWork].zoom == smallWork;
    }));

    // "shift 1/2" changes the views.
    std::vector<uint32_t> before;
    ASSERT_TRUE(AtPassEnd([&] { return !(before = Pixels(kSlotDisplay)).empty(); }));
    Press(kButtonShiftHalf);
    ASSERT_TRUE(AtPassEnd([&] { return shift_max == 160 && Pixels(kSlotDisplay) != before; }));

    // "(S)Exp-" at 0 % prints the line again, touching nothing.
    ASSERT_TRUE(AtPassEnd([] {
        runState().exposure_pct = 0;
        return true;
    }));
    const int lines = Count(Text(), "Exposure:  0.0%");
    Press(kButtonExposureDown);
    EXPECT_EQ(Count(Text(), "Exposure:  0.0%"), lines + 1) << Text();

    // A width above 1920 is refused and the field shows the old one again;
    // 1920 is taken and the output follows.
    TypeInto(0, "2000");
    Passes(3);
    EXPECT_EQ(windowText(inputBox.fields[0]), "800");
    TypeInto(0, "1920");
    ASSERT_TRUE(
        AtPassEnd([] { return out_width == 1920 && imageTable[kSlotOutput].width == 1920; }));
    EXPECT_EQ(windowText(inputBox.fields[0]), "1920");

    // A pitch typed in changes the lens period from the next pass on; one
    // no output could use is refused like a width.
    TypeInto(4, "20");
    ASSERT_TRUE(AtPassEnd([] { return pitch == 20.0; }));
    TypeInto(4, "1e9");
    Passes(3);
    EXPECT_EQ(pitch, 20.0);
    EXPECT_EQ(windowText(inputBox.fields[4]), "20");

    // Without the input box, width, height and pitch keep their values and
    // the output stays (zeros would destroy it); nothing is printed.
    const size_t printed = Text().size();
    ASSERT_TRUE(AtPassEnd([] {
        ORV_CloseInputBox();
        return true;
    }));
    Passes(3);
    ASSERT_TRUE(AtPassEnd([] {
        EXPECT_EQ(out_width, 1920);
        EXPECT_EQ(out_height, 480);
        EXPECT_EQ(pitch, 20.0);
        EXPECT_EQ(imageTable[kSlotOutput].width, 1920);
        return true;
    }));
    EXPECT_EQ(Text().size(), printed) << Text().substr(printed);
}

// The buttons that only set a value of the run: each press, the value.
// The calibration window steers the exact interlacer while the program
// runs: with one view white, every sub-pixel of "lenti-display" is lit
// exactly where the lens formula puts that view, before and after the pitch
// and the slant are stepped; the panel's "stable" goes back.
TEST_F(AppRun, CalibrationStepsTheExactInterlacerLive) {
    ASSERT_TRUE(waitUntil([] { return Count(Text(), "Exposure: ") == 1; }, kLong)) << Text();
    ASSERT_TRUE(AtPassEnd([] {
        OpenCalibration();
        return CalibrationOpen() && ClickCalibration(kCalPatternWhite) &&
               ClickCalibration(kCalWhiteUp) && ClickCalibration(kCalWhiteUp);
    }));
    // Lit where the formula shows view 2; sub-pixels on a view's edge are
    // left out (there the rounding of the formula decides).
    auto obeys = [](double p, double slant) {
        const std::vector<uint32_t> out = Pixels(kSlotOutput);
        const int W = out_width, H = out_height;
        if (out.size() != size_t(W) * size_t(H)) return false;
        for (int y = 0; y < H; ++y)
            for (int s = 0; s < 3 * W; ++s) {
                const double u = (s - slant * y) / p, fn = (u - std::floor(u)) * view_num;
                if (std::fabs(fn - std::round(fn)) < 1e-6) continue;
                const uint32_t c =
                    (out[size_t(y) * size_t(W) + size_t(s / 3)] >> (16 - 8 * (s % 3))) & 0xFF;
                if (c != (int(std::floor(fn)) == 2 ? 0xFFu : 0u)) return false;
            }
        return true;
    };
    EXPECT_TRUE(AtPassEnd([&] {
        return exact_mode && test_pattern == TestPattern::OneViewWhite && white_view == 2 &&
               obeys(pitch, 1.0);
    }));
    // The pixels are the worker's: read at the end of its passes only.
    std::vector<uint32_t> before;
    ASSERT_TRUE(AtPassEnd([&] {
        before = Pixels(kSlotOutput);
        return ClickCalibration(kCalPitchSteps + 5) && ClickCalibration(kCalSlantSteps);
    }));  // +0.1, -0.1
    EXPECT_TRUE(AtPassEnd([&] {
        return std::fabs(pitch - 17.457) < 1e-9 && std::fabs(lens_slant - 0.9) < 1e-9 &&
               obeys(17.457, 0.9) && Pixels(kSlotOutput) != before;
    }));
    Press(kButtonStable);
    EXPECT_TRUE(AtPassEnd([] { return !exact_mode && !bata_mode; }));
}

// The calibration saved as the profile of the monitor "lenti-display" is
// on; changed afterwards, the numbers come back when "lenti-display" goes
// full screen there, the output at the monitor's size.
TEST_F(AppRun, ASavedProfileAppliesWhenTheOutputGoesFullScreen) {
    const std::string config = ::testing::TempDir() + "orv_profiles_" + std::to_string(getpid());
    std::filesystem::remove_all(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ASSERT_TRUE(waitUntil([] { return Count(Text(), "Exposure: ") == 1; }, kLong)) << Text();
    ASSERT_TRUE(AtPassEnd([] {
        OpenCalibration();
        SetCalibrationProfileName("../escape");  // refused: nothing written
        return ClickCalibration(kCalSaveProfile);
    }));
    EXPECT_TRUE(waitUntil([] { return Count(Text(), "Profile not saved") == 1; }, kLong)) << Text();
    ASSERT_TRUE(AtPassEnd([] {
        SetCalibrationProfileName("Desk panel");
        return ClickCalibration(kCalPitchSteps + 5) && ClickCalibration(kCalSlantSteps + 1) &&
               ClickCalibration(kCalBgr) && ClickCalibration(kCalSaveProfile);
    }));
    ASSERT_TRUE(waitUntil(
        [] { return Count(Text(), "Profile \"Desk panel\" saved for headless") == 1; }, kLong))
        << Text();
    DisplayProfile saved;
    std::string error;
    ASSERT_TRUE(LoadDisplayProfile("Desk panel", &saved, &error)) << error;
    EXPECT_EQ(saved.monitor, "headless");
    EXPECT_DOUBLE_EQ(saved.pitch, 17.457);
    EXPECT_DOUBLE_EQ(saved.slant, 0.99);
    EXPECT_TRUE(saved.bgr);
    const int W = plat::backend()->screenWidth(), H = plat::backend()->screenHeight();
    EXPECT_EQ(saved.width, W);
    EXPECT_EQ(saved.height, H);
    // Other numbers, then full screen.
    ASSERT_TRUE(AtPassEnd([] {
        return ClickCalibration(kCalPitchSteps) && ClickCalibration(kCalBgr) &&
               SetImageFullScreen(kSlotOutput, true) == 0;
    }));
    EXPECT_TRUE(AtPassEnd([&] {
        return std::fabs(pitch - 17.457) < 1e-9 && std::fabs(lens_slant - 0.99) < 1e-9 &&
               panel_bgr && exact_mode && imageTable[kSlotOutput].width == W &&
               imageTable[kSlotOutput].height == H && max_out_width == std::max(1920, W);
    })) << Text();
    EXPECT_NE(Text().find("Profile \"Desk panel\": "), std::string::npos) << Text();
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(config);
}

TEST_F(AppRun, ButtonsSetTheirValues) {
    ASSERT_TRUE(waitUntil([] { return Count(Text(), "Exposure: ") == 1; }, kLong)) << Text();
    Passes(1);
    struct Case {
        int button;
        std::function<bool()> holds;
    } cases[] = {
        {kButtonShiftHalf, [] { return shift_max == 160; }},
        {kButtonShiftHalf + 1, [] { return shift_max == 80; }},
        {kButtonShiftHalf + 2, [] { return shift_max == 40; }},
        {kButtonShiftHalf + 3, [] { return shift_max == 20; }},
        {kButtonShiftHalf - 4, [] { return shift_max == 21; }},  // shift+
        {kButtonShiftHalf - 5, [] { return shift_max == 20; }},  // shift-
        {15, [] { return runState().sleep_ms == 33; }},
        {16, [] { return runState().sleep_ms == 66; }},
        {14, [] { return runState().sleep_ms == 10; }},
        {kButtonWaitSync, [] { return runState().wait_sync; }},
        {kButtonWaitSync, [] { return !runState().wait_sync; }},
        {kButtonSwapLR, [] { return !swap_lr && runState().left_frame == FrameBufferA(); }},
        {kButtonSwapLR, [] { return swap_lr && runState().left_frame == FrameBufferB(); }},
        {kButtonBata, [] { return bata_mode; }},
        {kButtonStable, [] { return !bata_mode; }},
    };
    for (const Case& c : cases) {
        Press(c.button);
        EXPECT_TRUE(AtPassEnd(c.holds)) << "button " << c.button << " " << kPanel[c.button].title;
    }
    // The focus row prints the focus it sets: 100 % down to 0 %.
    for (int k = 0; k <= 10; ++k) {
        const std::string line = "Focus: " + std::to_string((10 - k) * 10) + "%\n";
        const int before = Count(Text(), line);
        Press(k);
        EXPECT_EQ(Count(Text(), line), before + 1) << k;
    }
}

// Whatever is typed into Width, Height or Pitch, the output survives: a
// value the output cannot take is refused with one line, the field shows
// the value in force again, and "lenti-display" keeps its size and pixels.
TEST_F(AppRun, TypedValuesNeverBreakTheOutput) {
    ASSERT_TRUE(waitUntil([] { return Count(Text(), "Exposure: ") == 1; }, kLong)) << Text();
    Passes(1);
    struct Case {
        int item;
        const char* typed;
        const char* shown;  // the field afterwards
    } cases[] = {
        {kItemWidth, "4", "800"},          {kItemWidth, "0", "800"},
        {kItemWidth, "40", "800"},         {kItemWidth, "-5", "800"},
        {kItemWidth, "abc", "800"},        {kItemWidth, "12abc", "800"},
        {kItemWidth, "4294967696", "800"}, {kItemWidth, "1e309", "800"},
        {kItemWidth, "2000", "800"},       {kItemWidth, "  ", "800"},
        {kItemHeight, "2", "480"},         {kItemHeight, "1241", "480"},
        {kItemHeight, "4.5", "480"},       {kItemPitch, "-3", "17.357"},
        {kItemPitch, "abc", "17.357"},     {kItemPitch, "1e309", "17.357"},
        {kItemPitch, "5761", "17.357"},    {kItemPitch, "nan", "17.357"},
    };
    // The same window and the same picture: never made anew (a re-created
    // image starts black and its window elsewhere in the stacking order).
    Window window;
    const plat::Surface* picture = nullptr;
    ASSERT_TRUE(AtPassEnd([&] {
        window = imageTable[kSlotOutput].window;
        picture = imageTable[kSlotOutput].bitmap.get();
        return true;
    }));
    for (const Case& c : cases) {
        const int lines = Count(Text(), "refused");
        TypeInto(c.item, c.typed);
        ASSERT_TRUE(waitUntil([&] { return Count(Text(), "refused") == lines + 1; }, kLong))
            << c.typed;
        Passes(2);
        EXPECT_EQ(Count(Text(), "refused"), lines + 1)
            << c.typed << ": once per edit, not per pass";
        EXPECT_EQ(windowText(inputBox.fields[c.item]), c.shown) << c.typed;
        ASSERT_TRUE(AtPassEnd([&] {
            EXPECT_TRUE(imageTable[kSlotOutput].inUse) << c.typed;
            EXPECT_EQ(imageTable[kSlotOutput].width, 800) << c.typed;
            EXPECT_EQ(imageTable[kSlotOutput].height, 480) << c.typed;
            EXPECT_EQ(imageTable[kSlotOutput].zoom, 100) << c.typed;
            EXPECT_EQ(pitch, 17.357) << c.typed;
            EXPECT_EQ(imageTable[kSlotOutput].window, window) << c.typed;
            EXPECT_EQ(imageTable[kSlotOutput].bitmap.get(), picture) << c.typed;
            return true;
        }));
    }
    EXPECT_NE(Text().find("Width \"4\" refused: out of range; a whole number from 104 to 1920\n"),
              std::string::npos)
        << Text();
    EXPECT_NE(Text().find("Width \"abc\" refused: not a whole number"), std::string::npos)
        << Text();

    // Blanks around a number are fine; the smallest and the largest sizes
    // are taken; a size beyond the screen and back leaves the output at
    // zoom 100 (pixel for pixel) again.
    TypeInto(kItemWidth, " 104 ");
    ASSERT_TRUE(AtPassEnd([] { return out_width == 104 && imageTable[kSlotOutput].width == 104; }));
    TypeInto(kItemWidth, "1920");
    TypeInto(kItemHeight, "1200");
    ASSERT_TRUE(AtPassEnd([] {
        return imageTable[kSlotOutput].width == 1920 && imageTable[kSlotOutput].height == 1200;
    }));
    EXPECT_LT(imageTable[kSlotOutput].zoom, 100);  // the headless screen is 1280 x 1024
    TypeInto(kItemWidth, "800");
    TypeInto(kItemHeight, "480");
    ASSERT_TRUE(AtPassEnd([] {
        if (imageTable[kSlotOutput].width != 800 || imageTable[kSlotOutput].height != 480)
            return false;
        EXPECT_EQ(imageTable[kSlotOutput].zoom, 100);
        EXPECT_EQ(clientRect(imageTable[kSlotOutput].window), (Rect{0, 0, 800, 480}));
        return true;
    }));

    // At a person's pace: Width 640, Tab, and while the output is made anew
    // for it, 720 into Height. The new window does not take the keyboard.
    headless::click(CentreOf(inputBox.fields[0]));
    Passes(1);
    headless::click(CentreOf(inputBox.fields[kItemWidth]));
    headless::key('A', {true, false});
    headless::type("640");
    headless::key(key::Tab);
    ASSERT_TRUE(AtPassEnd([] { return imageTable[kSlotOutput].width == 640; }));
    Passes(1);
    headless::type("720");
    headless::key(key::Return, {}, "\r");
    ASSERT_TRUE(AtPassEnd([] { return imageTable[kSlotOutput].height == 720; }));
    EXPECT_EQ(imageTable[kSlotOutput].width, 640);
    EXPECT_EQ(focusWindow(), inputBox.fields[kItemHeight]);
}

// While "show" is off a pass makes only the work rows the interlacer reads;
// "lenti-work" is made when something reads it, and both come out as the
// whole way (resampling, then the interlacer) gives them.
TEST_F(AppRun, TheWorkImageIsMadeWhenReadAndTheOutputIsTheSame) {
    ASSERT_TRUE(waitUntil([] { return Count(Text(), "Exposure: ") == 1; }, kLong)) << Text();
    for (bool bata : {false, true}) {
        ASSERT_TRUE(AtPassEnd([bata] {
            bata_mode = bata;
            return true;
        }));
        std::vector<uint32_t> read, whole, outDeferred, outWhole;
        ASSERT_TRUE(AtPassEnd([&] {
            if (bata_mode != bata) return false;
            EXPECT_TRUE(imageTable[kSlotWork].pendingFill != nullptr);
            outDeferred = Pixels(kSlotOutput);
            ORV_SelectImage(kSlotWork);  // a reader: the pixels are made now
            read = Pixels(kSlotWork);
            EXPECT_FALSE(imageTable[kSlotWork].pendingFill);
            ResampleViews();
            whole = Pixels(kSlotWork);
            if (bata_mode)
                InterlaceBata();
            else
                InterlaceStable();
            outWhole = Pixels(kSlotOutput);
            return true;
        }));
        EXPECT_TRUE(read == whole) << bata;
        EXPECT_TRUE(outDeferred == outWhole) << bata;
        EXPECT_TRUE(std::any_of(read.begin(), read.end(), [](uint32_t c) { return c != 0; }));
    }
    ASSERT_TRUE(AtPassEnd([] {
        bata_mode = false;
        return true;
    }));
}

TEST_F(AppRun, StopEndsTheRunAndASecondRunKeepsTheChoices) {
    ASSERT_TRUE(waitUntil([] { return Count(Text(), "Exposure: ") == 1; }, kLong)) << Text();
    Passes(1);
    ASSERT_TRUE(AtPassEnd([] { return runState().left_frame == FrameBufferB() && swap_lr; }));
    Press(kButtonSwapLR);
    Press(kButtonBata);
    ASSERT_TRUE(
        AtPassEnd([] { return runState().left_frame == FrameBufferA() && !swap_lr && bata_mode; }));

    // Stop lands during a pass's pause: the pass ends, then the run.
    postMessage(frame().mainWindow, Msg::Command, commandParam(kCmdStop));
    ASSERT_TRUE(waitUntil([] { return running == 0; }, kLong));
    EXPECT_EQ(Text().substr(Text().size() - 5), "Stop\n");
    for (int n : {kSlotBasepic, kSlotDepth, kSlotDisplay, kSlotWork, kSlotOutput})
        EXPECT_FALSE(imageTable[n].inUse);
    EXPECT_EQ(capture.open, 0);
    EXPECT_TRUE(isWindow(inputBox.box));
    EXPECT_TRUE(isWindow(buttonBox.box));

    postMessage(frame().mainWindow, Msg::Command, commandParam(kCmdStart));
    ASSERT_TRUE(waitUntil([] { return Count(Text(), "Exposure: ") == 2; }, kLong)) << Text();
    Passes(1);
    ASSERT_TRUE(AtPassEnd([] {
        EXPECT_EQ(runState().left_frame, FrameBufferA());
        EXPECT_TRUE(bata_mode);
        EXPECT_EQ(view_num, 9);
        EXPECT_EQ(runState().sleep_ms, 100);
        return true;
    }));
    // Start opened the cameras again: the pictures are live.
    EXPECT_EQ(capture.open, 1);
    std::vector<uint8_t> first;
    ASSERT_TRUE(AtPassEnd([&] {
        first.assign(PassFrame(0), PassFrame(0) + 230400);
        return true;
    }));
    ASSERT_TRUE(AtPassEnd([&] { return !std::equal(first.begin(), first.end(), PassFrame(0)); }));
    // Camera commands after the cameras closed still print their line.
    ASSERT_TRUE(AtPassEnd([] { return ORV_CloseCameras() == 0; }));
    Press(kButtonGainDown);
    EXPECT_GE(Count(Text(), "Exposure: "), 3);
    // "wait sync" with the cameras closed waits for ever, yet Stop ends it.
    headless::click(CentreOf(buttonBox.buttons[kButtonWaitSync]));
    ASSERT_TRUE(
        waitUntil([] { return Text().find("wait sync on\n") != std::string::npos; }, kLong));
    postMessage(frame().mainWindow, Msg::Command, commandParam(kCmdStop));
    ASSERT_TRUE(waitUntil([] { return running == 0; }, kLong));
    EXPECT_EQ(Text().substr(Text().size() - 5), "Stop\n");
}

// A person's pictures, by title: the size and a digest of the pixels, what
// must come through a run unchanged.
using Pictures = std::map<std::string, std::string>;

// Read on the worker (at a pass's end) or while it is idle between runs.
Pictures PicturesOtherThanTheRuns() {
    static const std::set<std::string> kRuns = {"basepic",    "depth",         "display",
                                                "lenti-work", "lenti-display", "depth (view)"};
    Pictures p;
    for (int n = 0; n < kImageSlots; ++n)
        if (imageTable[n].inUse && !kRuns.count(imageTable[n].title)) {
            const ImageSlot& s = imageTable[n];
            const char* px = reinterpret_cast<const char*>(s.bitmap->data());
            const size_t bytes = size_t(s.bitmap->stride()) * size_t(s.height);
            p[s.title] = std::to_string(s.width) + "x" + std::to_string(s.height) + " #" +
                         std::to_string(std::hash<std::string_view>{}({px, bytes}));
        }
    return p;
}

// The run's windows, each in its slot, made by the run and on the screen.
bool RunsWindowsShown(std::initializer_list<std::pair<int, const char*>> windows) {
    bool all = true;
    for (const auto& [n, title] : windows) {
        const ImageSlot& s = imageTable[n];
        const bool shown = ORV_RunImage(n) && s.title == title && isWindow(s.window) &&
                           windowText(s.window).rfind(title, 0) == 0;
        EXPECT_TRUE(shown) << n << " " << title << ": '" << s.title << "'";
        all = all && shown;
    }
    return all;
}

class AppRunWithPictures : public AppRun {
  protected:
    void SetUp() override {
        AppRun::SetUp();
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("app_pictures_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        AppRun::TearDown();
        std::filesystem::remove_all(dir_);
    }
    // The first run stopped: the program waits for Start, taking drops.
    void StopTheFirstRun() {
        ASSERT_TRUE(waitUntil([] { return Count(Text(), "Exposure: ") == 1; }, kLong)) << Text();
        Passes(1);
        postMessage(frame().mainWindow, Msg::Command, commandParam(kCmdStop));
        ASSERT_TRUE(waitUntil([] { return running == 0; }, kLong));
        ASSERT_TRUE(waitUntil([] { return acceptsDroppedFiles(frame().mainWindow); }, kLong));
    }
    // `count` pictures of their own sizes and colours dropped on the main
    // window, as a file manager drops them; waits until all are open.
    void DropPictures(int count) {
        std::vector<std::string> uris;
        for (int k = 0; k < count; ++k) {
            auto s = plat::Surface::create(24 + k, 16 + 2 * k, 32);
            s->fill((0x1F3D5Bu * uint32_t(k + 1)) & 0xFFFFFFu);
            const std::string path = (dir_ / ("person" + std::to_string(k) + ".png")).string();
            ASSERT_TRUE(writePng(*s, path));
            uris.push_back("file://" + path);
        }
        const int before = int(PicturesNow().size());
        const Rect r = windowRect(frame().mainWindow);
        ASSERT_TRUE(headless::drop({r.left + 20, r.top + 40}, uris));
        // Each window is made before its file is read into it: all there,
        // and none black any more (none of the colours is).
        auto loaded = [&] {
            int n = 0;
            bool black = false;
            EXPECT_TRUE(OnWorker([&] {
                for (const ImageSlot& slot : imageTable)
                    if (slot.inUse && slot.title.find(" person") != std::string::npos) {
                        black =
                            black || !slot.bitmap ||
                            (slot.bitmap->row32(slot.height - 1)[slot.width - 1] & 0xFFFFFF) == 0;
                        ++n;
                    }
            }));
            return !black && n == before + count;
        };
        ASSERT_TRUE(waitUntil(loaded, kLong)) << Text();
    }
    // Runs `f` on the worker at its next pump (in a pass or between runs)
    // and waits for it: the image table is the worker's.
    static bool OnWorker(std::function<void()> f) {
        static std::function<void()> job;
        static std::atomic<bool> done;
        job = std::move(f);
        done = false;
        // The worker holds one posted call at a time: a drop's own work may
        // be waiting there first.
        if (!waitUntil(
                [] {
                    return PostToWorker([] {
                        job();
                        done = true;
                    });
                },
                kLong))
            return false;
        return waitUntil([] { return done.load(); }, kLong);
    }
    static Pictures PicturesNow() {
        Pictures p;
        EXPECT_TRUE(OnWorker([&] { p = PicturesOtherThanTheRuns(); }));
        return p;
    }
    static void StartARun() {
        const int runs = Count(Text(), "Exposure: ");
        postMessage(frame().mainWindow, Msg::Command, commandParam(kCmdStart));
        ASSERT_TRUE(waitUntil([&] { return Count(Text(), "Exposure: ") > runs; }, kLong)) << Text();
        Passes(1);
    }
    static void StopTheRun() {
        postMessage(frame().mainWindow, Msg::Command, commandParam(kCmdStop));
        ASSERT_TRUE(waitUntil([] { return running == 0; }, kLong));
    }
    // V in "depth", as a person presses it: the run's colour view opens or closes.
    static void PressVInDepth(bool open) {
        Window depth;
        ASSERT_TRUE(AtPassEnd([&] {
            depth = imageTable[kSlotDepth].window;
            return true;
        }));
        headless::click(CentreOf(depth));
        headless::key('V');
        ASSERT_TRUE(AtPassEnd([&] { return ORV_RunImage(kSlotDepthView) == open; }));
    }
    std::filesystem::path dir_;
};

// Eight pictures dropped while the program is stopped take the lowest
// slots, the run's among them: Start moves them out of its way and shows
// every window of its own, Stop closes the run's windows only, and in a
// second run V opens the colour view where a person's picture still is.
TEST_F(AppRunWithPictures, DroppedPicturesSurviveStartAndStop) {
    StopTheFirstRun();
    DropPictures(8);
    const Pictures before = PicturesNow();
    ASSERT_EQ(before.size(), 8u);
    ASSERT_TRUE(OnWorker([] {
        for (int n = 2; n <= 7; ++n) EXPECT_TRUE(imageTable[n].inUse) << n;  // the run's slots
    }));

    StartARun();
    ASSERT_TRUE(AtPassEnd([&] {
        EXPECT_TRUE(RunsWindowsShown({{kSlotBasepic, "basepic"},
                                      {kSlotDepth, "depth"},
                                      {kSlotDisplay, "display"},
                                      {kSlotWork, "lenti-work"},
                                      {kSlotOutput, "lenti-display"}}));
        EXPECT_EQ(PicturesOtherThanTheRuns(), before);
        return true;
    }));
    // Said in text window 0, with the title and both numbers.
    for (int n : {kSlotBasepic, kSlotDepth, kSlotDisplay, kSlotWork, kSlotOutput})
        EXPECT_NE(Text().find(" moved from image " + std::to_string(n) + " to image "),
                  std::string::npos)
            << n << Text();
    EXPECT_NE(Text().find("Picture \"002 person2.png\" moved from image 2 to image "),
              std::string::npos)
        << Text();

    // Stop closes the run's windows only, image 4 (the colour view's, not
    // made in this run) among the person's.
    StopTheRun();
    EXPECT_EQ(PicturesNow(), before);
    ASSERT_TRUE(OnWorker([] {
        EXPECT_EQ(imageTable[kSlotDepthView].title, "004 person4.png");
        for (int n = 2; n <= 7; ++n) EXPECT_FALSE(ORV_RunImage(n)) << n;
    }));

    // A second run takes the slots the first one freed: nothing moves
    // until V opens the colour view where the person's picture still is.
    const size_t said = Text().size();
    StartARun();
    ASSERT_TRUE(AtPassEnd([&] {
        EXPECT_TRUE(RunsWindowsShown({{kSlotBasepic, "basepic"}, {kSlotOutput, "lenti-display"}}));
        EXPECT_EQ(PicturesOtherThanTheRuns(), before);
        return true;
    }));
    EXPECT_EQ(Text().find(" moved from image ", said), std::string::npos) << Text().substr(said);
    PressVInDepth(true);
    ASSERT_TRUE(AtPassEnd([&] {
        EXPECT_TRUE(RunsWindowsShown({{kSlotDepthView, "depth (view)"}}));
        EXPECT_EQ(PicturesOtherThanTheRuns(), before);
        return true;
    }));
    EXPECT_NE(Text().find("Picture \"004 person4.png\" moved from image 4 to image ", said),
              std::string::npos)
        << Text().substr(said);
    StopTheRun();
    EXPECT_EQ(PicturesNow(), before);
    ASSERT_TRUE(OnWorker([] { EXPECT_FALSE(ImageInUse(kSlotDepthView)); }));
}

// A picture clipped during a run, while the slot of the colour view is
// free again: the run opens its view again later and stops, and the
// clipping is still there with its pixels.
TEST_F(AppRunWithPictures, APictureClippedDuringARunSurvivesTheRun) {
    StopTheFirstRun();
    DropPictures(2);  // slots 0 and 1: a clipping would go to the next free slot
    StartARun();
    PressVInDepth(true);
    PressVInDepth(false);

    // Ctrl+R in "basepic", then two corners.
    Window basepic;
    ASSERT_TRUE(AtPassEnd([&] {
        basepic = imageTable[kSlotBasepic].window;
        return true;
    }));
    headless::click(CentreOf(basepic));
    headless::key('R', {true, false});
    ASSERT_TRUE(waitUntil([] { return toolActive != 0; }, kLong));
    const Point c = CentreOf(basepic);
    headless::click({c.x - 20, c.y - 10});
    headless::click({c.x + 19, c.y + 9});
    ASSERT_TRUE(waitUntil([] { return toolActive == 0; }, kLong));
    Pictures clipped;
    ASSERT_TRUE(AtPassEnd([&] {
        clipped.clear();
        for (const auto& [title, pixels] : PicturesOtherThanTheRuns())
            if (title.rfind("(", 0) == 0) clipped[title] = pixels;
        return clipped.size() == 1;
    }));
    ASSERT_EQ(clipped.begin()->second.substr(0, 6), "40x20 ");

    PressVInDepth(true);
    Passes(2);
    ASSERT_TRUE(AtPassEnd([&] {
        EXPECT_TRUE(RunsWindowsShown({{kSlotDepthView, "depth (view)"}}));
        const Pictures now = PicturesOtherThanTheRuns();
        const auto it = now.find(clipped.begin()->first);
        EXPECT_TRUE(it != now.end() && it->second == clipped.begin()->second);
        return true;
    }));
    StopTheRun();
    const Pictures after = PicturesNow();
    ASSERT_EQ(after.count(clipped.begin()->first), 1u);
    EXPECT_EQ(after.at(clipped.begin()->first), clipped.begin()->second);
    EXPECT_EQ(after.size(), 3u);
}

TEST_F(AppRun, APassEqualsTheRendererOnItsFrames) {
    ASSERT_TRUE(waitUntil([] { return Count(Text(), "Exposure: ") == 1; }, kLong)) << Text();
    Passes(1);
    // The frames and the output of one pass, with the parameters it ran with.
    std::vector<uint8_t> frames[2];
    std::vector<uint32_t> out;
    ASSERT_TRUE(AtPassEnd([&] {
        for (int c = 0; c < 2; ++c) frames[c].assign(PassFrame(c), PassFrame(c) + 230400);
        out = Pixels(kSlotOutput);
        return !bata_mode && swap_lr && view_num == 9 && shift_max == 80 && pitch == 17.357;
    }));
    std::string files[2];
    for (int c = 0; c < 2; ++c) {
        auto s = plat::Surface::create(320, 240, 32);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint8_t* p = &frames[c][size_t(y) * 960 + size_t(x) * 3];
                s->row32(y)[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        files[c] = ::testing::TempDir() + "orv_app_cam" + std::to_string(c) + "_" +
                   std::to_string(getpid()) + ".png";
        ASSERT_TRUE(plat::writePng(*s, files[c]));
    }
    // Camera 1 is the left picture (swap_lr at its start value).
    const std::string result =
        ::testing::TempDir() + "orv_app_render_" + std::to_string(getpid()) + ".png";
    const std::string cmd = std::string(RENDER_TOOL) + " --left " + files[1] + " --right " +
                            files[0] +
                            " --width 800 --height 480 --pitch 17.357 --views 9 --shift 80 -o " +
                            result + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Magick::Image img;
    std::string err;
    ASSERT_TRUE(plat::readPictureFile(result, img, &err)) << err;
    ASSERT_EQ(img.columns(), 800u);
    ASSERT_EQ(img.rows(), 480u);
    std::vector<uint8_t> rgb(800 * 480 * 3);
    img.write(0, 0, 800, 480, "RGB", Magick::CharPixel, rgb.data());
    ASSERT_EQ(out.size(), size_t(800 * 480));
    size_t differing = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t r =
            uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
        differing += (out[i] & 0xFFFFFF) != r;
    }
    EXPECT_EQ(differing, 0u);
    for (const std::string& f : {files[0], files[1], result}) std::remove(f.c_str());
}

#ifdef LENTI3D
// The program on its own, as `make run` starts it without a display: it ends
// by itself and leaves the run's three main images behind.
namespace {
// The program headless with `args`, its output in *out (through `log`);
// its exit status (124 when it had not ended by itself after 120 s).
int RunHeadless(const std::string& args, const std::string& log, std::string* out) {
    const int rc = std::system((std::string("timeout 120 ") + LENTI3D + " --backend=headless " +
                                args + " >" + log + " 2>&1")
                                   .c_str());
    out->clear();
    if (FILE* f = std::fopen(log.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) *out += buf;
        std::fclose(f);
    }
    std::remove(log.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}
}  // namespace

TEST(AppProgram, RunsHeadlessForAWhileAndSavesItsImages) {
    Magick::InitializeMagick(nullptr);
    const std::string dir = ::testing::TempDir() + "orv_run_out_" + std::to_string(getpid());
    const std::string log = dir + ".log";
    const std::string cmd = std::string(LENTI3D) +
                            " --backend=headless --cameras=demo --run-for=1 --save-windows=" + dir +
                            " >" + log + " 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    std::string out;
    if (FILE* f = std::fopen(log.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        std::fclose(f);
    }
    // The status lines reach standard output; the last is the run's end.
    EXPECT_NE(out.find("初期化中...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Stop\n"), std::string::npos) << out;
    for (const char* name : {"basepic", "depth", "lenti-display"}) {
        Magick::Image img;
        std::string err;
        const std::string path = dir + "/" + name + ".png";
        ASSERT_TRUE(plat::readPictureFile(path, img, &err)) << err;
        EXPECT_EQ(img.columns(), std::string(name) == "lenti-display" ? 800u : 320u) << name;
        EXPECT_NE(out.find("wrote " + path), std::string::npos) << out;
        std::remove(path.c_str());
    }
    std::remove(dir.c_str());
    std::remove(log.c_str());
    // Asked to save without an end, the program says so and does not start.
    EXPECT_EQ(WEXITSTATUS(std::system(
                  (std::string(LENTI3D) + " --save-windows=x >/dev/null 2>&1").c_str())),
              2);
}

// --display-profile: the exact interlacer at the panel's size, here above
// the fixed interlacers' largest output (no work image is made for it); a
// profile that does not parse stops the program with its line and why.
TEST(AppProgram, ADisplayProfileSetsTheScreenFromTheStart) {
    Magick::InitializeMagick(nullptr);
    const std::string base = ::testing::TempDir() + "orv_profile_" + std::to_string(getpid());
    auto run = [&](const std::string& args, std::string* out) {
        return RunHeadless("--cameras=demo " + args, base + ".log", out);
    };
    const std::string good = base + "_good.profile", bad = base + "_bad.profile";
    {
        std::ofstream(good) << "name = wide\nwidth = 2400\nheight = 1300\npitch = 12.5\n"
                               "slant = 0.5\nviews = 8\n";
        std::ofstream(bad) << "name = bad\nwidth = 2400\nheight = 1300\npitch = -1\nviews = 8\n";
    }
    std::string out;
    ASSERT_EQ(run("--display-profile " + good + " --run-for=2 --save-windows=" + base, &out), 0)
        << out;
    // Eight views asked for; the live program makes nine.
    EXPECT_NE(out.find("Profile \"wide\": 8 views; the live program makes 9"), std::string::npos)
        << out;
    Magick::Image img;
    std::string err;
    ASSERT_TRUE(plat::readPictureFile(base + "/lenti-display.png", img, &err)) << err;
    EXPECT_EQ(img.columns(), 2400u);
    EXPECT_EQ(img.rows(), 1300u);
    std::filesystem::remove_all(base);
    EXPECT_EQ(run("--display-profile " + bad + " --run-for=1", &out), 2);
    EXPECT_NE(out.find("line 4: pitch"), std::string::npos) << out;
    EXPECT_EQ(run("--display-profile no-such-profile --run-for=1", &out), 2);
    std::remove(good.c_str());
    std::remove(bad.c_str());
}

// The depth options: what each refuses (the program does not start), and a
// run with all of them that leaves the colour view beside "depth".
TEST(AppProgram, DepthOptionsAndTheirRefusals) {
    Magick::InitializeMagick(nullptr);
    const std::string base = ::testing::TempDir() + "orv_depth_" + std::to_string(getpid());
    struct Refusal {
        std::string args, says;
    } refusals[] = {
        {"--depth-method=fast", "--depth-method=fast: it is bt or sgm"},
        {"--depth-method=", "--depth-method needs bt|sgm"},
        {"--depth-smooth=yes", "--depth-smooth takes no value"},
        {"--depth-view=rainbow", "--depth-view=rainbow: it is grey or colour"},
        {"--demo-noise=65", "--demo-noise=65: it is a number from 0 to 64"},
        {"--demo-noise=-1", "--demo-noise=-1: it is a number from 0 to 64"},
        {"--demo-noise=4x", "--demo-noise=4x: it is a number from 0 to 64"},
    };
    std::string out;
    for (const Refusal& c : refusals) {
        EXPECT_EQ(RunHeadless("--cameras=demo --run-for=1 " + c.args, base + ".log", &out), 2)
            << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
        EXPECT_EQ(Count(out, "\n"), 1) << c.args << ": " << out;
    }
    ASSERT_EQ(RunHeadless("--cameras=demo --depth-method sgm --depth-smooth --depth-view=colour "
                          "--demo-noise=3 --run-for=2 --save-windows=" +
                              base,
                          base + ".log", &out),
              0)
        << out;
    Magick::Image img;
    std::string err;
    ASSERT_TRUE(plat::readPictureFile(base + "/depth-view.png", img, &err)) << err << out;
    EXPECT_EQ(img.columns(), 320u);
    EXPECT_EQ(img.rows(), 240u + 36u);  // the legend below the picture
    // sgm's disparities: the demo rig's 4..80, nothing beyond its range.
    ASSERT_TRUE(plat::readPictureFile(base + "/depth.png", img, &err)) << err;
    std::vector<uint8_t> grey(320 * 240);
    img.write(0, 0, 320, 240, "R", Magick::CharPixel, grey.data());
    EXPECT_LE(*std::max_element(grey.begin(), grey.end()), 80);
    EXPECT_GE(*std::max_element(grey.begin(), grey.end()), 30);  // the objects are there
    std::filesystem::remove_all(base);
}

// An unattended run that could not do what it was asked ends with a code
// that says so, and says why once.
TEST(AppProgram, UnattendedFailuresEndWithACode) {
    const std::string base = ::testing::TempDir() + "orv_fail_" + std::to_string(getpid());
    auto run = [&](const std::string& args, std::string* out) {
        return RunHeadless("--run-for=1 " + args, base + ".log", out);
    };
    std::string out;
    // --save-windows naming a file that is not a folder.
    {
        std::FILE* f = std::fopen(base.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    EXPECT_EQ(run("--cameras=demo --save-windows=" + base, &out), 1) << out;
    EXPECT_EQ(Count(out, "cannot write"), 1) << out;
    std::remove(base.c_str());
    // V4L2 cameras asked for where there are none: the status, what was
    // looked for and what to try.
    if (!std::filesystem::exists("/dev/video0")) {
        EXPECT_EQ(run("--cameras=v4l2", &out), 1) << out;
        EXPECT_NE(out.find("Error 5\n"), std::string::npos) << out;
        EXPECT_NE(out.find("/dev/video"), std::string::npos) << out;
        EXPECT_NE(out.find("--cameras=demo"), std::string::npos) << out;
    }
    // Pictures as cameras, with commas in their names.
    const std::string left = base + ",left.png", right = base + ",right.png";
    for (const std::string& f : {left, right}) {
        auto s = plat::Surface::create(320, 240, 32);
        s->fill(0x336699);
        ASSERT_TRUE(plat::writePng(*s, f));
    }
    EXPECT_EQ(run("--left-camera " + left + " --right-camera=" + right, &out), 0) << out;
    std::remove(left.c_str());
    std::remove(right.c_str());
}
#endif

#ifdef LENTI3D
// Headless copies count each other by lock files in the runtime directory:
// a held number is skipped, and with all ten held the copy says so and ends
// (no box waits for a click nobody can give).
TEST(AppProgram, HeadlessCopiesTakeFreeInstanceNumbers) {
    char tmpl[] = "/tmp/orv_runtime_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string runtime = tmpl, dir = runtime + "/lenti3d";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::vector<int> held;
    auto hold = [&](int n) {
        const int fd = open((dir + "/instance-" + std::to_string(n) + ".lock").c_str(),
                            O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        held.push_back(fd);
    };
    auto run = [&](std::string* err) {
        const std::string log = runtime + "/err.txt";
        const int rc =
            std::system(("XDG_RUNTIME_DIR=" + runtime + " timeout 120 " + LENTI3D +
                         " --backend=headless --cameras=demo --run-for=1 >/dev/null 2>" + log)
                            .c_str());
        err->clear();
        if (FILE* f = std::fopen(log.c_str(), "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, f)) *err += buf;
            std::fclose(f);
        }
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    std::string err;
    hold(0);
    EXPECT_EQ(run(&err), 0);
    EXPECT_NE(err.find("lenti3d: instance 1\n"), std::string::npos) << err;
    for (int n = 1; n < 10; ++n) hold(n);
    EXPECT_EQ(run(&err), 1);
    EXPECT_NE(err.find("Over instance limit!\n"), std::string::npos) << err;
    for (int fd : held) close(fd);
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
}
#endif
