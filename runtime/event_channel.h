// A stream of events over a named channel.
//
// The listening side calls the method "listen" (with arguments) on the channel; the stream side
// then sends each event as a success envelope, an error as an error envelope, and the end of the
// stream as an empty message, all to the channel's event name (eventsChannelName(): the name
// followed by "#events"; both sides share one messenger, and a channel name has one handler).
// "cancel" stops the stream. A "listen" while a stream is running cancels that stream first
// (its handler's onCancel runs) and starts a new one.
//
// Events sent from any thread keep their order; nothing is delivered after the end of the
// stream or to a subscription that has been destroyed.
#pragma once

#include "runtime/binary_messenger.h"
#include "runtime/standard_codec.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace korvanta::runtime {

// Handed to the stream side while a listener is attached. Calls after end() or after the
// listener cancelled are ignored.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void success(const QVariant& event) = 0;
    virtual void error(const QString& code, const QString& message = {},
                       const QVariant& details = {}) = 0;
    virtual void endOfStream() = 0;
};

struct StreamHandler {
    // Answer std::nullopt to accept, or an error response to refuse the listen.
    std::function<std::optional<MethodResponse>(const QVariant& arguments,
                                                std::shared_ptr<EventSink> sink)> onListen;
    std::function<std::optional<MethodResponse>(const QVariant& arguments)> onCancel;

    // A handler for a stream side that needs nothing but the sink: accepts every listen, keeps
    // the listener's sink in `*sink` and clears it on cancel. `*sink` must outlive the handler.
    static StreamHandler keepingSink(std::shared_ptr<EventSink>* sink);
};

// The listening side's handle; destroying it cancels the subscription.
class EventSubscription {
public:
    virtual ~EventSubscription() = default;
};

class EventChannel {
public:
    EventChannel(BinaryMessenger* messenger, QString name);

    const QString& name() const { return name_; }
    static QString eventsChannelName(const QString& name) { return name + QStringLiteral("#events"); }

    // Stream side. An empty handler removes it.
    void setStreamHandler(StreamHandler handler) const;

    struct Listener {
        std::function<void(const QVariant& event)> onEvent;
        std::function<void(const MethodResponse& error)> onError;  // also a refused listen
        std::function<void()> onDone;
    };
    // Listening side: at most one listener per channel name at a time, as on the host side.
    [[nodiscard]] std::unique_ptr<EventSubscription> listen(const QVariant& arguments,
                                                            Listener listener) const;

private:
    QPointer<BinaryMessenger> messenger_;
    QString name_;
};

}  // namespace korvanta::runtime
