// The analysis commands driven as a person would: the clicks are posted to
// the image window first, and the command's tool takes them from the queue.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "image/image_support.h"
#include "orvant/colour.h"
#include "orvant/frame.h"
#include "platform/message_queue.h"
#include "windows/image_analysis.h"
#include "windows/text_window.h"

namespace {

std::string printed;
void Tap(int, const char* text) {
    printed += text;
}

using Pixels = std::map<std::pair<int, int>, int>;  // (x, y) -> colour

struct Point {
    int x, y;
};

// Where the chroma graphs put a colour.
Point ChromaOf(int rgb) {
    int y, cr, cb;
    RgbToYCrCb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, &y, &cr, &cb);
    return {cb + 128, 128 - cr};
}

class ImageAnalysis : public ImageTest {
  protected:
    void SetUp() override {
        ImageTest::SetUp();
        InitFrameworkTables();
        printed.clear();
        SetPrintTap(Tap);
        // The status line, where the tools prompt for their points.
        host_ = testing_support::makeWindow("host", {0, 0, 300, 100});
        plat::CreateParams p;
        p.className = "static";
        p.style = plat::kVisible | plat::kChild;
        p.width = 234;
        p.height = 20;
        p.parent = host_;
        frame().statusControl = plat::createWindow(p);
    }
    void TearDown() override {
        SetPrintTap(nullptr);
        for (int i = 0; i < kTextWindows; ++i) ORV_CloseTextWindow(i);
        ImageTest::TearDown();
    }
    plat::Window host_;

    // A w x h image in slot n whose pixel (x, y) is colour(x, y).
    static void make(int n, int w, int h, int bits, const std::function<int(int, int)>& colour,
                     int zoom = 100) {
        ASSERT_EQ(CreateImageWindow(n, "source", 0, 0, w, h, bits, zoom), 0);
        ASSERT_EQ(imageTable[n].zoom, zoom);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ORV_PutPixel(x, y, colour(x, y));
    }
    // A left click at client point (cx, cy) of slot n's window, for the next tool.
    static void click(int n, int cx, int cy) {
        ASSERT_TRUE(plat::postMessage(imageTable[n].window, plat::Msg::LButtonDown,
                                      plat::kMouseLeft, plat::pointParam(cx, cy)));
    }
    // Runs a two-point tool's command on slot n with clicks at a and b. One
    // pump takes every click queued, so the second comes from another thread
    // once the tool asks for it, as a person would click.
    static void clickTwice(int n, Point a, Point b, const std::function<void()>& command) {
        plat::setWindowText(frame().statusControl, "");
        click(n, a.x, a.y);
        const plat::Window w = imageTable[n].window;
        bool prompted = false;
        std::thread person([&] {
            prompted = testing_support::waitUntil(
                [] {
                    return plat::windowText(frame().statusControl).find("second point") !=
                           std::string::npos;
                },
                20000);
            if (prompted)
                plat::postMessage(w, plat::Msg::LButtonDown, plat::kMouseLeft,
                                  plat::pointParam(b.x, b.y));
            else
                stopRequested = 1;  // ends the waiting tool
        });
        command();
        person.join();
        EXPECT_TRUE(prompted);
    }
    static void rightClick(int n) {
        ASSERT_TRUE(plat::postMessage(imageTable[n].window, plat::Msg::RButtonDown,
                                      plat::kMouseRight, plat::pointParam(5, 5)));
    }
    // Every pixel of slot n that is not 0.
    static Pixels litPixels(int n) {
        ORV_SelectImage(n);
        Pixels p;
        for (int y = 0; y < imageTable[n].height; ++y)
            for (int x = 0; x < imageTable[n].width; ++x)
                if (const int c = ORV_GetPixel(x, y)) p[{x, y}] = c;
        return p;
    }
    // Column x of `lit`: y -> colour.
    static std::map<int, int> column(const Pixels& lit, int x) {
        std::map<int, int> ys;
        for (const auto& [at, c] : lit)
            if (at.first == x) ys[at.second] = c;
        return ys;
    }
    // The plotted points of a chroma graph in slot b: its pixels less the
    // grey axes and the two names, which are checked on the way.
    static Pixels chromaPoints(int b) {
        EXPECT_EQ(imageTable[b].width, 256);
        EXPECT_EQ(imageTable[b].height, 256);
        EXPECT_EQ(imageTable[b].bitsPerPixel, 32);
        Pixels lit = litPixels(b), points;
        int crName = 0, cbName = 0;
        for (const auto& [at, c] : lit) {
            const auto [x, y] = at;
            if ((x == 128 || y == 128) && c == 0x808080) continue;
            if (x >= 110 && x < 126 && y >= 2 && y < 16 && c == 0xFF8888) {
                ++crName;
                continue;
            }
            if (x >= 238 && x < 254 && y >= 130 && y < 144 && c == 0x8888FF) {
                ++cbName;
                continue;
            }
            points[at] = c;
        }
        EXPECT_GT(crName, 10);
        EXPECT_GT(cbName, 10);
        // The axes run the whole graph; only plotted points cover them.
        auto onAxis = [&](int x, int y) {
            const auto it = lit.find({x, y});
            return it != lit.end() && (it->second == 0x808080 || points.count({x, y}));
        };
        for (int i = 0; i < 256; ++i) {
            EXPECT_TRUE(onAxis(i, 128)) << i;
            EXPECT_TRUE(onAxis(128, i)) << i;
        }
        return points;
    }
};

