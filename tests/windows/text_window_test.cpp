// Text windows driven as a user and a program would: printing, wrapping,
// scrolling, colours, line input with typing from another thread, the log
// and the window information source.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "frame/frame.h"
#include "platform/font.h"
#include "support/headless.h"
#include "windows/image_window.h"
#include "windows/install.h"
#include "windows/text_window.h"

using namespace plat;

namespace {

class TextWindows : public testing_support::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        frameHooks() = FrameHooks{};
        InstallFramework();
        InitFrameworkTables();
        RegisterFrameworkClasses();
        // A folder of this test's own: logs of copies run at once never meet.
        std::string dir = ::testing::TempDir() + "text_window_test.XXXXXX";
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        startDir_ = dir + "/";
        frame().startDirectory = startDir_;
        frame().instanceNumber = 7;
    }
    void TearDown() override {
        CloseAllLogs();
        for (int i = 0; i < kTextWindows; ++i) ORV_CloseTextWindow(i);
        std::filesystem::remove_all(startDir_);
        HeadlessTest::TearDown();
    }
    std::string startDir_;
    TextWindowRecord& open(int cols, int rows) {
        const int cw = oemFixedFont()->metrics().aveCharWidth,
                  lh = oemFixedFont()->metrics().height;
        EXPECT_EQ(ORV_OpenTextWindow(0, 100, 100, cols * cw, rows * lh), 0);
        return textWindows[0];
    }
    // Types on another thread while this one waits in ORV_InputText.
    std::string input(const std::function<void()>& typing) {
        std::thread t([&] {
            testing_support::waitUntil([] { return inputPending.load() != 0; });
            typing();
        });
        char line[256] = "untouched";
        ORV_InputText(line);
        t.join();
        return line;
    }
    // Runs `call` on a thread of its own and answers the message box it shows
    // (its caption in `*caption`). A call blocked opening a FIFO fails the
    // test and is then let go: a reader gets a writer that leaves at once
    // (end of file); a writer gets a reader, kept in `*reader` until the
    // caller closes it.
    static int callAnsweringBox(const std::function<int()>& call, bool reads,
                                const std::string& fifo, std::string* caption, int* reader) {
        std::atomic<bool> done{false};
        int rc = -1;
        std::thread t([&] {
            rc = call();
            done = true;
        });
        auto doneOrBox = [&] { return done.load() || findWindow("plat_msgbox").id != 0; };
        if (!testing_support::waitUntil(doneOrBox, 60000)) {
            ADD_FAILURE() << "blocked on " << fifo;
            const int fd = ::open(fifo.c_str(), (reads ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
            if (reads)
                ::close(fd);
            else
                *reader = fd;
        }
        if (testing_support::waitUntil(doneOrBox, 60000) && !done) {
            // Return once the box has the keyboard (sent before, it goes to
            // the window that had it).
            const Window box = findWindow("plat_msgbox");
            EXPECT_TRUE(testing_support::waitUntil([&] { return topLevelOf(focusWindow()) == box; },
                                                   60000));
            *caption = windowText(box);
            headless::key(key::Return);
        }
        t.join();
        return rc;
    }
    // Whether this process holds a descriptor open on `path`.
    static bool holdsOpen(const std::string& path) {
        const std::filesystem::path want = std::filesystem::weakly_canonical(path);
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(e.path(), ec) == want) return true;
        }
        return false;
    }
    static std::string fileText(const std::string& path) {
        std::stringstream ss;
        ss << std::ifstream(path).rdbuf();
        return ss.str();
    }
    static uint32_t pixel(const TextWindowRecord& r, int x, int y) {
        return r.bitmap->colorAt(x, y);
    }
    static bool inkInCell(const TextWindowRecord& r, int col, int row) {
        for (int y = row * r.lineHeight; y < (row + 1) * r.lineHeight; ++y)
            for (int x = col * r.charWidth; x < (col + 1) * r.charWidth; ++x)
                if (pixel(r, x, y) != 0) return true;
        return false;
    }
};

}  // namespace

