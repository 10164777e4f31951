// Task<T>: the lazy coroutine type all asynchronous work returns. A task does nothing until it
// is awaited or launched in a TaskScope; destroying it destroys its frame wherever it is
// suspended, so cancellation is destruction.
//
// Rules for writing coroutines: never make a capturing lambda a coroutine (its captures die at
// the first suspension); take coroutine parameters by value (references dangle likewise); never
// co_await and build a capturing lambda in one full expression (GCC 12 frees it twice).
#pragma once

// A Qt header before <coroutine>: moc (Qt 6.4) fails to parse a file in which <coroutine>,
// <concepts> or <compare> comes before any Qt header.
#include <QtGlobal>

#include <coroutine>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace korvanta::platform::async {

template <typename T = void>
class Task;

class TaskScope;

namespace detail {

class PromiseBase;

// Called when a root task (one with no awaiting parent) reaches its end; defined in
// task_scope.cpp. It may destroy the finished frame.
void rootFinished(TaskScope* scope, std::coroutine_handle<> handle, PromiseBase& promise) noexcept;

class PromiseBase {
public:
    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
            PromiseBase& promise = handle.promise();
            if (promise.continuation_) {
                return promise.continuation_;
            }
            if (promise.scope_) {
                // May destroy this frame (and this awaiter): touch nothing afterwards.
                rootFinished(promise.scope_, handle, promise);
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    void unhandled_exception() noexcept { exception_ = std::current_exception(); }

    std::exception_ptr exception() const noexcept { return exception_; }
    void setContinuation(std::coroutine_handle<> parent) noexcept { continuation_ = parent; }
    void setScope(TaskScope* scope) noexcept { scope_ = scope; }

protected:
    void rethrowIfFailed() const {
        if (exception_) {
            std::rethrow_exception(exception_);
        }
    }

private:
    std::coroutine_handle<> continuation_;
    TaskScope* scope_ = nullptr;
    std::exception_ptr exception_;
};

template <typename T>
class Promise : public PromiseBase {
public:
    Task<T> get_return_object() noexcept;

    template <typename U = T>
        requires std::is_convertible_v<U&&, T>
    void return_value(U&& value) noexcept(std::is_nothrow_constructible_v<T, U&&>) {
        value_.emplace(std::forward<U>(value));
    }

    T takeResult() {
        rethrowIfFailed();
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
};

template <>
class Promise<void> : public PromiseBase {
public:
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void takeResult() { rethrowIfFailed(); }
};

} // namespace detail

template <typename T>
class [[nodiscard]] Task {
    static_assert(!std::is_reference_v<T>, "Task<T&> is not supported; return a value");

public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;
    using value_type = T;

    Task() noexcept = default;
    explicit Task(Handle handle) noexcept : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    // True while the task holds a coroutine (not moved from, not reset).
    bool valid() const noexcept { return static_cast<bool>(handle_); }
    bool done() const noexcept { return handle_ && handle_.done(); }

    // Destroys the frame wherever it is suspended: the work is cancelled.
    void reset() noexcept {
        if (handle_) {
            std::exchange(handle_, {}).destroy();
        }
    }

    // Runs the task as a child of the awaiting coroutine and answers its result (or rethrows
    // its exception). The task stays owned by the expression that holds it.
    auto operator co_await() && noexcept { return Awaiter{handle_}; }
    auto operator co_await() & noexcept { return Awaiter{handle_}; }

    Handle handle() const noexcept { return handle_; }
    Handle release() noexcept { return std::exchange(handle_, {}); }

private:
    struct Awaiter {
        Handle handle;
        bool await_ready() const noexcept { return !handle || handle.done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
            handle.promise().setContinuation(parent);
            return handle; // symmetric transfer into the child
        }
        T await_resume() {
            if (!handle) {
                throw std::logic_error("awaited an empty Task");
            }
            return handle.promise().takeResult();
        }
    };

    Handle handle_;
};

namespace detail {

template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

} // namespace detail

} // namespace korvanta::platform::async

namespace korvanta {
using platform::async::Task;
} // namespace korvanta
