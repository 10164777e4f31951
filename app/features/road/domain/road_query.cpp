/*
 * Gives the road search's enum text, the default place kinds and the starting search, and applies
 * partial changes to a search by copying it.
 */
#include "features/road/domain/road_query.h"

namespace korvanta {

// Each value maps to "RoadLocationSource." plus its name; the final return covers values outside
// the enum and gives defaultCity's text.
QString toString(RoadLocationSource source) {
    switch (source) {
    case RoadLocationSource::defaultCity:
        return QStringLiteral("RoadLocationSource.defaultCity");
    case RoadLocationSource::gps:
        return QStringLiteral("RoadLocationSource.gps");
    case RoadLocationSource::highway:
        return QStringLiteral("RoadLocationSource.highway");
    }
    return QStringLiteral("RoadLocationSource.defaultCity");
}

const QStringList& defaultRoadPoiTypes() {
    // Built once on the first call and shared after that; every caller gets a reference to the
    // same list.
    static const QStringList types = {
        QStringLiteral("parking"), QStringLiteral("cafe"),  QStringLiteral("camping"),
        QStringLiteral("repair"),  QStringLiteral("tire"), QStringLiteral("car_wash"),
    };
    return types;
}

RoadQuery RoadQuery::initial() {
    RoadQuery query;
    query.lat = 55.7558;
    query.lng = 37.6173;
    query.types = defaultRoadPoiTypes();
    query.radiusKm = 15.0;
    query.sameDayParts = false;
    query.highwayId = std::nullopt;
    query.source = RoadLocationSource::defaultCity;
    return query;
}

// Starts from a full copy, so only the fields set in changes differ. Example: {.highwayId = "m4",
// .clearHighway = true} leaves highwayId empty.
RoadQuery RoadQuery::copyWith(const Changes& changes) const {
    RoadQuery copy = *this;
    if (changes.lat) copy.lat = *changes.lat;
    if (changes.lng) copy.lng = *changes.lng;
    if (changes.types) copy.types = *changes.types;
    if (changes.radiusKm) copy.radiusKm = *changes.radiusKm;
    if (changes.sameDayParts) copy.sameDayParts = *changes.sameDayParts;
    if (changes.source) copy.source = *changes.source;
    if (changes.clearHighway) {
        copy.highwayId = std::nullopt;
    } else if (changes.highwayId) {
        copy.highwayId = changes.highwayId;
    }
    return copy;
}

}  // namespace korvanta
