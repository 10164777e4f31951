// PlatformEventStream: the application's end of a plug-in's event channel, as an object that
// listens while it lives (RAII) and hands out events as signals or one at a time as a task.
//
// Several streams may listen to one channel at once: the runtime's event channels allow one
// listener per channel name, so the streams of a channel on one messenger share a single
// subscription. The first stream starts it with its arguments (later streams join it as it
// runs and their arguments are not sent), every stream receives every event from the moment
// it joined, and the last stream to go away cancels it. A stream that has ended (the plug-in
// closed it, refused the listen, or the messenger went away) stays ended; make a new stream
// to listen again.
#pragma once

// Qt headers before the coroutine library: moc 6.4 cannot parse <coroutine> first.
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "core/channels/platform_exception.h"
#include "platform/async/signal_awaiter.h"
#include "platform/async/task.h"
#include "runtime/binary_messenger.h"

#include <chrono>
#include <optional>
#include <utility>

namespace korvanta {

namespace detail {

class EventStreamHub;

// The wait behind a stream's next(): the first item of the stream's `queue` once there is one;
// a Done item (the default Item) when the stream has ended with nothing queued or was destroyed;
// a TimedOut item when nothing came within `timeout`. The stream emits itemQueued() whenever it
// queues an item or ends.
template <typename Stream, typename Item = typename Stream::Item>
Task<Item> nextQueuedItem(QPointer<Stream> self, QList<Item> Stream::*queue, bool Stream::*done,
                          std::optional<std::chrono::milliseconds> timeout) {
    const QDeadlineTimer deadline = timeout ? QDeadlineTimer(*timeout) : QDeadlineTimer();
    while (self && (self.data()->*queue).isEmpty()) {
        if (self.data()->*done) {
            co_return Item{};
        }
        if (!timeout) {
            co_await qSignal(self.data(), &Stream::itemQueued);
            continue;
        }
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
            deadline.remainingTimeAsDuration());
        if (remaining.count() <= 0) {
            Item timedOut;
            timedOut.kind = Item::Kind::TimedOut;
            co_return timedOut;
        }
        co_await qSignal(self.data(), &Stream::itemQueued, remaining);
    }
    if (!self) {
        co_return Item{};
    }
    co_return (self.data()->*queue).takeFirst();
}

// Tells a stream's waiters that an item was queued or the stream ended (itemQueued()), then
// emits `signal` with `arguments`, unless a receiver of the first signal destroyed the stream.
template <typename Stream, typename... Params, typename... Args>
void announceItem(Stream* stream, void (Stream::*signal)(Params...), Args&&... arguments) {
    const QPointer<Stream> self(stream);
    emit stream->itemQueued();
    if (self) {
        (stream->*signal)(std::forward<Args>(arguments)...);
    }
}

}  // namespace detail

class PlatformEventStream : public QObject {
    Q_OBJECT
public:
    // Items not yet taken by next() are kept up to this many; beyond it the oldest event is
    // dropped (and logged once), so a stream nobody reads cannot grow without bound.
    static constexpr int kMaxQueued = 256;

    struct Item {
        enum class Kind { Event, Error, Done, TimedOut };
        Kind kind = Kind::Done;
        QVariant value;                          // Event
        std::optional<PlatformException> error;  // Error
    };

    // Starts listening at once (the listen call is sent on a later turn of the event loop).
    // A null messenger gives a stream that reports the error "unimplemented" and ends.
    PlatformEventStream(runtime::BinaryMessenger* messenger, QString channelName,
                        QVariant arguments = {}, QObject* parent = nullptr);
    // Leaves the shared subscription; the last stream of the channel cancels it.
    ~PlatformEventStream() override;

    const QString& channelName() const { return channelName_; }
    // True once the stream has ended; queued items can still be taken.
    bool isDone() const { return done_; }
    // Items received and not yet taken.
    int queuedCount() const { return static_cast<int>(queue_.size()); }
    // A stream read only through its signals keeps no queue; next() then answers only Done or
    // TimedOut. On by default.
    void setQueueEnabled(bool enabled);

    // The next item: a queued event or error, else the first one to arrive. Answers Done when
    // the stream has ended and nothing is queued, TimedOut when nothing arrived in time
    // (std::nullopt: no time limit). The stream must outlive the task; a stream destroyed
    // while the task waits answers Done.
    Task<Item> next(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

signals:
    void eventReceived(const QVariant& event);
    void errorReceived(const QString& code, const QString& message, const QVariant& details);
    void finished();
    // Something was queued or the stream ended; next() waits for this.
    void itemQueued();

private:
    friend class detail::EventStreamHub;

    void deliverEvent(const QVariant& event);
    void deliverError(const PlatformException& error);
    void deliverDone();
    void enqueue(Item item);

    QString channelName_;
    QPointer<detail::EventStreamHub> hub_;
    QList<Item> queue_;
    bool done_ = false;
    bool queueEnabled_ = true;
    bool overflowLogged_ = false;
};

}  // namespace korvanta
