// From the map through what it opens, in the whole application: open a station, confirm its
// status in the panel, expand the list sheet, open the station's analytics, download an
// offline region and see the map move there. Runs offscreen in the suite and, with
// QT_QPA_PLATFORM=xcb under xvfb-run, in a real window; pictures land in test-tmp/widgets.
#include "tests/app/features/map_companions/confirming_posts.h"
#include "tests/app/shared/repositories/stations/fake_backend.h"
#include "tests/app/shared/widgets/widget_test_support.h"
#include "tests/support/app_without_backend.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_road_repository.h"

#include "app.h"
#include "core/theme/motion.h"
#include "features/analytics/presentation/screens/station_analytics_screen.h"
#include "features/auth/data/auth_repository.h"
#include "features/map/presentation/screens/map_screen.h"
#include "features/map/presentation/widgets/station_detail_panel.h"
#include "features/map/presentation/widgets/station_list_sheet.h"
#include "features/road/data/road_repository.h"
#include "features/settings/presentation/screens/offline_maps_screen.h"
#include "platform/i18n/translation_loader.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "platform/tilemap/map_controller.h"
#include "routing/app_router.h"
#include "shared/navigation/app_routes.h"
#include "shared/providers/bundled_stations_provider.h"
#include "features/offline_regions/presentation/providers/offline_region_providers.h"
#include "shared/repositories/post_repository.h"
#include "shared/repositories/user_repository.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using testing::ConfirmingPosts;

// Waits on the shared event timeout and returns false if the predicate never holds, so each
// ASSERT_TRUE below fails instead of hanging the suite.
template <typename Pred>
bool waitUntil(Pred pred) {
    return QTest::qWaitFor(pred, test::kEventWaitMs);
}

