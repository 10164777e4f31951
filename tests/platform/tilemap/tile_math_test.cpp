// Tile maths, camera conversions, distances and URL templates against reference values.
#include "platform/tilemap/geo_distance.h"
#include "platform/tilemap/map_camera.h"
#include "platform/tilemap/tile_math.h"
#include "platform/tilemap/tile_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace korvanta::platform::tilemap {
namespace {

constexpr LatLng kMoscow{55.7558, 37.6173};
constexpr LatLng kSaintPetersburg{59.9343, 30.3351};

TEST(TileMathTest, MoscowTileNumbersAtSeveralZooms) {
    struct Case {
        int zoom;
        int x;
        int y;
    };
    // Reference numbers of the slippy-map tile scheme for the Moscow centre.
    const Case cases[] = {{0, 0, 0},       {1, 1, 0},          {5, 19, 10},          {10, 619, 320},
                          {12, 2476, 1280}, {15, 19808, 10243}, {18, 158464, 81946}};
    for (const Case& c : cases) {
        const TileId tile = TileMath::tileFor(kMoscow, c.zoom);
        EXPECT_EQ(tile, (TileId{c.zoom, c.x, c.y})) << "zoom " << c.zoom;
    }
}

TEST(TileMathTest, ProjectionRoundTripsAndClampsThePoles) {
    for (double zoom : {0.0, 3.5, 10.0, 17.25}) {
        for (LatLng point : {kMoscow, LatLng{-33.86, 151.21}, LatLng{0.0, -179.99}, LatLng{85.0, 0.0}}) {
            const LatLng back = TileMath::unproject(TileMath::project(point, zoom), zoom);
            EXPECT_NEAR(back.latitude, point.latitude, 1e-9);
            EXPECT_NEAR(back.longitude, point.longitude, 1e-9);
        }
    }
    // Beyond ±85.05113° the world is square: the pole sits on the world's top edge, no further.
    EXPECT_NEAR(TileMath::project({90.0, 0.0}, 0).y(), 0.0, 1e-9);
    EXPECT_NEAR(TileMath::project({-90.0, 0.0}, 0).y(), 256.0, 1e-9);
    EXPECT_NEAR(TileMath::project({0.0, 0.0}, 2).x(), 512.0, 1e-9);
    EXPECT_NEAR(TileMath::unproject({0.0, 0.0}, 0).latitude, kMaxLatitude, 1e-9);
    EXPECT_EQ(TileMath::tileFor({89.9, 0.0}, 3).y, 0);
    EXPECT_EQ(TileMath::tileFor({-89.9, 0.0}, 3).y, 7);
}

TEST(TileMathTest, LongitudeAndColumnWrapping) {
    const std::pair<double, double> longitudes[] = {
        {0.0, 0.0}, {179.5, 179.5}, {180.0, -180.0}, {181.0, -179.0}, {-181.0, 179.0}, {540.0, -180.0}, {-725.0, -5.0}};
    for (const auto& [in, out] : longitudes) {
        EXPECT_DOUBLE_EQ(TileMath::wrapLongitude(in), out) << in;
    }
    EXPECT_EQ(TileMath::wrapTileX(-1, 2), 3);
    EXPECT_EQ(TileMath::wrapTileX(4, 2), 0);
    EXPECT_EQ(TileMath::wrapTileX(9, 3), 1);
    EXPECT_EQ(TileMath::tileFor({0.0, 180.0}, 2).x, 0);
}

TEST(TileMathTest, MetersPerPixel) {
    EXPECT_NEAR(TileMath::metersPerPixel(0.0, 0.0), 156543.034, 1e-3);
    EXPECT_NEAR(TileMath::metersPerPixel(0.0, 10.0), 152.874, 1e-3);
    EXPECT_NEAR(TileMath::metersPerPixel(kMoscow.latitude, 10.0), 86.0255, 1e-3);
    EXPECT_NEAR(TileMath::metersPerPixel(60.0, 1.5), 156543.034 / 2.0 / std::exp2(1.5), 1e-3);
}

TEST(TileMathTest, TileZoomIsTheNearestWithinTheSourceRange) {
    EXPECT_EQ(TileMath::tileZoomFor(10.4, 0, 19), 10);
    EXPECT_EQ(TileMath::tileZoomFor(10.5, 0, 19), 11);
    EXPECT_EQ(TileMath::tileZoomFor(21.0, 0, 19), 19);
    EXPECT_EQ(TileMath::tileZoomFor(-3.0, 2, 19), 2);
    EXPECT_EQ(TileMath::tileZoomFor(std::nan(""), 0, 19), 0);
}

TEST(TileMathTest, VisibleTilesOfAViewport) {
    struct Case {
        LatLng center;
        double zoom;
        QSizeF viewport;
        int tileZoom;
        TileRange expected;
    };
    const Case cases[] = {
        {kMoscow, 10.0, {400, 800}, 10, {10, 618, 619, 318, 321}},
        {kMoscow, 9.6, {400, 800}, 10, {10, 617, 620, 318, 322}},
        {kMoscow, 10.4, {1280, 720}, 10, {10, 617, 620, 319, 321}},
        // A 256 px view of the whole world at zoom 0 needs exactly the one tile.
        {{0.0, 0.0}, 0.0, {256, 256}, 0, {0, 0, 0, 0, 0}},
        {{0.0, 0.0}, 1.0, {512, 512}, 1, {1, 0, 1, 0, 1}},
        // Wider than the world: columns run past both edges, rows stay inside.
        {{0.0, 0.0}, 0.0, {1024, 1024}, 0, {0, -2, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        const TileRange range = TileMath::visibleTiles(c.center, c.zoom, c.viewport, c.tileZoom);
        EXPECT_EQ(range.z, c.expected.z);
        EXPECT_EQ(range.minX, c.expected.minX) << c.zoom;
        EXPECT_EQ(range.maxX, c.expected.maxX) << c.zoom;
        EXPECT_EQ(range.minY, c.expected.minY) << c.zoom;
        EXPECT_EQ(range.maxY, c.expected.maxY) << c.zoom;
    }
    EXPECT_TRUE(TileMath::visibleTiles(kMoscow, 10, {}, 10).isEmpty());
    // A tile zoom far deeper than the camera would be thousands of tiles: refused.
    EXPECT_TRUE(TileMath::visibleTiles(kMoscow, 2, {1000, 1000}, 18).isEmpty());
}

TEST(TileMathTest, TilesComeNearestTheCentreFirstAndWrappedOnce) {
    const TileRange range = TileMath::visibleTiles(kMoscow, 10.0, {400, 800}, 10);
    const QList<TileId> tiles = TileMath::tilesNearestFirst(range, kMoscow);
    ASSERT_EQ(tiles.size(), 8);
    EXPECT_EQ(tiles.first(), TileMath::tileFor(kMoscow, 10));
    // A world seen several times over lists each tile once.
    const QList<TileId> world =
        TileMath::tilesNearestFirst(TileMath::visibleTiles({0, 0}, 0.0, {1024, 1024}, 0), {0, 0});
    EXPECT_EQ(world, (QList<TileId>{TileId{0, 0, 0}}));
}

TEST(MapCameraTest, VisibleBoundsOfAViewport) {
    const MapCamera moscow{kMoscow, 10.0, {400, 800}};
    const LatLngBounds bounds = moscow.visibleBounds();
    EXPECT_NEAR(bounds.north, 56.06368884504393, 1e-9);
    EXPECT_NEAR(bounds.south, 55.445461342857854, 1e-9);
    EXPECT_NEAR(bounds.west, 37.342641796875, 1e-9);
    EXPECT_NEAR(bounds.east, 37.891958203125, 1e-9);

    // At zoom 0 a 512 px view shows the world twice over; the width is not wrapped away.
    const LatLngBounds world = MapCamera{{0, 0}, 0.0, {512, 256}}.visibleBounds();
    EXPECT_NEAR(world.west, -360.0, 1e-9);
    EXPECT_NEAR(world.east, 360.0, 1e-9);
    EXPECT_NEAR(world.north, kMaxLatitude, 1e-9);
    EXPECT_NEAR(world.south, -kMaxLatitude, 1e-9);

    // Not laid out: the bounds collapse onto the centre.
    const LatLngBounds none = MapCamera{kMoscow, 10.0, {}}.visibleBounds();
    EXPECT_NEAR(none.north, kMoscow.latitude, 1e-9);
    EXPECT_NEAR(none.west, kMoscow.longitude, 1e-9);
}

TEST(MapCameraTest, PanAndZoomKeepTheRightPointsInPlace) {
    const MapCamera camera{kMoscow, 12.0, {400, 600}};
    const LatLng underCursor = camera.toLatLng({50, 500});
    const MapCamera zoomed = camera.zoomedAround(13.3, {50, 500});
    const LatLng after = zoomed.toLatLng({50, 500});
    EXPECT_NEAR(after.latitude, underCursor.latitude, 1e-9);
    EXPECT_NEAR(after.longitude, underCursor.longitude, 1e-9);
    EXPECT_DOUBLE_EQ(zoomed.zoom, 13.3);

    // Dragging the content right by 100 px brings what was 100 px left of the centre to the centre.
    const MapCamera panned = camera.pannedBy({100, 0});
    const LatLng expected = camera.toLatLng({100, 300});
    EXPECT_NEAR(panned.center.latitude, expected.latitude, 1e-9);
    EXPECT_NEAR(panned.center.longitude, expected.longitude, 1e-9);

    // Panning across the antimeridian wraps the centre's longitude.
    const MapCamera east{{0.0, 179.9}, 5.0, {400, 400}};
    EXPECT_LT(east.pannedBy({-200, 0}).center.longitude, -170.0);
    const QPointF screen = camera.toScreen(kMoscow);
    EXPECT_NEAR(screen.x(), 200.0, 1e-9);
    EXPECT_NEAR(screen.y(), 300.0, 1e-9);
}

TEST(GeoDistanceTest, ThreeDistancesAgainstReferenceValues) {
    // Haversine, Earth diameter 12742 km.
    EXPECT_NEAR(haversineKm(kMoscow, kSaintPetersburg), 633.0201821782239, 1e-9);
    EXPECT_NEAR(haversineKm({0, 0}, {0, 1}), 111.19492664455873, 1e-9);
    EXPECT_DOUBLE_EQ(haversineKm(kMoscow, kMoscow), 0.0);
    // Haversine on the 6378137 m sphere.
    EXPECT_NEAR(haversineMeters(kMoscow, kSaintPetersburg), 633729.3118345111, 1e-6);
    EXPECT_NEAR(haversineMeters({0, 0}, {0, 1}), 111319.49079327357, 1e-6);
    // Antipodes: half the circumference, no NaN from rounding.
    EXPECT_NEAR(haversineMeters({0, 0}, {0, 180}), 6378137.0 * M_PI, 1e-6);
    // Vincenty on WGS-84: Flinders Peak to Buninyong (the textbook example, 54972.271 m),
    // one degree along the equator, and the meridian quadrant.
    EXPECT_NEAR(vincentyMeters({-(37 + 57 / 60.0 + 3.72030 / 3600), 144 + 25 / 60.0 + 29.52440 / 3600},
                               {-(37 + 39 / 60.0 + 10.15610 / 3600), 143 + 55 / 60.0 + 35.38390 / 3600}),
                54972.271, 1e-3);
    EXPECT_NEAR(vincentyMeters({0, 0}, {0, 1}), 111319.491, 1e-3);
    EXPECT_NEAR(vincentyMeters({0, 0}, {90, 0}), 10001965.729, 1e-3);
    EXPECT_DOUBLE_EQ(vincentyMeters(kMoscow, kMoscow), 0.0);
    // Failures are NaN, never a number that looks like a distance.
    EXPECT_TRUE(std::isnan(vincentyMeters({0, 0}, {0.5, 179.7})));
    EXPECT_TRUE(std::isnan(haversineKm({std::nan(""), 0}, kMoscow)));
    EXPECT_TRUE(std::isnan(haversineMeters(kMoscow, {0, INFINITY})));
}

TEST(TileSourceTest, TemplateExpansion) {
    TileSource dark(QStringLiteral("https://{s}.tiles.example/dark_all/{z}/{x}/{y}{r}.png"),
                    {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    EXPECT_EQ(dark.expand({10, 619, 320}), QStringLiteral("https://d.tiles.example/dark_all/10/619/320.png"));
    // Neighbouring tiles take the subdomains in turn; one tile always has the same address.
    QStringList hosts;
    for (int x = 0; x < 5; ++x) {
        hosts << dark.urlFor({3, x, 0}).host();
    }
    EXPECT_EQ(hosts, (QStringList{"a.tiles.example", "b.tiles.example", "c.tiles.example", "d.tiles.example",
                                  "a.tiles.example"}));
    EXPECT_EQ(dark.urlFor({3, 1, 1}), dark.urlFor({3, 1, 1}));
    EXPECT_EQ(dark.urlFor({3, 1, 1}).host(), QStringLiteral("c.tiles.example"));
    // {r} stays empty at standard density and carries the suffix at high density.
    dark.highDensity = true;
    EXPECT_EQ(dark.expand({1, 0, 1}), QStringLiteral("https://b.tiles.example/dark_all/1/0/1@2x.png"));

    const TileSource russian{QStringLiteral("https://maps.example/tiles?l=map&x={x}&y={y}&z={z}&lang=ru_RU&scale=1")};
    EXPECT_EQ(russian.urlFor({12, 2476, 1280}).toString(),
              QStringLiteral("https://maps.example/tiles?l=map&x=2476&y=1280&z=12&lang=ru_RU&scale=1"));
    // {s} without subdomains expands to nothing; unknown placeholders are left alone.
    EXPECT_EQ(TileSource{QStringLiteral("{s}{q}/{z}")}.expand({4, 1, 2}), QStringLiteral("{q}/4"));
}

TEST(TileSourceTest, OnlyHttpAddressesAreRequested) {
    for (const char* bad : {"file:///tmp/{z}/{x}/{y}.png", "javascript:alert({x})", "{z}/{x}/{y}.png",
                            "https:///{z}/{x}/{y}.png", ""}) {
        EXPECT_FALSE(TileSource{QString::fromLatin1(bad)}.urlFor({1, 0, 0}).isValid()) << bad;
    }
    EXPECT_TRUE(TileSource{QStringLiteral("http://tiles.example/{z}/{x}/{y}.png")}.urlFor({1, 0, 0}).isValid());
    EXPECT_NE(TileSource{QStringLiteral("a")}.cacheKey(), TileSource{QStringLiteral("b")}.cacheKey());
}

}  // namespace
}  // namespace korvanta::platform::tilemap

// ---- ellipsoidal Mercator sources ----------------------------------------------------------

namespace korvanta::platform::tilemap {
namespace {

// Where the map view draws the ground point at `latitude` of an ellipsoidal source's tile,
// in Web Mercator world pixels at `zoom`: the tile row is stretched between the Web Mercator
// positions of its edges' latitudes, as the view paints it.
double drawnTileY(double latitude, int zoom) {
    const double tiles = std::exp2(zoom);
    const double rowPosition = TileMath::ellipsoidalNormalizedY(latitude) * tiles;
    const double row = std::floor(rowPosition);
    const double fraction = rowPosition - row;
    const double top = TileMath::toNormalized({TileMath::latitudeFromEllipsoidalY(row / tiles), 0}).y();
    const double bottom = TileMath::toNormalized({TileMath::latitudeFromEllipsoidalY((row + 1) / tiles), 0}).y();
    return (top + fraction * (bottom - top)) * TileMath::worldSize(zoom);
}

TEST(EllipsoidalTiles, ProjectionMathsAndPinPlacement) {
    // Northings of the WGS-84 Mercator (EPSG:3395) on the equatorial radius 6378137 m.
    const double circumference = 2 * std::numbers::pi * 6378137.0;
    const QList<std::pair<double, double>> northings{{55.75, 7473460.434527}, {69.0, 10710847.024360}};
    for (const auto& [latitude, northing] : northings) {
        SCOPED_TRACE(latitude);
        EXPECT_NEAR(TileMath::ellipsoidalNormalizedY(latitude), 0.5 - northing / circumference, 1e-10);
        EXPECT_NEAR(TileMath::latitudeFromEllipsoidalY(TileMath::ellipsoidalNormalizedY(latitude)), latitude, 1e-9);
        for (const int zoom : {10, 15, 18}) {
            const double pinY = TileMath::project({latitude, 37.6}, zoom).y();
            const double metres = std::abs(drawnTileY(latitude, zoom) - pinY) * TileMath::metersPerPixel(latitude, zoom);
            EXPECT_LT(metres, 3.0) << "zoom " << zoom;
        }
        // Drawn as if it were Web Mercator, the same tile would be kilometres off.
        const double naiveY = TileMath::ellipsoidalNormalizedY(latitude) * TileMath::worldSize(15);
        const double naiveMetres =
            std::abs(naiveY - TileMath::project({latitude, 37.6}, 15).y()) * TileMath::metersPerPixel(latitude, 15);
        EXPECT_GT(naiveMetres, 10'000.0);
    }
}

TEST(EllipsoidalTiles, VisibleRowsHoldTheViewportEdges) {
    const LatLng moscow{55.75, 37.62};
    const TileRange web = TileMath::visibleTiles(moscow, 12, QSizeF(420, 860), 12);
    const TileRange ellipsoidal =
        TileMath::visibleTiles(moscow, 12, QSizeF(420, 860), 12, TileProjection::ellipsoidalMercator);
    EXPECT_EQ(ellipsoidal.minX, web.minX);
    EXPECT_EQ(ellipsoidal.maxX, web.maxX);
    EXPECT_GT(ellipsoidal.minY, web.minY) << "ellipsoidal rows of a latitude lie further south";
    const double topLatitude = TileMath::unproject({0, TileMath::project(moscow, 12).y() - 430}, 12).latitude;
    EXPECT_EQ(ellipsoidal.minY, int(std::floor(TileMath::ellipsoidalNormalizedY(topLatitude) * 4096)));
    EXPECT_EQ(TileMath::visibleTiles(moscow, 12, QSizeF(420, 860), 12, TileProjection::webMercator).minY, web.minY);
}

}  // namespace
}  // namespace korvanta::platform::tilemap
