// Weather and place search for the map: the current weather at a point from a public
// current-weather service, and the position of a place name from an OpenStreetMap Nominatim
// endpoint. Both are plain HTTP GETs with a connect and a total time-out and a cap on the reply
// size; their addresses are settings (MapServiceLinks). Beside them, the pure helpers the map
// needs: the HTTP date reader, the weather symbol, and the zoom and box of a found place.
#pragma once

#include "features/map/data/map_http.h"
#include "features/map/data/map_service_links.h"
#include "features/map/presentation/providers/map_stations_provider.h"
#include "platform/async/task.h"
#include "platform/core/date_time.h"
#include "platform/state/state.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace korvanta {

struct WeatherReading {
    std::optional<double> temperature;  // °C
    bool isDay = true;
    std::optional<int> code;            // WMO weather code
    std::optional<DateTime> serverUtc;  // the reply's "Date" header
    int utcOffsetSeconds = 0;

    bool operator==(const WeatherReading&) const = default;
};

struct PlaceSearchResult {
    double latitude = 0.0;
    double longitude = 0.0;
    QString placeClass;  // "class"
    QString type;
    // south, north, west, east; none when the reply had no usable "boundingbox".
    std::optional<QList<double>> boundingBox;
};

struct PlaceJump {
    double zoom = 10;
    MapViewportBounds bounds;
    bool operator==(const PlaceJump&) const = default;
};

class MapWeatherService {
public:
    static constexpr char kUserAgent[] = "Korvanta/1.0";

    // `network` is not owned; one that goes away makes every request fail.
    MapWeatherService(QNetworkAccessManager* network, MapServiceLinks links, MapHttpLimits limits = {});
    virtual ~MapWeatherService() = default;

    // The current weather at the point. None when the reply is not a JSON object or its
    // "current" is not an object. Throws on a network failure, a time-out or an oversized reply.
    virtual Task<std::optional<WeatherReading>> currentWeather(double latitude, double longitude);
    // The first place Nominatim finds for the text (trimmed), or none for an empty list.
    // Throws on a network failure, a time-out, an oversized reply or a malformed reply.
    virtual Task<std::optional<PlaceSearchResult>> searchPlace(QString text, QString language = QStringLiteral("ru"));

    // The request addresses (query encoded here, so "+" and "&" in a place name survive).
    QUrl weatherRequestUrl(double latitude, double longitude) const;
    QUrl searchRequestUrl(const QString& text, const QString& language) const;

    // Readers of the replies, for the tests.
    static std::optional<WeatherReading> parseWeather(const QByteArray& body, const QByteArray& dateHeader);
    static std::optional<PlaceSearchResult> parsePlaces(const QByteArray& body);

protected:
    MapWeatherService() = default;

private:
    Task<QByteArray> get(QUrl url, bool withUserAgent, QByteArray* dateHeader);

    QPointer<QNetworkAccessManager> network_;
    MapServiceLinks links_;
    MapHttpLimits limits_;
};

// The service of the run (over networkManagerProvider and mapServiceLinksProvider).
extern const Provider<std::shared_ptr<MapWeatherService>> mapWeatherServiceProvider;

// "Sun, 06 Nov 1994 08:49:37 GMT" -> that moment in UTC; none when it does not parse.
std::optional<DateTime> parseHttpDateUtc(const QString& text);
// "jan".."dec" (any case) -> 1..12.
std::optional<int> monthIndex(const QString& text);
// The symbol of a WMO weather code (followed by U+FE0F); the thermometer for none or unknown.
QString weatherEmoji(std::optional<int> code);
// "☀️ 21°C", "🌡️ --°C" without a temperature; the temperature is rounded to whole degrees,
// halves away from zero, and a frost that rounds to 0 reads "-0°C".
QString weatherChipText(const std::optional<WeatherReading>& reading);
// The zoom and box the map jumps to for a found place.
PlaceJump placeJumpFor(const PlaceSearchResult& place);

}  // namespace korvanta
