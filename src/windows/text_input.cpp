// Line input in the current text window: echo at the output cursor, a
// blinking underscore, Backspace over wrapped rows and wide characters,
// recall with Up, paste of the clipboard's first line with Ctrl+V.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "frame/frame.h"
#include "platform/font.h"
#include "windows/text_window.h"

namespace {

// Single producer (the text windows' procedure), single consumer (the
// reader): each index is written by one side only, and a slot is published
// by the release store of the write count after it is filled.
std::array<std::atomic<char32_t>, 256> g_queue;
std::atomic<unsigned> g_written{0}, g_read{0};

// The last line completed with Enter: written by the reader, read by the
// windows' thread when Up is pressed.
std::mutex g_recallMutex;
std::u32string g_recall;

void DrawCursor(TextWindowRecord& r, bool shown) {
    DrawCells(r, r.cursorX, r.cursorY, shown ? U"_" : U" ");
}

void Repaint(TextWindowRecord& r) {
    plat::invalidate(r.window, nullptr, false);
}

}  // namespace

void WakeKeyReader();

void QueueRecall() {
    std::u32string recall;
    {
        std::lock_guard lock(g_recallMutex);
        recall = g_recall;
    }
    for (char32_t c : recall)
        if (!KeyQueuePut(c)) break;
}

void QueuePaste() {
    auto text = plat::clipboardText();
    if (!text) return;
    for (char32_t c : plat::decodeUtf8(*text)) {
        if (c == U'\n' || c == U'\r' || c == 0) break;
        // Pasted control characters (escape sequences, Backspace, form feed)
        // would act as keys or land raw in the log; Tab is typed as a space.
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (control && c != U'\t') continue;
        if (!KeyQueuePut(c)) break;
    }
}

bool KeyQueuePut(char32_t c) {
    const unsigned w = g_written.load(std::memory_order_relaxed);
    if (w - g_read.load(std::memory_order_acquire) >= g_queue.size())
        return false;  // full: dropped
    g_queue[w % g_queue.size()].store(c, std::memory_order_relaxed);
    g_written.store(w + 1, std::memory_order_release);
    WakeKeyReader();
    return true;
}

char32_t KeyQueueTake() {
    const unsigned r = g_read.load(std::memory_order_relaxed);
    if (r == g_written.load(std::memory_order_acquire)) return 0;
    const char32_t c = g_queue[r % g_queue.size()].load(std::memory_order_relaxed);
    g_read.store(r + 1, std::memory_order_release);
    return c;
}

void KeyQueueClear() {
    g_read.store(g_written.load(std::memory_order_acquire), std::memory_order_release);
}

namespace {

// A line being typed into text window n: the characters so far, the
// cursor's blink phase. The window's record keeps a copy of the line and
// the x at which each wrapped row wrapped, to draw it again.
struct LineEdit {
    int n = 0;
    std::u32string line;
    bool shown = true;
};

enum class EditOp : int { Begin, Key, Cursor, Enter, Leave };

struct EditCall {
    LineEdit* edit;
    EditOp op;
    char32_t c;
    std::string text;  // Enter: the line as given to the reader (for the log)
};

// One step of the line's echo, on the window's own thread: a key (Backspace
// or a character) with the cursor after it, the cursor alone (blinking),
// the line entered, or the input left. False when the window has closed.
bool Edit(EditCall& call) {
    LineEdit& e = *call.edit;
    if (!textWindows[e.n].inUse) return false;
    TextWindowRecord& r = textWindows[e.n];
    TextHistory& h = r.history;
    std::vector<int>& wrapX = h.echoWrapX;
    const int cw = r.charWidth;
    h.cursorShown = e.shown;
    switch (call.op) {
        case EditOp::Begin:
            h.echoing = true;
            h.echo.clear();
            wrapX.clear();
            // A question asked is shown: back to the end if scrolled back.
            if (!ShowEnd(r)) DrawCursor(r, e.shown);
            break;
        case EditOp::Key: {
            ShowEnd(r);  // typing shows where it goes
            const char32_t c = call.c;
            if (c == 8) {
                if (e.line.empty()) break;
                DrawCells(r, r.cursorX, r.cursorY, U" ");
                const int w = plat::cellWidth(e.line.back());
                e.line.pop_back();
                if (!wrapX.empty() && r.cursorX == 0) {
                    r.cursorX = wrapX.back();
                    wrapX.pop_back();
                    r.cursorY -= r.lineHeight;
                } else {
                    r.cursorX -= w * cw;
                }
                if (w == 2) {
                    DrawCells(r, r.cursorX, r.cursorY, U"\u3000");
                    if (!wrapX.empty() && r.cursorX == 0 && wrapX.back() >= r.clientWidth) {
                        r.cursorX = wrapX.back() - 2 * cw;
                        wrapX.pop_back();
                        r.cursorY -= r.lineHeight;
                    }
                }
            } else if (c != 0 && e.line.size() < 255) {
                const int w = plat::cellWidth(c);
                if (w == 2 && r.cursorX > r.clientWidth - 2 * cw) {
                    // A wide character that does not fit starts the next row.
                    DrawCells(r, r.cursorX, r.cursorY, U" ");
                    wrapX.push_back(r.cursorX + 2 * cw);
                    r.cursorX = 0;
                    r.cursorY += r.lineHeight;
                    if (ScrollIfNeeded(r)) Repaint(r);
                }
                DrawCells(r, r.cursorX, r.cursorY, std::u32string(1, c));
                if (r.cursorX + w * cw > r.clientWidth - cw) {
                    wrapX.push_back(r.cursorX);
                    r.cursorX = 0;
                    r.cursorY += r.lineHeight;
                    if (ScrollIfNeeded(r)) Repaint(r);
                } else {
                    r.cursorX += w * cw;
                }
                e.line.push_back(c);
            }
            h.echo = e.line;
            DrawCursor(r, e.shown);
            break;
        }
        case EditOp::Cursor:
            // Not over the history when scrolled back.
            if (h.following) DrawCursor(r, e.shown);
            break;
        case EditOp::Enter:
        case EditOp::Leave:
            // The line joins the history (a line left stays as typed, as
            // it was shown); the view is drawn again from it.
            h.echoing = false;
            h.echo.clear();
            wrapX.clear();
            AddToHistory(r, call.op == EditOp::Enter ? plat::decodeUtf8(call.text + "\n") : e.line);
            if (h.following) RedrawText(r);
            Repaint(r);
            if (call.op == EditOp::Enter) WriteLog(e.n, (call.text + "\n").c_str());
            break;
    }
    return true;
}

// Reader and window on different threads (the main window's dialogues read
// from a window of the worker's): the window's thread draws, the reader
// waits for it. A window gone, or a thread ended, answers false.
bool RunEdit(LineEdit& e, bool foreign, EditOp op, char32_t c = 0, std::string text = {}) {
    EditCall call{&e, op, c, std::move(text)};
    if (!foreign) return Edit(call);
    const plat::Window w = textWindows[e.n].window;
    return plat::sendMessage(w, kMsgForeignEdit, 0, plat::LParam(&call)) != 0;
}

// Wakes the reader when a key is queued: it sleeps in its own message
// wait, which the window's thread does not otherwise reach.
std::mutex g_readerMutex;
std::function<void()> g_readerWaker;

}  // namespace

