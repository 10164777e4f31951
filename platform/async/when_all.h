// whenAll: runs several tasks side by side and answers their results in order. The first
// exception ends the wait at once and is rethrown; the other tasks are then destroyed
// (cancelled) with the awaiting frame.
#pragma once

#include "platform/async/resumer.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <vector>

namespace korvanta::platform::async {

namespace detail {

template <typename T>
struct WhenAllState {
    std::vector<std::optional<T>> results;
    std::size_t remaining = 0;
    std::exception_ptr error;
    Resumer resumer;

    // Resumes the waiting parent through the event loop once everything ended or one failed.
    struct Awaiter {
        WhenAllState* state;
        bool await_ready() const noexcept { return state->remaining == 0 || state->error; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept {
            state->resumer.suspend(waiting);
        }
        void await_resume() const noexcept {}
    };
};

template <typename T>
Task<void> runOneOfAll(Task<T> task, WhenAllState<T>* state, std::size_t index) {
    try {
        state->results[index].emplace(co_await std::move(task));
    } catch (...) {
        if (!state->error) {
            state->error = std::current_exception();
        }
        state->resumer.finish();
        co_return;
    }
    if (--state->remaining == 0) {
        state->resumer.finish();
    }
}

} // namespace detail

template <typename T>
Task<std::vector<T>> whenAll(std::vector<Task<T>> tasks) {
    detail::WhenAllState<T> state;
    state.results.resize(tasks.size());
    state.remaining = tasks.size();
    TaskScope scope; // after the state: destroyed first, cancelling unfinished children
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        scope.launch(detail::runOneOfAll(std::move(tasks[i]), &state, i));
    }
    co_await typename detail::WhenAllState<T>::Awaiter{&state};
    if (state.error) {
        std::rethrow_exception(state.error);
    }
    std::vector<T> results;
    results.reserve(state.results.size());
    for (auto& result : state.results) {
        results.push_back(std::move(*result));
    }
    co_return results;
}

} // namespace korvanta::platform::async

namespace korvanta {
using platform::async::whenAll;
} // namespace korvanta
