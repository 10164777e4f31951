// The map tab through its real widgets and input events (offscreen), over fake location,
// preferences and road fakes: the start-up viewport behind the location sheet, a cluster tap
// zooming in, a pin tap selecting, favourites surviving a restart, the layer chip asking for a
// session, the refusal dialog opening the settings, and the markers as plain pictures.
#include "tests/app/features/map/map_test_support.h"

#include "features/map/presentation/providers/map_layer_providers.h"
#include "features/map/presentation/screens/map_screen.h"
#include "features/map/presentation/utils/map_viewport.h"
#include "platform/tilemap/map_view.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::tilemap::MapView;
using testing::MapFixture;
using testing::waitUntil;

class MapScreenTest : public ::testing::Test, public MapFixture {
protected:
    std::unique_ptr<MapScreen> show(ProviderContainer& container) {
        auto screen = std::make_unique<MapScreen>(container);
        screen->resize(420, 860);
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        return screen;
    }
    template <class W>
    W* waitForChild(QWidget* parent, const QString& name) {
        W* found = nullptr;
        waitUntil([&] {
            found = parent->findChild<W*>(name);
            return found && found->isVisible();
        });
        return found;
    }
    // Settles the start-up: the refusal prompts closed by the test, the first viewport applied.
    void settle(MapScreen& screen) {
        ASSERT_TRUE(waitUntil([&] { return screen.state()->locationBootstrapped && screen.state()->viewportBounds; }));
        testing::drain();
    }
    QPoint screenPoint(MapScreen& screen, platform::tilemap::LatLng point) {
        return screen.mapView()->camera().toScreen(point).toPoint();
    }
};

TEST_F(MapScreenTest, ARefusalShowsTheSheetThenTheMapStartsOverMoscow) {
    permission = QStringLiteral("denied");
    requested = QStringLiteral("whileInUse");
    auto container = makeContainer();
    auto screen = show(*container);
    auto* sheet = waitForChild<QWidget>(screen.get(), QStringLiteral("locationOnboardingSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_DOUBLE_EQ(screen->state()->mapController->zoom(), 10.0);
    auto* next = sheet->findChild<QPushButton*>(QStringLiteral("locationOnboardingNext"));
    ASSERT_NE(next, nullptr);
    const QPointer<QWidget> closing(sheet);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->state()->hasUserPosition; }));
    ASSERT_TRUE(waitUntil([&] { return closing.isNull(); })) << "the sheet closed";
    EXPECT_EQ(container->read(mapViewportBoundsProvider), std::optional<MapViewportBounds>(boxAround(55.7522, 37.6156, 0.9)));
    EXPECT_DOUBLE_EQ(screen->state()->mapController->zoom(), kLocateZoom);
}

