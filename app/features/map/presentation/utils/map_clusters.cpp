#include "features/map/presentation/utils/map_clusters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

namespace korvanta {

double clusterCellSize(double zoom) {
    if (zoom >= kClusterMaxZoom) return 0.0;
    if (zoom < 4) return 1.0;
    if (zoom < 6) return 0.5;
    if (zoom < 8) return 0.22;
    if (zoom < 10) return 0.1;
    return 0.05;
}

qint64 clusterCellIndex(double value, double cell) {
    return qint64(std::floor(value / cell));
}

QList<FuelStation> MapCluster::stations() const {
    QList<FuelStation> stations;
    stations.reserve(qsizetype(members.size()));
    for (const qsizetype index : members) stations.append((*list)[index]);
    return stations;
}

const std::shared_ptr<const QList<FuelStation>>& MapClusters::source() const {
    static const std::shared_ptr<const QList<FuelStation>> none;
    return d_ ? d_->selection.source() : none;
}

namespace {

// The groups of one build by cell: open addressing over the packed (row, column) key, each slot
// holding its group's sums, so a station touches one slot. The slots stay with the thread from
// build to build and a build stamps the slots it fills, so a build neither clears nor allocates
// the table again (a fresh table of that size costs more in page faults than the grouping itself).
class CellTable {
public:
    struct Slot {
        quint64 key = 0;
        double latitude = 0;
        double longitude = 0;
        quint32 group = 0;
        quint32 stamp = 0;
    };

    // Starts a build: every slot of earlier builds reads as free.
    void begin() {
        if (++stamp_ == 0) {  // the stamps wrapped: clear once
            std::fill(slots_.begin(), slots_.end(), Slot{});
            stamp_ = 1;
        }
        size_ = 0;
        groups_.clear();
        if (slots_.empty()) grow(1024);
    }

    // Adds a station to its cell's group; answers the group (numbered in order of first sight).
    quint32 add(quint64 key, double latitude, double longitude) {
        size_t at = slotOf(key);
        while (slots_[at].stamp == stamp_) {
            Slot& slot = slots_[at];
            if (slot.key == key) {
                slot.latitude += latitude;
                slot.longitude += longitude;
                return slot.group;
            }
            at = (at + 1) & (slots_.size() - 1);
        }
        slots_[at] = {key, latitude, longitude, quint32(groups_.size()), stamp_};
        groups_.push_back(at);
        if (++size_ * 2 >= slots_.size()) grow(slots_.size() * 2);
        return quint32(groups_.size() - 1);
    }

