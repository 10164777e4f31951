/*
 * Implements the Mercator maths declared in the header, all as stateless functions. Everything
 * goes through normalised [0, 1] coordinates: project and unproject scale them by worldSize, and
 * tile numbers come from scaling them by 2^z. The spherical pair toNormalized and fromNormalized
 * serves Web Mercator, and the ellipsoidal pair adds WGS-84 rows; normalizedY and
 * latitudeFromNormalizedY choose between them by TileProjection. visibleTiles turns a camera
 * centre, fractional zoom and viewport into a rectangle of tiles, and tilesNearestFirst orders
 * that rectangle for loading.
 */
#include "platform/tilemap/tile_math.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvanta::platform::tilemap::TileMath {

double clampLatitude(double latitude) {
    return std::clamp(latitude, -kMaxLatitude, kMaxLatitude);
}

double wrapLongitude(double longitude) {
    // Values already in range come back unchanged, so 180 itself is wrapped to −180. fmod keeps
    // the sign of its dividend, hence the +360: −190 gives fmod(−10, 360) = −10, then 350, then
    // 170, while 190 gives 10 − 180 = −170.
    if (longitude >= -180.0 && longitude < 180.0) {
        return longitude;
    }
    double wrapped = std::fmod(longitude + 180.0, 360.0);
    if (wrapped < 0.0) {
        wrapped += 360.0;
    }
    return wrapped - 180.0;
}

double worldSize(double zoom) {
    return kTileSize * std::exp2(zoom);
}

QPointF toNormalized(LatLng point) {
    // x is not wrapped, so longitude 190 gives about 1.028, past the east edge. Latitude is
    // clamped before the sine so that (1 + sinLat)/(1 − sinLat) never reaches 0 or infinity.
    // Latitude 0 gives y = 0.5, and kMaxLatitude gives y of about 0.
    const double x = (point.longitude + 180.0) / 360.0;
    const double sinLat = std::sin(clampLatitude(point.latitude) * std::numbers::pi / 180.0);
    const double y = 0.5 - std::log((1.0 + sinLat) / (1.0 - sinLat)) / (4.0 * std::numbers::pi);
    return {x, y};
}

namespace {
constexpr double kWgs84Eccentricity = 0.0818191908426215;
}

double ellipsoidalNormalizedY(double latitude) {
    const double phi = clampLatitude(latitude) * std::numbers::pi / 180.0;
    const double e = kWgs84Eccentricity;
    const double es = e * std::sin(phi);
    // This is the spherical ln tan(π/4 + φ/2) times the correction ((1 − e sin φ)/(1 + e sin
    // φ))^(e/2). For a northern latitude the factor is below 1, so y comes out larger (further
    // south) than toNormalized's.
    const double y = std::log(std::tan(std::numbers::pi / 4.0 + phi / 2.0) * std::pow((1.0 - es) / (1.0 + es), e / 2.0));
    return 0.5 - y / (2.0 * std::numbers::pi);
}

double latitudeFromEllipsoidalY(double normalizedY) {
    const double y = (0.5 - normalizedY) * 2.0 * std::numbers::pi;
    const double t = std::exp(-y);
    const double e = kWgs84Eccentricity;
    // The inverse has no closed form. It starts from the spherical latitude π/2 − 2·atan(e^−y) and
    // re-applies the correction with the current guess. It stops once a step moves φ by under
    // 1e-13 rad, or after 12 rounds.
    double phi = std::numbers::pi / 2.0 - 2.0 * std::atan(t);
    for (int i = 0; i < 12; ++i) {
        const double es = e * std::sin(phi);
        const double next = std::numbers::pi / 2.0 - 2.0 * std::atan(t * std::pow((1.0 - es) / (1.0 + es), e / 2.0));
        if (std::abs(next - phi) < 1e-13) {
            phi = next;
            break;
        }
        phi = next;
    }
    return clampLatitude(phi * 180.0 / std::numbers::pi);
}

double normalizedY(double latitude, TileProjection projection) {
    // Any projection other than ellipsoidalMercator takes the spherical path; the longitude passed
    // to toNormalized does not affect y.
    return projection == TileProjection::ellipsoidalMercator ? ellipsoidalNormalizedY(latitude)
                                                             : toNormalized({latitude, 0.0}).y();
}

