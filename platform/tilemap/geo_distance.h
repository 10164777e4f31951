// Distances between two points on the Earth. Callers differ on purpose in the model they use, so
// each formula is offered as it is: the 12742 km haversine (map screen, filters, station panel,
// driving assistant), the haversine on a 6378137 m sphere (the feed's nearby filter) and the
// ellipsoidal WGS-84 distance by Vincenty's inverse formula (station list cards).
#pragma once

#include "platform/tilemap/lat_lng.h"

namespace korvanta::platform::tilemap {

inline constexpr double kEarthDiameterKm = 12742.0;
// The WGS-84 semi-major axis; also the radius of the sphere Web Mercator is drawn on.
inline constexpr double kWgs84SemiMajorAxisMeters = 6378137.0;
inline constexpr double kWgs84Flattening = 1.0 / 298.257223563;

// Great-circle distance in kilometres: h = sin²(Δφ/2) + cos φ1 · cos φ2 · sin²(Δλ/2),
// d = 12742 · atan2(√h, √(1 − h)). A non-finite coordinate gives NaN.
double haversineKm(LatLng from, LatLng to);

// Great-circle distance in metres on a sphere of the given radius (haversine formula).
// A non-finite coordinate gives NaN.
double haversineMeters(LatLng from, LatLng to, double radiusMeters = kWgs84SemiMajorAxisMeters);

// Geodesic distance in metres on the WGS-84 ellipsoid (Vincenty's inverse formula, not rounded).
// Gives NaN when the iteration does not converge (points nearly antipodal) or a coordinate is not
// finite, so a caller can never mistake a failure for a distance.
double vincentyMeters(LatLng from, LatLng to);

}  // namespace korvanta::platform::tilemap
