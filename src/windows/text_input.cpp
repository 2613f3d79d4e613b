// Line input in the current text window: echo at the output cursor, a
// blinking underscore, Backspace over wrapped rows and wide characters,
// recall with Up, paste of the clipboard's first line with Ctrl+V.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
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

void ORV_InputText(char* buffer) {
    const int n = currentTextWindow;
    if (n < 0 || n >= kTextWindows || !textWindows[n].inUse || !buffer) return;
    TextWindowRecord& r = textWindows[n];
    plat::setForegroundWindow(r.window);
    buffer[0] = 0;
    SetStatusText("Input text");
    int blinkTime = MillisecondClock();
    bool shown = true, redraw = true;
    std::u32string line;
    std::vector<int> wrapX;  // per wrapped row: the x it wrapped at
    inputPending = n + 1;
    bool entered = false;
    for (;;) {
        // Messages are taken a few at a time and only once the queue is
        // empty: a burst of typing or a long paste then never overflows it.
        char32_t c = KeyQueueTake();
        if (c == 0) {
            plat::Message msg;
            for (int i = 0; i < 16 && plat::peekMessage(msg, true); ++i) {
                if (msg.msg == plat::Msg::Quit) {
                    plat::postQuitMessage(int(msg.wParam));
                    break;
                }
                if (!plat::isDialogMessage(msg)) plat::dispatchMessage(msg);
            }
            c = KeyQueueTake();
        }
        if (c == U'\t') c = U' ';
        if (inputPending == 0 || !r.inUse) break;  // closed, or cancelled by Exit
        if (c == U'\r' || c == U'\n') {
            entered = true;
            break;
        }
        const int cw = r.charWidth;
        if (c == 8) {
            if (!line.empty()) {
                DrawCells(r, r.cursorX, r.cursorY, U" ");
                const int w = plat::cellWidth(line.back());
                line.pop_back();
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
                redraw = true;
            }
        } else if (c != 0 && line.size() < 255) {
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
            line.push_back(c);
            DrawCursor(r, shown);
            redraw = false;
        }
        if (redraw) {
            DrawCursor(r, shown);
            redraw = false;
        }
        const int now = MillisecondClock();
        if (unsigned(now - blinkTime) > 200u) {
            shown = !shown;
            redraw = true;
            blinkTime = now;
        }
        // Sleep until something arrives or the cursor blinks next.
        if (c == 0) plat::waitMessage(std::max(1, 200 - int(unsigned(now - blinkTime))));
    }
    if (entered) {
        inputPending = 0;
        DrawCells(r, r.cursorX, r.cursorY, U" ");
        r.cursorX = 0;
        r.cursorY += r.lineHeight;
        if (ScrollIfNeeded(r)) Repaint(r);
        {
            std::lock_guard lock(g_recallMutex);
            g_recall = line;
        }
        std::string out = plat::encodeUtf8(line);
        // Whole characters within the caller's 256 bytes.
        while (out.size() > 255) {
            line.pop_back();
            out = plat::encodeUtf8(line);
        }
        std::memcpy(buffer, out.c_str(), out.size() + 1);
        WriteLog(n, (out + "\n").c_str());
    } else if (r.inUse) {
        DrawCells(r, r.cursorX, r.cursorY, U" ");
    }
    ShowNormalStatus();
}
