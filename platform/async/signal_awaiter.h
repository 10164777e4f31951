// qSignal: awaits the next emission of a Qt signal, optionally with a timeout. The result is
// the signal's arguments (one argument as a value, several as a tuple, none as an empty
// tuple), or std::nullopt on timeout or when the sender is destroyed while awaited.
// The sender must live in the awaiting thread. Signals with a QPrivateSignal tag (QTimer's
// timeout, ...) are not supported; use sleepFor or the specific awaiters instead.
#pragma once

#include "platform/async/resumer.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>
#include <tuple>
#include <type_traits>

namespace korvanta::platform::async {

namespace detail {

template <typename Signal>
struct SignalTraits;

template <typename Class, typename... Args>
struct SignalTraits<void (Class::*)(Args...)> {
    using Object = Class;
    using Value = std::conditional_t<sizeof...(Args) == 1,
                                     std::tuple_element_t<0, std::tuple<std::decay_t<Args>..., void>>,
                                     std::tuple<std::decay_t<Args>...>>;
};

} // namespace detail

template <typename Signal>
class SignalAwaiter {
    using Traits = detail::SignalTraits<Signal>;

public:
    using Value = typename Traits::Value;
    using Object = typename Traits::Object;

    SignalAwaiter(const Object* sender, Signal signal,
                  std::optional<std::chrono::milliseconds> timeout)
        : sender_(sender), signal_(signal), timeout_(timeout) {}
    SignalAwaiter(const SignalAwaiter&) = delete;
    SignalAwaiter& operator=(const SignalAwaiter&) = delete;

    bool await_ready() const noexcept { return sender_ == nullptr; }

    void await_suspend(std::coroutine_handle<> waiting) {
        resumer_.suspend(waiting);
        connectSignal(signal_);
        resumer_.connect(sender_, &QObject::destroyed, [this] { resumer_.finish(); });
        if (timeout_) {
            timer_.setSingleShot(true);
            resumer_.connect(&timer_, &QTimer::timeout, [this] { resumer_.finish(); });
            timer_.start(*timeout_);
        }
    }

    std::optional<Value> await_resume() { return std::move(value_); }

private:
    template <typename Class, typename... Args>
    void connectSignal(void (Class::*signal)(Args...)) {
        resumer_.connect(static_cast<const Class*>(sender_), signal, [this](Args... args) {
            if (resumer_.finished()) {
                return;
            }
            if constexpr (sizeof...(Args) == 1) {
                value_.emplace(args...);
            } else {
                value_.emplace(Value(args...));
            }
            resumer_.finish();
        });
    }

    detail::Resumer resumer_;
    QTimer timer_;
    const Object* sender_;
    Signal signal_;
    std::optional<std::chrono::milliseconds> timeout_;
    std::optional<Value> value_;
};

// co_await qSignal(reply, &Foo::done) waits without a time limit (but still resumes when the
// sender dies).
template <typename Sender, typename Signal>
SignalAwaiter<Signal> qSignal(const Sender* sender, Signal signal) {
    return SignalAwaiter<Signal>(sender, signal, std::nullopt);
}

template <typename Sender, typename Signal>
SignalAwaiter<Signal> qSignal(const Sender* sender, Signal signal,
                              std::chrono::milliseconds timeout) {
    return SignalAwaiter<Signal>(sender, signal, timeout);
}

} // namespace korvanta::platform::async

namespace korvanta {
using platform::async::qSignal;
} // namespace korvanta
