// Method calls over a named channel: the caller gets exactly one MethodResponse per call
// (success, error(code, message, details) or not-implemented); a channel without a handler
// answers like not-implemented.
#pragma once

#include "runtime/binary_messenger.h"
#include "runtime/standard_codec.h"

#include <QPointer>

#include <functional>

namespace korvanta::runtime {

// The handler's side of one call. Copyable; the first answer wins, later ones are ignored.
// Dropping every copy unanswered answers not-implemented. A result value the codec cannot
// carry is answered as the error code "bad-result" (error details that cannot be encoded are
// dropped). May be answered from any thread; the caller hears it on the main thread.
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);
    void success(const QVariant& value = {}) const;
    void error(const QString& code, const QString& message = {}, const QVariant& details = {}) const;
    void notImplemented() const;

private:
    BinaryReply reply_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;
using MethodResponseCallback = std::function<void(const MethodResponse& response)>;

class MethodChannel {
public:
    MethodChannel(BinaryMessenger* messenger, QString name);

    const QString& name() const { return name_; }
    BinaryMessenger* messenger() const { return messenger_; }

    // An empty handler removes it. A message that is not a well-formed method call is
    // answered with the error code "bad-call".
    void setMethodCallHandler(MethodCallHandler handler) const;

    // `callback` runs exactly once on the main thread. A reply that cannot be decoded is
    // reported as the error code "bad-reply"; arguments the codec cannot carry as "bad-arguments".
    // A messenger that is gone answers not-implemented.
    void invokeMethod(const QString& method, const QVariant& arguments,
                      MethodResponseCallback callback = {}) const;

private:
    QPointer<BinaryMessenger> messenger_;
    QString name_;
};

}  // namespace korvanta::runtime
