// The catalogue of offline regions: one downloadable region per known Russian city, with its
// box and zoom, under an id that the offline packs store on disk (so ids never change).
#pragma once

#include "shared/data/russian_cities.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvanta {

struct OfflineRegionDefinition {
    QString id;
    QString name;    // the city's name
    QString region;  // the city's region
    double latitude = 0.0;   // centre: the city's position
    double longitude = 0.0;
    double minLat = 0.0;
    double maxLat = 0.0;
    double minLng = 0.0;
    double maxLng = 0.0;
    double zoom = 0.0;
    double radiusKm = 0.0;

    bool operator==(const OfflineRegionDefinition&) const = default;
};

// The region of every city of kRussianCities, in list order; built on first use and unchanged
// for the rest of the run.
const QList<OfflineRegionDefinition>& kOfflineRegionCatalog();

// The first region whose id equals `id` exactly (case matters), or none.
std::optional<OfflineRegionDefinition> offlineRegionById(const QString& id);

// The region of one city: its position as the centre, a box reaching 45 km from it, zoom 10 for
// the two capitals and 10.5 elsewhere, radius 45 km.
OfflineRegionDefinition offlineRegionFromCity(const RussianCity& city);

// The region id of a city: a fixed id for the first 83 cities of the list, otherwise
// "city_" + latitude + "_" + longitude, each with exactly two decimals.
QString offlineRegionSlug(const RussianCity& city);

}  // namespace korvanta
