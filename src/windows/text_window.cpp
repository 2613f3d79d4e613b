// Text windows and formatted output. Text is drawn into an off-screen
// bitmap in runs (one text call per line piece) and the window only copies
// that bitmap when it paints, so printing never waits for the screen.
// What is printed is also kept (TextHistory): the view is drawn again from
// it only when it must change (a resize, a scroll, a selection), never
// for a line printed while the view shows the end.
#include "windows/text_window.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <thread>

#include "frame/frame.h"
#include "platform/font.h"
#include "windows/image_tools.h"

TextWindowRecord textWindows[kTextWindows];
int currentTextWindow = 0;

namespace {

constexpr unsigned kTextStyle =
    plat::kVisible | plat::kCaption | plat::kCloseBox | plat::kSizingBorder;

enum TextCommand : int {
    kCmdDestroy = 1006,
    kCmdAbout = 1020,
    kCmdStartLog = 1024,
    kCmdStopLog = 1025,
    kCmdCommand = 1029,
    kCmdCopyLog = 1030,
    kCmdInfo = 1045,
    kCmdSelect = 1069,
};

bool validOpen(int n) {
    return n >= 0 && n < kTextWindows && textWindows[n].inUse;
}

int recordOf(plat::Window w) {
    for (int i = 0; i < kTextWindows; ++i)
        if (textWindows[i].inUse && textWindows[i].window == w) return i;
    return -1;
}

// A fresh bitmap of the client size, cleared to black, the fixed font selected.
void MakeBitmap(TextWindowRecord& r) {
    r.bitmap = plat::Surface::create(std::max(1, r.clientWidth), std::max(1, r.clientHeight), 32);
    r.memoryDc = plat::Dc(r.bitmap.get());
    r.memoryDc.font = plat::oemFixedFont();
    r.memoryDc.brush = 0x000000;
    r.memoryDc.bkMode = plat::BkMode::Opaque;
    r.memoryDc.textColor = uint32_t(r.textColour);
    r.memoryDc.bkColor = uint32_t(r.backColour);
    const plat::TextMetrics& tm = r.memoryDc.font->metrics();
    r.charWidth = std::max(1, tm.aveCharWidth);
    r.lineHeight = std::max(1, tm.height);
    r.cursorX = r.cursorY = 0;
}

void SetColours(TextWindowRecord& r, int back, int text) {
    r.backColour = back;
    r.textColour = text;
    r.memoryDc.textColor = uint32_t(text);
    r.memoryDc.bkColor = uint32_t(back);
}

void InvalidateCells(TextWindowRecord& r, int x, int y, int width) {
    const plat::Rect cells = plat::Rect::xywh(x, y, width, r.lineHeight);
    plat::invalidate(r.window, &cells, false);
}

// Starts a new line: down one line, back to column 0, scrolled if needed.
void NewLine(TextWindowRecord& r) {
    r.cursorY += r.lineHeight;
    r.cursorX = 0;
    ScrollIfNeeded(r);
}

void ShowContextMenu(int n, plat::Point screen) {
    const TextWindowRecord& r = textWindows[n];
    auto menu = plat::Menu::create();
    char copy[64];
    std::snprintf(copy, sizeof copy, "&Copy ORVANT%d%d.LOG\tCtrl+C", frame().instanceNumber, n);
    InsertMenuItemAnsi(*menu, 0, currentTextWindow == n ? plat::kMenuChecked : plat::kMenuEnabled,
                       kCmdSelect, "&Select\tCtrl+S");
    InsertMenuItemAnsi(*menu, 1, plat::kMenuEnabled, kCmdInfo, "&Window Info.\tCtrl+W");
    InsertMenuItemAnsi(*menu, 2, plat::kMenuEnabled, kCmdCommand, "Command");
    InsertMenuSeparator(*menu, 3);
    InsertMenuItemAnsi(*menu, 4, r.logState == 1 ? plat::kMenuChecked : plat::kMenuEnabled,
                       kCmdStartLog, "Start Log");
    InsertMenuItemAnsi(*menu, 5, r.logState == 2 ? plat::kMenuChecked : plat::kMenuEnabled,
                       kCmdStopLog, "Stop Log");
    InsertMenuItemAnsi(*menu, 6, plat::kMenuEnabled, kCmdCopyLog, copy);
    InsertMenuSeparator(*menu, 7);
    InsertMenuItemAnsi(*menu, 8, plat::kMenuEnabled, kCmdAbout, "&About ORVANT\tCtrl+A");
    InsertMenuSeparator(*menu, 9);
    InsertMenuItemAnsi(*menu, 10, plat::kMenuEnabled, kCmdDestroy, "&Destroy\tCtrl+Q");
    plat::trackPopupMenu(*menu, screen, r.window);
}

void OnCommand(int n, int id) {
    switch (id) {
        case kCmdDestroy:
            ORV_CloseTextWindow(n);
            break;
        case kCmdAbout:
            currentTextWindow = n;
            PushTextColors(0x505050, 0x50FF50);
            ORV_Printf("%s\n", kFrameworkBanner);
            PopTextColors();
            break;
        case kCmdStartLog:
            StartLog(n);
            break;
        case kCmdStopLog:
            StopLog(n);
            break;
        case kCmdCommand:
            RunCommandLine();
            break;
        case kCmdCopyLog:
            CopyLogToClipboard(n);
            break;
        case kCmdInfo:
            currentTextWindow = n;
            ReportWindowInformation();
            break;
        case kCmdSelect:
            ORV_SelectTextWindow(n);
            break;
        default:
            break;
    }
}

void ScrollView(TextWindowRecord& r, long long delta);

void OnKey(int n, int key) {
    const plat::Window w = textWindows[n].window;
    const bool ctrl = plat::ctrlHeld();
    if (key == plat::key::PageUp || key == plat::key::PageDown) {
        // A page less one row, so a line read last stays in sight; while a
        // line is typed too.
        TextWindowRecord& r = textWindows[n];
        const int page = std::max(1, ViewRows(r) - 1);
        ScrollView(r, key == plat::key::PageUp ? -page : page);
        return;
    }
    if (inputPending != 0) {
        // While a line is read only recall and paste act. Their characters
        // are queued now, in order with the keys typed around them.
        if (key == plat::key::Up)
            QueueRecall();
        else if (ctrl && key == 'V')
            QueuePaste();
        return;
    }
    if (ctrl) {
        const int cmd = key == 'A'   ? kCmdAbout
                        : key == 'C' ? kCmdCopyLog
                        : key == 'Q' ? kCmdDestroy
                        : key == 'S' ? kCmdSelect
                        : key == 'W' ? kCmdInfo
                                     : 0;
        if (cmd) plat::postMessage(w, plat::Msg::Command, plat::commandParam(cmd));
        return;
    }
    if (key == 'X' || key == plat::key::Escape || key == 'S' || key == 'C') {
        plat::postMessage(frame().mainWindow, plat::Msg::KeyDown, plat::WParam(key));
    } else if (key == plat::key::Space) {
        currentTextWindow = n;
        RunCommandLine();
    }
}

}  // namespace

