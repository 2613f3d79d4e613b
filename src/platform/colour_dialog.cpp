// The colour dialog. The swatch grids are a small control of their own
// ("plat_swatches": cells, a selection, arrows and clicks); the dialog keeps
// the colour being made and writes it into whichever fields the person is
// not typing in, so the two models stay in step without fighting the caret.
#include "platform/colour_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/decorations.h"
#include "platform/dialog.h"
#include "platform/focus.h"
#include "platform/keys.h"
#include "platform/message_queue.h"
#include "platform/painting.h"
#include "platform/system.h"

namespace plat {

// ---- pure parts ---------------------------------------------------------------

namespace colour {

// Value is the largest channel scaled to 0..100, saturation is the spread (largest minus smallest)
// over the largest, and hue comes from which channel leads. Worked example: 0xFF8080 gives r=255,
// g=b=128, d=127, so v=100, s=lround(49.8)=50, and the red branch gives h=0, which is {0, 50,
// 100}. For greys (d=0) the hue is left at Hsv's default.
Hsv rgbToHsv(uint32_t rgb) {
    const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    Hsv out;
    out.v = int(std::lround(mx * 100.0 / 255.0));
    out.s = mx == 0 ? 0 : int(std::lround(d * 100.0 / mx));
    if (d == 0) return out;
    double h;
    if (mx == r)
        h = 60.0 * double(g - b) / d;
    else if (mx == g)
        h = 60.0 * (2.0 + double(b - r) / d);
    else
        h = 60.0 * (4.0 + double(r - g) / d);
    // The red branch goes negative when blue exceeds green, and the double modulo folds it into
    // 0..359. For example, r=255, g=0, b=128 gives h=-30.1, which rounds to -30 and becomes 330.
    out.h = (int(std::lround(h)) % 360 + 360) % 360;
    return out;
}

// Inputs are clamped first, so h/60 stays below 6 and the sector is 0..5. The switch picks which
// of v, p, q, t each channel takes. Worked example: {0, 50, 100} gives sector 0, f=0, p=t=0.5, so
// r=1 and g=b=0.5. That is 255, 128, 128, which is 0xFF8080 again.
uint32_t hsvToRgb(Hsv c) {
    const double h = std::clamp(c.h, 0, 359) / 60.0;
    const double s = std::clamp(c.s, 0, 100) / 100.0, v = std::clamp(c.v, 0, 100) / 100.0;
    const int sector = int(h);
    const double f = h - sector;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // These starting values are sector 0 (red towards yellow), which is why the default case
    // changes nothing.
    double r = v, g = t, b = p;
    switch (sector) {
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        case 5:
            r = v, g = p, b = q;
            break;
        default:
            break;
    }
    auto byte = [](double x) { return uint32_t(std::lround(x * 255.0)); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Only spaces at either end are trimmed. Any other non-digit, a sign included, refuses the text.
// An accepted number is clamped into lo..hi, so "  300 " for a 0..255 field gives 255, while ""
// and "-5" give nothing.
std::optional<int> parseField(std::string_view text, int lo, int hi) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Capping at 1000000 keeps v*10 far from overflow; any value that large is clamped to hi
        // afterwards anyway.
        v = std::min<long long>(v * 10 + (c - '0'), 1000000);  // no overflow on long input
    }
    return int(std::clamp<long long>(v, lo, hi));
}

// These 48 colours are laid out as 6 rows of kColumns (8), matching the basic grid's height of 6 *
// kCellH in chooseColour.
const std::array<uint32_t, 48>& basicColours() {
    static const std::array<uint32_t, 48> colours = {
        0xFF8080, 0xFFFF80, 0x80FF80, 0x00FF80, 0x80FFFF, 0x0080FF, 0xFF80C0, 0xFF80FF,
        0xFF0000, 0xFFFF00, 0x80FF00, 0x00FF40, 0x00FFFF, 0x0080C0, 0x8080C0, 0xFF00FF,
        0x804040, 0xFF8040, 0x00FF00, 0x008080, 0x004080, 0x8080FF, 0x800040, 0xFF0080,
        0x800000, 0xFF8000, 0x008000, 0x008040, 0x0000FF, 0x0000A0, 0x800080, 0x8000FF,
        0x400000, 0x804000, 0x004000, 0x004040, 0x000080, 0x000040, 0x400040, 0x400080,
        0x000000, 0x808000, 0x808040, 0x808080, 0x408080, 0xC0C0C0, 0x404040, 0xFFFFFF,
    };
    return colours;
}

Rect swatchCell(int index, int columns) {
    // Cells run left to right, then top to bottom: index 9 with 8 columns is column 1, row 1.
    return Rect::xywh(index % columns * kCellW, index / columns * kCellH, kCellW, kCellH);
}

int swatchAt(Point p, int columns, int count) {
    // Points left of, above or right of the grid miss. Points below the last row, or in the empty
    // part of a partial row, give an index of count or more and also miss.
    if (p.x < 0 || p.y < 0 || p.x >= columns * kCellW) return -1;
    const int i = p.y / kCellH * columns + p.x / kCellW;
    return i < count ? i : -1;
}

// Arrows stop at the edges rather than wrapping. Right on the last column, or on the last cell,
// stays put. End relies on count > 0, which swatchProc checks before calling.
int swatchMove(int index, int keyCode, int columns, int count) {
    const int col = index % columns;
    switch (keyCode) {
        case key::Left:
            return col > 0 ? index - 1 : index;
        case key::Right:
            return col + 1 < columns && index + 1 < count ? index + 1 : index;
        case key::Up:
            return index >= columns ? index - columns : index;
        case key::Down:
            return index + columns < count ? index + columns : index;
        case key::Home:
            return 0;
        case key::End:
            return count - 1;
        default:
            return index;
    }
}

}  // namespace colour

namespace {

using namespace colour;

// ---- the swatch grid ----------------------------------------------------------

constexpr const char* kSwatchClass = "plat_swatches";
constexpr int kColumns = 8;

// colours are the cells shown, in order; selected is the chosen index, or -1 when nothing is
// chosen.
struct SwatchState final : WindowState {
    std::vector<uint32_t> colours;
    int selected = -1;
};

// The state is created on first use. If it still cannot be attached, a per-thread scratch state is
// returned instead, so callers always get a reference.
SwatchState& swatches(Window w) {
    if (auto* s = windowState<SwatchState>(w)) return *s;
    setWindowState(w, std::make_unique<SwatchState>());
    if (auto* s = windowState<SwatchState>(w)) return *s;
    thread_local SwatchState scratch;
    return scratch;
}

// The parent is told with a Command carrying this control's id; it then reads the selection back
// through swatches().
void notify(Window w) {
    if (const Window parent = parentOf(w))
        sendMessage(parent, Msg::Command, commandParam(controlId(w)), LParam(w.id));
}

void paintSwatches(Window w, SwatchState& s) {
    PaintContext pc = beginPaint(w);
    fillRect(pc.dc, clientRect(w), kFaceColor);
    const bool focused = focusWindow() == w;
    for (int i = 0; i < int(s.colours.size()); ++i) {
        const Rect c = swatchCell(i, kColumns);
        // The swatch sits 3 pixels inside its cell, leaving room between the two for the selection
        // frame (1 pixel in) and the focus frame (on the edge).
        const Rect sw{c.left + 3, c.top + 3, c.right - 3, c.bottom - 3};
        drawEdge(pc.dc, sw, true);
        fillRect(pc.dc, {sw.left + 2, sw.top + 2, sw.right - 2, sw.bottom - 2},
                 s.colours[size_t(i)]);
        if (i == s.selected) {
            // The chosen cell: a black frame around its swatch.
            const Rect f{c.left + 1, c.top + 1, c.right - 1, c.bottom - 1};
            fillRect(pc.dc, {f.left, f.top, f.right, f.top + 1}, 0);
            fillRect(pc.dc, {f.left, f.bottom - 1, f.right, f.bottom}, 0);
            fillRect(pc.dc, {f.left, f.top, f.left + 1, f.bottom}, 0);
            fillRect(pc.dc, {f.right - 1, f.top, f.right, f.bottom}, 0);
        }
        // With nothing chosen, focus is drawn on cell 0, the cell that the first key will choose.
        if (focused && i == std::max(0, s.selected)) {
            // The keyboard focus: a dotted frame on the cell's edge.
            for (int x = c.left; x < c.right; x += 2) {
                fillRect(pc.dc, Rect::xywh(x, c.top, 1, 1), 0);
                fillRect(pc.dc, Rect::xywh(x, c.bottom - 1, 1, 1), 0);
            }
            for (int y = c.top; y < c.bottom; y += 2) {
                fillRect(pc.dc, Rect::xywh(c.left, y, 1, 1), 0);
                fillRect(pc.dc, Rect::xywh(c.right - 1, y, 1, 1), 0);
            }
        }
    }
    endPaint(w, pc);
}

LResult swatchProc(Window w, Msg m, WParam wp, LParam lp) {
    SwatchState& s = swatches(w);
    const int count = int(s.colours.size());
    switch (m) {
        case Msg::Paint:
            paintSwatches(w, s);
            return 0;
        case Msg::LButtonDown:
        // A double-click is handled exactly like a click. Clicks outside any cell still take focus
        // but change nothing.
        case Msg::LButtonDblClk: {
            setFocus(w);
            const int i = swatchAt(paramPoint(lp), kColumns, count);
            if (i >= 0) {
                s.selected = i;
                invalidate(w);
                notify(w);
            }
            return 0;
        }
        case Msg::KeyDown: {
            const int k = int(wp);
            const bool navigation = k == key::Left || k == key::Right || k == key::Up ||
                                    k == key::Down || k == key::Home || k == key::End;
            // Keys other than navigation and Space are ignored, and an empty grid ignores every
            // key.
            if (count == 0 || (!navigation && k != key::Space)) return 0;
            // The first key into a grid with nothing chosen chooses its first cell.
            const int to = s.selected < 0 ? 0 : swatchMove(s.selected, k, kColumns, count);
            // Space notifies even when the cell is unchanged, so the parent applies that colour
            // again. An arrow pushed against an edge does nothing.
            if (to == s.selected && k != key::Space) return 0;
            s.selected = to;
            invalidate(w);
            notify(w);
            return 0;
        }
        case Msg::SetFocus:
        case Msg::KillFocus:
            // Both repaint so the dotted focus frame appears or disappears.
            invalidate(w);
            return 0;
        default:
            return defaultWindowProc(w, m, wp, lp);
    }
}

// ---- the dialog ---------------------------------------------------------------

constexpr int kClientW = 452, kClientH = 258;
constexpr Rect kOldRect = kPreviewInitial;
constexpr Rect kNewRect = kPreviewNew;

struct Field {
    int id, lo, hi;
};
// The order must match fieldValue and DialogState::fields: dialogProc turns a field's id into its
// index as id - kColourRed.
constexpr Field kFields[6] = {{kColourRed, 0, 255}, {kColourGreen, 0, 255}, {kColourBlue, 0, 255},
                              {kColourHue, 0, 359}, {kColourSat, 0, 100},   {kColourVal, 0, 100}};

// done ends runDialogBox's loop, and ok tells OK apart from Cancel or Close. nextCustom is the
// custom cell that the next Add writes.
struct DialogState {
    uint32_t initial = 0, current = 0;
    std::array<uint32_t, 16> custom{};
    // hsv is kept beside current rather than always derived from it. After typing Sat 0 and then
    // Hue 120, current is grey, but the typed hue survives here.
    Hsv hsv;
    int nextCustom = 0;
    Window fields[6];
    Window basic, customGrid;
    bool done = false, ok = false;
};

int fieldValue(const DialogState& st, int i) {
    switch (i) {
        case 0:
            return int(st.current >> 16 & 0xFF);
        case 1:
            return int(st.current >> 8 & 0xFF);
        case 2:
            return int(st.current & 0xFF);
        case 3:
            return st.hsv.h;
        case 4:
            return st.hsv.s;
        default:
            return st.hsv.v;
    }
}

// Writes the values into every field but `except` (the one being typed in).
void showFields(DialogState& st, int except = -1) {
    for (int i = 0; i < 6; ++i) {
        if (i == except) continue;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d", fieldValue(st, i));
        // Only differing text is rewritten, so a field already showing the right value keeps its
        // caret and selection.
        if (windowText(st.fields[i]) != buf) setWindowText(st.fields[i], buf);
        invalidate(st.fields[i]);
    }
}

// Used when a colour comes from a swatch. hsv is rebuilt from the RGB value, every field is
// rewritten and the whole dialog is repainted, both previews included.
void setColour(Window dlg, DialogState& st, uint32_t rgb) {
    st.current = rgb & 0xFFFFFF;
    st.hsv = rgbToHsv(st.current);
    showFields(st);
    invalidate(dlg);
}

// A field's text changed by typing: take it, or refuse it.
void fieldTyped(Window dlg, DialogState& st, int i) {
    const Field& f = kFields[i];
    const std::string text = windowText(st.fields[i]);
    const auto v = parseField(text, f.lo, f.hi);
    if (!v) {
        // A field that is all spaces is left alone while the person types; losing focus later
        // refills it.
        if (text.find_first_not_of(' ') == std::string::npos) return;  // cleared: wait for digits
        // Not a number: the field goes back to the value it showed.
        showFields(st);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d", fieldValue(st, i));
        setWindowText(st.fields[i], buf);
        editSelectAll(st.fields[i]);
        return;
    }
    if (i < 3) {
        // The shift is 16, 8 or 0 for red, green or blue. Typing 200 into green turns 0x102030
        // into 0x100030 | 0xC800, which is 0x10C830.
        const int shift = 16 - 8 * i;
        st.current = (st.current & ~(0xFFu << shift)) | uint32_t(*v) << shift;
        st.hsv = rgbToHsv(st.current);
    } else {
        (i == 3 ? st.hsv.h : i == 4 ? st.hsv.s : st.hsv.v) = *v;
        st.current = hsvToRgb(st.hsv);
    }
    // The field being typed in is skipped, so "300" typed into Red stays on screen while 255 is
    // used. The field only shows 255 once it loses focus.
    showFields(st, i);
    // Only the New preview changes when a field is typed in.
    invalidate(dlg, &kNewRect);
}

void setSwatches(Window grid, const uint32_t* colours, size_t n, int selected) {
    SwatchState& s = swatches(grid);
    // The colours are copied, so the grid does not depend on the caller's array afterwards.
    s.colours.assign(colours, colours + n);
    s.selected = selected;
    invalidate(grid);
}

void paintDialog(Window w, DialogState* st) {
    // The class background erases; filling here would cover children
    // outside the invalid area, which are not painted again.
    PaintContext pc = beginPaint(w);
    pc.dc.bkMode = BkMode::Transparent;
    pc.dc.textColor = 0;
    textOut(pc.dc, 10, 6, "Basic colours:");
    textOut(pc.dc, 10, 154, "Custom colours:");
    textOut(pc.dc, kOldRect.left, 6, "Initial");
    textOut(pc.dc, kNewRect.left, 6, "New");
    // The labels are drawn even without state; the two previews need it.
    if (st) {
        for (auto [r, c] : {std::pair{kOldRect, st->initial}, std::pair{kNewRect, st->current}}) {
            drawEdge(pc.dc, r, true);
            fillRect(pc.dc, {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, c);
        }
    }
    endPaint(w, pc);
}

LResult dialogProc(Window w, Msg m, WParam wp, LParam lp) {
    // The pointer is attached on Create from the param given to createDialogBox (chooseColour's
    // local DialogState). It is null until then.
    auto* st = windowPointer<DialogState>(w);
    switch (m) {
        case Msg::Create:
            setWindowPointer(w,
                             static_cast<DialogState*>(reinterpret_cast<CreateParams*>(lp)->param));
            return 0;
        case Msg::Paint:
            paintDialog(w, st);
            return 0;
        case Msg::Command: {
            if (!st) return 0;
            const int id = commandId(wp), code = commandNotification(wp);
            if (id == kIdOk || id == kIdCancel) {
                st->ok = id == kIdOk;
                st->done = true;
            } else if (id == kColourBasic) {
                const auto& s = swatches(st->basic);
                // A basic colour sets the current colour but leaves nextCustom where it was.
                if (s.selected >= 0) setColour(w, *st, s.colours[size_t(s.selected)]);
            } else if (id == kColourCustom) {
                const auto& s = swatches(st->customGrid);
                if (s.selected >= 0) {
                    // Choosing a custom cell also aims the next Add at it, so Add overwrites that
                    // cell.
                    st->nextCustom = s.selected;
                    setColour(w, *st, s.colours[size_t(s.selected)]);
                }
            } else if (id == kColourAdd) {
                // Into the chosen custom cell; the next add fills the one after it.
                const int at = st->nextCustom;
                st->custom[size_t(at)] = st->current;
                // The index wraps at 16, so writing cell 15 sends the next Add to cell 0. The
                // written cell is shown as selected.
                st->nextCustom = (at + 1) % 16;
                setSwatches(st->customGrid, st->custom.data(), 16, at);
            } else if (id >= kColourRed && id <= kColourVal) {
                const int i = id - kColourRed;
                if (code == kEditChanged) fieldTyped(w, *st, i);
                // Losing focus rewrites every field, so a cleared or clamped field shows the value
                // actually in use.
                if (code == kEditLostFocus) showFields(*st);  // a cleared field shows its value
            }
            return 0;
        }
        case Msg::Close:
            // Closing the window acts as Cancel, because ok stays false.
            if (st) st->done = true;
            return 0;
        default:
            return defaultWindowProc(w, m, wp, lp);
    }
}

}  // namespace

// Runs the dialog modally. Only OK writes back *rgb and the custom table; otherwise both are left
// as they were, including any colours added meanwhile. It returns false when rgb is null or the
// box cannot be made.
bool chooseColour(Window owner, uint32_t* rgb, std::array<uint32_t, 16>& custom) {
    if (!rgb) return false;
    registerClass(kSwatchClass, swatchProc, 0, kFaceColor);  // fail harmlessly when registered
    registerClass(kColourDialogClass, dialogProc, 0, kFaceColor);

    DialogState st;
    // The top byte of the caller's colour is dropped.
    st.initial = st.current = *rgb & 0xFFFFFF;
    st.hsv = rgbToHsv(st.current);
    st.custom = custom;
    // Adding starts after the last colour in use (0 is an unused cell), so
    // the colours added in earlier calls stay.
    for (int i = 0; i < 16; ++i)
        if (st.custom[size_t(i)] != 0) st.nextCustom = (i + 1) % 16;

    const Window box =
        createDialogBox(kColourDialogClass, "Colour", kClientW, kClientH, owner, &st);
    if (!box) return false;

    // Creation order is the tab order.
    const auto& basic = basicColours();
    st.basic = createControl(box, kSwatchClass, "", kColourBasic,
                             Rect::xywh(10, 24, kColumns * kCellW, 6 * kCellH));
    int chosen = -1;
    for (size_t i = 0; i < basic.size(); ++i)
        if (basic[i] == st.initial && chosen < 0) chosen = int(i);
    setSwatches(st.basic, basic.data(), basic.size(), chosen);
    st.customGrid = createControl(box, kSwatchClass, "", kColourCustom,
                                  Rect::xywh(10, 172, kColumns * kCellW, 2 * kCellH));
    // The custom grid starts with nothing chosen, so the first Add goes to the nextCustom found by
    // the scan above.
    setSwatches(st.customGrid, st.custom.data(), 16, -1);
    createControl(box, kButtonClass, "Add to custom colours", kColourAdd,
                  Rect::xywh(10, 220, kColumns * kCellW, 26));
    static const char* const kLabels[6] = {"Red:", "Green:", "Blue:", "Hue:", "Sat:", "Val:"};
    for (int i = 0; i < 6; ++i) {
        // Red, Green and Blue go in a column at x=222, and Hue, Sat and Val in one at 338, with
        // rows 30 pixels apart.
        const int x = i < 3 ? 222 : 338, y = 90 + (i % 3) * 30;
        createControl(box, kStaticClass, kLabels[i], 0, Rect::xywh(x, y + 3, 48, 20), 0);
        st.fields[i] =
            createControl(box, kEditClass, "", kFields[i].id, Rect::xywh(x + 50, y, 46, 24));
    }
    const Window ok = createControl(box, kButtonClass, "OK", kIdOk, Rect::xywh(282, 220, 76, 26));
    createControl(box, kButtonClass, "Cancel", kIdCancel, Rect::xywh(366, 220, 76, 26));
    if (ok) setButtonDefault(ok, true);
    showFields(st);

    setForegroundWindow(box);
    if (st.fields[0]) {
        // Red starts focused with its text selected, so typing replaces it at once.
        setFocus(st.fields[0]);
        editSelectAll(st.fields[0]);
    }
    // This returns once st.done is set by OK, Cancel or Close.
    runDialogBox(box, st.done);
    if (!st.ok) return false;
    *rgb = st.current;
    custom = st.custom;
    return true;
}

}  // namespace plat
