// The map widget driven headlessly through real events: camera reports, drag and fling, taps on
// the map and on markers, wheel, double-click and pinch zoom, tooltips, and drawing with tiles,
// without network and with failing tiles.
#include "platform/tilemap/map_view.h"

#include "platform/tilemap/tile_loader.h"
#include "platform/tilemap/tile_math.h"
#include "tests/platform/tilemap/fake_network.h"
#include "tests/support/event_wait.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace korvanta::platform::tilemap {
namespace {

using testing::FakeNetworkManager;

constexpr LatLng kMoscow{55.7558, 37.6173};
const QColor kBackground(0x1d, 0x22, 0x28);

std::shared_ptr<const MarkerContent> square(const QColor& color, qreal edge = 20) {
    return MarkerContent::cached({edge, edge}, [color](QPainter& painter, const QSizeF& size) {
        painter.fillRect(QRectF(QPointF(0, 0), size), color);
    });
}

struct Reported {
    MapCamera camera;
    bool hasGesture;
};

class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(400, 400);
        view.show();
        view.move(kMoscow, 12.0);
        view.setOnPositionChanged([this](const MapCamera& camera, bool hasGesture) {
            reported.append({camera, hasGesture});
        });
        view.setOnTap([this](LatLng point) { taps.append(point); });
    }

    void drag(QPoint from, QPoint to, int steps, int stepMs, int restBeforeReleaseMs) {
        QTest::mousePress(&view, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(&view, from + (to - from) * i / steps, stepMs);
        }
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to, restBeforeReleaseMs);
    }

    void wheel(QPointF position, QPoint angleDelta, QPoint pixelDelta = {}) {
        QWheelEvent event(position, view.mapToGlobal(position), pixelDelta, angleDelta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    }

    QImage frame() { return view.grab().toImage(); }

    MapView view;
    QList<Reported> reported;
    QList<LatLng> taps;
};

TEST_F(MapViewTest, LayoutAndProgrammaticMovesAreReported) {
    MapView fresh;
    EXPECT_FALSE(fresh.isLaidOut());
    EXPECT_EQ(fresh.visibleBounds().north, fresh.camera().center.latitude);
    QList<Reported> events;
    fresh.setOnPositionChanged([&](const MapCamera& camera, bool gesture) { events.append({camera, gesture}); });
    fresh.resize(300, 200);
    fresh.show();
    EXPECT_TRUE(fresh.isLaidOut());
    ASSERT_EQ(events.size(), 1);
    EXPECT_FALSE(events.last().hasGesture);
    EXPECT_EQ(events.last().camera.viewportSize, QSizeF(300, 200));
    EXPECT_GT(fresh.visibleBounds().longitudeSpan(), 0.0);

    EXPECT_TRUE(view.move({59.9343, 30.3351}, 14.5));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_FALSE(reported.last().hasGesture);
    EXPECT_DOUBLE_EQ(reported.last().camera.zoom, 14.5);
    EXPECT_EQ(view.camera().center, LatLng(59.9343, 30.3351));
    // The same camera again is no change; nonsense is refused.
    EXPECT_FALSE(view.move({59.9343, 30.3351}, 14.5));
    EXPECT_FALSE(view.move({qQNaN(), 0.0}, 3));
    EXPECT_EQ(reported.size(), 1);
    // Zoom stays within the camera's range.
    view.move(kMoscow, 40.0);
    EXPECT_DOUBLE_EQ(view.camera().zoom, 22.0);
}

TEST_F(MapViewTest, DragMovesTheCameraAsAGestureAndIsNoTap) {
    const MapCamera before = view.camera();
    drag({200, 200}, {260, 230}, 6, 40, 300);
    const MapCamera expected = before.pannedBy({60, 30});
    EXPECT_NEAR(view.camera().center.latitude, expected.center.latitude, 1e-9);
    EXPECT_NEAR(view.camera().center.longitude, expected.center.longitude, 1e-9);
    ASSERT_FALSE(reported.isEmpty());
    for (const Reported& event : reported) {
        EXPECT_TRUE(event.hasGesture);
    }
    EXPECT_TRUE(taps.isEmpty());
    EXPECT_FALSE(view.isFlinging());
}

