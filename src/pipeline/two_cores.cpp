/*
 * Splits a range of work between the calling thread and one helper thread that lives for the rest
 * of the process. The helper sleeps on a condition variable until Start hands it a pointer to a
 * job. It runs the job outside the lock, then clears the pointer and notifies, which is what Wait
 * waits for. An atomic busy flag lets one splitting caller in at a time: TryTake must succeed
 * before Start, and Give must follow Wait, or every later caller runs its work alone.
 */
#include "pipeline/two_cores.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class Helper {
  public:
    Helper() : thread_([this] { Loop(); }) {}
    ~Helper() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // One caller at a time; the others (a nested call too) do their work alone.
    bool TryTake() { return !busy_.exchange(true, std::memory_order_acquire); }
    void Give() { busy_.store(false, std::memory_order_release); }

    void Start(const std::function<void()>* job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = job;
        }
        wake_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return job_ == nullptr; });
    }

  private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // The quit check comes before the job, so the destructor can end this loop once no job
            // is pending.
            wake_.wait(lock, [this] { return quit_ || job_ != nullptr; });
            if (quit_) return;
            lock.unlock();
            (*job_)();
            lock.lock();
            job_ = nullptr;
            wake_.notify_all();
        }
    }

    std::atomic<bool> busy_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    const std::function<void()>* job_ = nullptr;
    bool quit_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace

void SplitOverTwoCores(int count, int grain, const std::function<void(int, int)>& work) {
    grain = grain < 1 ? 1 : grain;
    static const bool twoCores = std::thread::hardware_concurrency() > 1;
    if (!twoCores || count < 2 * grain) {
        work(0, count);
        return;
    }
    static Helper helper;
    if (!helper.TryTake()) {
        work(0, count);
        return;
    }
    // Example: count 10 and grain 3 give (5 + 2) / 3 * 3 = 6, so this thread takes [0, 6) and the
    // helper [6, 10). Because count is at least 2 * grain, split never passes count.
    const int split = (count / 2 + grain - 1) / grain * grain;
    const std::function<void()> second = [&] { work(split, count); };
    helper.Start(&second);
    work(0, split);
    helper.Wait();
    helper.Give();
}
