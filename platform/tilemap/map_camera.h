// The map's camera as a value: centre, fractional zoom and the viewport it is seen through, with
// the conversions between screen pixels and latitude/longitude that painting and gestures need.
#pragma once

#include "platform/tilemap/lat_lng.h"

#include <QMetaType>
#include <QPointF>
#include <QSizeF>

namespace korvanta::platform::tilemap {

struct MapCamera {
    LatLng center{55.7558, 37.6173};
    double zoom = 10.0;
    // The viewport in device-independent pixels; empty until the view has been laid out.
    QSizeF viewportSize;

    // The edges of what the viewport shows (the centre alone while the viewport is empty).
    LatLngBounds visibleBounds() const;
    // The camera centre in world pixels at the camera's zoom.
    QPointF centerWorld() const;
    // Screen position (viewport pixels, origin top-left) of a point, and the inverse. Longitudes are
    // not wrapped, so a point one world away lands one world width to the side.
    QPointF toScreen(LatLng point) const;
    LatLng toLatLng(QPointF screen) const;
    // Ground metres of one pixel at the camera centre.
    double metersPerPixel() const;

    // The camera after the content was dragged by delta pixels (the map follows the pointer).
    MapCamera pannedBy(QPointF delta) const;
    // The camera at another zoom with the point under anchor (screen pixels) kept in place.
    MapCamera zoomedAround(double newZoom, QPointF anchor) const;
    // Latitude clamped to the Mercator square, longitude wrapped into [-180, 180).
    MapCamera normalized() const;

    friend bool operator==(const MapCamera&, const MapCamera&) = default;
};

}  // namespace korvanta::platform::tilemap

Q_DECLARE_METATYPE(korvanta::platform::tilemap::MapCamera)
