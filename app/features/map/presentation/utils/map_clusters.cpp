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

// The groups of one build by cell: open addressing over the packed (row, column) key. The
// slots stay with the thread from build to build and a build stamps the slots it fills, so a
// build neither clears nor allocates the table again (a fresh table of that size costs more in
// page faults than the grouping itself).
class CellTable {
public:
    // Starts a build: every slot of earlier builds reads as free.
    void begin() {
        if (++stamp_ == 0) {  // the stamps wrapped: clear once
            std::fill(slots_.begin(), slots_.end(), Slot{});
            stamp_ = 1;
        }
        size_ = 0;
        if (slots_.empty()) grow(1024);
    }

    // The group of the cell, or `next` (then recorded) when the cell is new.
    qsizetype groupOf(quint64 key, qsizetype next) {
        if (size_ * 2 >= slots_.size()) grow(slots_.size() * 2);
        size_t at = slotOf(key);
        while (slots_[at].stamp == stamp_) {
            if (slots_[at].key == key) return slots_[at].group;
            at = (at + 1) & (slots_.size() - 1);
        }
        slots_[at] = {key, next, stamp_};
        ++size_;
        return next;
    }

private:
    struct Slot {
        quint64 key = 0;
        qsizetype group = -1;
        quint32 stamp = 0;
    };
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
        size_ = 0;
        for (const Slot& slot : old) {
            if (slot.stamp != stamp_) continue;
            size_t at = slotOf(slot.key);
            while (slots_[at].stamp == stamp_) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
            ++size_;
        }
    }
    std::vector<Slot> slots_;
    int shift_ = 0;
    size_t size_ = 0;
    quint32 stamp_ = 0;
};

quint64 cellKey(qint64 row, qint64 column) {
    return (quint64(quint32(row)) << 32) | quint64(quint32(column));
}

// clusterCellIndex with a multiplication in place of the division; where the product lies
// within rounding of a cell edge, the division decides, so the cells are the same.
qint64 fastCellIndex(double value, double cell, double inverse) {
    const double scaled = value * inverse;
    const double index = std::floor(scaled);
    const double fraction = scaled - index;
    if (fraction < 1e-9 || fraction > 1 - 1e-9) return clusterCellIndex(value, cell);
    return qint64(index);
}

}  // namespace

MapClusters buildClusters(const MapStationSelection& selection, double zoom) {
    MapClusters result;
    if (selection.isEmpty()) {
        return result;
    }
    auto d = std::make_shared<MapClusters::Data>();
    d->selection = selection;
    const QList<FuelStation>& stations = *selection.source();
    const std::vector<qsizetype>& places = selection.places();
    const double cell = clusterCellSize(zoom);
    if (cell <= 0) {
        // One cluster a station; its member is its place in the selection's own array.
        d->clusters.resize(places.size());
        MapCluster* out = d->clusters.data();
        for (size_t i = 0; i < places.size(); ++i) {
            const FuelStation& station = stations[places[i]];
            out[i] = MapCluster{{station.latitude, station.longitude}, std::span<const qsizetype>(&places[i], 1), &stations};
        }
        result.d_ = std::move(d);
        return result;
    }
    // One pass gives each station its group (groups keep the order in which their cells first
    // appeared) and the sums of the coordinates for the mean; the members are then laid out
    // group after group in one array.
    struct Group {
        double latitude = 0;
        double longitude = 0;
        qsizetype count = 0;
    };
    std::vector<Group> groups;
    std::vector<qsizetype> groupOfStation(places.size());
    thread_local CellTable table;
    table.begin();
    const double inverse = 1.0 / cell;
    for (size_t i = 0; i < places.size(); ++i) {
        const FuelStation& station = stations[places[i]];
        const qsizetype group = table.groupOf(cellKey(fastCellIndex(station.latitude, cell, inverse),
                                                      fastCellIndex(station.longitude, cell, inverse)),
                                              qsizetype(groups.size()));
        if (size_t(group) == groups.size()) groups.push_back({});
        Group& sum = groups[size_t(group)];
        sum.latitude += station.latitude;
        sum.longitude += station.longitude;
        ++sum.count;
        groupOfStation[i] = group;
    }
    // Each group's first slot in the members array, then the members placed in list order.
    std::vector<qsizetype> next(groups.size());
    qsizetype offset = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        next[g] = offset;
        offset += groups[g].count;
    }
    d->members.resize(places.size());
    for (size_t i = 0; i < places.size(); ++i) d->members[size_t(next[size_t(groupOfStation[i])]++)] = places[i];
    d->clusters.resize(groups.size());
    const qsizetype* members = d->members.data();
    offset = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        const double n = double(group.count);
        d->clusters[g] = MapCluster{{group.latitude / n, group.longitude / n},
                                    std::span<const qsizetype>(members + offset, size_t(group.count)), &stations};
        offset += group.count;
    }
    result.d_ = std::move(d);
    return result;
}

const MapClusters& MapClusterMemo::clustersFor(const MapStationSelection& stations, double zoom) {
    const double cell = clusterCellSize(zoom);
    if (!valid_ || cell != cell_ || !from_.keepsSameStationsAs(stations)) {
        clusters_ = buildClusters(stations, zoom);
        from_ = stations;
        cell_ = cell;
        valid_ = true;
        ++builds_;
    }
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
