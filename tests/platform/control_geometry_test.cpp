// Control and menu geometry, as tables.
#include <gtest/gtest.h>

#include "platform/controls/control_geometry.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/menu_layout.h"

using namespace plat;
using namespace plat::geom;

TEST(ControlGeometry, ButtonLabelLines) {
    struct Case {
        std::vector<int> widths;
        int w, h;
        bool pressed;
        std::vector<Point> at;
    };
    const std::vector<Case> cases = {
        {{40}, 100, 26, false, {{30, 5}}},
        {{40}, 100, 26, true, {{31, 6}}},
        {{40, 20}, 98, 26, false, {{29, -3}, {39, 13}}},  // two lines fill a small button
        {{120}, 100, 30, false, {{-10, 7}}},              // too wide: centred, clipped by painting
    };
    for (const auto& c : cases) EXPECT_EQ(buttonLabel(c.widths, 16, c.w, c.h, c.pressed), c.at);
}

TEST(ControlGeometry, SliderThumbAndPosition) {
    struct Case {
        int width;
        long lo, hi, pos;
        int thumbX;
    };
    for (const Case& c : std::vector<Case>{{110, 0, 100, 0, 0},
                                           {110, 0, 100, 100, 100},
                                           {110, 0, 100, 50, 50},
                                           {110, -13, -1, -7, 50},
                                           {110, 5, 5, 5, 0},
                                           {110, 0, 10, 99, 100}}) {
        EXPECT_EQ(sliderThumb(c.width, 20, c.lo, c.hi, c.pos).left, c.thumbX) << c.pos;
        // The position under the thumb's centre is the thumb's own (clamped) position.
        if (c.hi > c.lo) {
            EXPECT_EQ(sliderPositionAt(c.width, c.lo, c.hi, c.thumbX + kSliderThumb / 2),
                      std::clamp(c.pos, c.lo, c.hi));
        }
    }
    EXPECT_EQ(sliderPositionAt(110, 0, 100, -50), 0);
    EXPECT_EQ(sliderPositionAt(110, 0, 100, 500), 100);
}

TEST(ControlGeometry, EditHitTestAndScrolling) {
    const std::vector<int> adv(20, 10);  // twenty characters, 10 pixels each
    struct Hit {
        int scroll, x, index;
    };
    for (const Hit& h : std::vector<Hit>{{0, 0, 0},
                                         {0, 4, 0},
                                         {0, 5, 1},
                                         {0, 14, 1},
                                         {0, 500, 20},
                                         {0, -30, 0},
                                         {50, 0, 5},
                                         {50, 16, 7}})
        EXPECT_EQ(editIndexAt(adv, h.scroll, h.x), h.index) << h.scroll << " " << h.x;

    struct Scroll {
        int caret, visible, before, after;
    };
    for (const Scroll& s : std::vector<Scroll>{
             {0, 100, 0, 0},       // at the start
             {9, 100, 0, 0},       // still visible
             {10, 100, 0, 26},     // one past the right edge: a quarter further
             {20, 100, 0, 101},    // the end: the text's end at the right edge
             {5, 100, 60, 25},     // left of the view: a quarter before the caret
             {20, 100, 150, 101},  // never past the end
             {0, 300, 40, 0},      // a field wider than the text shows it all
         })
        EXPECT_EQ(editScroll(adv, s.caret, s.visible, s.before), s.after)
            << s.caret << " " << s.before;
    EXPECT_EQ(editTextX(adv, 3), 30);
    EXPECT_EQ(editTextX(adv, 99), 200);
}

