// The road search state shared by the roadside screens and the map's roadside layers: the
// search point and where it came from, the place kinds, the radius and the parts filter.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace korvanta {

// Where the search point came from.
enum class RoadLocationSource { defaultCity, gps, highway };

// "RoadLocationSource.gps", ...
QString toString(RoadLocationSource source);

// The roadside place kinds searched by default, in this order: "parking", "cafe", "camping",
// "repair", "tire", "car_wash". Police posts ("dps") come only from the backend and are not
// among them.
const QStringList& defaultRoadPoiTypes();

struct RoadQuery {
    double lat = 0.0;
    double lng = 0.0;
    QStringList types;
    double radiusKm = 0.0;
    bool sameDayParts = false;
    std::optional<QString> highwayId;
    RoadLocationSource source = RoadLocationSource::defaultCity;

    // The search the road state starts with: the centre of Moscow, every default kind, 15 km,
    // same-day parts off, no highway, source defaultCity.
    static RoadQuery initial();

    // Fields given as none keep their value (every member has an initializer, so callers can
    // name only the fields they change: copyWith({.radiusKm = 30.0})). A highway can only be removed with clearHighway,
    // which wins over a highwayId given in the same call.
    struct Changes {
        std::optional<double> lat = std::nullopt;
        std::optional<double> lng = std::nullopt;
        std::optional<QStringList> types = std::nullopt;
        std::optional<double> radiusKm = std::nullopt;
        std::optional<bool> sameDayParts = std::nullopt;
        std::optional<QString> highwayId = std::nullopt;
        std::optional<RoadLocationSource> source = std::nullopt;
        bool clearHighway = false;
    };
    RoadQuery copyWith(const Changes& changes) const;
};

}  // namespace korvanta
