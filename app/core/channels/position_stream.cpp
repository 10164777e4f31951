// Positions from the shared positions channel, filtered per stream.
#include "core/channels/position_stream.h"

#include "core/channels/device_location.h"

#include <utility>

namespace korvanta {

PositionStream::PositionStream(runtime::BinaryMessenger* messenger, const QString& channelName,
                               LocationSettings settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    // The shared subscription is started without a distance filter: each stream filters for
    // itself, so one stream's settings never thin another's positions.
    events_ = new PlatformEventStream(
        messenger, channelName,
        QVariantMap{{QStringLiteral("accuracy"), DeviceLocation::accuracyName(settings.accuracy)},
                    {QStringLiteral("distanceFilter"), 0.0}},
        this);
    // This object queues positions itself after filtering, so the inner stream's queue would only
    // fill up unread; it is turned off.
    events_->setQueueEnabled(false);
    connect(events_, &PlatformEventStream::eventReceived, this, &PositionStream::onEvent);
    connect(events_, &PlatformEventStream::errorReceived, this,
            [this](const QString& code, const QString& message, const QVariant& details) {
                // The signal carries code, message and details separately; they are rebuilt into
                // an exception so that errors go through onError like the others.
                onError(PlatformException(code, message, details));
            });
    connect(events_, &PlatformEventStream::finished, this, &PositionStream::onFinished);
    if (settings_.timeLimit) {
        timeLimit_.setSingleShot(true);
        // On expiry a "timeout" error is queued and the timer restarted. With a 5000 ms limit and
        // a silent source, one such error arrives every 5 s until a position is delivered or the
        // stream ends.
        connect(&timeLimit_, &QTimer::timeout, this, [this] {
            onError(PlatformException(QString::fromLatin1(kTimeoutCode),
                                      QStringLiteral("No position within %1 ms")
                                          .arg(settings_.timeLimit->count())));
            restartTimeLimit();
        });
        restartTimeLimit();
    }
}

PositionStream::~PositionStream() = default;

void PositionStream::restartTimeLimit() {
    // The done_ check stops the timer from being re-armed after the stream has finished, including
    // from the timeout handler.
    if (settings_.timeLimit && !done_) {
        timeLimit_.start(*settings_.timeLimit);
    }
}

void PositionStream::onEvent(const QVariant& event) {
    DevicePosition position;
    // A malformed event becomes an error item instead of escaping from the slot; lastDelivered_
    // and the timer are left unchanged.
    try {
        position = DevicePosition::fromVariant(event);
    } catch (const PlatformException& error) {
        onError(error);
        return;
    }
    // Distance is measured from the last delivered position, not the last received one. With a 10
    // m filter and fixes 4 m apart along a line, the 1st is delivered, the 2nd (4 m) and 3rd (8 m)
    // are skipped, and the 4th (12 m) is delivered.
    if (lastDelivered_ && settings_.distanceFilterMeters > 0 &&
        DeviceLocation::distanceBetween(lastDelivered_->latitude, lastDelivered_->longitude,
                                        position.latitude, position.longitude) <
            settings_.distanceFilterMeters) {
        return;
    }
    lastDelivered_ = position;
    // Only a delivered position resets the time limit; skipped positions do not count as arrivals.
    restartTimeLimit();
    enqueue(Item{Item::Kind::Position, position, std::nullopt});
    detail::announceItem(this, &PositionStream::positionReceived, position);
}

void PositionStream::onError(const PlatformException& error) {
    // Errors after the stream has finished, including a late timeout, are dropped.
    if (done_) {
        return;
    }
    enqueue(Item{Item::Kind::Error, std::nullopt, error});
    detail::announceItem(this, &PositionStream::errorReceived, error.code(), error.message());
}

void PositionStream::onFinished() {
    if (done_) {
        return;
    }
    done_ = true;
    // Stopping the timer keeps a timeout error from following Done.
    timeLimit_.stop();
    detail::announceItem(this, &PositionStream::finished);
}

void PositionStream::enqueue(Item item) {
    // This caps the queue at the same size as PlatformEventStream, dropping the oldest item, but
    // without logging.
    if (queue_.size() >= PlatformEventStream::kMaxQueued) {
        queue_.removeFirst();
    }
    queue_.append(std::move(item));
}

Task<PositionStream::Item> PositionStream::next(std::optional<std::chrono::milliseconds> timeout) {
    return detail::nextQueuedItem(QPointer<PositionStream>(this), &PositionStream::queue_,
                                  &PositionStream::done_, timeout);
}

}  // namespace korvanta
