// The simple list driven as a user would: click a row, move with the keys,
// type first letters, and a very long name stays inside the list.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/controls/control_geometry.h"
#include "platform/font.h"
#include "support/headless.h"
#include "support/ui_thread.h"

using namespace plat;
using testing_support::HeadlessTest;
using testing_support::UiThread;

namespace {

std::mutex g_mutex;
int g_changes = 0;
Window g_list;

LResult hostProc(Window w, Msg m, WParam wp, LParam lp) {
    if (m == Msg::Command && commandId(wp) == 7 && commandNotification(wp) == kListChanged) {
        std::lock_guard lock(g_mutex);
        ++g_changes;
        return 0;
    }
    return defaultWindowProc(w, m, wp, lp);
}

}  // namespace

class SimpleList : public HeadlessTest {};

TEST_F(SimpleList, ClicksKeysAndLongNames) {
    g_changes = 0;
    UiThread ui([] {
        const Window host = testing_support::makeWindow("list_host", Rect::xywh(100, 100, 240, 200),
                                                        kVisible | kCaption, hostProc);
        CreateParams p;
        p.className = kSimpleListClass;
        p.style = kVisible | kChild | kTabStop;
        p.x = 10;
        p.y = 10;
        p.width = 150;
        p.height = 2 * geom::kSimpleListInset + 5 * (systemFont()->metrics().height + 2);
        p.parent = host;
        p.controlId = 7;
        g_list = createWindow(p);
        std::vector<std::string> items;
        for (int i = 0; i < 20; ++i) items.push_back("row " + std::to_string(i));
        items[1] = std::string(4000, 'W') + "丸ゴシック";  // far wider than the list
        listSetItems(g_list, items);
    });
    ASSERT_TRUE(headless::settle());
    auto selection = [&] {
        int s = 0;
        ui.run([&] { s = listSelection(g_list); });
        return s;
    };
    auto top = [&] {
        int t = 0;
        ui.run([&] { t = listTop(g_list); });
        return t;
    };
    EXPECT_EQ(selection(), -1);
    const int rh = systemFont()->metrics().height + 2;
    headless::click(clientToScreen(g_list, {20, geom::kSimpleListInset + rh * 2 + rh / 2}));
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(selection(), 2);
    struct Step {
        int key, selection, top;
    };
    for (const Step& s : std::vector<Step>{{key::Down, 3, 0},
                                           {key::Down, 4, 0},
                                           {key::Down, 5, 1},
                                           {key::End, 19, 15},
                                           {key::PageUp, 15, 15},
                                           {key::Home, 0, 0}}) {
        headless::key(s.key);
        ASSERT_TRUE(headless::settle());
        EXPECT_EQ(selection(), s.selection) << s.key;
        EXPECT_EQ(top(), s.top) << s.key;
    }
    {
        std::lock_guard lock(g_mutex);
        EXPECT_EQ(g_changes, 7);
    }
    // The long row is drawn inside the rows' area: no text on the list's edge.
    const int w = clientRect(g_list).width();
    int inked = 0;
    for (int y = geom::kSimpleListInset + rh; y < geom::kSimpleListInset + 2 * rh; ++y)
        for (int x : {w - 2, w - 1}) {
            const Point p = clientToScreen(g_list, {x, y});
            inked += (headless::screenPixel(p.x, p.y) & 0xFFFFFF) == 0;
        }
    EXPECT_EQ(inked, 0);
}

TEST_F(SimpleList, TypedLettersChoose) {
    g_changes = 0;
    UiThread ui([] {
        const Window host = testing_support::makeWindow("list_host", Rect::xywh(100, 100, 240, 200),
                                                        kVisible | kCaption, hostProc);
        g_list = createControl(host, kSimpleListClass, "", 7, Rect::xywh(10, 10, 150, 120));
        listSetItems(g_list, {"Alpha", "beta", "Bravo", "charlie", "DejaVu Sans", "DejaVu Serif",
                              "\u00c9toile"});
        setFocus(g_list);
    });
    ASSERT_TRUE(headless::settle());
    // Nothing chosen yet, but the keyboard is here: the first row's left
    // edge is dotted all the way down.
    const int rh = systemFont()->metrics().height + 2;
    int dark = 0;
    for (int y = geom::kSimpleListInset; y < geom::kSimpleListInset + rh; ++y) {
        const Point p = clientToScreen(g_list, {geom::kSimpleListInset, y});
        dark += (headless::screenPixel(p.x, p.y) & 0xFFFFFF) == 0;
    }
    EXPECT_GE(dark, rh / 2 - 1);
    // Each step ends with Home (which ends a search) unless it says otherwise.
    struct Step {
        const char* typed;
        bool thenHome;
        const char* chosen;
    };
    for (const Step& s : std::vector<Step>{{"b", false, "beta"},
                                           {"b", false, "Bravo"},  // the same letter steps on
                                           {"b", true, "beta"},    // and round
                                           {"dejavu se", true, "DejaVu Serif"},
                                           {"DEJAVU S", false, "DejaVu Sans"},
                                           {"x", true, "DejaVu Sans"},  // no such row: stays
                                           {"\u00e9t", true, "\u00c9toile"}}) {
        headless::type(s.typed);
        ASSERT_TRUE(headless::settle());
        EXPECT_EQ(windowText(g_list), s.chosen) << s.typed;
        if (s.thenHome) headless::key(key::Home);
        ASSERT_TRUE(headless::settle());
    }
    std::lock_guard lock(g_mutex);
    // Every move is told, the ones half-way through a word too ("d" to DejaVu Sans).
    EXPECT_EQ(g_changes, 11);
}
