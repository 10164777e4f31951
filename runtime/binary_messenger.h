// Named channels carrying encoded messages between the application and the host side.
//
// Every message sent is answered exactly once, on the main thread: by the handler's reply, or
// with "no reply" (std::nullopt, read by the channels as not-implemented) when no handler is
// set, when the handler drops its reply without answering, or when the messenger goes away.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvanta::runtime {

// Called once with the reply bytes, or std::nullopt for "nobody answered".
using BinaryReplyCallback = std::function<void(std::optional<QByteArray>)>;

// Handed to a message handler; answering it twice is ignored (and logged), dropping every
// copy without answering sends the "no reply" answer.
class BinaryReply {
public:
    BinaryReply() = default;
    explicit BinaryReply(BinaryReplyCallback callback);
    void send(std::optional<QByteArray> reply) const;
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

using BinaryMessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    explicit BinaryMessenger(QObject* parent = nullptr) : QObject(parent) {}
    ~BinaryMessenger() override = default;

    // Delivers the message to the channel's handler on the main thread (on a later turn of the
    // event loop, never inside this call) and the answer to `reply` on the main thread.
    // May be called from any thread.
    virtual void send(const QString& channel, const QByteArray& message,
                      BinaryReplyCallback reply = {}) = 0;
    // Replaces the channel's handler; an empty handler removes it.
    virtual void setMessageHandler(const QString& channel, BinaryMessageHandler handler) = 0;
    virtual bool hasMessageHandler(const QString& channel) const = 0;
};

// The in-process messenger the runtime and the tests use. It lives on the main thread; send()
// may be called from any thread. Destroying it answers every message still queued with
// std::nullopt (on the main thread, on a later turn of the event loop).
class LocalMessenger : public BinaryMessenger {
    Q_OBJECT
public:
    explicit LocalMessenger(QObject* parent = nullptr);
    ~LocalMessenger() override;

    void send(const QString& channel, const QByteArray& message,
              BinaryReplyCallback reply = {}) override;
    void setMessageHandler(const QString& channel, BinaryMessageHandler handler) override;
    bool hasMessageHandler(const QString& channel) const override;

private:
    void deliverReply(const QString& channel, const QByteArray& message, BinaryReply reply);

    QHash<QString, BinaryMessageHandler> handlers_;
};

}  // namespace korvanta::runtime
