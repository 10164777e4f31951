#include "features/map/presentation/utils/map_filters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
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

constexpr double kRadians = std::numbers::pi / 180.0;

// A point on the unit sphere. The squared chord between two such points is 4 sin²(d / 2), d
// being the angle between them: it grows with the distance, so it orders and compares as the
// distance does, costs three differences where the haversine term costs two sines, and the arc
// itself is computed only for the radius.
struct SpherePoint {
    double x = 0, y = 0, z = 0;
};

SpherePoint spherePoint(double latitude, double longitude) {
    const double lat = latitude * kRadians;
    const double lng = longitude * kRadians;
    const double c = std::cos(lat);
    return {c * std::cos(lng), c * std::sin(lng), std::sin(lat)};
}

// The squared chord of a distance in kilometres.
double chordOfKm(double km) {
    const double s = std::sin(std::min(km / kEarthDiameterKm, std::numbers::pi / 2));
    return 4 * s * s;
}

// Stations read in blocks: the chords of a block are computed in one plain loop the compiler
// can vectorise, then scanned.
constexpr size_t kChordBlock = 256;
// Within a block, the chords are tested against the bound in runs of this many.
constexpr size_t kChordRun = 16;

}  // namespace

MapStationPoints::MapStationPoints(const QList<FuelStation>& stations)
    : list_(stations), geometry_(std::make_shared<Geometry>()) {
    const size_t n = size_t(stations.size());
    ids_.reset(new IdText[n]);
    geometry_->coordinates.resize(n);
    layOut(stations.constData(), 0, n);
}

MapStationPoints::MapStationPoints(const QList<FuelStation>& stations, const MapStationPoints& previous)
    : list_(stations) {
    const size_t n = size_t(stations.size());
    const FuelStation* records = stations.constData();
    ids_.reset(new IdText[n]);
    constexpr size_t kAhead = 16;
    size_t same = 0;
    if (qsizetype(n) == previous.size()) {
        // Compared to the bit, so the cells and the centres made from either are the same.
        const auto sameBits = [](double a, double b) {
            return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
        };
        const platform::tilemap::LatLng* was = previous.coordinates();
        const IdText* wasId = previous.ids_.get();
        IdText* id = ids_.get();
        for (; same < n; ++same) {
            if (same + kAhead < n) {
                // The id and the coordinates lie in two cache lines of a record that is new to the
                // caches: both are asked for a few records ahead.
                __builtin_prefetch(&records[same + kAhead].id);
                __builtin_prefetch(&records[same + kAhead].longitude);
            }
            const FuelStation& s = records[same];
            id[same] = {s.id.constData(), s.id.size()};
            if (!sameBits(s.latitude, was[same].latitude) || !sameBits(s.longitude, was[same].longitude)) break;
            const IdText& a = id[same];
            const IdText& b = wasId[same];
            if (a.size != b.size || (a.data != b.data && !std::equal(a.data, a.data + a.size, b.data))) break;
        }
        if (same == n) {
            geometry_ = previous.geometry_;
            return;
        }
    }
    // Another geometry: the coordinates read so far equal the last list's.
    geometry_ = std::make_shared<Geometry>();
    geometry_->coordinates.resize(n);
    std::copy_n(previous.coordinates(), same, geometry_->coordinates.data());
    layOut(records, same, n);
}

void MapStationPoints::layOut(const FuelStation* stations, size_t from, size_t n) {
    platform::tilemap::LatLng* out = geometry_->coordinates.data();
    IdText* id = ids_.get();
    for (size_t i = from; i < n; ++i) {
        const FuelStation& s = stations[i];
        out[i] = {s.latitude, s.longitude};
        id[i] = {s.id.constData(), s.id.size()};
    }
}

MapStationPoints::Sphere MapStationPoints::sphere() const {
    Geometry& g = *geometry_;
    const size_t n = g.coordinates.size();
    std::call_once(g.sphereMade, [&g, n] {
        g.sphere.resize(3 * n);
        for (size_t i = 0; i < n; ++i) {
            const SpherePoint p = spherePoint(g.coordinates[i].latitude, g.coordinates[i].longitude);
            g.sphere[i] = p.x;
            g.sphere[n + i] = p.y;
            g.sphere[2 * n + i] = p.z;
        }
    });
    return {g.sphere.data(), g.sphere.data() + n, g.sphere.data() + 2 * n};
}

// The order of a result read nearest first: (squared chord, place) pairs, sorted as far as they
// have been read. The place breaks ties, so the order is the same on every run. The first read
// of a few (a list's first cards) selects them in one pass over the chords; a read beyond them
// lays out every kept station's chord and sorts on from there.
struct MapStationSelection::Data {
    using Entry = std::pair<double, qsizetype>;

