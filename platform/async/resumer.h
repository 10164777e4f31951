// The common part of every awaiter: a receiver QObject that the awaiter owns (so a destroyed
// coroutine frame drops its connections and any pending resume) and a resume that happens
// exactly once, from the event loop, never inside the emitter's signal.
#pragma once

#include <QList>
#include <QObject>

#include <coroutine>
#include <utility>

namespace korvanta::platform::async::detail {

class Resumer {
public:
    Resumer() = default;
    Resumer(const Resumer&) = delete;
    Resumer& operator=(const Resumer&) = delete;
    ~Resumer() = default;

    // Context object for every connection the awaiter makes.
    QObject* receiver() noexcept { return &receiver_; }

    // Connects a signal to the receiver directly (the handler only records the outcome and
    // calls finish()); the connection is dropped when the wait ends.
    template <typename Sender, typename Signal, typename Handler>
    void connect(const Sender* sender, Signal signal, Handler&& handler) {
        connections_.push_back(QObject::connect(sender, signal, &receiver_,
                                                std::forward<Handler>(handler),
                                                Qt::DirectConnection));
    }

    // Remembers the suspended coroutine; call from await_suspend before connecting.
    void suspend(std::coroutine_handle<> waiting) noexcept { waiting_ = waiting; }

    // Ends the wait: drops every connection to the receiver and posts the resume to the event
    // loop. Answers false (and does nothing) when the wait has already ended.
    bool finish() noexcept;

    bool finished() const noexcept { return finished_; }

    // Drops every connection without resuming; for awaiters being destroyed.
    void disconnectAll() noexcept;

private:
    QObject receiver_;
    QList<QMetaObject::Connection> connections_;
    std::coroutine_handle<> waiting_;
    bool finished_ = false;
};

} // namespace korvanta::platform::async::detail