bool ScrollIfNeeded(TextWindowRecord& r) {
    if (r.cursorY + r.lineHeight < r.clientHeight) return false;
    plat::Dc& dc = r.memoryDc;
    if (r.cursorY - r.lineHeight > 0)
        copyBlock(dc, 0, 0, r.clientWidth, r.cursorY - r.lineHeight, dc, 0, r.lineHeight);
    r.cursorY -= r.lineHeight;
    // Cleared with the black brush, down past the bottom edge.
    plat::fillRect(dc, plat::Rect::xywh(0, r.cursorY, r.clientWidth, r.cursorY + r.lineHeight),
                   0x000000);
    return true;
}

void DrawCells(TextWindowRecord& r, int x, int y, std::u32string_view text) {
    plat::textOut(r.memoryDc, x, y, text);
    int cells = 0;
    for (char32_t c : text) cells += plat::cellWidth(c);
    InvalidateCells(r, x, y, cells * r.charWidth);
}

// ---- the history ----------------------------------------------------------

namespace {

// What a line costs beside its characters: the record, two heap blocks.
constexpr size_t kLineOverhead = sizeof(TextLine) + 64;

int Cells(char32_t c) {
    return c < 0x1100 ? 1 : plat::cellWidth(c);
}

size_t LineBytes(const TextLine& l) {
    return kLineOverhead + l.chars.size() * sizeof(char32_t) + l.spans.size() * sizeof(TextSpan);
}

// Where each display row of a line starts, wrapped as printing wraps: a
// character that would end beyond the right edge starts the next row.
void WrapLine(const TextLine& l, int width, int cw, std::vector<uint32_t>& starts) {
    starts.assign(1, 0);
    int x = 0;
    for (size_t i = 0; i < l.chars.size(); ++i) {
        const int w = Cells(l.chars[i]) * cw;
        if (x + w > width && x > 0) {
            starts.push_back(uint32_t(i));
            x = 0;
        }
        x += w;
    }
}

// Rows of a line and the x after its last character.
int RowsOf(const TextLine& l, int width, int cw, int* endX) {
    int rows = 1, x = 0;
    for (char32_t c : l.chars) {
        const int w = Cells(c) * cw;
        if (x + w > width && x > 0) {
            ++rows;
            x = 0;
        }
        x += w;
    }
    if (endX) *endX = x;
    return rows;
}

void StartLine(TextHistory& h) {
    h.lines.emplace_back();
    h.rows += 1;
    h.bytes += kLineOverhead;
    h.endX = 0;
}

// Appends one character in the given colours; `wrapped` when it starts a row.
void AppendChar(TextHistory& h, char32_t c, int text, int back, int w, bool wrapped) {
    TextLine& l = h.lines.back();
    if (l.spans.empty() || l.spans.back().text != text || l.spans.back().back != back) {
        l.spans.push_back({uint32_t(l.chars.size()), text, back});
        h.bytes += sizeof(TextSpan);
    }
    l.chars.push_back(c);
    h.bytes += sizeof(char32_t);
    if (wrapped) {
        ++l.rows;
        ++h.rows;
        h.endX = 0;
    }
    h.endX += w;
}

// Drops the oldest lines past the bounds; true when the view showed one.
bool TrimHistory(TextHistory& h) {
    bool viewLost = false;
    while (h.lines.size() > 1 && (h.lines.size() > kHistoryLines || h.bytes > kHistoryBytes)) {
        if (!h.following && h.topLine > h.first) h.rowsAbove -= h.lines.front().rows;
        h.rows -= h.lines.front().rows;
        h.bytes -= LineBytes(h.lines.front());
        h.lines.pop_front();
        ++h.first;
    }
    if (!h.following && h.topLine < h.first) {
        h.topLine = h.first;
        h.topRow = 0;
        h.rowsAbove = 0;
        viewLost = true;
    }
    const TextPos start{h.first, 0};
    if (h.anchor < start) h.anchor = start;
    if (h.head < start) h.head = start;
    return viewLost;
}

// Counts the rows each line wraps onto at the window's width again, and the
// end of the last one.
void RewrapHistory(TextWindowRecord& r) {
    TextHistory& h = r.history;
    h.rows = 0;
    h.rowsAbove = 0;
    for (size_t i = 0; i < h.lines.size(); ++i) {
        TextLine& l = h.lines[i];
        l.rows = RowsOf(l, r.clientWidth, r.charWidth, &h.endX);
        h.rows += l.rows;
        if (h.first + i < h.topLine) h.rowsAbove += l.rows;
    }
}

// Places the echo of the line being typed after the history's end as typing
// placed it (a character needs a cell after it for the cursor), and draws
// it there when `draw`. Returns the rows it wrapped onto.
int PlaceEcho(TextWindowRecord& r, bool draw) {
    TextHistory& h = r.history;
    if (!h.echoing) return 0;
    const int cw = r.charWidth, width = r.clientWidth;
    int x = draw ? r.cursorX : h.endX, y = r.cursorY, rows = 0;
    if (draw) h.echoWrapX.clear();
    for (char32_t c : h.echo) {
        const int w = Cells(c);
        if (w == 2 && x > width - 2 * cw) {
            if (draw) h.echoWrapX.push_back(x + 2 * cw);
            x = 0;
            y += r.lineHeight;
            ++rows;
        }
        if (draw) plat::textOut(r.memoryDc, x, y, std::u32string_view(&c, 1));
        if (x + w * cw > width - cw) {
            if (draw) h.echoWrapX.push_back(x);
            x = 0;
            y += r.lineHeight;
            ++rows;
        } else {
            x += w * cw;
        }
    }
    if (draw) {
        r.cursorX = x;
        r.cursorY = y;
        if (h.cursorShown) plat::textOut(r.memoryDc, x, y, std::u32string_view(U"_"));
    }
    return rows;
}

// The view's first row: a line's index in the deque and a row of it, and
// how many rows above that are cut off (an echo taller than the view).
struct ViewStart {
    size_t index = 0;
    int row = 0;
    int skip = 0;
};

ViewStart ViewStartOf(const TextWindowRecord& r, int echoRows) {
    const TextHistory& h = r.history;
    const int rows = ViewRows(r);
    if (!h.following) {
        const size_t i = size_t(
            std::min<uint64_t>(h.topLine - std::min(h.topLine, h.first), h.lines.size() - 1));
        return {i, std::clamp(h.topRow, 0, h.lines[i].rows - 1), 0};
    }
    if (h.rows + echoRows <= rows) return {};
    const long long historyShown = rows - echoRows;
    if (historyShown < 1)
        return {h.lines.size() - 1, h.lines.back().rows - 1, int(1 - historyShown)};
    size_t i = h.lines.size() - 1;
    long long left = historyShown;
    while (i > 0 && h.lines[i].rows < left) left -= h.lines[i--].rows;
    return {i, int(std::max<long long>(0, h.lines[i].rows - left)), 0};
}

// The view's first row counted from the history's first row.
long long TopRowOf(const TextWindowRecord& r, int echoRows) {
    const TextHistory& h = r.history;
    if (h.following) return std::max<long long>(0, h.rows + echoRows - ViewRows(r));
    return h.rowsAbove + ViewStartOf(r, echoRows).row;
}

// Scrolled back past the end, or nothing to scroll: at the end again.
void SettleView(TextWindowRecord& r, int echoRows) {
    TextHistory& h = r.history;
    if (h.following) return;
    const long long total = h.rows + echoRows, rows = ViewRows(r);
    if (total <= rows || TopRowOf(r, echoRows) >= total - rows) {
        h.following = true;
        return;
    }
    const TextLine& l = h.lines[size_t(h.topLine - h.first)];
    h.topRow = std::clamp(h.topRow, 0, l.rows - 1);
}

// Draws characters [from, to) of line `index` at row y, in their colours,
// the selected ones with text and background swapped.
void DrawRow(TextWindowRecord& r, size_t index, uint32_t from, uint32_t to, int y) {
    const TextHistory& h = r.history;
    const TextLine& l = h.lines[index];
    const uint64_t number = h.first + index;
    size_t selFrom = 0, selTo = 0;
    if (h.anchor != h.head) {
        const TextPos a = std::min(h.anchor, h.head), b = std::max(h.anchor, h.head);
        if (number >= a.line && number <= b.line) {
            selFrom = number == a.line ? a.at : 0;
            selTo = number == b.line ? b.at : l.chars.size() + 1;
        }
    }
    int x = 0;
    size_t span = 0;
    for (uint32_t i = from; i < to;) {
        while (span + 1 < l.spans.size() && l.spans[span + 1].start <= i) ++span;
        uint32_t end = to;
        if (span + 1 < l.spans.size()) end = std::min(end, l.spans[span + 1].start);
        const bool selected = i >= selFrom && i < selTo;
        if (selected)
            end = std::min<uint32_t>(end, uint32_t(std::min<size_t>(selTo, to)));
        else if (selFrom > i)
            end = std::min<uint32_t>(end, uint32_t(std::min<size_t>(selFrom, to)));
        const TextSpan& s = l.spans[span];
        r.memoryDc.textColor = uint32_t(selected ? s.back : s.text);
        r.memoryDc.bkColor = uint32_t(selected ? s.text : s.back);
        const std::u32string_view piece(l.chars.data() + i, end - i);
        plat::textOut(r.memoryDc, x, y, piece);
        for (char32_t c : piece) x += Cells(c) * r.charWidth;
        i = end;
    }
    // A selection that goes on past this row's text shows where it goes.
    if (to == l.chars.size() && selTo > l.chars.size() && selFrom <= to)
        plat::fillRect(r.memoryDc, plat::Rect::xywh(x, y, r.charWidth, r.lineHeight), 0x808080);
}

// The history place under a client point of the view.
TextPos PosAt(const TextWindowRecord& r, plat::Point p) {
    const TextHistory& h = r.history;
    // Not drawn, the echo is only measured: the record is not changed.
    const int echoRows = h.following ? PlaceEcho(const_cast<TextWindowRecord&>(r), false) : 0;
    const ViewStart v = ViewStartOf(r, echoRows);
    int k = std::clamp(p.y / std::max(1, r.lineHeight), 0, ViewRows(r) - 1) + v.skip;
    std::vector<uint32_t> starts;
    for (size_t i = v.index; i < h.lines.size(); ++i) {
        const TextLine& l = h.lines[i];
        WrapLine(l, r.clientWidth, r.charWidth, starts);
        const int from = i == v.index ? v.row : 0;
        if (k >= int(starts.size()) - from) {
            k -= int(starts.size()) - from;
            continue;
        }
        const size_t row = size_t(from + k);
        const uint32_t end = row + 1 < starts.size() ? starts[row + 1] : uint32_t(l.chars.size());
        int x = 0;
        for (uint32_t c = starts[row]; c < end; ++c) {
            const int w = Cells(l.chars[c]) * r.charWidth;
            if (p.x < x + w / 2) return {h.first + i, c};
            x += w;
        }
        return {h.first + i, end};
    }
    return {h.first + h.lines.size() - 1, h.lines.back().chars.size()};
}

// Scrolls the view by `delta` rows (negative: back).
void ScrollView(TextWindowRecord& r, long long delta) {
    TextHistory& h = r.history;
    const int echoRows = PlaceEcho(r, false);
    const long long total = h.rows + echoRows, rows = ViewRows(r);
    if (total <= rows) return;
    const long long top = std::clamp(TopRowOf(r, echoRows) + delta, 0LL, total - rows);
    const bool wasFollowing = h.following;
    if (top >= total - rows) {
        h.following = true;
    } else {
        h.following = false;
        long long left = top;
        size_t i = 0;
        while (i + 1 < h.lines.size() && h.lines[i].rows <= left) left -= h.lines[i++].rows;
        h.topLine = h.first + i;
        h.topRow = int(left);
        h.rowsAbove = top - left;
    }
    if (wasFollowing && h.following) return;
    RedrawText(r);
}

int MarkWidth(const TextWindowRecord& r) {
    return std::max(2, std::min(4, r.charWidth / 2));
}

// The position mark: where the view is in the history, over the right edge.
void DrawPositionMark(TextWindowRecord& r, plat::Dc& dc, const plat::Rect& area) {
    const TextHistory& h = r.history;
    const int echoRows = h.following ? PlaceEcho(r, false) : 0;
    const long long total = h.rows + echoRows, rows = ViewRows(r);
    if (total <= rows) return;
    const long long top = TopRowOf(r, echoRows);
    const int height = r.clientHeight;
    const int markHeight =
        std::max<int>(std::min(r.lineHeight, height), int(rows * height / total));
    const int y = int(std::min<long long>(top * height / total, height - markHeight));
    const int width = MarkWidth(r);
    const plat::Rect mark =
        plat::intersect(plat::Rect::xywh(r.clientWidth - width, y, width, markHeight), area);
    if (!mark.empty()) plat::fillRect(dc, mark, 0x9A9A9A);
}

}  // namespace