TEST_F(ImageAnalysis, ReportPixelPrintsEveryColourModel) {
    const std::string red =
        "(X,Y)=(30,7)\n(R,G,B)=(255,0,0)\n(H,S,V)=(0,255,255)\n(Y,Cr,Cb)=(76,128,-42)\n"
        "(Y,u,v)=(76,-36,157)\n(Y,I,Q)=(76,152,53)\n\n";
    struct Case {
        int bits, zoom, cx, cy;
        std::string text;
    } cases[] = {
        {32, 100, 30, 7, red},
        {32, 200, 61, 15, red},  // client points are halved to image points
        {8, 100, 30, 7, "(X,Y)=(30,7)\n(Luminance)=(77)\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        printed.clear();
        // Only (30, 7) holds the colour looked for; its neighbours differ.
        const int value = c.bits == 32 ? 0xFF0000 : 77;
        make(
            0, 200, 100, c.bits, [&](int x, int y) { return x == 30 && y == 7 ? value : 0x010203; },
            c.zoom);
        // 8-bit: the index is reported, not the colour the palette gives it.
        if (c.bits == 8) imageTable[0].bitmap->palette[77] = 0x00FF00;
        ORV_SelectImage(0);
        click(0, c.cx, c.cy);
        ReportPixel(0);
        EXPECT_EQ(printed, c.text);
        EXPECT_EQ(currentImage, 0);
        ORV_DestroyImage(0);
    }
}

// The one row picked (row 5; the others differ) is plotted in every column.
TEST_F(ImageAnalysis, RowProfileCurvesLettersAndWindow) {
    struct Curve {
        int colour, y;  // where a pixel of the row plots
    };
    struct Case {
        Profile kind;
        int bits, pixel;
        std::string title;
        int margin;
        std::vector<Curve> curves;  // in drawing order; letters at 40, 72, 104
        std::map<int, int> column;  // what shows of them (later curves cover)
    } cases[] = {
        {Profile::Rgb,
         32,
         0xFF0000,
         "RGB(Y=5)(100%)",
         12,
         {{0xFF0000, 0}, {0x00FF00, 127}, {0x0000FF, 127}},
         {{0, 0xFF0000}, {127, 0x0000FF}}},
        // Hue 150 of 359 plots 53 up; saturation and value are both full.
        {Profile::Hsv,
         32,
         0x00FF80,
         "HSV(Y=5)(100%)",
         12,
         {{0xFFFF00, 74}, {0xFF00FF, 0}, {0x00FFFF, 0}},
         {{0, 0x00FFFF}, {74, 0xFFFF00}}},
        // Y 76, Cr + 128 = 256 (past the top value, so at the top), Cb + 128 = 86.
        {Profile::YCrCb,
         32,
         0xFF0000,
         "YCrCb(Y=5)(100%)",
         20,
         {{0xFFFFFF, 90}, {0xFF8888, 0}, {0x8888FF, 85}},
         {{0, 0xFF8888}, {85, 0x8888FF}, {90, 0xFFFFFF}}},
        // The index byte, whatever colour the palette gives it.
        {Profile::Luminance,
         8,
         200,
         "Luminance(Y=5)(100%)",
         12,
         {{0xFFFFFF, 28}},
         {{28, 0xFFFFFF}}},
    };
    const int W = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        make(0, W, 60, c.bits, [&](int, int y) { return y == 5 ? c.pixel : 0x123456; });
        if (c.bits == 8) imageTable[0].bitmap->palette[200] = 0x0000FF;
        make(1, W, 60, 32, [](int, int) { return 0; });  // the graph goes past a slot in use
        click(0, 17, 5);
        DrawRowProfile(0, c.kind);
        ASSERT_TRUE(ImageInUse(2));
        EXPECT_EQ(currentImage, 2);
        EXPECT_EQ(plat::windowText(imageTable[2].window), c.title);
        EXPECT_EQ(imageTable[2].width, W + c.margin);
        EXPECT_EQ(imageTable[2].height, 128);
        EXPECT_EQ(imageTable[2].bitsPerPixel, 32);

        const Pixels lit = litPixels(2);
        // Every column from the first to the last holds exactly the curves' points.
        for (int x : {c.margin, c.margin + W / 2, c.margin + W - 1}) {
            EXPECT_EQ(column(lit, x), c.column) << "column " << x;
        }
        // Left of the curves only the letters, each in its curve's colour.
        std::vector<int> letterPixels(c.curves.size());
        for (const auto& [at, colour] : lit) {
            const auto [x, y] = at;
            if (x >= c.margin) continue;
            const int band = (y - 26) / 32;  // glyph rows 26..39, 58..71, 90..103
            ASSERT_TRUE(y >= 26 && (y - 26) % 32 < 14 && band < int(c.curves.size()))
                << x << "," << y;
            EXPECT_EQ(colour, c.curves[size_t(band)].colour) << x << "," << y;
            ++letterPixels[size_t(band)];
        }
        for (int n : letterPixels) EXPECT_GT(n, 10);
        ORV_DestroyImage(2);
        ORV_DestroyImage(1);
        ORV_DestroyImage(0);
    }
}

