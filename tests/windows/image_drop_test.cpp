// Files dropped on an image window, as a file manager drops them: the first
// file drawn into the window's image at (0, 0), the current image kept, and
// every name that is refused, hostile ones included, said why in text
// window 0 with nothing changed. The windows live on a thread of their own
// (the worker's role); the test is the person and the file manager.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "image/image_support.h"
#include "orvant/files.h"
#include "platform/drop.h"
#include "platform/focus.h"
#include "platform/png_write.h"
#include "platform/surface.h"
#include "support/ui_thread.h"
#include "windows/image_commands.h"
#include "windows/image_tools.h"
#include "windows/text_window.h"

namespace fs = std::filesystem;
using namespace plat;
using testing_support::UiThread;
using testing_support::waitUntil;

namespace {

std::mutex g_mutex;
std::string g_printed;  // text window 0's text
void tap(int window, const char* text) {
    std::lock_guard lock(g_mutex);
    if (window == 0) g_printed += text;
}
std::string printed() {
    std::lock_guard lock(g_mutex);
    return g_printed;
}

// A URI for a local path, every byte that is not plainly safe escaped.
std::string fileUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string u = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-') {
            u += char(c);
        } else {
            u += '%';
            u += hex[c >> 4];
            u += hex[c & 15];
        }
    }
    return u;
}

constexpr int kTarget = 3, kOther = 4;

}  // namespace

class ImageDrop : public ImageTest {
  protected:
    void SetUp() override {
        ImageTest::SetUp();
        {
            std::lock_guard lock(g_mutex);
            g_printed.clear();
        }
        SetPrintTap(tap);
        dir_ = fs::path(::testing::TempDir()) / ("imgdrop_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A 6 x 4 picture of known colours.
        auto pic = Surface::create(6, 4, 32);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                pic->row32(y)[x] = uint32_t(0x102030 + x * 0x200000 + y * 0x20);
        ASSERT_TRUE(writePng(*pic, (dir_ / "pic.png").string()));
        ui_ = std::make_unique<UiThread>(nullptr);
        ui_->run([] {
            ASSERT_EQ(CreateImageWindow(kTarget, "target", 100, 100, 320, 240, 32, 100), 0);
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x) ORV_PutPixel(x, y, x << 8 | y);
            ASSERT_EQ(CreateImageWindow(kOther, "other", 600, 100, 160, 120, 32, 100), 0);
            // Where the image windows say what they refused: clear of both.
            ORV_OpenTextWindow(0, 700, 500, 300, 200);
        });
        settle();
    }
    void TearDown() override {
        ui_->run([] {
            for (int n = 0; n < kImageSlots; ++n) ORV_DestroyImage(n);
            for (int n = 0; n < kTextWindows; ++n) ORV_CloseTextWindow(n);
        });
        ui_.reset();
        sweepDrops();
        SetPrintTap(nullptr);
        fs::remove_all(dir_);
        ImageTest::TearDown();
    }
    static void settle() { ASSERT_TRUE(headless::settle()); }
    template <class F>
    auto read(F f) {
        return ui_->get(f);
    }
    std::vector<uint32_t> pixels(int n) {
        return read([n] {
            const Surface& s = *imageTable[n].bitmap;
            std::vector<uint32_t> v;
            for (int y = 0; y < s.height(); ++y)
                for (int x = 0; x < s.width(); ++x) v.push_back(s.colorAt(x, y));
            return v;
        });
    }
    // A point in the middle of slot n's window.
    Point inside(int n) {
        return read([n] { return clientToScreen(imageTable[n].window, {50, 50}); });
    }
    int current() {
        return read([] { return currentImage; });
    }
    // Drops a uri-list on the target window and waits until the window has
    // done with it. Printing serves the window's messages, so an idle moment
    // does not tell that; coming to the foreground, its last step, does.
    bool dropOnTarget(std::string_view list) {
        ui_->run([] { setForegroundWindow(imageTable[kOther].window); });
        if (!headless::dropUriList(inside(kTarget), list)) return false;
        EXPECT_TRUE(waitUntil(
            [&] { return read([] { return foregroundWindow() == imageTable[kTarget].window; }); },
            30000));
        settle();
        return true;
    }
    static std::string list(const std::vector<std::string>& uris) {
        std::string s;
        for (const std::string& u : uris) s += u + "\r\n";
        return s;
    }

    fs::path dir_;
    std::unique_ptr<UiThread> ui_;
};

TEST_F(ImageDrop, TheFirstFileIsDrawnAtTheOriginAndTheCurrentImageKept) {
    ui_->run([] { ORV_SelectImage(kOther); });
    const auto before = pixels(kTarget);
    const auto otherBefore = pixels(kOther);
    std::ofstream(dir_ / "second.png") << "never read";
    ASSERT_TRUE(dropOnTarget(
        list({fileUri((dir_ / "pic.png").string()), fileUri((dir_ / "second.png").string())})));
    const auto after = pixels(kTarget);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t want = x < 6 && y < 4 ? uint32_t(0x102030 + x * 0x200000 + y * 0x20)
                                                 : before[size_t(y * 320 + x)];
            ASSERT_EQ(after[size_t(y * 320 + x)], want) << x << "," << y;
        }
    EXPECT_EQ(pixels(kOther), otherBefore);
    EXPECT_EQ(current(), kOther);
    EXPECT_EQ(pendingDrops(), 0u);
    // The window shows it.
    const Point o = read([] { return clientToScreen(imageTable[kTarget].window, {0, 0}); });
    EXPECT_EQ(headless::screenPixel(o.x + 5, o.y + 3) & 0xFFFFFF,
              0x102030u + 5 * 0x200000 + 3 * 0x20);
    EXPECT_EQ(printed(), "");
}

