// waitFor: runs the event loop until a task ends and answers its result (or rethrows its
// exception). For tests and tools only; application code never blocks on a task.
#pragma once

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/core/exception.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>

namespace korvanta::platform::async {

namespace detail {

template <typename T>
struct WaitState {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <typename T>
Task<void> runForWait(Task<T> task, WaitState<T>* state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value.emplace(true);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop) {
        state->loop->quit();
    }
}

} // namespace detail

// A task still running after the timeout is destroyed (cancelled) and StateError is thrown,
// so a hanging test fails quickly instead of running into the test timeout.
template <typename T>
T waitFor(Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    detail::WaitState<T> state;
    QEventLoop loop;
    state.loop = &loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    TaskScope scope; // declared last: destroyed (cancelling the task) before the state goes
    scope.launch(detail::runForWait(std::move(task), &state));
    if (!state.done) {
        timer.start(timeout);
        loop.exec();
    }
    if (!state.done) {
        throw StateError(QStringLiteral("waitFor: the task did not finish within %1 ms")
                             .arg(timeout.count()));
    }
    if (state.error) {
        std::rethrow_exception(state.error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*state.value);
    }
}

} // namespace korvanta::platform::async
