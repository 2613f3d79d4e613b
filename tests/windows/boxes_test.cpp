// The input box and the button box, driven as a user would.
#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

#include "frame/frame.h"
#include "support/headless.h"
#include "windows/boxes.h"
#include "windows/image_window.h"
#include "windows/install.h"
#include "windows/text_window.h"

using namespace plat;

namespace {

// Installs the framework freshly for each test and fixes the column and button sizes; the expected
// rectangles below follow from these numbers.
class Boxes : public testing_support::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        frameHooks() = FrameHooks{};
        InstallFramework();
        InitFrameworkTables();
        RegisterFrameworkClasses();
        inputBox.labelWidth = 80;
        inputBox.fieldWidth = 70;
        buttonBox.buttonWidth = 98;
        buttonBox.buttonHeight = 26;
    }
    // Closes both boxes and every text window before the platform shuts down, so no window
    // outlives its test.
    void TearDown() override {
        ORV_CloseInputBox();
        ORV_CloseButtonBox();
        for (int i = 0; i < kTextWindows; ++i) ORV_CloseTextWindow(i);
        HeadlessTest::TearDown();
    }
    // Pumps as the application's loop does, with the dialog keys.
    static void pump() {
        // An ASSERT inside this helper returns only from pump(), not from the calling test.
        ASSERT_TRUE(headless::settle());
        PumpMessages();
        ASSERT_TRUE(headless::settle());
    }
    static Point centreOf(Window w) {
        const Rect c = clientRect(w);
        // Clicks are given in screen coordinates, so the client centre is converted.
        return clientToScreen(w, {c.width() / 2, c.height() / 2});
    }
};

}  // namespace

TEST_F(Boxes, InputBoxLayoutAndClamps) {
    ORV_OpenInputBox(648, 169, 5);
    ASSERT_TRUE(inputBox.box);
    // The field column starts at labelWidth + 8 = 88; the width is 88 + 70 + 4 = 162. Each row is
    // 28 pixels apart, starting at y = 4.
    EXPECT_EQ(clientRect(inputBox.box), (Rect{0, 0, 162, 142}));
    EXPECT_EQ(windowRect(inputBox.box).left, 648);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(windowText(inputBox.titles[i]), "Item " + std::to_string(i));
        EXPECT_EQ(windowText(inputBox.fields[i]), "0");
        EXPECT_EQ(windowRect(inputBox.fields[i]), Rect::xywh(88, 4 + 28 * i, 70, 24));
    }
    // While a box is open, another open call changes nothing. After closing, getters return 0, and
    // the item count is clamped to 1..30.
    ORV_OpenInputBox(0, 0, 9);  // a second open is ignored
    EXPECT_EQ(inputBox.itemCount, 5);
    ORV_CloseInputBox();
    EXPECT_EQ(ORV_GetInputBoxInt(0), 0);
    ORV_OpenInputBox(0, 0, 0);
    EXPECT_EQ(inputBox.itemCount, 1);
    ORV_CloseInputBox();
    ORV_OpenInputBox(0, 0, 31);
    EXPECT_EQ(inputBox.itemCount, 30);
}

TEST_F(Boxes, ValuesAreReadOnlyAfterTabOrEnter) {
    ORV_OpenInputBox(648, 169, 5);
    ORV_SetInputBoxInt(0, 800);
    ORV_SetInputBoxDouble(4, 17.357);
    EXPECT_EQ(ORV_GetInputBoxDouble(4), 17.357);
    EXPECT_EQ(windowText(inputBox.fields[4]), "17.357");
    pump();
    headless::click(centreOf(inputBox.fields[0]));
    headless::key('A', {true, false});
    headless::type("123");
    pump();
    EXPECT_EQ(windowText(inputBox.fields[0]), "123");
    // The field shows the typed text, but the stored value changes only when Tab or Enter is
    // pressed.
    EXPECT_EQ(ORV_GetInputBoxInt(0), 800);  // half typed: not read yet
    headless::key(key::Tab);
    pump();
    EXPECT_EQ(ORV_GetInputBoxInt(0), 123);
    EXPECT_EQ(focusWindow(), inputBox.fields[1]);
    headless::type("12abc");  // Tab selected the field's text: typed over
    headless::key(key::Return, {}, "\r");
    pump();
    EXPECT_EQ(ORV_GetInputBoxInt(1), 12);
    EXPECT_EQ(ORV_GetInputBoxDouble(1), 12.0);
    ORV_SetInputBoxTitle(2, "Pitch");
    EXPECT_EQ(windowText(inputBox.titles[2]), "Pitch");
    // The text is set directly; moving focus to field 2 stores it, and "abc" reads as 0.
    SetWindowTextAnsi(inputBox.fields[3], "abc");
    headless::click(centreOf(inputBox.fields[3]));
    headless::click(centreOf(inputBox.fields[2]));
    pump();
    EXPECT_EQ(ORV_GetInputBoxInt(3), 0);
    EXPECT_EQ(ORV_GetInputBoxInt(99), 0);
}

