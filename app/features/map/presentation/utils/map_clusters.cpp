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
    QList<FuelStation> list;
    list.reserve(members.size());
    for (const qsizetype index : members) list.append((*source)[index]);
    return list;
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

QList<MapCluster> buildClusters(const MapStationSelection& selection, double zoom) {
    QList<MapCluster> clusters;
    if (selection.isEmpty()) {
        return clusters;
    }
    const std::shared_ptr<const QList<FuelStation>>& source = selection.source();
    const QList<FuelStation>& stations = *source;
    const std::vector<qsizetype>& places = selection.places();
    const double cell = clusterCellSize(zoom);
    if (cell <= 0) {
        clusters.reserve(qsizetype(places.size()));
        for (const qsizetype place : places) {
            MapCluster& cluster = clusters.emplace_back(MapCluster{{stations[place].latitude, stations[place].longitude}, source, {}});
            cluster.members.append(place);
        }
        return clusters;
    }
    // One pass gives each station its group (groups keep the order in which their cells first
    // appeared) and the sums of the coordinates for the mean; the members are then placed into
    // lists made to size.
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
    clusters.reserve(qsizetype(groups.size()));
    for (const Group& group : groups) {
        const double n = double(group.count);
        MapCluster& cluster = clusters.emplace_back(MapCluster{{group.latitude / n, group.longitude / n}, source, {}});
        cluster.members.reserve(group.count);
    }
    MapCluster* out = clusters.data();
    for (size_t i = 0; i < places.size(); ++i) out[groupOfStation[i]].members.append(places[i]);
    return clusters;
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
