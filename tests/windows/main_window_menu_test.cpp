// The main window used as a person uses it: its right-click menu, Paste,
// the dialogues answered in text window 0, files dropped on it; and the
// GUI requests behind them, posted while the worker is idle, busy or gone.
// The whole program runs: WinMain on a thread of its own (the main thread),
// the worker with a small application.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "frame/frame.h"
#include "image/image_table.h"
#include "platform/clipboard_picture.h"
#include "platform/decorations.h"
#include "platform/drop.h"
#include "platform/font.h"
#include "platform/keys.h"
#include "platform/menu_layout.h"
#include "platform/png_write.h"
#include "platform/popup_menu.h"
#include "support/headless.h"
#include "support/printed.h"
#include "windows/boxes.h"
#include "windows/image_tools.h"
#include "windows/image_window.h"
#include "windows/install.h"
#include "windows/main_window_menu.h"
#include "windows/text_window.h"

namespace fs = std::filesystem;
using namespace plat;
using testing_support::waitUntil;

namespace {

std::string printed() {
    return testing_support::PrintedSoFar();
}

// The application: a run waits until Stop.
void TestSetup() {}
void TestMain() {
    while (WaitMilliseconds(5) == 0) {
    }
}

std::unique_ptr<Surface> Picture40x30() {
    auto s = Surface::create(40, 30, 32);
    s->fill(0x336699);
    return s;
}

input::Modifiers ctrl() {
    input::Modifiers m;
    m.ctrl = true;
    return m;
}

Point middle(const Rect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

class MainWindowMenu : public testing_support::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        frameHooks() = FrameHooks{};
        InstallFramework();
        SetApplication(TestSetup, TestMain);
        testing_support::StartCollectingPrinted();
        SetPastePictureSource(nullptr);
        dir_ = fs::path(::testing::TempDir()) / ("mainmenu_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (main_.joinable()) {
            if (isWindow(frame().mainWindow))
                postMessage(frame().mainWindow, Msg::Command, commandParam(kCmdExit));
            main_.join();
        }
        toolActive = 0;
        SetPrintTap(nullptr);
        SetPastePictureSource(nullptr);
        ClearSnapSources();
        frameHooks() = FrameHooks{};
        fs::remove_all(dir_);
        HeadlessTest::TearDown();
    }
    void start() {
        main_ = std::thread([this] {
            result_ = WinMain();
            endThread();
            finished_ = true;
        });
        ASSERT_TRUE(waitUntil(
            [] { return windowText(frame().statusControl).find("bit color") != std::string::npos; },
            10000));
        ASSERT_TRUE(headless::settle());
    }
    int finish() {
        EXPECT_TRUE(waitUntil([this] { return finished_.load(); }, 10000));
        main_.join();
        return result_;
    }
    static void command(int id) { postMessage(frame().mainWindow, Msg::Command, commandParam(id)); }
    static void run() {
        command(kCmdStart);
        ASSERT_TRUE(waitUntil([] { return running == 1; }));
    }
    static void stop() {
        command(kCmdStop);
        ASSERT_TRUE(waitUntil([] { return running == 0; }));
    }
    static Point mainClient() {
        // Below the status line, which covers most of the client area.
        return clientToScreen(frame().mainWindow, {120, 29});
    }
    // Right-clicks the main window; the menu window, or none.
    static Window openMenu() {
        // Activated first: a window raised by the right click itself could
        // end up over the menu it opens.
        headless::click(mainClient());
        EXPECT_TRUE(headless::settle());
        headless::click(mainClient(), input::Button::Right);
        EXPECT_TRUE(headless::settle());
        const auto v = openMenuWindows();
        return v.empty() ? Window{} : v.back();
    }
    // The screen rectangle of item i of the main window's menu shown in w.
    static Rect itemRect(Window w, int i) {
        auto menu = Menu::create();
        int pos = 0;
        for (const MainMenuItem& item : MainMenuItems()) {
            if (item.id == 0)
                InsertMenuSeparator(*menu, pos++);
            else
                InsertMenuItemAnsi(*menu, pos++, kMenuEnabled, item.id, item.label);
        }
        auto font = systemFont();
        const auto l = popupMenuLayout(
            *menu, [&](std::u32string_view s) { return font->textWidth(s); },
            font->metrics().height);
        const Rect r = windowRect(w);
        return l.items[size_t(i)].offset(r.left, r.top);
    }
    static int itemIndex(int id) {
        const auto& items = MainMenuItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].id == id) return int(i);
        return -1;
    }
    static void choose(int id) {
        const Window m = openMenu();
        ASSERT_TRUE(m);
        headless::click(middle(itemRect(m, itemIndex(id))));
        ASSERT_TRUE(headless::settle());
    }
    // Waits until `prompt` has been printed and the line is being read,
    // then types the answer and Enter.
    static void answer(const std::string& prompt, const std::string& text) {
        ASSERT_TRUE(waitUntil([&] {
            return printed().rfind(prompt) != std::string::npos && inputPending != 0;
        })) << "waiting for "
            << prompt << " in: " << printed();
        // The person clicks into the window that asks, then types.
        headless::click(clientToScreen(textWindows[0].window, {10, 10}));
        const size_t before = printed().size();
        headless::type(text + "\n");
        // Taken: the dialogue has ended, or said something more (the next
        // question, or why it ends).
        ASSERT_TRUE(waitUntil([&] { return inputPending == 0 || printed().size() > before; }))
            << "typed " << text << " after " << prompt << "; printed: " << printed();
    }
    static int slotsInUse() {
        int k = 0;
        for (const ImageSlot& s : imageTable) k += s.inUse;
        return k;
    }
    static void makeSlots(std::initializer_list<int> slots) {
        for (int n : slots) ASSERT_EQ(RequestCreateImage(n, "used", 20, 20, 32), 0) << n;
    }
    std::string writePicture(const std::string& name, int w, int h, uint32_t colour) {
        auto s = Surface::create(w, h, 32);
        s->fill(colour);
        const std::string path = (dir_ / name).string();
        EXPECT_TRUE(writePng(*s, path));
        return path;
    }

    fs::path dir_;
    std::thread main_;
    std::atomic<int> result_{-1};
    std::atomic<bool> finished_{false};
};

