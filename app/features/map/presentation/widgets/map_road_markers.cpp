/*
 * Turns road records into marker layers for the map canvas. Each marker picture is made once
 * through MarkerContent::cached and kept in this object, so every marker of a kind shares one
 * picture across redraws instead of being painted again. places keys its pictures by place type
 * and gives each marker a tap callback when one is given; partsStores uses one picture for every
 * store and no tap. Each call builds a fresh layer from the list it receives.
 */
#include "features/map/presentation/widgets/map_road_markers.h"

#include "core/theme/palette.h"
#include "features/road/presentation/utils/road_icons.h"
#include "features/road/presentation/utils/road_poi_ui.h"

#include <QPainter>

namespace korvanta {

using platform::tilemap::Marker;
using platform::tilemap::MarkerContent;
using platform::tilemap::MarkerLayer;

namespace {

// A road icon of 28 on a dark disc (inset from the picture's edge), which keeps it legible on
// any ground.
std::shared_ptr<const MarkerContent> iconOnDisc(double side, double inset, RoadIcon icon, QColor color) {
    // The disc is inset by `inset` on every side and the 28 px icon is centred. For side 36 and
    // inset 2, the disc is 32 px across and the icon's top left is at (4, 4).
    return MarkerContent::cached(QSizeF(side, side), [inset, icon, color](QPainter& p, const QSizeF& size) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The surface colour at alpha 0xB3 (about 70 %), so the map shows faintly through the
        // disc.
        p.setBrush(QColor::fromRgba(palette::withAlpha(palette::surface, 0xB3)));
        p.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset));
        paintRoadIcon(p, icon, QRectF((size.width() - 28) / 2, (size.height() - 28) / 2, 28, 28), color);
    });
}

}  // namespace

QColor roadPoiColor(const QString& kind) {
    return RoadPoiUi::colorFor(kind);
}

MarkerLayer MapRoadMarkers::places(const QList<RoadsidePoi>& pois,
                                   const std::function<void(const RoadsidePoi&)>& tapped) {
    MarkerLayer layer;
    for (const RoadsidePoi& poi : pois) {
        // operator[] inserts an empty pointer for a kind not seen before, and the next line fills
        // it. A kind's icon and colour are therefore read once for the life of this object.
        auto& content = places_[poi.poiType];
        if (!content) content = iconOnDisc(36, 2, RoadPoiUi::iconFor(poi.poiType), roadPoiColor(poi.poiType));
        Marker marker;
        marker.point = {poi.latitude, poi.longitude};
        marker.content = content;
        marker.size = QSizeF(36, 36);
        marker.toolTip = poi.name;
        if (tapped) {
            // The place is copied into the closure, so a tap still works after the caller's list
            // is gone.
            marker.onTap = [tapped, poi] { tapped(poi); };
        }
        layer.markers.append(std::move(marker));
    }
    return layer;
}

MarkerLayer MapRoadMarkers::partsStores(const QList<PartsStore>& stores) {
    // Made on the first call and reused for every store after that.
    if (!partsMarker_) partsMarker_ = iconOnDisc(32, 1, RoadIcon::buildCircle, QColor(0xFF40C4FF));
    MarkerLayer layer;
    for (const PartsStore& store : stores) {
        Marker marker;
        marker.point = {store.latitude, store.longitude};
        marker.content = partsMarker_;
        marker.size = QSizeF(32, 32);
        marker.toolTip = store.name;
        layer.markers.append(std::move(marker));
    }
    return layer;
}

}  // namespace korvanta
