// The map canvas: what the map view draws for the map screen, as marker and circle layers. The
// station markers (one per cluster: a numbered badge, or the pin of the one station), the
// roadside places and parts stores, the driver's dot and its accuracy circle. Every marker is a
// cached picture shared by all markers that look alike (a brand's pin in one status colour, a
// cluster badge of one number), never a widget, so tens of thousands of stations stay smooth.
// Only markers near the view are built; the screen rebuilds when the view leaves that area.
#pragma once

#include "features/map/presentation/utils/map_clusters.h"
#include "features/map/presentation/widgets/map_road_markers.h"
#include "platform/tilemap/map_layers.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvanta {

// How a brand is shown on a pin: a short label (one to three characters), an optional logo
// address and the brand colour.
struct MapBrandVisual {
    QString label;
    QString logoUrl;
    QColor color;
};

// A brand's visual when no richer table is installed: the first letters of the brand (or name)
// in a colour of its own.
MapBrandVisual fallbackBrandVisual(const FuelStation& station);

struct MapCanvasInput {
    MapClusters clusters;
    double zoom = 10;
    // Markers are built only inside this box (none: everywhere).
    std::optional<platform::tilemap::LatLngBounds> area;
    QList<RoadsidePoi> roadPois;       // drawn when not empty (the layer switch already applied)
    QList<PartsStore> partsStores;
    std::optional<platform::tilemap::LatLng> userPosition;
    std::optional<double> userAccuracyMeters;
};

struct MapCanvasActions {
    std::function<void(platform::tilemap::LatLng center)> clusterTapped;
    std::function<void(const FuelStation& station, platform::tilemap::LatLng center)> stationTapped;
    std::function<void(const RoadsidePoi& poi)> roadPoiTapped;
};

class MapCanvas {
public:
    MapCanvas();

    // Replaces the brand look-up (the station display rules install theirs).
    void setBrandVisuals(std::function<MapBrandVisual(const FuelStation&)> visuals);
    // Where the logo of a visual's address comes from: a null picture while it loads or when
    // it cannot be had, and the pin shows the label. None: labels only.
    void setLogos(std::function<QPixmap(const QString& url)> logos);

    QList<platform::tilemap::MapLayer> buildLayers(const MapCanvasInput& input,
                                                   const MapCanvasActions& actions);

    // Pictures, shared by every marker that looks alike.
    std::shared_ptr<const platform::tilemap::MarkerContent> stationPin(const MapBrandVisual& visual,
                                                                       const QColor& statusColor, double scale);
    std::shared_ptr<const platform::tilemap::MarkerContent> clusterBadge(qsizetype count, double scale);

    qsizetype cachedPictures() const { return pins_.size() + badges_.size(); }

private:
    const MapBrandVisual& visualFor(const FuelStation& station);

    std::function<MapBrandVisual(const FuelStation&)> visuals_;
    std::function<QPixmap(const QString&)> logos_;
    // Visuals by brand (or name, for stations without one); pictures by look and size.
    QHash<QString, MapBrandVisual> visualCache_;
    QHash<QString, std::shared_ptr<const platform::tilemap::MarkerContent>> pins_;
    QHash<QString, std::shared_ptr<const platform::tilemap::MarkerContent>> badges_;
    MapRoadMarkers roadMarkers_;
    std::shared_ptr<const platform::tilemap::MarkerContent> userMarker_;
};

}  // namespace korvanta
