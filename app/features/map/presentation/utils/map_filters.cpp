#include "features/map/presentation/utils/map_filters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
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

// The order of a result read nearest first: (haversine term, place) pairs, sorted as far as
// they have been read. The place breaks ties, so the order is the same on every run.
struct MapStationSelection::Data {
    std::shared_ptr<const QList<FuelStation>> source;
    // The list's order. When the filter kept every station (`all`), they are made only when asked.
    bool all = false;
    mutable std::vector<qsizetype> places;
    std::optional<HaversineFrom> from;
    mutable std::vector<std::pair<double, qsizetype>> order;  // filled on the first read
    mutable size_t ordered = 0;  // order[0, ordered) holds the nearest, sorted

    // Sorts at least the first `count` of the order (more at a time, as a list reads on).
    size_t size() const { return all ? size_t(source->size()) : places.size(); }
    qsizetype placeAt(size_t i) const { return all ? qsizetype(i) : places[i]; }
    const std::vector<qsizetype>& placeList() const {
        if (all && places.empty()) {
            places.resize(size());
            std::iota(places.begin(), places.end(), qsizetype(0));
        }
        return places;
    }

    void orderFirst(size_t count) const {
        if (order.empty()) {
            const size_t n = size();
            order.reserve(n);
            const QList<FuelStation>& list = *source;
            for (size_t i = 0; i < n; ++i) {
                const qsizetype place = placeAt(i);
                order.emplace_back(from->term(list[place].latitude, list[place].longitude), place);
            }
        }
        if (count <= ordered) return;
        const size_t target = std::min(order.size(), std::max({count, 2 * ordered, size_t(64)}));
        const auto begin = order.begin() + qsizetype(ordered);
        const auto middle = order.begin() + qsizetype(target);
        if (middle != order.end()) std::nth_element(begin, middle, order.end());
        std::sort(begin, middle);
        ordered = target;
    }
};

MapStationSelection::MapStationSelection(QList<FuelStation> stations) {
    if (stations.isEmpty()) return;
    d_ = std::make_shared<Data>();
    d_->all = true;
    d_->source = std::make_shared<const QList<FuelStation>>(std::move(stations));
}

MapStationSelection::MapStationSelection(std::initializer_list<FuelStation> stations)
    : MapStationSelection(QList<FuelStation>(stations)) {}

qsizetype MapStationSelection::size() const {
    return d_ ? qsizetype(d_->size()) : 0;
}

const FuelStation& MapStationSelection::at(qsizetype i) const {
    if (!d_->from) return (*d_->source)[d_->placeAt(size_t(i))];
    d_->orderFirst(size_t(i) + 1);
    return (*d_->source)[d_->order[size_t(i)].second];
}

const std::vector<qsizetype>& MapStationSelection::places() const {
    static const std::vector<qsizetype> none;
    return d_ ? d_->placeList() : none;
}

const std::shared_ptr<const QList<FuelStation>>& MapStationSelection::source() const {
    static const std::shared_ptr<const QList<FuelStation>> none;
    return d_ ? d_->source : none;
}

QList<FuelStation> MapStationSelection::toList() const {
    QList<FuelStation> list;
    list.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) list.append(at(i));
    return list;
}

bool MapStationSelection::keepsSameStationsAs(const MapStationSelection& other) const {
    if (isSameAs(other)) return true;
    if (!d_ || !other.d_) return false;
    // Lists that share one buffer are the same list: both selections hold it, so neither can
    // change it in place.
    const QList<FuelStation>& mine = *d_->source;
    const QList<FuelStation>& theirs = *other.d_->source;
    if (mine.constData() != theirs.constData() || mine.size() != theirs.size()) return false;
    // Places are a rising run of the list's places: of equal length, a run of all is all.
    if (d_->all || other.d_->all) return size() == other.size();
    return d_->places == other.d_->places;
}

bool MapStationSelection::startsEqual(const MapStationSelection& other, qsizetype count) const {
    if (size() != other.size()) return false;
    if (isSameAs(other)) return true;
    const qsizetype n = std::min(count, size());
    for (qsizetype i = 0; i < n; ++i) {
        if (at(i) != other.at(i)) return false;
    }
    return true;
}

MapStationSelection filterStations(QList<FuelStation> stations, const MapFilterInput& input) {
    MapStationSelection result;
    if (stations.isEmpty()) return result;
    auto d = std::make_shared<MapStationSelection::Data>();
    d->source = std::make_shared<const QList<FuelStation>>(std::move(stations));
    const QList<FuelStation>& list = *d->source;
    if (input.userLatitude && input.userLongitude) d->from.emplace(*input.userLatitude, *input.userLongitude);

    std::vector<qsizetype>& kept = d->places;
    const bool reported = input.filter == QLatin1String("reported");
    const bool favorites = input.filter == QLatin1String("favorites");
    const bool nearby = input.filter == QLatin1String("nearby") && d->from;
    if (input.searchQuery.isEmpty() && !reported && !favorites && !nearby) {
        d->all = true;  // every station in the list's order: nothing to list
        result.d_ = std::move(d);
        return result;
    }
    if (input.searchQuery.isEmpty()) {
        kept.resize(size_t(list.size()));
        std::iota(kept.begin(), kept.end(), qsizetype(0));
    } else {
        kept.reserve(size_t(list.size()));
        const QString q = input.searchQuery.toLower();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const FuelStation& s = list[i];
            const QStringList shown = input.displayTexts ? input.displayTexts(s) : QStringList{};
            if (stationMatchesQuery(s, q, shown)) kept.push_back(i);
        }
    }

    // The chips that drop stations by their record go first: distances only for what is left.
    if (reported) {
        std::erase_if(kept, [&](qsizetype i) { return !list[i].latestStatus || list[i].latestStatus->isEmpty(); });
    } else if (favorites) {
        std::erase_if(kept, [&](qsizetype i) { return !input.favoriteStationIds.contains(list[i].id); });
    } else if (nearby) {
        // The radius needs every distance; the order is then made from the same terms.
        d->orderFirst(0);
        const double radius = HaversineFrom::termOfKm(nearbyRadiusKm(input.zoom));
        const auto beyond = [radius](const std::pair<double, qsizetype>& entry) { return entry.first > radius; };
        const size_t within = size_t(std::count_if(d->order.begin(), d->order.end(), std::not_fn(beyond)));
        if (within < size_t(kNearbyMinimumStations)) {
            // Only the nearest few are kept: a partial sort, not an order of everything.
            d->orderFirst(std::min(d->order.size(), size_t(kNearbyMinimumStations)));
            d->order.resize(std::min(d->order.size(), size_t(kNearbyMinimumStations)));
            d->ordered = d->order.size();
        } else {
            std::erase_if(d->order, beyond);
            d->ordered = 0;
        }
        kept.clear();
        for (const auto& entry : d->order) kept.push_back(entry.second);
        std::sort(kept.begin(), kept.end());
    }
    result.d_ = std::move(d);
    return result;
}

QList<FuelStation> applyFilters(const QList<FuelStation>& stations, const MapFilterInput& input) {
    const MapStationSelection kept = filterStations(stations, input);
    if (kept.size() == stations.size() && !(input.userLatitude && input.userLongitude)) {
        return stations;  // nothing dropped or moved: the same list, shared
    }
    return kept.toList();
}

}  // namespace korvanta