// The getters read what they can ("12abc" is 12); the strict readings take
// only a whole number and say why they refuse; nothing wraps past int.
TEST_F(Boxes, StrictReadingsAndIntLimits) {
    // The return codes in the table are: 0 read, 2 not a whole number (or not a number), 3 out of
    // range, 1 no such item or no box. 4294967696 is 2^32 + 400, so a wrapping conversion would
    // give 400; the getter clamps to INT_MAX instead.
    ORV_OpenInputBox(0, 0, 1);
    struct Case {
        const char* text;
        int getInt;
        int readIntRc, readInt;
        int readDoubleRc;
        double readDouble;
    } cases[] = {
        {"800", 800, 0, 800, 0, 800.0},
        {" 640 ", 640, 0, 640, 0, 640.0},
        {"-5", -5, 0, -5, 0, -5.0},
        {"12abc", 12, 2, 0, 2, 0.0},
        {"abc", 0, 2, 0, 2, 0.0},
        {"", 0, 2, 0, 2, 0.0},
        {"  ", 0, 2, 0, 2, 0.0},
        {"17.357", 17, 2, 0, 0, 17.357},
        {"4294967696", INT_MAX, 3, 0, 0, 4294967696.0},
        {"-4294967696", INT_MIN, 3, 0, 0, -4294967696.0},
        {"99999999999999999999999", INT_MAX, 3, 0, 0, 1e23},
        {"1e309", 1, 2, 0, 3, 0.0},  // the getter stops at the "e"
        {"nan", 0, 2, 0, 3, 0.0},
    };
    for (const Case& c : cases) {
        // Writes the stored value directly, bypassing the edit field, so each reader sees exactly
        // c.text.
        inputBox.values[0] = c.text;
        EXPECT_EQ(ORV_GetInputBoxInt(0), c.getInt) << c.text;
        int i = 0;
        EXPECT_EQ(ORV_ReadInputBoxInt(0, &i), c.readIntRc) << c.text;
        EXPECT_EQ(i, c.readInt) << c.text;
        double d = 0.0;
        EXPECT_EQ(ORV_ReadInputBoxDouble(0, &d), c.readDoubleRc) << c.text;
        EXPECT_EQ(d, c.readDouble) << c.text;
    }
    int i = 7;
    EXPECT_EQ(ORV_ReadInputBoxInt(1, &i), 1);  // no such item
    ORV_CloseInputBox();
    EXPECT_EQ(ORV_ReadInputBoxInt(0, &i), 1);  // no box
    // A refused read leaves the output as it was.
    EXPECT_EQ(i, 7);
}

// A click on a field of an inactive box focuses that field, not the one
// used before, and only that field shows a caret.
TEST_F(Boxes, AClickOnAnInactiveBoxFocusesTheFieldClicked) {
    ORV_OpenInputBox(648, 169, 5);
    for (int k = 0; k < 5; ++k) ORV_SetInputBoxInt(k, 7);
    pump();
    headless::click(centreOf(inputBox.fields[1]));
    pump();
    ASSERT_EQ(focusWindow(), inputBox.fields[1]);
    // The new image window takes the foreground, so the click on field 3 must win over the field
    // that was focused before.
    ASSERT_EQ(ORV_CreateImage(2, "other", 0, 0, 320, 240, 100), 0);
    pump();
    ASSERT_EQ(foregroundWindow(), imageTable[2].window);
    headless::click(centreOf(inputBox.fields[3]));
    pump();
    EXPECT_EQ(focusWindow(), inputBox.fields[3]);
    EXPECT_EQ(inputBox.focusedField, inputBox.fields[3]);
    // Every field shows "7"; only the focused one differs (its caret).
    auto screen = headless::screen();
    auto fieldPixels = [&](int k) {
        const Rect c = clientRect(inputBox.fields[k]);
        const Point o = clientToScreen(inputBox.fields[k], {0, 0});
        std::vector<uint32_t> px;
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x)
                px.push_back(screen->row32(o.y + y)[o.x + x] & 0xFFFFFF);
        return px;
    };
    // Field 0 was never focused and all fields hold "7", so its pixels serve as the reference.
    const auto plain = fieldPixels(0);
    for (int k : {1, 2}) EXPECT_TRUE(fieldPixels(k) == plain) << "field " << k << " shows a caret";
    EXPECT_FALSE(fieldPixels(3) == plain) << "the focused field shows no caret";
    ORV_DestroyImage(2);
}