TEST_F(MainWindowMenu, PopUpItemsGreyWhileRunningOrTypingAndNoneWhileAToolWaits) {
    start();
    // Dragged up by its caption, so that the menu opens below it, clear of
    // the window, and the item texts can be read from the screen.
    const Rect before = windowRect(frame().mainWindow);
    headless::press({before.left + 60, before.top + 8});
    headless::move({before.left + 60, 208});
    headless::release({before.left + 60, 208});
    ASSERT_TRUE(waitUntil([&] { return windowRect(frame().mainWindow).top == 200; }));
    ASSERT_TRUE(headless::settle());
    ASSERT_EQ(MainMenuItems().size(), 12u);
    struct Case {
        const char* state;
        bool greyed;
    };
    for (const Case c : {Case{"idle", false}, Case{"running", true}, Case{"typing", true}}) {
        SCOPED_TRACE(c.state);
        if (std::string(c.state) == "running") run();
        if (std::string(c.state) == "typing") {
            command(kCmdInputBox);  // a dialogue reading a line
            ASSERT_TRUE(waitUntil([] { return inputPending != 0; }));
        }
        EXPECT_EQ(MainMenuGreyed(), c.greyed);
        const Window m = openMenu();
        ASSERT_TRUE(m);
        // Items read from the screen: greyed ones have grey text, on the
        // face colour without black, or on the highlight (the item under the
        // pointer) without white.
        auto shownGreyed = [&] {
            constexpr uint32_t kHighlight = 0x0A246A;
            auto screen = headless::screen();
            std::vector<bool> v;
            for (size_t i = 0; i < MainMenuItems().size(); ++i) {
                if (MainMenuItems()[i].id == 0) continue;
                const Rect r = itemRect(m, int(i));
                int black = 0, grey = 0, white = 0, highlight = 0;
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x) {
                        const uint32_t p = screen->colorAt(x, y);
                        black += p == 0x000000;
                        grey += p == kGrayText;
                        white += p == 0xFFFFFF;
                        highlight += p == kHighlight;
                    }
                const bool hot = highlight > r.width() * r.height() / 2;
                v.push_back(grey > 0 && (hot ? white == 0 : black == 0));
            }
            return v;
        };
        std::vector<bool> want;
        for (const MainMenuItem& item : MainMenuItems())
            if (item.id != 0) want.push_back(c.greyed && item.greyable);
        EXPECT_TRUE(waitUntil([&] { return shownGreyed() == want; })) << [&] {
            std::string seen;
            for (bool g : shownGreyed()) seen += g ? 'G' : '-';
            return seen;
        }();
        headless::screenshot(::testing::TempDir() + "main_menu_" + c.state + ".png");
        // A greyed item does nothing when clicked; Text Window opens one otherwise.
        headless::click(middle(itemRect(m, itemIndex(kCmdTextWindow))));
        ASSERT_TRUE(headless::settle());
        if (openMenuWindows().size()) headless::key(key::Escape);
        ASSERT_TRUE(headless::settle());
        // The request goes through the worker's idle round: wait for its outcome.
        const bool opened = !c.greyed || std::string(c.state) == "typing";
        EXPECT_TRUE(waitUntil([&] { return (textWindows[0].inUse != 0) == opened; }));
        if (std::string(c.state) == "running") stop();
        if (std::string(c.state) == "typing") {
            answer("How many items? >", "0");  // refused: nothing opened
            EXPECT_FALSE(inputBox.box);
        }
        if (textWindows[0].inUse)
            postMessage(textWindows[0].window, Msg::Close);  // as its close box does
        ASSERT_TRUE(waitUntil([] { return !textWindows[0].inUse; }));
    }
    // A tool waiting for a click in an image: no menu at all.
    toolActive = 1;
    EXPECT_FALSE(openMenu());
    toolActive = 0;
}