TEST_F(ImageAnalysis, RowProfileJoinsNeighbouringPoints) {
    // Red, then black from column 100: the red curve falls from top to bottom.
    make(0, 200, 20, 32, [](int x, int) { return x < 100 ? 0xFF0000 : 0; });
    click(0, 3, 9);
    DrawRowProfile(0, Profile::Rgb);
    ASSERT_EQ(currentImage, 1);
    for (int y = 1; y < 127; ++y)
        EXPECT_TRUE(ORV_GetPixel(12 + 99, y) == 0xFF0000 || ORV_GetPixel(12 + 100, y) == 0xFF0000)
            << y;
}

TEST_F(ImageAnalysis, RowChromaOfGreyIsTheCentre) {
    ASSERT_EQ(ChromaOf(0x808080).x, 128);
    ASSERT_EQ(ChromaOf(0x808080).y, 128);
    // Points alternate white and magenta: the last one's colour stays.
    for (const auto& [width, last] : {std::pair{200, 0xFF00FF}, std::pair{201, 0xFFFFFF}}) {
        SCOPED_TRACE(width);
        make(0, width, 30, 32, [](int, int y) { return y == 12 ? 0x808080 : 0xFF0000; });
        click(0, 50, 12);
        DrawRowChroma(0);
        ASSERT_TRUE(ImageInUse(1));
        EXPECT_EQ(currentImage, 1);
        EXPECT_EQ(plat::windowText(imageTable[1].window), "CrCb(Y=12)(100%)");
        EXPECT_EQ(chromaPoints(1), (Pixels{{{128, 128}, last}}));
        ORV_DestroyImage(1);
        ORV_DestroyImage(0);
    }
}

TEST_F(ImageAnalysis, RowChromaJoinsPointsInAlternatingColours) {
    // Red, green, then grey: a magenta segment red -> green, a white one
    // green -> centre. Red lies above the centre, green below and left of it.
    const Point red = ChromaOf(0xFF0000), green = ChromaOf(0x00FF00);
    ASSERT_LT(red.y, 128);
    ASSERT_GT(green.y, 128);
    ASSERT_LT(green.x, red.x);
    make(0, 200, 10, 32, [](int x, int) {
        return x == 0 ? 0xFF0000 : x == 1 ? 0x00FF00 : 0x808080;
    });
    click(0, 0, 4);
    DrawRowChroma(0);
    const Pixels points = chromaPoints(1);
    int above = 0, right = 0;
    for (const auto& [at, c] : points) {
        const auto [x, y] = at;
        if (y < 128) {  // only the first segment
            EXPECT_EQ(c, 0xFF00FF) << x << "," << y;
            ++above;
        }
        if (x > red.x && at != std::pair{128, 128}) {  // only the second
            EXPECT_EQ(c, 0xFFFFFF) << x << "," << y;
            ++right;
        }
    }
    EXPECT_GE(above, 128 - red.y);
    EXPECT_GE(right, 128 - red.x - 1);
    EXPECT_EQ(points.at({red.x, red.y}), 0xFF00FF);  // the segment starts on the first point
    EXPECT_EQ(points.at({128, 128}), 0xFF00FF);      // 200 points: the last is magenta
}

