// GUI requests: the main thread asks the worker to make or fill a window
// of the worker's. The poster publishes the record and then sleeps in its
// own message wait, serving its messages (Exit among them), until the
// worker, which wakes it, has carried the request out. When the worker has
// ended meanwhile (Exit), nobody will take the request: it is withdrawn
// and the poster returns kRequestNotTaken instead of waiting for ever.
#include <functional>
#include <mutex>

#include "frame/frame.h"
#include "platform/system.h"

namespace {

std::mutex g_posterMutex;
std::function<void()> g_posterWaker;  // the thread whose request is pending
// A request of this thread waits: one posted from inside that wait (a
// message served meanwhile) would overwrite the pending record.
thread_local bool t_posting = false;
// The longest sleep between looks: what a lost wake costs at most.
constexpr int kWaitBoundMs = 100;

void WakePoster() {
    std::lock_guard lock(g_posterMutex);
    if (g_posterWaker) g_posterWaker();
}

// Serves the calling thread's messages until `ready` holds; false when the
// worker has ended first. A quit message is put back for the thread's
// message loop, and the wait goes on without serving more.
template <class Ready>
bool WaitServing(const Ready& ready) {
    bool serving = true;
    for (;;) {
        if (ready()) return true;
        if (!WorkerThreadActive()) return ready();
        plat::Message m;
        while (serving && plat::peekMessage(m, true)) {
            if (m.msg == plat::Msg::Quit) {
                plat::postQuitMessage(int(m.wParam));
                serving = false;
                break;
            }
            plat::dispatchMessage(m);
        }
        if (ready()) return true;
        if (!WorkerThreadActive()) return ready();
        plat::waitMessage(kWaitBoundMs);
    }
}

// No worker will take the pending request: the record is cleared, a
// handed-over bitmap deleted.
void Withdraw(GuiRequest& r) {
    r.bitmap.reset();
    r.done.store(1, std::memory_order_release);
    r.code.store(0, std::memory_order_release);
}

struct PostingScope {
    PostingScope() {
        t_posting = true;
        std::lock_guard lock(g_posterMutex);
        g_posterWaker = plat::threadWaker();
    }
    ~PostingScope() { t_posting = false; }
};

// Posts a request: `fill` writes its parameters. Returns the record's result
// for waiting requests, 0 for the draw request, kRequestNotTaken when it
// was not carried out.
template <class Fill>
int Post(int code, bool waits, const Fill& fill) {
    GuiRequest& r = guiRequest();
    if (OnWorkerThread() || t_posting) return kRequestNotTaken;
    PostingScope scope;
    // An earlier request is taken first.
    if (!WaitServing([&] { return r.code.load(std::memory_order_acquire) == 0; })) {
        Withdraw(r);
        return kRequestNotTaken;
    }
    fill(r);
    if (waits) r.done.store(0, std::memory_order_relaxed);
    r.code.store(code, std::memory_order_release);
    WakeWorker();
    if (!waits) return 0;
    if (!WaitServing([&] { return r.done.load(std::memory_order_acquire) == 1; })) {
        Withdraw(r);
        return kRequestNotTaken;
    }
    return r.result;
}

}  // namespace

GuiRequest& guiRequest() {
    static GuiRequest r;
    return r;
}

void ExecuteGuiRequest() {
    GuiRequest& r = guiRequest();
    if (r.code.load(std::memory_order_acquire) == 0) return;
    if (frameHooks().executeGuiRequest) frameHooks().executeGuiRequest(r);
    r.bitmap.reset();  // one the executor did not take
    r.done.store(1, std::memory_order_release);
    r.code.store(0, std::memory_order_release);
    WakePoster();
}

int RequestCreateImage(int n, const char* title, int width, int height, int bits) {
    return Post(kRequestCreateImage, true, [&](GuiRequest& r) {
        r.n = n;
        r.title = title;
        r.width = width;
        r.height = height;
        r.bits = bits;
        r.x = r.y = -1;
        r.zoom = 100;
    });
}

void RequestDrawImage(int n) {
    Post(kRequestDrawImage, false, [&](GuiRequest& r) { r.n = n; });
}

int RequestLoadImageFile(int n, const char* path) {
    return Post(kRequestLoadImageFile, true, [&](GuiRequest& r) {
        r.n = n;
        r.path = path;
        r.x = r.y = 0;
    });
}

void RequestPasteBitmap(std::unique_ptr<plat::Surface> bitmap) {
    Post(kRequestPasteBitmap, true, [&](GuiRequest& r) { r.bitmap = std::move(bitmap); });
}

void RequestOpenTextWindow(int n) {
    if (frameHooks().textWindowToFront && frameHooks().textWindowToFront(n)) return;
    Post(kRequestOpenTextWindow, true, [&](GuiRequest& r) {
        r.n = n;
        r.x = r.y = r.width = r.height = -1;
    });
}

void RequestOpenInputBox(int items) {
    Post(kRequestOpenInputBox, true, [&](GuiRequest& r) {
        r.n = items;
        r.x = r.y = 0;
    });
}

void RequestOpenButtonBox(int columns, int rows) {
    Post(kRequestOpenButtonBox, true, [&](GuiRequest& r) {
        r.width = columns;
        r.height = rows;
        r.x = r.y = 0;
    });
}