TEST_F(ImageDrop, NamesAreBytes) {
    // A newline and bytes that are no UTF-8 in the name: still that file.
    const std::string odd = (dir_ / "a\nb\xFF.png").string();
    fs::copy_file(dir_ / "pic.png", odd);
    ASSERT_TRUE(dropOnTarget(list({fileUri(odd)})));
    EXPECT_EQ(pixels(kTarget)[0], 0x102030u);
    EXPECT_EQ(printed(), "");
}

TEST_F(ImageDrop, ATextWindowDoesNotTakeDrops) {
    const Point p = read([] { return clientToScreen(textWindows[0].window, {50, 50}); });
    settle();
    const auto before = pixels(kTarget);
    EXPECT_FALSE(headless::drop(p, {fileUri((dir_ / "pic.png").string())}));
    settle();
    EXPECT_EQ(pixels(kTarget), before);
    EXPECT_EQ(pendingDrops(), 0u);
}

// Every hostile list: no hang, no crash, the image untouched, the current
// image kept, the reason in text window 0, the drop finished.
TEST_F(ImageDrop, RefusedNamesChangeNothingAndSayWhy) {
    const std::string fifo = (dir_ / "fifo.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir_ / "folder.png");
    std::ofstream(dir_ / "notes.png") << "not a picture at all";
    // A 2 GB file that costs no disk: the loader refuses it by its size.
    const std::string huge = (dir_ / "huge.png").string();
    {
        const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(2) << 30), 0);
        ::close(fd);
    }
    std::string tenThousand;
    for (int i = 0; i < 10000; ++i) tenThousand += "file:///nowhere/" + std::to_string(i) + "\r\n";
    struct Case {
        const char* what;
        std::string list;
        std::string said;
    };
    const Case cases[] = {
        {"another host", "file://elsewhere.example/pic.png\r\n", "a file on another computer"},
        {"http", "http://example.com/pic.png\r\n", "not a local file"},
        {"an escaped NUL", "file:///tmp/a%00.png\r\n", "NUL"},
        {"a bad escape", "file:///tmp/a%zz.png\r\n", "bad escape"},
        {"an escaped slash", "file:///tmp%2F..%2Fetc\r\n", "escaped '/'"},
        {"a FIFO", fileUri(fifo) + "\r\n", "not a regular file"},
        {"a directory", fileUri((dir_ / "folder.png").string()) + "\r\n", "not a regular file"},
        {"/dev/zero", "file:///dev/zero\r\n", "not a regular file"},
        {"a 2 GB file", fileUri(huge) + "\r\n", "larger than 512 MB"},
        {"no picture", fileUri((dir_ / "notes.png").string()) + "\r\n", "not a picture format"},
        {"no such file", fileUri((dir_ / "missing.png").string()) + "\r\n", "No such file"},
        {"10,000 names", tenThousand, "9000 names left out"},
        {"only a comment", "# nothing here\r\n", ""},
    };
    ui_->run([] { ORV_SelectImage(kOther); });
    const auto before = pixels(kTarget);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard lock(g_mutex);
            g_printed.clear();
        }
        ASSERT_TRUE(dropOnTarget(c.list));
        EXPECT_EQ(pixels(kTarget), before);
        EXPECT_EQ(current(), kOther);
        EXPECT_EQ(pendingDrops(), 0u);
        const std::string text = printed();
        if (c.said.empty())
            EXPECT_EQ(text, "");
        else
            EXPECT_NE(text.find(c.said), std::string::npos) << text;
        // One line per refusal, none of them with a control character.
        for (unsigned char ch : text) EXPECT_TRUE(ch >= 0x20 || ch == '\n') << int(ch);
    }
}

TEST_F(ImageDrop, RefusedNamesDoNotStopTheFirstLocalFile) {
    ASSERT_TRUE(
        dropOnTarget(list({"http://example.com/x.png", fileUri((dir_ / "pic.png").string())})));
    EXPECT_EQ(pixels(kTarget)[0], 0x102030u);
    EXPECT_NE(printed().find("Not dropped: http://example.com/x.png: not a local file"),
              std::string::npos)
        << printed();
}

// A tool draws its outline into the image and takes it out again later: a
// picture dropped meanwhile would keep its trace, so it waits for the tool.
TEST_F(ImageDrop, NotIntoAWindowWhoseToolWaitsForPoints) {
    const auto before = pixels(kTarget);
    postMessage(read([] { return imageTable[kTarget].window; }), Msg::Command,
                commandParam(kImgPixel));
    ASSERT_TRUE(waitUntil([] { return toolActive.load() == 1; }));
    settle();
    ASSERT_TRUE(dropOnTarget(list({fileUri((dir_ / "pic.png").string())})));
    EXPECT_NE(printed().find("this window waits for points"), std::string::npos) << printed();
    EXPECT_EQ(pendingDrops(), 0u);
    EXPECT_EQ(toolActive.load(), 1);
    headless::click(inside(kTarget), input::Button::Right);  // cancels the tool
    ASSERT_TRUE(waitUntil([] { return toolActive.load() == 0; }));
    settle();
    EXPECT_EQ(pixels(kTarget), before);
}