double latitudeFromNormalizedY(double y, TileProjection projection) {
    return projection == TileProjection::ellipsoidalMercator ? latitudeFromEllipsoidalY(y)
                                                             : fromNormalized({0.0, y}).latitude;
}

LatLng fromNormalized(QPointF normalized) {
    const double lng = normalized.x() * 360.0 - 180.0;
    // This inverts toNormalized through atan(sinh n). Longitude is not wrapped. Latitude is
    // clamped, so a y below 0 or above 1 lands on ±kMaxLatitude.
    const double n = std::numbers::pi * (1.0 - 2.0 * normalized.y());
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {clampLatitude(lat), lng};
}

QPointF project(LatLng point, double zoom) {
    return toNormalized(point) * worldSize(zoom);
}

LatLng unproject(QPointF worldPixel, double zoom) {
    return fromNormalized(worldPixel / worldSize(zoom));
}

int wrapTileX(int x, int zoom) {
    // The zoom clamp keeps 1 << zoom within an int. C++ % keeps the sign of x, so at zoom 2 (n =
    // 4) x = −1 gives −1, which is corrected to 3; x = 5 gives 1.
    const int n = 1 << std::clamp(zoom, 0, kMaxTileZoom);
    const int wrapped = x % n;
    return wrapped < 0 ? wrapped + n : wrapped;
}

TileId tileFor(LatLng point, int zoom) {
    zoom = std::clamp(zoom, 0, kMaxTileZoom);
    const QPointF n = toNormalized(point);
    const double tiles = std::exp2(zoom);
    const int last = (1 << zoom) - 1;
    // Longitude 180 gives n.x = 1 and column 2^zoom, which the wrap turns into 0. The row clamp
    // likewise stops a y at the south edge from giving a row one past the last.
    const int x = wrapTileX(static_cast<int>(std::floor(n.x() * tiles)), zoom);
    const int y = std::clamp(static_cast<int>(std::floor(n.y() * tiles)), 0, last);
    return {zoom, x, y};
}

double metersPerPixel(double latitude, double zoom) {
    // 2π·6378137 m over the 256-pixel world at zoom 0 gives the header's 156543.034 m on the
    // equator; cos φ shrinks it toward the poles.
    const double circumference = 2.0 * std::numbers::pi * 6378137.0;
    return circumference * std::cos(clampLatitude(latitude) * std::numbers::pi / 180.0) /
           worldSize(zoom);
}

int tileZoomFor(double zoom, int minZoom, int maxZoom) {
    minZoom = std::clamp(minZoom, 0, kMaxTileZoom);
    // A maxZoom given below minZoom is raised to minZoom.
    maxZoom = std::clamp(maxZoom, minZoom, kMaxTileZoom);
    if (!std::isfinite(zoom)) {
        return minZoom;
    }
    // A finite zoom is clamped to [−1, 64] before lround, then rounded half away from zero and
    // kept within [minZoom, maxZoom]: 12.5 gives 13 and 12.4 gives 12.
    return std::clamp(static_cast<int>(std::lround(std::clamp(zoom, -1.0, 64.0))), minZoom, maxZoom);
}