TEST_F(ImageAnalysis, AreaChromaPlotsEachRowOnItsOwn) {
    // Rows 20 and 21 of the block are all red and all green: two points,
    // never a line between them.
    make(0, 200, 60, 32, [](int, int y) {
        return y == 20 ? 0xFF0000 : y == 21 ? 0x00FF00 : 0x0000FF;
    });
    clickTwice(0, {29, 21}, {10, 20}, [] { DrawAreaChroma(0); });
    ASSERT_TRUE(ImageInUse(1));
    EXPECT_EQ(currentImage, 1);
    EXPECT_EQ(plat::windowText(imageTable[1].window), "CrCb(10,20)-(29,21)(100%)");
    const Point red = ChromaOf(0xFF0000), green = ChromaOf(0x00FF00);
    EXPECT_EQ(chromaPoints(1),
              (Pixels{{{red.x, red.y}, 0xFFFFFF}, {{green.x, green.y}, 0xFFFFFF}}));
}

TEST_F(ImageAnalysis, AreaChromaReadsOutsideAsBlackAndBoundsTheBlock) {
    make(0, 200, 60, 32, [](int, int) { return 0xFF0000; });
    const Point red = ChromaOf(0xFF0000);
    struct Case {
        int x2, y2;
        bool drawn;
    } cases[] = {
        {16383, 1, true},  // 16384 wide: the largest block taken
        {16384, 1, false},
        {1, 16384, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x2 << "," << c.y2);
        clickTwice(0, {0, 0}, {c.x2, c.y2}, [] { DrawAreaChroma(0); });
        EXPECT_EQ(ImageInUse(1), c.drawn);
        if (!c.drawn) {
            EXPECT_EQ(currentImage, 0);
            continue;
        }
        // Each row runs from red into the black outside: one white line
        // from the red point down to the centre.
        const Pixels points = chromaPoints(1);
        EXPECT_EQ(points.at({red.x, red.y}), 0xFFFFFF);
        EXPECT_EQ(points.at({128, 128}), 0xFFFFFF);
        EXPECT_GE(points.size(), size_t(128 - red.y));
        for (const auto& [at, colour] : points) {
            EXPECT_EQ(colour, 0xFFFFFF);
            EXPECT_TRUE(at.first >= red.x && at.first <= 128 && at.second >= red.y &&
                        at.second <= 128)
                << at.first << "," << at.second;
        }
        ORV_DestroyImage(1);
    }
}

TEST_F(ImageAnalysis, CancelledOrWithoutImageDoesNothing) {
    const std::pair<const char*, std::function<void(int)>> commands[] = {
        {"pixel", ReportPixel},
        {"rgb", [](int n) { DrawRowProfile(n, Profile::Rgb); }},
        {"hsv", [](int n) { DrawRowProfile(n, Profile::Hsv); }},
        {"ycrcb", [](int n) { DrawRowProfile(n, Profile::YCrCb); }},
        {"luminance", [](int n) { DrawRowProfile(n, Profile::Luminance); }},
        {"row chroma", DrawRowChroma},
        {"area chroma", DrawAreaChroma},
    };
    make(0, 200, 60, 32, [](int x, int y) { return x * 1000 + y; });
    const Pixels before = litPixels(0);
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        rightClick(0);
        command(0);  // cancelled by the right click
        command(9);  // no image in slot 9
        EXPECT_EQ(printed, "");
        EXPECT_FALSE(textWindows[0].inUse);
        EXPECT_FALSE(ImageInUse(1));
        EXPECT_EQ(currentImage, 0);
        EXPECT_EQ(litPixels(0), before);  // the tool's outline is gone
    }
}

}  // namespace
