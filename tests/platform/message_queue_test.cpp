/*
 * Tests the platform message queue across threads: posted messages keep their order and are
 * handled on the window's own thread, a cross-thread send blocks and returns the procedure's
 * result, a waiting sender serves sends aimed at its own windows, a send to a window destroyed
 * before pumping returns zero, and a paint comes only once the queue is empty. The recorder
 * procedure logs each user message's value and the handling thread into shared vectors under g_m.
 * OwnerThread hosts a window on a thread that pumps until stopped. SetUp clears both logs before
 * each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "support/headless.h"

using namespace plat;
using testing_support::HeadlessTest;
using testing_support::pumpUntilIdle;
using testing_support::waitUntil;

namespace {

// All three are logged by recorder; kAsk answers twice its value, and kAskBack sends onward before
// answering.
constexpr Msg kRecord = Msg(int(Msg::User) + 1);
constexpr Msg kAsk = Msg(int(Msg::User) + 2);
constexpr Msg kAskBack = Msg(int(Msg::User) + 3);

std::mutex g_m;
std::vector<int> g_seen;
std::vector<std::thread::id> g_threads;
Window g_other;

// With kAskBack and 10: this logs 10, sends kAsk with 11 to g_other, which logs 11 and answers 22,
// so the reply is 23.
LResult recorder(Window w, Msg m, WParam wp, LParam lp) {
    if (m == kRecord || m == kAsk || m == kAskBack) {
        std::lock_guard lock(g_m);
        g_seen.push_back(int(wp));
        g_threads.push_back(std::this_thread::get_id());
    }
    if (m == kAsk) return LResult(wp * 2);
    // Sends back to the asking thread's window while that thread waits.
    if (m == kAskBack) return sendMessage(g_other, kAsk, wp + 1) + 1;
    return defaultWindowProc(w, m, wp, lp);
}

// A window on its own thread, pumped until `stop`.
struct OwnerThread {
    std::atomic<bool> stop{false};
    // Holds the window id, 0 until the thread has made its window; the constructor waits on it, so
    // callers always get a made window.
    std::atomic<uint32_t> window{0};
    std::thread::id id;
    std::thread t;
    OwnerThread() {
        t = std::thread([this] {
            id = std::this_thread::get_id();
            window = testing_support::makeWindow("rec", {0, 0, 50, 50}, 0, recorder).id;
            // The waits are bounded, so stop is checked again even when no message arrives.
            while (!stop) {
                pumpUntilIdle();
                waitMessage(5);
            }
            endThread();
        });
        waitUntil([this] { return window.load() != 0; });
    }
    ~OwnerThread() {
        stop = true;
        t.join();
    }
};

class MessageQueue : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        g_seen.clear();
        g_threads.clear();
    }
};

}  // namespace

TEST_F(MessageQueue, PostsKeepTheirOrderAcrossThreads) {
    OwnerThread owner;
    const Window w{owner.window};
    std::thread a([&] {
        for (int i = 0; i < 100; ++i) postMessage(w, kRecord, WParam(i));
    });
    a.join();
    // These are posted only after thread a is joined, so they must follow its 100; g_seen reads 0
    // to 199 only if order is kept.
    for (int i = 100; i < 200; ++i) postMessage(w, kRecord, WParam(i));
    ASSERT_TRUE(waitUntil([] {
        std::lock_guard lock(g_m);
        return g_seen.size() == 200;
    }));
    for (int i = 0; i < 200; ++i) EXPECT_EQ(g_seen[size_t(i)], i);
    for (auto id : g_threads) EXPECT_EQ(id, owner.id);  // never on the poster's thread
}

TEST_F(MessageQueue, CrossThreadSendBlocksAndReturnsTheResult) {
    OwnerThread owner;
    EXPECT_EQ(sendMessage(Window{owner.window}, kAsk, 21), 42);
    std::lock_guard lock(g_m);
    ASSERT_EQ(g_threads.size(), 1u);
    EXPECT_EQ(g_threads[0], owner.id);
}

TEST_F(MessageQueue, SenderServesSendsAimedAtItselfWhileWaiting) {
    g_other = testing_support::makeWindow("mine", {0, 0, 50, 50}, 0, recorder);
    OwnerThread owner;
    // The owner's procedure sends back to our window before it answers.
    EXPECT_EQ(sendMessage(Window{owner.window}, kAskBack, 10), (10 + 1) * 2 + 1);
    std::lock_guard lock(g_m);
    ASSERT_EQ(g_threads.size(), 2u);
    EXPECT_EQ(g_threads[0], owner.id);
    EXPECT_EQ(g_threads[1], std::this_thread::get_id());
}

TEST_F(MessageQueue, SendToAWindowDestroyedMeanwhileReturns) {
    std::atomic<bool> go{false};
    std::atomic<uint32_t> win{0};
    std::thread t([&] {
        win = testing_support::makeWindow("rec2", {0, 0, 20, 20}, 0, recorder).id;
        while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        destroyWindow(Window{win});  // never pumps the pending send
        endThread();
    });
    waitUntil([&] { return win.load() != 0; });
    go = true;
    // The thread destroys the window 50 ms after go without pumping, so the send is ended by the
    // destruction and yields 0.
    EXPECT_EQ(sendMessage(Window{win}, kAsk, 1), 0);
    t.join();
}

TEST_F(MessageQueue, QuitEndsGetMessageAndPaintsComeWhenIdle) {
    const Window w = testing_support::makeWindow("paint", {0, 0, 40, 40}, kVisible, recorder);
    pumpUntilIdle();
    Message m;
    EXPECT_FALSE(peekMessage(m));
    const Rect part{5, 5, 10, 10};
    // Invalidating queues no message; the paint is made only when peekMessage finds the queue
    // empty.
    invalidate(w, &part);
    postMessage(w, kRecord, 7);
    ASSERT_TRUE(peekMessage(m));
    EXPECT_EQ(m.msg, kRecord);  // posted first, paint when the queue is empty
    ASSERT_TRUE(peekMessage(m));
    EXPECT_EQ(m.msg, Msg::Paint);
    dispatchMessage(m);
    EXPECT_FALSE(peekMessage(m));
    postQuitMessage(3);
    // getMessage returns false for Quit but still fills m, with the exit code as wParam.
    EXPECT_FALSE(getMessage(m));
    EXPECT_EQ(m.msg, Msg::Quit);
    EXPECT_EQ(m.wParam, 3u);
}
