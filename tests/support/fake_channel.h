// Test helpers for the channel clients: fake plug-in handlers on a LocalMessenger that record
// every call and answer with a scripted response, and the small waits the tests share.
#pragma once

#include "core/channels/platform_exception.h"
#include "platform/async/task.h"
#include "platform/async/wait_for.h"
#include "runtime/binary_messenger.h"
#include "runtime/event_channel.h"
#include "runtime/method_channel.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace korvanta::testing {

// A few turns of the event loop, so queued calls, replies and events get through.
inline void drain() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

// The code of the PlatformException the task fails with, or "<no failure>".
template <typename T>
QString failureCode(Task<T> task) {
    try {
        platform::async::waitFor(std::move(task));
    } catch (const PlatformException& error) {
        return error.code();
    }
    return QStringLiteral("<no failure>");
}

struct RecordedCall {
    QString method;
    QVariant arguments;
};

class FakeChannel {
public:
    using Answer = std::function<void(const runtime::MethodCall&, const runtime::MethodResult&)>;

    FakeChannel(runtime::BinaryMessenger* messenger, const QString& name)
        : channel_(messenger, name) {
        channel_.setMethodCallHandler(
            [this](const runtime::MethodCall& call, runtime::MethodResult result) {
                calls.append({call.method, call.arguments});
                if (answer) {
                    answer(call, result);
                } else {
                    result.success(reply);
                }
            });
    }
    ~FakeChannel() {
        if (channel_.messenger() != nullptr) {
            channel_.setMethodCallHandler({});
        }
    }
    FakeChannel(const FakeChannel&) = delete;
    FakeChannel& operator=(const FakeChannel&) = delete;

    // The methods of the recorded calls, in order.
    QStringList calledMethods() const {
        QStringList names;
        for (const RecordedCall& call : calls) {
            names << call.method;
        }
        return names;
    }

    QList<RecordedCall> calls;
    QVariant reply;  // answered as success unless `answer` is set
    Answer answer;

private:
    runtime::MethodChannel channel_;
};

// The plug-in side of an event channel: counts listens and cancels, keeps the arguments of the
// last listen and the current sink (dropped on cancel), and refuses listens while `refuse` is set.
struct FakeEventStream {
    FakeEventStream(runtime::BinaryMessenger* messenger, const QString& name) : channel(messenger, name) {
        runtime::StreamHandler handler;
        handler.onListen = [this](const QVariant& arguments,
                                  std::shared_ptr<runtime::EventSink> s) -> std::optional<runtime::MethodResponse> {
            ++listens;
            lastArguments = arguments;
            if (refuse) {
                return runtime::MethodResponse::error("denied", "Not allowed");
            }
            sink = std::move(s);
            return std::nullopt;
        };
        handler.onCancel = [this](const QVariant&) -> std::optional<runtime::MethodResponse> {
            ++cancels;
            sink.reset();
            return std::nullopt;
        };
        channel.setStreamHandler(std::move(handler));
    }

    runtime::EventChannel channel;
    std::shared_ptr<runtime::EventSink> sink;
    QVariant lastArguments;
    int listens = 0;
    int cancels = 0;
    bool refuse = false;
};

}  // namespace korvanta::testing