plat::LResult ServeForeignEdit(plat::LParam lp) {
    return Edit(*reinterpret_cast<EditCall*>(lp)) ? 1 : 0;
}

void WakeKeyReader() {
    std::lock_guard lock(g_readerMutex);
    if (g_readerWaker) g_readerWaker();
}

void ORV_InputText(char* buffer) {
    const int n = currentTextWindow;
    if (n < 0 || n >= kTextWindows || !textWindows[n].inUse || !buffer) return;
    // The main thread never owns a text window: there, every echo is drawn
    // by the window's own thread.
    const bool foreign = std::this_thread::get_id() == frame().mainThread;
    plat::setForegroundWindow(textWindows[n].window);
    buffer[0] = 0;
    SetStatusText("Input text");
    {
        std::lock_guard lock(g_readerMutex);
        g_readerWaker = plat::threadWaker();
    }
    int blinkTime = MillisecondClock();
    LineEdit e;
    e.n = n;
    bool alive = RunEdit(e, foreign, EditOp::Begin);
    inputPending = n + 1;
    bool entered = false;
    while (alive) {
        // Messages are taken a few at a time and only once the queue is
        // empty: a burst of typing or a long paste then never overflows it.
        char32_t c = KeyQueueTake();
        if (c == 0) {
            for (int i = 0; i < 16 && plat::pumpOne(true) == plat::PumpStep::Served; ++i) {
            }
            c = KeyQueueTake();
        }
        if (c == U'\t') c = U' ';
        // Closed, or cancelled by Exit.
        if (inputPending == 0 || (!foreign && !textWindows[n].inUse)) break;
        if (c == U'\r' || c == U'\n') {
            entered = true;
            break;
        }
        if (c != 0) alive = RunEdit(e, foreign, EditOp::Key, c);
        const int now = MillisecondClock();
        if (alive && unsigned(now - blinkTime) > 200u) {
            e.shown = !e.shown;
            alive = RunEdit(e, foreign, EditOp::Cursor);
            blinkTime = now;
        }
        // Sleep until something arrives or the cursor blinks next.
        if (c == 0) plat::waitMessage(std::max(1, 200 - int(unsigned(now - blinkTime))));
    }
    {
        std::lock_guard lock(g_readerMutex);
        g_readerWaker = nullptr;
    }
    if (entered) {
        inputPending = 0;
        {
            std::lock_guard lock(g_recallMutex);
            g_recall = e.line;
        }
        std::string out = plat::encodeUtf8(e.line);
        // Whole characters within the caller's 256 bytes.
        while (out.size() > 255) {
            e.line.pop_back();
            out = plat::encodeUtf8(e.line);
        }
        std::memcpy(buffer, out.c_str(), out.size() + 1);
        RunEdit(e, foreign, EditOp::Enter, 0, out);
    } else {
        if (inputPending == n + 1) inputPending = 0;
        if (alive) RunEdit(e, foreign, EditOp::Leave);
    }
    ShowNormalStatus();
}
