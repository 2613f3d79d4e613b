// The list box driven as a user would: clicks, keys, the wheel, typed first
// letters and a double click, on the test's own thread.
#include <gtest/gtest.h>

#include "platform/font.h"
#include "platform/input.h"
#include "support/headless.h"

using namespace plat;

namespace {

std::vector<int> g_notes;  // notifications from the list, in order

LResult parentProc(Window w, Msg m, WParam wp, LParam lp) {
    if (m == Msg::Command && commandId(wp) == 7) g_notes.push_back(commandNotification(wp));
    return defaultWindowProc(w, m, wp, lp);
}

class ListBoxTest : public testing_support::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        g_notes.clear();
        parent_ = testing_support::makeWindow("list_parent", Rect::xywh(100, 100, 400, 300),
                                              kVisible | kCaption, parentProc);
        CreateParams p;
        p.className = kListBoxClass;
        p.style = kVisible | kChild | kTabStop;
        p.x = 10;
        p.y = 10;
        p.width = 360;
        p.height = 200;
        p.parent = parent_;
        p.controlId = 7;
        list_ = createWindow(p);
        listBoxSetColumns(list_, {{"Name", 200, false}, {"Size", 80, true}});
        std::vector<std::vector<std::string>> rows = {
            {"apple", "1"},
            {"banana", "2"},
            {"Berry", "3"},
            {"cherry", "4"},
            {std::string("bad\xff\nname") + std::string(1000, 'x'), "5"}};  // shown safely
        for (int i = 5; i < 1000; ++i) rows.push_back({"row " + std::to_string(i), ""});
        listBoxSetRows(list_, rows);
        ASSERT_TRUE(headless::settle());
    }
    // A client point of the list on the screen.
    Point at(int x, int y) const { return clientToScreen(list_, {x, y}); }
    static void settle() { ASSERT_TRUE(headless::settle()); }

    Window parent_, list_;
};

}  // namespace

TEST_F(ListBoxTest, ClicksKeysWheelAndTyping) {
    const int rowH = systemFont()->metrics().height + 2;
    const int firstRowY = 2 + rowH + 2;  // edge, then the header
    headless::click(at(50, firstRowY + 2 * rowH + 1));
    settle();
    EXPECT_EQ(focusWindow(), list_);
    EXPECT_EQ(listBoxSelection(list_), 2);
    EXPECT_EQ(g_notes, std::vector<int>{kListSelectionChanged});

    struct Step {
        int key;
        int selection;
    };
    for (const Step& s :
         std::vector<Step>{{key::Down, 3}, {key::Up, 2}, {key::End, 999}, {key::Home, 0}}) {
        headless::key(s.key);
        settle();
        EXPECT_EQ(listBoxSelection(list_), s.selection) << s.key;
    }
    EXPECT_EQ(listBoxTopRow(list_), 0);
    headless::key(key::End);
    settle();
    EXPECT_GT(listBoxTopRow(list_), 900);  // the last row brought into view
    headless::key(key::Home);
    settle();

    // One notch of the wheel towards the user: three rows on, the selection stays.
    input::pointerWheel(at(50, 60), -120, {});
    settle();
    EXPECT_EQ(listBoxTopRow(list_), 3);
    EXPECT_EQ(listBoxSelection(list_), 0);

    // Typed first letters: "b" again and again steps through the rows that begin with it.
    struct Typed {
        const char* text;
        int selection;
    };
    for (const Typed& t : std::vector<Typed>{{"b", 1}, {"b", 2}, {"b", 4}, {"b", 1}}) {
        headless::type(t.text);
        settle();
        EXPECT_EQ(listBoxSelection(list_), t.selection) << t.text;
    }

    // A double click on a row selects it and says so.
    listBoxSetSelection(list_, 0);
    g_notes.clear();
    headless::click(at(50, firstRowY + 1));
    headless::click(at(50, firstRowY + 1));
    settle();
    EXPECT_EQ(listBoxSelection(list_), 0);
    EXPECT_EQ(g_notes.back(), kListActivated);
    headless::screenshot(::testing::TempDir() + "list_box.png");
}

TEST_F(ListBoxTest, TheKeyboardShowsWithNothingSelected) {
    // The left edge of the first row shown: white until the list has the
    // keyboard, then dotted, with rows or without.
    const int rowH = systemFont()->metrics().height + 2;
    const int firstRowY = 2 + rowH + 2;
    auto dark = [&] {
        int n = 0;
        for (int y = firstRowY; y < firstRowY + rowH; ++y) {
            const Point p = at(2, y);
            n += (headless::screenPixel(p.x, p.y) & 0xFFFFFF) == 0;
        }
        return n;
    };
    ASSERT_NE(focusWindow(), list_);
    EXPECT_EQ(dark(), 0);
    setFocus(list_);
    settle();
    EXPECT_GT(dark(), 0);
    listBoxSetRows(list_, {});
    settle();
    EXPECT_GT(dark(), 0);
}