TEST(MenuLayout, ItemsPositionsAndMnemonics) {
    auto sub = Menu::create();
    auto m = Menu::create();
    m->insert(-1, {"&Open\tCtrl+O", 1});
    m->insert(-1, {"", 0, kMenuEnabled, true});
    m->insert(-1, {"&More", 0, kMenuEnabled, false, sub});
    const auto measure = [](std::u32string_view s) { return int(s.size()) * 7; };
    const PopupMenuLayout l = popupMenuLayout(*m, measure, 16);
    ASSERT_EQ(l.items.size(), 3u);
    EXPECT_EQ(l.items[0], Rect::xywh(3, 3, l.width - 6, 22));
    EXPECT_EQ(l.items[1].height(), kPopupSeparatorHeight);
    EXPECT_EQ(l.items[2].top, 3 + 22 + kPopupSeparatorHeight);
    EXPECT_EQ(l.height, l.items[2].bottom + 3);
    // Check column, the widest label (28), a gap, the accelerator (42), the arrow column.
    EXPECT_EQ(l.textX, 23);
    EXPECT_EQ(l.acceleratorRight, 23 + 28 + 24 + 42);
    EXPECT_EQ(l.width, l.acceleratorRight + kPopupArrowColumn + 3);

    const Rect screen{0, 0, 1280, 1024};
    struct Pos {
        Point at, expected;
    };
    for (const Pos& p : std::vector<Pos>{{{100, 100}, {100, 100}},
                                         {{1250, 100}, {1250 - 150, 100}},  // flips left
                                         {{100, 1000}, {100, 1000 - 80}},   // flips up
                                         {{-20, -5}, {0, 0}}})
        EXPECT_EQ(popupMenuPosition(150, 80, p.at, screen), p.expected);
    // A sub-menu opens right of its parent, or left where the screen ends.
    EXPECT_EQ(subMenuPosition(100, 50, {103, 40, 197, 60}, {100, 37, 200, 200}, screen),
              (Point{197, 37}));
    EXPECT_EQ(subMenuPosition(100, 50, {1183, 40, 1277, 60}, {1180, 37, 1280, 200}, screen),
              (Point{1083, 37}));

    EXPECT_EQ(menuMnemonic("&Open"), U'o');
    EXPECT_EQ(menuMnemonic("Save &As"), U'a');
    EXPECT_EQ(menuMnemonic("Fish && Chips"), char32_t(0));
    EXPECT_EQ(menuMnemonic("(S)&Exp-"), U'e');
}

TEST(ControlGeometry, ListRowsKeysAndScrolling) {
    using namespace plat;
    // 10 visible rows of 16 pixels under a 20-pixel header.
    EXPECT_EQ(geom::listVisibleRows(2 * geom::kListInset + 20 + 160, 20, 16), 10);
    EXPECT_EQ(geom::listVisibleRows(10, 20, 16), 1);  // never none
    struct Hit {
        int y, top, count, row;
    };
    for (const Hit& h :
         std::vector<Hit>{{0, 0, 50, -1},                      // edge
                          {geom::kListInset + 19, 0, 50, -1},  // header
                          {geom::kListInset + 20, 0, 50, 0},
                          {geom::kListInset + 20 + 16, 0, 50, 1},
                          {geom::kListInset + 20 + 16, 7, 50, 8},
                          {geom::kListInset + 20 + 16 * 3, 0, 2, -1}})  // below the last
        EXPECT_EQ(geom::listRowAt(h.y, 20, 16, h.top, h.count), h.row) << h.y << " " << h.top;
    struct Move {
        int key, sel, count, row;
    };
    for (const Move& m : std::vector<Move>{{key::Down, 3, 50, 4},
                                           {key::Down, 49, 50, 49},  // stays on the last
                                           {key::Up, 0, 50, 0},
                                           {key::Up, -1, 50, 0},  // nothing selected: the first
                                           {key::PageDown, 3, 50, 12},
                                           {key::PageDown, 45, 50, 49},
                                           {key::PageUp, 12, 50, 3},
                                           {key::PageUp, 5, 50, 0},
                                           {key::Home, 30, 50, 0},
                                           {key::End, 3, 50, 49},
                                           {key::Down, -1, 0, -1},  // empty list
                                           {'A', 7, 50, 7}})
        EXPECT_EQ(geom::listMove(m.key, m.sel, m.count, 10), m.row) << m.key << " " << m.sel;
    struct Show {
        int sel, top, count, want;
    };
    for (const Show& s : std::vector<Show>{{5, 0, 50, 0},     // visible: unchanged
                                           {10, 0, 50, 1},    // one below: one row on
                                           {2, 5, 50, 2},     // above: to the top
                                           {-1, 45, 50, 40},  // past the last page: clamped
                                           {3, 0, 4, 0},      // fewer rows than fit
                                           {49, 0, 50, 40}})
        EXPECT_EQ(geom::listScrollToShow(s.sel, s.top, s.count, 10), s.want) << s.sel;
    // The thumb: the whole track when all rows fit, else proportional and at the ends.
    EXPECT_EQ(geom::listThumb(2, 100, 14, 0, 5, 10), Rect::xywh(0, 2, 14, 100));
    EXPECT_EQ(geom::listThumb(2, 100, 14, 0, 20, 10), Rect::xywh(0, 2, 14, 50));
    EXPECT_EQ(geom::listThumb(2, 100, 14, 10, 20, 10), Rect::xywh(0, 52, 14, 50));
    EXPECT_EQ(geom::listThumb(2, 100, 14, 99990, 100000, 10).bottom, 102);
}

