// A thread that owns windows and pumps them (with the dialog keys), so a
// test can drive them from outside as a user would: inject input, settle,
// look. `run` executes code on that thread and waits for it.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "platform/headless/headless_backend.h"
#include "platform/ui.h"

namespace testing_support {

class UiThread {
  public:
    explicit UiThread(std::function<void()> build) {
        std::atomic<bool> ready{false};
        thread_ = std::thread([this, &ready, build = std::move(build)] {
            plat::registerClass("test_call", callProc, 0, 0);
            plat::CreateParams p;
            p.className = "test_call";
            p.style = 0;  // hidden
            p.width = p.height = 1;
            caller_ = plat::createWindow(p);
            if (build) build();
            ready = true;
            plat::Message m;
            while (!stop_) {
                while (!stop_ && plat::peekMessage(m, true)) {
                    if (m.msg == plat::Msg::Quit) continue;
                    if (!plat::isDialogMessage(m)) plat::dispatchMessage(m);
                }
                plat::waitMessage(20);
            }
            plat::endThread();
        });
        while (!ready) std::this_thread::yield();
    }
    ~UiThread() {
        stop_ = true;
        plat::postMessage(caller_, plat::Msg::User);
        thread_.join();
    }
    // The value of `f` computed on the UI thread.
    template <class F>
    auto get(F f) {
        decltype(f()) v{};
        run([&] { v = f(); });
        return v;
    }
    // Runs `f` on the UI thread (between its messages) and returns after it.
    void run(const std::function<void()>& f) {
        plat::sendMessage(caller_, plat::Msg::User, 1, plat::LParam(&f));
    }

  private:
    static plat::LResult callProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp) {
        if (m == plat::Msg::User && wp == 1) {
            (*reinterpret_cast<const std::function<void()>*>(lp))();
            return 0;
        }
        return plat::defaultWindowProc(w, m, wp, lp);
    }
    std::thread thread_;
    std::atomic<bool> stop_{false};
    plat::Window caller_;
};

}  // namespace testing_support