TEST_F(Boxes, EnterStoresTheLastFieldToo) {
    ORV_OpenInputBox(648, 169, 5);
    ORV_SetInputBoxDouble(4, 17.357);
    pump();
    headless::click(centreOf(inputBox.fields[4]));
    headless::key('A', {true, false});
    headless::type("20");
    headless::key(key::Return, {}, "\r");
    pump();
    EXPECT_EQ(windowText(inputBox.fields[4]), "20");
    EXPECT_EQ(ORV_GetInputBoxDouble(4), 20.0);
}

TEST_F(Boxes, InputBoxBordersResizeTheirColumnOnly) {
    ORV_OpenInputBox(300, 200, 3);
    pump();
    const Rect r = windowRect(inputBox.box);
    const int midY = (r.top + r.bottom) / 2;
    // Pressing 2 pixels inside the right edge and releasing 30 pixels to the right widens the
    // fields from 70 to 100; the 40-pixel vertical move is ignored.
    headless::press({r.right - 2, midY});  // right border: the field column
    headless::move({r.right + 28, midY + 40});
    headless::release({r.right + 28, midY + 40});
    pump();
    EXPECT_EQ(inputBox.fieldWidth, 100);
    EXPECT_EQ(inputBox.labelWidth, 80);
    EXPECT_EQ(windowRect(inputBox.box).height(), r.height());  // never taller
    const Rect r2 = windowRect(inputBox.box);
    headless::press({r2.left + 1, midY});  // left border: the title column
    headless::move({r2.left - 19, midY});
    headless::release({r2.left - 19, midY});
    pump();
    // Dragging the left border 20 pixels outward widens the titles from 80 to 100, moving the
    // fields to x = 100 + 8.
    EXPECT_EQ(inputBox.labelWidth, 100);
    EXPECT_EQ(inputBox.fieldWidth, 100);
    EXPECT_EQ(windowRect(inputBox.fields[0]), Rect::xywh(108, 4, 100, 24));
    ORV_ResizeInputBox(60, 50);
    // 60 + 8 + 50 + 4 = 122.
    EXPECT_EQ(clientRect(inputBox.box).width(), 122);
}

TEST_F(Boxes, RenameByDoubleClick) {
    ORV_OpenInputBox(300, 200, 3);
    pump();
    // The name is typed from a second thread once inputPending turns non-zero, because the test
    // thread is inside pump() at that point.
    std::thread typist([] {
        ASSERT_TRUE(testing_support::waitUntil([] { return inputPending.load() != 0; }));
        headless::type("Height\n");
    });
    // y = 28 + 14 is the middle of row 1 at a 28-pixel pitch, inside the title column.
    const Point row1 = clientToScreen(inputBox.box, {20, 28 + 14});
    headless::click(row1);
    headless::click(row1);
    pump();
    typist.join();
    EXPECT_EQ(windowText(inputBox.titles[1]), "Height");
    EXPECT_EQ(ORV_GetInputBoxInt(1), 0);  // only the title changes
}

TEST_F(Boxes, ButtonBoxGridPressesAndKeys) {
    ORV_OpenButtonBox(0, 270, 11, 5);
    ASSERT_TRUE(buttonBox.box);
    // Buttons are 98 x 26 with 4-pixel gaps and margins: 4 + 11 * 98 + 10 * 4 + 4 = 1126 wide and
    // 4 + 5 * 26 + 4 * 4 + 4 = 154 high; button 11 starts row two at y = 4 + 30.
    EXPECT_EQ(clientRect(buttonBox.box), (Rect{0, 0, 1126, 154}));
    EXPECT_EQ(windowText(buttonBox.buttons[54]), "54");
    EXPECT_EQ(windowRect(buttonBox.buttons[11]), Rect::xywh(4, 34, 98, 26));  // first of row two
    pump();
    for (int i = 0; i < 3; ++i) headless::click(centreOf(buttonBox.buttons[3]));
    headless::key('7');
    pump();
    // Three clicks count 3; reading returns the count and resets it to 0. An index past the grid
    // reads 0.
    EXPECT_EQ(ORV_GetButtonPress(3), 3);
    EXPECT_EQ(ORV_GetButtonPress(3), 0);
    EXPECT_EQ(ORV_GetButtonPress(7), 1);
    EXPECT_EQ(ORV_GetButtonPress(300), 0);
    ORV_SetButtonBoxTitle(0, "(S)Exp-\nline two");
    EXPECT_EQ(windowText(buttonBox.buttons[0]), "(S)Exp-\nline two");

    // Shrinking the box shrinks every button alike; the next box starts so.
    ORV_ResizeButtonBox(11 * 50 + 48, 5 * 20 + 24);
    pump();
    EXPECT_EQ(buttonBox.buttonWidth, 50);
    EXPECT_EQ(buttonBox.buttonHeight, 20);
    EXPECT_EQ(windowRect(buttonBox.buttons[12]), Rect::xywh(58, 28, 50, 20));
    ORV_CloseButtonBox();
    EXPECT_EQ(ORV_GetButtonPress(3), 0);
    ORV_OpenButtonBox(0, 0, 16, 16);
    ASSERT_TRUE(buttonBox.box);
    EXPECT_EQ(windowRect(buttonBox.buttons[0]).width(), 50);
    ORV_CloseButtonBox();
    // A 16 x 16 grid opens, but 17 columns do not, and buttonBox.box stays empty.
    ORV_OpenButtonBox(0, 0, 17, 16);
    EXPECT_FALSE(buttonBox.box);
}

