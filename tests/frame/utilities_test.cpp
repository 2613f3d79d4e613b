// Snapping, the status line, the waits and the text utilities.
#include <gtest/gtest.h>

#include <atomic>

#include <thread>

#include "frame/frame.h"
#include "frame/options.h"
#include "platform/keys.h"
#include "platform/picture_budget.h"
#include "support/headless.h"

using testing_support::HeadlessTest;
using testing_support::makeWindow;
using testing_support::pumpUntilIdle;

namespace {

// The two windows the snap sources hand out; they live at file scope so that the capture-less
// lambdas given to AddSnapSource can reach them.
plat::Window g_a, g_b;
// Atomic because the poster thread in WaitMilliseconds reads it while the waiting thread's message
// pump increments it.
std::atomic<int> g_handled{0};

// Window procedure that counts each User message it receives and then passes every message to the
// default procedure, so a test can tell whether a wait pumped messages.
plat::LResult counting(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp) {
    if (m == plat::Msg::User) ++g_handled;
    return plat::defaultWindowProc(w, m, wp, lp);
}

// Window a covers (100,100)-(300,300) and b covers (600,600)-(700,700); b is the window being
// moved in snap(), a the one it snaps to.
class Snapping : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        frame() = FrameState{};
        g_a = makeWindow("a", {100, 100, 300, 300});
        g_b = makeWindow("b", {600, 600, 700, 700});
        // Sources are cleared before the two are added, so the list holds only these windows after
        // the screen strips; TearDown clears them again.
        ClearSnapSources();
        AddSnapSource([](std::vector<plat::Window>& out) { out.push_back(g_a); });
        AddSnapSource([](std::vector<plat::Window>& out) { out.push_back(g_b); });
        // Builds the snap list from the sources registered so far, so it must follow the
        // AddSnapSource calls.
        CollectSnapEdges();
        plat::headless::keyDown(plat::key::Control);
        pumpUntilIdle();  // Ctrl counts once its key message is taken
    }
    void TearDown() override {
        // Releases Ctrl so the held key does not carry into the next test.
        plat::headless::keyUp(plat::key::Control);
        ClearSnapSources();
        HeadlessTest::TearDown();
    }
    // SnapMovingWindow adjusts r as a proposed position for b, which leaves b's own edges out of
    // the snapping.
    static plat::Rect snap(plat::Rect r) {
        SnapMovingWindow(&r, g_b);
        return r;
    }
};

}  // namespace

// Entry 0 is the strip left of the screen (x -1000..0) and entry 3 the strip below it (y
// 1024..2024), which bounds the screen at 1280 x 1024; entries 4 and 5 are a and b.
TEST_F(Snapping, ListHoldsTheScreenStripsThenTheWindows) {
    const SnapList& s = snapList();
    ASSERT_EQ(s.count, 6);
    EXPECT_EQ((std::vector<int>{s.left[0], s.top[0], s.right[0], s.bottom[0]}),
              (std::vector<int>{-1000, 0, 0, 1024}));
    EXPECT_EQ((std::vector<int>{s.left[3], s.top[3], s.right[3], s.bottom[3]}),
              (std::vector<int>{0, 1024, 1280, 2024}));
    EXPECT_EQ(s.left[4], 100);
    EXPECT_EQ(s.right[5], 700);
}

