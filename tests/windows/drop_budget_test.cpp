// Pictures the person drops or pastes on the main window, as hostile as
// they come: bombs (small files declaring huge pictures) stay within the
// budget for pictures and cost no more memory than their images; the
// main window answers while a drop is read, and Start ends the drop; names
// are shown safely and every refusal says why. The whole program runs:
// WinMain on a thread of its own (the main thread), the worker with a
// small application that makes an image of its own.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "frame/frame.h"
#include "image/image_table.h"
#include "platform/clipboard.h"
#include "platform/clipboard_picture.h"
#include "platform/drop.h"
#include "platform/keys.h"
#include "platform/picture_budget.h"
#include "platform/png_write.h"
#include "support/headless.h"
#include "support/png_bomb.h"
#include "support/printed.h"
#include "windows/install.h"
#include "windows/main_window_menu.h"
#include "windows/text_window.h"

namespace fs = std::filesystem;
using namespace plat;
using testing_support::PngBomb;
using testing_support::StatusKb;
using testing_support::waitUntil;

namespace {

std::string printed() {
    return testing_support::PrintedSoFar();
}

// The program's own image: 4096 x 2048 (32 MB), made at set-up.
constexpr int kRunSlot = 19;
std::atomic<int> g_runImageResult{-99};
void TestSetup() {
    g_runImageResult = ORV_CreateImage(kRunSlot, "run", 0, 0, 4096, 2048, 100);
}
void TestMain() {
    while (WaitMilliseconds(5) == 0) {
    }
}

constexpr int64_t kMb = int64_t(1) << 20;

}  // namespace

class DropBudget : public testing_support::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        frameHooks() = FrameHooks{};
        InstallFramework();
        SetApplication(TestSetup, TestMain);
        testing_support::StartCollectingPrinted();
        g_runImageResult = -99;
        dir_ = fs::path(::testing::TempDir()) / ("dropbudget_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (main_.joinable()) {
            if (isWindow(frame().mainWindow))
                postMessage(frame().mainWindow, Msg::Command, commandParam(kCmdExit));
            main_.join();
        }
        setPictureBudgetBytes(0);
        SetPrintTap(nullptr);
        ClearSnapSources();
        frameHooks() = FrameHooks{};
        fs::remove_all(dir_);
        HeadlessTest::TearDown();
    }
    void start() {
        main_ = std::thread([] {
            WinMain();
            endThread();
        });
        ASSERT_TRUE(waitUntil(
            [] { return windowText(frame().statusControl).find("bit color") != std::string::npos; },
            10000));
        ASSERT_TRUE(headless::settle());
        ASSERT_TRUE(waitUntil([] { return g_runImageResult != -99; }, 10000));
        ASSERT_EQ(g_runImageResult, 0);
    }
    // Drops files on the main window as another program would.
    static void dropFiles(const std::vector<std::string>& paths) {
        std::vector<std::string> uris;
        for (const std::string& p : paths) {
            std::string uri = "file://";
            for (unsigned char c : p)
                if (c < 0x20 || c == '%' || c == '#' || c == '?' || c >= 0x7F) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%%%02X", c);
                    uri += hex;
                } else {
                    uri += char(c);
                }
            uris.push_back(uri);
        }
        const Rect r = windowRect(frame().mainWindow);
        ASSERT_TRUE(headless::drop({r.left + 20, r.top + 40}, uris));
    }
    static void paste() { postMessage(frame().mainWindow, Msg::Command, commandParam(kCmdPaste)); }
    // The drop (or paste) has ended and the worker has done what it was
    // asked: the image table may be read.
    static bool idle() { return pendingDrops() == 0 && guiRequest().code == 0; }
    // A window whose title starts so (the worker's tables are not read
    // while it works).
    static bool hasWindow(const std::string& start) {
        for (Window w : topLevelWindows())
            if (windowText(w).rfind(start, 0) == 0) return true;
        return false;
    }
    static int slotsInUse() {
        int k = 0;
        for (const ImageSlot& s : imageTable) k += s.inUse;
        return k;
    }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        testing_support::WriteFile(path, bytes);
        return path;
    }
    fs::path dir_;
    std::thread main_;
};

