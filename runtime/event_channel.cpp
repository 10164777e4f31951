// Event streams over a method channel: "listen"/"cancel" calls one way, envelopes the other.
#include "runtime/event_channel.h"

#include "runtime/method_channel.h"

#include <QDebug>

#include <atomic>
#include <mutex>

namespace korvanta::runtime {
namespace {

// The names of the control calls the listening side sends on the method channel itself.
const QString kListen = QStringLiteral("listen");
const QString kCancel = QStringLiteral("cancel");

// ---- Stream side ----------------------------------------------------------------------------

class Sink final : public EventSink {
public:
    Sink(BinaryMessenger* messenger, const QString& name)
        : messenger_(messenger), name_(EventChannel::eventsChannelName(name)) {}

    // An event the codec cannot encode is not dropped. The listener receives a "bad-event" error
    // in its place, and the stream stays open.
    void success(const QVariant& event) override {
        QByteArray envelope;
        try {
            envelope = StandardCodec::encodeSuccessEnvelope(event);
        } catch (const CodecError& e) {
            qWarning() << "EventSink" << name_ << ": event cannot be encoded:" << e.what();
            envelope = StandardCodec::encodeErrorEnvelope(QStringLiteral("bad-event"),
                                                          QString::fromUtf8(e.what()), {});
        }
        post(envelope);
    }

    // Uses the same fallback as success(): an error that cannot be encoded is replaced by
    // "bad-event" carrying the codec's message.
    void error(const QString& code, const QString& message, const QVariant& details) override {
        QByteArray envelope;
        try {
            envelope = StandardCodec::encodeErrorEnvelope(code, message, details);
        } catch (const CodecError& e) {
            qWarning() << "EventSink" << name_ << ": error cannot be encoded:" << e.what();
            envelope = StandardCodec::encodeErrorEnvelope(QStringLiteral("bad-event"),
                                                          QString::fromUtf8(e.what()), {});
        }
        post(envelope);
    }

    // The empty message is the end marker the listening side looks for. Because active_ is cleared
    // under the lock first, a second endOfStream or any later event sends nothing. No reply is
    // requested.
    void endOfStream() override {
        std::lock_guard lock(mutex_);
        if (!active_)
            return;
        active_ = false;
        if (messenger_)
            messenger_->send(name_, QByteArray());
    }

    // Called when the listener cancels, when it is replaced, or when the stream state goes away.
    // The handler may still hold the sink, but its calls become no-ops.
    void deactivate() {
        std::lock_guard lock(mutex_);
        active_ = false;
    }

private:
    // Under the lock, so events from several threads keep the order they were sent in and
    // nothing follows the end of the stream.
    void post(const QByteArray& envelope) {
        std::lock_guard lock(mutex_);
        if (active_ && messenger_)
            messenger_->send(name_, envelope);
    }

    // If the messenger is destroyed, every later post is silently dropped.
    QPointer<BinaryMessenger> messenger_;
    const QString name_;
    std::mutex mutex_;
    // Guarded by mutex_. It starts true, and once false nothing in this class sets it true again.
    bool active_ = true;
};

// Owned by the method-call handler that setStreamHandler installs, and kept alive by each call in
// flight. Destroying it deactivates the current sink.
struct StreamState {
    StreamHandler handler;
    QPointer<BinaryMessenger> messenger;
    QString name;
    std::shared_ptr<Sink> sink;  // the current listener's sink, if any

    ~StreamState() {
        if (sink)
            sink->deactivate();
    }

    // Stops the current stream (if any) and tells the handler, as for a "cancel" call.
    std::optional<MethodResponse> cancelCurrent(const QVariant& arguments) {
        // Without a sink the cancel is refused with this error, and onCancel does not run.
        if (!sink)
            return MethodResponse::error(QStringLiteral("error"),
                                         QStringLiteral("No active stream to cancel"));
        // The sink is deactivated before onCancel runs, so anything the handler sends from inside
        // onCancel is dropped.
        sink->deactivate();
        sink.reset();
        if (handler.onCancel)
            return handler.onCancel(arguments);
        return std::nullopt;
    }

