// Method calls over the messenger: encoding calls and replies, and turning every way a call can
// go wrong into exactly one MethodResponse for the caller.
#include "runtime/method_channel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

namespace korvanta::runtime {

MethodResult::MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

void MethodResult::success(const QVariant& value) const {
    QByteArray envelope;
    try {
        envelope = StandardCodec::encodeSuccessEnvelope(value);
    } catch (const CodecError& e) {
        // The caller still gets an answer: an error naming why the result could not be sent.
        qWarning() << "MethodResult: result cannot be encoded:" << e.what();
        envelope = StandardCodec::encodeErrorEnvelope(QStringLiteral("bad-result"),
                                                      QString::fromUtf8(e.what()), {});
    }
    reply_.send(envelope);
}

void MethodResult::error(const QString& code, const QString& message,
                         const QVariant& details) const {
    QByteArray envelope;
    try {
        envelope = StandardCodec::encodeErrorEnvelope(code, message, details);
    } catch (const CodecError& e) {
        qWarning() << "MethodResult: error details cannot be encoded:" << e.what();
        // This second attempt drops only the details and keeps the handler's code and message. For
        // example, error("io", "disk full", a value the codec rejects) reaches the caller as "io"
        // / "disk full" with no details.
        try {
            envelope = StandardCodec::encodeErrorEnvelope(code, message, {});
        } catch (const CodecError&) {
            // The code or message itself is not valid Unicode.
            envelope = StandardCodec::encodeErrorEnvelope(QStringLiteral("bad-result"),
                                                          QString::fromUtf8(e.what()), {});
        }
    }
    reply_.send(envelope);
}

void MethodResult::notImplemented() const {
    // The empty envelope carries not-implemented. invokeMethod's reply callback maps it, like a
    // missing reply, to MethodResponse::notImplemented().
    reply_.send(QByteArray());
}

MethodChannel::MethodChannel(BinaryMessenger* messenger, QString name)
    : messenger_(messenger), name_(std::move(name)) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    // Without a messenger nothing can be registered, so the handler is discarded with a warning.
    if (!messenger_) {
        qWarning() << "MethodChannel" << name_ << ": no messenger; handler not set";
        return;
    }
    if (!handler) {
        messenger_->setMessageHandler(name_, {});
        return;
    }
    messenger_->setMessageHandler(
        name_, [handler = std::move(handler)](const QByteArray& message, BinaryReply reply) {
            MethodCall call;
            try {
                // A message that fails to decode is answered here and never reaches the handler.
                call = StandardCodec::decodeMethodCall(message);
            } catch (const CodecError& e) {
                reply.send(StandardCodec::encodeErrorEnvelope(
                    QStringLiteral("bad-call"), QString::fromUtf8(e.what()), {}));
                return;
            }
            // The handler now owns the reply through MethodResult; if it drops every copy
            // unanswered, the BinaryReply answers with no reply.
            handler(call, MethodResult(std::move(reply)));
        });
}

namespace {

// Answers the caller on a later turn of the main thread's event loop, like a real reply.
void answerLater(MethodResponseCallback callback, MethodResponse response) {
    // Without a callback the call is fire-and-forget, and locally detected failures are simply
    // discarded.
    if (!callback)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to queue on, so the callback runs
    // synchronously inside invokeMethod.
    if (!app) {
        callback(response);
        return;
    }
    // Queued to the application object on the main thread, so the callback runs there on a later
    // turn even when invokeMethod was called from another thread.
    QMetaObject::invokeMethod(
        app, [callback = std::move(callback), response = std::move(response)] { callback(response); },
        Qt::QueuedConnection);
}

}  // namespace

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments,
                                 MethodResponseCallback callback) const {
    QByteArray message;
    try {
        // Encoding happens before the messenger check, so bad arguments are reported as
        // "bad-arguments" even when there is no messenger.
        message = StandardCodec::encodeMethodCall({method, arguments});
    } catch (const CodecError& e) {
        answerLater(std::move(callback), MethodResponse::error(QStringLiteral("bad-arguments"),
                                                               QString::fromUtf8(e.what())));
        return;
    }
    if (!messenger_) {
        answerLater(std::move(callback), MethodResponse::notImplemented());
        return;
    }
    BinaryReplyCallback onReply;
    // Without a callback the message goes out with an empty reply callback, and the answer is
    // ignored.
    if (callback) {
        onReply = [callback = std::move(callback)](std::optional<QByteArray> reply) {
            // nullopt (no handler, a dropped reply, or the messenger gone) and the empty envelope
            // from notImplemented() both become not-implemented.
            if (!reply || reply->isEmpty()) {
                callback(MethodResponse::notImplemented());
                return;
            }
            MethodResponse response;
            try {
                response = StandardCodec::decodeEnvelope(*reply);
            } catch (const CodecError& e) {
                response = MethodResponse::error(QStringLiteral("bad-reply"),
                                                 QString::fromUtf8(e.what()));
            }
            callback(response);
        };
    }
    messenger_->send(name_, message, std::move(onReply));
}

}  // namespace korvanta::runtime