TEST_F(TextWindows, WrapsAtTheLastCellAndScrollsBeforeTheBottomLine) {
    TextWindowRecord& r = open(10, 3);
    ORV_Printf("0123456789");
    EXPECT_EQ(r.cursorX, 10 * r.charWidth);  // exactly full: no wrap yet
    EXPECT_EQ(r.cursorY, 0);
    ORV_Printf("a");
    EXPECT_EQ(r.cursorY, r.lineHeight);  // one more wraps before it is drawn
    EXPECT_EQ(r.cursorX, r.charWidth);
    ORV_Printf("\n123456789");
    EXPECT_EQ(r.cursorY, r.lineHeight);  // the bottom line is never used: it scrolled
    ORV_Printf("日");                    // 9 cells used, the wide one needs two
    EXPECT_EQ(r.cursorX, 2 * r.charWidth);
    EXPECT_TRUE(inkInCell(r, 0, 1) || inkInCell(r, 1, 1));
    // Two lines scrolled away; "123456789" is on the top row now.
    EXPECT_TRUE(inkInCell(r, 8, 0));
    EXPECT_FALSE(inkInCell(r, 9, 0));
}

TEST_F(TextWindows, ColoursAreStackedAndNotSwapped) {
    TextWindowRecord& r = open(20, 4);
    PushTextColors(0x000000, 0x0080FF);
    ORV_Printf("#");
    PopTextColors();
    EXPECT_EQ(r.textColour, 0xFFFFFF);
    bool found = false;
    for (int y = 0; y < r.lineHeight; ++y)
        for (int x = 0; x < r.charWidth; ++x) found = found || pixel(r, x, y) == 0x0080FF;
    EXPECT_TRUE(found);  // blue at full strength, green at half
    PopTextColors();     // a pop without a push repeats the oldest colours
    EXPECT_EQ(r.textColour, 0xFFFFFF);
}

TEST_F(TextWindows, ResizeClearsAndCloseSelectsTheLowestOpen) {
    TextWindowRecord& r = open(20, 4);
    ORV_Printf("text\nmore");
    const Rect outer = windowRect(r.window);
    setWindowRect(r.window, Rect::xywh(outer.left, outer.top, outer.width() + 40, outer.height()));
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(r.cursorX, 0);
    EXPECT_EQ(r.cursorY, 0);
    EXPECT_FALSE(inkInCell(r, 0, 0));
    EXPECT_EQ(ORV_OpenTextWindow(3, 0, 0, 100, 100), 0);
    EXPECT_EQ(ORV_OpenTextWindow(5, 0, 0, 100, 100), 0);
    EXPECT_EQ(ORV_OpenTextWindow(3, 500, 500, 10, 10), 1);  // only brought forward
    EXPECT_EQ(currentTextWindow, 3);
    EXPECT_EQ(ORV_CloseTextWindow(3), 0);
    EXPECT_EQ(currentTextWindow, 0);
    EXPECT_EQ(ORV_CloseTextWindow(3), 1);
    EXPECT_EQ(ORV_SelectTextWindow(300), 1);
}

