// The roadside layers of the map canvas: the markers of the roadside places (one picture per
// kind, in the kind's colour and icon) and of the parts stores (one picture for all). The only
// part of the canvas that knows the road records; MapCanvas asks it for the two layers.
#pragma once

#include "features/road/domain/parts_store.h"
#include "features/road/domain/roadside_poi.h"
#include "platform/tilemap/map_layers.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace korvanta {

// Colour of a roadside place kind.
QColor roadPoiColor(const QString& kind);

class MapRoadMarkers {
public:
    // One marker per place; a tap hands the place to `tapped` (none: not tappable).
    platform::tilemap::MarkerLayer places(const QList<RoadsidePoi>& pois,
                                          const std::function<void(const RoadsidePoi&)>& tapped);
    platform::tilemap::MarkerLayer partsStores(const QList<PartsStore>& stores);

private:
    // Pictures by place kind, and the one of the parts stores.
    QHash<QString, std::shared_ptr<const platform::tilemap::MarkerContent>> places_;
    std::shared_ptr<const platform::tilemap::MarkerContent> partsMarker_;
};

}  // namespace korvanta
