// Dropped files: the uri-list read into local paths (hostile lists as a
// table), which window a drop reaches, and that every drop is finished.
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>

#include "platform/drop.h"
#include "platform/message_queue.h"
#include "support/headless.h"

using namespace plat;
using testing_support::HeadlessTest;
using testing_support::makeWindow;
using testing_support::pumpUntilIdle;

namespace {

// True when any line holds `part` as a substring; the refusal wording carries counts, so tests
// look for a fragment rather than an exact line.
bool anyContains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// Brackets each line so a failure message shows where one problem ends and the next begins, empty
// ones included.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "[" + l + "] ";
    return s;
}

// The buffer starts zeroed and gethostname is given one byte less than its size, so the name stays
// NUL-terminated even if it is cut short.
std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

}  // namespace

// Each case is parsed alone: the paths must match exactly and in order, and there is at most one
// refusal, matched by a fragment of its text.
TEST(UriList, LocalNamesDecodedOthersRefusedWithAReason) {
    using std::string_literals::operator""s;
    struct Case {
        std::string list;
        std::vector<std::string> paths;
        std::string problem;  // a part of the one refusal expected ("" for none)
    };
    // The cases built with the ""s literal keep their embedded NUL, because the std::string
    // carries the literal's full length; a plain char literal would end the list at the NUL and
    // the case would test nothing.
    const Case cases[] = {
        {"file:///tmp/a.png\r\n", {"/tmp/a.png"}, ""},
        {"file://localhost/tmp/a%20b.png\r\n", {"/tmp/a b.png"}, ""},
        {"FILE://LocalHost/x", {"/x"}, ""},
        {"file:/x/y.png", {"/x/y.png"}, ""},
        {"file://" + hostName() + "/h.png", {"/h.png"}, ""},
        // Comments, blank lines, bare LF, a NUL after the list.
        {"# from a file manager\r\nfile:///a\r\n\r\nfile:///b\r\n", {"/a", "/b"}, ""},
        {"file:///a\nfile:///b\n", {"/a", "/b"}, ""},
        {"file:///a\r\n\0"s, {"/a"}, ""},
        {"  file:///spaced  \r\n", {"/spaced"}, ""},
        // Bytes a name may hold: a newline, invalid UTF-8, UTF-8.
        {"file:///a%0Ab.png", {"/a\nb.png"}, ""},
        {"file:///%FF%FEx", {"/\xFF\xFEx"}, ""},
        {"file:///caf\xC3\xA9.png", {"/caf\xC3\xA9.png"}, ""},
        {"file:///%41%62", {"/Ab"}, ""},
        // Not local files.
        {"file://elsewhere.example/x.png", {}, "another computer"},
        {"http://example.com/a.png", {}, "not a local file"},
        {"smb://server/share/a.png", {}, "not a local file"},
        {"/tmp/a.png", {}, "not a local file"},
        {"file:relative.png", {}, "not an absolute path"},
        {"file://localhost", {}, "no path"},
        // Escapes and bytes that are no name.
        {"file:///a%00b", {}, "NUL"},
        {"file:///a\0b"s, {}, "NUL"},
        {"file:///a%G0", {}, "bad escape"},
        {"file:///a%2", {}, "bad escape"},
        {"file:///a%", {}, "bad escape"},
        {"file:///etc%2Fpasswd", {}, "escaped '/'"},
        {"file:///a\x01z", {}, "control characters"},
        {"file:///a?x=1", {}, "query or fragment"},
        {"file:///a#frag", {}, "query or fragment"},
        {"file:///" + std::string(5000, 'a'), {}, "longer than 4096"},
        {"file:///" + std::string(20000, 'a'), {}, "longer than 4096"},
        // A refused name does not take the others with it.
        {"http://x/y\r\nfile:///ok", {"/ok"}, "not a local file"},
    };
    for (const Case& c : cases) {
        // printableName keeps control bytes in a failing case's trace readable.
        SCOPED_TRACE(printableName(c.list));
        const UriList r = parseUriList(c.list);
        EXPECT_EQ(r.paths, c.paths);
        if (c.problem.empty()) {
            EXPECT_TRUE(r.problems.empty()) << joined(r.problems);
        } else {
            // ASSERT rather than EXPECT, so problems[0] is never read when the refusal is missing.
            ASSERT_EQ(r.problems.size(), 1u) << joined(r.problems);
            EXPECT_NE(r.problems[0].find(c.problem), std::string::npos) << r.problems[0];
        }
    }
}

