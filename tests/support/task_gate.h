// TaskGate: a point a test double's coroutine waits at until the test opens it, so a test holds
// work mid-way for exactly as long as it needs instead of guessing with delays.
//
//   co_await gate.wait();   // in the fake: finishes at once when open, else once opened
//   gate.open();            // in the test: lets every waiter (and all later ones) through
#pragma once

#include "platform/async/signal_awaiter.h"
#include "platform/async/task.h"

#include <QObject>

namespace korvanta::test {

class TaskGate : public QObject {
    Q_OBJECT

public:
    explicit TaskGate(bool open = false, QObject* parent = nullptr) : QObject(parent), open_(open) {}

    platform::async::Task<void> wait() {
        if (open_) co_return;
        Waiting counted(waiting_);
        co_await platform::async::qSignal(this, &TaskGate::opened);
    }

    void open() {
        open_ = true;
        emit opened();
    }
    void close() { open_ = false; }
    bool isOpen() const { return open_; }
    // Coroutines waiting here now (a waiter destroyed while it waits no longer counts).
    int waiting() const { return waiting_; }

signals:
    void opened();

private:
    struct Waiting {
        explicit Waiting(int& count) : count_(count) { ++count_; }
        ~Waiting() { --count_; }
        int& count_;
    };

    bool open_;
    int waiting_ = 0;
};

}  // namespace korvanta::test