TEST_F(TextWindows, LineInputEditsRecallsAndPastes) {
    TextWindowRecord& r = open(10, 6);
    EXPECT_EQ(input([] { headless::type("abc\b\bxy\t1\n"); }), "axy 1");
    EXPECT_EQ(r.cursorX, 0);
    // Up types the previous line again after what is there; Enter returns both.
    EXPECT_EQ(input([] {
                  headless::type("z");
                  headless::key(key::Up);
                  headless::type("\n");
              }),
              "zaxy 1");
    setClipboardText("pasted\nnot this");
    EXPECT_EQ(input([] {
                  headless::key('V', {true, false});
                  headless::type("!\n");
              }),
              "pasted!");
    // Backspace at the start of a wrapped row goes back to the previous row.
    EXPECT_EQ(
        input([&] {
            headless::type("123456789");
            ASSERT_TRUE(testing_support::waitUntil([&] { return r.cursorX == 9 * r.charWidth; }));
            headless::type("0");  // the last cell: no room after it, the row wraps
            ASSERT_TRUE(testing_support::waitUntil([&] { return r.cursorX == 0; }));
            headless::type("\b");
            ASSERT_TRUE(testing_support::waitUntil([&] { return r.cursorX == 9 * r.charWidth; }));
            headless::type("\b\n");
        }),
        "12345678");
    // 255 characters at most.
    EXPECT_EQ(input([] { headless::type(std::string(300, 'q') + "\n"); }).size(), 255u);
    // A wide character that does not fit moves to the next row; Backspace
    // brings the cursor back where it was.
    EXPECT_EQ(
        input([&] {
            headless::type("123456789");
            ASSERT_TRUE(testing_support::waitUntil([&] { return r.cursorX == 9 * r.charWidth; }));
            headless::type("日");
            ASSERT_TRUE(testing_support::waitUntil([&] { return r.cursorX == 2 * r.charWidth; }));
            headless::type("\b");
            ASSERT_TRUE(testing_support::waitUntil([&] { return r.cursorX == 9 * r.charWidth; }));
            headless::type("\n");
        }),
        "123456789");
}

// Pasted text reaches the line and the log without its control characters
// (Tab is typed, as a space): an escape sequence or a Backspace in the
// clipboard neither edits the line nor lands raw in the log.
TEST_F(TextWindows, PastedControlCharactersAreLeftOut) {
    open(60, 6);
    ASSERT_EQ(StartLog(0), 0);
    const struct {
        std::string clipboard, line;
    } cases[] = {
        {"\x1b[31mred\x1b[0m", "[31mred[0m"},
        {"ab\bc\x7f\x0c\x01"
         "d",
         "abcd"},
        {"a\tb\xc2\x9b"
         "2J\x07"
         "c",
         "a b2Jc"},  // U+009B is a control character too
        {"\b\bx\ry", "x"},
    };
    std::string expectedLog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        setClipboardText(c.clipboard);
        EXPECT_EQ(input([] {
                      headless::type("<");
                      headless::key('V', {true, false});
                      headless::type(">\n");
                  }),
                  "<" + c.line + ">");
        expectedLog += "<" + c.line + ">\n";
    }
    // The command line reads the same way: a pasted Backspace does not edit the word.
    setClipboardText("he\blp");
    std::thread t([] {
        testing_support::waitUntil([] { return inputPending.load() != 0; });
        headless::key('V', {true, false});
        headless::type("\n");
    });
    EXPECT_EQ(RunCommandLine(), 0);
    t.join();
    expectedLog += "Cmd>help\nCommand list:exit help start ver color\n";
    CloseAllLogs();
    EXPECT_EQ(fileText(LogFileName(0)), expectedLog);
}

TEST_F(TextWindows, ClosingTheWindowCancelsTheInput) {
    TextWindowRecord& r = open(10, 4);
    const Rect outer = windowRect(r.window);
    EXPECT_EQ(input([&] {
                  headless::type("abc");
                  // The close box, top right of the caption.
                  headless::click({outer.right - 10, outer.top + 12});
              }),
              "");
    EXPECT_EQ(r.inUse, 0);
}

TEST_F(TextWindows, LogStartStopStartAndCopy) {
    open(40, 6);
    const std::string name = LogFileName(0);
    EXPECT_EQ(name, startDir_ + "ORVANT70.LOG");
    EXPECT_EQ(StopLog(0), 1);
    EXPECT_EQ(StartLog(0), 0);
    EXPECT_EQ(StartLog(0), 1);
    ORV_Printf("first\n");
    EXPECT_EQ(StopLog(0), 0);
    ORV_Printf("second\n");
    EXPECT_EQ(StartLog(0), 0);
    ORV_Printf("third ");
    // Every print is on disk at once.
    std::stringstream ss;
    ss << std::ifstream(name).rdbuf();
    EXPECT_EQ(ss.str(), "first\nthird ");
    EXPECT_EQ(input([] { headless::type("typed\n"); }), "typed");
    EXPECT_EQ(CopyLogToClipboard(0), 0);
    EXPECT_EQ(clipboardText().value_or(""), "first\nthird typed\n");
    ORV_Printf("after the copy\n");
    CloseAllLogs();
    std::stringstream all;
    all << std::ifstream(name).rdbuf();
    EXPECT_EQ(all.str(), "first\nthird typed\nafter the copy\n");
}

