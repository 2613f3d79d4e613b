// The colour dialog: its colour arithmetic and swatch geometry as tables,
// and the dialog itself driven as a user would from the test thread while
// it runs modal on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/colour_dialog.h"
#include "platform/decorations.h"
#include "support/headless.h"

using namespace plat;
using testing_support::HeadlessTest;
using testing_support::waitUntil;

// Hue is in degrees, saturation and value in whole percent. For 0x336699 the largest channel is
// 153, so value is 153 / 255 = 60%, and saturation is (153 - 51) / 153 = 67%.
TEST(ColourArithmetic, RgbToHsvAndBack) {
    struct Case {
        uint32_t rgb;
        colour::Hsv hsv;
    };
    for (const Case& c : std::vector<Case>{{0x000000, {0, 0, 0}},
                                           {0xFFFFFF, {0, 0, 100}},
                                           {0x808080, {0, 0, 50}},
                                           {0xFF0000, {0, 100, 100}},
                                           {0x00FF00, {120, 100, 100}},
                                           {0x0000FF, {240, 100, 100}},
                                           {0xFF00FF, {300, 100, 100}},
                                           {0x336699, {210, 67, 60}},
                                           {0x0080FF, {210, 100, 100}}}) {
        EXPECT_EQ(colour::rgbToHsv(c.rgb), c.hsv) << std::hex << c.rgb;
    }
    // Pure hues and greys come back exactly; every colour comes back within
    // the rounding of whole percent and degrees.
    for (uint32_t rgb : {0x000000u, 0xFFFFFFu, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u})
        EXPECT_EQ(colour::hsvToRgb(colour::rgbToHsv(rgb)), rgb) << std::hex << rgb;
    // Samples colours across the 24-bit range; each channel must come back within 4 of where it
    // started.
    for (uint32_t rgb = 0; rgb < 0x1000000; rgb += 0x010307 * 13) {
        const uint32_t back = colour::hsvToRgb(colour::rgbToHsv(rgb));
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(back >> shift & 0xFF), int(rgb >> shift & 0xFF), 4) << std::hex << rgb;
    }
    // Out-of-range HSV is clamped, not wrapped.
    EXPECT_EQ(colour::hsvToRgb({400, 200, 200}), colour::hsvToRgb({359, 100, 100}));
}

// parseField clamps a number to 0..hi and allows surrounding spaces, so 300 gives 255 and an
// overlong number gives hi. Empty text, a sign, an exponent, hex or non-ASCII digits give nullopt.
TEST(ColourArithmetic, FieldTextIsANumberInRangeOrNothing) {
    struct Case {
        const char* text;
        int hi;
        std::optional<int> value;
    };
    for (const Case& c : std::vector<Case>{{"0", 255, 0},
                                           {"255", 255, 255},
                                           {" 42 ", 255, 42},
                                           {"300", 255, 255},
                                           {"360", 359, 359},
                                           {"99999999999999999999", 100, 100},
                                           {"", 255, std::nullopt},
                                           {"  ", 255, std::nullopt},
                                           {"-5", 255, std::nullopt},
                                           {"1e3", 255, std::nullopt},
                                           {"0x10", 255, std::nullopt},
                                           {"１２", 255, std::nullopt}}) {
        EXPECT_EQ(colour::parseField(c.text, 0, c.hi), c.value) << c.text;
    }
}