int ViewRows(const TextWindowRecord& r) {
    return std::max(1, (r.clientHeight - 1) / std::max(1, r.lineHeight));
}

void AddToHistory(TextWindowRecord& r, std::u32string_view text) {
    TextHistory& h = r.history;
    for (char32_t c : text) {
        if (c == U'\n' || h.lines.back().chars.size() >= kHistoryLineChars) {
            StartLine(h);
            if (c == U'\n') continue;
        }
        const int w = Cells(c) * r.charWidth;
        AppendChar(h, c, r.textColour, r.backColour, w, h.endX + w > r.clientWidth && h.endX > 0);
    }
    TrimHistory(h);
}

void RedrawText(TextWindowRecord& r) {
    TextHistory& h = r.history;
    if (!r.bitmap || h.lines.empty()) return;
    plat::fillRect(r.memoryDc, plat::Rect::xywh(0, 0, r.clientWidth, r.clientHeight), 0x000000);
    const int echoRows = PlaceEcho(r, false);
    SettleView(r, echoRows);
    const ViewStart v = ViewStartOf(r, echoRows);
    const int rows = ViewRows(r), lh = r.lineHeight;
    int k = -v.skip;
    std::vector<uint32_t> starts;
    for (size_t i = v.index; i < h.lines.size() && k < rows; ++i) {
        const TextLine& l = h.lines[i];
        WrapLine(l, r.clientWidth, r.charWidth, starts);
        for (size_t row = i == v.index ? size_t(v.row) : 0; row < starts.size() && k < rows;
             ++row, ++k) {
            const uint32_t end =
                row + 1 < starts.size() ? starts[row + 1] : uint32_t(l.chars.size());
            if (k >= 0) DrawRow(r, i, starts[row], end, k * lh);
        }
    }
    r.memoryDc.textColor = uint32_t(r.textColour);
    r.memoryDc.bkColor = uint32_t(r.backColour);
    if (h.following) {
        r.cursorX = h.endX;
        r.cursorY = (k - 1) * lh;
        PlaceEcho(r, true);
    }
    plat::invalidate(r.window, nullptr, false);
}