// The person's pictures stay within the budget; the program's own image
// counts toward it, is never refused by it, and the refusal says what the
// picture needs and what the open pictures hold.
TEST_F(DropBudget, PicturesPastTheBudgetAreRefusedWithWhatTheyNeed) {
    setPictureBudgetBytes(40 * kMb);  // the program's own 32 MB image is in it
    start();
    const std::string fits = file("fits.png", PngBomb(1024, 1024, 0x20));         // 4 MB
    const std::string tooMuch = file("too_much.png", PngBomb(2048, 1024, 0x30));  // 8 MB
    const std::string after = file("after.png", PngBomb(512, 512, 0x40));         // 1 MB
    dropFiles({fits, tooMuch, after});
    ASSERT_TRUE(waitUntil([] { return idle() && hasWindow("001 after.png"); }, 30000)) << printed();
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(imageTable[0].title, "000 fits.png");
    EXPECT_EQ(imageTable[0].bitmap->colorAt(1023, 1023), 0x202020u);
    // The slot the refused picture did not take goes to the next one.
    EXPECT_EQ(imageTable[1].title, "001 after.png");
    EXPECT_EQ(slotsInUse(), 3);
    EXPECT_NE(printed().find("Not made: \"001 too_much.png\" (2048 x 1024, 32 bits) needs 8 MB; "
                             "the open pictures hold 36 MB of the picture budget of 40 MB"),
              std::string::npos)
        << printed();

    // Made by hand in the dialogue: refused the same way, with code 3.
    EXPECT_EQ(RequestCreateImage(5, "005", 2048, 2048, 32), 3);
    EXPECT_NE(printed().find("Not made: \"005\" (2048 x 2048, 32 bits) needs 16 MB"),
              std::string::npos)
        << printed();
    // A paste too.
    std::map<std::string, std::string> formats;
    formats[kPngFormat] = PngBomb(4096, 1024, 0x50);
    ASSERT_TRUE(setClipboard(formats));
    const size_t before = printed().size();
    paste();
    ASSERT_TRUE(waitUntil(
        [&] { return printed().find("Not made: \"", before) != std::string::npos; }, 30000))
        << printed();
    EXPECT_NE(printed().find("(4096 x 1024, 32 bits) needs 16 MB", before), std::string::npos)
        << printed();
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(slotsInUse(), 3);
}

// Eight 8192 x 8192 bombs of 200 KB dropped and one pasted, under an
// address-space cap: the program lives, the budget takes two, and memory
// stays near their images.
TEST_F(DropBudget, BombsDroppedAndPastedStayWithinMemory) {
    setPictureBudgetBytes(600 * kMb);
    start();
    if (!testing_support::ResetPeakMemory()) GTEST_SKIP() << "no /proc/self/clear_refs";
    const std::string bytes = PngBomb(8192, 8192, 0x60);
    std::vector<std::string> bombs;
    for (int i = 0; i < 8; ++i) bombs.push_back(file("bomb" + std::to_string(i) + ".png", bytes));
    // Room for what the budget allows and no more: each bomb decoded whole
    // (as pictures once were) would pass it.
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    const long sizeKb = StatusKb("VmSize");
    ASSERT_GT(sizeKb, 0);
    rlimit cap = old;
    cap.rlim_cur = rlim_t(sizeKb) * 1024 + rlim_t(900) * kMb;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &cap), 0);
    const long base = StatusKb("VmRSS");
    testing_support::ResetPeakMemory();
    dropFiles(bombs);
    const bool ended = waitUntil([] { return idle() && hasWindow("001 bomb1.png"); }, 120000);
    std::map<std::string, std::string> formats;
    formats[kPngFormat] = bytes;
    ASSERT_TRUE(setClipboard(formats));
    const size_t before = printed().size();
    paste();
    const bool pasteSaid = waitUntil(
        [&] { return printed().find("Not made: \"002\"", before) != std::string::npos; }, 60000);
    const long peak = StatusKb("VmHWM") - base;
    setrlimit(RLIMIT_AS, &old);
    ASSERT_TRUE(ended) << printed();
    EXPECT_TRUE(pasteSaid) << printed();
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(slotsInUse(), 3);  // two bombs and the program's image
    EXPECT_EQ(imageTable[1].bitmap->colorAt(8191, 8191), 0x606060u);
    size_t refusals = 0;
    for (size_t at = 0; (at = printed().find("Not made: ", at)) != std::string::npos; ++at)
        ++refusals;
    EXPECT_EQ(refusals, 7u) << printed();
    // Two 256 MB images, and the pasted picture decoded (once, 256 MB)
    // before its image was refused; decoded whole by the library, each
    // bomb alone would cost 1.1 GB.
    EXPECT_LT(peak, (512 + 256 * 3 / 2) * 1024) << peak / 1024 << " MB";
    std::printf("8 bombs dropped and one pasted: peak +%ld MB for 512 MB of images\n", peak / 1024);
}

