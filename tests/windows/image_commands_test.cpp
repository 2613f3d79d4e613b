// The image windows as small editors: their menus and keys read one
// command table, the point tools wait for clicks and leave the image as it
// was, and the commands do what a person expects of them.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "files/file_dialog.h"
#include "image/image_support.h"
#include "image/text_draw.h"
#include "orvant/draw.h"
#include "orvant/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/popup_menu.h"
#include "support/ui_thread.h"
#include "windows/image_commands.h"
#include "windows/image_tools.h"
#include "windows/text_window.h"

namespace fs = std::filesystem;
using testing_support::pumpUntilIdle;
using testing_support::waitUntil;

namespace {

// Posts a mouse message at image point (x, y) of slot n, whatever its zoom.
void post(int n, plat::Msg m, int x, int y, plat::WParam flags = 0) {
    const int z = imageTable[n].zoom;
    const int cx = (x * z + 99) / 100, cy = (y * z + 99) / 100;
    plat::postMessage(imageTable[n].window, m, flags, plat::pointParam(cx, cy));
}
void clickAt(int n, int x, int y) {
    post(n, plat::Msg::LButtonDown, x, y, plat::kMouseLeft);
}

std::vector<uint8_t> pixels(int n) {
    const plat::Surface& s = *imageTable[n].bitmap;
    return std::vector<uint8_t>(s.data(), s.data() + size_t(s.stride()) * size_t(s.height()));
}

std::vector<std::string> labels(const plat::Menu& m) {
    std::vector<std::string> out;
    for (const auto& i : m.items()) out.push_back(i.separator ? "-" : i.text);
    return out;
}

std::mutex g_printMutex;
std::string g_printed;
void tap(int, const char* text) {
    std::lock_guard lock(g_printMutex);
    g_printed += text;
}
std::string printed() {
    std::lock_guard lock(g_printMutex);
    return g_printed;
}

// A window of the test's own that looks at the current image when its
// message comes: posted between clicks, it sees what a tool has drawn
// while it waits.
std::vector<std::pair<int, int>> g_seen;
plat::LResult probeProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp) {
    if (m != plat::Msg::User) return plat::defaultWindowProc(w, m, wp, lp);
    g_seen.clear();
    for (unsigned y = 0; y < currentView.height; ++y)
        for (unsigned x = 0; x < currentView.width; ++x)
            if (ORV_GetPixel(int(x), int(y)) != 0) g_seen.emplace_back(int(x), int(y));
    return 0;
}
plat::Window probe() {
    static plat::Window w;
    if (!plat::isWindow(w))
        w = testing_support::makeWindow("image_probe", {0, 0, 1, 1}, 0, probeProc);
    return w;
}
void look() {
    plat::postMessage(probe(), plat::Msg::User);
}
bool seen(int x, int y) {
    return std::find(g_seen.begin(), g_seen.end(), std::pair<int, int>{x, y}) != g_seen.end();
}

}  // namespace

