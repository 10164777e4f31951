// MapWeatherSearchState: the map screen's weather reading and place search (no widgets). The
// map screen owns one, calls refreshWeatherFor() from its camera debounce, its locate action
// and its city jump, and geocodeAndNavigate() from the search field; it moves its camera on
// cameraMoveRequested() and shows noticeRequested() texts.
#pragma once

#include "features/map/data/weather_service.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/data/russian_cities.h"

#include <QObject>

#include <optional>

namespace korvanta {

class MapWeatherSearchState : public QObject {
    Q_OBJECT
public:
    static constexpr double kWeatherRefreshKm = 10.0;

    explicit MapWeatherSearchState(ProviderContainer& container, QObject* parent = nullptr);
    ~MapWeatherSearchState() override;

    // The last applied reading, and when and where it was applied.
    std::optional<double> weatherTemperature;
    std::optional<int> weatherCode;
    std::optional<DateTime> weatherServerUtc;
    std::optional<DateTime> weatherFetchedUtc;
    int weatherUtcOffset = 0;
    bool weatherIsDay = true;
    std::optional<std::pair<double, double>> weatherPoint;
    bool isSearching = false;

    // The chip's text: symbol, whole degrees (or "--") and "°C".
    QString weatherChipText() const;
    // The place's local time now: the server's time plus the time since the reply plus the
    // place's offset; none before the first reading.
    std::optional<QDateTime> currentWeatherLocalTime() const;

    // Asks for the weather at the point unless (without force) the last applied point lies
    // less than 10 km away. Failures keep the last reading.
    void refreshWeatherFor(double latitude, double longitude, bool force = false);
    void geocodeAndNavigate(const QString& text);

signals:
    void changed();
    void cameraMoveRequested(double latitude, double longitude, double zoom);
    void noticeRequested(const QString& text);

private:
    Task<void> runWeather(double latitude, double longitude);
    Task<void> runGeocode(QString text);

    ProviderContainer& container_;
    TaskScope weatherScope_;
    TaskScope searchScope_;  // last: destroyed first
};

}  // namespace korvanta
