// The font dialog driven as a user would, from the test thread while it
// runs modal on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/controls/control_geometry.h"
#include "platform/decorations.h"
#include "platform/font_dialog.h"
#include "platform/surface.h"
#include "support/headless.h"

using namespace plat;
using testing_support::HeadlessTest;
using testing_support::waitUntil;

namespace {

// Compares only these six fields; any other FontDesc field is ignored.
bool sameDesc(const FontDesc& a, const FontDesc& b) {
    return a.face == b.face && a.height == b.height && a.width == b.width && a.weight == b.weight &&
           a.italic == b.italic && a.underline == b.underline;
}

// Whether a top-level window of `cls` is up and one of its controls has the keyboard.
Window focusedIn(const char* cls) {
    const Window box = findWindow(cls);
    const Window f = focusWindow();
    // Gives the box only when the focus is on a window inside it and not on the box itself, which
    // the tests take to mean the dialog is up and ready for keys.
    return box && topLevelOf(f) == box && f != box ? box : Window{};
}

// chooseFont is modal and blocks until the dialog closes, so it runs on a thread of its own while
// the test thread drives it with headless input and reads the results once that thread has ended.
class Running {
  public:
    explicit Running(const FontDesc& start) : desc_(start) {
        thread_ = std::thread([this] {
            result_ = chooseFont(Window{}, &desc_);
            endThread();
            // finished_ is set last, so once finish() sees it, result_ and desc_ already hold the
            // dialog's outcome.
            finished_ = true;
        });
    }
    // If a test fails with the dialog still up, posting Cancel ends the modal loop so the join can
    // return; if the box was never found, the join waits for the thread anyway.
    ~Running() {
        if (!finished_ && box_) postMessage(box_, Msg::Command, commandParam(kIdCancel));
        if (thread_.joinable()) thread_.join();
    }
    bool open() {
        // box_ is set as a side effect of the wait, and later calls use it.
        return waitUntil([&] { return bool(box_ = focusedIn(kFontDialogClass)); }, 10000);
    }
    bool finish() {
        const bool done = waitUntil([&] { return finished_.load(); }, 10000);
        // Joins only on success; otherwise the destructor cancels the dialog and joins.
        if (done) thread_.join();
        return done;
    }
    bool result() const { return result_; }
    const FontDesc& desc() const { return desc_; }
    Window box() const { return box_; }
    std::string text(int id) const { return windowText(childById(box_, id)); }
    // Rows are the system font height plus 2 tall, after kSimpleListInset, and the point is 10
    // pixels in; with a height of 13, rh is 15, and row 4 is hit at inset + 60 + 7.
    Point row(int id, int row) const {
        const int rh = systemFont()->metrics().height + 2;
        return clientToScreen(childById(box_, id),
                              {10, geom::kSimpleListInset + rh * row + rh / 2});
    }
    // Pixels of the sample box that are not its white background.
    int sampleInk() const {
        int n = 0;
        const auto screen = headless::screen();
        const Rect& r = kFontSample;
        const Point o = clientToScreen(box_, {0, 0});
        // The sample rectangle is shrunk by 3 pixels on each side to skip its border, and the top
        // byte is masked off before the comparison with white.
        for (int y = r.top + 3; y < r.bottom - 3; ++y)
            for (int x = r.left + 3; x < r.right - 3; ++x)
                n += (screen->row32(o.y + y)[o.x + x] & 0xFFFFFF) != 0xFFFFFF;
        return n;
    }

  private:
    FontDesc desc_;
    bool result_ = false;
    std::atomic<bool> finished_{false};
    Window box_;
    std::thread thread_;
};

FontDesc boldDejaVu() {
    FontDesc d;
    d.face = "DejaVu Sans";
    d.height = 16;
    d.width = 8;
    d.weight = 700;
    return d;
}

class FontDialog : public HeadlessTest {
  protected:
    // Fails the test if the headless screen never settles.
    void settle() { ASSERT_TRUE(headless::settle()); }
};

}  // namespace

TEST_F(FontDialog, StartsFromTheDescriptionAndCancelKeepsIt) {
    FontDesc gothic;
    gothic.face = "ＭＳ ゴシック";  // not installed: shown as the face fontconfig gives for it
    gothic.height = 16;
    gothic.width = 8;
    struct Case {
        FontDesc desc;
        std::string family, style, size;
    };
    for (const Case& c :
         std::vector<Case>{{boldDejaVu(), "DejaVu Sans", "Bold", "16"},
                           {gothic, Font::create(gothic)->family(), "Regular", "16"}}) {
        Running d(c.desc);
        ASSERT_TRUE(d.open());
        settle();
        EXPECT_EQ(d.text(kFontFamily), c.family);
        EXPECT_EQ(d.text(kFontStyle), c.style);
        EXPECT_EQ(d.text(kFontSizeField), c.size);
        EXPECT_EQ(d.text(kFontSizeList), c.size);
        EXPECT_GT(d.sampleInk(), 0);
        headless::key(key::Escape);
        ASSERT_TRUE(d.finish());
        EXPECT_FALSE(d.result());
        // Cancel must leave the description exactly as it was passed in.
        EXPECT_TRUE(sameDesc(d.desc(), c.desc));
    }
    // OK without a change keeps the face as it was asked for.
    Running d(gothic);
    ASSERT_TRUE(d.open());
    headless::key(key::Return, {}, "\r");
    ASSERT_TRUE(d.finish());
    EXPECT_TRUE(d.result());
    EXPECT_TRUE(sameDesc(d.desc(), gothic));
}