    std::shared_ptr<const QList<FuelStation>> source;
    mutable std::shared_ptr<const MapStationPoints> points;  // made on first use when not given
    // The list's order. When the filter kept every station (`all`), they are made only when asked.
    bool all = false;
    mutable std::vector<qsizetype> places;
    std::optional<SpherePoint> from;
    mutable std::vector<Entry> order;
    mutable size_t ordered = 0;     // order[0, ordered) holds the nearest, sorted
    mutable bool complete = false;  // order holds every kept station (else only the first `ordered`)

    size_t size() const { return all ? size_t(source->size()) : places.size(); }
    qsizetype placeAt(size_t i) const { return all ? qsizetype(i) : places[i]; }
    const std::vector<qsizetype>& placeList() const {
        if (all && places.empty()) {
            places.resize(size());
            std::iota(places.begin(), places.end(), qsizetype(0));
        }
        return places;
    }
    const std::shared_ptr<const MapStationPoints>& pointsOf() const {
        if (!points) points = std::make_shared<const MapStationPoints>(*source);
        return points;
    }

    // Calls `visit(chord, place)` for every kept station in the list's order whose chord is not
    // above `bound` (which `visit` may lower as it goes): a block of stations none of which
    // comes that near is passed over after its chords are computed.
    template <typename Visit>
    void forEachChord(const double& bound, Visit&& visit) const {
        const MapStationPoints::Sphere sphere = pointsOf()->sphere();
        const SpherePoint u = *from;
        const size_t n = size();
        double chords[kChordBlock];
        qsizetype at[kChordBlock];
        for (size_t begin = 0; begin < n; begin += kChordBlock) {
            const size_t count = std::min(kChordBlock, n - begin);
            if (all) {
                // Every station kept: the coordinates in a row, read without the places.
                const double* x = sphere.x + begin;
                const double* y = sphere.y + begin;
                const double* z = sphere.z + begin;
                for (size_t k = 0; k < count; ++k) {
                    const double dx = x[k] - u.x;
                    const double dy = y[k] - u.y;
                    const double dz = z[k] - u.z;
                    chords[k] = dx * dx + dy * dy + dz * dz;
                }
            } else {
                for (size_t k = 0; k < count; ++k) at[k] = places[begin + k];
                for (size_t k = 0; k < count; ++k) {
                    const double dx = sphere.x[at[k]] - u.x;
                    const double dy = sphere.y[at[k]] - u.y;
                    const double dz = sphere.z[at[k]] - u.z;
                    chords[k] = dx * dx + dy * dy + dz * dz;
                }
            }
            // By runs of a few: a run none of whose chords comes up to the bound is passed over
            // in one test. "Not above" rather than "up to": a chord that compares with nothing
            // is visited.
            for (size_t run = 0; run < count; run += kChordRun) {
                const size_t end = std::min(count, run + kChordRun);
                const double limit = bound;
                int near = 0;
                for (size_t k = run; k < end; ++k) near |= int(!(chords[k] > limit));
                if (near == 0) continue;
                for (size_t k = run; k < end; ++k) {
                    if (chords[k] > bound) continue;
                    visit(chords[k], all ? qsizetype(begin + k) : at[k]);
                }
            }
        }
    }

    // Every kept station's chord, in the list's order; nothing sorted yet.
    void layOutOrder() const {
        order.clear();
        order.reserve(size());
        constexpr double kEvery = std::numeric_limits<double>::infinity();
        forEachChord(kEvery, [this](double chord, qsizetype place) { order.emplace_back(chord, place); });
        ordered = 0;
        complete = true;
    }

    // The `count` nearest, sorted, in one pass: a heap of the nearest seen so far, which a
    // station enters only when it is nearer than the farthest of them.
    void selectNearest(size_t count) const {
        order.clear();
        order.reserve(count);
        double farthest = std::numeric_limits<double>::infinity();
        forEachChord(farthest, [&](double chord, qsizetype place) {
            const Entry entry(chord, place);
            if (order.size() < count) {
                order.push_back(entry);
                std::push_heap(order.begin(), order.end());
                if (order.size() == count) farthest = order.front().first;
            } else if (entry < order.front()) {
                std::pop_heap(order.begin(), order.end());
                order.back() = entry;
                std::push_heap(order.begin(), order.end());
                farthest = order.front().first;
            }
        });
        std::sort_heap(order.begin(), order.end());
        ordered = order.size();
    }