TEST_F(MapViewTest, TapOnTheBareMapCallsTheTapCallback) {
    QSignalSpy tapped(&view, &MapView::tapped);
    QTest::mouseClick(&view, Qt::LeftButton, {}, {100, 300});
    // A little jitter under the tap slop is still a tap, and moves nothing.
    QTest::mousePress(&view, Qt::LeftButton, {}, {50, 50});
    QTest::mouseMove(&view, {53, 52});
    QTest::mouseRelease(&view, Qt::LeftButton, {}, {53, 52});
    ASSERT_EQ(taps.size(), 2);
    const LatLng expected = view.camera().toLatLng({100, 300});
    EXPECT_NEAR(taps.first().latitude, expected.latitude, 1e-9);
    EXPECT_NEAR(taps.first().longitude, expected.longitude, 1e-9);
    EXPECT_EQ(tapped.size(), 2);
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(MapViewTest, TapOnAMarkerCallsOnlyTheTopmostMarker) {
    QStringList hits;
    const LatLng point = view.camera().toLatLng({200, 200});
    const LatLng nearby = view.camera().toLatLng({212, 200});
    QList<Marker> stations;
    stations.append(Marker{point, square(Qt::red), {}, QStringLiteral("lower"), [&] { hits << "lower"; }});
    stations.append(Marker{nearby, square(Qt::blue), {}, QStringLiteral("upper"), [&] { hits << "upper"; }});
    QList<Marker> places;
    // A marker without an action lets taps through (a parts store shows only its name).
    places.append(Marker{view.camera().toLatLng({100, 100}), square(Qt::green), {30, 30}, QStringLiteral("store"), {}});
    view.setLayers({MarkerLayer{stations}, MarkerLayer{places}});

    QTest::mouseClick(&view, Qt::LeftButton, {}, {195, 200});  // only the lower one
    QTest::mouseClick(&view, Qt::LeftButton, {}, {206, 200});  // both overlap: the later one is on top
    QTest::mouseClick(&view, Qt::LeftButton, {}, {114, 114});  // inside the store's 30 px box
    EXPECT_EQ(hits, (QStringList{"lower", "upper"}));
    EXPECT_EQ(taps.size(), 1);

    // The release that ends a drag started on a marker is no tap either.
    drag({200, 200}, {300, 200}, 5, 40, 300);
    EXPECT_EQ(hits.size(), 2);
    EXPECT_EQ(taps.size(), 1);

    // An action that replaces the markers (a screen rebuilding on selection) is safe.
    view.setMarkers({Marker{view.camera().toLatLng({50, 350}), square(Qt::red), {}, {}, [&] {
                               hits << "rebuilt";
                               view.setMarkers({});
                           }}});
    QTest::mouseClick(&view, Qt::LeftButton, {}, {50, 350});
    EXPECT_EQ(hits.last(), QStringLiteral("rebuilt"));
    EXPECT_EQ(view.markerAt({50, 350}), nullptr);
}

TEST_F(MapViewTest, WheelZoomIsAnchoredAtTheCursor) {
    const QPointF cursor(80, 320);
    const LatLng under = view.camera().toLatLng(cursor);
    wheel(cursor, {0, 120});
    EXPECT_DOUBLE_EQ(view.camera().zoom, 12.5);
    const LatLng after = view.camera().toLatLng(cursor);
    EXPECT_NEAR(after.latitude, under.latitude, 1e-9);
    EXPECT_NEAR(after.longitude, under.longitude, 1e-9);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.last().hasGesture);
    wheel(cursor, {0, -240});
    EXPECT_DOUBLE_EQ(view.camera().zoom, 11.5);
    // A trackpad scroll without angle steps zooms by its pixels.
    wheel(cursor, {}, {0, 60});
    EXPECT_DOUBLE_EQ(view.camera().zoom, 11.75);
}

TEST_F(MapViewTest, DoubleClickAndPinchZoomAtThePointer) {
    const QPoint pointer(300, 120);
    const LatLng under = view.camera().toLatLng(pointer);
    QTest::mouseClick(&view, Qt::LeftButton, {}, pointer);
    QTest::mouseDClick(&view, Qt::LeftButton, {}, pointer);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, pointer);
    EXPECT_DOUBLE_EQ(view.camera().zoom, 13.0);
    EXPECT_NEAR(view.camera().toLatLng(pointer).latitude, under.latitude, 1e-9);
    EXPECT_NEAR(view.camera().toLatLng(pointer).longitude, under.longitude, 1e-9);
    // Only the first click of the pair was a tap.
    EXPECT_EQ(taps.size(), 1);

    // A trackpad pinch to twice the size is one zoom level, anchored at the fingers.
    const QPointF fingers(100, 250);
    const LatLng pinched = view.camera().toLatLng(fingers);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, fingers, fingers,
                              view.mapToGlobal(fingers), 1.0, QPointF());
    QApplication::sendEvent(&view, &pinch);
    EXPECT_NEAR(view.camera().zoom, 14.0, 1e-9);
    EXPECT_NEAR(view.camera().toLatLng(fingers).latitude, pinched.latitude, 1e-9);
    EXPECT_TRUE(reported.last().hasGesture);
}