// The refused name carries an escape sequence, a DEL and 1000 extra bytes; every byte of the
// refusal must be at least 0x20 and not 0x7F, so bytes of 0x80 and above pass, and the whole
// refusal stays under 300 bytes.
TEST(UriList, RefusalsArePrintableAndShort) {
    const UriList r = parseUriList("http://h/a\x1b[31mred\x7f" + std::string(1000, 'x'));
    ASSERT_EQ(r.problems.size(), 1u);
    for (unsigned char c : r.problems[0]) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << int(c);
    EXPECT_LT(r.problems[0].size(), 300u);
}

TEST(UriList, BoundedInNamesProblemsAndBytes) {
    std::string many;
    // 10000 names, /f0 to /f9999.
    for (int i = 0; i < 10000; ++i) many += "file:///f" + std::to_string(i) + "\r\n";
    UriList r = parseUriList(many);
    ASSERT_EQ(r.paths.size(), kDropMaxNames);
    EXPECT_EQ(r.paths.front(), "/f0");
    // Only the first names survive: with /f999 last, 1000 are kept and 10000 - 1000 = 9000 are
    // reported as left out.
    EXPECT_EQ(r.paths.back(), "/f999");
    EXPECT_TRUE(anyContains(r.problems, "9000 names left out")) << joined(r.problems);

    std::string bad;
    for (int i = 0; i < 25; ++i) bad += "http://h/" + std::to_string(i) + "\r\n";
    r = parseUriList(bad);
    EXPECT_TRUE(r.paths.empty());
    // The refusals stop at kDropMaxProblems and one summary line follows; 25 refused minus the 15
    // the summary counts means 10 are listed.
    ASSERT_EQ(r.problems.size(), kDropMaxProblems + 1) << joined(r.problems);
    EXPECT_EQ(r.problems.back(), "15 more names refused");

    r = parseUriList("file:///a\r\n" + std::string(kDropMaxBytes, '#'));
    EXPECT_TRUE(r.paths.empty());
    EXPECT_TRUE(anyContains(r.problems, "larger than 4 MB")) << joined(r.problems);
}

namespace {

// What the test windows were told of drops.
std::mutex g_mutex;
// One entry per DropFiles message: the receiving window's id and the names it read. Guarded by
// g_mutex.
std::vector<std::pair<uint32_t, std::vector<std::string>>> g_drops;
std::vector<WParam> g_kept;  // the ids of drops keepingProc left unfinished

// Records the names and then finishes the drop. The order matters: EveryDropIsFinishedOnce shows
// that a finished drop has no names left to read.
LResult recordingProc(Window w, Msg m, WParam wp, LParam lp) {
    if (m == Msg::DropFiles) {
        {
            std::lock_guard lock(g_mutex);
            g_drops.emplace_back(w.id, droppedFiles(wp));
        }
        finishDrop(wp);
        return 0;
    }
    return defaultWindowProc(w, m, wp, lp);
}

// Holds the drop unfinished, to see what happens to it.
LResult keepingProc(Window w, Msg m, WParam wp, LParam lp) {
    // Both vectors are filled under one lock, so a test that reads g_kept always finds the
    // matching entry in g_drops.
    if (m == Msg::DropFiles) {
        std::lock_guard lock(g_mutex);
        g_drops.emplace_back(w.id, droppedFiles(wp));
        g_kept.push_back(wp);
        return 0;
    }
    return defaultWindowProc(w, m, wp, lp);
}

// The globals outlive each test, so SetUp empties them before the test's windows can receive
// anything.
class Drops : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        std::lock_guard lock(g_mutex);
        g_drops.clear();
        g_kept.clear();
    }
    // Pumps first so that posted DropFiles messages reach the procedures, then returns a copy
    // taken under the lock.
    static std::vector<std::pair<uint32_t, std::vector<std::string>>> received() {
        pumpUntilIdle();
        std::lock_guard lock(g_mutex);
        return g_drops;
    }
};

}  // namespace