TEST(ColourArithmetic, SwatchGridGeometry) {
    using colour::kCellH;
    using colour::kCellW;
    const auto& basic = colour::basicColours();
    // The set keeps one copy of each colour, so its size equals the list's only when no basic
    // colour repeats.
    EXPECT_EQ(std::set<uint32_t>(basic.begin(), basic.end()).size(), basic.size());
    // Cells run left to right in rows of 8, so index 9 is column 1 of row 1.
    EXPECT_EQ(colour::swatchCell(0, 8), Rect::xywh(0, 0, kCellW, kCellH));
    EXPECT_EQ(colour::swatchCell(9, 8), Rect::xywh(kCellW, kCellH, kCellW, kCellH));
    struct At {
        Point p;
        int cell;
    };
    // A point maps to its cell, or to -1 outside the 8 x 6 grid of 48 cells: (5, kCellH * 5 + 1)
    // is row 5, column 0, which is cell 40.
    for (const At& a : std::vector<At>{{{0, 0}, 0},
                                       {{kCellW * 8 - 1, 0}, 7},
                                       {{kCellW * 8, 0}, -1},
                                       {{-1, 5}, -1},
                                       {{5, kCellH * 5 + 1}, 40},
                                       {{5, kCellH * 6}, -1}}) {
        EXPECT_EQ(colour::swatchAt(a.p, 8, 48), a.cell) << a.p.x << "," << a.p.y;
    }
    struct Move {
        int from, key, to;
    };
    // Moves stop at the grid's edges instead of wrapping, so Down from 41 stays because 49 is past
    // the last cell. Home and End go to 0 and 47, and other keys leave the index as it is.
    for (const Move& m : std::vector<Move>{{0, key::Left, 0},
                                           {0, key::Right, 1},
                                           {7, key::Right, 7},
                                           {8, key::Left, 8},
                                           {0, key::Up, 0},
                                           {0, key::Down, 8},
                                           {41, key::Down, 41},
                                           {41, key::Up, 33},
                                           {20, key::Home, 0},
                                           {20, key::End, 47},
                                           {20, 'A', 20}}) {
        EXPECT_EQ(colour::swatchMove(m.from, m.key, 8, 48), m.to) << m.from << " " << m.key;
    }
}

