// GUI requests through the program's spine: posted from the main thread's
// side, carried out by the worker in its idle round, in order, with their
// parameters and results; refused on the worker itself.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "frame/spine_support.h"

using namespace spine;
using plat::headless::key;

namespace {

struct Seen {
    int code, n, x, y, width, height, zoom, bits;
    std::string text;
    int bitmapWidth;
    bool onWorker;
};
std::mutex g_mutex;
std::vector<Seen> g_seen;
std::atomic<int> g_nested{0};

void Record(GuiRequest& r) {
    const int code = r.code.load(std::memory_order_acquire);
    Seen s{code, r.n, r.x, r.y, r.width, r.height, r.zoom, r.bits, "", 0, OnWorkerThread()};
    if (code == kRequestCreateImage && r.title) s.text = r.title;
    if (code == kRequestLoadImageFile && r.path) s.text = r.path;
    if (r.bitmap) s.bitmapWidth = r.bitmap->width();
    // The worker never posts: a request from it comes back at once.
    g_nested = RequestCreateImage(0, "nested", 1, 1, 32);
    r.result = code == kRequestCreateImage ? r.n * 10 : code == kRequestLoadImageFile ? 7 : 0;
    std::lock_guard lock(g_mutex);
    g_seen.push_back(s);
}

std::vector<Seen> seen() {
    std::lock_guard lock(g_mutex);
    return g_seen;
}

}  // namespace

class GuiRequestTest : public SpineTest {
  protected:
    void SetUp() override {
        SpineTest::SetUp();
        setupStarts = false;
        std::lock_guard lock(g_mutex);
        g_seen.clear();
        frameHooks().executeGuiRequest = Record;
    }
};

TEST_F(GuiRequestTest, TheWorkerCarriesThemOutInOrderWithTheirParameters) {
    start();
    char title[] = "005";
    EXPECT_EQ(RequestCreateImage(5, title, 40, 30, 32), 50);
    RequestDrawImage(5);  // not waited for
    EXPECT_EQ(RequestLoadImageFile(2, "/tmp/a.png"), 7);
    RequestPasteBitmap(plat::Surface::create(12, 3, 32));
    RequestOpenTextWindow(4);
    RequestOpenInputBox(6);
    RequestOpenButtonBox(3, 2);
    EXPECT_EQ(guiRequest().code, 0);
    EXPECT_EQ(guiRequest().done, 1);
    EXPECT_EQ(g_nested, kRequestNotTaken);

    const auto s = seen();
    ASSERT_EQ(s.size(), 7u);
    struct Want {
        int code, n, x, y, width, height;
    };
    const Want want[] = {
        {kRequestCreateImage, 5, -1, -1, 40, 30},    {kRequestDrawImage, 5, -1, -1, 40, 30},
        {kRequestLoadImageFile, 2, 0, 0, 40, 30},    {kRequestPasteBitmap, 2, 0, 0, 40, 30},
        {kRequestOpenTextWindow, 4, -1, -1, -1, -1}, {kRequestOpenInputBox, 6, 0, 0, -1, -1},
        {kRequestOpenButtonBox, 6, 0, 0, 3, 2},
    };
    for (size_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(want[i].code);
        EXPECT_EQ(s[i].code, want[i].code);
        EXPECT_EQ(s[i].n, want[i].n);
        EXPECT_EQ(s[i].x, want[i].x);
        EXPECT_EQ(s[i].y, want[i].y);
        EXPECT_EQ(s[i].width, want[i].width);
        EXPECT_EQ(s[i].height, want[i].height);
        EXPECT_TRUE(s[i].onWorker);
    }
    EXPECT_EQ(s[0].text, "005");
    EXPECT_EQ(s[0].zoom, 100);
    EXPECT_EQ(s[0].bits, 32);
    EXPECT_EQ(s[2].text, "/tmp/a.png");
    EXPECT_EQ(s[3].bitmapWidth, 12);
    key('X');
    EXPECT_EQ(finish(), 0);
}

TEST_F(GuiRequestTest, ADrawFollowedAtOnceByACreateIsTakenFirst) {
    start();
    // The create waits until the worker has taken the draw, then gets its
    // own result, never the draw's.
    for (int i = 0; i < 50; ++i) {
        RequestDrawImage(i);
        ASSERT_EQ(RequestCreateImage(i, "x", 1, 1, 32), i * 10);
    }
    const auto s = seen();
    ASSERT_EQ(s.size(), 100u);
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i].code, i % 2 ? kRequestCreateImage : kRequestDrawImage) << i;
    key('X');
    EXPECT_EQ(finish(), 0);
}
