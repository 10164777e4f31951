// sleepFor: suspends the awaiting coroutine for a while, resuming from the event loop.
#pragma once

#include "platform/async/resumer.h"

#include <QTimer>

#include <chrono>

namespace korvanta::platform::async {

class SleepAwaiter {
public:
    explicit SleepAwaiter(std::chrono::milliseconds delay) noexcept : delay_(delay) {}
    SleepAwaiter(const SleepAwaiter&) = delete;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept {}

private:
    detail::Resumer resumer_;
    QTimer timer_; // declared after the resumer so it stops before the receiver goes
    std::chrono::milliseconds delay_;
};

// co_await sleepFor(0ms) yields one turn of the event loop.
inline SleepAwaiter sleepFor(std::chrono::milliseconds delay) {
    return SleepAwaiter(delay);
}

} // namespace korvanta::platform::async

namespace korvanta {
using platform::async::sleepFor;
} // namespace korvanta