namespace {

// chooseColour running modal on its own thread, as the worker runs it.
class Running {
  public:
    // The dialog thread writes result_ and rgb_ before it sets finished_, and finish joins it
    // first, so the tests read them only after the join; custom must outlive the thread.
    Running(uint32_t start, std::array<uint32_t, 16>& custom) : rgb_(start) {
        thread_ = std::thread([this, &custom] {
            // chooseColour blocks in its modal loop until the dialog closes; rgb_ and custom then
            // hold what it left.
            result_ = chooseColour(Window{}, &rgb_, custom);
            endThread();
            finished_ = true;
        });
    }
    // If the dialog is still up, posts it a Cancel command so the thread can return before the
    // join; box_ is set only once open has found the window.
    ~Running() {
        if (!finished_ && box_) postMessage(box_, Msg::Command, commandParam(kIdCancel));
        if (thread_.joinable()) thread_.join();
    }
    // The dialog is up and one of its controls has the keyboard.
    bool open() {
        // Polls until a window of the dialog's class exists and the focus is on one of its child
        // controls rather than on the dialog itself, remembering the dialog in box_.
        return waitUntil(
            [&] {
                box_ = findWindow(kColourDialogClass);
                const Window f = focusWindow();
                return box_ && topLevelOf(f) == box_ && f != box_;
            },
            10000);
    }
    // The dialog has returned: its result and the colour it left.
    bool finish() {
        // Joins only once the thread has finished; on a timeout, the destructor posts Cancel and
        // joins instead.
        const bool done = waitUntil([&] { return finished_.load(); }, 10000);
        if (done) thread_.join();
        return done;
    }
    bool result() const { return result_; }
    uint32_t rgb() const { return rgb_; }
    Window box() const { return box_; }
    std::string field(int id) const { return windowText(childById(box_, id)); }
    std::vector<std::string> fields() const {
        std::vector<std::string> out;
        // Relies on the ids from kColourRed to kColourVal being consecutive, in the order red,
        // green, blue, hue, saturation, value.
        for (int id = kColourRed; id <= kColourVal; ++id) out.push_back(field(id));
        return out;
    }
    // Screen point at the centre of cell index in the grid control with id grid, using the same
    // 8-column layout as swatchCell.
    Point swatch(int grid, int index) const {
        const Rect c = colour::swatchCell(index, 8);
        return clientToScreen(childById(box_, grid),
                              {(c.left + c.right) / 2, (c.top + c.bottom) / 2});
    }
    Point centre(int id) const {
        const Window w = childById(box_, id);
        const Rect c = clientRect(w);
        return clientToScreen(w, {c.width() / 2, c.height() / 2});
    }
    // kPreviewNew is in dialog client coordinates; the top byte is masked off so the pixel
    // compares with 0x00RRGGBB colours.
    uint32_t previewPixel() const {
        const Rect& r = colour::kPreviewNew;
        const Point p = clientToScreen(box_, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        return headless::screenPixel(p.x, p.y) & 0xFFFFFF;
    }

  private:
    uint32_t rgb_;
    bool result_ = false;
    std::atomic<bool> finished_{false};
    Window box_;
    std::thread thread_;
};

using Strings = std::vector<std::string>;

// custom_ starts as sixteen zeros in each test and is passed by reference to every Running, so
// custom colours carry from one dialog to the next within a test.
class ColourDialog : public HeadlessTest {
  protected:
    void settle() { ASSERT_TRUE(headless::settle()); }
    std::array<uint32_t, 16> custom_{};
};

}  // namespace

// The fields for 0x336699 are 51, 102, 153 and 210, 67, 60, as in the arithmetic table. Escape
// must leave the colour unchanged and the result false.
TEST_F(ColourDialog, StartsFromTheGivenColour) {
    struct Case {
        uint32_t rgb;
        Strings fields;
    };
    for (const Case& c : std::vector<Case>{{0x000000, {"0", "0", "0", "0", "0", "0"}},
                                           {0xFF0000, {"255", "0", "0", "0", "100", "100"}},
                                           {0x336699, {"51", "102", "153", "210", "67", "60"}}}) {
        Running d(c.rgb, custom_);
        ASSERT_TRUE(d.open());
        settle();
        EXPECT_EQ(d.fields(), c.fields);
        EXPECT_EQ(d.previewPixel(), c.rgb);
        headless::key(key::Escape);
        ASSERT_TRUE(d.finish());
        EXPECT_FALSE(d.result());
        EXPECT_EQ(d.rgb(), c.rgb);
    }
}

TEST_F(ColourDialog, SwatchClicksAndArrowsSetTheFields) {
    Running d(0x000000, custom_);
    ASSERT_TRUE(d.open());
    struct Case {
        int swatch;
        Strings fields;
    };
    // Going by the expected fields, basic swatches 8, 47 and 28 are red, white and blue.
    for (const Case& c : std::vector<Case>{{8, {"255", "0", "0", "0", "100", "100"}},
                                           {47, {"255", "255", "255", "0", "0", "100"}},
                                           {28, {"0", "0", "255", "240", "100", "100"}}}) {
        headless::click(d.swatch(kColourBasic, c.swatch));
        settle();
        EXPECT_EQ(d.fields(), c.fields) << c.swatch;
        EXPECT_EQ(d.previewPixel(), colour::basicColours()[size_t(c.swatch)]);
    }
    // The grid has the keyboard now: Right moves to 29, Down to 37.
    headless::key(key::Right);
    headless::key(key::Down);
    settle();
    const uint32_t expect = colour::basicColours()[37];
    EXPECT_EQ(d.previewPixel(), expect);
    headless::key(key::Return);
    ASSERT_TRUE(d.finish());
    EXPECT_TRUE(d.result());
    EXPECT_EQ(d.rgb(), expect);
}

TEST_F(ColourDialog, TypedRgbUpdatesHsvAndTypedHsvUpdatesRgb) {
    Running d(0x336699, custom_);
    ASSERT_TRUE(d.open());
    // The red field has the keyboard, its text selected.
    headless::type("0");
    headless::key(key::Tab);
    headless::type("128");
    headless::key(key::Tab);
    headless::type("255");
    settle();
    // 0, 128, 255 is 0x0080FF, whose HSV 210, 100, 100 matches the arithmetic table.
    EXPECT_EQ(d.fields(), (Strings{"0", "128", "255", "210", "100", "100"}));
    EXPECT_EQ(d.previewPixel(), 0x0080FFu);
    // Repainting the preview leaves the controls around it on the screen.
    const Point red = d.swatch(kColourBasic, 8);
    EXPECT_EQ(headless::screenPixel(red.x, red.y) & 0xFFFFFF, 0xFF0000u);
    headless::screenshot(::testing::TempDir() + "colour_dialog.png");

    headless::key(key::Tab);  // into the hue
    headless::type("120");
    settle();
    EXPECT_EQ(d.fields(), (Strings{"0", "255", "0", "120", "100", "100"}));
    EXPECT_EQ(d.previewPixel(), 0x00FF00u);
    headless::key(key::Return, {}, "\r");
    ASSERT_TRUE(d.finish());
    EXPECT_TRUE(d.result());
    EXPECT_EQ(d.rgb(), 0x00FF00u);
}

TEST_F(ColourDialog, InvalidTypedValuesAreRefused) {
    struct Case {
        bool clear;
        std::string typed;
        std::string shownAfterTab;
        uint32_t colour;
    };
    // Each case types into the selected red field of 0x336699 and tabs away. Text with no number
    // falls back to the old 51, and 12a keeps its digits, so 12 gives 0x0C6699. 300 clamps to 255,
    // and an emptied field falls back to 51.
    for (const Case& c : std::vector<Case>{{false, "x", "51", 0x336699},
                                           {false, "-", "51", 0x336699},
                                           {false, "12a", "12", 0x0C6699},
                                           {false, "300", "255", 0xFF6699},
                                           {true, "", "51", 0x336699}}) {
        Running d(0x336699, custom_);
        ASSERT_TRUE(d.open());
        if (c.clear) headless::key(key::Back);
        headless::type(c.typed);
        headless::key(key::Tab);
        settle();
        EXPECT_EQ(d.field(kColourRed), c.shownAfterTab) << c.typed;
        EXPECT_EQ(d.previewPixel(), c.colour) << c.typed;
        headless::key(key::Return, {}, "\r");
        ASSERT_TRUE(d.finish());
        EXPECT_EQ(d.rgb(), c.colour) << c.typed;
    }
}

TEST_F(ColourDialog, EveryWayToCancelKeepsTheColourAndTheCustomColours) {
    enum class How { Escape, Button, CloseBox };
    for (How how : {How::Escape, How::Button, How::CloseBox}) {
        Running d(0x336699, custom_);
        ASSERT_TRUE(d.open());
        // Red is chosen and added to the custom colours before cancelling, so no cancel may keep
        // either the colour or the added custom colour.
        headless::click(d.swatch(kColourBasic, 8));
        headless::click(d.centre(kColourAdd));
        settle();
        ASSERT_EQ(d.field(kColourRed), "255");
        switch (how) {
            case How::Escape:
                headless::key(key::Escape);
                break;
            case How::Button:
                headless::click(d.centre(kIdCancel));
                break;
            case How::CloseBox: {
                const Rect r = windowRect(d.box());
                // The close box comes from the frame geometry for the dialog's size and style, in
                // window coordinates, and is offset by the window's screen position.
                const auto g = frameGeometry(r.width(), r.height(), styleOf(d.box()), false);
                headless::click({r.left + (g.closeBox.left + g.closeBox.right) / 2,
                                 r.top + (g.closeBox.top + g.closeBox.bottom) / 2});
                break;
            }
        }
        ASSERT_TRUE(d.finish()) << int(how);
        EXPECT_FALSE(d.result());
        EXPECT_EQ(d.rgb(), 0x336699u);
        EXPECT_EQ(custom_, (std::array<uint32_t, 16>{})) << int(how);
    }
}

TEST_F(ColourDialog, CustomColoursAreKeptFromOneCallToTheNext) {
    {
        Running d(0x000000, custom_);
        ASSERT_TRUE(d.open());
        for (int swatch : {8, 28}) {
            headless::click(d.swatch(kColourBasic, swatch));
            headless::click(d.centre(kColourAdd));
        }
        headless::key(key::Return, {}, "\r");  // on the Add button: adds once more
        settle();
        headless::click(d.centre(kIdOk));
        ASSERT_TRUE(d.finish());
        EXPECT_TRUE(d.result());
    }
    // Red, then blue twice because of the Return on Add; the fourth cell keeps its 0.
    EXPECT_EQ(custom_[0], 0xFF0000u);
    EXPECT_EQ(custom_[1], 0x0000FFu);
    EXPECT_EQ(custom_[2], 0x0000FFu);
    EXPECT_EQ(custom_[3], 0u);

    Running d(0x000000, custom_);
    ASSERT_TRUE(d.open());
    settle();
    // Cells 0 and 1 show red and blue, and the empty cell 3 shows its stored 0, black.
    for (int i : {0, 1, 3}) {
        const Point p = d.swatch(kColourCustom, i);
        EXPECT_EQ(headless::screenPixel(p.x, p.y) & 0xFFFFFF, custom_[size_t(i)]) << i;
    }
    // Choosing a custom colour makes it the new one, and the cell the next add fills.
    headless::click(d.swatch(kColourCustom, 1));
    settle();
    EXPECT_EQ(d.fields(), (Strings{"0", "0", "255", "240", "100", "100"}));
    headless::click(d.swatch(kColourBasic, 47));
    headless::click(d.centre(kColourAdd));
    headless::click(d.centre(kIdOk));
    ASSERT_TRUE(d.finish());
    // The add after choosing cell 1 writes white there, so cells 0 to 2 are red, white and blue
    // and the rest stay zero.
    EXPECT_EQ(custom_, (std::array<uint32_t, 16>{0xFF0000, 0xFFFFFF, 0x0000FF}));
}
