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

QList<MapCluster> buildClusters(const QList<FuelStation>& stations, double zoom) {
    QList<MapCluster> clusters;
    if (stations.isEmpty()) {
        return clusters;
    }
    const double cell = clusterCellSize(zoom);
    if (cell <= 0) {
        clusters.reserve(stations.size());
        for (const FuelStation& station : stations) {
            clusters.append(MapCluster{{station.latitude, station.longitude}, {station}});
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
    for (const FuelStation& station : stations) {
        const QPair<qint64, qint64> key{clusterCellIndex(station.latitude, cell),
                                        clusterCellIndex(station.longitude, cell)};
        auto it = groupOf.constFind(key);
        qsizetype index;
        if (it == groupOf.constEnd()) {
            index = clusters.size();
            groupOf.insert(key, index);
            clusters.append(MapCluster{});
            sums.push_back({});
        } else {
            index = *it;
        }
        clusters[index].stations.append(station);
        sums[size_t(index)].latitude += station.latitude;
        sums[size_t(index)].longitude += station.longitude;
    }
    for (qsizetype i = 0; i < clusters.size(); ++i) {
        const double n = double(clusters[i].stations.size());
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