TEST(ControlGeometry, ListTypeAhead) {
    const std::vector<std::u32string> names = {U"alpha", U"Beta", U"bravo", U"charlie",
                                               U"\u00c9t\u00e9"};
    struct Case {
        std::u32string prefix;
        int start, want;
    };
    for (const Case& c : std::vector<Case>{{U"b", 0, 1},
                                           {U"B", 2, 2},   // from the start row on
                                           {U"b", 3, 1},   // wraps
                                           {U"br", 0, 2},  // more letters narrow it
                                           {U"\u00e9", 0, 4},
                                           {U"x", 0, -1},
                                           {U"", 0, -1},
                                           {U"alphabet", 0, -1}})
        EXPECT_EQ(plat::geom::listFind(names, c.prefix, c.start), c.want);

    // What was typed since the search began, from a selection.
    struct Typed {
        std::u32string typed;
        int selection, want;
    };
    for (const Typed& t : std::vector<Typed>{{U"b", -1, 1},
                                             {U"b", 1, 2},   // the same letter steps on
                                             {U"bb", 1, 2},  // ... typed again, too
                                             {U"bbb", 2, 1},
                                             {U"br", 1, 2},  // more letters from the selection on
                                             {U"be", 1, 1},
                                             {U"a", 0, 0},  // the only one: stays
                                             {U"\u00e9", 4, 4},
                                             {U"a", 4, 0},  // past the last row: the first
                                             {U"bx", 1, -1},
                                             {U"", 0, -1}})
        EXPECT_EQ(plat::geom::listTypeAhead(names, t.typed, t.selection), t.want)
            << std::string(t.typed.begin(), t.typed.end()) << " from " << t.selection;
    // From the last row the same letter goes on at the first, not stay put.
    EXPECT_EQ(plat::geom::listTypeAhead({U"bx", U"a", U"by"}, U"b", 2), 0);
}

TEST(ControlGeometry, SimpleListRowsScrollAndKeys) {
    // 18-pixel rows in a list 94 pixels high: (94 - 4) / 18 = 5 rows.
    EXPECT_EQ(simpleListVisibleRows(94, 18), 5);
    EXPECT_EQ(simpleListVisibleRows(10, 18), 1);  // never none
    struct At {
        int y, top, count, row;
    };
    for (const At& a : std::vector<At>{{0, 0, 10, -1},  // on the edge
                                       {2, 0, 10, 0},
                                       {19, 0, 10, 0},
                                       {20, 0, 10, 1},
                                       {20, 4, 10, 5},
                                       {20 + 18 * 3, 0, 3, -1}}) {  // below the last row
        EXPECT_EQ(simpleListRowAt(a.y, 18, a.top, a.count), a.row) << a.y << " " << a.top;
    }
    struct Top {
        int selected, top, visible, count, want;
    };
    for (const Top& t : std::vector<Top>{{0, 0, 5, 10, 0},
                                         {4, 0, 5, 10, 0},
                                         {5, 0, 5, 10, 1},   // one row down, not a page
                                         {2, 4, 5, 10, 2},   // up to the chosen row
                                         {-1, 9, 5, 10, 5},  // never past the last page
                                         {3, 0, 5, 3, 0}}) {
        EXPECT_EQ(listScrollToShow(t.selected, t.top, t.count, t.visible), t.want) << t.selected;
    }
    struct Move {
        int from, key, to;
    };
    for (const Move& m : std::vector<Move>{{-1, key::Down, 0},
                                           {-1, key::End, 9},
                                           {0, key::Up, 0},
                                           {0, key::Down, 1},
                                           {9, key::Down, 9},
                                           {0, key::PageDown, 4},
                                           {8, key::PageDown, 9},
                                           {5, key::PageUp, 1},
                                           {5, key::Home, 0},
                                           {5, 'A', 5}}) {
        EXPECT_EQ(listMove(m.key, m.from, 10, 5), m.to) << m.from << " " << m.key;
    }
    EXPECT_EQ(listMove(key::Down, -1, 0, 5), -1);  // an empty list chooses nothing
}
