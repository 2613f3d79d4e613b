/*
 * Checks text and pattern drawing on the current image. Both fonts draw at the pen textX, textY,
 * with textY as the bottom of the cell, advance it and wrap back to textLeft. The pattern
 * generators fill the whole image. The font dialog test runs the blocking chooser on a worker
 * thread and drives it with headless input from the test thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "image/image_support.h"
#include "orvant/colour.h"
#include "orvant/test_pattern.h"
#include "platform/font_dialog.h"

TEST_F(ImageTest, BitmapFontRowsAndWrapping) {
    ASSERT_EQ(ORV_CreateImage(0, "text", 0, 0, 256, 64, 100), 0);
    orv_tc = 0xFFFFFF;
    textX = 110;
    textY = 16;
    ORV_DrawString("Cr");
    auto px = lit();
    ASSERT_FALSE(px.empty());
    for (auto [x, y] : px) {
        // With textY at 16, the 14-row cell covers rows 2 to 15, and two 8-pixel cells starting at
        // 110 end at 125.
        EXPECT_GE(y, 2);
        EXPECT_LE(y, 15);
        EXPECT_GE(x, 110);
        EXPECT_LE(x, 125);
    }
    ClearImage(0);
    textX = textLeft = 0;
    textY = 16;
    for (int i = 0; i < 31; ++i) ORV_DrawChar('A');
    // Each character advances 8 pixels: 31 * 8 = 248.
    EXPECT_EQ(textX, 248);  // the 32nd goes at 248
    ORV_DrawChar('A');
    // After the 32nd character, the pen is back at textLeft and one 16-pixel line lower.
    EXPECT_EQ(textX, 0);  // and the 33rd starts the next line
    EXPECT_EQ(textY, 32);
    const int x = textX, y = textY;
    // Tab, carriage return and codes of 128 and above draw nothing and leave the pen where it was.
    for (int c : {9, 13, 128, 200}) ORV_DrawChar(c);
    EXPECT_EQ(textX, x);
    EXPECT_EQ(textY, y);
    // The capital A exactly: 00 00 18 3C 66 66 66 7E 66 66 66 00 00 00.
    ClearImage(0);
    textX = 0;
    textY = 14;
    ORV_DrawChar('A');
    const unsigned char want[14] = {0,    0,    0x18, 0x3C, 0x66, 0x66, 0x66,
                                    0x7E, 0x66, 0x66, 0x66, 0,    0,    0};
    for (int r = 0; r < 14; ++r) {
        int bits = 0;
        // Each image row is packed into a byte, with the leftmost pixel as the top bit, to compare
        // it with the glyph rows.
        for (int j = 0; j < 8; ++j) bits |= ORV_GetPixel(j, r) ? 0x80 >> j : 0;
        EXPECT_EQ(bits, want[r]) << r;
    }
}

TEST_F(ImageTest, TrueTypeText) {
    ASSERT_EQ(ORV_CreateImage(0, "tt", 0, 0, 200, 80, 100), 0);
    ASSERT_EQ(ORV_SetTrueTypeSize(21, 30), 0);
    // A requested width of 21 is stored as 10; the height is kept as given.
    EXPECT_EQ(trueTypeWidth, 10);
    EXPECT_EQ(trueTypeHeight, 30);
    orv_tttc = 0xFFFFFF;
    textX = 10;
    textY = 60;
    ORV_DrawTrueTypeString("Hg");
    auto px = lit();
    ASSERT_FALSE(px.empty());
    int top = 1000, bottom = 0;
    for (auto [x, y] : px) top = std::min(top, y), bottom = std::max(bottom, y);
    // Glyphs stay within the 30-pixel height above textY, which is their bottom line.
    EXPECT_GE(top, 60 - 29);
    EXPECT_LE(bottom, 60);
    EXPECT_GT(textX, 10 + 10);  // advanced by both characters
    // A text that ends inside a multi-byte character stops before it.
    const int x = textX;
    ORV_DrawTrueTypeString("\xE6\xBC");
    EXPECT_EQ(textX, x);
    // Code 3 switches the font to bold weight and code 4 back to normal; code 10 is a newline,
    // returning to textLeft and moving down by the height of 30.
    ORV_DrawTrueTypeChar(3);
    EXPECT_EQ(trueTypeFont->desc().weight, 700);
    ORV_DrawTrueTypeChar(4);
    EXPECT_EQ(trueTypeFont->desc().weight, 400);
    ORV_DrawTrueTypeChar(10);
    EXPECT_EQ(textX, textLeft);
    EXPECT_EQ(textY, 90);
}

TEST_F(ImageTest, TestPatterns) {
    ASSERT_EQ(ORV_CreateImage(0, "pattern", 0, 0, 256, 256, 100), 0);
    TestPatternRgb();
    EXPECT_EQ(ORV_GetPixel(0, 0), 0x0000FF);
    EXPECT_EQ(ORV_GetPixel(255, 0), 0xFE0080);
    EXPECT_EQ(ORV_GetPixel(255, 255), 0xFEFE01);
    EXPECT_EQ(ORV_GetPixel(128, 128), 0x7F7F80);
    TestPatternHsv();
    EXPECT_EQ(ORV_GetPixel(17, 0), 0xFFFFFF);
    EXPECT_EQ(HsvSaturation(ORV_GetPixel(100, 128)), 255);
    EXPECT_EQ(HsvValue(ORV_GetPixel(100, 255)), 2);  // V = 2 at the bottom when H is 256
    for (auto p : {TestPatternYCrCb, TestPatternYuv, TestPatternYiq}) {
        p();
        EXPECT_EQ(ORV_GetPixel(128, 128), 0);
        EXPECT_NE(ORV_GetPixel(0, 0), 0);
    }
    ASSERT_EQ(ORV_CreateImage8(1, "grey8", 0, 0, 64, 4, 100), 0);
    ColourEntry red[256];
    for (auto& e : red) e = {0, 0, 255, 0};
    ORV_SetPalette(red, 256);
    // The grey pattern replaces the red palette set just before with the grey ramp.
    TestPatternGrey();
    EXPECT_EQ(imageTable[1].bitmap->palette[77], 0x4D4D4Du);  // the grey ramp again
    EXPECT_EQ(ORV_GetPixel(32, 0), 127);
    EXPECT_EQ(ORV_GetPixel(32, 3), 128);
    ASSERT_EQ(ORV_CreateImage(2, "one row", 0, 0, 8, 1, 100), 0);
    TestPatternHsv();  // one row high: no division by zero
    EXPECT_EQ(ORV_GetPixel(3, 0), 0xFFFFFF);
}

TEST_F(ImageTest, FontChangeThroughTheFontDialog) {
    const plat::FontDesc before = trueTypeFont->desc();
    struct Case {
        bool choose;
        int height, width;
    };
    for (const Case& c : std::vector<Case>{{false, 16, 8}, {true, 32, 16}}) {
        std::atomic<int> result{-1};
        // The chooser blocks until it closes, so it runs on a worker while this thread waits for
        // keyboard focus to sit on a control inside the dialog before sending keys.
        std::thread worker([&] {
            const int r = ORV_ChooseTrueTypeFont();
            plat::endThread();
            result = r;
        });
        plat::Window box;
        ASSERT_TRUE(testing_support::waitUntil(
            [&] {
                box = plat::findWindow(plat::kFontDialogClass);
                const plat::Window f = plat::focusWindow();
                return box && plat::topLevelOf(f) == box && f != box;
            },
            10000));
        if (c.choose) {
            plat::headless::click(
                plat::clientToScreen(plat::childById(box, plat::kFontSizeField), {5, 5}));
            plat::headless::key('A', {true, false});
            plat::headless::type("32");
            plat::headless::key(plat::key::Return, {}, "\r");
        } else {
            plat::headless::key(plat::key::Escape);
        }
        const bool ended = testing_support::waitUntil([&] { return result >= 0; }, 10000);
        // If the dialog did not end, cancelling it keeps the join from hanging, and the assertion
        // after the join still reports the failure.
        if (!ended) plat::postMessage(box, plat::Msg::Command, plat::commandParam(plat::kIdCancel));
        worker.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(result, c.choose ? 1 : 0);
        ASSERT_TRUE(trueTypeFont);
        // The face is kept either way; cancelling leaves the size at 16 by 8, while choosing 32
        // gives a height of 32 and a width of 16.
        EXPECT_EQ(trueTypeFont->desc().face, before.face);
        EXPECT_EQ(trueTypeFont->desc().height, c.height);
        EXPECT_EQ(trueTypeFont->desc().width, c.width);
    }
}