TEST_F(MainWindowMenu, PasteMakesThePictureInTheLowestSlotThatCanBeMade) {
    SetPastePictureSource(Picture40x30);
    start();
    makeSlots({0, 1, 2, 3, 4});
    headless::click(mainClient());
    headless::key('V', ctrl());
    ASSERT_TRUE(waitUntil([] { return imageTable[5].inUse != 0; }));
    // The paste ends on the main thread after its requests: the image
    // current before is current again.
    EXPECT_TRUE(waitUntil([] { return currentImage == 4; }));
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(imageTable[5].title, "005");
    EXPECT_EQ(imageTable[5].width, 40);
    EXPECT_EQ(imageTable[5].height, 30);
    EXPECT_EQ(imageTable[5].bitsPerPixel, 32);
    // The draw request does not wait: the worker takes it in its next idle round.
    EXPECT_TRUE(waitUntil([] { return guiRequest().code == 0; }));

    // While the application runs Ctrl+V does nothing, nor the menu's Paste.
    run();
    headless::click(mainClient());
    headless::key('V', ctrl());
    command(kCmdPaste);
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(slotsInUse(), 6);
    stop();

    // An empty clipboard: nothing.
    SetPastePictureSource([]() -> std::unique_ptr<Surface> { return nullptr; });
    command(kCmdPaste);
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(slotsInUse(), 6);

    // The clipboard's own picture, pixel for pixel, in the lowest free slot.
    SetPastePictureSource(nullptr);
    auto picture = Surface::create(7, 5, 32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) picture->row32(y)[x] = uint32_t(x * 0x102030 + y * 0x050005);
    std::string why;
    ASSERT_TRUE(setClipboardPicture(*picture, &why)) << why;
    headless::click(mainClient());
    headless::key('V', ctrl());
    ASSERT_TRUE(waitUntil([] { return imageTable[6].inUse != 0; }));
    // Made first, then drawn by a request of its own.
    const uint32_t last = picture->row32(4)[6] & 0xFFFFFF;
    EXPECT_TRUE(waitUntil([&] {
        return guiRequest().code == 0 && imageTable[6].bitmap &&
               (imageTable[6].bitmap->row32(4)[6] & 0xFFFFFF) == last;
    }));
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(imageTable[6].title, "006");
    ASSERT_EQ(imageTable[6].width, 7);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(imageTable[6].bitmap->row32(y)[x] & 0xFFFFFF, picture->row32(y)[x] & 0xFFFFFF)
                << x << "," << y;
}

