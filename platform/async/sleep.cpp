/*
 * Arms a single-shot precise timer that finishes the Resumer; a zero or negative delay finishes at
 * once, yet still resumes only from the event loop.
 */
#include "platform/async/sleep.h"

namespace korvanta::platform::async {

void SleepAwaiter::await_suspend(std::coroutine_handle<> waiting) {
    resumer_.suspend(waiting);
    if (delay_.count() <= 0) {
        resumer_.finish();
        return;
    }
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    resumer_.connect(&timer_, &QTimer::timeout, [this] { resumer_.finish(); });
    timer_.start(delay_);
}

} // namespace korvanta::platform::async
