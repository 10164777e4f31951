#include "features/map/presentation/utils/map_filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace korvanta {

namespace {

constexpr double kEarthDiameterKm = 12742.0;

bool containsLower(const QString& text, const QString& lowerQuery) {
    return text.toLower().contains(lowerQuery);
}

bool containsLower(const std::optional<QString>& text, const QString& lowerQuery) {
    return text && containsLower(*text, lowerQuery);
}

}  // namespace

double haversineKm(double latitude1, double longitude1, double latitude2, double longitude2) {
    constexpr double kRadians = std::numbers::pi / 180.0;
    const double dLat = (latitude2 - latitude1) * kRadians;
    const double dLng = (longitude2 - longitude1) * kRadians;
    const double sLat = std::sin(dLat / 2);
    const double sLng = std::sin(dLng / 2);
    const double h = sLat * sLat +
                     std::cos(latitude1 * kRadians) * std::cos(latitude2 * kRadians) * sLng * sLng;
    return kEarthDiameterKm * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

double nearbyRadiusKm(double zoom) {
    if (zoom >= 13) return 12;
    if (zoom >= 10) return 25;
    if (zoom >= 8) return 45;
    return 80;
}

bool stationMatchesQuery(const FuelStation& station, const QString& lowerQuery,
                         const QStringList& displayTexts) {
    for (const QString& text : displayTexts) {
        if (containsLower(text, lowerQuery)) return true;
    }
    return containsLower(station.name, lowerQuery) || containsLower(station.brand, lowerQuery) ||
           containsLower(station.city, lowerQuery) || containsLower(station.address, lowerQuery);
}

namespace {

// The haversine term h of a distance, from one fixed point: the distance grows with h, so h
// orders and compares as the distance does, and the costly arc is computed only for the radius.
class HaversineFrom {
public:
    HaversineFrom(double latitude, double longitude)
        : latitude_(latitude * kRadians), longitude_(longitude * kRadians), cosLatitude_(std::cos(latitude_)) {}
    double term(double latitude, double longitude) const {
        const double lat = latitude * kRadians;
        const double sLat = std::sin((lat - latitude_) / 2);
        const double sLng = std::sin((longitude * kRadians - longitude_) / 2);
        return sLat * sLat + cosLatitude_ * std::cos(lat) * sLng * sLng;
    }
    // The term of a distance in kilometres.
    static double termOfKm(double km) {
        const double s = std::sin(std::min(km / kEarthDiameterKm, std::numbers::pi / 2));
        return s * s;
    }

private:
    static constexpr double kRadians = std::numbers::pi / 180.0;
    double latitude_, longitude_, cosLatitude_;
};

}  // namespace

QList<FuelStation> applyFilters(const QList<FuelStation>& stations, const MapFilterInput& input) {
    const bool hasPosition = input.userLatitude && input.userLongitude;
    const std::optional<HaversineFrom> from =
        hasPosition ? std::optional<HaversineFrom>(HaversineFrom(*input.userLatitude, *input.userLongitude)) : std::nullopt;
    const auto distanceOf = [&](const FuelStation& s) { return from->term(s.latitude, s.longitude); };

    // Indices of the kept stations, so the records are copied once, at the end.
    std::vector<qsizetype> kept;
    kept.reserve(size_t(stations.size()));
    if (input.searchQuery.isEmpty()) {
        for (qsizetype i = 0; i < stations.size(); ++i) kept.push_back(i);
    } else {
        const QString q = input.searchQuery.toLower();
        for (qsizetype i = 0; i < stations.size(); ++i) {
            const FuelStation& s = stations[i];
            const QStringList shown = input.displayTexts ? input.displayTexts(s) : QStringList{};
            if (stationMatchesQuery(s, q, shown)) kept.push_back(i);
        }
    }

    // The chips that drop stations by their record go first: distances only for what is left.
    if (input.filter == QLatin1String("reported")) {
        std::erase_if(kept, [&](qsizetype i) {
            return !stations[i].latestStatus || stations[i].latestStatus->isEmpty();
        });
    } else if (input.filter == QLatin1String("favorites")) {
        std::erase_if(kept, [&](qsizetype i) { return !input.favoriteStationIds.contains(stations[i].id); });
    }

    std::vector<double> distance;
    if (hasPosition) {
        distance.resize(size_t(stations.size()));
        for (const qsizetype i : kept) distance[size_t(i)] = distanceOf(stations[i]);
    }
    const auto nearerFirst = [&](qsizetype a, qsizetype b) { return distance[size_t(a)] < distance[size_t(b)]; };

    bool ordered = false;  // kept is already nearest first
    if (input.filter == QLatin1String("nearby") && hasPosition) {
        const double radius = HaversineFrom::termOfKm(nearbyRadiusKm(input.zoom));
        std::vector<qsizetype> within;
        for (const qsizetype i : kept) {
            if (distance[size_t(i)] <= radius) within.push_back(i);
        }
        if (within.size() < size_t(kNearbyMinimumStations)) {
            // Only the nearest few are needed: a partial sort, not an order of everything.
            const size_t n = std::min(kept.size(), size_t(kNearbyMinimumStations));
            std::partial_sort(kept.begin(), kept.begin() + qsizetype(n), kept.end(), nearerFirst);
            kept.resize(n);
            ordered = true;
        } else {
            kept = std::move(within);
        }
    }

    if (hasPosition && !ordered) {
        std::sort(kept.begin(), kept.end(), nearerFirst);
    }
    if (qsizetype(kept.size()) == stations.size() &&
        std::is_sorted(kept.begin(), kept.end())) {
        return stations;  // nothing dropped or moved: the same list, shared
    }
    QList<FuelStation> result;
    result.reserve(qsizetype(kept.size()));
    for (const qsizetype i : kept) result.append(stations[i]);
    return result;
}

}  // namespace korvanta
