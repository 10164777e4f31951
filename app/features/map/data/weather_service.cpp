/*
 * Builds and runs the map's weather and place-search requests and reads their replies. Each public
 * request builds its URL from MapServiceLinks and goes through get, which runs mapHttpGet with the
 * service's limits and can hand back the Date header. The body then goes to a static parser.
 * Weather replies are read leniently, with missing fields keeping WeatherReading's defaults, while
 * place replies throw FormatException on any malformed part. Free functions turn the results into
 * what the map shows: the chip text with its symbol and rounded degrees, and the zoom and box to
 * jump to.
 */
#include "features/map/data/weather_service.h"

#include "core/service_providers.h"
#include "platform/async/network_reply.h"
#include "platform/core/exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>

#include <cmath>

namespace korvanta {

namespace {

QString numberText(double value) {
    // Uses the shortest round-trip digits in fixed notation, so 55.75 gives "55.75" and 37 gives
    // "37", never with an exponent.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// Accepts a JSON number or a numeric string, trimmed first, so " 55.7 " gives 55.7; any other
// type, an unparsable string, NaN or an infinity gives none.
std::optional<double> decimal(const QJsonValue& value) {
    bool ok = false;
    const double out = value.isString() ? value.toString().trimmed().toDouble(&ok)
                                        : (value.isDouble() ? (ok = true, value.toDouble()) : 0.0);
    if (!ok || !std::isfinite(out)) return std::nullopt;
    return out;
}

}  // namespace

MapWeatherService::MapWeatherService(QNetworkAccessManager* network, MapServiceLinks links, MapHttpLimits limits)
    : network_(network), links_(std::move(links)), limits_(limits) {}

QUrl MapWeatherService::weatherRequestUrl(double latitude, double longitude) const {
    QUrl url = links_.weatherUrl;
    // setPath replaces any path the configured address carried.
    url.setPath(QStringLiteral("/v1/forecast"));
    url.setQuery(QStringLiteral("latitude=") + numberText(latitude) + QStringLiteral("&longitude=") +
                     numberText(longitude) +
                     QStringLiteral("&current=temperature_2m,is_day,weather_code&timezone=auto"),
                 QUrl::StrictMode);
    return url;
}

QUrl MapWeatherService::searchRequestUrl(const QString& text, const QString& language) const {
    QUrl url = links_.nominatimUrl;
    url.setPath(QStringLiteral("/search"));
    // Encoded here, component by component: a "+" or "&" in the text must reach the server as
    // part of the text, not as a blank or a new parameter.
    const QByteArray query = "q=" + QUrl::toPercentEncoding(text.trimmed()) + "&format=json&limit=1&accept-language=" +
                             QUrl::toPercentEncoding(language);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

// Only the place search sends the User-Agent. When dateHeader is given, every Date header is
// scanned case-insensitively, and if there is none the out-parameter is left as the caller had it.
Task<QByteArray> MapWeatherService::get(QUrl url, bool withUserAgent, QByteArray* dateHeader) {
    QNetworkRequest request(url);
    if (withUserAgent) {
        request.setRawHeader("User-Agent", kUserAgent);
    }
    const NetworkResult result = co_await mapHttpGet(network_, request, limits_);
    if (dateHeader != nullptr) {
        int dates = 0;
        for (const auto& [name, value] : result.headers) {
            if (name.compare("date", Qt::CaseInsensitive) == 0) {
                ++dates;
                *dateHeader = value;
            }
        }
        // Two or more Date headers are rejected rather than picking one.
        if (dates > 1) {
            throw FormatException(QStringLiteral("More than one Date header"));
        }
    }
    co_return result.body;
}

std::optional<WeatherReading> MapWeatherService::parseWeather(const QByteArray& body, const QByteArray& dateHeader) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    if (!root.value(QStringLiteral("current")).isObject()) return std::nullopt;
    const QJsonObject current = root.value(QStringLiteral("current")).toObject();
    WeatherReading reading;
    const QJsonValue temperature = current.value(QStringLiteral("temperature_2m"));
    if (temperature.isDouble()) reading.temperature = temperature.toDouble();
    const QJsonValue isDay = current.value(QStringLiteral("is_day"));
    // A missing or non-numeric is_day reads as day; when present, only 1 reads as day, so 0 or 2
    // read as night.
    reading.isDay = isDay.isDouble() ? isDay.toDouble() == 1.0 : true;
    const QJsonValue code = current.value(QStringLiteral("weather_code"));
    // Bounding the code below a million keeps the int cast in range; a fractional code is
    // truncated toward zero.
    if (code.isDouble() && std::isfinite(code.toDouble()) && std::abs(code.toDouble()) < 1e6) {
        reading.code = static_cast<int>(code.toDouble());
    }
    const QJsonValue offset = root.value(QStringLiteral("utc_offset_seconds"));
    // An offset beyond one day either way is ignored and leaves zero.
    if (offset.isDouble() && std::abs(offset.toDouble()) <= 86400.0) {
        reading.utcOffsetSeconds = static_cast<int>(offset.toDouble());
    }
    if (!dateHeader.isEmpty()) {
        // A Date header that does not parse leaves serverUtc empty.
        reading.serverUtc = parseHttpDateUtc(QString::fromLatin1(dateHeader));
    }
    return reading;
}

std::optional<PlaceSearchResult> MapWeatherService::parsePlaces(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        throw FormatException(QStringLiteral("The place search reply is not a list"));
    }
    const QJsonArray list = doc.array();
    // An empty list is a normal no-match, not an error, and only the first element is ever read.
    if (list.isEmpty()) return std::nullopt;
    if (!list.first().isObject()) {
        throw FormatException(QStringLiteral("The place search reply holds no place"));
    }
    const QJsonObject first = list.first().toObject();
    const auto lat = decimal(first.value(QStringLiteral("lat")));
    const auto lon = decimal(first.value(QStringLiteral("lon")));
    if (!lat || !lon) {
        throw FormatException(QStringLiteral("The place has no usable position"));
    }
    PlaceSearchResult place;
    place.latitude = *lat;
    place.longitude = *lon;
    place.placeClass = first.value(QStringLiteral("class")).toString();
    place.type = first.value(QStringLiteral("type")).toString();
    const QJsonValue box = first.value(QStringLiteral("boundingbox"));
    // A missing or null box leaves boundingBox empty, a non-list throws, and a list shorter than
    // four leaves it empty without error. From four items on, only the first four are kept, and
    // each must parse.
    if (!box.isUndefined() && !box.isNull()) {
        if (!box.isArray()) {
            throw FormatException(QStringLiteral("The place's box is not a list"));
        }
        const QJsonArray items = box.toArray();
        if (items.size() >= 4) {
            QList<double> values;
            for (int i = 0; i < 4; ++i) {
                const auto v = decimal(items.at(i));
                if (!v) throw FormatException(QStringLiteral("The place's box does not parse"));
                values.append(*v);
            }
            place.boundingBox = values;
        }
    }
    return place;
}

Task<std::optional<WeatherReading>> MapWeatherService::currentWeather(double latitude, double longitude) {
    QByteArray date;
    const QByteArray body = co_await get(weatherRequestUrl(latitude, longitude), false, &date);
    co_return parseWeather(body, date);
}

Task<std::optional<PlaceSearchResult>> MapWeatherService::searchPlace(QString text, QString language) {
    const QByteArray body = co_await get(searchRequestUrl(text, language), true, nullptr);
    co_return parsePlaces(body);
}

const Provider<std::shared_ptr<MapWeatherService>> mapWeatherServiceProvider([](Ref& ref) {
    return std::make_shared<MapWeatherService>(ref.watch(networkManagerProvider), ref.watch(mapServiceLinksProvider));
});

// "Nov" lowers to "nov" at index 10 and gives 11; anything else, including a full month name,
// gives none.
std::optional<int> monthIndex(const QString& text) {
    static const QStringList months = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                       QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                       QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                       QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    const qsizetype index = months.indexOf(text.toLower());
    if (index < 0) return std::nullopt;
    return static_cast<int>(index) + 1;
}

// Drops everything up to the first comma, then needs at least five blank-separated parts: day,
// month name, year, h:m:s clock, and a fifth part such as the zone name, which is never checked.
// Any exception raised inside becomes none.
std::optional<DateTime> parseHttpDateUtc(const QString& text) {
    try {
        QString rest = text;
        const qsizetype comma = rest.indexOf(u',');
        if (comma >= 0) rest = rest.mid(comma + 1);
        static const QRegularExpression spaces(QStringLiteral("\\s+"));
        const QStringList parts = rest.trimmed().split(spaces, Qt::SkipEmptyParts);
        if (parts.size() < 5) return std::nullopt;
        bool okDay = false;
        bool okYear = false;
        const int day = parts[0].toInt(&okDay);
        const auto month = monthIndex(parts[1]);
        const int year = parts[2].toInt(&okYear);
        const QStringList clock = parts[3].split(u':');
        // The clock must have exactly three colon-separated fields, so a time without seconds
        // gives none.
        if (!okDay || !month || !okYear || clock.size() != 3) return std::nullopt;
        int hms[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            hms[i] = clock[i].toInt(&ok);
            if (!ok) return std::nullopt;
        }
        return DateTime::utc(year, *month, day, hms[0], hms[1], hms[2]);
    } catch (...) {
        return std::nullopt;
    }
}

// Codes are matched in order by range. Anything outside those ranges, such as 4 to 44, 49, 50 or a
// negative code, falls through to the thermometer.
QString weatherEmoji(std::optional<int> code) {
    const QString vs = QStringLiteral("\uFE0F");
    if (!code) return QStringLiteral("\U0001F321") + vs;
    const int c = *code;
    if (c == 0) return QStringLiteral("\u2600") + vs;
    if (c == 1 || c == 2) return QStringLiteral("\U0001F324") + vs;
    if (c == 3) return QStringLiteral("\u2601") + vs;
    if (c >= 45 && c <= 48) return QStringLiteral("\U0001F32B") + vs;
    if ((c >= 51 && c <= 67) || (c >= 80 && c <= 82)) return QStringLiteral("\U0001F327") + vs;
    if ((c >= 71 && c <= 77) || (c >= 85 && c <= 86)) return QStringLiteral("\u2744") + vs;
    if (c >= 95) return QStringLiteral("\u26C8") + vs;
    return QStringLiteral("\U0001F321") + vs;
}

namespace {

QString wholeDegreesText(double celsius) {
    // lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    const long degrees = std::lround(celsius);
    // A frost that rounds to nothing keeps its sign: -0.4 reads "-0", not "0".
    if (degrees == 0 && celsius < 0) {
        return QStringLiteral("-0");
    }
    return QString::number(degrees);
}

}  // namespace

QString weatherChipText(const std::optional<WeatherReading>& reading) {
    // No reading counts as no code and no temperature, which gives the thermometer and "--".
    const auto code = reading ? reading->code : std::nullopt;
    const auto temperature = reading ? reading->temperature : std::nullopt;
    return weatherEmoji(code) + u' ' + (temperature ? wholeDegreesText(*temperature) : QStringLiteral("--")) +
           QStringLiteral("°C");
}

PlaceJump placeJumpFor(const PlaceSearchResult& place) {
    // Any boundary class, or a country or administrative type, counts as an area: zoom 5 and a pad
    // of 8 degrees instead of 0.9.
    const bool area = place.placeClass == u"boundary" || place.type == u"country" || place.type == u"administrative";
    PlaceJump jump;
    double pad = 0.9;
    if (area) {
        jump.zoom = 5;
        pad = 8;
    } else if (place.type == u"city" || place.type == u"town") {
        jump.zoom = 11;
    } else if (place.type == u"village" || place.type == u"suburb") {
        jump.zoom = 13;
    } else {
        jump.zoom = 10;
    }
    // A box wins over the pad. It is widened by a tenth of its span on each side, so south 55,
    // north 56, west 37, east 38 becomes 54.9 to 56.1 and 36.9 to 38.1. The zoom chosen above is
    // kept either way.
    if (place.boundingBox && place.boundingBox->size() >= 4) {
        const auto& b = *place.boundingBox;
        const double south = b[0], north = b[1], west = b[2], east = b[3];
        const double latPad = (north - south) * 0.1;
        const double lngPad = (east - west) * 0.1;
        jump.bounds = {south - latPad, west - lngPad, north + latPad, east + lngPad};
    } else {
        // Without a box the point is padded equally on each side, so a town at 55.75, 37.6 gets
        // 54.85 to 56.65 and 36.7 to 38.5.
        jump.bounds = {place.latitude - pad, place.longitude - pad, place.latitude + pad, place.longitude + pad};
    }
    return jump;
}


}  // namespace korvanta