TEST_F(MainWindowMenu, DroppedFilesFillTheFreeSlotsInOrderSharingOneCounter) {
    start();
    makeSlots({0, 2});
    const std::string a = writePicture("a.png", 30, 20, 0xFF0000);
    const std::string b = writePicture("b.png", 40, 25, 0x00FF00);
    const std::string c = writePicture("c.png", 50, 30, 0x0000FF);
    const std::string notPicture = (dir_ / "notes.txt").string();
    std::ofstream(notPicture) << "not a picture\n";
    DropFilesOnMainWindow({a, notPicture, (dir_ / "").string(), b, c});
    ASSERT_TRUE(headless::settle());
    struct Want {
        int slot;
        const char* title;
        int w, h;
        uint32_t colour;
    };
    for (const Want& want :
         {Want{1, "001 a.png", 30, 20, 0xFF0000}, Want{3, "003 b.png", 40, 25, 0x00FF00},
          Want{4, "004 c.png", 50, 30, 0x0000FF}}) {
        SCOPED_TRACE(want.title);
        const ImageSlot& s = imageTable[want.slot];
        ASSERT_TRUE(s.inUse);
        EXPECT_EQ(s.title, want.title);
        EXPECT_EQ(s.width, want.w);
        EXPECT_EQ(s.height, want.h);
        EXPECT_EQ(s.bitsPerPixel, 32);
        ASSERT_TRUE(s.bitmap);
        EXPECT_EQ(s.bitmap->colorAt(want.w - 1, want.h - 1), want.colour);
    }
    EXPECT_EQ(slotsInUse(), 5);
    EXPECT_EQ(currentImage, 2);
}

TEST_F(MainWindowMenu, ADropFromAnotherProgramSaysWhatItDidNotTake) {
    start();
    const std::string a = writePicture("a.png", 30, 20, 0xFF0000);
    const std::string notPicture = (dir_ / "notes.txt").string();
    std::ofstream(notPicture) << "not a picture\n";
    ASSERT_TRUE(acceptsDroppedFiles(frame().mainWindow));
    const Rect r = windowRect(frame().mainWindow);
    headless::drop({r.left + 20, r.top + 40},
                   {"file://" + a, "http://example.org/b.png", "file://" + notPicture});
    ASSERT_TRUE(waitUntil([] { return imageTable[0].inUse != 0; }));
    ASSERT_TRUE(waitUntil([] {
        return printed().find("Dropped file not taken: ") != std::string::npos &&
               printed().find("notes.txt") != std::string::npos;
    })) << printed();
    EXPECT_EQ(imageTable[0].title, "000 a.png");
    EXPECT_NE(printed().find("http://example.org/b.png: not a local file"), std::string::npos)
        << printed();
    EXPECT_EQ(slotsInUse(), 1);
}

TEST_F(MainWindowMenu, DropsAreRefusedWhileRunningOrWhileAToolWaits) {
    start();
    const std::string a = writePicture("a.png", 30, 20, 0xFF0000);
    run();
    EXPECT_FALSE(acceptsDroppedFiles(frame().mainWindow));
    DropFilesOnMainWindow({a});
    // A tool ending during the run does not open them.
    frameHooks().acceptDrops(true);
    EXPECT_FALSE(acceptsDroppedFiles(frame().mainWindow));
    stop();
    toolActive = 1;
    frameHooks().acceptDrops(true);
    EXPECT_FALSE(acceptsDroppedFiles(frame().mainWindow));
    DropFilesOnMainWindow({a});
    toolActive = 0;
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(slotsInUse(), 0);
    DropFilesOnMainWindow({a});
    EXPECT_EQ(slotsInUse(), 1);
}

