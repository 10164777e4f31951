/*
 * Times the weather requests and the chip's clock using the state's timers. The debounce timer
 * sends the last scheduled point unforced, while requestNow skips the wait and forces. The clock
 * timer emits clockTicked only once both weather times are set. localTime works the place's time
 * out from the stored reply.
 */
#include "features/map/presentation/state/map_weather.h"

#include "features/map/presentation/state/map_screen_state.h"

namespace korvanta {

MapWeather::MapWeather(MapScreenState& state) : state_(state) {
    connect(&state_.clockTimer, &QTimer::timeout, this, [this] {
        if (state_.weatherServerUtc && state_.weatherFetchedUtc) emit state_.clockTicked();
    });
    connect(&state_.weatherDebounce, &QTimer::timeout, this, [this] {
        if (request_) request_(pendingPoint_, false);
    });
}

void MapWeather::schedule(platform::tilemap::LatLng point) {
    pendingPoint_ = point;
    state_.weatherDebounce.start();
}

void MapWeather::requestNow(platform::tilemap::LatLng point) {
    if (request_) request_(point, true);
}

std::optional<QDateTime> MapWeather::localTime() const {
    if (!state_.weatherServerUtc || !state_.weatherFetchedUtc) return std::nullopt;
    const qint64 elapsedMs = state_.weatherFetchedUtc->msecsTo(QDateTime::currentDateTimeUtc());
    // Server time 12:00, fetched 70 s ago, offset 10800 gives 15:01:10, marked UTC.
    QDateTime local = state_.weatherServerUtc->addMSecs(elapsedMs).addSecs(state_.weatherUtcOffsetSeconds);
    local.setTimeSpec(Qt::UTC);
    return local;
}

}  // namespace korvanta
