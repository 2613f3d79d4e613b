// A run's windows and a person's pictures in any program on the framework:
// a small program whose run makes image 0, keeps image 1 and at its end
// destroys images 0 to 3 by number, against two pictures a person pasted
// before Start.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "frame/frame.h"
#include "image/image_table.h"
#include "support/headless.h"
#include "support/printed.h"
#include "windows/image_window.h"
#include "windows/install.h"
#include "windows/main_window_menu.h"
#include "windows/text_window.h"

using namespace plat;
using testing_support::waitUntil;

namespace {

std::string Printed() {
    return testing_support::PrintedSoFar();
}

void ProgramSetup() {}
// Careless about slot numbers, as programs written for an empty table are.
void ProgramMain() {
    ORV_CreateImage(0, "run 0", 0, 0, 30, 20, 100);
    ORV_ReserveImage(1);
    while (WaitMilliseconds(5) == 0) {
    }
    for (int n = 0; n < 4; ++n) ORV_DestroyImage(n);
}

std::atomic<uint32_t> g_nextColour{0x336699};
std::unique_ptr<Surface> PastedPicture() {
    auto s = Surface::create(40, 30, 32);
    s->fill(g_nextColour.load());
    return s;
}

// Where the picture with this title is, or -1.
int SlotOf(const std::string& title) {
    for (int n = 0; n < kImageSlots; ++n)
        if (imageTable[n].inUse && imageTable[n].title == title) return n;
    return -1;
}
bool Solid(int n, uint32_t colour) {
    if (!ImageHasPixels(n)) return false;
    const ImageSlot& s = imageTable[n];
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if ((s.bitmap->row32(y)[x] & 0xFFFFFF) != colour) return false;
    return true;
}

class RunImages : public testing_support::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        frameHooks() = FrameHooks{};
        InstallFramework();
        SetApplication(ProgramSetup, ProgramMain);
        testing_support::StartCollectingPrinted();
        SetPastePictureSource(PastedPicture);
        main_ = std::thread([] {
            WinMain();
            endThread();
        });
        ASSERT_TRUE(waitUntil(
            [] { return windowText(frame().statusControl).find("bit color") != std::string::npos; },
            10000));
    }
    void TearDown() override {
        if (main_.joinable()) {
            postMessage(frame().mainWindow, Msg::Command, commandParam(kCmdExit));
            main_.join();
        }
        SetPrintTap(nullptr);
        SetPastePictureSource(nullptr);
        frameHooks() = FrameHooks{};
        HeadlessTest::TearDown();
    }
    static void Command(int id) { postMessage(frame().mainWindow, Msg::Command, commandParam(id)); }
    static void Paste(uint32_t colour, const char* title) {
        g_nextColour = colour;
        Command(kCmdPaste);
        ASSERT_TRUE(waitUntil([&] { return SlotOf(title) >= 0; }, 10000)) << title;
    }
    std::thread main_;
};

}  // namespace

TEST_F(RunImages, ARunMovesAPersonsPicturesOutOfItsSlotsAndNeverDestroysThem) {
    Paste(0x336699, "000");
    Paste(0x993366, "001");
    ASSERT_EQ(SlotOf("000"), 0);
    ASSERT_EQ(SlotOf("001"), 1);

    Command(kCmdStart);
    ASSERT_TRUE(waitUntil([] { return ORV_RunImage(0); }, 10000));
    EXPECT_EQ(imageTable[0].title, "run 0");
    EXPECT_FALSE(ImageInUse(1));  // kept for the run, with no window yet
    const int a = SlotOf("000"), b = SlotOf("001");
    EXPECT_GT(a, 1);
    EXPECT_GT(b, 1);
    EXPECT_TRUE(Solid(a, 0x336699));
    EXPECT_TRUE(Solid(b, 0x993366));
    EXPECT_FALSE(ORV_RunImage(a));
    EXPECT_NE(Printed().find("Picture \"000\" moved from image 0 to image " + std::to_string(a) +
                             " for the run\n"),
              std::string::npos)
        << Printed();
    EXPECT_NE(Printed().find("Picture \"001\" moved from image 1 to image " + std::to_string(b) +
                             " for the run\n"),
              std::string::npos)
        << Printed();

    // Its end destroys images 0 to 3: the run's goes, the person's stay
    // wherever they are.
    Command(kCmdStop);
    ASSERT_TRUE(waitUntil([] { return running == 0; }, 10000));
    EXPECT_FALSE(ImageInUse(0));
    EXPECT_EQ(SlotOf("000"), a);
    EXPECT_EQ(SlotOf("001"), b);
    EXPECT_TRUE(Solid(a, 0x336699));
    EXPECT_TRUE(Solid(b, 0x993366));
    EXPECT_FALSE(ORV_RunImage(a));  // no run: nothing is a run's

    // Between runs the kept slots are free for the person again.
    g_nextColour = 0x00FF00;
    Command(kCmdPaste);
    EXPECT_TRUE(waitUntil([] { return Solid(0, 0x00FF00); }, 10000));
}

// The move itself: the window, title, pixels and the selection go along.
class MoveImage : public testing_support::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        frameHooks() = FrameHooks{};
        InstallFramework();
        InitFrameworkTables();
        RegisterFrameworkClasses();
    }
    void TearDown() override {
        for (int n = 0; n < kImageSlots; ++n) ORV_DestroyImage(n);
        HeadlessTest::TearDown();
    }
};

TEST_F(MoveImage, ThePictureGoesWithItsWindowAndTheSelectionFollows) {
    ASSERT_EQ(ORV_CreateImage8(3, "eight", 0, 0, 16, 8, 100), 0);
    ImagePixels(3)[5] = 77;
    ASSERT_EQ(ORV_CreateImage(4, "other", 0, 0, 8, 8, 100), 0);
    ASSERT_EQ(ORV_SelectImage(3), 0);
    ASSERT_EQ(ORV_SelectImage(4), 0);  // 3 is now the previous selection
    const Window w = imageTable[3].window;
    const uint8_t* pixels = ImagePixels(3);

    struct Case {
        int from, to, rc;
    };
    for (const Case& c :
         {Case{3, 4, 2}, Case{3, 256, 2}, Case{3, -1, 2}, Case{9, 10, 1}, Case{-1, 10, 1}})
        EXPECT_EQ(ORV_MoveImage(c.from, c.to), c.rc) << c.from << " -> " << c.to;
    EXPECT_EQ(imageTable[3].window, w);

    ASSERT_EQ(ORV_MoveImage(3, 200), 0);
    EXPECT_FALSE(ImageInUse(3));
    EXPECT_EQ(imageTable[200].window, w);
    EXPECT_EQ(FindImageByWindow(w), 200);
    EXPECT_EQ(imageTable[200].title, "eight");
    EXPECT_EQ(ImageBits(200), 8);
    EXPECT_EQ(ImagePixels(200), pixels);
    EXPECT_EQ(ImagePixels(200)[5], 77);
    EXPECT_EQ(selectionHistory[0], 200);
    ASSERT_EQ(ORV_SelectPreviousImage(), 0);
    EXPECT_EQ(currentImage, 200);
    EXPECT_EQ(currentView.pixels, pixels);
    // Its window is the one a click finds and a close destroys.
    sendMessage(w, Msg::Close, 0, 0);
    EXPECT_FALSE(ImageInUse(200));
    EXPECT_FALSE(isWindow(w));
}