// A left edge at 307 is 7 pixels from a's right edge at 300 and snaps to it; at 308 it is 8 and
// stays. The third case snaps both ways: 297 to 300 and a top of 104 to a's top at 100. A right
// edge at 1285 is 5 past the screen's 1280 and is pulled to 1280, so left becomes 1180.
TEST_F(Snapping, EdgesWithinSevenPixels) {
    using plat::Rect;
    struct Case {
        Rect proposed, want;
    } cases[] = {
        {Rect::xywh(307, 150, 100, 100), Rect::xywh(300, 150, 100, 100)},    // 7: touches
        {Rect::xywh(308, 150, 100, 100), Rect::xywh(308, 150, 100, 100)},    // 8: nothing
        {Rect::xywh(297, 104, 100, 100), Rect::xywh(300, 100, 100, 100)},    // and tops aligned
        {Rect::xywh(-7, 500, 100, 100), Rect::xywh(0, 500, 100, 100)},       // left screen border
        {Rect::xywh(1185, 500, 100, 100), Rect::xywh(1180, 500, 100, 100)},  // right border
        {Rect::xywh(150, 306, 100, 100), Rect::xywh(150, 300, 100, 100)},    // top onto a's bottom
        {Rect::xywh(703, 600, 100, 100), Rect::xywh(703, 600, 100, 100)},  // never to its own edges
    };
    for (const auto& c : cases)
        EXPECT_EQ(snap(c.proposed), c.want) << c.proposed.left << "," << c.proposed.top;
}

// With Ctrl released and its key message taken, even the 7-pixel case that snaps above stays where
// it was.
TEST_F(Snapping, NothingWithoutCtrl) {
    plat::headless::keyUp(plat::key::Control);
    pumpUntilIdle();
    const plat::Rect r = plat::Rect::xywh(307, 150, 100, 100);
    EXPECT_EQ(snap(r), r);
}

class Utilities : public HeadlessTest {};

// The leading blanks are 18 minus half the text's length, never below 0: "Input text" has 10
// characters, so 18 - 5 = 13 blanks; "Click a point" has 13, so 18 - 6 = 12; 40 characters would
// give -2 and get 0; an empty text gets 18.
TEST_F(Utilities, StatusTextIsCentredOnColumnEighteen) {
    const plat::Window w = makeWindow("host", {0, 0, 300, 100});
    plat::CreateParams p;
    p.className = "static";
    p.style = plat::kVisible | plat::kChild;
    p.width = 234;
    p.height = 20;
    p.parent = w;
    // SetStatusText writes to whatever control frame().statusControl holds, so the test points it
    // at this child.
    frame().statusControl = plat::createWindow(p);
    struct Case {
        std::string text;
        size_t blanks;
    } cases[] = {{"Input text", 13}, {"Click a point", 12}, {std::string(40, 'x'), 0}, {"", 18}};
    for (const auto& c : cases) {
        SetStatusText(c.text.c_str());
        EXPECT_EQ(plat::windowText(frame().statusControl), std::string(c.blanks, ' ') + c.text);
    }
    // Of 100 characters, 63 remain.
    SetStatusText(std::string(100, 'y').c_str());  // cut at the line's end
    EXPECT_EQ(plat::windowText(frame().statusControl), std::string(63, 'y'));
}

// A zero or negative wait returns 0 at once without pumping; with stopRequested set, a wait
// returns 1 after one pump; otherwise it lasts at least the time asked and returns 0.
TEST_F(Utilities, WaitMilliseconds) {
    g_handled = 0;
    stopRequested = 0;
    const plat::Window w = makeWindow("counting", {0, 0, 50, 50}, 0, counting);
    // Empties the queue first, so the only message left waiting is the User message posted next.
    pumpUntilIdle();
    plat::postMessage(w, plat::Msg::User);
    EXPECT_EQ(WaitMilliseconds(0), 0);
    EXPECT_EQ(WaitMilliseconds(-5), 0);
    EXPECT_EQ(g_handled, 0);  // returned without pumping

    stopRequested = 1;
    // The User message posted above is handled in this one pump, before the wait sees the stop
    // request and returns 1.
    EXPECT_EQ(WaitMilliseconds(100), 1);
    EXPECT_EQ(g_handled, 1);  // pumped once
    stopRequested = 0;

    // 49.5 rather than 50 leaves room for rounding in the measured duration.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitMilliseconds(50), 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, 49.5);

    // A message posted by another thread during a wait is answered in it;
    // the poster ends the wait only once it was (no timing involved).
    std::thread poster([w] {
        // This second User message is posted while the main thread is already waiting, so only the
        // wait's own pumping can handle it.
        plat::postMessage(w, plat::Msg::User);
        while (g_handled < 2) std::this_thread::yield();
        stopRequested = 1;
    });
    // Ten minutes is far beyond the test's run: the wait can only end through the poster's stop
    // request.
    EXPECT_EQ(WaitMilliseconds(600000), 1);
    poster.join();
    stopRequested = 0;
    // One User message from the stop-requested wait above and one from the poster thread.
    EXPECT_EQ(g_handled, 2);
}