TEST_F(Drops, OnlyAWindowThatAcceptsGetsThem) {
    const Window a =
        makeWindow("drop_a", Rect::xywh(100, 100, 200, 150), kVisible | kCaption, recordingProc);
    const Window b =
        makeWindow("drop_b", Rect::xywh(400, 100, 200, 150), kVisible | kCaption, recordingProc);
    // A new window refuses drops until dragAcceptFiles turns them on.
    EXPECT_FALSE(acceptsDroppedFiles(a));
    dragAcceptFiles(a, true);
    EXPECT_TRUE(acceptsDroppedFiles(a));
    EXPECT_FALSE(acceptsDroppedFiles(b));

    EXPECT_EQ(dropTargetAt({200, 180}).id, a.id);
    // b lies under (500, 180) but does not accept, and (10, 10) is bare desktop; both give id 0.
    EXPECT_EQ(dropTargetAt({500, 180}).id, 0u);
    EXPECT_EQ(dropTargetAt({10, 10}).id, 0u);  // the desktop

    // drop returns true only when some window takes it; the two refused drops never reach a
    // procedure, so only one record appears.
    EXPECT_TRUE(headless::drop({200, 180}, {"file:///one.png", "file:///two.png"}));
    EXPECT_FALSE(headless::drop({500, 180}, {"file:///three.png"}));
    EXPECT_FALSE(headless::drop({10, 10}, {"file:///four.png"}));
    auto got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, a.id);
    EXPECT_EQ(got[0].second, (std::vector<std::string>{"/one.png", "/two.png"}));
    // recordingProc finished the accepted drop, so none is left pending.
    EXPECT_EQ(pendingDrops(), 0u);

    // Off again: refused like the other.
    dragAcceptFiles(a, false);
    EXPECT_FALSE(headless::drop({200, 180}, {"file:///five.png"}));
    EXPECT_EQ(received().size(), 1u);
}

// front is created after back and covers part of it.
TEST_F(Drops, TheWindowInFrontDecides) {
    const Window back =
        makeWindow("drop_back", Rect::xywh(100, 100, 300, 200), kVisible | kCaption, recordingProc);
    dragAcceptFiles(back, true);
    const Window front =
        makeWindow("drop_front", Rect::xywh(150, 150, 100, 80), kVisible | kCaption, recordingProc);
    // Over the window in front, which does not take drops: refused, not
    // passed to the one behind.
    EXPECT_EQ(dropTargetAt({200, 200}).id, 0u);
    // (350, 280) is inside back (100..400, 100..300) but outside front (150..250, 150..230), so
    // back takes it.
    EXPECT_EQ(dropTargetAt({350, 280}).id, back.id);
    dragAcceptFiles(front, true);
    EXPECT_EQ(dropTargetAt({200, 200}).id, front.id);
}

TEST_F(Drops, ChildrenPassThemToAParentThatAccepts) {
    const Window top =
        makeWindow("drop_top", Rect::xywh(100, 100, 300, 200), kVisible | kCaption, recordingProc);
    // The child class uses the same recording procedure.
    registerClass("drop_child", recordingProc, 0, 0x404040);
    CreateParams p;
    p.className = "drop_child";
    p.style = kVisible | kChild;
    p.parent = top;
    p.x = 10;
    p.y = 10;
    p.width = 50;
    p.height = 40;
    const Window child = createWindow(p);
    ASSERT_TRUE(child);
    const Point onChild = clientToScreen(child, {5, 5});
    const Point beside = clientToScreen(top, {200, 100});
    // Neither window accepts yet.
    EXPECT_EQ(dropTargetAt(onChild).id, 0u);
    dragAcceptFiles(top, true);
    // The child does not accept, so the drop goes up to its accepting parent.
    EXPECT_EQ(dropTargetAt(onChild).id, top.id);
    EXPECT_EQ(dropTargetAt(beside).id, top.id);
    dragAcceptFiles(child, true);
    // Once the child accepts, it keeps drops over itself; points beside it still go to the parent.
    EXPECT_EQ(dropTargetAt(onChild).id, child.id);
    EXPECT_EQ(dropTargetAt(beside).id, top.id);
    dragAcceptFiles(top, false);
    // With top off, the area beside the child takes nothing, while the child still accepts on its
    // own.
    EXPECT_EQ(dropTargetAt(beside).id, 0u);
    EXPECT_TRUE(headless::drop(onChild, {"file:///c.png"}));
    auto got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, child.id);
}