// Start pressed while a drop is being read: the run starts, and the files
// the drop did not come to are named as not taken.
TEST_F(DropBudget, StartEndsADropBeingRead) {
    start();
    std::vector<std::string> paths;
    const std::string bytes = PngBomb(4096, 4096, 0x70);
    for (int i = 0; i < 12; ++i) paths.push_back(file("b" + std::to_string(i) + ".png", bytes));
    // Large files that are no pictures: only their first bytes are read.
    for (int i = 0; i < 20; ++i) {
        const std::string p = file("large" + std::to_string(i) + ".bin", "not a picture");
        ASSERT_EQ(truncate(p.c_str(), off_t(500) << 20), 0);
        paths.push_back(p);
    }
    dropFiles(paths);
    ASSERT_TRUE(waitUntil([] { return hasWindow("000 b0.png"); }, 30000));
    // The person clicks the main window (new images took the keyboard) and
    // presses S.
    headless::click(clientToScreen(frame().mainWindow, {120, 29}));
    const auto pressed = std::chrono::steady_clock::now();
    headless::key('S');
    // Generous: under ThreadSanitizer on a loaded machine it takes seconds.
    ASSERT_TRUE(waitUntil([] { return running == 1; }, 60000));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - pressed)
                        .count();
    std::printf("S acted %lld ms after it was pressed during the drop\n", (long long)ms);
    ASSERT_TRUE(waitUntil(
        [] { return printed().find("not taken (the run started): ") != std::string::npos; }, 60000))
        << printed();
    // The first names the drop did not come to, and how many more.
    EXPECT_NE(printed().find("not taken (the run started): b"), std::string::npos) << printed();
    EXPECT_NE(printed().find(" more\n"), std::string::npos) << printed();
    EXPECT_TRUE(waitUntil([] { return pendingDrops() == 0; }, 10000));
    ASSERT_TRUE(waitUntil([] { return guiRequest().code == 0; }, 10000));
    EXPECT_LT(slotsInUse(), 13);
}

// Exit while a drop is being read ends the drop and the program.
TEST_F(DropBudget, ExitEndsADropBeingRead) {
    start();
    std::vector<std::string> paths;
    const std::string bytes = PngBomb(4096, 4096, 0x70);
    // Enough that a loaded machine is still reading them when X arrives.
    for (int i = 0; i < 24; ++i) paths.push_back(file("b" + std::to_string(i) + ".png", bytes));
    ::testing::internal::CaptureStderr();
    dropFiles(paths);
    ASSERT_TRUE(waitUntil([] { return hasWindow("000 b0.png"); }, 30000));
    headless::click(clientToScreen(frame().mainWindow, {120, 29}));
    headless::key('X');
    const bool ended = waitUntil([this] { return !isWindow(frame().mainWindow); }, 60000);
    if (ended) main_.join();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_NE(err.find("not taken (the program ends): b"), std::string::npos) << err;
    EXPECT_EQ(pendingDrops(), 0u);
}

// What a drop cannot take is said, each with its reason; names are shown
// with their control characters escaped on stderr and as '?' in titles.
TEST_F(DropBudget, EveryNameNotTakenSaysWhy) {
    start();
    const std::string tall = file("tall.png", PngBomb(1, 32768, 0x10));
    const std::string loop = (dir_ / "loop.png").string();
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const std::string odd = file("a\nb\x1b[31m.png", PngBomb(16, 16, 0x80));
    const std::string oddText = file("c\nd\x1b]0;x\x07.png", "not a picture");
    ::testing::internal::CaptureStderr();
    dropFiles({tall, loop, odd, oddText});
    ASSERT_TRUE(waitUntil([] { return idle() && hasWindow("000 a"); }, 30000)) << printed();
    ASSERT_TRUE(headless::settle());
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string said = printed();
    EXPECT_NE(said.find("tall.png (1 x 32768): too large to be shown at any zoom"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("loop.png: a loop of symbolic links"), std::string::npos) << said;
    EXPECT_EQ(imageTable[0].title, "000 a?b?[31m.png");
    EXPECT_EQ(imageTable[0].bitmap->colorAt(15, 15), 0x808080u);
    EXPECT_NE(said.find("c?d?]0;x?.png: not a picture format"), std::string::npos) << said;
    EXPECT_NE(err.find("c\\nd\\x1b]0;x\\x07.png: not a picture format"), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_EQ(slotsInUse(), 2);
}