TEST_F(MapScreenTest, ClusterTapZoomsInAndPinTapSelects) {
    permission = QStringLiteral("deniedForever");
    auto container = makeContainer();
    auto screen = show(*container);
    auto* dialog = waitForChild<QWidget>(screen.get(), QStringLiteral("locationFeatureDialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("locationDialogClose")), Qt::LeftButton);
    settle(*screen);
    EXPECT_NEAR(screen->state()->mapController->center().latitude, kMoscowLatitude, 1e-9);
    EXPECT_DOUBLE_EQ(screen->state()->mapController->zoom(), 10.0);

    const MapCluster* kremlin = nullptr;
    for (const MapCluster& cluster : screen->clusters()) {
        if (cluster.count() == 3) kremlin = &cluster;
    }
    ASSERT_NE(kremlin, nullptr) << "three stations in one cell at zoom 10";
    const platform::tilemap::LatLng centre = kremlin->center;
    const QPoint at = screenPoint(*screen, centre);
    ASSERT_NE(screen->mapView()->markerAt(at, MapView::HitFilter::Tappable), nullptr);
    QTest::mouseClick(screen->mapView(), Qt::LeftButton, {}, at);
    EXPECT_DOUBLE_EQ(screen->state()->mapController->zoom(), 12.0);
    EXPECT_NEAR(screen->state()->mapController->center().latitude, centre.latitude, 1e-9);
    EXPECT_FALSE(screen->state()->selectedStation.has_value()) << "a cluster tap selects nothing";
    ASSERT_TRUE(waitUntil([&] { return screen->clusters().size() == 5; })) << "from 10.5 every station has its pin";

    // The last pin is drawn on top of its neighbours.
    const QPoint pin = screenPoint(*screen, {55.7540, 37.6190});
    QTest::mouseClick(screen->mapView(), Qt::LeftButton, {}, pin);
    ASSERT_TRUE(screen->state()->selectedStation.has_value());
    EXPECT_EQ(screen->state()->selectedStation->id, "k3");
    EXPECT_DOUBLE_EQ(screen->state()->mapController->zoom(), 14.5);
    auto* card = waitForChild<QWidget>(screen.get(), QStringLiteral("mapStationCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("mapStationCardName"))->text(), "АЗС k3");

    // A tap on the bare map clears the selection.
    QTest::mouseClick(screen->mapView(), Qt::LeftButton, {}, QPoint(40, 300));
    EXPECT_FALSE(screen->state()->selectedStation.has_value());
}

TEST_F(MapScreenTest, FavouritesSurviveARestart) {
    permission = QStringLiteral("deniedForever");
    {
        auto container = makeContainer();
        auto screen = show(*container);
        auto* dialog = waitForChild<QWidget>(screen.get(), QStringLiteral("locationFeatureDialog"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        settle(*screen);
        screen->state()->selectStationFromList(stations[3]);
        auto* star = waitForChild<QToolButton>(screen.get(), QStringLiteral("mapPanelFavorite"));
        ASSERT_NE(star, nullptr);
        QTest::mouseClick(star, Qt::LeftButton);
        EXPECT_EQ(star->text(), "★");
        ASSERT_TRUE(waitUntil([&] { return stored.contains(QString::fromLatin1(MapScreenState::kFavoritesKey)); }));
    }
    auto container = makeContainer();
    auto screen = show(*container);
    auto* dialog = waitForChild<QWidget>(screen.get(), QStringLiteral("locationFeatureDialog"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle(*screen);
    ASSERT_TRUE(waitUntil([&] { return screen->state()->isFavorite(QStringLiteral("n1")); }));
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("mapFilterChip_favorites")), Qt::LeftButton);
    EXPECT_EQ(screen->state()->filter, "favorites");
    ASSERT_TRUE(waitUntil([&] { return screen->clusters().size() == 1; }));
    EXPECT_EQ(screen->clusters().front().primary().id, "n1");
}

TEST_F(MapScreenTest, TheRoadLayerChipAsksForASessionWhenSignedOut) {
    permission = QStringLiteral("deniedForever");
    auto container = makeContainer(false);
    auto screen = show(*container);
    auto* dialog = waitForChild<QWidget>(screen.get(), QStringLiteral("locationFeatureDialog"));
    auto* settings = dialog->findChild<QPushButton*>(QStringLiteral("locationDialogSettings"));
    ASSERT_TRUE(waitUntil([&] { return settings->isVisible() && settings->height() > 0; }));
    QTest::mouseClick(settings, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); })) << "the action closes the dialog";
    ASSERT_TRUE(waitUntil([&] { return locationMethods().contains("openLocationSettings"); }))
        << "the dialog's action opens the settings";
    settle(*screen);
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("mapLayerChip_road")), Qt::LeftButton);
    auto* notice = waitForChild<QLabel>(screen.get(), QStringLiteral("mapNoticeText"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "map.layer_login_required");
    EXPECT_FALSE(container->read(mapShowRoadPoiLayerProvider));
}

TEST_F(MapScreenTest, AFixArrivingAfterTheTabClosedTouchesNothing) {
    fix.reset();  // the stream stays silent until the test speaks
    auto container = makeContainer(true);
    auto gate = std::make_shared<testing::Gate>();
    road->nextGate = gate;
    {
        auto screen = show(*container);
        ASSERT_TRUE(waitUntil([&] { return bool(positionSink); })) << "the start-up locate waits for a fix";
        screen->state()->startLocateButton();
        screen->state()->toggleRoadLayer();  // its look-up is held at the gate
        ASSERT_TRUE(waitUntil([&] { return road->poiCalls.size() == 1; }));
    }
    // The tab is gone: the fix and the held overlay answer arrive late.
    positionSink->success(QVariantMap{{"latitude", 55.75}, {"longitude", 37.61}, {"accuracy", 5.0}});
    emit gate->opened();
    ASSERT_TRUE(waitUntil([&] {
        const auto value = container->read(userLocationProvider);
        return value.valueOrNull() && value.valueOrNull()->status == UserLocationStatus::ready;
    })) << "the location attempt itself still completes and publishes";
    testing::drain();
}

TEST_F(MapScreenTest, MarkerPicturesAreSharedAndTextIsPlain) {
    MapCanvas canvas;
    FuelStation tagged = testing::mapStation("x", 55.7, 37.6, QStringLiteral("<b>Bold</b>"));
    const MapBrandVisual visual = fallbackBrandVisual(tagged);
    EXPECT_EQ(visual.label, "<b") << "brand letters are text, not markup";
    QList<FuelStation> many;
    for (int i = 0; i < 200; ++i) many.append(testing::mapStation(QString::number(i), 55 + i * 0.01, 37, QStringLiteral("Лукойл")));
    MapCanvasInput input;
    input.clusters = buildClusters(many, 12);
    input.zoom = 12;
    const QList<platform::tilemap::MapLayer> layers = canvas.buildLayers(input, {});
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(std::get<platform::tilemap::MarkerLayer>(layers[0]).markers.size(), 200);
    EXPECT_EQ(canvas.cachedPictures(), 1) << "one brand in one status: one picture";
    input.userPosition = platform::tilemap::LatLng{55.7, 37.6};
    for (const auto& [accuracy, circles] : QList<std::pair<double, int>>{{1.0, 0}, {2.0, 1}, {300.0, 1}}) {
        input.userAccuracyMeters = accuracy;
        const auto withUser = canvas.buildLayers(input, {});
        const bool hasCircle = std::holds_alternative<platform::tilemap::CircleLayer>(withUser.back());
        EXPECT_EQ(hasCircle ? 1 : 0, circles) << accuracy;
        if (hasCircle) {
            const double radius = std::get<platform::tilemap::CircleLayer>(withUser.back()).circles[0].radiusMeters;
            EXPECT_DOUBLE_EQ(radius, accuracy == 2.0 ? 5.0 : 200.0);
        }
    }
}

}  // namespace
}  // namespace korvanta
