// A small dialog driven as a user would: two edit fields, a two-line push
// button and a check box; typing, Tab and Shift+Tab, Enter and Esc, a
// pop-up menu chosen with the keyboard and with the mouse, and text copied
// and pasted between the fields through the clipboard.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/font.h"
#include "platform/menu_layout.h"
#include "support/headless.h"
#include "support/menus.h"
#include "support/ui_thread.h"

using namespace plat;
using testing_support::HeadlessTest;
using testing_support::UiThread;

namespace {

enum { kFieldA = 10, kFieldB = 11, kTwoLines = 12, kCheck = 13 };

std::mutex g_mutex;
std::vector<std::pair<int, int>> g_commands;  // (id, notification)
Window g_dialog, g_a, g_b, g_button, g_check;

std::shared_ptr<Menu> testMenu() {
    auto sub = Menu::create();
    sub->insert(-1, {"&Alpha", 201});
    sub->insert(-1, {"&Beta", 202});
    auto m = Menu::create();
    m->insert(-1, {"&Open\tCtrl+O", 101});
    m->insert(-1, {"&Greyed", 102, kMenuGrayed});
    m->insert(-1, {"&Checked", 103, kMenuChecked});
    m->insert(-1, {"", 0, kMenuEnabled, true});
    m->insert(-1, {"&More", 0, kMenuEnabled, false, sub});
    return m;
}

LResult dialogProc(Window w, Msg m, WParam wp, LParam lp) {
    switch (m) {
        case Msg::Command: {
            std::lock_guard lock(g_mutex);
            g_commands.emplace_back(commandId(wp), commandNotification(wp));
            return 0;
        }
        case Msg::RButtonDown: {
            auto menu = testMenu();
            trackPopupMenu(*menu, clientToScreen(w, paramPoint(lp)), w);
            return 0;
        }
        default:
            return defaultWindowProc(w, m, wp, lp);
    }
}

Window child(const char* cls, const char* text, int id, Rect r, unsigned extra = kTabStop) {
    CreateParams p;
    p.className = cls;
    p.title = text;
    p.style = kVisible | kChild | extra;
    p.x = r.left;
    p.y = r.top;
    p.width = r.width();
    p.height = r.height();
    p.parent = g_dialog;
    p.controlId = id;
    return createWindow(p);
}

void buildDialog() {
    registerClass("test_dialog", dialogProc, 0, 0xD4D0C8);
    CreateParams p;
    p.className = "test_dialog";
    p.title = "Dialog";
    p.style = kVisible | kCaption | kCloseBox | kDialogFrame;
    p.x = 200;
    p.y = 200;
    const Rect outer = adjustWindowRect({0, 0, 300, 160}, p.style, false);
    p.width = outer.width();
    p.height = outer.height();
    g_dialog = createWindow(p);
    setDialogWindow(g_dialog, true);
    g_a = child(kEditClass, "", kFieldA, Rect::xywh(10, 10, 120, 24));
    g_b = child(kEditClass, "", kFieldB, Rect::xywh(10, 40, 120, 24));
    g_button = child(kButtonClass, "Two\nlines", kTwoLines, Rect::xywh(150, 10, 100, 44));
    g_check = child(kCheckboxClass, "Check", kCheck, Rect::xywh(150, 60, 100, 20));
}

Point centre(Window w) {
    const Rect c = clientRect(w);
    return clientToScreen(w, {c.width() / 2, c.height() / 2});
}

bool sawCommand(int id, int code = 0) {
    std::lock_guard lock(g_mutex);
    for (auto& c : g_commands)
        if (c.first == id && c.second == code) return true;
    return false;
}

Rect itemRect(Window w, const Menu& menu, int i) {
    return testing_support::menuItemRect(w, menu, i);
}
Point middle(const Rect& r) {
    return testing_support::middleOf(r);
}

class Dialog : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        g_commands.clear();
        ui_ = std::make_unique<UiThread>(buildDialog);
        ASSERT_TRUE(headless::settle());
    }
    void TearDown() override {
        ui_.reset();
        HeadlessTest::TearDown();
    }
    void settle() { ASSERT_TRUE(headless::settle()); }
    std::unique_ptr<UiThread> ui_;
};

}  // namespace

TEST_F(Dialog, TypingTabAndTheDialogKeys) {
    headless::click(centre(g_a));
    headless::type("hello");
    settle();
    EXPECT_EQ(windowText(g_a), "hello");
    EXPECT_TRUE(sawCommand(kFieldA, kEditGotFocus));

    // Tab goes round the tab stops in order; Shift+Tab goes back.
    const std::vector<Window> order{g_b, g_button, g_check, g_a};
    for (Window expected : order) {
        headless::key(key::Tab);
        settle();
        EXPECT_EQ(focusWindow(), expected);
    }
    EXPECT_TRUE(sawCommand(kFieldA, kEditLostFocus));
    headless::key(key::Tab, {false, true});
    settle();
    EXPECT_EQ(focusWindow(), g_check);
    headless::key(key::Space);  // Space toggles the box
    settle();
    bool checked = false;
    ui_->run([&] { checked = checkboxChecked(g_check); });
    EXPECT_TRUE(checked);

    headless::key(key::Tab, {false, true});
    settle();
    EXPECT_EQ(focusWindow(), g_button);
    headless::key(key::Return, {}, "\r");  // Enter on a focused button presses it
    settle();
    EXPECT_TRUE(sawCommand(kTwoLines, kButtonClicked));

    // In a field, Enter is the dialog's OK and Esc its cancel; neither types.
    headless::click(centre(g_b));
    headless::type("world");
    headless::key(key::Return, {}, "\r");
    headless::key(key::Escape);
    settle();
    EXPECT_EQ(windowText(g_b), "world");
    EXPECT_TRUE(sawCommand(kIdOk));
    EXPECT_TRUE(sawCommand(kIdCancel));
    headless::screenshot(::testing::TempDir() + "dialog.png");
}

