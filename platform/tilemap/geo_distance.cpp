/*
 * Computes distances between two points by three models: the haversine on a sphere given by
 * diameter or by radius, and Vincenty's iterative inverse formula on the WGS-84 ellipsoid. The two
 * haversine functions share one term helper and differ only in the factor that turns the half
 * central angle into a length. Every function checks its inputs first and answers NaN rather than
 * a number when a coordinate is not finite. Vincenty's function also answers NaN when its
 * iteration fails to settle.
 */
#include "platform/tilemap/geo_distance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace korvanta::platform::tilemap {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// The central angle's half-chord term of the haversine formula, kept inside [0, 1] so rounding
// near antipodal points cannot take a square root of a negative number.
double haversineTerm(LatLng from, LatLng to) {
    const double lat1 = radians(from.latitude);
    const double lat2 = radians(to.latitude);
    const double dLat = lat2 - lat1;
    const double dLng = radians(to.longitude - from.longitude);
    const double sLat = std::sin(dLat / 2.0);
    const double sLng = std::sin(dLng / 2.0);
    const double h = sLat * sLat + std::cos(lat1) * std::cos(lat2) * sLng * sLng;
    return std::clamp(h, 0.0, 1.0);
}

}  // namespace

double haversineKm(LatLng from, LatLng to) {
    if (!from.isFinite() || !to.isFinite()) {
        return kNaN;
    }
    const double h = haversineTerm(from, to);
    // atan2(√h, √(1 − h)) is half the central angle, so the diameter times it is the radius times
    // the full angle; for antipodes h = 1 gives atan2(1, 0) = π/2 and 12742 · π/2 ≈ 20015 km.
    return kEarthDiameterKm * std::atan2(std::sqrt(h), std::sqrt(1.0 - h));
}

double haversineMeters(LatLng from, LatLng to, double radiusMeters) {
    if (!from.isFinite() || !to.isFinite() || !std::isfinite(radiusMeters)) {
        return kNaN;
    }
    const double h = haversineTerm(from, to);
    // The same arc as in haversineKm with the radius given directly, hence the factor 2; a
    // non-finite radius also gives NaN.
    return 2.0 * radiusMeters * std::atan2(std::sqrt(h), std::sqrt(1.0 - h));
}

double vincentyMeters(LatLng from, LatLng to) {
    if (!from.isFinite() || !to.isFinite()) {
        return kNaN;
    }
    constexpr double a = kWgs84SemiMajorAxisMeters;
    constexpr double f = kWgs84Flattening;
    // b is the semi-minor axis, derived from the semi-major axis and the flattening.
    constexpr double b = a * (1.0 - f);

    const double L = radians(to.longitude - from.longitude);
    // U1 and U2 are the reduced latitudes, the latitudes on the auxiliary sphere the formula
    // iterates on.
    const double U1 = std::atan((1.0 - f) * std::tan(radians(from.latitude)));
    const double U2 = std::atan((1.0 - f) * std::tan(radians(to.latitude)));
    const double sinU1 = std::sin(U1);
    const double cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2);
    const double cosU2 = std::cos(U2);

    // lambda, the longitude difference on the auxiliary sphere, starts at the geographic
    // difference L and is refined for at most 200 rounds until a round changes it by less than
    // 1e-12 radians.
    double lambda = L;
    double sinSigma = 0.0;
    double cosSigma = 0.0;
    double sigma = 0.0;
    double cosSqAlpha = 0.0;
    double cos2SigmaM = 0.0;
    bool converged = false;
    for (int iteration = 0; iteration < 200; ++iteration) {
        const double sinLambda = std::sin(lambda);
        const double cosLambda = std::cos(lambda);
        const double t1 = cosU2 * sinLambda;
        const double t2 = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(t1 * t1 + t2 * t2);
        if (sinSigma == 0.0) {
            return 0.0;  // the same point
        }
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSqAlpha = 1.0 - sinAlpha * sinAlpha;
        // On the equator cos²α is 0 and the term is defined as 0.
        cos2SigmaM = cosSqAlpha != 0.0 ? cosSigma - 2.0 * sinU1 * sinU2 / cosSqAlpha : 0.0;
        const double C = f / 16.0 * cosSqAlpha * (4.0 + f * (4.0 - 3.0 * cosSqAlpha));
        const double previous = lambda;
        lambda = L + (1.0 - C) * f * sinAlpha *
                         (sigma + C * sinSigma *
                                      (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
        if (std::abs(lambda - previous) < 1e-12) {
            converged = true;
            break;
        }
    }
    if (!converged) {
        return kNaN;
    }
    // uSq scales the second eccentricity squared by cos²α; A and B are the series coefficients
    // that turn the auxiliary arc sigma into a length on the ellipsoid, deltaSigma being the
    // correction to sigma.
    const double uSq = cosSqAlpha * (a * a - b * b) / (b * b);
    const double A = 1.0 + uSq / 16384.0 * (4096.0 + uSq * (-768.0 + uSq * (320.0 - 175.0 * uSq)));
    const double B = uSq / 1024.0 * (256.0 + uSq * (-128.0 + uSq * (74.0 - 47.0 * uSq)));
    const double deltaSigma =
        B * sinSigma *
        (cos2SigmaM + B / 4.0 *
                          (cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM) -
                           B / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma) *
                               (-3.0 + 4.0 * cos2SigmaM * cos2SigmaM)));
    return b * A * (sigma - deltaSigma);
}

}  // namespace korvanta::platform::tilemap