bool ShowEnd(TextWindowRecord& r) {
    if (r.history.following) return false;
    r.history.following = true;
    RedrawText(r);
    return true;
}

std::string SelectedText(const TextWindowRecord& r) {
    const TextHistory& h = r.history;
    const TextPos a = std::min(h.anchor, h.head), b = std::max(h.anchor, h.head);
    std::u32string out;
    for (uint64_t n = std::max(a.line, h.first); n <= b.line && n - h.first < h.lines.size(); ++n) {
        const std::u32string& chars = h.lines[size_t(n - h.first)].chars;
        const size_t from = n == a.line ? std::min(a.at, chars.size()) : 0;
        const size_t to = n == b.line ? std::min(b.at, chars.size()) : chars.size();
        if (n != std::max(a.line, h.first)) out += U'\n';
        if (to > from) out.append(chars, from, to - from);
    }
    return plat::encodeUtf8(out);
}

int ORV_OpenTextWindow(int n, int x, int y, int width, int height) {
    if (n < 0 || n >= kTextWindows) return 1;  // no such record: refused like an open one
    TextWindowRecord& r = textWindows[n];
    if (r.inUse) {
        plat::setForegroundWindow(r.window);
        currentTextWindow = n;
        return 1;
    }
    if (width < 0) width = 400;
    if (height < 0) height = 300;
    // Bounded: the bitmap is allocated at this size.
    width = std::clamp(width, 1, 16000);
    height = std::clamp(height, 1, 16000);
    r.clientWidth = width;
    r.clientHeight = height;
    currentTextWindow = n;
    r.textColour = 0xFFFFFF;
    r.backColour = 0x000000;
    const plat::Rect outer = plat::adjustWindowRect({0, 0, width, height}, kTextStyle, false);
    char title[32];
    std::snprintf(title, sizeof title, "TextWindow %d", n);
    MakeBitmap(r);
    plat::CreateParams p;
    p.className = "orv_twi";
    p.title = title;
    p.style = kTextStyle;
    p.x = x < 0 ? plat::kDefaultPosition : x;
    p.y = y < 0 ? plat::kDefaultPosition : y;
    p.width = outer.width();
    p.height = outer.height();
    p.parent = frame().mainWindow;
    r.window = plat::createWindow(p);
    if (!r.window) {
        r.bitmap.reset();
        return 1;
    }
    r.windowDc = plat::windowDc(r.window);
    SetColours(r, 0x000000, 0xFFFFFF);
    for (int i = 0; i < kColourStack; ++i) {
        r.textColourStack[i] = r.textColour;
        r.backColourStack[i] = r.backColour;
    }
    r.history = TextHistory{};
    StartLine(r.history);
    r.inUse = 1;
    CollectSnapEdges();
    r.logState = 0;
    r.logFile = nullptr;
    plat::invalidate(r.window, nullptr, false);
    plat::setForegroundWindow(r.window);
    return 0;
}