    void call(const MethodCall& call, const MethodResult& result) {
        if (call.method == kListen) {
            // A new listener replaces the previous one, which is cancelled first.
            if (sink)
                cancelCurrent({});
            // The previous sink was cancelled just above, with empty arguments and its onCancel
            // answer ignored. The new sink is installed before onListen so the handler can post
            // events at once.
            auto fresh = std::make_shared<Sink>(messenger, name);
            sink = fresh;
            std::optional<MethodResponse> refusal;
            if (handler.onListen)
                refusal = handler.onListen(call.arguments, fresh);
            // Only a non-success answer refuses; nullopt or success accept. For example, onListen
            // returning error("busy") deactivates the sink and the caller gets error "busy", while
            // a not-implemented answer reaches the caller as not-implemented.
            if (refusal && refusal->kind != MethodResponse::Kind::Success) {
                fresh->deactivate();
                // Cleared only if sink still points at this listener's sink, so a sink installed
                // in the meantime is left alone.
                if (sink == fresh)
                    sink.reset();
                if (refusal->kind == MethodResponse::Kind::Error)
                    result.error(refusal->code, refusal->message, refusal->details);
                else
                    result.notImplemented();
                return;
            }
            result.success();
        } else if (call.method == kCancel) {
            // A cancel answers success even when onCancel returned not-implemented. Only an error,
            // including "No active stream to cancel", reaches the caller as an error.
            const std::optional<MethodResponse> answer = cancelCurrent(call.arguments);
            if (answer && answer->kind == MethodResponse::Kind::Error)
                result.error(answer->code, answer->message, answer->details);
            else
                result.success();
        } else {
            result.notImplemented();
        }
    }
};

// ---- Listening side -------------------------------------------------------------------------

// The property on the messenger naming which subscription owns a channel's handler, so that an
// old subscription going away neither removes nor cancels a newer one on the same channel.
QByteArray ownerProperty(const QString& name) {
    // A dynamic property on the messenger object. For example, the name
    // "korvanta/location/positions" gives the property
    // "korvanta.eventListener:korvanta/location/positions".
    return "korvanta.eventListener:" + name.toUtf8();
}

// Ids start at 1, so the 0 that toULongLong() gives for an unset property never matches a live
// subscription.
std::atomic<quint64> nextListenerId{1};

struct ListenState {
    EventChannel::Listener listener;
    QPointer<BinaryMessenger> messenger;
    QString name;
    quint64 id = 0;
    // Cleared once the subscription ends for any reason. Every callback checks it, so nothing is
    // delivered afterwards.
    bool active = true;

    bool ownsHandler() const {
        return messenger && messenger->property(ownerProperty(name).constData()).toULongLong() == id;
    }

    QString eventsName() const { return EventChannel::eventsChannelName(name); }

    // Ends the subscription without telling the stream side.
    void detach() {
        if (!active)
            return;
        active = false;
        // Only the owner clears the handler and the property, because a newer listen on the same
        // name has overwritten both and must keep them.
        if (ownsHandler()) {
            messenger->setMessageHandler(eventsName(), {});
            messenger->setProperty(ownerProperty(name).constData(), QVariant());
        }
    }
};

class Subscription final : public EventSubscription {
public:
    explicit Subscription(std::shared_ptr<ListenState> state) : state_(std::move(state)) {}