TEST_F(Drops, EveryDropIsFinishedOnce) {
    // The source callback counts every report and, separately, the reports that said accepted.
    std::atomic<int> calls{0}, accepted{0};
    auto counter = [&](bool ok) {
        ++calls;
        if (ok) ++accepted;
    };
    // A window that reads its drops.
    const Window reads = makeWindow("drop_reads", Rect::xywh(100, 100, 200, 150),
                                    kVisible | kCaption, recordingProc);
    // A window that takes drops but leaves them to the default procedure.
    const Window plain = makeWindow("drop_plain", Rect::xywh(400, 100, 200, 150));
    // A window that never finishes them.
    const Window keeps =
        makeWindow("drop_keeps", Rect::xywh(700, 100, 200, 150), kVisible | kCaption, keepingProc);
    for (Window w : {reads, plain, keeps}) dragAcceptFiles(w, true);

    EXPECT_TRUE(deliverDrop({200, 180}, "file:///a", 0, counter));
    EXPECT_TRUE(deliverDrop({500, 180}, "file:///b", 0, counter));
    EXPECT_FALSE(deliverDrop({10, 10}, "file:///c", 0, counter));  // nobody: refused at once
    // Only the refused drop is reported before pumping; the accepted ones wait until their windows
    // handle the message.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(deliverDrop({800, 180}, "file:///d", 0, counter));
    pumpUntilIdle();
    EXPECT_EQ(calls, 3);
    // After the pump, reads and plain have finished theirs as accepted (2 of 3 calls); keeps still
    // holds /d.
    EXPECT_EQ(accepted, 2);
    EXPECT_EQ(pendingDrops(), 1u);  // the one kept

    // Finishing twice tells the source once; a finished drop has no names.
    WParam kept;
    {
        std::lock_guard lock(g_mutex);
        ASSERT_EQ(g_kept.size(), 1u);
        kept = g_kept[0];
    }
    EXPECT_EQ(droppedFiles(kept), std::vector<std::string>{"/d"});
    finishDrop(kept);
    finishDrop(kept);
    // Two finishes give one report: calls go from 3 to 4 and accepted from 2 to 3.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(accepted, 3);
    EXPECT_TRUE(droppedFiles(kept).empty());

    // A window that goes before it finished: the next drop finishes its
    // drop for the source (not accepted).
    EXPECT_TRUE(deliverDrop({800, 180}, "file:///e", 0, counter));
    destroyWindow(keeps);
    pumpUntilIdle();
    EXPECT_TRUE(deliverDrop({200, 180}, "file:///f", 0, counter));
    pumpUntilIdle();
    // /e is reported as not accepted and /f as accepted: calls 4 to 6, accepted 3 to 4, and
    // nothing is left pending.
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(accepted, 4);
    EXPECT_EQ(pendingDrops(), 0u);
}

// 100 drops to a window that is never pumped: at most 65 stay pending, so at least 35 must already
// have been reported back to the source.
TEST_F(Drops, AWindowThatNeverPumpsCannotHoldThemAll) {
    std::atomic<int> calls{0};
    const Window keeps =
        makeWindow("drop_hold", Rect::xywh(100, 100, 200, 150), kVisible | kCaption, keepingProc);
    dragAcceptFiles(keeps, true);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(deliverDrop({200, 180}, "file:///x", 0, [&](bool) { ++calls; }));
    EXPECT_LE(pendingDrops(), 65u);
    EXPECT_GE(calls, 35);
    destroyWindow(keeps);
    // After the window is destroyed, the sweep finishes every drop still held, so each of the 100
    // is reported exactly once.
    sweepDrops();
    EXPECT_EQ(pendingDrops(), 0u);
    EXPECT_EQ(calls, 100);
}