int ORV_CloseTextWindow(int n) {
    if (!validOpen(n)) return 1;
    TextWindowRecord& r = textWindows[n];
    r.inUse = 0;
    if (currentTextWindow == n)
        for (int i = 0; i < kTextWindows; ++i)
            if (textWindows[i].inUse) {
                currentTextWindow = i;
                break;
            }
    if (inputPending == n + 1) inputPending = 0;
    // A closed window prints nothing more: its log is complete, and a
    // window opened under this number later starts a log of its own.
    CloseLog(n);
    const plat::Window w = r.window;
    r.window = {};
    r.windowDc = {};
    r.memoryDc = {};
    r.bitmap.reset();
    r.history = TextHistory{};
    plat::destroyWindow(w);
    CollectSnapEdges();
    return 0;
}

int ORV_SelectTextWindow(int n) {
    if (!validOpen(n)) return 1;
    currentTextWindow = n;
    return 0;
}

void EnsureTextWindow() {
    if (validOpen(currentTextWindow)) {
        plat::setForegroundWindow(textWindows[currentTextWindow].window);
        return;
    }
    const plat::Metrics& m = plat::metrics();
    ORV_OpenTextWindow(0, m.fullScreenWidth() / 2 - 200, m.fullScreenHeight() / 2 - 150, 400, 300);
}

