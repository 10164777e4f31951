// Test helper: calls a method on a channel and runs the event loop until its reply arrives,
// counting replies so a test can check that each call is answered exactly once.
#pragma once

#include "runtime/binary_messenger.h"
#include "runtime/method_channel.h"
#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>

namespace korvanta::testing {

struct CallRecord {
    int replies = 0;
    bool onMainThread = true;
    std::optional<runtime::MethodResponse> response;
};

// Sends the call; the reply lands in the returned record later.
inline std::shared_ptr<CallRecord> startCall(runtime::BinaryMessenger* messenger,
                                             const QString& channel, const QString& method,
                                             const QVariant& arguments = {}) {
    auto record = std::make_shared<CallRecord>();
    runtime::MethodChannel(messenger, channel)
        .invokeMethod(method, arguments, [record](const runtime::MethodResponse& response) {
            ++record->replies;
            record->onMainThread =
                record->onMainThread && QThread::currentThread() == qApp->thread();
            record->response = response;
        });
    return record;
}

// Runs the event loop until `done()` or the timeout; false on timeout.
template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs = korvanta::test::kEventWaitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets queued work run for a few turns (used to show that no second reply follows).
inline void drainEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

inline runtime::MethodResponse waitForReply(const std::shared_ptr<CallRecord>& record) {
    if (!spinUntil([&] { return record->replies > 0; })) {
        ADD_FAILURE() << "no reply within the timeout";
        return runtime::MethodResponse::error(QStringLiteral("test-timeout"));
    }
    drainEvents();
    EXPECT_EQ(record->replies, 1) << "a call must be answered exactly once";
    EXPECT_TRUE(record->onMainThread) << "replies arrive on the main thread";
    return *record->response;
}

inline runtime::MethodResponse callMethod(runtime::BinaryMessenger* messenger,
                                          const QString& channel, const QString& method,
                                          const QVariant& arguments = {}) {
    return waitForReply(startCall(messenger, channel, method, arguments));
}

// A call a plug-in must refuse as malformed.
struct BadCall {
    const char* method;
    QVariant arguments;
};

// Sends each call in turn and expects the "bad-args" error for every one.
inline void expectBadArguments(runtime::BinaryMessenger* messenger, const QString& channel,
                               std::initializer_list<BadCall> calls) {
    for (const BadCall& c : calls) {
        EXPECT_EQ(callMethod(messenger, channel, QString::fromLatin1(c.method), c.arguments).code,
                  QStringLiteral("bad-args"))
            << c.method << " " << c.arguments.toString().toStdString();
    }
}

}  // namespace korvanta::testing
