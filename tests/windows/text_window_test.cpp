// Text windows driven as a user and a program would: printing, wrapping,
// scrolling, colours, line input with typing from another thread, the log
// and the window information source.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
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
    void resizeClient(TextWindowRecord& r, int width, int height) {
        const Rect outer = windowRect(r.window);
        const Rect frame = adjustWindowRect({0, 0, width, height},
                                            kVisible | kCaption | kCloseBox | kSizingBorder, false);
        setWindowRect(r.window, Rect::xywh(outer.left, outer.top, frame.width(), frame.height()));
        ASSERT_TRUE(headless::settle());
        ASSERT_EQ(r.clientWidth, width);
    }
    static void wheel(const TextWindowRecord& r, int delta) {
        input::pointerWheel(clientToScreen(r.window, {5, 5}), delta, {});
        ASSERT_TRUE(headless::settle());
    }
    static void pressKey(int code) {
        headless::key(code);
        ASSERT_TRUE(headless::settle());
    }
    // Whether row `row` of the window shows `text` (and nothing after it):
    // the same text printed into a fresh window of the same size draws the
    // same pixels.
    bool rowShows(const TextWindowRecord& r, int row, const std::string& text) {
        const int current = currentTextWindow;
        EXPECT_EQ(ORV_OpenTextWindow(kTextWindows - 1, 0, 0, r.clientWidth, r.clientHeight), 0);
        const TextWindowRecord& ref = textWindows[kTextWindows - 1];
        ORV_Printf("%s", text.c_str());
        bool same = true;
        for (int y = 0; y < r.lineHeight && same; ++y)
            for (int x = 0; x < r.clientWidth && same; ++x)
                same = pixel(ref, x, y) == pixel(r, x, row * r.lineHeight + y);
        ORV_CloseTextWindow(kTextWindows - 1);
        currentTextWindow = current;
        return same;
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

TEST_F(TextWindows, ResizeKeepsTheTextAndCloseSelectsTheLowestOpen) {
    TextWindowRecord& r = open(20, 4);
    ORV_Printf("text\nmore");
    const Rect outer = windowRect(r.window);
    setWindowRect(r.window, Rect::xywh(outer.left, outer.top, outer.width() + 40, outer.height()));
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(r.cursorX, 4 * r.charWidth);  // after "more", as before the resize
    EXPECT_EQ(r.cursorY, r.lineHeight);
    EXPECT_TRUE(rowShows(r, 0, "text"));
    EXPECT_TRUE(rowShows(r, 1, "more"));
    EXPECT_EQ(ORV_OpenTextWindow(3, 0, 0, 100, 100), 0);
    EXPECT_EQ(ORV_OpenTextWindow(5, 0, 0, 100, 100), 0);
    EXPECT_EQ(ORV_OpenTextWindow(3, 500, 500, 10, 10), 1);  // only brought forward
    EXPECT_EQ(currentTextWindow, 3);
    EXPECT_EQ(ORV_CloseTextWindow(3), 0);
    EXPECT_EQ(currentTextWindow, 0);
    EXPECT_EQ(ORV_CloseTextWindow(3), 1);
    EXPECT_EQ(ORV_SelectTextWindow(300), 1);
}

// Lines are kept as printed and wrapped for the window's width: a resize
// wraps every one of them again, and the cursor stays after the last.
TEST_F(TextWindows, AResizeWrapsEveryLineAgain) {
    TextWindowRecord& r = open(10, 6);
    ORV_Printf("0123456789abcdef\nxy");
    EXPECT_TRUE(rowShows(r, 0, "0123456789"));
    EXPECT_TRUE(rowShows(r, 1, "abcdef"));
    const struct {
        int cols;
        std::vector<std::string> rows;
        int cursorCol, cursorRow;
    } cases[] = {
        {20, {"0123456789abcdef", "xy"}, 2, 1},
        {7, {"0123456", "789abcd", "ef", "xy"}, 2, 3},
        {3, {"678", "9ab", "cde", "f", "xy"}, 2, 4},  // 7 rows: the first two out of sight
        {16, {"0123456789abcdef", "xy"}, 2, 1},       // exactly full: no wrap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cols);
        resizeClient(r, c.cols * r.charWidth, 6 * r.lineHeight);
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_TRUE(rowShows(r, int(i), c.rows[i])) << c.rows[i];
        EXPECT_EQ(r.cursorX, c.cursorCol * r.charWidth);
        EXPECT_EQ(r.cursorY, c.cursorRow * r.lineHeight);
    }
    // Printing goes on after the kept text, wrapped at the new width.
    ORV_Printf("z!\n");
    EXPECT_TRUE(rowShows(r, 1, "xyz!"));
    EXPECT_EQ(r.history.lines.size(), 3u);
}

// 20,000 lines printed: the last 10,000 are kept; they are scrolled back to
// with the wheel and PageUp, a resize keeps them, and output printed while
// scrolled back leaves the view where it is.
TEST_F(TextWindows, HistoryIsScrolledBackAndKeptThroughAResize) {
    TextWindowRecord& r = open(30, 8);
    for (int i = 0; i < 20000; ++i) ORV_Printf("line %05d\n", i);
    const TextHistory& h = r.history;
    EXPECT_EQ(h.lines.size(), kHistoryLines);
    EXPECT_TRUE(rowShows(r, 5, "line 19999"));  // above the cursor's empty row
    // Back to the first kept line: the wheel a notch, then pages.
    wheel(r, 120);
    EXPECT_FALSE(h.following);
    EXPECT_TRUE(rowShows(r, 5, "line 19996"));
    pressKey(key::PageUp);  // a page less one row
    EXPECT_TRUE(rowShows(r, 5, "line 19990"));
    // New output does not move a view scrolled back.
    ORV_Printf("new a\nnew b\n");
    ASSERT_TRUE(headless::settle());
    EXPECT_FALSE(h.following);
    EXPECT_TRUE(rowShows(r, 5, "line 19990"));
    for (int i = 0; i < 100 && (h.following || h.topLine != h.first || h.topRow != 0); ++i)
        wheel(r, 32000);
    EXPECT_TRUE(rowShows(r, 0, "line 10003"));  // 20,003 lines: the last one empty
    EXPECT_TRUE(rowShows(r, 6, "line 10009"));
    pressKey(key::PageDown);
    EXPECT_TRUE(rowShows(r, 0, "line 10009"));
    pressKey(key::PageUp);
    pressKey(key::PageUp);  // nothing before it
    EXPECT_TRUE(rowShows(r, 0, "line 10003"));
    // The position mark: over the right edge, at the top.
    const Point corner = clientToScreen(r.window, {r.clientWidth - 1, 0});
    EXPECT_EQ(headless::screenPixel(corner.x, corner.y + 1) & 0xFFFFFF, 0x9A9A9Au);
    EXPECT_NE(headless::screenPixel(corner.x, corner.y + r.clientHeight - 2) & 0xFFFFFF, 0x9A9A9Au);
    // Output that drops the lines in view: the oldest kept are shown.
    for (int i = 0; i < 5; ++i) ORV_Printf("new %d\n", i);
    ASSERT_TRUE(headless::settle());
    EXPECT_FALSE(h.following);
    EXPECT_TRUE(rowShows(r, 0, "line 10008"));
    // A resize keeps every line; wrapped narrower, each takes two rows.
    resizeClient(r, 6 * r.charWidth, 8 * r.lineHeight);
    EXPECT_EQ(h.lines.size(), kHistoryLines);
    EXPECT_TRUE(rowShows(r, 0, "line 1"));
    EXPECT_TRUE(rowShows(r, 1, "0008"));
    EXPECT_EQ(plat::encodeUtf8(h.lines.front().chars), "line 10008");
    // PageDown back to the end: output follows again.
    for (int i = 0; i < 100 && !h.following; ++i) wheel(r, -32000);
    EXPECT_TRUE(h.following);
    ORV_Printf("last");
    EXPECT_TRUE(rowShows(r, 6, "last"));
    EXPECT_TRUE(rowShows(r, 5, "new 4"));
    ASSERT_TRUE(headless::settle());
    const Point bottom = clientToScreen(r.window, {r.clientWidth - 1, r.clientHeight - 2});
    EXPECT_EQ(headless::screenPixel(bottom.x, bottom.y) & 0xFFFFFF, 0x9A9A9Au);  // at the bottom
}

// Whatever is printed, a window keeps at most kHistoryLines lines and
// kHistoryBytes bytes, and no line longer than kHistoryLineChars.
TEST_F(TextWindows, HistoryIsBounded) {
    TextWindowRecord& r = open(40, 6);
    const std::string piece(4000, 'x');
    for (int i = 0; i < 10; ++i) ORV_Printf("%s", piece.c_str());  // one line of 40,000
    const TextHistory& h = r.history;
    size_t chars = 0;
    for (const TextLine& l : h.lines) {
        EXPECT_LE(l.chars.size(), kHistoryLineChars);
        chars += l.chars.size();
    }
    EXPECT_EQ(chars, 40000u);
    // Shown as the lines it was cut into: the last holds 40,000 - 2 x 16,384.
    EXPECT_EQ(r.cursorX, (40000 % kHistoryLineChars) % 40 * r.charWidth);
    for (int i = 0; i < 700; ++i) ORV_Printf("%s\n", piece.c_str());
    EXPECT_LE(h.bytes, kHistoryBytes);
    EXPECT_GT(h.bytes, kHistoryBytes / 2);
    EXPECT_LT(h.lines.size(), 700u);
    long long rows = 0;
    for (const TextLine& l : h.lines) rows += l.rows;
    EXPECT_EQ(rows, h.rows);
}

// Lines selected with the mouse go on the PRIMARY selection, as in
// terminal windows; they are drawn highlighted. A double click takes a line.
TEST_F(TextWindows, MouseSelectionGoesOnThePrimarySelection) {
    TextWindowRecord& r = open(12, 6);
    ORV_Printf("alpha beta\ngamma delta epsilon\n");  // "epsilon" on a row of its own
    ASSERT_TRUE(headless::settle());
    auto at = [&](int col, int row) {
        return clientToScreen(r.window, {col * r.charWidth + 1, row * r.lineHeight + 3});
    };
    headless::press(at(6, 0));
    headless::move(at(3, 1));
    headless::release(at(3, 1));
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(primaryText().value_or(""), "beta\ngam");
    EXPECT_NE(pixel(r, 6 * r.charWidth + r.charWidth / 2, 2), 0u);  // highlighted background
    EXPECT_EQ(clipboardText().value_or(""), "");                    // the clipboard is left alone
    // Wrapped rows are one line: the selection holds no line feed there.
    headless::press(at(6, 1));
    headless::move(at(3, 2));
    headless::release(at(3, 2));
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(primaryText().value_or(""), "delta eps");
    // Sent, not clicked: two clicks make a double click only within a time.
    sendMessage(r.window, Msg::LButtonDblClk, kMouseLeft,
                pointParam(2 * r.charWidth, r.lineHeight / 2));
    EXPECT_EQ(primaryText().value_or(""), "alpha beta");
}

// Typing while scrolled back shows the end again, with the line typed after
// the output; output printed by another thread keeps the typed line after it.
TEST_F(TextWindows, TypingShowsTheEnd) {
    TextWindowRecord& r = open(20, 5);
    for (int i = 0; i < 40; ++i) ORV_Printf("out %d\n", i);
    ORV_Printf("Q>");
    EXPECT_EQ(input([&] {
                  headless::key(key::PageUp);
                  ASSERT_TRUE(testing_support::waitUntil([&] { return !r.history.following; }));
                  headless::type("ab");
                  ASSERT_TRUE(testing_support::waitUntil([&] { return r.history.following; }));
                  headless::type("\n");
              }),
              "ab");
    EXPECT_TRUE(rowShows(r, 2, "Q>ab"));
    EXPECT_EQ(r.cursorY, 3 * r.lineHeight);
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
    const std::string notFollowed = "a symbolic link (not followed)";
    struct Case {
        const char* planted;
        std::function<int()> plant;
        std::string createReason, readReason;
    };
    const Case cases[] = {
        {"link to a file", [&] { return ::symlink(other.c_str(), name.c_str()); }, notFollowed,
         notFollowed},
        {"link to nothing", [&] { return ::symlink(missing.c_str(), name.c_str()); }, notFollowed,
         notFollowed},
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
