/*
 * Tests the drawing calls on a 20 x 20 image: lines that light the same pixels in either
 * direction, inverting shapes that restore the image when drawn twice, boxes and circles pixel by
 * pixel, a four-connected flood fill on 32-bit and 8-bit images, and the colour dialog run on a
 * worker thread, whose custom colours last for the run. Each test starts from the fixture's
 * cleared canvas with white as the drawing colour; lit() lists the pixels that are not zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "image/image_support.h"
#include "orvant/draw.h"
#include "platform/colour_dialog.h"

using Pixels = std::vector<std::pair<int, int>>;

// Each test gets image 0, a 20 x 20 canvas, and white as the drawing colour, so a draw call
// without a colour of its own is visible.
class Drawing : public ImageTest {
  protected:
    void SetUp() override {
        ImageTest::SetUp();
        ASSERT_EQ(ORV_CreateImage(0, "canvas", 0, 0, 20, 20, 100), 0);
        drawingColour = 0xFFFFFF;
    }
    // Orders pixels by row, then by column, so pixel lists can be compared whatever order the
    // drawing produced them in.
    static Pixels sorted(Pixels p) {
        std::sort(p.begin(), p.end(), [](auto a, auto b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        return p;
    }
    // All 400 pixels in row-major order, for comparing the whole image before and after a draw.
    static std::vector<uint32_t> snapshot() {
        std::vector<uint32_t> v;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) v.push_back(uint32_t(ORV_GetPixel(x, y)));
        return v;
    }
};

// From (0,0) to (5,2) the line is x-major: six pixels, one a column, stepping down a row at x = 2
// and x = 4; drawn backwards it must light the same six pixels.
TEST_F(Drawing, LinesCoverTheSamePixelsBothWays) {
    ORV_DrawLine(0, 0, 5, 2, 1);
    EXPECT_EQ(sorted(lit()), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));
    ClearImage(0);
    ORV_DrawLine(5, 2, 0, 0, 1);
    EXPECT_EQ(sorted(lit()), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));
    // The pen ends at the line's last point, here (0,0) of the backwards line.
    EXPECT_EQ(penX, 0);
    EXPECT_EQ(penY, 0);
    ClearImage(0);
    ORV_DrawLine(3, 3, 3, 3, 1);
    EXPECT_EQ(lit().size(), 1u);
    ClearImage(0);
    // From (1,1) to (3,10) spans ten rows and only three columns, so one pixel a row gives ten.
    ORV_DrawLine(1, 1, 3, 10, 1);  // y-major: one pixel a row
    EXPECT_EQ(lit().size(), 10u);
    // Only the pixels inside the 20 x 20 image are set; the ones with x below 0 or above 19 are
    // dropped, and (19,5) still lands.
    ORV_DrawLine(-5, 5, 25, 5, 1);  // clipped by the pixel calls
    EXPECT_EQ(ORV_GetPixel(19, 5), 1);
}

TEST_F(Drawing, InvertingShapesRestoreWhenDrawnTwice) {
    // Each pixel gets its own value, x * 7 + y * 1000, so an inversion that touches a pixel a
    // second time or misses one shows in the snapshot.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ORV_PutPixel(x, y, x * 7 + y * 1000);
    const auto before = snapshot();
    struct Shape {
        void (*draw)();
    } shapes[] = {
        {[] { ORV_DrawBoxXor(2, 3, 12, 9); }},  {[] { ORV_DrawBoxXor(4, 4, 4, 10); }},
        {[] { ORV_FillBoxXor(12, 9, 2, 3); }},  {[] { ORV_DrawCircleXor(10, 10, 6); }},
        {[] { ORV_FillCircleXor(10, 10, 7); }}, {[] { ORV_DrawLineXor(0, 19, 19, 0); }},
        {[] { ORV_FillCircleXor(3, 3, 9); }},
    };
    for (const auto& s : shapes) {
        s.draw();
        EXPECT_NE(snapshot(), before);
        s.draw();
        EXPECT_EQ(snapshot(), before);
    }
    ORV_DrawCircleXor(5, 5, 0);  // the centre four times: unchanged
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Drawing, BoxesAndCircles) {
    // A 2 x 2 box has no inside, so its fill colour 9 must not appear on any of its four pixels.
    ORV_FillBox(1, 1, 2, 2, 5, 9);  // 2 x 2: border only
    const Pixels border = lit();    // one list: begin and end of the same vector
    EXPECT_EQ(border.size(), 4u);
    EXPECT_TRUE(std::none_of(border.begin(), border.end(),
                             [](auto p) { return ORV_GetPixel(p.first, p.second) == 9; }));
    ClearImage(0);
    // A 3 x 3 box has eight border pixels and one inside pixel, (2,2), in the fill colour: nine
    // lit in all.
    ORV_FillBox(3, 3, 1, 1, 5, 9);  // 3 x 3: one fill pixel
    EXPECT_EQ(ORV_GetPixel(2, 2), 9);
    EXPECT_EQ(lit().size(), 9u);
    ClearImage(0);
    // A radius of 3 gives sixteen pixels: the four axis points at distance 3, their neighbours one
    // step along the outline, and the four diagonal points (8,8), (12,8), (8,12) and (12,12).
    ORV_DrawCircle(10, 10, 3, 1);
    EXPECT_EQ(sorted(lit()), sorted(Pixels{{10, 7},
                                           {10, 13},
                                           {7, 10},
                                           {13, 10},
                                           {9, 7},
                                           {11, 7},
                                           {9, 13},
                                           {11, 13},
                                           {7, 9},
                                           {7, 11},
                                           {13, 9},
                                           {13, 11},
                                           {8, 8},
                                           {12, 8},
                                           {8, 12},
                                           {12, 12}}));
    ClearImage(0);
    ORV_DrawCircle(10, 10, 1, 1);
    EXPECT_EQ(sorted(lit()), sorted(Pixels{{10, 9}, {10, 11}, {9, 10}, {11, 10}}));
    ClearImage(0);
    // Drawing the outline of radius 5 in colour 0 erases the disc's rim, so every pixel still lit
    // must lie strictly inside the circle, at a squared distance below 25.
    ORV_FillCircle(10, 10, 5);  // the disc's edge is the outline of the same radius
    ORV_DrawCircle(10, 10, 5, 0);
    for (auto [x, y] : lit())
        EXPECT_LT((x - 10) * (x - 10) + (y - 10) * (y - 10), 25) << x << "," << y;
}

TEST_F(Drawing, FloodFillStaysInsideFourConnectedAreas) {
    drawingColour = 0x00FF00;
    ORV_DrawBox(2, 2, 10, 10);  // a closed outline in white... drawn green
    drawingColour = 0xFF0000;
    // The box runs from (2,2) to (10,10) and this line starts at (11,11), so the two touch only at
    // a corner and a four-connected fill passes between them.
    ORV_DrawLine(11, 11, 15, 15, 0x00FF00);  // touches the box only diagonally
    ORV_Paint(5, 5);
    EXPECT_EQ(ORV_GetPixel(5, 5), 0xFF0000);
    EXPECT_EQ(ORV_GetPixel(9, 9), 0xFF0000);
    EXPECT_EQ(ORV_GetPixel(1, 1), 0);  // outside stays
    EXPECT_EQ(ORV_GetPixel(15, 14), 0);
    // Filling from (0,0) reaches (19,19) by going round the diagonal line, while the green box
    // edge keeps its colour.
    ORV_Paint(0, 0);  // the outside, around the diagonal gap
    EXPECT_EQ(ORV_GetPixel(19, 19), 0xFF0000);
    EXPECT_EQ(ORV_GetPixel(2, 2), 0x00FF00);
    const auto before = snapshot();
    // Filling an area that already has the drawing colour changes no pixel, nor does a start point
    // outside the image.
    ORV_Paint(5, 5);  // already the drawing colour
    EXPECT_EQ(snapshot(), before);
    ORV_Paint(-1, 3);
    EXPECT_EQ(snapshot(), before);
}

// On an 8-bit image the drawing colour is stored as a table index; when that index equals the
// area's, the fill must end at once instead of running on.
TEST_F(Drawing, FloodFillOnEightBitImagesEnds) {
    ASSERT_EQ(ORV_CreateImage8(1, "eight", 0, 0, 16, 16, 100), 0);
    ORV_FillBox(0, 0, 15, 15, 255, 255);
    drawingColour = 0xFFFFFF;  // lands as index 255: the same as the area
    ORV_Paint(3, 3);
    EXPECT_EQ(ORV_GetPixel(3, 3), 255);
    // 0x000007 lands as index 7, unlike the area's 255, so this fill covers the whole image, down
    // to (15,15).
    drawingColour = 0x000007;
    ORV_Paint(3, 3);
    EXPECT_EQ(ORV_GetPixel(15, 15), 7);
}

namespace {

// ORV_ChooseColour on a thread of its own, as the worker calls it.
struct ChooseOnThread {
    // The colour the dialog starts from; ORV_ChooseColour writes the chosen colour into it only
    // when the dialog is accepted.
    int colour;
    // Stays -1 while the dialog is open; the thread stores ORV_ChooseColour's result, 0 or 1 in
    // these tests, once the dialog has closed.
    std::atomic<int> result{-1};
    std::thread thread;
    explicit ChooseOnThread(int start) : colour(start) {
        thread = std::thread([this] {
            const int r = ORV_ChooseColour(&colour);
            // The thread ends its platform state before storing the result, so a test that sees
            // the result has also seen that done.
            plat::endThread();
            result = r;
        });
    }
    ~ChooseOnThread() { thread.join(); }
    // The dialog once it has the keyboard.
    static plat::Window dialog() {
        // Waits up to 10000 ms for a control inside the dialog, not the dialog itself, to hold the
        // keyboard focus, so keys and clicks sent next reach the dialog.
        plat::Window box;
        testing_support::waitUntil(
            [&] {
                box = plat::findWindow(plat::kColourDialogClass);
                const plat::Window f = plat::focusWindow();
                return box && plat::topLevelOf(f) == box && f != box;
            },
            10000);
        return box;
    }
    static plat::Point swatch(plat::Window box, int grid, int index) {
        // The centre of swatch cell index in the grid control's client area, turned into screen
        // coordinates for a click.
        const plat::Rect c = plat::colour::swatchCell(index, 8);
        return plat::clientToScreen(plat::childById(box, grid),
                                    {(c.left + c.right) / 2, (c.top + c.bottom) / 2});
    }
};

}  // namespace

// The custom colours start all zero; a dialog left with Escape keeps none of its additions. Each
// round accepted with OK chooses a basic swatch and adds it twice, once by click and once by
// Enter, so after red (swatch 8) and blue (swatch 28) the table holds red, red, blue, blue.
TEST_F(Drawing, ColourDialogKeepsItsCustomColoursForTheRun) {
    EXPECT_EQ(customColours, (std::array<uint32_t, 16>{}));
    {
        ChooseOnThread c(0x336699);
        const plat::Window box = c.dialog();
        ASSERT_TRUE(box);
        plat::headless::click(c.swatch(box, plat::kColourBasic, 8));
        plat::headless::key(plat::key::Tab);  // to the custom colours, then the Add button
        plat::headless::key(plat::key::Tab);
        plat::headless::key(plat::key::Space);
        plat::headless::key(plat::key::Return, {}, "\r");  // Enter on Add adds once more
        ASSERT_TRUE(plat::headless::settle());
        plat::headless::key(plat::key::Escape);  // keeps neither colour nor custom colours
        ASSERT_TRUE(testing_support::waitUntil([&] { return c.result >= 0; }, 10000));
        EXPECT_EQ(c.result, 0);
        EXPECT_EQ(c.colour, 0x336699);
    }
    EXPECT_EQ(customColours, (std::array<uint32_t, 16>{}));
    // Two rounds on new threads: the second must find the first round's red already in custom slot
    // 0.
    for (int round = 0; round < 2; ++round) {
        ChooseOnThread c(0x336699);
        const plat::Window box = c.dialog();
        ASSERT_TRUE(box);
        ASSERT_TRUE(plat::headless::settle());
        // What the last round added is there to choose.
        const plat::Point first = c.swatch(box, plat::kColourCustom, 0);
        // The first custom swatch as drawn on screen: black in round 0, red once round 0 has added
        // it.
        EXPECT_EQ(plat::headless::screenPixel(first.x, first.y) & 0xFFFFFF,
                  round == 0 ? 0u : 0xFF0000u);
        plat::headless::click(c.swatch(box, plat::kColourBasic, round == 0 ? 8 : 28));
        // A click on Add, then Enter, adds the current colour twice.
        plat::headless::click(plat::clientToScreen(plat::childById(box, plat::kColourAdd), {5, 5}));
        plat::headless::key(plat::key::Return, {}, "\r");  // Add again
        plat::headless::click(plat::clientToScreen(plat::childById(box, plat::kIdOk), {5, 5}));
        ASSERT_TRUE(testing_support::waitUntil([&] { return c.result >= 0; }, 10000));
        EXPECT_EQ(c.result, 1);
        EXPECT_EQ(c.colour, round == 0 ? 0xFF0000 : 0x0000FF);
    }
    // The two rounds filled four slots in order; the other twelve stay zero.
    EXPECT_EQ(customColours, (std::array<uint32_t, 16>{0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF}));
}