TEST(CompanionsEndToEnd, FromTheMapThroughItsCompanions) {
    testing::TempBoxes boxes;
    boxes.open("settings");
    QTemporaryDir assets;
    {
        // Each row is id, latitude, longitude, name, brand and country. The station k1 at 55.79,
        // 49.12 is the point the map must reach after the Kazan region opens at the end.
        QFile file(assets.filePath("stations.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QJsonArray rows{QJsonArray{"m1", 55.75, 37.61, "АЗС 1", "Лукойл", "RU"},
                              QJsonArray{"m2", 55.80, 37.70, "АЗС 2", "Shell", "RU"},
                              QJsonArray{"k1", 55.79, 49.12, "Казань 1", "Татнефть", "RU"}};
        // The rows go under a "data" key, written compact, before the file closes at the end of
        // this block so the service below can read it whole.
        file.write(QJsonDocument(QJsonObject{{"data", rows}}).toJson(QJsonDocument::Compact));
    }
    // The service is given only a path into the temporary folder, so assets must outlive it; being
    // declared first, it is destroyed last.
    BundledStationsService bundled(assets.filePath("stations.json"));
    platform::i18n::TranslatorConfig config;
    config.saveLocale = false;
    platform::i18n::Translator translator(config, std::make_shared<platform::i18n::JsonTranslationLoader>());
    translator.initialize();
    // The translator becomes the process-wide current one. It is a local, so it is cleared again
    // at the end before it is destroyed.
    platform::i18n::Translator::setCurrent(&translator);
    // Reduced motion is set on both the theme and the navigator through static setters. Both are
    // turned back off at the end so later tests do not inherit them.
    Motion::setReduced(true);
    platform::router::Navigator::setReducedMotion(true);

    // The 5 here is the confirmation count the panel must show after the confirm click below.
    auto posts = std::make_shared<ConfirmingPosts>(5);
    std::vector<platform::state::Override> overrides = testing::signedOutAppOverrides();
    overrides.push_back(postRepositoryProvider.overrideWithValue(std::static_pointer_cast<PostRepository>(posts)));
    // The override holds a raw pointer to bundled, which is declared before the container and so
    // outlives it.
    overrides.push_back(bundledStationsServiceProvider.overrideWithValue(&bundled));
    overrides.push_back(
        roadRepositoryProvider.overrideWithValue(std::static_pointer_cast<RoadRepository>(std::make_shared<testing::FakeRoadRepository>())));
    ProviderContainer container(std::move(overrides));
    {
        // The app lives in its own scope, so it is destroyed before the static motion and
        // translator settings are restored.
        KorvantaApp app(container);
        app.resize(420, 860);
        app.show();
        ASSERT_NE(app.router(), nullptr);
        app.router()->go(QStringLiteral("/map"));
        // The screen is looked up afresh on each call because navigating away and back to /map can
        // leave a different MapScreen. The pointer kept below is used only while the map stays
        // open.
        auto currentMap = [&app]() -> MapScreen* {
            return app.findChild<MapScreen*>();
        };
        ASSERT_TRUE(waitUntil([&] { return currentMap() != nullptr; }));
        MapScreen* map = currentMap();

        // Open a station and confirm its status.
        FuelStation station(QStringLiteral("m1"), QStringLiteral("АЗС 1"), 55.75, 37.61, DateTime::utc(2025, 1, 1));
        station.brand = QStringLiteral("Лукойл");
        station.latestStatus = QStringLiteral("available");
        // The station is handed to the map state directly, the same path as picking it from the
        // list, with an "available" status for the panel to show.
        map->state().selectStationFromList(station);
        ASSERT_TRUE(waitUntil([&] { return map->findChild<StationDetailPanel*>() != nullptr; }));
        StationDetailPanel* panel = map->findChild<StationDetailPanel*>();
        ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
        test::saveRender(app, "e2e_1_station_panel");
        QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
        // The count comes from the ConfirmingPosts fake built with 5, and the fake records the id
        // it was asked to confirm.
        ASSERT_TRUE(waitUntil([&] { return panel->state().station.confirmationCount == 5; }));
        EXPECT_EQ(posts->confirmed, QStringList{"m1"});
        test::saveRender(app, "e2e_2_confirmed");

        // Close the panel and expand the list sheet.
        QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
        // Closing the panel must clear the selection before the list sheet is expected to show.
        ASSERT_TRUE(waitUntil([&] { return !map->state().selectedStation.has_value(); }));
        StationListSheet* sheet = map->findChild<StationListSheet*>();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
        // The click lands 8 pixels down inside the header, which toggles the sheet. Both the map
        // state and the sheet's own config must then report it expanded.
        QTest::mouseClick(sheet->findChild<QWidget*>("stationListHeader"), Qt::LeftButton, {}, QPoint(100, 8));
        ASSERT_TRUE(waitUntil([&] { return !map->state().listCollapsed && !sheet->config().collapsed; }));
        test::saveRender(app, "e2e_3_list_sheet");

        // The station's analytics.
        app.router()->push(AppRoutes::stationAnalyticsLocation(QStringLiteral("m1")));
        ASSERT_TRUE(waitUntil([&] { return app.findChild<StationAnalyticsScreen*>() != nullptr; }));
        EXPECT_EQ(app.findChild<StationAnalyticsScreen*>()->stationId(), "m1");
        test::saveRender(app, "e2e_4_analytics");

        // Download an offline region, then open it on the map.
        app.router()->go(AppRoutes::offlineMaps);
        ASSERT_TRUE(waitUntil([&] { return app.findChild<OfflineMapsScreen*>() != nullptr; }));
        OfflineMapsScreen* offline = app.findChild<OfflineMapsScreen*>();
        // The search narrows the catalog so the Kazan card is built. It is waited for because the
        // card list is rebuilt after the text changes.
        offline->searchField()->setText(QStringLiteral("Казань"));
        ASSERT_TRUE(waitUntil([&] { return offline->cardFor("kazan") != nullptr; }));
        QTest::mouseClick(offline->cardFor("kazan")->findChild<QToolButton*>("downloadRegionButton"), Qt::LeftButton);
        // The card is looked up again inside the wait because finishing a download can rebuild it,
        // leaving an older pointer stale.
        ASSERT_TRUE(waitUntil([&] {
            return offline->cardFor("kazan") != nullptr && offline->cardFor("kazan")->property("downloaded").toBool();
        }));
        test::saveRender(app, "e2e_5_offline_downloaded");
        // Here the card itself is clicked, not its download button, which opens the region on the
        // map.
        QTest::mouseClick(offline->cardFor("kazan"), Qt::LeftButton, {}, QPoint(40, 20));
        ASSERT_TRUE(waitUntil([&] { return app.router()->currentLocation() == "/map" && currentMap() != nullptr; }));
        ASSERT_TRUE(waitUntil([&] {
            const auto center = currentMap()->state().mapController->center();
            // The centre must come within half a degree of k1 on both axes. For example 55.60,
            // 49.30 passes, while 55.75, 37.61 (Moscow) fails.
            return std::abs(center.latitude - 55.79) < 0.5 && std::abs(center.longitude - 49.12) < 0.5;
        })) << "the map moved to the region";
        test::saveRender(app, "e2e_6_map_at_region");
    }
    platform::router::Navigator::setReducedMotion(false);
    Motion::setReduced(false);
    platform::i18n::Translator::setCurrent(nullptr);
}

}  // namespace
}  // namespace korvanta