class ImageCommandsTest : public ImageTest {
  protected:
    void SetUp() override {
        ImageTest::SetUp();
        {
            std::lock_guard lock(g_printMutex);
            g_printed.clear();
        }
        SetPrintTap(tap);
        KeyQueueClear();
        drawingColour = 0xFFFFFF;
        moveX = moveY = 0;
        stopRequested = 0;
        exitState = 0;
    }
    void TearDown() override {
        SetPrintTap(nullptr);
        for (int n = 0; n < kTextWindows; ++n) ORV_CloseTextWindow(n);
        ImageTest::TearDown();
    }
    // A 32-bit 320 x 240 image with a pixel pattern, in slot n.
    static void patterned(int n, int w = 320, int h = 240, int bits = 32) {
        ASSERT_EQ(CreateImageWindow(n, "pic", 0, 0, w, h, bits, 100), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ORV_PutPixel(x, y, bits == 8 ? (x + y) & 0xFF : x << 12 | y);
    }
};

// ---- the table, the menus and the keys ------------------------------------------

TEST_F(ImageCommandsTest, MenusAreBuiltFromTheTable) {
    patterned(3);
    const auto file = BuildFileMenu(3);
    EXPECT_EQ(labels(*file),
              (std::vector<std::string>{"Cut\tCtrl+X", "Copy\tCtrl+C", "Paste\tCtrl+V", "-",
                                        "&Load image file", "&Save as", "-", "Zoom: 50%",
                                        "Zoom:100%\tCtrl+0", "Zoom:200%", "&Zoom...", "-",
                                        "&Resize...", "&Destroy\tCtrl+Q"}));
    // Only the zoom in force is checked.
    for (const auto& i : file->items())
        EXPECT_EQ((i.state & plat::kMenuChecked) != 0, i.id == kImgZoom100) << i.text;
    ORV_ZoomImage(3, 50);
    EXPECT_NE(BuildFileMenu(3)->byId(kImgZoom50)->state & plat::kMenuChecked, 0u);

    const auto tools = BuildToolsMenu(3);
    EXPECT_EQ(labels(*tools),
              (std::vector<std::string>{"Process...", "-", "Information...", "-", "Test Pattern...",
                                        "-", "Clipping\tCtrl+R", "-", "Color...", "Draw Line...",
                                        "Draw Box...", "Draw Circle...", "TrueType...", "Draw Text",
                                        "Paint"}));
    auto sub = [&](const plat::Menu& m, int i) { return labels(*m.items()[size_t(i)].subMenu); };
    EXPECT_EQ(sub(*tools, 0),
              (std::vector<std::string>{"Invert", "-", "R. Rotate", "L. Rotate", "-", "Horz. Flip",
                                        "Vert. Flip", "-", "Size 50.0%", "Size 70.7%",
                                        "Size 141.4%", "Size 200.0%"}));
    EXPECT_EQ(sub(*tools, 2),
              (std::vector<std::string>{"Pixel", "Line(RGB)", "Line(HSV)", "Line(YCrCb)",
                                        "Line(CrCb)", "-", "Area(CrCb)"}));
    EXPECT_EQ(sub(*tools, 4),
              (std::vector<std::string>{"RGB", "HSV", "YCrCb", "Yuv", "YIQ", "Grey"}));
    EXPECT_EQ(sub(*tools, 8), (std::vector<std::string>{"Change", "Pick"}));
    EXPECT_EQ(sub(*tools, 10), (std::vector<std::string>{"Normal", "Fill", "Fill XOR"}));
    EXPECT_EQ(sub(*tools, 12), (std::vector<std::string>{"Draw", "Font Change"}));
    patterned(4, 16, 16, 8);
    EXPECT_EQ(sub(*BuildToolsMenu(4), 2), (std::vector<std::string>{"Pixel", "Line(Lumi)"}));

    // Every command with a label is in a menu, under its own id.
    std::vector<int> shown;
    std::function<void(const plat::Menu&)> walk = [&](const plat::Menu& m) {
        for (const auto& i : m.items()) {
            if (i.subMenu) walk(*i.subMenu);
            if (i.id) shown.push_back(i.id);
        }
    };
    walk(*file);
    walk(*tools);
    walk(*BuildToolsMenu(4));
    for (const ImageCommand& c : ImageCommands()) {
        if (c.label) {
            EXPECT_NE(std::find(shown.begin(), shown.end(), c.id), shown.end()) << c.label;
        }
    }
}

// Every key an image window takes is a row of the table, found down it.
TEST_F(ImageCommandsTest, KeysAreRowsOfTheTable) {
    patterned(3);
    struct Case {
        int key;
        bool ctrl, fullScreen;
        int want;  // 0: not the window's key
    };
    namespace k = plat::key;
    const Case cases[] = {
        {'X', true, false, kImgCut},
        {'X', false, false, kImgMainExit},
        {'C', true, false, kImgCopy},
        {'C', false, false, kImgMainStop},
        {'V', true, false, kImgPasteAtOrigin},
        {'V', false, false, 0},
        {'Q', true, false, kImgDestroy},
        {'R', true, false, kImgClipping},
        {'S', false, false, kImgMainStart},
        {'S', true, false, kImgMainStart},
        {k::Numpad0, true, false, kImgZoom100},
        {k::Numpad0, false, false, 0},
        {'0', true, false, 0},  // "Ctrl+0" is the keypad's
        {k::Add, true, false, kImgZoomIn},
        {k::Add, false, false, 0},
        {k::Subtract, true, false, kImgZoomOut},
        {k::Tab, false, false, kImgStretchToggle},
        {k::Tab, true, false, kImgStretchToggle},
        {k::F11, false, false, kImgFullScreen},
        {k::F11, true, true, kImgFullScreen},
        {k::Escape, false, false, kImgMainEscape},
        {k::Escape, false, true, kImgLeaveFullScreen},
        {k::Escape, true, true, kImgLeaveFullScreen},
        {k::F1 + 8, false, false, 0},
        {0, false, false, 0},
    };
    for (const Case& c : cases) {
        imageTable[3].fullScreen = c.fullScreen;  // what the lookup reads, no monitor change
        const ImageCommand* row = FindImageKey(3, c.key, c.ctrl);
        EXPECT_EQ(row ? row->id : 0, c.want)
            << "key " << c.key << " ctrl " << c.ctrl << " full " << c.fullScreen;
    }
    imageTable[3].fullScreen = false;
}

// The key a label shows is the key of a row that runs with Ctrl.
TEST_F(ImageCommandsTest, LabelsShowKeysOfTheTable) {
    for (const ImageCommand& c : ImageCommands()) {
        const char* tab = c.label ? std::strchr(c.label, '\t') : nullptr;
        if (!tab) continue;
        const std::string shown = tab + 1;
        ASSERT_EQ(shown.size(), 6u) << c.label;
        ASSERT_EQ(shown.substr(0, 5), "Ctrl+") << c.label;
        const int key = shown[5] == '0' ? int(plat::key::Numpad0) : shown[5];
        bool found = false;
        for (const ImageCommand& r : ImageCommands())
            found = found || (r.key.code == key && r.key.ctrl == KeyCtrl::Held);
        EXPECT_TRUE(found) << c.label;
    }
}

namespace {
std::vector<std::string> g_programKeys;
bool g_programKeysArmed = false;
int programV(int n) {
    if (!g_programKeysArmed) return 0;
    g_programKeys.push_back("V" + std::to_string(n));
    return 1;
}
int programF9(int n) {
    if (!g_programKeysArmed) return 0;
    g_programKeys.push_back("F9 " + std::to_string(n));
    return 1;
}
int programHook(int n, int key) {
    if (!g_programKeysArmed || key != 'W') return 0;
    g_programKeys.push_back("W" + std::to_string(n));
    return 1;
}
}  // namespace

// The program's keys come first, without Ctrl, and a later one replaces no
// earlier one.
TEST_F(ImageCommandsTest, ProgramKeysAddUp) {
    patterned(3);
    ORV_AddImageKey('V', programV);
    ORV_AddImageKeyHook(programHook);
    ORV_AddImageKey(kKeyF9, programF9);
    ORV_SetImageKeyHook(nullptr);  // adds nothing, takes nothing away
    g_programKeysArmed = true;
    const plat::Window w = imageTable[3].window;
    EXPECT_TRUE(ImageWindowKey(w, 'V', false));
    EXPECT_TRUE(ImageWindowKey(w, kKeyF9, false));
    EXPECT_TRUE(ImageWindowKey(w, 'W', false));
    EXPECT_FALSE(ImageWindowKey(w, 'W', true));  // with Ctrl: not the program's
    // Declined by the program: the window's own.
    const int mode = GetImageStretchMode(3);
    EXPECT_TRUE(ImageWindowKey(w, plat::key::Tab, false));
    EXPECT_NE(GetImageStretchMode(3), mode);
    g_programKeysArmed = false;
    EXPECT_EQ(g_programKeys, (std::vector<std::string>{"V3", "F9 3", "W3"}));
}

TEST_F(ImageCommandsTest, ZoomSteps) {
    int z = 100;
    for (int want : {111, 123, 137}) EXPECT_EQ(z = ZoomStepIn(z), want);
    z = 100;
    for (int want : {90, 81, 73}) EXPECT_EQ(z = ZoomStepOut(z), want);
}

// ---- the point tools --------------------------------------------------------------

TEST_F(ImageCommandsTest, ToolsGiveImageCoordinates) {
    patterned(2);
    int x1, y1, x2, y2, r;
    // Corners in either order give the same ordered rectangle.
    for (auto corners : {std::array<int, 4>{10, 20, 19, 29}, std::array<int, 4>{19, 29, 10, 20}}) {
        clickAt(2, corners[0], corners[1]);
        clickAt(2, corners[2], corners[3]);
        ASSERT_EQ(PickRectangle(2, &x1, &y1, &x2, &y2), 0);
        EXPECT_EQ((std::array<int, 4>{x1, y1, x2, y2}), (std::array<int, 4>{10, 20, 19, 29}));
    }
    struct Case {
        int dx, dy, radius;
    };
    for (const Case& c : {Case{3, 4, 5}, Case{1, 1, 1}, Case{0, 0, 0}, Case{-7, 0, 7}}) {
        clickAt(2, 50, 50);
        clickAt(2, 50 + c.dx, 50 + c.dy);
        ASSERT_EQ(PickCircle(2, &x1, &y1, &r), 0);
        EXPECT_EQ(r, c.radius) << c.dx << "," << c.dy;
        EXPECT_EQ(x1, 50);
    }
    // At zoom 50 a client point is twice as far into the image.
    ORV_ZoomImage(2, 50);
    plat::postMessage(imageTable[2].window, plat::Msg::LButtonDown, plat::kMouseLeft,
                      plat::pointParam(30, 40));
    ASSERT_EQ(PickPoint(2, &x1, &y1), 0);
    EXPECT_EQ(x1, 60);
    EXPECT_EQ(y1, 80);
    EXPECT_EQ(PickPoint(7, &x1, &y1), 2);  // a free slot
    EXPECT_EQ(PickPoint(300, &x1, &y1), 2);
    EXPECT_EQ(toolActive, 0);
    EXPECT_EQ(toolImage, -1);
}

TEST_F(ImageCommandsTest, OutlinesFollowTheMouseAndLeaveNoTrace) {
    patterned(2);
    const auto before = pixels(2);
    int x1, y1, x2, y2;
    // First corner, two moves (the box follows), a cancel (back to the first
    // point), another cancel (the tool ends with 1).
    clickAt(2, 10, 10);
    post(2, plat::Msg::MouseMove, 40, 30);
    post(2, plat::Msg::MouseMove, 60, 50);
    post(2, plat::Msg::RButtonDown, 60, 50, plat::kMouseRight);
    post(2, plat::Msg::MButtonDown, 60, 50, plat::kMouseMiddle);
    EXPECT_EQ(PickRectangle(2, &x1, &y1, &x2, &y2), 1);
    EXPECT_EQ((std::array<int, 4>{x1, y1, x2, y2}), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixels(2), before);

    // The line follows the mouse while the tool waits.
    clickAt(2, 10, 10);
    post(2, plat::Msg::MouseMove, 60, 50);
    look();
    clickAt(2, 60, 50);
    ASSERT_EQ(PickLine(2, &x1, &y1, &x2, &y2), 0);
    EXPECT_EQ((std::array<int, 4>{x1, y1, x2, y2}), (std::array<int, 4>{10, 10, 60, 50}));
    EXPECT_EQ(pixels(2), before);
}

TEST_F(ImageCommandsTest, OutlinesAsDrawnWhileTheToolWaits) {
    ASSERT_EQ(ORV_CreateImage(2, "black", 0, 0, 64, 64, 100), 0);
    int x, y, r;
    // Placement: a box centred on the mouse, its diagonals only above 8 x 8.
    for (int side : {8, 9}) {
        moveX = moveY = 32;
        look();
        post(2, plat::Msg::MouseMove, 20, 20);
        look();
        post(2, plat::Msg::RButtonDown, 0, 0, plat::kMouseRight);
        EXPECT_EQ(PickPlacement(2, side, side, &x, &y), 1);
        const int left = 20 - side / 2, top = 20 - side / 2;
        EXPECT_TRUE(seen(left, top)) << side;
        EXPECT_TRUE(seen(left + side - 1, top + side - 1)) << side;
        EXPECT_FALSE(seen(left - 1, top)) << side;
        EXPECT_EQ(seen(left + 1, top + 1), side > 8) << side;
        EXPECT_EQ(seen(left + 1, top + side - 2), side > 8) << side;
        EXPECT_FALSE(seen(28, 28)) << side;  // the first box, moved away
        EXPECT_TRUE(lit().empty());
    }
    // A row across the whole image at the mouse; a circle through it.
    moveY = 5;
    look();
    clickAt(2, 3, 9);
    ASSERT_EQ(PickRow(2, &x, &y), 0);
    EXPECT_EQ(g_seen.size(), 64u);
    EXPECT_TRUE(seen(0, 5) && seen(63, 5));
    EXPECT_EQ(y, 9);
    clickAt(2, 30, 30);
    post(2, plat::Msg::MouseMove, 33, 34);
    look();
    clickAt(2, 33, 34);
    ASSERT_EQ(PickCircle(2, &x, &y, &r), 0);
    EXPECT_TRUE(seen(35, 30) && seen(30, 35) && seen(25, 30));
    EXPECT_TRUE(lit().empty());
}

TEST_F(ImageCommandsTest, StopWhileAToolWaitsTakesNothing) {
    patterned(2);
    const auto before = pixels(2);
    clickAt(2, 10, 10);  // the first corner only
    std::thread stopper([] {
        waitUntil([] { return toolActive.load() == 1; });
        stopRequested = 1;
        WakeWorker();
    });
    int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    EXPECT_EQ(PickRectangle(2, &x1, &y1, &x2, &y2), 1);
    stopper.join();
    EXPECT_EQ((std::array<int, 4>{x1, y1, x2, y2}), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixels(2), before);
    EXPECT_EQ(stopRequested, 1);  // the application's loop sees it too
    EXPECT_EQ(toolActive, 0);
}

// ---- commands ---------------------------------------------------------------------

TEST_F(ImageCommandsTest, RotationMovesTheCorners) {
    for (bool eight : {false, true}) {
        patterned(5, 320, 240, eight ? 8 : 32);
        const int topLeft = ORV_GetPixel(0, 0), bottomLeft = ORV_GetPixel(0, 239),
                  topRight = ORV_GetPixel(319, 0);
        RunImageCommand(imageTable[5].window, kImgRotateRight);
        ASSERT_EQ(imageTable[5].width, 240);
        ASSERT_EQ(imageTable[5].height, 320);
        ASSERT_EQ(currentImage, 5);
        EXPECT_EQ(ORV_GetPixel(239, 0), topLeft);
        EXPECT_EQ(ORV_GetPixel(0, 0), bottomLeft);
        EXPECT_EQ(ORV_GetPixel(239, 319), topRight);
        RunImageCommand(imageTable[5].window, kImgRotateLeft);
        EXPECT_EQ(imageTable[5].width, 320);
        EXPECT_EQ(ORV_GetPixel(0, 0), topLeft);
        EXPECT_EQ(ORV_GetPixel(0, 239), bottomLeft);
        ORV_DestroyImage(5);
    }
}

TEST_F(ImageCommandsTest, FlipsInvertAndScalings) {
    patterned(5);
    const int a = ORV_GetPixel(0, 0), b = ORV_GetPixel(319, 239);
    RunImageCommand(imageTable[5].window, kImgFlipHorz);
    EXPECT_EQ(ORV_GetPixel(319, 0), a);
    RunImageCommand(imageTable[5].window, kImgFlipVert);
    EXPECT_EQ(ORV_GetPixel(319, 239), a);
    EXPECT_EQ(ORV_GetPixel(0, 0), b);
    RunImageCommand(imageTable[5].window, kImgInvert);
    EXPECT_EQ(ORV_GetPixel(0, 0), b ^ 0xFFFFFF);
    struct Case {
        int id, w, h;
    };
    for (const Case& c : {Case{kImgSize71, 226, 170}, Case{kImgSize141, 320, 240},
                          Case{kImgSize200, 640, 480}, Case{kImgSize50, 320, 240}}) {
        RunImageCommand(imageTable[5].window, c.id);
        EXPECT_EQ(imageTable[5].width, c.w) << c.id;
        EXPECT_EQ(imageTable[5].height, c.h) << c.id;
    }
    ORV_ResizeImage(5, 320, 240);
    RunImageCommand(imageTable[5].window, kImgSize141);
    EXPECT_EQ(imageTable[5].width, 452);
    EXPECT_EQ(imageTable[5].height, 339);
}

TEST_F(ImageCommandsTest, ClippingIntoTheLowestFreeSlot) {
    patterned(2, 64, 64, 8);
    ColourEntry pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = {uint8_t(i), uint8_t(255 - i), 7, 0};
    ORV_SetPalette(pal, 256);
    ASSERT_EQ(ORV_CreateImage(0, "taken", 0, 0, 8, 8, 100), 0);
    for (auto corners : {std::array<int, 4>{10, 20, 19, 29}, std::array<int, 4>{19, 29, 10, 20}}) {
        clickAt(2, corners[0], corners[1]);
        clickAt(2, corners[2], corners[3]);
        RunImageCommand(imageTable[2].window, kImgClipping);
        ASSERT_TRUE(imageTable[1].inUse);
        EXPECT_EQ(imageTable[1].title, "(10,20)-(19,29)");
        EXPECT_EQ(imageTable[1].width, 10);
        EXPECT_EQ(imageTable[1].height, 10);
        EXPECT_EQ(imageTable[1].bitsPerPixel, 8);
        EXPECT_EQ(currentImage, 1);
        EXPECT_EQ(ORV_GetPixel(0, 0), (10 + 20) & 0xFF);
        EXPECT_EQ(ORV_GetPixel(9, 9), (19 + 29) & 0xFF);
        EXPECT_EQ(imageTable[1].bitmap->palette, imageTable[2].bitmap->palette);
        ORV_DestroyImage(1);
    }
}

TEST_F(ImageCommandsTest, ColourPickOnAnEightBitImage) {
    patterned(2, 64, 64, 8);
    ColourEntry pal[256] = {};
    pal[30] = {0x33, 0x22, 0x11, 0};  // blue, green, red
    ORV_SetPalette(pal, 256);
    orv_tc = 0x123456;
    clickAt(2, 10, 20);
    RunImageCommand(imageTable[2].window, kImgColourPick);
    EXPECT_EQ(drawingColour, 30);
    EXPECT_EQ(orv_tttc, 0x112233);
    EXPECT_EQ(orv_tc, 0x123456);
    EXPECT_EQ(currentImage, 2);
}

TEST_F(ImageCommandsTest, DrawingCommandsUseTheDrawingColour) {
    ASSERT_EQ(ORV_CreateImage(2, "black", 0, 0, 64, 64, 100), 0);
    drawingColour = 0x00FF00;
    clickAt(2, 5, 7);
    RunImageCommand(imageTable[2].window, kImgDrawLineHorz);
    EXPECT_EQ(ORV_GetPixel(0, 7), 0x00FF00);
    EXPECT_EQ(ORV_GetPixel(63, 7), 0x00FF00);
    EXPECT_EQ(lit().size(), 64u);
    // A cancelled tool draws nothing.
    const auto before = pixels(2);
    post(2, plat::Msg::RButtonDown, 0, 0, plat::kMouseRight);
    RunImageCommand(imageTable[2].window, kImgFillBox);
    EXPECT_EQ(pixels(2), before);
    clickAt(2, 10, 10);
    clickAt(2, 12, 11);
    RunImageCommand(imageTable[2].window, kImgFillBox);
    EXPECT_EQ(lit().size(), 64u + 6u);
    clickAt(2, 30, 30);
    RunImageCommand(imageTable[2].window, kImgPaint);  // floods the black around
    EXPECT_EQ(ORV_GetPixel(40, 40), 0x00FF00);
}

namespace {
void typeAhead(const std::string& s) {
    for (char c : s) KeyQueuePut(char32_t(c));
}
}  // namespace

TEST_F(ImageCommandsTest, PromptsBoundWhatTheyTake) {
    patterned(2);
    struct Case {
        const char* typed;
        int zoom;  // -1: refused, the zoom stays
    };
    for (const Case& c :
         {Case{"50", 50}, Case{"200", 200}, Case{"abc", 33}, Case{"1e9", 33}, Case{"150%", 150},
          Case{"99999999999999999999", -1}, Case{"-5", -1}, Case{"100001", -1}, Case{"100", 100}}) {
        const int before = imageTable[2].zoom;
        const size_t printedBefore = printed().size();
        typeAhead(std::string(c.typed) + "\r");
        RunImageCommand(imageTable[2].window, kImgZoomPrompt);
        const std::string said = printed().substr(printedBefore);
        EXPECT_NE(said.find("[2] Zoom(%)="), std::string::npos) << said;
        if (c.zoom < 0) {
            EXPECT_EQ(imageTable[2].zoom, before) << c.typed;
            EXPECT_NE(said.find("Zoom refused"), std::string::npos) << said;
        } else {
            EXPECT_EQ(imageTable[2].zoom, c.zoom) << c.typed;
        }
    }
    struct Size {
        const char* typed;
        int w, h;  // 0: refused, the size stays
    };
    for (const Size& c : {Size{"100\r80\r", 100, 80}, Size{"0\rx\r", 1, 1}, Size{"20000\r", 0, 0},
                          Size{"10\r-1\r", 0, 0}, Size{"320\r240\r", 320, 240}}) {
        const int w = imageTable[2].width, h = imageTable[2].height;
        typeAhead(c.typed);
        RunImageCommand(imageTable[2].window, kImgResizePrompt);
        EXPECT_EQ(imageTable[2].width, c.w ? c.w : w) << c.typed;
        EXPECT_EQ(imageTable[2].height, c.h ? c.h : h) << c.typed;
    }
    EXPECT_NE(printed().find("[2] New y-size(pixel)="), std::string::npos);
    EXPECT_NE(printed().find("Resize refused"), std::string::npos);
}

TEST_F(ImageCommandsTest, DrawTextAtTheClickedPoint) {
    ASSERT_EQ(ORV_CreateImage(2, "black", 0, 0, 64, 64, 100), 0);
    drawingColour = 0xFF0000;
    clickAt(2, 4, 20);  // the text stands on the clicked row
    typeAhead("I\r");
    RunImageCommand(imageTable[2].window, kImgDrawText);
    EXPECT_NE(printed().find("Text>"), std::string::npos);
    const auto on = lit();
    ASSERT_FALSE(on.empty());
    for (auto [x, y] : on) {
        EXPECT_GE(x, 4);
        EXPECT_LT(x, 12);
        EXPECT_GE(y, 6);
        EXPECT_LT(y, 20);
        EXPECT_EQ(ORV_GetPixel(x, y), 0xFF0000);
    }
    EXPECT_EQ(orv_tc, 0xFF0000);
}

// Stop pressed while nothing ran leaves its flag set; a prompt still takes
// the answer (Stop does not end a line input). Exit ends the prompt unanswered.
TEST_F(ImageCommandsTest, PromptsTakeTheAnswerAfterAnIdleStopButNotAfterExit) {
    patterned(2);
    stopRequested = 1;
    typeAhead("50\r");
    RunImageCommand(imageTable[2].window, kImgZoomPrompt);
    EXPECT_EQ(imageTable[2].zoom, 50);
    typeAhead("64\r48\r");
    RunImageCommand(imageTable[2].window, kImgResizePrompt);
    EXPECT_EQ(imageTable[2].width, 64);
    EXPECT_EQ(imageTable[2].height, 48);
    EXPECT_EQ(stopRequested, 1);  // the flag stays for the application's loop
    const int zoom = imageTable[2].zoom;

    // Exit while the prompt waits: the line typed so far is no answer.
    for (const int cmd : {kImgZoomPrompt, kImgResizePrompt}) {
        exitState = 0;
        std::thread exiter([] {
            waitUntil([] { return inputPending != 0; }, 10000);
            exitState = 1;
            inputPending = 0;
            KeyQueuePut(U'7');  // wakes the reader
        });
        RunImageCommand(imageTable[2].window, cmd);
        exiter.join();
        EXPECT_EQ(imageTable[2].zoom, zoom) << cmd;
        EXPECT_EQ(imageTable[2].width, 64) << cmd;
        EXPECT_EQ(imageTable[2].height, 48) << cmd;
    }
}

// ---- Save as ------------------------------------------------------------------

namespace {

// The format a file really is, from its first bytes.
std::string formatOf(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::string head(12, '\0');
    f.read(head.data(), 12);
    head.resize(size_t(f.gcount()));
    struct Magic {
        const char* format;
        std::string bytes;
        size_t at;
    };
    for (const Magic& m :
         {Magic{"BMP", "BM", 0}, Magic{"JPEG", "\xFF\xD8\xFF", 0}, Magic{"GIF", "GIF8", 0},
          Magic{"PNG", "\x89PNG", 0}, Magic{"TIFF", std::string("II*\0", 4), 0},
          Magic{"TIFF", std::string("MM\0*", 4), 0}, Magic{"WEBP", "WEBP", 8},
          Magic{"PPM", "P6", 0}, Magic{"PGM", "P5", 0}})
        if (head.size() >= m.at + m.bytes.size() &&
            head.compare(m.at, m.bytes.size(), m.bytes) == 0)
            return m.format;
    return "?";
}

// Runs Save as on slot n while another thread types into its dialog: the
// name, then Down on the filter `downs` times, then Enter in the name; `answer` for a
// question that comes (0: none is expected).
void saveAs(int n, const std::string& name, int downs, int answer = 0) {
    std::atomic<bool> asked{false};
    std::thread person([&] {
        plat::Window d;
        const bool open = waitUntil(
            [&] {
                d = plat::findWindow(filedlg::kDialogClass);
                return d.id != 0 && plat::topLevelOf(plat::focusWindow()) == d;
            },
            20000);
        EXPECT_TRUE(open) << name;
        if (open) {
            EXPECT_TRUE(plat::headless::settle());
            plat::headless::type(name);
            plat::headless::key(plat::key::Tab);
            for (int i = 0; i < downs; ++i) plat::headless::key(plat::key::Down);
            plat::input::Modifiers shift;
            shift.shift = true;
            plat::headless::key(plat::key::Tab, shift);  // back to the name: Enter is Save there
            plat::headless::key(plat::key::Return);
        }
        // Saved (the dialog gone), a question, or a refusal said in the dialog.
        const auto question = [] {
            const plat::Window b = plat::findWindow("plat_msgbox");
            return b.id != 0 && plat::topLevelOf(plat::focusWindow()) == b;
        };
        const auto refused = [d] {
            return plat::isWindow(d) &&
                   !plat::windowText(plat::childById(d, filedlg::kReasonId)).empty();
        };
        EXPECT_TRUE(
            waitUntil([&] { return !plat::isWindow(d) || question() || refused(); }, 20000));
        if (open && answer != 0) {
            const bool box = question();
            EXPECT_TRUE(box) << name;
            asked = box;
            if (box) plat::headless::key(answer);
            // Replaced (the dialog ends) or not (the dialog stays for another name).
            EXPECT_TRUE(waitUntil(
                [&] { return !plat::isWindow(d) || (!question() && answer == plat::key::Escape); },
                20000));
        }
        // A question not expected, a refusal, or not to be replaced: the
        // dialog is still there; close it.
        if (!asked && question()) {
            ADD_FAILURE() << name << ": a question came";
            plat::headless::key(plat::key::Escape);
            waitUntil([&] { return !question(); }, 20000);
        }
        if (plat::isWindow(d)) {
            if (answer != plat::key::Escape)
                ADD_FAILURE() << name << ": the dialog stays: "
                              << plat::windowText(plat::childById(d, filedlg::kReasonId));
            plat::postMessage(d, plat::Msg::Close);
        }
    });
    RunImageCommand(imageTable[n].window, kImgSaveAs);
    person.join();
    EXPECT_EQ(asked.load(), answer != 0) << name;
}

}  // namespace

// A name typed with a picture extension is saved in that format under that
// name, whatever the filter; any other name gets the filter's extension and
// format (All Files: BMP).
TEST_F(ImageCommandsTest, SaveAsKeepsTheNameTyped) {
    patterned(2, 40, 30);
    ResetImageFileDialogs();
    const fs::path root =
        fs::path(::testing::TempDir()) / ("save_as_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const char* filterFormat[] = {"BMP", "BMP", "JPEG", "GIF", "PNG", "TIFF"};
    const char* filterExtension[] = {".bmp", ".bmp", ".jpg", ".gif", ".png", ".tif"};
    struct Name {
        const char* typed;
        const char* written;  // null: the typed name with the filter's extension
        const char* format;   // null: the filter's
    };
    const Name names[] = {{"x.png", "x.png", "PNG"},
                          {"x.PNG", "x.PNG", "PNG"},
                          {"x.jpeg", "x.jpeg", "JPEG"},
                          {"x", nullptr, nullptr},
                          {"x.txt", nullptr, nullptr}};
    for (int filter = 1; filter <= 6; ++filter) {
        const fs::path dir = root / std::to_string(filter);
        fs::create_directories(dir);
        for (const Name& c : names) {
            SCOPED_TRACE(std::string(c.typed) + " under filter " + std::to_string(filter));
            // Down steps the filter on from the one remembered, round the six.
            const std::string written =
                c.written ? c.written : std::string(c.typed) + filterExtension[filter - 1];
            // "x" under PNG is x.png, written before: the question is about it.
            const bool there = fs::exists(dir / written);
            saveAs(2, (dir / c.typed).string(), (filter - SaveFilterIndex() + 6) % 6,
                   there ? plat::key::Return : 0);
            EXPECT_EQ(SaveFilterIndex(), filter);
            EXPECT_EQ(formatOf(dir / written), c.format ? c.format : filterFormat[filter - 1]);
        }
        // Nothing else was written: no "x.png.bmp".
        int files = 0;
        for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
        EXPECT_EQ(files, filter == 5 ? 4 : 5);  // under PNG, "x" is x.png
    }
    // Every extension a name may ask for, under one filter.
    const fs::path more = root / "more";
    fs::create_directories(more);
    for (const auto& [typed, format] :
         std::vector<std::pair<const char*, const char*>>{{"a.bmp", "BMP"},
                                                          {"a.jpg", "JPEG"},
                                                          {"a.Gif", "GIF"},
                                                          {"a.tif", "TIFF"},
                                                          {"a.TIFF", "TIFF"},
                                                          {"a.webp", "WEBP"},
                                                          {"a.ppm", "PPM"},
                                                          {"a.pgm", "PGM"}}) {
        saveAs(2, (more / typed).string(), 0);
        EXPECT_EQ(formatOf(more / typed), format) << typed;
    }
    // An 8-bit image (its colour table) in the formats SaveImageFile has not.
    patterned(4, 40, 30, 8);
    for (const auto& [typed, format] : std::vector<std::pair<const char*, const char*>>{
             {"e.webp", "WEBP"}, {"e.ppm", "PPM"}, {"e.pgm", "PGM"}}) {
        saveAs(4, (more / typed).string(), 0);
        EXPECT_EQ(formatOf(more / typed), format) << typed;
    }
    // The public call keeps its own rule: the format asked, its extension added.
    ORV_SelectImage(2);
    ASSERT_EQ(SaveImageFile(40, 30, kFormatBmp, (more / "p.png").string().c_str()), 0);
    EXPECT_EQ(formatOf(more / "p.png.bmp"), "BMP");
    EXPECT_FALSE(fs::exists(more / "p.png"));
    // The pixels come back from the formats that keep them.
    for (const char* typed : {"a.webp", "a.ppm", "a.bmp"}) {
        ASSERT_EQ(CreateImageWindow(3, "back", 0, 0, 40, 30, 32, 100), 0);
        ASSERT_EQ(LoadImageFile((more / typed).string().c_str(), 0, 0), 0) << typed;
        for (int y = 0; y < 30; y += 7)
            for (int x = 0; x < 40; x += 9) {
                ORV_SelectImage(2);
                const int want = ORV_GetPixel(x, y);
                ORV_SelectImage(3);
                EXPECT_EQ(ORV_GetPixel(x, y), want) << typed << " " << x << "," << y;
            }
        ORV_DestroyImage(3);
    }
    fs::remove_all(root);
}

// The question before a file is replaced is about the file written: "photo"
// under BMP asks about photo.bmp, and No leaves it as it was.
TEST_F(ImageCommandsTest, SaveAsAsksAboutTheFileItWrites) {
    patterned(2, 40, 30);
    ResetImageFileDialogs();  // the BMP filter
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("save_ask_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    { std::ofstream(dir / "photo.bmp") << "old"; }
    saveAs(2, (dir / "photo").string(), 0, plat::key::Escape);
    {
        std::ifstream f(dir / "photo.bmp");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "old");
    }
    saveAs(2, (dir / "photo").string(), 0, plat::key::Return);
    EXPECT_EQ(formatOf(dir / "photo.bmp"), "BMP");
    EXPECT_FALSE(fs::exists(dir / "photo"));
    fs::remove_all(dir);
}