TEST_F(TextWindows, CommandLineWords) {
    TextWindowRecord& r = open(40, 6);
    StartLog(0);
    (void)r;
    auto run = [&](const std::string& typed) {
        std::thread t([&] {
            testing_support::waitUntil([] { return inputPending.load() != 0; });
            headless::type(typed + "\n");
        });
        const int rc = RunCommandLine();
        t.join();
        return rc;
    };
    EXPECT_EQ(run("help"), 0);
    EXPECT_EQ(run("Help"), 1);
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(run("color"), 0);
    CloseAllLogs();
    std::stringstream ss;
    ss << std::ifstream(LogFileName(0)).rdbuf();
    EXPECT_NE(ss.str().find("Cmd>help\nCommand list:exit help start ver color\n"),
              std::string::npos);
    EXPECT_NE(ss.str().find("Cmd>Help\nInvalid command\n"), std::string::npos);
    EXPECT_NE(ss.str().find("Red  :255\n"), std::string::npos);
}

TEST_F(TextWindows, WindowInformationSource) {
    open(40, 30);
    ORV_CreateImage8FL(2, "grey", 10, 20, 64, 48, 100);
    ReportWindowInformation();
    const std::string src = clipboardText().value_or("");
    const Rect tw = windowRect(textWindows[0].window), iw = windowRect(imageTable[2].window);
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "\t// ORVANT --- Automatic Source Generator\n"
                  "\t// [Image Window]\n"
                  "\tORV_CreateImage8FL(2,\"grey\",%d,%d,64,48,100);\n"
                  "\t// [Text Window]\n"
                  "\tORV_OpenTextWindow(0,%d,%d,%d,%d);\n"
                  "\tORV_SetForeground(ORVMAINWINDOW);\n",
                  iw.left, iw.top, tw.left, tw.top, textWindows[0].clientWidth,
                  textWindows[0].clientHeight);
    EXPECT_EQ(src, expected);
    EXPECT_EQ(textWindows[0].textColour, 0xFFFFFF);  // the colours as before the report
    ORV_DestroyImage(2);
}

TEST_F(TextWindows, ALogThatCannotBeCreatedIsReportedAndOutputGoesOn) {
    open(40, 6);
    frame().startDirectory = "/nonexistent-directory/";
    std::thread ok([] {
        // The box has the keyboard: a key sent before would go to the window
        // that had it and the box would wait for ever.
        ASSERT_TRUE(testing_support::waitUntil(
            [] {
                const Window box = findWindow("plat_msgbox");
                return box.id != 0 && topLevelOf(focusWindow()) == box;
            },
            60000));
        EXPECT_EQ(windowText(findWindow("plat_msgbox")), "Error");
        headless::key(key::Return);
    });
    EXPECT_EQ(StartLog(0), 2);
    ok.join();
    EXPECT_EQ(textWindows[0].logState, 0);
    ORV_Printf("still printing\n");
    EXPECT_EQ(textWindows[0].cursorY, textWindows[0].lineHeight);
}

