/*
 * Converts between screen pixels and latitude/longitude by way of world pixels: a point is
 * projected at the camera's zoom, the projected centre is subtracted and half the viewport added,
 * so the centre lands mid-screen. Panning and zooming build a new camera from these conversions
 * and normalise its centre, leaving the viewport as it was. Every method is const and returns a
 * value; nothing is changed in place.
 */
#include "platform/tilemap/map_camera.h"

#include "platform/tilemap/tile_math.h"

namespace korvanta::platform::tilemap {
namespace {

// Half the viewport; nothing while it is empty (QSizeF() is -1 x -1).
QPointF halfOf(QSizeF size) {
    return size.isEmpty() ? QPointF() : QPointF(size.width() / 2.0, size.height() / 2.0);
}

}  // namespace

QPointF MapCamera::centerWorld() const {
    return TileMath::project(center, zoom);
}

LatLngBounds MapCamera::visibleBounds() const {
    if (viewportSize.isEmpty()) {
        // Without a viewport the box collapses onto the centre: north equals south and east equals
        // west.
        return {center.latitude, center.latitude, center.longitude, center.longitude};
    }
    const LatLng topLeft = toLatLng(QPointF(0.0, 0.0));
    const LatLng bottomRight = toLatLng(QPointF(viewportSize.width(), viewportSize.height()));
    // The top-left corner gives north and west, the bottom-right corner south and east.
    return {topLeft.latitude, bottomRight.latitude, bottomRight.longitude, topLeft.longitude};
}

QPointF MapCamera::toScreen(LatLng point) const {
    const QPointF world = TileMath::project(point, zoom);
    return world - centerWorld() + halfOf(viewportSize);
}

LatLng MapCamera::toLatLng(QPointF screen) const {
    const QPointF world =
        centerWorld() + screen - halfOf(viewportSize);
    return TileMath::unproject(world, zoom);
}

double MapCamera::metersPerPixel() const {
    return TileMath::metersPerPixel(center.latitude, zoom);
}

MapCamera MapCamera::pannedBy(QPointF delta) const {
    MapCamera next = *this;
    // Subtracting the drag moves the centre against the content: dragging 10 px right moves the
    // centre 10 world pixels west, so the map follows the pointer.
    next.center = TileMath::unproject(centerWorld() - delta, zoom);
    return next.normalized();
}

MapCamera MapCamera::zoomedAround(double newZoom, QPointF anchor) const {
    const LatLng anchored = toLatLng(anchor);
    MapCamera next = *this;
    next.zoom = newZoom;
    // Put the anchored point back under the anchor at the new zoom.
    const QPointF offset = anchor - halfOf(viewportSize);
    // The new centre is the anchored point's projection at the new zoom minus the anchor's offset
    // from mid-screen; a point 100 px right of centre thus stays 100 px right of centre after
    // zooming from 10 to 11.
    next.center = TileMath::unproject(TileMath::project(anchored, newZoom) - offset, newZoom);
    return next.normalized();
}

MapCamera MapCamera::normalized() const {
    MapCamera next = *this;
    next.center = {TileMath::clampLatitude(center.latitude), TileMath::wrapLongitude(center.longitude)};
    return next;
}

}  // namespace korvanta::platform::tilemap
