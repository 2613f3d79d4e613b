// Per-thread message queues: post from any thread, send on the same thread
// or across threads (the sender blocks, serving sends aimed at itself),
// peek / get / dispatch, paint messages when a queue is otherwise empty.
#include "platform/message_queue.h"

#include <algorithm>

#include "platform/dialog.h"
#include "platform/internal.h"
#include "platform/painting.h"

namespace plat {

using namespace detail;

namespace detail {

namespace {
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (queue) endThread();
    }
};
thread_local QueueHolder tlsQueue;
}  // namespace

std::shared_ptr<ThreadQueue> currentQueue() {
    if (!tlsQueue.queue) {
        tlsQueue.queue = std::make_shared<ThreadQueue>();
        tlsQueue.queue->thread = std::this_thread::get_id();
        // Callers may hold the window manager's lock: the list has its own.
        std::lock_guard lock(state().queuesMutex);
        auto& qs = state().queues;
        std::erase_if(qs, [](const std::weak_ptr<ThreadQueue>& w) { return w.expired(); });
        qs.push_back(tlsQueue.queue);
    }
    return tlsQueue.queue;
}

}  // namespace detail

namespace {

// Runs the sends queued for this thread. Called without the mutex.
bool serveSent(const std::shared_ptr<ThreadQueue>& q) {
    bool any = false;
    for (;;) {
        std::shared_ptr<SentMessage> sm;
        {
            std::lock_guard lock(state().mutex);
            if (q->sent.empty()) break;
            sm = q->sent.front();
            q->sent.pop_front();
        }
        const Message& m = sm->message;
        const LResult r = callProc(m.window.id, m.msg, m.wParam, m.lParam);
        {
            std::lock_guard lock(state().mutex);
            sm->result = r;
            sm->done = true;
            if (sm->sender) sm->sender->wake();
        }
        any = true;
    }
    return any;
}

// A window of this thread that needs painting, parents first (mutex held).
uint32_t pendingPaint(const std::shared_ptr<ThreadQueue>& q) {
    for (uint32_t id : state().creationOrder) {
        WindowObj* w = find(id);
        if (w && w->queue == q && w->created && !w->invalid.empty()) {
            // Hidden windows and children of hidden windows do not paint.
            bool shown = true;
            for (WindowObj* a = w; a; a = (a->style & kChild) ? find(a->parent) : nullptr)
                shown = shown && a->visible;
            if (shown) return id;
        }
    }
    return 0;
}

bool anyWork(const std::shared_ptr<ThreadQueue>& q) {
    if (!q->posted.empty() || !q->sent.empty() || pendingPaint(q) != 0) return true;
    for (auto& [id, w] : state().windows)
        if (w->queue == q && !w->destroying && !(w->style & kChild) &&
            (!w->dirty.empty() || w->frameDirty))
            return true;
    return false;
}

}  // namespace

bool postMessage(Window w, Msg m, WParam wp, LParam lp) {
    std::lock_guard lock(state().mutex);
    WindowObj* o = find(w.id);
    if (!o || !o->queue || !o->queue->alive) return false;
    auto& posted = o->queue->posted;
    // Pointer moves pile up while a thread is busy: keep only the newest.
    if ((m == Msg::MouseMove || m == Msg::CaptureMove || m == Msg::NcMouseMove) &&
        !posted.empty() && posted.back().msg == m && posted.back().window == w) {
        posted.back().wParam = wp;
        posted.back().lParam = lp;
    } else {
        posted.push_back(Message{w, m, wp, lp});
    }
    o->queue->wake();
    return true;
}

void postQuitMessage(int code) {
    auto q = currentQueue();
    std::lock_guard lock(state().mutex);
    q->posted.push_back(Message{Window{}, Msg::Quit, WParam(code), 0});
    q->wake();
}

LResult sendMessage(Window w, Msg m, WParam wp, LParam lp) {
    auto self = currentQueue();
    std::shared_ptr<SentMessage> sm;
    {
        std::lock_guard lock(state().mutex);
        WindowObj* o = find(w.id);
        if (!o) return 0;
        if (o->queue != self) {
            if (!o->queue->alive) return 0;
            sm = std::make_shared<SentMessage>();
            sm->message = Message{w, m, wp, lp};
            sm->sender = self;
            o->queue->sent.push_back(sm);
            o->queue->wake();
        }
    }
    if (!sm) return callProc(w.id, m, wp, lp);
    for (;;) {
        serveSent(self);
        std::unique_lock lock(state().mutex);
        if (sm->done) return sm->result;
        self->cv.wait(lock, [&] { return sm->done || !self->sent.empty(); });
        if (sm->done) return sm->result;
    }
}

