// Test helper: fake plug-in handlers on a LocalMessenger that record every call and answer
// with a scripted response.
#pragma once

#include "runtime/binary_messenger.h"
#include "runtime/method_channel.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace korvanta::testing {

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

    QList<RecordedCall> calls;
    QVariant reply;  // answered as success unless `answer` is set
    Answer answer;

private:
    runtime::MethodChannel channel_;
};

}  // namespace korvanta::testing
