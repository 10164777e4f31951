// Sample stations for the map's pure rules and its station feed: a station named after its id
// at a point, and the ids of a list in order, for comparing lists in one line.
#pragma once

#include "shared/models/fuel_station.h"

#include <QList>
#include <QStringList>

namespace korvanta::testing {

inline FuelStation station(const QString& id, double latitude, double longitude) {
    return FuelStation(id, QStringLiteral("Station ") + id, latitude, longitude, DateTime::utc(2025, 1, 1));
}

inline QStringList ids(const QList<FuelStation>& stations) {
    QStringList result;
    for (const FuelStation& s : stations) result.append(s.id);
    return result;
}

}  // namespace korvanta::testing