TEST_F(MapViewTest, FastDragFlingsOnAndComesToRest) {
    drag({300, 200}, {100, 200}, 5, 10, 1);  // 200 px in 50 ms
    ASSERT_TRUE(view.isFlinging());
    const double released = view.camera().center.longitude;
    const qsizetype eventsAtRelease = reported.size();
    // The content keeps moving left, so the centre keeps moving east.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.camera().center.longitude > released; }, 10000))
        << "the fling did not carry the map on";
    EXPECT_GT(reported.size(), eventsAtRelease);
    EXPECT_TRUE(reported.last().hasGesture);
    // A press catches the map.
    QTest::mousePress(&view, Qt::LeftButton, {}, {200, 200});
    EXPECT_FALSE(view.isFlinging());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, {200, 200});
    // Left alone, a fling slows down and stops.
    drag({300, 200}, {100, 200}, 5, 10, 1);
    EXPECT_TRUE(view.isFlinging());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isFlinging(); }, korvanta::test::kEventWaitMs));
}

TEST_F(MapViewTest, ToolTipsArePlainText) {
    view.setMarkers({Marker{view.camera().toLatLng({200, 200}), square(Qt::red), {}, QStringLiteral("<b>АЗС</b> & Co"), {}}});
    QHelpEvent over(QEvent::ToolTip, {200, 200}, view.mapToGlobal(QPoint(200, 200)));
    QApplication::sendEvent(&view, &over);
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;b&gt;АЗС&lt;/b&gt; &amp; Co"))) << QToolTip::text().toStdString();
    EXPECT_EQ(view.markerAt({200, 200}, MapView::HitFilter::WithToolTip)->toolTip, QStringLiteral("<b>АЗС</b> & Co"));
    EXPECT_EQ(view.markerAt({200, 200}, MapView::HitFilter::Tappable), nullptr);
    QHelpEvent away(QEvent::ToolTip, {20, 20}, view.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&view, &away);
    EXPECT_EQ(view.markerAt({20, 20}), nullptr);
    QToolTip::hideText();
}

TEST_F(MapViewTest, ExternalControllerDrivesTheViewAndMayDieFirst) {
    auto controller = std::make_unique<MapController>();
    controller->move({59.9343, 30.3351}, 8.0);  // before any view exists
    EXPECT_FALSE(controller->isLaidOut());
    QList<bool> gestures;
    controller->setOnPositionChanged([&](const MapCamera&, bool gesture) { gestures.append(gesture); });
    view.setController(controller.get());
    EXPECT_TRUE(controller->isLaidOut());
    EXPECT_EQ(view.camera().center, LatLng(59.9343, 30.3351));
    wheel({200, 200}, {0, 120});
    EXPECT_DOUBLE_EQ(controller->zoom(), 8.5);
    EXPECT_EQ(gestures, (QList<bool>{false, true}));
    controller.reset();
    wheel({200, 200}, {0, 120});
    EXPECT_TRUE(view.isLaidOut());
}

// --- drawing ---

class MapViewPaintTest : public MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        TileLoader::Options options;
        options.maxConcurrentRequests = 64;
        loader = std::make_unique<TileLoader>(options, &network);
        view.setTileLoader(loader.get());
        view.setTileSource(source);
    }
    void TearDown() override { view.setTileLoader(nullptr); }

    // Lets the view ask for its tiles and the fake network answer them.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    FakeNetworkManager network;
    std::unique_ptr<TileLoader> loader;
    TileSource source{QStringLiteral("https://{s}.tiles.example/{z}/{x}/{y}.png"), {QStringLiteral("a")},
                      QStringLiteral("© map contributors")};
};

TEST_F(MapViewPaintTest, WithoutNetworkTheMapStillDrawsBackgroundMarkersAndCircles) {
    network.mode = FakeNetworkManager::Mode::Fail;
    const LatLng centre = view.camera().center;
    const double radiusPx = 25.0;
    view.setLayers({CircleLayer{{Circle{centre, radiusPx * view.camera().metersPerPixel(), QColor(0, 0, 255), {}, 0}}},
                    MarkerLayer{{Marker{view.camera().toLatLng({100, 100}), square(Qt::yellow), {}, {}, {}}}}});
    settle();
    EXPECT_FALSE(network.requests.isEmpty());
    EXPECT_TRUE(loader->hasFailed(1, TileMath::tileFor(centre, 12)));
    const QImage image = frame();
    EXPECT_EQ(image.pixelColor(350, 50), kBackground);
    EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(200 + 18, 200), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(200 + 32, 200), kBackground);

    // No loader at all: the same picture minus nothing but tiles.
    view.setTileLoader(nullptr);
    EXPECT_EQ(frame().pixelColor(100, 100), QColor(Qt::yellow));
}