// The start folder may be shared: whatever is planted under the log's name
// (a link to another file, a FIFO, a folder) is refused with the usual box
// and a reason on stderr, for logging and for copying alike; it is never
// followed, emptied, created through, or waited on.
TEST_F(TextWindows, ALogIsOnlyEverARegularFileOfItsOwnName) {
    open(40, 6);
    const std::string& dir = startDir_;
    const std::string name = LogFileName(0);
    const std::string other = dir + "other-file.txt", missing = dir + "missing-file.txt";
    const std::string loop = std::strerror(ELOOP);
    struct Case {
        const char* planted;
        std::function<int()> plant;
        std::string createReason, readReason;
    };
    const Case cases[] = {
        {"link to a file", [&] { return ::symlink(other.c_str(), name.c_str()); }, loop, loop},
        {"link to nothing", [&] { return ::symlink(missing.c_str(), name.c_str()); }, loop, loop},
        {"FIFO", [&] { return ::mkfifo(name.c_str(), 0600); }, std::strerror(ENXIO),
         "not a regular file"},
        {"folder", [&] { return ::mkdir(name.c_str(), 0700); }, std::strerror(EISDIR),
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        std::filesystem::remove_all(name);
        std::filesystem::remove(missing);
        std::ofstream(other) << "not the log\n";
        ASSERT_EQ(c.plant(), 0) << std::strerror(errno);
        int reader = -1;
        std::string caption;

        ::testing::internal::CaptureStderr();
        EXPECT_EQ(callAnsweringBox([] { return StartLog(0); }, false, name, &caption, &reader), 2);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(caption, "Error");
        EXPECT_NE(err.find("cannot create " + name + ": " + c.createReason + "\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(textWindows[0].logState, 0);
        ORV_Printf("printed\n");
        CloseAllLogs();
        if (reader >= 0) ::close(reader);

        setClipboardText("untouched");
        caption.clear();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(
            callAnsweringBox([] { return CopyLogToClipboard(0); }, true, name, &caption, &reader),
            2);
        err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(caption, "Pause");
        EXPECT_NE(err.find("cannot read " + name + ": " + c.readReason + "\n"), std::string::npos)
            << err;
        EXPECT_EQ(clipboardText().value_or(""), "untouched");

        EXPECT_EQ(fileText(other), "not the log\n");
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
}

// Closing a text window closes its log: the file is let go at once and holds
// everything printed; the number opened again starts a new log.
TEST_F(TextWindows, ClosingAWindowClosesItsLog) {
    open(40, 6);
    const std::string name = LogFileName(0);
    ASSERT_EQ(StartLog(0), 0);
    ORV_Printf("before the close\n");
    EXPECT_TRUE(holdsOpen(name));
    EXPECT_EQ(ORV_CloseTextWindow(0), 0);
    EXPECT_FALSE(holdsOpen(name));
    EXPECT_EQ(textWindows[0].logState, 0);
    EXPECT_EQ(fileText(name), "before the close\n");
    open(40, 6);
    EXPECT_EQ(textWindows[0].logState, 0);
    ASSERT_EQ(StartLog(0), 0);
    ORV_Printf("second window\n");
    CloseAllLogs();
    EXPECT_FALSE(holdsOpen(name));
    EXPECT_EQ(fileText(name), "second window\n");
}

TEST_F(TextWindows, SnapToEachOtherWhenDraggedWithCtrl) {
    ASSERT_EQ(ORV_OpenTextWindow(0, 100, 100, 200, 100), 0);
    ASSERT_EQ(ORV_OpenTextWindow(1, 500, 100, 200, 100), 0);
    ASSERT_TRUE(headless::settle());
    const Rect a = windowRect(textWindows[0].window), b = windowRect(textWindows[1].window);
    // Drag window 1 by its caption so its left edge comes 6 pixels right of window 0's right edge.
    const Point grip{b.left + 40, b.top + 10};
    const int dx = a.right + 6 - b.left;
    headless::press(grip);
    headless::move({grip.x + dx, grip.y + 3}, {true, false});
    headless::release({grip.x + dx, grip.y + 3}, input::Button::Left, {true, false});
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(windowRect(textWindows[1].window).left, a.right);
    // Without Ctrl it stays where it is put.
    const Rect c = windowRect(textWindows[1].window);
    headless::press({c.left + 40, c.top + 10});
    headless::move({c.left + 46, c.top + 10});
    headless::release({c.left + 46, c.top + 10});
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(windowRect(textWindows[1].window).left, a.right + 6);
}
