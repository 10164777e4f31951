// Clustering of the map's stations: below zoom 10.5 the stations of one grid cell become one
// cluster at their mean position; from 10.5 every station is its own. Also the pin and cluster
// scales and the zooms a tap on them moves to.
#pragma once

#include "features/map/presentation/utils/map_filters.h"
#include "platform/tilemap/lat_lng.h"
#include "shared/models/fuel_station.h"

#include <QList>

#include <memory>
#include <span>
#include <vector>

namespace korvanta {

// The stations behind one station marker (never empty, in the order of the list the filter was
// given). A cluster names its stations by their places in that list; the places of all clusters
// of one build lie in one array the build owns, so a cluster is a small plain value: no station is
// copied, no cluster has an allocation of its own. Valid while its MapClusters (or a copy) lives.
struct MapCluster {
    platform::tilemap::LatLng center;
    std::span<const qsizetype> members;
    const QList<FuelStation>* list = nullptr;

    const FuelStation& primary() const { return (*list)[members.front()]; }
    qsizetype count() const { return qsizetype(members.size()); }
    QList<FuelStation> stations() const;
};

// The clusters of one build, in the order their cells first appear in the list. Copies share them.
class MapClusters {
public:
    MapClusters() = default;

    qsizetype size() const { return d_ ? qsizetype(d_->clusters.size()) : 0; }
    bool isEmpty() const { return size() == 0; }
    const MapCluster& operator[](qsizetype i) const { return d_->clusters[size_t(i)]; }
    const MapCluster& at(qsizetype i) const { return (*this)[i]; }
    const MapCluster& front() const { return (*this)[0]; }
    const MapCluster* begin() const { return d_ ? d_->clusters.data() : nullptr; }
    const MapCluster* end() const { return d_ ? d_->clusters.data() + d_->clusters.size() : nullptr; }
    // The list the members point into (none when empty).
    const std::shared_ptr<const QList<FuelStation>>& source() const;
    // One build and its copies.
    bool isSameAs(const MapClusters& other) const { return d_ == other.d_; }

private:
    friend MapClusters buildClusters(const MapStationSelection& stations, double zoom);
    friend class MapClusterMemo;
    // The same clusters over `selection`, which keeps the same places of a list of the same
    // geometry: the members and centres are shared, the clusters name the new list's records.
    MapClusters over(const MapStationSelection& selection) const;
    struct Data {
        MapStationSelection selection;  // holds the list
        // The places of each cluster, one after another; shared by builds over lists of one geometry.
        std::shared_ptr<const std::vector<qsizetype>> members;
        std::vector<MapCluster> clusters;
    };
    std::shared_ptr<const Data> d_;
};

inline constexpr double kClusterMaxZoom = 10.5;

// Grid cell in degrees for a zoom; 0 from 10.5 (no clustering).
double clusterCellSize(double zoom);
// The cell key of a coordinate: floor(value / cell), rounding towards minus infinity.
qint64 clusterCellIndex(double value, double cell);
// Clusters in the order their cells first appear in the list (a plain list converts to a
// selection of all its stations).
MapClusters buildClusters(const MapStationSelection& stations, double zoom);

// The clusters of the last build, kept while the filter keeps the same stations of the same list
// and the grid cell stays: a new position fix, a redraw or a zoom within one cell size clusters
// nothing again. A new list with the same stations at the same coordinates (a status refresh) that
// the filter keeps the same places of takes the last grouping over, naming its own records.
class MapClusterMemo {
public:
    const MapClusters& clustersFor(const MapStationSelection& stations, double zoom);
    // How many builds it made, and how many times it took a grouping over to a new list, for tests.
    int builds() const { return builds_; }
    int takenOver() const { return takenOver_; }

private:
    MapStationSelection from_;
    double cell_ = -1;
    bool valid_ = false;
    int builds_ = 0;
    int takenOver_ = 0;
    MapClusters clusters_;
};

// Pin scale: 1.15 from zoom 14, 1.0 from 11, 0.92 from 8, else 0.82.
double pinScale(double zoom);
// Cluster scale: 0.95 from zoom 11, 1.0 from 8, 1.1 from 6, else 1.2.
double clusterScale(double zoom);
// A cluster tap moves to clamp(z + 2, 5, 16); a pin tap to max(z, 14.5).
double clusterTapZoom(double zoom);
double pinTapZoom(double zoom);

}  // namespace korvanta