TEST_F(MainWindowMenu, DialogueAnswersMakeWindowsOrAreRefusedWithAReason) {
    start();
    struct Case {
        int id;
        std::vector<std::pair<std::string, std::string>> answers;  // prompt, answer
        const char* said;                                          // printed after the last prompt
        int slots, buttons, items;
    };
    const std::vector<Case> cases = {
        {kCmdImageWindow,
         {{" Width=", "100"}, {"Height=", "80"}, {"Bit[32 or 8]=", "16"}},
         "",
         0,
         0,
         0},
        {kCmdImageWindow,
         {{" Width=", "99999999999"}},
         "99999999999 is too large (at most 2147483647): nothing made\n",
         0,
         0,
         0},
        {kCmdImageWindow,
         {{" Width=", "1000000"}, {"Height=", "1000000"}, {"Bit[32 or 8]=", "32"}},
         "1000000 x 1000000: too large to be shown at any zoom\n",
         0,
         0,
         0},
        {kCmdImageWindow,
         {{" Width=", "120 pixels"}, {"Height=", " 90"}, {"Bit[32 or 8]=", "8"}},
         "",
         1,
         0,
         0},
        {kCmdButtonBox,
         {{"Number[X]=>", "65536"}, {"Number[Y]=>", "65537"}},
         "65536 x 65537 buttons: the button box holds 1 to 256\n",
         1,
         0,
         0},
        {kCmdButtonBox, {{"Number[X]=>", "4"}, {"Number[Y]=>", "3"}}, "", 1, 12, 0},
        {kCmdInputBox,
         {{"How many items? >", "31"}},
         "31 items: the input box holds 1 to 30\n",
         1,
         12,
         0},
        {kCmdInputBox, {{"How many items? >", "5"}}, "", 1, 12, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.front().second);
        command(c.id);
        std::string lastPrompt;
        for (const auto& [prompt, text] : c.answers) {
            answer(prompt, text);
            lastPrompt = prompt;
        }
        ASSERT_TRUE(headless::settle());
        // The worker answers in its own time (slow under sanitizers): wait
        // for what it is to say and make, then look.
        auto saidAfter = [&] {
            const std::string all = printed();
            return all.substr(all.rfind(lastPrompt) + lastPrompt.size());
        };
        (void)waitUntil([&] {
            return guiRequest().code == 0 && saidAfter() == c.said && slotsInUse() == c.slots &&
                   buttonBox.count == c.buttons && inputBox.itemCount == c.items;
        });
        EXPECT_EQ(guiRequest().code, 0);
        const std::string all = printed();
        EXPECT_EQ(all.substr(all.rfind(lastPrompt) + lastPrompt.size()), c.said);
        EXPECT_EQ(slotsInUse(), c.slots);
        EXPECT_EQ(buttonBox.count, c.buttons);
        EXPECT_EQ(inputBox.itemCount, c.items);
    }
    EXPECT_EQ(imageTable[0].title, "000");
    EXPECT_EQ(imageTable[0].width, 120);
    EXPECT_EQ(imageTable[0].height, 90);
    EXPECT_EQ(imageTable[0].bitsPerPixel, 8);
    EXPECT_EQ(printed().find("Creating ImageWindow...\n Width=Height=Bit[32 or 8]="), 0u);
}

TEST_F(MainWindowMenu, ExitWhileADialogueWaitsEndsItWithoutARequest) {
    start();
    choose(kCmdImageWindow);
    answer(" Width=", "64");
    ASSERT_TRUE(waitUntil([] { return inputPending != 0; }));
    // The person clicks the main window and presses X.
    headless::click(mainClient());
    headless::key('X');
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(exitState, 2);
    EXPECT_EQ(slotsInUse(), 0);
    EXPECT_EQ(guiRequest().code, 0);
}

TEST_F(MainWindowMenu, ExitWhileTheMainThreadWaitsForARequestEndsTheProgram) {
    start();
    // During a run with no text window open, Window Info asks the worker
    // for one, which it takes only after the run: the main thread waits.
    run();
    headless::click(mainClient());
    headless::key('W', ctrl());
    ASSERT_TRUE(waitUntil([] { return guiRequest().code == kRequestOpenTextWindow; }));
    headless::key('X');  // served by the waiting main thread
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(exitState, 2);
    EXPECT_EQ(guiRequest().code, 0);
    EXPECT_FALSE(textWindows[0].inUse);
}

