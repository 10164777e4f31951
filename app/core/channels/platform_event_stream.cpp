// Event streams: one shared subscription per channel and messenger (EventStreamHub, a child of
// the messenger found by its object name), fanned out to every PlatformEventStream listening.
#include "core/channels/platform_event_stream.h"

#include "platform/log/app_logger.h"
#include "runtime/event_channel.h"

#include <QMetaObject>

#include <memory>
#include <utility>

namespace korvanta {

namespace detail {

// The hub is a child of the messenger and is found again among the messenger's children by its
// object name, so Qt deletes it with the messenger. members_ holds QPointers, so a stream that is
// already gone reads null and is skipped when items are dispatched.
class EventStreamHub : public QObject {
public:
    // The running hub of the channel, joined by `stream`, or a new one listening with
    // `arguments`.
    static EventStreamHub* join(runtime::BinaryMessenger* messenger, const QString& channelName,
                                const QVariant& arguments, PlatformEventStream* stream) {
        // The dynamic_cast guards against another child that carries the same name. A hub that has
        // ended or is being discarded has cleared its name, so it is never joined again and a new
        // hub starts a fresh subscription instead.
        const QString key = hubName(channelName);
        for (QObject* child : messenger->children()) {
            if (child->objectName() != key) {
                continue;
            }
            if (auto* hub = dynamic_cast<EventStreamHub*>(child)) {
                hub->members_.append(stream);
                return hub;
            }
        }
        auto* hub = new EventStreamHub(messenger, channelName);
        hub->members_.append(stream);
        hub->start(arguments);
        return hub;
    }

    // ended_ is set first, so an end() reached while the hub is torn down does nothing more. Each
    // stream's deliverDone() also ignores a second Done.
    ~EventStreamHub() override {
        // Gone with the messenger while streams still listen: their streams have ended.
        ended_ = true;
        // std::as_const keeps the loop from detaching the list while iterating.
        for (const QPointer<PlatformEventStream>& member : std::as_const(members_)) {
            if (member) {
                member->deliverDone();
            }
        }
    }

    // Besides the leaving stream, this also prunes null entries left by streams that are already
    // gone, so the emptiness check counts only live members.
    void leave(PlatformEventStream* stream) {
        members_.removeAll(QPointer<PlatformEventStream>(stream));
        members_.removeAll(QPointer<PlatformEventStream>());
        if (!members_.isEmpty()) {
            return;
        }
        // Nobody listens any more: a new stream must start a new subscription, not join this.
        setObjectName(QString());
        subscription_.reset();  // cancels the stream on the plug-in's side
        // Deletion is deferred because leave() runs from a stream's destructor, possibly from
        // within one of this hub's own callbacks. The hub therefore stays valid until control
        // returns to the event loop.
        deleteLater();
    }

private:
    EventStreamHub(runtime::BinaryMessenger* messenger, const QString& channelName)
        : QObject(messenger), messenger_(messenger), channelName_(channelName) {
        // This name is the key that join() looks up; clearing it detaches the hub from future
        // joins.
        setObjectName(hubName(channelName));
    }

    static QString hubName(const QString& channelName) {
        return QStringLiteral("korvanta.eventStreamHub:") + channelName;
    }

    void start(const QVariant& arguments) {
        // The callbacks capture a QPointer rather than `this`, so a callback that arrives after
        // the hub has been deleted does nothing.
        const QPointer<EventStreamHub> self(this);
        runtime::EventChannel::Listener listener;
        listener.onEvent = [self](const QVariant& event) {
            if (self) {
                // dispatch runs the lambda before returning, so capturing `event` by reference is
                // enough.
                self->dispatch([&event](PlatformEventStream* s) { s->deliverEvent(event); });
            }
        };
        listener.onError = [self](const runtime::MethodResponse& response) {
            if (self) {
                self->onError(response);
            }
        };
        listener.onDone = [self] {
            if (self) {
                self->end();
            }
        };
        subscription_ =
            runtime::EventChannel(messenger_.data(), channelName_).listen(arguments, listener);
    }

    // A response that is not of kind Error (a listen nobody serves) is reported as "unimplemented"
    // naming the channel. Whether the subscription has ended is then read from whether the events
    // handler is still registered, or from the messenger being gone.
    void onError(const runtime::MethodResponse& response) {
        const PlatformException error =
            response.kind == runtime::MethodResponse::Kind::Error
                ? PlatformException(response.code, response.message, response.details)
                : PlatformException(
                      QString::fromLatin1(PlatformException::kUnimplementedCode),
                      QStringLiteral("No stream handler found on channel ") + channelName_);
        // A refused listen (or one nobody serves) ends the subscription, and the runtime then
        // removes the events handler; an error event leaves it in place.
        const bool ended =
            !messenger_ || !messenger_->hasMessageHandler(
                               runtime::EventChannel::eventsChannelName(channelName_));
        // A member's error handler may destroy the messenger and, with it, this hub. The QPointer
        // is therefore checked before end() is called.
        const QPointer<EventStreamHub> self(this);
        dispatch([&error](PlatformEventStream* s) { s->deliverError(error); });
        if (self && ended) {
            self->end();
        }
    }