void PushTextColors(int background, int text) {
    if (!validOpen(currentTextWindow)) return;
    TextWindowRecord& r = textWindows[currentTextWindow];
    for (int i = kColourStack - 1; i > 0; --i) {
        r.textColourStack[i] = r.textColourStack[i - 1];
        r.backColourStack[i] = r.backColourStack[i - 1];
    }
    r.textColourStack[0] = r.textColour;
    r.backColourStack[0] = r.backColour;
    SetColours(r, background, text);
}

void PopTextColors() {
    if (!validOpen(currentTextWindow)) return;
    TextWindowRecord& r = textWindows[currentTextWindow];
    const int text = r.textColourStack[0], back = r.backColourStack[0];
    for (int i = 0; i < kColourStack - 1; ++i) {
        r.textColourStack[i] = r.textColourStack[i + 1];
        r.backColourStack[i] = r.backColourStack[i + 1];
    }
    SetColours(r, back, text);
}

namespace {
std::atomic<PrintTap> g_printTap{nullptr};
}

void SetPrintTap(PrintTap tap) {
    g_printTap.store(tap, std::memory_order_release);
}

namespace {
// Adds printed text to window n's history and, when the view shows the
// end, draws it into the bitmap as it comes (no redraw of the view), on the
// window's thread.
void PrintText(int n, const char* text) {
    TextWindowRecord& r = textWindows[n];
    WriteLog(n, text);
    if (auto tap = g_printTap.load(std::memory_order_acquire)) tap(n, text);
    const std::u32string u = plat::decodeUtf8(text);
    TextHistory& h = r.history;
    // A line being typed stays after the output: the view is drawn again.
    const bool draw = h.following && !h.echoing;
    std::u32string run;
    int runX = h.endX;
    auto flush = [&] {
        if (draw && !run.empty())
            plat::textOut(r.memoryDc, runX, r.cursorY, std::u32string_view(run));
        run.clear();
    };
    for (char32_t c : u) {
        if (c == U'\n' || h.lines.back().chars.size() >= kHistoryLineChars) {
            flush();
            StartLine(h);
            if (draw) NewLine(r);
            runX = 0;
            if (c == U'\n') continue;
        }
        const int w = plat::cellWidth(c) * r.charWidth;
        const bool wrapped = h.endX + w > r.clientWidth && h.endX > 0;
        if (wrapped) {
            flush();
            if (draw) NewLine(r);
            runX = 0;
        }
        AppendChar(h, c, r.textColour, r.backColour, w, wrapped);
        run.push_back(c);
    }
    flush();
    if (draw) r.cursorX = h.endX;
    if (TrimHistory(h) || (h.following && !draw)) RedrawText(r);
    if (h.following) {
        plat::invalidate(r.window, nullptr, false);
    } else {
        // Scrolled back the text stays; only the position mark moves.
        const int w = MarkWidth(r);
        const plat::Rect strip = plat::Rect::xywh(r.clientWidth - w, 0, w, r.clientHeight);
        plat::invalidate(r.window, &strip, false);
    }
}
}  // namespace