TEST_F(Dialog, CopyAndPasteBetweenFields) {
    headless::click(centre(g_a));
    headless::type("copied text");
    headless::key('A', {true, false});
    headless::key('C', {true, false});
    settle();
    EXPECT_EQ(clipboardText().value_or("?"), "copied text");
    headless::key(key::Tab);  // into B, its text selected
    headless::type("xx");
    headless::key(key::Home);
    headless::key('V', {true, false});
    settle();
    EXPECT_EQ(windowText(g_b), "copied textxx");
    // Cut empties the selection into the clipboard; a pasted line break ends the paste.
    headless::key('A', {true, false});
    headless::key('X', {true, false});
    settle();
    EXPECT_EQ(windowText(g_b), "");
    EXPECT_EQ(clipboardText().value_or("?"), "copied textxx");
    setClipboardText("first line\nsecond");
    headless::key('V', {true, false});
    settle();
    EXPECT_EQ(windowText(g_b), "first line");
}

TEST_F(Dialog, PopUpMenuWithKeyboardAndMouse) {
    headless::click(centre(g_a));
    settle();
    const Point inside = clientToScreen(g_dialog, {280, 140});
    auto menu = testMenu();

    // Opening the menu takes neither activation nor the focus.
    headless::click(inside, input::Button::Right);
    settle();
    ASSERT_EQ(openMenuWindows().size(), 1u);
    EXPECT_EQ(foregroundWindow(), g_dialog);
    EXPECT_EQ(focusWindow(), g_a);
    headless::move(middle(itemRect(openMenuWindows()[0], *menu, 4)));  // hover opens "More"
    settle();
    EXPECT_EQ(openMenuWindows().size(), 2u);
    headless::screenshot(::testing::TempDir() + "popup_menu.png");
    // The keyboard: Esc closes one level, a mnemonic opens the sub-menu and chooses.
    headless::key(key::Escape);
    settle();
    EXPECT_EQ(openMenuWindows().size(), 1u);
    headless::key('M');
    settle();
    ASSERT_EQ(openMenuWindows().size(), 2u);
    headless::key('B');
    settle();
    EXPECT_TRUE(openMenuWindows().empty());
    EXPECT_TRUE(sawCommand(202));
    EXPECT_EQ(windowText(g_a), "");  // the letters went to the menu, not the field

    // A greyed item cannot be chosen; a click outside closes with no command.
    headless::click(inside, input::Button::Right);
    settle();
    ASSERT_EQ(openMenuWindows().size(), 1u);
    headless::click(middle(itemRect(openMenuWindows()[0], *menu, 1)));
    settle();
    EXPECT_EQ(openMenuWindows().size(), 1u);
    EXPECT_FALSE(sawCommand(102));
    headless::click({20, 20});
    settle();
    EXPECT_TRUE(openMenuWindows().empty());

    // The mouse: a click on an item chooses it.
    headless::click(inside, input::Button::Right);
    settle();
    ASSERT_EQ(openMenuWindows().size(), 1u);
    headless::click(middle(itemRect(openMenuWindows()[0], *menu, 2)));
    settle();
    EXPECT_TRUE(openMenuWindows().empty());
    EXPECT_TRUE(sawCommand(103));
    EXPECT_EQ(focusWindow(), g_a);
}

TEST_F(Dialog, EditFieldKeys) {
    struct Case {
        const char* typed;
        std::vector<std::pair<int, input::Modifiers>> keys;
        const char* then;  // typed after the keys
        const char* text;
    };
    const input::Modifiers shift{false, true};
    const std::vector<Case> cases = {
        {"abc", {{key::Back, {}}}, "", "ab"},
        {"abc", {{key::Home, {}}, {key::Delete, {}}}, "", "bc"},
        {"abc", {{key::Left, {}}, {key::Left, {}}}, "X", "aXbc"},
        {"abcd", {{key::Left, shift}, {key::Left, shift}}, "Z", "abZ"},
        {"abc", {{key::Home, {}}, {key::End, shift}}, "", "abc"},
        {"abc", {{key::Home, {}}, {key::End, shift}, {key::Back, {}}}, "q", "q"},
        {"abc", {{key::Home, {}}, {key::Right, shift}, {key::Right, {}}}, "Y", "aYbc"},
        {"日本語", {{key::Left, {}}, {key::Back, {}}}, "", "日語"},
    };
    for (const auto& c : cases) {
        ui_->run([] { setWindowText(g_a, ""); });
        headless::click(centre(g_a));
        headless::type(c.typed);
        for (auto [k, mods] : c.keys) headless::key(k, mods);
        headless::type(c.then);
        settle();
        EXPECT_EQ(windowText(g_a), c.text) << c.typed;
    }
    // At most 255 bytes; a long text scrolls to keep the caret in view.
    ui_->run([] { setWindowText(g_a, ""); });
    headless::click(centre(g_a));
    headless::type(std::string(300, 'w'));
    settle();
    EXPECT_EQ(windowText(g_a).size(), kEditMaxBytes);
    // The field shows the end of the text: its last pixels are ink, not the
    // empty start of a scrolled-off field.
    const Point end = clientToScreen(g_a, {120 - 6, 12});
    bool ink = false;
    for (int x = end.x - 12; x <= end.x; ++x)
        ink = ink || headless::screenPixel(x, end.y) != 0xFFFFFF;
    EXPECT_TRUE(ink);
}