TEST_F(Utilities, WindowTextsAndColours) {
    const plat::Window w = makeWindow("texts", {0, 0, 50, 50});
    // 300 characters are cut to 255.
    SetWindowTextAnsi(w, std::string(300, 'a').c_str());
    EXPECT_EQ(plat::windowText(w).size(), 255u);
    SetWindowTextAnsi(w, "漢字abc");
    char buf[256];
    GetWindowTextAnsi(w, buf, 256);
    EXPECT_STREQ(buf, "漢字abc");
    // In UTF-8 each of the two characters takes three bytes; a 5-byte buffer leaves 4 bytes for
    // text, room for the first character but not the second.
    GetWindowTextAnsi(w, buf, 5);  // whole characters within 4 bytes
    EXPECT_STREQ(buf, "漢");
    int r, g, b;
    // 0x123456 splits into red 0x12, green 0x34 and blue 0x56.
    SplitRgb(0x123456, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0x12, 0x34, 0x56}));
    plat::Menu m;
    // Inserting at position 0 puts item 2 before item 1, and the separator inserted at 1 lands
    // between them: 2, separator, 1.
    InsertMenuItemAnsi(m, 0, plat::kMenuEnabled, 1, "a");
    InsertMenuItemAnsi(m, 0, plat::kMenuGrayed, 2, "b");
    InsertMenuSeparator(m, 1);
    ASSERT_EQ(m.items().size(), 3u);
    EXPECT_EQ(m.items()[0].id, 2);
    EXPECT_TRUE(m.items()[1].separator);
    EXPECT_EQ(m.items()[2].id, 1);
}