    // Runs at most once. It clears the name so that later streams start a new subscription, drops
    // the subscription, then tells every member Done.
    void end() {
        if (ended_) {
            return;
        }
        ended_ = true;
        setObjectName(QString());
        subscription_.reset();
        dispatch([](PlatformEventStream* s) { s->deliverDone(); });
    }

    // Delivers to every member present when the item arrived; a member destroyed by another's
    // handler is skipped.
    template <typename Deliver>
    void dispatch(Deliver deliver) {
        // Copying members_ first lets handlers join or leave the hub during delivery without
        // disturbing the loop. Members that joined during delivery do not receive the current
        // item.
        const QList<QPointer<PlatformEventStream>> snapshot = members_;
        for (const QPointer<PlatformEventStream>& member : snapshot) {
            if (member) {
                deliver(member.data());
            }
        }
    }

    QPointer<runtime::BinaryMessenger> messenger_;
    QString channelName_;
    QList<QPointer<PlatformEventStream>> members_;
    std::unique_ptr<runtime::EventSubscription> subscription_;
    // True once Done has been dispatched or the hub is being destroyed. It keeps end() from
    // running twice.
    bool ended_ = false;
};

}  // namespace detail

PlatformEventStream::PlatformEventStream(runtime::BinaryMessenger* messenger, QString channelName,
                                         QVariant arguments, QObject* parent)
    : QObject(parent), channelName_(std::move(channelName)) {
    // With no messenger there is no hub. The error and Done are queued on the event loop, so a
    // caller can connect to the signals after construction and still receive both.
    if (messenger == nullptr) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                deliverError(PlatformException(
                    QString::fromLatin1(PlatformException::kUnimplementedCode),
                    QStringLiteral("No messenger carries the channel ") + channelName_));
                deliverDone();
            },
            Qt::QueuedConnection);
        return;
    }
    hub_ = detail::EventStreamHub::join(messenger, channelName_, arguments, this);
}

PlatformEventStream::~PlatformEventStream() {
    // hub_ is a QPointer and reads null when the messenger, and the hub with it, are already gone.
    if (hub_) {
        hub_->leave(this);
    }
}

Task<PlatformEventStream::Item> PlatformEventStream::next(
    std::optional<std::chrono::milliseconds> timeout) {
    // Member pointers let the shared waiting template read this stream's own queue and done flag.
    return detail::nextQueuedItem(QPointer<PlatformEventStream>(this), &PlatformEventStream::queue_,
                                  &PlatformEventStream::done_, timeout);
}

void PlatformEventStream::setQueueEnabled(bool enabled) {
    queueEnabled_ = enabled;
    if (!enabled) {
        // Turning the queue off drops what was already queued, so next() then sees only Done or
        // TimedOut.
        queue_.clear();
    }
}

void PlatformEventStream::enqueue(Item item) {
    if (!queueEnabled_) {
        return;
    }
    // At the cap of 256, the oldest item is removed before appending, so the queue never exceeds
    // 256. For example, the 257th unread item evicts the first. The warning is logged once per
    // stream.
    if (queue_.size() >= kMaxQueued) {
        queue_.removeFirst();
        if (!overflowLogged_) {
            overflowLogged_ = true;
            AppLogger::warning(QStringLiteral("Event stream %1: more than %2 unread items; "
                                              "dropping the oldest")
                                   .arg(channelName_)
                                   .arg(kMaxQueued));
        }
    }
    queue_.append(std::move(item));
}

void PlatformEventStream::deliverEvent(const QVariant& event) {
    // Once the stream has ended, further events and errors are ignored, neither queued nor
    // signalled.
    if (done_) {
        return;
    }
    // The item is queued before itemQueued() is emitted, so a next() woken by that signal finds
    // it.
    enqueue(Item{Item::Kind::Event, event, std::nullopt});
    detail::announceItem(this, &PlatformEventStream::eventReceived, event);
}

void PlatformEventStream::deliverError(const PlatformException& error) {
    if (done_) {
        return;
    }
    enqueue(Item{Item::Kind::Error, {}, error});
    detail::announceItem(this, &PlatformEventStream::errorReceived, error.code(), error.message(), error.details());
}

void PlatformEventStream::deliverDone() {
    if (done_) {
        return;
    }
    // done_ is set before the signals, so a next() woken by itemQueued() with an empty queue
    // answers Done.
    done_ = true;
    detail::announceItem(this, &PlatformEventStream::finished);
}

}  // namespace korvanta