TEST_F(MapViewPaintTest, TilesAreDrawnAndScaledFromALowerZoomUntilTheirOwnArrive) {
    network.mode = FakeNetworkManager::Mode::Succeed;
    settle();
    EXPECT_EQ(frame().pixelColor(300, 300), QColor(Qt::red));
    // Zoom in where every tile fails: the zoom-12 tiles, scaled up, fill in.
    network.mode = FakeNetworkManager::Mode::Fail;
    view.move(view.camera().center, 13.2);
    settle();
    EXPECT_TRUE(loader->hasFailed(1, TileMath::tileFor(view.camera().center, 13)));
    EXPECT_EQ(frame().pixelColor(300, 300), QColor(Qt::red));
    // Dimming goes over everything.
    view.setOverlayColor(QColor(0, 0, 0, 128));
    const QColor dimmed = frame().pixelColor(300, 300);
    EXPECT_LT(dimmed.red(), 140);
    EXPECT_GT(dimmed.red(), 100);
}

TEST_F(MapViewPaintTest, AStandingMapFillsInWhenTheNetworkComesBack) {
    TileLoader::Options options;
    options.failureRetryMs = 200;
    options.maxConcurrentRequests = 64;
    TileLoader quick(options, &network);
    network.mode = FakeNetworkManager::Mode::Fail;
    view.setTileLoader(&quick);
    settle();
    const qsizetype failedRequests = network.requests.size();
    EXPECT_GT(failedRequests, 0);
    EXPECT_EQ(frame().pixelColor(300, 300), kBackground);
    network.mode = FakeNetworkManager::Mode::Succeed;
    // No camera move: the view asks again by itself once, after the failures age out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame().pixelColor(300, 300) == QColor(Qt::red); }, korvanta::test::kEventWaitMs));
    EXPECT_LE(network.requests.size(), 2 * failedRequests);
    view.setTileLoader(nullptr);
}

TEST_F(MapViewPaintTest, SwitchingTheTileLayerCancelsTheOldRequests) {
    settle();  // hanging requests for the first layer
    QList<QUrl> first;
    for (auto* reply : network.pending()) {
        first.append(reply->url());
    }
    ASSERT_FALSE(first.isEmpty());
    view.setTileSource(TileSource(QStringLiteral("https://night.example/{z}/{x}/{y}.png")));
    settle();
    auto byText = [](const QUrl& a, const QUrl& b) { return a.toString() < b.toString(); };
    std::sort(first.begin(), first.end(), byText);
    std::sort(network.aborted.begin(), network.aborted.end(), byText);
    EXPECT_EQ(network.aborted, first);
    EXPECT_EQ(network.requests.last().request.url().host(), QStringLiteral("night.example"));
    // A null layer draws only the background and wants nothing.
    view.setTileSource(TileSource());
    settle();
    EXPECT_EQ(loader->runningCount(), 0);
}

TEST_F(MapViewPaintTest, CircleRadiusIsMetresOnTheGround) {
    // 500 m at the Moscow centre and zoom 12 is about 23 px; at zoom 13 twice that.
    view.setLayers({CircleLayer{{Circle{kMoscow, 500.0, Qt::white, {}, 0}}}});
    view.move(kMoscow, 12.0);
    const double radius = 500.0 / TileMath::metersPerPixel(kMoscow.latitude, 12.0);
    EXPECT_NEAR(radius, 23.2, 0.1);
    QImage image = frame();
    EXPECT_EQ(image.pixelColor(200 + 20, 200), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(200 + 27, 200), QColor(Qt::white));
    view.move(kMoscow, 13.0);
    image = frame();
    EXPECT_EQ(image.pixelColor(200 + 44, 200), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(200 + 50, 200), QColor(Qt::white));
}

TEST_F(MapViewPaintTest, MarkersRepeatWithTheWorld) {
    // At zoom 0 a 400 px view shows the 256 px world more than once: a marker shows in each copy
    // and can be hit in each.
    view.move({0.0, 0.0}, 0.0);
    view.setMarkers({Marker{{0.0, 170.0}, square(Qt::green, 6), {}, {}, [] {}}});
    const double x = 200 + 170.0 / 360.0 * 256.0;
    const QImage image = frame();
    EXPECT_EQ(image.pixelColor(int(x), 200), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(int(x - 256), 200), QColor(Qt::green));
    EXPECT_NE(view.markerAt({x - 256, 200}, MapView::HitFilter::Tappable), nullptr);
    EXPECT_EQ(view.markerAt({x - 128, 200}), nullptr);
}

}  // namespace
}  // namespace korvanta::platform::tilemap
