// What the controls share: notifying the parent, multi-line text.
#pragma once

#include <string>
#include <vector>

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