TEST_F(FontDialog, KeysAndClicksChooseFamilyStyleAndSize) {
    Running d(boldDejaVu());
    ASSERT_TRUE(d.open());
    headless::key(key::Down);  // the family list has the keyboard
    settle();
    const std::string family = d.text(kFontFamily);
    EXPECT_NE(family, "DejaVu Sans");
    EXPECT_FALSE(family.empty());
    // Tab moves to the style list, where Home picks its first entry.
    headless::key(key::Tab);
    headless::key(key::Home);  // the first style of that family
    settle();
    const std::string style = d.text(kFontStyle);
    EXPECT_FALSE(style.empty());

    // Row 4 of the size list is expected to be 12.
    headless::click(d.row(kFontSizeList, 4));
    settle();
    EXPECT_EQ(d.text(kFontSizeField), "12");
    const int small = d.sampleInk();
    // Shift+Tab; by the use at Ctrl+A below, the first flag is Ctrl and the second is Shift.
    headless::key(key::Tab, {false, true});  // back to the field, its text selected
    headless::type("48");
    settle();
    EXPECT_EQ(d.text(kFontSizeList), "48");
    EXPECT_GT(d.sampleInk(), small);  // the sample is drawn at the size typed
    headless::key(key::Return, {}, "\r");
    ASSERT_TRUE(d.finish());
    EXPECT_TRUE(d.result());
    EXPECT_EQ(d.desc().face, family);
    EXPECT_EQ(d.desc().height, 48);
    // The start was 8 wide at height 16, so 48 * 8 / 16 = 24.
    EXPECT_EQ(d.desc().width, 24);  // the width keeps its proportion
    // Styles whose name starts with Bold give weight 700, and any other style gives 400.
    EXPECT_EQ(d.desc().weight, style.rfind("Bold", 0) == 0 ? 700 : 400);
}

TEST_F(FontDialog, TypedSizesOutOfRangeAreRefusedWithAReason) {
    struct Case {
        std::string typed;
        bool accepted;
    };
    // Only whole numbers from 4 to 400 pass; 3 and 401 fall just outside, and a unit suffix or an
    // empty field is refused.
    for (const Case& c : std::vector<Case>{{"3", false},
                                           {"401", false},
                                           {"12pt", false},
                                           {"", false},
                                           {"4", true},
                                           {"400", true}}) {
        Running d(boldDejaVu());
        ASSERT_TRUE(d.open());
        headless::click(clientToScreen(childById(d.box(), kFontSizeField), {5, 5}));
        // Ctrl+A and then Delete empty the field before typing, so the typed text replaces the 16
        // the dialog starts with.
        headless::key('A', {true, false});
        headless::key(key::Delete);
        headless::type(c.typed);
        headless::key(key::Return, {}, "\r");
        if (c.accepted) {
            ASSERT_TRUE(d.finish()) << c.typed;
            EXPECT_TRUE(d.result());
            EXPECT_EQ(d.desc().height, std::stoi(c.typed));
            continue;
        }
        // The reason comes in a message box; the dialog stays.
        ASSERT_TRUE(waitUntil([] { return bool(focusedIn("plat_msgbox")); }, 10000)) << c.typed;
        headless::key(key::Return, {}, "\r");
        ASSERT_TRUE(waitUntil([&] { return bool(focusedIn(kFontDialogClass)); }, 10000));
        // After the message box, the keyboard returns to the size field so the value can be
        // corrected.
        EXPECT_EQ(focusWindow(), childById(d.box(), kFontSizeField));
        headless::key(key::Escape);
        ASSERT_TRUE(d.finish());
        EXPECT_FALSE(d.result());
        EXPECT_TRUE(sameDesc(d.desc(), boldDejaVu())) << c.typed;
    }
}

TEST_F(FontDialog, EveryWayToCancelKeepsTheDescription) {
    enum class How { Escape, Button, CloseBox };
    for (How how : {How::Escape, How::Button, How::CloseBox}) {
        Running d(boldDejaVu());
        ASSERT_TRUE(d.open());
        // End and a click on row 0 (size 8) change both family and size, so cancelling has
        // something to throw away.
        headless::key(key::End);  // another family
        headless::click(d.row(kFontSizeList, 0));
        settle();
        ASSERT_EQ(d.text(kFontSizeField), "8");
        switch (how) {
            case How::Escape:
                headless::key(key::Escape);
                break;
            case How::Button: {
                const Window b = childById(d.box(), kIdCancel);
                headless::click(clientToScreen(b, {10, 10}));
                break;
            }
            case How::CloseBox: {
                const Rect r = windowRect(d.box());
                const auto g = frameGeometry(r.width(), r.height(), styleOf(d.box()), false);
                // The close box is given relative to the window, so adding the window's top-left
                // gives its centre on the screen.
                headless::click({r.left + (g.closeBox.left + g.closeBox.right) / 2,
                                 r.top + (g.closeBox.top + g.closeBox.bottom) / 2});
                break;
            }
        }
        ASSERT_TRUE(d.finish()) << int(how);
        EXPECT_FALSE(d.result());
        EXPECT_TRUE(sameDesc(d.desc(), boldDejaVu())) << int(how);
    }
}