TEST_F(MainWindowMenu, TextWindowAndWindowInfoByMenuAndKey) {
    start();
    choose(kCmdTextWindow);
    choose(kCmdTextWindow);
    ASSERT_TRUE(waitUntil([] { return textWindows[0].inUse && textWindows[1].inUse; }));
    // Window Info (Ctrl+W) reports in the current text window.
    headless::click(mainClient());
    headless::key('W', ctrl());
    ASSERT_TRUE(waitUntil([] { return printed().find("[Text Window]") != std::string::npos; }));
    // An open window only comes to the front and becomes the current one.
    RequestOpenTextWindow(0);
    EXPECT_EQ(currentTextWindow, 0);
    EXPECT_EQ(topLevelOf(focusWindow()), textWindows[0].window);
}

TEST_F(MainWindowMenu, ALaterRequestWaitsUntilTheWorkerHasTakenTheEarlier) {
    start();
    ASSERT_EQ(RequestCreateImage(0, "first", 32, 32, 32), 0);
    // During a run the worker takes no request: the draw stays placed,
    // and a create posted after it waits behind it.
    run();
    RequestDrawImage(0);
    EXPECT_EQ(guiRequest().code, kRequestDrawImage);
    std::atomic<int> created{-2};
    std::thread poster([&] { created = RequestCreateImage(1, "second", 32, 32, 32); });
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(created, -2);
    EXPECT_EQ(guiRequest().code, kRequestDrawImage);
    stop();
    poster.join();
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(imageTable[1].inUse);
    EXPECT_EQ(RequestCreateImage(1, "again", 32, 32, 32), 1);  // slot in use
    EXPECT_EQ(RequestCreateImage(256, "none", 32, 32, 32), 4);
}

TEST_F(MainWindowMenu, ARequestWaitingWhenTheProgramEndsIsNotTaken) {
    start();
    run();
    std::atomic<int> created{-2};
    std::thread poster([&] { created = RequestCreateImage(0, "late", 32, 32, 32); });
    ASSERT_TRUE(waitUntil([] { return guiRequest().code == kRequestCreateImage; }));
    command(kCmdExit);
    EXPECT_EQ(finish(), 0);
    poster.join();
    EXPECT_EQ(created, kRequestNotTaken);
    EXPECT_EQ(guiRequest().code, 0);
    EXPECT_EQ(slotsInUse(), 0);
}

TEST_F(MainWindowMenu, AButtonBoxOverAnOpenOneReplacesIt) {
    start();
    RequestOpenButtonBox(2, 2);
    ASSERT_TRUE(buttonBox.box);
    const Window first = buttonBox.box;
    RequestOpenButtonBox(3, 2);
    ASSERT_TRUE(headless::settle());
    EXPECT_FALSE(isWindow(first));
    ASSERT_TRUE(isWindow(buttonBox.box));
    EXPECT_EQ(buttonBox.nx, 3);
    EXPECT_EQ(buttonBox.ny, 2);
    EXPECT_EQ(buttonBox.count, 6);
    EXPECT_EQ(windowRect(buttonBox.box).left, 0);
    EXPECT_EQ(windowRect(buttonBox.box).top, 0);
    RequestOpenInputBox(3);
    const Window box = inputBox.box;
    RequestOpenInputBox(4);
    EXPECT_FALSE(isWindow(box));
    EXPECT_EQ(inputBox.itemCount, 4);
}

TEST(MainWindowAnswers, LeadingNumberOfALine) {
    struct Case {
        const char* line;
        bool fits;
        int value;
    };
    for (const Case& c :
         {Case{"123", true, 123}, Case{"  42abc", true, 42}, Case{"abc", true, 0},
          Case{"", true, 0}, Case{"-17", true, -17}, Case{"+8", true, 8},
          Case{"2147483647", true, 2147483647}, Case{"-2147483648", true, -2147483647 - 1},
          Case{"2147483648", false, 0}, Case{"99999999999", false, 0},
          Case{"99999999999999999999999999", false, 0}}) {
        int v = -1;
        EXPECT_EQ(LeadingInt(c.line, &v), c.fits) << c.line;
        if (c.fits) {
            EXPECT_EQ(v, c.value) << c.line;
        }
    }
}
