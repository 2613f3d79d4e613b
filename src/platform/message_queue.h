// Per-thread message queues: post from any thread, send on the same thread
// or across threads (the sender blocks, serving sends aimed at itself),
// peek / get / dispatch, paint messages when a queue is otherwise empty.
//
// Threads: a window's procedure runs only on the thread that created it,
// inside sendMessage (same thread), dispatchMessage, or while that thread
// waits in sendMessage to another thread. Any thread may post.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/messages.h"
#include "platform/window.h"

namespace plat {

struct Message {
    Window window;
    Msg msg = Msg::None;
    WParam wParam = 0;
    LParam lParam = 0;
    // Input messages carry the Ctrl and Shift state at the time of the event.
    enum : uint8_t { kFromInput = 1, kCtrl = 2, kShift = 4 };
    uint8_t keyState = 0;
};

bool postMessage(Window w, Msg m, WParam wp = 0, LParam lp = 0);
LResult sendMessage(Window w, Msg m, WParam wp = 0, LParam lp = 0);
void postQuitMessage(int exitCode);
// Takes the next message for the calling thread (sent messages are handled
// inside first). peekMessage returns false at once when there is none;
// getMessage waits and returns false for the quit message.
bool peekMessage(Message& out, bool remove = true);
bool getMessage(Message& out);
LResult dispatchMessage(const Message& m);
// Waits until a message may be there, the thread's waker was called, or
// the timeout in ms passes.
void waitMessage(int timeoutMs);
// Makes the calling thread's waitMessage return; callable from any thread,
// for as long as the program runs (a no-op once the thread is gone).
std::function<void()> threadWaker();

// A modal loop: serves the calling thread's messages until `done` is set or
// `w` is gone. A quit message ends it and is posted again for the caller.
// Messages go through the dialog keyboard handling first.
void runModalLoop(Window w, const bool& done);

// Ends the calling thread's use of the window manager: its remaining
// windows are destroyed without their procedures being called.
void endThread();

}  // namespace plat
