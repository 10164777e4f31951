/*
 * Implements the point's finiteness test, the box's containment test that accepts unwrapped
 * longitudes, and debug printing for both types.
 */
#include "platform/tilemap/lat_lng.h"

#include <cmath>

namespace korvanta::platform::tilemap {

bool LatLng::isFinite() const {
    return std::isfinite(latitude) && std::isfinite(longitude);
}

bool LatLngBounds::contains(LatLng point) const {
    if (point.latitude < south || point.latitude > north) {
        return false;
    }
    // Trying the point one world east and west lets a box that crosses the antimeridian match:
    // with west 170 and east 190, longitude -175 passes because -175 + 360 = 185.
    for (double shift : {0.0, 360.0, -360.0}) {
        const double lng = point.longitude + shift;
        if (lng >= west && lng <= east) {
            return true;
        }
    }
    return false;
}

QDebug operator<<(QDebug debug, const LatLng& point) {
    // The saver restores the stream's spacing setting when it goes out of scope, so nospace() does
    // not leak to the caller.
    QDebugStateSaver saver(debug);
    debug.nospace() << "LatLng(" << point.latitude << ", " << point.longitude << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const LatLngBounds& bounds) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "LatLngBounds(n " << bounds.north << ", s " << bounds.south << ", e "
                    << bounds.east << ", w " << bounds.west << ')';
    return debug;
}

}  // namespace korvanta::platform::tilemap
