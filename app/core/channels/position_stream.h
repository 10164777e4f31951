// PositionStream: the device's positions as they arrive, for as long as the object lives.
// Made by DeviceLocation::positionStream(); each stream applies its own distance filter and
// time limit, so streams with different settings can run side by side over the one shared
// subscription of the positions channel.
#pragma once

// Qt headers before the coroutine library: moc 6.4 cannot parse <coroutine> first.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "core/channels/device_position.h"
#include "core/channels/platform_event_stream.h"
#include "platform/async/task.h"

#include <chrono>
#include <optional>

namespace korvanta {

enum class LocationAccuracy { lowest, low, medium, high, best, bestForNavigation, reduced };

struct LocationSettings {
    LocationAccuracy accuracy = LocationAccuracy::best;
    // A position closer than this (metres) to the last one delivered is skipped; 0 keeps all.
    double distanceFilterMeters = 0;
    // When no position arrives for this long, the stream reports the error "timeout" (and
    // goes on); std::nullopt: no limit.
    std::optional<std::chrono::milliseconds> timeLimit;
};

class PositionStream : public QObject {
    Q_OBJECT
public:
    static constexpr char kTimeoutCode[] = "timeout";

    struct Item {
        enum class Kind { Position, Error, Done, TimedOut };
        Kind kind = Kind::Done;
        std::optional<DevicePosition> position;   // Position
        std::optional<PlatformException> error;   // Error
    };

    PositionStream(runtime::BinaryMessenger* messenger, const QString& channelName,
                   LocationSettings settings, QObject* parent = nullptr);
    ~PositionStream() override;

    const LocationSettings& settings() const { return settings_; }
    bool isDone() const { return done_; }

    // The next position or error (queued first, up to PlatformEventStream::kMaxQueued), Done
    // once the stream has ended, TimedOut when nothing arrived within `timeout`. The stream
    // must outlive the task; a stream destroyed while the task waits answers Done.
    Task<Item> next(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

signals:
    void positionReceived(const korvanta::DevicePosition& position);
    void errorReceived(const QString& code, const QString& message);
    void finished();
    void itemQueued();

private:
    void onEvent(const QVariant& event);
    void onError(const PlatformException& error);
    void onFinished();
    void enqueue(Item item);
    void restartTimeLimit();

    LocationSettings settings_;
    QList<Item> queue_;
    std::optional<DevicePosition> lastDelivered_;
    bool done_ = false;
    QTimer timeLimit_;
    PlatformEventStream* events_;  // child
};

}  // namespace korvanta