    // Sorts at least the first `count` of the order (more at a time, as a list reads on).
    void orderFirst(size_t count) const {
        if (count <= ordered) return;
        const size_t n = size();
        const size_t target = std::min(n, std::max({count, 2 * ordered, size_t(64)}));
        if (!complete) {
            if (ordered == 0 && target <= n / 8) {
                selectNearest(target);
                return;
            }
            layOutOrder();
        }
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

const std::shared_ptr<const MapStationPoints>& MapStationSelection::points() const {
    static const std::shared_ptr<const MapStationPoints> none;
    return d_ ? d_->pointsOf() : none;
}

std::shared_ptr<const MapStationPoints> MapStationSelection::pointsIfMade() const {
    return d_ ? d_->points : nullptr;
}

bool MapStationSelection::keepsAll() const {
    return d_ && d_->all;
}

QList<FuelStation> MapStationSelection::toList() const {
    QList<FuelStation> list;
    list.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) list.append(at(i));
    return list;
}

namespace {

// Whether two selections over lists of one size keep the same places.
bool samePlaces(const MapStationSelection& a, const MapStationSelection& b) {
    // Places are a rising run of the list's places: of equal length, a run of all is all.
    if (a.keepsAll() || b.keepsAll()) return a.size() == b.size();
    return a.places() == b.places();
}

}  // namespace

bool MapStationSelection::keepsSameStationsAs(const MapStationSelection& other) const {
    if (isSameAs(other)) return true;
    if (!d_ || !other.d_) return false;
    // Lists that share one buffer are the same list: both selections hold it, so neither can
    // change it in place.
    const QList<FuelStation>& mine = *d_->source;
    const QList<FuelStation>& theirs = *other.d_->source;
    if (mine.constData() != theirs.constData() || mine.size() != theirs.size()) return false;
    return samePlaces(*this, other);
}

bool MapStationSelection::keepsSamePlacesOfSameGeometryAs(const MapStationSelection& other) const {
    if (!d_ || !other.d_ || !d_->points || !other.d_->points) return false;
    if (!d_->points->sameGeometryAs(*other.d_->points)) return false;
    // Points describe the list they were made for: of one geometry, the lists are of one size.
    if (d_->source->size() != other.d_->source->size()) return false;
    return samePlaces(*this, other);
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
    return filterStations(std::move(stations), nullptr, input);
}

MapStationSelection filterStations(QList<FuelStation> stations, std::shared_ptr<const MapStationPoints> points,
                                   const MapFilterInput& input) {
    MapStationSelection result;
    if (stations.isEmpty()) return result;
    auto d = std::make_shared<MapStationSelection::Data>();
    d->source = std::make_shared<const QList<FuelStation>>(std::move(stations));
    const QList<FuelStation>& list = *d->source;
    if (points && points->size() == list.size()) d->points = std::move(points);
    if (input.userLatitude && input.userLongitude) d->from = spherePoint(*input.userLatitude, *input.userLongitude);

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
        // The radius needs every distance; the order is then made from the same chords.
        d->layOutOrder();
        const double radius = chordOfKm(nearbyRadiusKm(input.zoom));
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

MapStationSelection MapFilterMemo::filtered(const QList<FuelStation>& stations, const MapFilterInput& input) {
    const bool sameList = valid_ && source_.constData() == stations.constData() && source_.size() == stations.size();
    // The zoom matters only through the nearby radius.
    const double radius = input.filter == QLatin1String("nearby") ? nearbyRadiusKm(input.zoom) : 0.0;
    if (sameList && !stale_ && searchQuery_ == input.searchQuery && filter_ == input.filter && latitude_ == input.userLatitude &&
        longitude_ == input.userLongitude && nearbyRadius_ == radius && favorites_ == input.favoriteStationIds) {
        return result_;
    }
    // The list's coordinates go on to the new result once an earlier one made them. A list that
    // replaces another is laid out at once, checked against the last one's coordinates in the
    // same pass (made for the last list first if nothing had needed them), so a status refresh
    // of the same stations keeps what was made from their geometry.
    std::shared_ptr<const MapStationPoints> points;
    if (sameList) {
        points = result_.pointsIfMade();
    } else if (valid_ && !stations.isEmpty()) {
        if (const std::shared_ptr<const MapStationPoints>& last = result_.points()) {
            points = std::make_shared<const MapStationPoints>(stations, *last);
        }
    }
    result_ = filterStations(stations, std::move(points), input);
    ++runs_;
    source_ = stations;
    valid_ = true;
    stale_ = false;
    searchQuery_ = input.searchQuery;
    filter_ = input.filter;
    latitude_ = input.userLatitude;
    longitude_ = input.userLongitude;
    nearbyRadius_ = radius;
    favorites_ = input.favoriteStationIds;
    return result_;
}

QList<FuelStation> applyFilters(const QList<FuelStation>& stations, const MapFilterInput& input) {
    const MapStationSelection kept = filterStations(stations, input);
    if (kept.size() == stations.size() && !(input.userLatitude && input.userLongitude)) {
        return stations;  // nothing dropped or moved: the same list, shared
    }
    return kept.toList();
}

}  // namespace korvanta
