// Frames of top-level windows: their geometry and the painting of frames,
// captions, close boxes and menu bars.
#include "platform/decorations.h"

#include <algorithm>

#include "platform/dc.h"
#include "platform/font.h"
#include "platform/menu.h"
#include "platform/system.h"
#include "platform/window.h"

namespace plat {

// A child gets at most a 1-pixel border. On a top-level window the sizing or dialog frame is
// tested before the thin border, so a style with both gets metrics().frameWidth.
int frameThickness(unsigned style) {
    if (style & kChild) return (style & kThinBorder) ? 1 : 0;
    if (style & (kSizingBorder | kDialogFrame)) return metrics().frameWidth;
    if (style & kThinBorder) return 1;
    return 0;
}

// Caption and menu bar appear only on non-child windows, each stacked under the last. Example with
// f = 4, caption 18, menu 20 and a 200x150 window: caption {4,4,196,22}, close box {180,6,194,20},
// menu {4,22,196,42}, client {4,42,196,146}.
FrameGeometry frameGeometry(int w, int h, unsigned style, bool hasMenu) {
    const Metrics& m = metrics();
    FrameGeometry g;
    g.outer = {0, 0, w, h};
    const int f = frameThickness(style);
    int top = f;
    if ((style & kCaption) && !(style & kChild)) {
        g.caption = {f, top, w - f, top + m.captionHeight};
        top += m.captionHeight;
        if (style & kCloseBox) {
            const int s = m.captionHeight - 4;
            g.closeBox = {g.caption.right - 2 - s, g.caption.top + 2, g.caption.right - 2,
                          g.caption.top + 2 + s};
        }
    }
    if (hasMenu && !(style & kChild)) {
        g.menuBar = {f, top, w - f, top + m.menuHeight};
        top += m.menuHeight;
    }
    // The max calls keep the client rectangle from inverting when the window is smaller than its
    // decorations; it then becomes empty.
    g.client = {f, top, std::max(f, w - f), std::max(top, h - f)};
    return g;
}

HitTest hitTest(const FrameGeometry& g, unsigned style, Point p) {
    if (!g.outer.contains(p)) return HitTest::Nowhere;
    // Order matters: the close box lies inside the caption, so it must be tested before the
    // caption.
    if (g.client.contains(p)) return HitTest::Client;
    if (!g.closeBox.empty() && g.closeBox.contains(p)) return HitTest::CloseBox;
    if (!g.caption.empty() && g.caption.contains(p)) return HitTest::Caption;
    if (!g.menuBar.empty() && g.menuBar.contains(p)) return HitTest::MenuBar;
    // Only windows with a sizing border report edges.
    if (style & kSizingBorder) {
        // Corners take the caption height along each edge, as users expect
        // a generous grip there.
        const int c = metrics().captionHeight;
        const bool left = p.x < g.client.left, right = p.x >= g.client.right;
        const bool top = p.y < g.outer.top + frameThickness(style), bottom = p.y >= g.client.bottom;
        // Corner zones reach captionHeight pixels from the outer corners. With 18, a point on the
        // left border with y < 18 is TopLeft.
        const bool nearLeft = p.x < c, nearRight = p.x >= g.outer.right - c;
        const bool nearTop = p.y < c, nearBottom = p.y >= g.outer.bottom - c;
        if ((top && nearLeft) || (left && nearTop)) return HitTest::TopLeft;
        if ((top && nearRight) || (right && nearTop)) return HitTest::TopRight;
        if ((bottom && nearLeft) || (left && nearBottom)) return HitTest::BottomLeft;
        if ((bottom && nearRight) || (right && nearBottom)) return HitTest::BottomRight;
        if (left) return HitTest::Left;
        if (right) return HitTest::Right;
        if (top) return HitTest::Top;
        if (bottom) return HitTest::Bottom;
    }
    return HitTest::Nowhere;  // a fixed frame: nothing to grab
}

bool isSizingEdge(HitTest h) {
    // Relies on Left..BottomRight being the last, contiguous enumerators of HitTest.
    return h >= HitTest::Left && h <= HitTest::BottomRight;
}

Rect sizedRect(const Rect& s, HitTest e, int dx, int dy, int minW, int minH) {
    Rect r = s;
    const bool l = e == HitTest::Left || e == HitTest::TopLeft || e == HitTest::BottomLeft;
    const bool rt = e == HitTest::Right || e == HitTest::TopRight || e == HitTest::BottomRight;
    const bool t = e == HitTest::Top || e == HitTest::TopLeft || e == HitTest::TopRight;
    const bool b = e == HitTest::Bottom || e == HitTest::BottomLeft || e == HitTest::BottomRight;
    // Each moved edge is held at least minW or minH from the fixed edge. For example, start
    // {100,100,300,250}, Left, dx = 180 and minW = 120 give left = min(280, 180) = 180.
    if (l) r.left = std::min(s.left + dx, s.right - minW);
    if (rt) r.right = std::max(s.right + dx, s.left + minW);
    if (t) r.top = std::min(s.top + dy, s.bottom - minH);
    if (b) r.bottom = std::max(s.bottom + dy, s.top + minH);
    return r;
}

std::vector<Rect> menuBarLayout(const FrameGeometry& g, const Menu& menu, const Font& font) {
    std::vector<Rect> rects;
    // Items begin 2 pixels into the bar, and each is its label width plus 14 pixels. Separators
    // get an empty rectangle, so the result's indices match menu.items().
    int x = g.menuBar.left + 2;
    for (const auto& item : menu.items()) {
        if (item.separator) {
            rects.push_back({});
            continue;
        }
        const int w = font.textWidth(menuLabel(item.text, nullptr, nullptr)) + 14;
        rects.push_back({x, g.menuBar.top + 1, x + w, g.menuBar.bottom - 1});
        x += w;
    }
    return rects;
}

void drawEdge(Dc& dc, const Rect& r, bool sunken) {
    const uint32_t tl = sunken ? kShadowColor : kLightColor;
    const uint32_t br = sunken ? kLightColor : kDarkColor;
    // The bottom and right lines are drawn after the top and left ones, so they own the
    // bottom-left and top-right corner pixels.
    fillRect(dc, {r.left, r.top, r.right, r.top + 1}, tl);
    fillRect(dc, {r.left, r.top, r.left + 1, r.bottom}, tl);
    fillRect(dc, {r.left, r.bottom - 1, r.right, r.bottom}, br);
    fillRect(dc, {r.right - 1, r.top, r.right, r.bottom}, br);
    // A raised edge also gets an inner shadow line one pixel in, on its bottom and right.
    if (!sunken && r.width() > 2 && r.height() > 2) {
        fillRect(dc, {r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, kShadowColor);
        fillRect(dc, {r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, kShadowColor);
    }
}

namespace {

// Changes textColor and bkMode on the caller's Dc, and they stay changed. menuLabel sets mn to the
// mnemonic's index, or leaves it at -1.
void drawLabel(Dc& dc, int x, int y, const std::string& text, uint32_t color) {
    int mn = -1;
    std::u32string label = menuLabel(text, &mn, nullptr);
    dc.textColor = color;
    dc.bkMode = BkMode::Transparent;
    textOut(dc, x, y, label);
    if (mn >= 0) {
        // The underline starts after the label's first mn characters, is as wide as the mnemonic's
        // advance, and lies one pixel below the ascent.
        const int x0 = x + dc.font->textWidth(std::u32string_view(label).substr(0, size_t(mn)));
        const int w = dc.font->advance(label[size_t(mn)]);
        const int uy = y + dc.font->metrics().ascent + 1;
        fillRect(dc, {x0, uy, x0 + w, uy + 1}, color);
    }
}

}  // namespace

void paintFrame(Dc& dc, const FrameGeometry& g, unsigned style, const std::string& title,
                const Menu* menu, const FrameLook& look) {
    const int f = frameThickness(style);
    if (f > 0) {
        // The frame ring only; the client area is the procedure's.
        fillRect(dc, {0, 0, g.outer.right, g.client.top}, kFaceColor);
        fillRect(dc, {0, g.client.bottom, g.outer.right, g.outer.bottom}, kFaceColor);
        fillRect(dc, {0, g.client.top, g.client.left, g.client.bottom}, kFaceColor);
        fillRect(dc, {g.client.right, g.client.top, g.outer.right, g.client.bottom}, kFaceColor);
        if (f > 1)
            drawEdge(dc, g.outer, false);
        else {
            fillRect(dc, {0, 0, g.outer.right, 1}, kDarkColor);
            fillRect(dc, {0, g.outer.bottom - 1, g.outer.right, g.outer.bottom}, kDarkColor);
            fillRect(dc, {0, 0, 1, g.outer.bottom}, kDarkColor);
            fillRect(dc, {g.outer.right - 1, 0, g.outer.right, g.outer.bottom}, kDarkColor);
        }
    }
    auto font = systemFont();
    // The system font is selected into the caller's Dc and stays selected afterwards.
    dc.font = font;
    if (!g.caption.empty()) {
        fillRect(dc, g.caption, look.active ? kActiveCaption : kInactiveCaption);
        const int ty = g.caption.top + (g.caption.height() - font->metrics().height) / 2;
        // A copy of the Dc whose clip ends before the close box, so a long title stops short of
        // it. The clip is in surface coordinates, hence the origin offset.
        Dc clipped = dc;
        Rect c = g.caption;
        if (!g.closeBox.empty()) c.right = g.closeBox.left - 2;
        clipped.clip = intersect(dc.clip, c.offset(dc.origin.x, dc.origin.y));
        clipped.textColor = 0xFFFFFF;
        clipped.bkMode = BkMode::Transparent;
        textOut(clipped, g.caption.left + 4, ty, title);
        if (!g.closeBox.empty()) {
            const Rect& b = g.closeBox;
            fillRect(dc, b, kFaceColor);
            drawEdge(dc, b, look.closePressed);
            // The cross: two diagonals of 2-pixel lines.
            const int n = b.height() - 8, ox = b.left + 4 + (look.closePressed ? 1 : 0),
                      oy = b.top + 4 + (look.closePressed ? 1 : 0);
            for (int i = 0; i < n; ++i) {
                fillRect(dc, {ox + i, oy + i, ox + i + 2, oy + i + 1}, 0x000000);
                // The mirrored diagonal runs from top-right to bottom-left, also 2 pixels wide.
                fillRect(dc, {ox + n - 1 - i - 1, oy + i, ox + n - i, oy + i + 1}, 0x000000);
            }
        }
    }
    if (!g.menuBar.empty() && menu) {
        fillRect(dc, g.menuBar, kFaceColor);
        const auto rects = menuBarLayout(g, *menu, *font);
        const int ty = g.menuBar.top + (g.menuBar.height() - font->metrics().height) / 2;
        // menuBarLayout returns one rectangle per item, so i indexes both the rectangles and the
        // items.
        for (size_t i = 0; i < rects.size(); ++i) {
            const auto& item = menu->items()[i];
            if (item.separator) continue;
            if (int(i) == look.pressedMenuItem) drawEdge(dc, rects[i], true);
            const bool grey = (item.state & kMenuGrayed) != 0;
            // The +7 offset is half of the 14 pixels of padding that menuBarLayout adds per item.
            drawLabel(dc, rects[i].left + 7, ty, item.text, grey ? kGrayText : 0x000000);
        }
    }
}

}  // namespace plat
