// The in-process messenger: queued delivery to handlers and queued replies, both on the main
// thread, with a reply object that answers exactly once whatever the handler does.
#include "runtime/binary_messenger.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <exception>

namespace korvanta::runtime {

struct BinaryReply::State {
    explicit State(BinaryReplyCallback cb) : callback(std::move(cb)) {}
    // The last copy going away unanswered is the "no reply" answer.
    ~State() {
        if (!answered.exchange(true) && callback)
            callback(std::nullopt);
    }

    BinaryReplyCallback callback;
    std::atomic<bool> answered{false};
};

BinaryReply::BinaryReply(BinaryReplyCallback callback)
    : state_(std::make_shared<State>(std::move(callback))) {}

void BinaryReply::send(std::optional<QByteArray> reply) const {
    if (!state_) {
        qWarning("BinaryReply: answering an empty reply object");
        return;
    }
    if (state_->answered.exchange(true)) {
        qWarning("BinaryReply: message already answered; later answer ignored");
        return;
    }
    if (state_->callback)
        state_->callback(std::move(reply));
}

bool BinaryReply::answered() const {
    return state_ && state_->answered.load();
}

namespace {

// Wraps the sender's callback so that it always runs on the main thread on a later turn of the
// event loop, whichever thread answers and even when the answer comes from inside send().
BinaryReplyCallback onMainThread(BinaryReplyCallback callback) {
    if (!callback)
        return {};
    return [callback = std::move(callback)](std::optional<QByteArray> reply) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            // No event loop left to deliver on (shut-down); answer in place rather than never.
            callback(std::move(reply));
            return;
        }
        QMetaObject::invokeMethod(
            app, [callback, reply = std::move(reply)]() mutable { callback(std::move(reply)); },
            Qt::QueuedConnection);
    };
}

}  // namespace

LocalMessenger::LocalMessenger(QObject* parent) : BinaryMessenger(parent) {
    // Handlers must run on the main thread, so the messenger lives there.
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

// Messages still queued are dropped with this object's posted events; each one's reply object
// then goes away unanswered and answers "no reply" (on the main thread, later).
LocalMessenger::~LocalMessenger() = default;

void LocalMessenger::send(const QString& channel, const QByteArray& message,
                          BinaryReplyCallback reply) {
    // The reply object is created here so that a message that never reaches its handler (the
    // messenger is destroyed first) is still answered once.
    BinaryReply pending(onMainThread(std::move(reply)));
    QMetaObject::invokeMethod(
        this,
        [this, channel, message, pending = std::move(pending)]() mutable {
            deliverReply(channel, message, std::move(pending));
        },
        Qt::QueuedConnection);
}


void LocalMessenger::deliverReply(const QString& channel, const QByteArray& message,
                                  BinaryReply reply) {
    // A copy: the handler may replace or remove itself while it runs.
    const BinaryMessageHandler handler = handlers_.value(channel);
    if (!handler) {
        reply.send(std::nullopt);
        return;
    }
    try {
        handler(message, reply);
    } catch (const std::exception& e) {
        qWarning() << "LocalMessenger: handler of" << channel << "threw:" << e.what();
    } catch (...) {
        qWarning() << "LocalMessenger: handler of" << channel << "threw";
    }
}

void LocalMessenger::setMessageHandler(const QString& channel, BinaryMessageHandler handler) {
    Q_ASSERT_X(QThread::currentThread() == thread(), "LocalMessenger::setMessageHandler",
               "handlers are set on the main thread");
    if (handler)
        handlers_.insert(channel, std::move(handler));
    else
        handlers_.remove(channel);
}

bool LocalMessenger::hasMessageHandler(const QString& channel) const {
    return handlers_.contains(channel);
}

}  // namespace korvanta::runtime