// The live program's layout: the panel, opened after the input box, lies
// over three of its five fields. The input box stays in front (every field
// shows), the panel keeps the keys, and a click still brings it forward.
TEST_F(Boxes, AnInputBoxStaysInFrontOfAButtonBoxOpenedOverIt) {
    ORV_OpenInputBox(648, 169, 5);
    pump();
    ORV_OpenButtonBox(0, 270, 11, 5);
    pump();
    ASSERT_TRUE(inputBox.box && buttonBox.box);
    ASSERT_FALSE(intersect(windowRect(inputBox.box), windowRect(buttonBox.box)).empty());
    // a is in front of b when it comes earlier in topLevelWindows().
    auto frontOf = [](Window a, Window b) {
        const std::vector<Window> z = topLevelWindows();
        return std::find(z.begin(), z.end(), a) < std::find(z.begin(), z.end(), b);
    };
    EXPECT_TRUE(frontOf(inputBox.box, buttonBox.box));
    EXPECT_EQ(foregroundWindow(), buttonBox.box);
    headless::key('7');
    pump();
    EXPECT_EQ(ORV_GetButtonPress(7), 1);
    // The screen shows the lowest field, where the panel would cover it.
    const Rect last = clientRect(inputBox.fields[4]);
    auto screen = headless::screen();
    const Point inField = clientToScreen(inputBox.fields[4], {last.width() - 4, last.height() / 2});
    ASSERT_TRUE(windowRect(buttonBox.box).contains(inField));
    // The point lies inside the panel's rectangle, yet it shows the field's white, so the input
    // box is drawn over the panel.
    EXPECT_EQ(screen->colorAt(inField.x, inField.y), 0xFFFFFFu);  // the edit field's white
    headless::screenshot(::testing::TempDir() + "input_box_over_panel.png");
    headless::click(centreOf(buttonBox.buttons[0]));
    pump();
    EXPECT_TRUE(frontOf(buttonBox.box, inputBox.box));
}

TEST_F(Boxes, WindowInformationOfBothBoxes) {
    ORV_OpenTextWindow(0, 648, 0, 439, 135);
    ORV_OpenInputBox(648, 169, 2);
    ORV_OpenButtonBox(0, 270, 2, 1);
    ORV_SetButtonBoxTitle(1, "two\nlines");
    // The report goes to the clipboard as source lines. ResizeInputBox(80,70) gives the two column
    // widths; ResizeButtonBox(208,34) is 2 * 98 + 3 * 4 by 26 + 2 * 4. The newline in a title is
    // written escaped as \n.
    ReportWindowInformation();
    const std::string src = clipboardText().value_or("");
    EXPECT_NE(
        src.find("\t// [Input Box]\n\tORV_OpenInputBox(648,169,2);\n\tORV_ResizeInputBox(80,70);\n"
                 "\tORV_SetInputBoxTitle(0,\"Item 0\");\n\tORV_SetInputBoxTitle(1,\"Item 1\");\n"),
        std::string::npos)
        << src;
    EXPECT_NE(
        src.find(
            "\t// [Button Box]\n\tORV_OpenButtonBox(0,270,2,1);\n\tORV_ResizeButtonBox(208,34);\n"
            "\tORV_SetButtonBoxTitle(0,\"0\");\n\tORV_SetButtonBoxTitle(1,\"two\\nlines\");\n"
            "\tORV_SetForeground(ORVMAINWINDOW);\n"),
        std::string::npos)
        << src;
}
