// The one filter every station on the map passes through before it is clustered, counted or
// listed: the search text, then the chosen chip ("all", "nearby", "reported", "favorites"),
// then an order by distance when the driver's position is known. Pure: it keeps nothing.
#pragma once

#include "shared/models/fuel_station.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvanta {

struct MapFilterInput {
    QString searchQuery;            // raw text of the search field; empty: no text filter
    QString filter = QStringLiteral("all");
    std::optional<double> userLatitude;   // both set when the driver's position is known
    std::optional<double> userLongitude;
    double zoom = 3.0;
    QSet<QString> favoriteStationIds;
    // The station's texts as displayed (name, brand, city, address), matched besides the raw
    // fields; none: only the raw fields.
    std::function<QStringList(const FuelStation&)> displayTexts;
};

inline constexpr int kNearbyMinimumStations = 12;

// Great-circle distance in kilometres on a sphere of radius 6371 km.
double haversineKm(double latitude1, double longitude1, double latitude2, double longitude2);
// Radius of the "nearby" chip by zoom: 12 km from 13, 25 from 10, 45 from 8, else 80.
double nearbyRadiusKm(double zoom);
// Whether the text filter keeps the station (lower-cased plain substring of any of its texts).
bool stationMatchesQuery(const FuelStation& station, const QString& lowerQuery,
                         const QStringList& displayTexts = {});

QList<FuelStation> applyFilters(const QList<FuelStation>& stations, const MapFilterInput& input);

}  // namespace korvanta
