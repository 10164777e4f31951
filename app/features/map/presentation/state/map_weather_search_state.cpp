/*
 * Holds the desktop map's weather reading and place search. refreshWeatherFor launches runWeather
 * in weatherScope_, which stores the reading in the weather fields and emits changed.
 * geocodeAndNavigate sets isSearching and launches runGeocode in searchScope_. For a found place,
 * runGeocode requests a camera move, forces a weather refresh, publishes the place's bounds and
 * invalidates the stations feed. Whether the search succeeds, finds nothing or throws, isSearching
 * is cleared again.
 */
#include "features/map/presentation/state/map_weather_search_state.h"

#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "platform/tilemap/geo_distance.h"
#include "shared/providers/app_settings_providers.h"

namespace korvanta {

MapWeatherSearchState::MapWeatherSearchState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {}

MapWeatherSearchState::~MapWeatherSearchState() = default;

QString MapWeatherSearchState::weatherChipText() const {
    WeatherReading reading;
    reading.temperature = weatherTemperature;
    reading.code = weatherCode;
    return korvanta::weatherChipText(reading);
}

std::optional<QDateTime> MapWeatherSearchState::currentWeatherLocalTime() const {
    if (!weatherServerUtc || !weatherFetchedUtc) return std::nullopt;
    // Elapsed time is clamped at zero, so a clock set back never moves the time before the
    // server's. Server 09:00 with 30 s elapsed and offset 3600 gives 10:00:30.
    const qint64 elapsedMs = DateTime::nowUtc().toQDateTime().toMSecsSinceEpoch() -
                             weatherFetchedUtc->toQDateTime().toMSecsSinceEpoch();
    return weatherServerUtc->toQDateTime().addMSecs(std::max<qint64>(0, elapsedMs)).addSecs(weatherUtcOffset);
}

void MapWeatherSearchState::refreshWeatherFor(double latitude, double longitude, bool force) {
    // An unforced request within kWeatherRefreshKm of the last answered point is dropped. Before
    // the first reply, weatherPoint is empty, so the request always goes out.
    if (!force && weatherPoint &&
        platform::tilemap::haversineKm({weatherPoint->first, weatherPoint->second}, {latitude, longitude}) < kWeatherRefreshKm) {
        return;
    }
    weatherScope_.launch(runWeather(latitude, longitude));
}

Task<void> MapWeatherSearchState::runWeather(double latitude, double longitude) {
    std::optional<WeatherReading> reading;
    try {
        auto service = container_.read(mapWeatherServiceProvider);
        reading = co_await service->currentWeather(latitude, longitude);
    } catch (...) {
        AppLogger::warning(QStringLiteral("Weather request failed"), std::current_exception());
        // A failed request keeps the previous reading and emits nothing.
        co_return;
    }
    if (!reading) co_return;
    weatherTemperature = reading->temperature;
    weatherIsDay = reading->isDay;
    weatherCode = reading->code;
    // Without a server time, the local time now stands in, so the clock still runs.
    weatherServerUtc = reading->serverUtc ? reading->serverUtc : std::optional<DateTime>(DateTime::nowUtc());
    weatherFetchedUtc = DateTime::nowUtc();
    weatherUtcOffset = reading->utcOffsetSeconds;
    weatherPoint = std::pair{latitude, longitude};
    emit changed();
}

void MapWeatherSearchState::geocodeAndNavigate(const QString& text) {
    if (text.trimmed().isEmpty()) return;
    isSearching = true;
    emit changed();
    searchScope_.launch(runGeocode(text));
}

Task<void> MapWeatherSearchState::runGeocode(QString text) {
    try {
        auto service = container_.read(mapWeatherServiceProvider);
        const auto place = co_await service->searchPlace(text.trimmed());
        if (!place) {
            emit noticeRequested(platform::i18n::tr(QStringLiteral("map.location_not_found")));
        } else {
            const PlaceJump jump = placeJumpFor(*place);
            emit cameraMoveRequested(place->latitude, place->longitude, jump.zoom);
            refreshWeatherFor(place->latitude, place->longitude, true);
            // No country detection on the desktop: the map country stays as it is.
            container_.set(mapViewportBoundsProvider, std::optional<MapViewportBounds>(jump.bounds));
            container_.invalidate(mapStationsProvider);
        }
    } catch (...) {
        AppLogger::warning(QStringLiteral("Place search failed"), std::current_exception());
        emit noticeRequested(platform::i18n::tr(QStringLiteral("map.location_not_found")));
    }
    // Reached after a found place, a miss or a caught exception alike.
    isSearching = false;
    emit changed();
}

}  // namespace korvanta
