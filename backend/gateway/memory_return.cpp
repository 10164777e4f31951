#include "backend/gateway/memory_return.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvanta::gateway {

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a body whose count was just given back to be freed too (its last copy goes a
// moment later, on another thread); short enough to follow a burst closely.
constexpr auto kDelay = std::chrono::milliseconds(200);
// A trim walks the whole heap: at most this often, however many bursts end.
constexpr auto kInterval = std::chrono::seconds(1);

class HeapReturner {
public:
    void request() {
        std::lock_guard lock(mutex_);
        if (wanted_) return;
        wanted_ = true;
        if (!started_) {
            started_ = true;
            std::thread([this] { run(); }).detach();
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return wanted_; });
            const Clock::time_point due = std::max(Clock::now() + kDelay, last_ + kInterval);
            // Calls meanwhile find wanted_ set and are covered by this trim.
            while (Clock::now() < due) wake_.wait_until(lock, due);
            wanted_ = false;
            lock.unlock();
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
            lock.lock();
            last_ = Clock::now();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool started_ = false;
    Clock::time_point last_{};
};

}  // namespace

void returnFreedMemory() {
    // The heap is the process's own, one for every server in it: so is what returns its memory.
    // Never destroyed, so a late call while the process exits still finds it.
    static HeapReturner* const returner = new HeapReturner;
    returner->request();
}

}  // namespace korvanta::gateway
