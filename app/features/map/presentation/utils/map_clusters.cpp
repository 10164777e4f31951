#include "features/map/presentation/utils/map_clusters.h"

#include <QHash>

#include <algorithm>
#include <cmath>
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

QList<MapCluster> buildClusters(const QList<FuelStation>& stations, double zoom) {
    QList<MapCluster> clusters;
    if (stations.isEmpty()) {
        return clusters;
    }
    // A shallow copy: the list's records are shared, not copied.
    const auto source = std::make_shared<const QList<FuelStation>>(stations);
    const double cell = clusterCellSize(zoom);
    if (cell <= 0) {
        clusters.reserve(stations.size());
        for (qsizetype i = 0; i < stations.size(); ++i) {
            MapCluster cluster{{stations[i].latitude, stations[i].longitude}, source, {}};
            cluster.members.append(i);
            clusters.append(std::move(cluster));
        }
        return clusters;
    }
    // One pass with a hash of the cell (latitude index, longitude index); groups keep the order
    // in which their cells first appeared. Sums of the coordinates give the mean at the end.
    struct Sum {
        double latitude = 0;
        double longitude = 0;
    };
    QHash<QPair<qint64, qint64>, qsizetype> groupOf;
    groupOf.reserve(std::min<qsizetype>(stations.size(), 1 << 16));
    std::vector<Sum> sums;
    for (qsizetype i = 0; i < stations.size(); ++i) {
        const FuelStation& station = stations[i];
        const QPair<qint64, qint64> key{clusterCellIndex(station.latitude, cell),
                                        clusterCellIndex(station.longitude, cell)};
        auto it = groupOf.constFind(key);
        qsizetype index;
        if (it == groupOf.constEnd()) {
            index = clusters.size();
            groupOf.insert(key, index);
            clusters.append(MapCluster{{}, source, {}});
            sums.push_back({});
        } else {
            index = *it;
        }
        clusters[index].members.append(i);
        sums[size_t(index)].latitude += station.latitude;
        sums[size_t(index)].longitude += station.longitude;
    }
    for (qsizetype i = 0; i < clusters.size(); ++i) {
        const double n = double(clusters[i].members.size());
        clusters[i].center = {sums[size_t(i)].latitude / n, sums[size_t(i)].longitude / n};
    }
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