// Each case's arguments follow the program name, as in main; cameras is checked only for accepted
// cases, file names only where a case gives them, and the message only where says is set.
TEST(Options, ParsedOrRefused) {
    struct Case {
        std::vector<const char*> args;
        OptionsResult want;
        std::string cameras;
        // An empty left leaves the leftFile and rightFile checks out for that case.
        std::string left = "", right = "";
        std::string says = "";  // a refusal: the line it prints
    } cases[] = {
        {{}, OptionsResult::Run, "auto"},
        {{"--backend=headless", "--cameras=demo"}, OptionsResult::Run, "demo"},
        {{"--cameras=files:l.png,r.png"}, OptionsResult::Run, "files"},
        {{"--cameras=files:l.png"}, OptionsResult::Error, ""},
        // A known option with a value it does not take: the option, the value
        // and what it takes, never "unknown option".
        {{"--cameras=usb"},
         OptionsResult::Error,
         "",
         "",
         "",
         "lenti3d: --cameras=usb: it is auto, v4l2, demo or files:LEFT,RIGHT"},
        {{"--cameras", "foo"},
         OptionsResult::Error,
         "",
         "",
         "",
         "lenti3d: --cameras=foo: it is auto, v4l2, demo or files:LEFT,RIGHT"},
        {{"--backend=wayland"},
         OptionsResult::Error,
         "",
         "",
         "",
         "lenti3d: --backend=wayland: it is x11 or headless"},
        {{"--backend"},
         OptionsResult::Error,
         "",
         "",
         "",
         "lenti3d: --backend needs x11 or headless"},
        {{"--run-for=1x"},
         OptionsResult::Error,
         "",
         "",
         "",
         "lenti3d: --run-for=1x: it is a whole number of seconds from 1 to 86400"},
        {{"--run-for=a\x1b[2Jb c"},
         OptionsResult::Error,
         "",
         "",
         "",
         "lenti3d: --run-for='a\\x1b[2Jb c': it is a whole number of seconds from 1 to 86400"},
        {{"--backend", "headless", "--cameras", "demo", "--run-for", "3"},
         OptionsResult::Run,
         "demo"},
        {{"-x"},
         OptionsResult::Error,
         "",
         "",
         "",
         "lenti3d: unknown option '-x' (see lenti3d --help)"},
        {{"--help"}, OptionsResult::Help, ""},
        // Names with commas: given whole, in either form.
        {{"--left-camera=a,1.png", "--right-camera=b,2.png"},
         OptionsResult::Run,
         "files",
         "a,1.png",
         "b,2.png"},
        {{"--left-camera", "a,1.png", "--right-camera", "b.png"},
         OptionsResult::Run,
         "files",
         "a,1.png",
         "b.png"},
        {{"--left-camera=a.png"}, OptionsResult::Error, ""},
        {{"--left-camera"}, OptionsResult::Error, ""},
        {{"--cameras=demo", "--left-camera=a.png", "--right-camera=b.png"},
         OptionsResult::Error,
         ""},
    };
    for (const auto& c : cases) {
        // argv[0] is the program name, which the refusal messages begin with.
        std::vector<char*> argv{const_cast<char*>("lenti3d")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        ProgramOptions o;
        std::string msg;
        EXPECT_EQ(ParseOptions(int(argv.size()), argv.data(), &o, &msg), c.want);
        if (c.want == OptionsResult::Run) {
            EXPECT_EQ(o.cameras, c.cameras);
            if (!c.left.empty()) {
                EXPECT_EQ(o.leftFile, c.left);
                EXPECT_EQ(o.rightFile, c.right);
            }
        }
        if (c.want == OptionsResult::Error) {
            // Every refusal message must be a single line, without a newline.
            EXPECT_EQ(msg.find('\n'), std::string::npos);
            if (!c.says.empty()) {
                EXPECT_EQ(msg, c.says);
            }
        }
    }
}

// The budget is given in megabytes and kept in bytes, megabytes shifted left by 20: 512 MB is
// 536870912 bytes, and the upper end 1048576 MB is 2 to the 40th. Values of 15 and 1048577, an
// overflowing number, an exponent, an empty value and a negative value are refused.
TEST(Options, PictureBudget) {
    struct Case {
        const char* arg;
        OptionsResult want;
        int64_t budget;  // after the options are taken; 0: the default
    } cases[] = {
        {"--picture-budget-mb=512", OptionsResult::Run, int64_t(512) << 20},
        {"--picture-budget-mb=16", OptionsResult::Run, int64_t(16) << 20},
        {"--picture-budget-mb=1048576", OptionsResult::Run, int64_t(1) << 40},
        {"--picture-budget-mb=15", OptionsResult::Error, 0},
        {"--picture-budget-mb=1048577", OptionsResult::Error, 0},
        {"--picture-budget-mb=99999999999999999999", OptionsResult::Error, 0},
        {"--picture-budget-mb=1e3", OptionsResult::Error, 0},
        {"--picture-budget-mb=", OptionsResult::Error, 0},
        {"--picture-budget-mb=-64", OptionsResult::Error, 0},
    };
    // Setting 0 selects the default budget, which is read back as the reference for every case and
    // must lie between 1 byte and 4 GiB.
    plat::setPictureBudgetBytes(0);
    const int64_t byDefault = plat::pictureBudgetBytes();
    EXPECT_GT(byDefault, 0);
    EXPECT_LE(byDefault, int64_t(4) << 30);
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("lenti3d"), const_cast<char*>(c.arg)};
        ProgramOptions o;
        std::string msg;
        EXPECT_EQ(ParseOptions(int(argv.size()), argv.data(), &o, &msg), c.want) << c.arg;
        if (c.want == OptionsResult::Run) {
            EXPECT_EQ(plat::pictureBudgetBytes(), c.budget) << c.arg;
        }
        // Options without the budget give the default back.
        std::vector<char*> plain{const_cast<char*>("lenti3d")};
        EXPECT_EQ(ParseOptions(1, plain.data(), &o, &msg), OptionsResult::Run);
        EXPECT_EQ(plat::pictureBudgetBytes(), byDefault);
    }
}
