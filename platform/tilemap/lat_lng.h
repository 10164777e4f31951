// The latitude/longitude point and the north/south/east/west box the map works in (degrees, WGS-84).
#pragma once

#include <QDebug>
#include <QMetaType>

namespace korvanta::platform::tilemap {

struct LatLng {
    double latitude = 0.0;
    double longitude = 0.0;

    constexpr LatLng() = default;
    constexpr LatLng(double lat, double lng) : latitude(lat), longitude(lng) {}

    // Both coordinates are finite numbers (a point read from outside may not be).
    bool isFinite() const;

    friend constexpr bool operator==(const LatLng&, const LatLng&) = default;
};

// A box by its edges. Longitudes are not wrapped: near the antimeridian or at low zoom the east edge
// may exceed 180 (or the west edge fall below -180), so east - west is always the true width.
struct LatLngBounds {
    double north = 0.0;
    double south = 0.0;
    double east = 0.0;
    double west = 0.0;

    LatLng center() const { return {(north + south) / 2.0, (east + west) / 2.0}; }
    double latitudeSpan() const { return north - south; }
    double longitudeSpan() const { return east - west; }
    // Inside or on an edge; the longitude is also tried one world to either side.
    bool contains(LatLng point) const;

    friend constexpr bool operator==(const LatLngBounds&, const LatLngBounds&) = default;
};

QDebug operator<<(QDebug debug, const LatLng& point);
QDebug operator<<(QDebug debug, const LatLngBounds& bounds);

}  // namespace korvanta::platform::tilemap

Q_DECLARE_METATYPE(korvanta::platform::tilemap::LatLng)
Q_DECLARE_METATYPE(korvanta::platform::tilemap::LatLngBounds)