    size_t groupCount() const { return groups_.size(); }
    // The coordinate sums of a group once the build has added every station.
    const Slot& sums(size_t group) const { return slots_[groups_[group]]; }

private:
    // The keys of neighbouring cells form a lattice; a plain multiplication maps lattices onto
    // few slots, so the key is mixed first.
    size_t slotOf(quint64 key) const {
        key ^= key >> 33;
        key *= 0xFF51AFD7ED558CCDull;
        key ^= key >> 33;
        return size_t((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void grow(size_t capacity) {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
        shift_ = 64 - std::countr_zero(capacity);
        for (const Slot& slot : old) {
            if (slot.stamp != stamp_) continue;
            size_t at = slotOf(slot.key);
            while (slots_[at].stamp == stamp_) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
            groups_[slot.group] = at;
        }
    }
    std::vector<Slot> slots_;
    std::vector<size_t> groups_;  // each group's slot, in order of first sight
    int shift_ = 0;
    size_t size_ = 0;
    quint32 stamp_ = 0;
};

quint64 cellKey(qint64 row, qint64 column) {
    return (quint64(quint32(row)) << 32) | quint64(quint32(column));
}

// clusterCellIndex with a multiplication in place of the division; where the product lies
// within rounding of a cell edge (or is not a plain number), the division decides, so the cells
// are the same.
qint64 fastCellIndex(double value, double cell, double inverse) {
    const double scaled = value * inverse;
    if (!(std::abs(scaled) < 1e15)) return clusterCellIndex(value, cell);
    qint64 index = qint64(scaled);  // towards zero, then down for negatives
    if (double(index) > scaled) --index;
    const double fraction = scaled - double(index);
    if (fraction < 1e-9 || fraction > 1 - 1e-9) return clusterCellIndex(value, cell);
    return index;
}

}  // namespace

namespace {

// A station's coordinates by its place: from the list's compact coordinates when they are made,
// else straight from the records (one pass over new stations reads them once, not twice).
struct FromPoints {
    const platform::tilemap::LatLng* points;
    const platform::tilemap::LatLng& operator()(qsizetype place) const { return points[place]; }
};
struct FromRecords {
    const FuelStation* stations;
    platform::tilemap::LatLng operator()(qsizetype place) const {
        return {stations[place].latitude, stations[place].longitude};
    }
};

// Fills the members and the clusters of one build.
template <typename Coordinates>
void build(std::vector<qsizetype>& memberList, std::vector<MapCluster>& clusters, const MapStationSelection& selection,
           double cell, Coordinates coordinates) {
    const QList<FuelStation>* stations = selection.source().get();
    const bool all = selection.keepsAll();
    const size_t n = size_t(selection.size());
    const qsizetype* places = all ? nullptr : selection.places().data();
    if (cell <= 0) {
        // One cluster a station; its member is its place, in the build's own array.
        memberList.resize(n);
        clusters.resize(n);
        qsizetype* members = memberList.data();
        MapCluster* out = clusters.data();
        for (size_t i = 0; i < n; ++i) {
            const qsizetype place = all ? qsizetype(i) : places[i];
            members[i] = place;
            out[i] = MapCluster{coordinates(place), std::span<const qsizetype>(members + i, 1), stations};
        }
        return;
    }
    // One pass gives each station its group (groups keep the order in which their cells first
    // appeared) and the sums of the coordinates for the mean; the members are then laid out
    // group after group in one array.
    thread_local CellTable table;
    thread_local std::vector<quint32> groupOfStation;
    if (groupOfStation.size() < n) groupOfStation.resize(n);
    table.begin();
    const double inverse = 1.0 / cell;
    quint32* groupOf = groupOfStation.data();
    for (size_t i = 0; i < n; ++i) {
        const platform::tilemap::LatLng p = coordinates(all ? qsizetype(i) : places[i]);
        groupOf[i] = table.add(cellKey(fastCellIndex(p.latitude, cell, inverse), fastCellIndex(p.longitude, cell, inverse)),
                               p.latitude, p.longitude);
    }
    // Each group's size, then its first slot in the members array, then the members placed in
    // list order.
    const size_t groups = table.groupCount();
    std::vector<qsizetype> next(groups + 1, 0);
    for (size_t i = 0; i < n; ++i) ++next[groupOf[i] + 1];
    for (size_t g = 1; g <= groups; ++g) next[g] += next[g - 1];
    memberList.resize(n);
    qsizetype* members = memberList.data();
    for (size_t i = 0; i < n; ++i) members[size_t(next[groupOf[i]]++)] = all ? qsizetype(i) : places[i];
    // next[g] is now the end of group g, the start of group g + 1.
    clusters.resize(groups);
    qsizetype offset = 0;
    for (size_t g = 0; g < groups; ++g) {
        const CellTable::Slot& sums = table.sums(g);
        const qsizetype count = next[g] - offset;
        const double size = double(count);
        clusters[g] = MapCluster{{sums.latitude / size, sums.longitude / size},
                                   std::span<const qsizetype>(members + offset, size_t(count)), stations};
        offset = next[g];
    }
}

}  // namespace

MapClusters buildClusters(const MapStationSelection& selection, double zoom) {
    MapClusters result;
    if (selection.isEmpty()) {
        return result;
    }
    auto d = std::make_shared<MapClusters::Data>();
    d->selection = selection;
    auto members = std::make_shared<std::vector<qsizetype>>();
    const double cell = clusterCellSize(zoom);
    if (const std::shared_ptr<const MapStationPoints> points = selection.pointsIfMade()) {
        build(*members, d->clusters, selection, cell, FromPoints{points->coordinates()});
    } else {
        build(*members, d->clusters, selection, cell, FromRecords{selection.source()->constData()});
    }
    d->members = std::move(members);
    result.d_ = std::move(d);
    return result;
}

MapClusters MapClusters::over(const MapStationSelection& selection) const {
    MapClusters result;
    auto d = std::make_shared<Data>();
    d->selection = selection;
    d->members = d_->members;
    const QList<FuelStation>* list = selection.source().get();
    d->clusters.reserve(d_->clusters.size());
    for (const MapCluster& cluster : d_->clusters) d->clusters.push_back({cluster.center, cluster.members, list});
    result.d_ = std::move(d);
    return result;
}

const MapClusters& MapClusterMemo::clustersFor(const MapStationSelection& stations, double zoom) {
    const double cell = clusterCellSize(zoom);
    const bool sameCell = valid_ && cell == cell_;
    if (sameCell && from_.keepsSameStationsAs(stations)) return clusters_;
    // The cells, the members and the centres come from the coordinates and the places alone;
    // what a marker shows of its stations is read from the records it names.
    if (sameCell && !clusters_.isEmpty() && from_.keepsSamePlacesOfSameGeometryAs(stations)) {
        clusters_ = clusters_.over(stations);
        from_ = stations;
        ++takenOver_;
        return clusters_;
    }
    clusters_ = buildClusters(stations, zoom);
    from_ = stations;
    cell_ = cell;
    valid_ = true;
    ++builds_;
    return clusters_;
}

double pinScale(double zoom) {
    if (zoom >= 14) return 1.15;
    if (zoom >= 11) return 1.0;
    if (zoom >= 8) return 0.92;
    return 0.82;
}

double clusterScale(double zoom) {
    if (zoom >= 11) return 0.95;
    if (zoom >= 8) return 1.0;
    if (zoom >= 6) return 1.1;
    return 1.2;
}

double clusterTapZoom(double zoom) {
    return std::clamp(zoom + 2, 5.0, 16.0);
}

double pinTapZoom(double zoom) {
    return std::max(zoom, 14.5);
}

}  // namespace korvanta