bool peekMessage(Message& out, bool remove) {
    auto q = currentQueue();
    q->handling.store(false, std::memory_order_release);
    if (!q->maybeWork.exchange(false, std::memory_order_acq_rel)) return false;
    serveSent(q);
    {
        std::lock_guard lock(state().mutex);
        if (!q->posted.empty()) {
            out = q->posted.front();
            // Keys typed ahead go where the focus is when they are taken, as
            // the user expects after a click that moves it inside a window.
            if ((out.keyState & Message::kFromInput) &&
                (out.msg == Msg::KeyDown || out.msg == Msg::KeyUp || out.msg == Msg::Char)) {
                WindowObj* f = find(state().focus);
                WindowObj* to = find(out.window.id);
                if (f && to && f->queue == q && topLevelOf(f) == topLevelOf(to))
                    out.window = Window{f->id};
            }
            if (remove) {
                q->posted.pop_front();
                q->handling.store(true, std::memory_order_release);
                if (out.keyState & Message::kFromInput) detail::threadKeyState() = out.keyState;
            }
            q->maybeWork.store(true, std::memory_order_release);
            return true;
        }
        if (uint32_t id = pendingPaint(q)) {
            out = Message{Window{id}, Msg::Paint, 0, 0};
            if (remove) q->handling.store(true, std::memory_order_release);
            q->maybeWork.store(true, std::memory_order_release);
            return true;
        }
    }
    presentDirty();
    return false;
}

bool getMessage(Message& out) {
    auto q = currentQueue();
    for (;;) {
        if (peekMessage(out, true)) return out.msg != Msg::Quit;
        std::unique_lock lock(state().mutex);
        q->cv.wait(lock, [&] { return q->nudged || anyWork(q); });
        q->nudged = false;
    }
}

void waitMessage(int timeoutMs) {
    auto q = currentQueue();
    std::unique_lock lock(state().mutex);
    q->cv.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                   [&] { return q->nudged || anyWork(q); });
    q->nudged = false;
}

std::function<void()> threadWaker() {
    std::weak_ptr<ThreadQueue> weak = currentQueue();
    return [weak] {
        auto q = weak.lock();
        if (!q) return;
        std::lock_guard lock(state().mutex);
        q->nudged = true;
        q->wake();
    };
}

LResult dispatchMessage(const Message& m) {
    if (!m.window || m.msg == Msg::Quit) return 0;
    const LResult r = callProc(m.window.id, m.msg, m.wParam, m.lParam);
    if (m.msg == Msg::Paint) {
        // A procedure that did not paint still validates, or the paint
        // message would come back at once.
        validate(m.window);
        presentDirty();
    }
    return r;
}

void runModalLoop(Window w, const bool& done) {
    while (!done && isWindow(w)) {
        const PumpStep step = pumpOne(true);
        if (step == PumpStep::Quit) return;
        if (step == PumpStep::Empty) waitMessage(50);
    }
}

// `ready` is also asked with the window manager's lock held: it may take
// locks of its own, never this one.
bool detail::waitForReply(const std::function<bool()>& ready, int timeoutMs) {
    auto q = currentQueue();
    const long long end = nowMs() + std::max(0, timeoutMs);
    for (;;) {
        if (ready()) return true;
        serveSent(q);
        // Keep the caller's windows painted while it waits.
        for (;;) {
            uint32_t id;
            {
                std::lock_guard lock(state().mutex);
                id = pendingPaint(q);
            }
            if (!id) break;
            callProc(id, Msg::Paint, 0, 0);
            validate(Window{id});
        }
        presentDirty();
        if (ready()) return true;
        const long long left = end - nowMs();
        if (left <= 0) return false;
        std::unique_lock lock(state().mutex);
        q->cv.wait_for(lock, std::chrono::milliseconds(std::min(left, 20LL)),
                       [&] { return !q->sent.empty() || pendingPaint(q) != 0 || ready(); });
    }
}

bool detail::allQueuesIdle() {
    std::lock_guard lock(state().mutex);
    std::lock_guard listLock(state().queuesMutex);
    for (auto& weak : state().queues) {
        auto q = weak.lock();
        if (!q || !q->alive) continue;
        if (q->handling.load(std::memory_order_acquire) || anyWork(q)) return false;
    }
    return true;
}

void endThread() {
    auto q = tlsQueue.queue;
    if (!q) return;
    std::vector<uint32_t> mine;
    {
        std::lock_guard lock(state().mutex);
        q->alive = false;
        for (auto& [id, w] : state().windows)
            if (w->queue == q && !(w->style & kChild)) mine.push_back(id);
        for (auto& sm : q->sent) {
            sm->done = true;
            if (sm->sender) sm->sender->wake();
        }
        q->sent.clear();
    }
    // Windows left by an ending thread go without their procedures.
    std::lock_guard lock(state().mutex);
    std::vector<uint32_t> tree;
    for (uint32_t id : mine) collectTree(id, tree);
    removeWindows(tree);
    tlsQueue.queue.reset();
}

}  // namespace plat