void ORV_Printf(const char* format, ...) {
    const int n = currentTextWindow;
    if (!validOpen(n) || !format) return;
    char text[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);  // longer output is cut at 4,095 bytes
    va_end(ap);
    if (std::this_thread::get_id() == frame().mainThread) {
        // The main window's dialogues: the window's own thread draws. No
        // pumping here: the main thread's caller serves its own messages.
        plat::sendMessage(textWindows[n].window, kMsgForeignPrint, 0, plat::LParam(text));
        return;
    }
    PrintText(n, text);
    PumpMessages();
}

plat::LResult TextWindowProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp) {
    using plat::Msg;
    const int n = recordOf(w);
    if (n < 0) {
        // Before the record is set up (or after it is gone): paint nothing.
        if (m == Msg::Paint) {
            plat::PaintContext pc = plat::beginPaint(w);
            plat::endPaint(w, pc);
            return 0;
        }
        if (m == Msg::Close) return 0;
        return plat::defaultWindowProc(w, m, wp, lp);
    }
    TextWindowRecord& r = textWindows[n];
    if (m == kMsgForeignPrint) {
        PrintText(n, reinterpret_cast<const char*>(lp));
        return 1;
    }
    if (m == kMsgForeignEdit) return ServeForeignEdit(lp);
    if (HandleWindowGeometry(w, m, lp, false)) return 0;
    switch (m) {
        case Msg::Size: {
            const plat::Point s = plat::paramPoint(lp);
            r.clientWidth = std::max(1, s.x);
            r.clientHeight = std::max(1, s.y);
            const int text = r.textColour, back = r.backColour;
            MakeBitmap(r);
            SetColours(r, back, text);
            r.windowDc = plat::windowDc(w);
            // Every line kept, wrapped at the new width.
            RewrapHistory(r);
            RedrawText(r);
            CollectSnapEdges();
            plat::invalidate(w, nullptr, false);
            return 0;
        }
        case Msg::Paint: {
            plat::PaintContext pc = plat::beginPaint(w);
            if (r.bitmap)
                copyBlock(pc.dc, pc.area.left, pc.area.top, pc.area.width(), pc.area.height(),
                          r.memoryDc, pc.area.left, pc.area.top);
            DrawPositionMark(r, pc.dc, pc.area);
            plat::endPaint(w, pc);
            return 0;
        }
        case Msg::KeyDown:
            OnKey(n, int(wp));
            return 0;
        case Msg::MouseWheel: {
            // Three rows a notch, as most programs scroll.
            const int d = plat::wheelDelta(wp);
            ScrollView(r, d > 0 ? -std::max(1, d * 3 / 120) : std::max(1, -d * 3 / 120));
            return 0;
        }
        case Msg::LButtonDown:
        case Msg::LButtonDblClk: {
            TextHistory& h = r.history;
            const bool had = h.anchor != h.head;
            h.anchor = h.head = PosAt(r, plat::paramPoint(lp));
            h.selecting = true;
            if (m == Msg::LButtonDblClk) {
                // A double click takes the whole line.
                h.anchor.at = 0;
                h.head.at = h.lines[size_t(h.head.line - h.first)].chars.size();
                h.selecting = false;
                plat::setPrimaryText(SelectedText(r));
            }
            if (had || h.anchor != h.head) RedrawText(r);
            return 0;
        }
        case Msg::MouseMove: {
            TextHistory& h = r.history;
            if (!h.selecting || !(wp & plat::kMouseLeft)) return 0;
            const plat::Point p = plat::paramPoint(lp);
            // Dragged above or below the text: the view follows.
            if (p.y < 0)
                ScrollView(r, -1);
            else if (p.y >= ViewRows(r) * r.lineHeight)
                ScrollView(r, 1);
            const TextPos head = PosAt(r, p);
            if (head != h.head) {
                h.head = head;
                RedrawText(r);
            }
            return 0;
        }
        case Msg::LButtonUp: {
            TextHistory& h = r.history;
            if (!h.selecting) return 0;
            h.selecting = false;
            // Offered as terminal windows offer theirs: what a middle click pastes.
            if (h.anchor != h.head) plat::setPrimaryText(SelectedText(r));
            return 0;
        }
        case Msg::Char:
            if (inputPending != 0 && !plat::ctrlHeld()) KeyQueuePut(char32_t(wp));
            return 0;
        case Msg::Command:
            OnCommand(n, plat::commandId(wp));
            return 0;
        case Msg::Close:
            ORV_CloseTextWindow(n);
            return 0;
        case Msg::RButtonDown:
        case Msg::RButtonDblClk:
            // Not while a line is typed, nor while an image tool waits for a click.
            if (inputPending == 0 && toolActive == 0)
                ShowContextMenu(n, plat::clientToScreen(w, plat::paramPoint(lp)));
            return 0;
        default:
            return plat::defaultWindowProc(w, m, wp, lp);
    }
}