    ~Subscription() override {
        // Does nothing when the stream already ended or the listen was refused, since those paths
        // have cleared active.
        if (!state_->active)
            return;
        // Read before detach(), which clears the very property ownsHandler() checks.
        const bool owner = state_->ownsHandler();
        state_->detach();
        // Only the channel's current listener may cancel: a newer listen has replaced us
        // otherwise, and its stream must go on.
        if (owner)
            MethodChannel(state_->messenger, state_->name).invokeMethod(kCancel, {});
    }

private:
    std::shared_ptr<ListenState> state_;
};

}  // namespace

// Both callbacks return an empty optional, which accepts the listen and makes the caller's cancel
// answer success.
StreamHandler StreamHandler::keepingSink(std::shared_ptr<EventSink>* sink) {
    StreamHandler handler;
    handler.onListen = [sink](const QVariant&, std::shared_ptr<EventSink> given) {
        *sink = std::move(given);
        return std::optional<MethodResponse>();
    };
    handler.onCancel = [sink](const QVariant&) {
        sink->reset();
        return std::optional<MethodResponse>();
    };
    return handler;
}

EventChannel::EventChannel(BinaryMessenger* messenger, QString name)
    : messenger_(messenger), name_(std::move(name)) {}

void EventChannel::setStreamHandler(StreamHandler handler) const {
    MethodChannel channel(messenger_, name_);
    // A handler with neither callback counts as empty and removes the channel's method-call
    // handler.
    if (!handler.onListen && !handler.onCancel) {
        channel.setMethodCallHandler({});
        return;
    }
    // Each call builds a fresh state. The previous one dies with its handler, once no call still
    // holds it, and that deactivates its sink.
    auto state = std::make_shared<StreamState>();
    state->handler = std::move(handler);
    state->messenger = messenger_;
    state->name = name_;
    channel.setMethodCallHandler([state](const MethodCall& call, MethodResult result) {
        // Held for the call: the handler may replace itself while it runs.
        const std::shared_ptr<StreamState> keep = state;
        keep->call(call, result);
    });
}

std::unique_ptr<EventSubscription> EventChannel::listen(const QVariant& arguments,
                                                        Listener listener) const {
    auto state = std::make_shared<ListenState>();
    state->listener = std::move(listener);
    state->messenger = messenger_;
    state->name = name_;
    // fetch_add returns the previous value, so ids run 1, 2, 3… and are unique across threads.
    state->id = nextListenerId.fetch_add(1);

    // The callbacks hold only a weak pointer; once the Subscription, the sole strong owner, is
    // destroyed they find nothing and return.
    std::weak_ptr<ListenState> weak = state;
    if (!messenger_) {
        // Nobody can serve the stream: the listen below answers not-implemented.
        MethodChannel(nullptr, name_).invokeMethod(kListen, arguments,
                                                   [weak](const MethodResponse& response) {
                                                       const auto s = weak.lock();
                                                       if (!s || !s->active)
                                                           return;
                                                       // Clearing active here also makes the Subscription's
                                                       // destructor do nothing later.
                                                       s->active = false;
                                                       if (s->listener.onError)
                                                           s->listener.onError(response);
                                                   });
        return std::make_unique<Subscription>(state);
    }
    // Claims the events channel before installing its handler, replacing any earlier listener's
    // claim.
    messenger_->setProperty(ownerProperty(name_).constData(), QVariant::fromValue(state->id));
    messenger_->setMessageHandler(eventsChannelName(name_), [weak](const QByteArray& message,
                                                                   BinaryReply reply) {
        // The Sink sends without a reply callback, so the reply is answered at once with no value,
        // before any listener code and on every path.
        reply.send(std::nullopt);
        const std::shared_ptr<ListenState> s = weak.lock();
        if (!s || !s->active)
            return;
        // An empty message marks the end of the stream. The subscription detaches first, so later
        // messages and its destructor do nothing, and then onDone runs.
        if (message.isEmpty()) {
            s->detach();
            if (s->listener.onDone)
                s->listener.onDone();
            return;
        }
        MethodResponse event;
        try {
            event = StandardCodec::decodeEnvelope(message);
        } catch (const CodecError& e) {
            // An envelope that cannot be decoded reaches onError as "bad-event" without ending the
            // stream.
            event = MethodResponse::error(QStringLiteral("bad-event"), QString::fromUtf8(e.what()));
        }
        if (event.isSuccess()) {
            if (s->listener.onEvent)
                s->listener.onEvent(event.value);
        } else if (s->listener.onError) {
            s->listener.onError(event);
        }
    });

    // Sent only after the events handler is in place, so events the stream side posts from inside
    // onListen already find it.
    MethodChannel(messenger_, name_)
        .invokeMethod(kListen, arguments, [weak](const MethodResponse& response) {
            const std::shared_ptr<ListenState> s = weak.lock();
            // A successful listen needs nothing more, since events arrive through the handler
            // above.
            if (!s || !s->active || response.isSuccess())
                return;
            // Refused, or nobody serves the stream: the subscription ends here.
            s->detach();
            if (s->listener.onError)
                s->listener.onError(response);
        });
    return std::make_unique<Subscription>(state);
}

}  // namespace korvanta::runtime
