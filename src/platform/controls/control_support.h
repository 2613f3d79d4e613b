// What the controls share: notifying the parent, multi-line text.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/controls/control_geometry.h"
#include "platform/controls/controls.h"
#include "platform/message_queue.h"
#include "platform/painting.h"

namespace plat::detail {

// The control's state, made on first use. A window already gone gets a
// scratch state, so a late message does no harm.
template <class T>
T& controlState(Window w) {
    if (T* s = windowState<T>(w)) return *s;
    setWindowState(w, std::make_unique<T>());
    if (T* s = windowState<T>(w)) return *s;
    thread_local T scratch;
    scratch = T{};
    return scratch;
}

inline void notifyParent(Window w, int code) {
    if (const Window parent = parentOf(w))
        sendMessage(parent, Msg::Command, commandParam(controlId(w), code), LParam(w.id));
}

// Letters typed into a list: those that follow each other within a second
// make one search (geom::listTypeAhead); moving by other means ends it.
struct TypeAhead {
    static constexpr auto kPause = std::chrono::milliseconds(1000);
    std::u32string typed;
    std::chrono::steady_clock::time_point last;

    // The row `ch` leads to, or -1.
    int row(char32_t ch, int selection, const std::vector<std::u32string>& texts) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last > kPause) typed.clear();
        last = now;
        typed.push_back(ch);
        return geom::listTypeAhead(texts, typed, selection);
    }
    void reset() { typed.clear(); }
};

// The keyboard focus where no row is chosen: a dotted frame of `color` on
// the inside of `r`.
inline void dottedFrame(Dc& dc, const Rect& r, uint32_t color) {
    for (int x = r.left; x < r.right; x += 2) {
        fillRect(dc, {x, r.top, x + 1, r.top + 1}, color);
        fillRect(dc, {x, r.bottom - 1, x + 1, r.bottom}, color);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        fillRect(dc, {r.left, y, r.left + 1, y + 1}, color);
        fillRect(dc, {r.right - 1, y, r.right, y + 1}, color);
    }
}

// The lines of a text broken at line feeds (a final empty line is dropped).
inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur.push_back(c);
        }
    }
    if (!cur.empty() || lines.empty()) lines.push_back(cur);
    return lines;
}

// What a focusable control does with a message it does not handle itself:
// keys go to the window around it, a focus change repaints it.
inline LResult controlDefault(Window w, Msg m, WParam wp, LParam lp) {
    switch (m) {
        case Msg::KeyDown:
            if (const Window parent = parentOf(w)) return sendMessage(parent, m, wp, lp);
            return 0;
        case Msg::SetFocus:
        case Msg::KillFocus:
            invalidate(w);
            return 0;
        default:
            return defaultWindowProc(w, m, wp, lp);
    }
}

void registerStaticText();
void registerPushButton();
void registerCheckBox();
void registerSlider();
void registerEditField();
void registerListBox();
void registerSimpleList();

}  // namespace plat::detail
