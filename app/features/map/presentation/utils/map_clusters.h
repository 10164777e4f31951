// Clustering of the map's stations: below zoom 10.5 the stations of one grid cell become one
// cluster at their mean position; from 10.5 every station is its own. Also the pin and cluster
// scales and the zooms a tap on them moves to.
#pragma once

#include "features/map/presentation/utils/map_filters.h"
#include "platform/tilemap/lat_lng.h"
#include "shared/models/fuel_station.h"

#include <QList>
#include <QVarLengthArray>

#include <memory>

namespace korvanta {

// The stations behind one station marker (never empty, in the order of the list the filter was
// given). A cluster names its stations by their places in that list, which all clusters of one
// build share, so clustering copies no station; stations() makes the list when one is wanted.
struct MapCluster {
    platform::tilemap::LatLng center;
    std::shared_ptr<const QList<FuelStation>> source;
    QVarLengthArray<qsizetype, 1> members;  // one member is kept inline: no allocation for a pin

    const FuelStation& primary() const { return (*source)[members.front()]; }
    qsizetype count() const { return members.size(); }
    QList<FuelStation> stations() const;
};

inline constexpr double kClusterMaxZoom = 10.5;

// Grid cell in degrees for a zoom; 0 from 10.5 (no clustering).
double clusterCellSize(double zoom);
// The cell key of a coordinate: floor(value / cell), rounding towards minus infinity.
qint64 clusterCellIndex(double value, double cell);
// Clusters in the order their cells first appear in the list (a plain list converts to a
// selection of all its stations).
QList<MapCluster> buildClusters(const MapStationSelection& stations, double zoom);

// Pin scale: 1.15 from zoom 14, 1.0 from 11, 0.92 from 8, else 0.82.
double pinScale(double zoom);
// Cluster scale: 0.95 from zoom 11, 1.0 from 8, 1.1 from 6, else 1.2.
double clusterScale(double zoom);
// A cluster tap moves to clamp(z + 2, 5, 16); a pin tap to max(z, 14.5).
double clusterTapZoom(double zoom);
double pinTapZoom(double zoom);

}  // namespace korvanta