namespace {
void InitTextTables() {
    for (auto& r : textWindows) r = TextWindowRecord{};
    currentTextWindow = 0;
    KeyQueueClear();
}
}  // namespace

void InstallTextWindows() {
    FrameHooks& h = frameHooks();
    AddFrameworkClass(
        {"orv_twi", TextWindowProc, plat::kClassOwnDc | plat::kClassDblClks, 0x000000});
    h.closeAllLogs = CloseAllLogs;
    AddTableInitialiser(InitTextTables);
    AddSnapSource([](std::vector<plat::Window>& out) {
        for (const auto& r : textWindows)
            if (r.inUse) out.push_back(r.window);
    });
    AddWindowInfoSection([](WindowInfoOutput& out) {
        PrintColoured(0x00FF00, "[Text Window]\n");
        out.source += "\t// [Text Window]\n";
        for (int k = 0; k < kTextWindows; ++k) {
            const TextWindowRecord& r = textWindows[k];
            if (!r.inUse) continue;
            const plat::Rect wr = plat::windowRect(r.window);
            ORV_Printf(" %d X:%d Y:%d W:%d H:%d\n", k, wr.left, wr.top, r.clientWidth,
                       r.clientHeight);
            char line[512];
            std::snprintf(line, sizeof line, "\tORV_OpenTextWindow(%d,%d,%d,%d,%d);\n", k, wr.left,
                          wr.top, r.clientWidth, r.clientHeight);
            out.source += line;
        }
    });
}
