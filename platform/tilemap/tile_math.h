// Pure Web Mercator (EPSG:3857) tile maths: latitude/longitude to world pixels at a fractional
// zoom and back, tile numbers, the tiles a viewport covers and the ground size of a pixel.
#pragma once

#include "platform/tilemap/lat_lng.h"

#include <QHashFunctions>
#include <QList>
#include <QPointF>
#include <QSizeF>

namespace korvanta::platform::tilemap {

inline constexpr int kTileSize = 256;
// Web Mercator's square world ends here; poles cannot be projected.
inline constexpr double kMaxLatitude = 85.0511287798066;
// The deepest zoom tile numbers are computed for (2^30 tiles still fit an int).
inline constexpr int kMaxTileZoom = 30;

// How a tile service lays the globe out: Web Mercator on a sphere (EPSG:3857, most services) or
// Mercator on the WGS-84 ellipsoid (EPSG:3395), whose rows sit further south at a latitude; the
// map view stays in Web Mercator and places the rows of an ellipsoidal source where they belong.
enum class TileProjection { webMercator, ellipsoidalMercator };

// One tile of the pyramid: column x and row y at integer zoom z.
struct TileId {
    int z = 0;
    int x = 0;
    int y = 0;

    friend constexpr bool operator==(const TileId&, const TileId&) = default;
};

inline size_t qHash(const TileId& id, size_t seed = 0) noexcept {
    return qHashMulti(seed, id.z, id.x, id.y);
}

// The tiles a viewport covers at one zoom. Columns are not wrapped (they may run past either
// edge of the world when it repeats across the view); rows are clamped to the world.
struct TileRange {
    int z = 0;
    int minX = 0;
    int maxX = -1;
    int minY = 0;
    int maxY = -1;

    bool isEmpty() const { return maxX < minX || maxY < minY; }
    qint64 count() const {
        return isEmpty() ? 0 : qint64(maxX - minX + 1) * qint64(maxY - minY + 1);
    }
};

namespace TileMath {

double clampLatitude(double latitude);
// Longitude brought into [-180, 180).
double wrapLongitude(double longitude);
// 256 · 2^zoom: the width and height of the world in pixels.
double worldSize(double zoom);
// Normalised Mercator coordinates in [0, 1] x [0, 1] (x east, y south), independent of zoom.
QPointF toNormalized(LatLng point);
LatLng fromNormalized(QPointF normalized);
// The normalised y (0 at the north edge, 1 at the south) of a latitude in ellipsoidal Mercator
// (WGS-84), and the inverse (iterated to well below a millimetre).
double ellipsoidalNormalizedY(double latitude);
double latitudeFromEllipsoidalY(double normalizedY);
// The normalised y of a latitude in a projection.
double normalizedY(double latitude, TileProjection projection);
double latitudeFromNormalizedY(double normalizedY, TileProjection projection);

// World pixels at a (fractional) zoom; latitude clamped to ±85.05113°.
QPointF project(LatLng point, double zoom);
// The inverse; x is not wrapped, so a point one world to the east answers longitude + 360.
LatLng unproject(QPointF worldPixel, double zoom);
// The tile that holds a point at an integer zoom (column wrapped, row clamped).
TileId tileFor(LatLng point, int zoom);
// Column brought into [0, 2^z).
int wrapTileX(int x, int zoom);
// Ground metres covered by one pixel at a latitude and zoom: 156543.034 · cos φ / 2^zoom.
double metersPerPixel(double latitude, double zoom);
// The integer tile zoom drawn for a camera zoom: the nearest, kept within the source's range.
int tileZoomFor(double zoom, int minZoom, int maxZoom);
// The tiles at tileZoom that a viewport of the given size, centred on center at the camera's
// (fractional) zoom, touches. Empty when it would be absurdly many (over 4096 tiles, a tile zoom
// far above the camera's).
TileRange visibleTiles(LatLng center, double zoom, QSizeF viewport, int tileZoom);
// The same for a source in another projection: the rows are those that hold the latitudes of
// the viewport's top and bottom edges.
TileRange visibleTiles(LatLng center, double zoom, QSizeF viewport, int tileZoom, TileProjection projection);
// The tiles of a range, nearest the viewport centre first (columns wrapped, so a world seen twice
// lists a tile once).
QList<TileId> tilesNearestFirst(const TileRange& range, LatLng center);

}  // namespace TileMath

}  // namespace korvanta::platform::tilemap