TileRange visibleTiles(LatLng center, double zoom, QSizeF viewport, int tileZoom) {
    tileZoom = std::clamp(tileZoom, 0, kMaxTileZoom);
    // A tileZoom more than 12 above zoom would scale the viewport by over 2^12. That case, an
    // empty or oversized viewport, or a non-finite zoom answers the empty range {z, 0, −1, 0, −1}.
    if (viewport.isEmpty() || !std::isfinite(zoom) || tileZoom - zoom > 12.0 ||
        viewport.width() > 1e6 || viewport.height() > 1e6) {
        return {tileZoom, 0, -1, 0, -1};
    }
    // The viewport in world pixels at the tile zoom.
    const double scale = std::exp2(tileZoom - zoom);
    const QPointF c = project(center, tileZoom);
    // Example: an 800×600 view at camera zoom 12.5 drawn with tileZoom 13 has scale 2^0.5 ≈ 1.414,
    // so halfW ≈ 566 world pixels, about 2.2 tiles on either side of the centre.
    const double halfW = viewport.width() / 2.0 * scale;
    const double halfH = viewport.height() / 2.0 * scale;
    const int last = (1 << tileZoom) - 1;
    TileRange range;
    range.z = tileZoom;
    // A pixel edge exactly on a tile border does not pull in the next tile.
    constexpr double kEdge = 1e-9;
    // With the left edge at world pixel 512, 512/256 + kEdge floors to column 2. A right edge at
    // 1024 gives ceil(4 − kEdge) − 1 = 3, not 4. Columns stay unclamped, and rows are clamped to
    // [0, last].
    range.minX = static_cast<int>(std::floor((c.x() - halfW) / kTileSize + kEdge));
    range.maxX = static_cast<int>(std::ceil((c.x() + halfW) / kTileSize - kEdge)) - 1;
    range.minY = std::max(0, static_cast<int>(std::floor((c.y() - halfH) / kTileSize + kEdge)));
    range.maxY = std::min(last, static_cast<int>(std::ceil((c.y() + halfH) / kTileSize - kEdge)) - 1);
    if (range.count() > 4096) {
        return {tileZoom, 0, -1, 0, -1};
    }
    return range;
}

TileRange visibleTiles(LatLng center, double zoom, QSizeF viewport, int tileZoom, TileProjection projection) {
    // Columns are the same in both projections, so only the rows are recomputed, and only for a
    // non-empty range of a non-Web-Mercator source.
    TileRange range = visibleTiles(center, zoom, viewport, tileZoom);
    if (projection == TileProjection::webMercator || range.isEmpty()) {
        return range;
    }
    // The latitudes at the viewport's top and bottom, then the rows that hold them.
    const double world = worldSize(zoom);
    const QPointF c = project(center, zoom);
    // The edges are found in Web Mercator at the camera zoom, and fromNormalized clamps a latitude
    // beyond the world's edge. Their ellipsoidal y then picks the rows at range.z.
    const double top = fromNormalized({0.0, (c.y() - viewport.height() / 2.0) / world}).latitude;
    const double bottom = fromNormalized({0.0, (c.y() + viewport.height() / 2.0) / world}).latitude;
    const double tiles = std::exp2(range.z);
    const int last = (1 << range.z) - 1;
    range.minY = std::clamp(static_cast<int>(std::floor(ellipsoidalNormalizedY(top) * tiles)), 0, last);
    range.maxY = std::clamp(static_cast<int>(std::floor(ellipsoidalNormalizedY(bottom) * tiles)), 0, last);
    if (range.count() > 4096) {
        return {range.z, 0, -1, 0, -1};
    }
    return range;
}

QList<TileId> tilesNearestFirst(const TileRange& range, LatLng center) {
    QList<TileId> result;
    if (range.isEmpty()) {
        return result;
    }
    const QPointF c = project(center, range.z);
    struct Candidate {
        double distance;
        TileId id;
    };
    QList<Candidate> candidates;
    candidates.reserve(range.count());
    QSet<TileId> seen;
    for (int y = range.minY; y <= range.maxY; ++y) {
        for (int x = range.minX; x <= range.maxX; ++x) {
            // Distances run from each tile's centre to center in world pixels at range.z. They are
            // squared because only their order matters, and stable_sort keeps row-major order
            // among equal distances.
            const double dx = (x + 0.5) * kTileSize - c.x();
            const double dy = (y + 0.5) * kTileSize - c.y();
            candidates.append({dx * dx + dy * dy, TileId{range.z, x, y}});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    result.reserve(candidates.size());
    for (const Candidate& candidate : candidates) {
        // Wrapping after sorting keeps each tile at its nearest copy. At zoom 0, columns −1 to 1
        // all wrap to column 0, and that tile is listed once.
        const TileId wrapped{candidate.id.z, wrapTileX(candidate.id.x, candidate.id.z), candidate.id.y};
        if (!seen.contains(wrapped)) {
            seen.insert(wrapped);
            result.append(wrapped);
        }
    }
    return result;
}

}  // namespace korvanta::platform::tilemap::TileMath
