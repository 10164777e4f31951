// The offline maps page with its packs in a temporary box folder: downloads, activation,
// deletion with confirmation, and a download that outlives its page.
#include "tests/app/features/map_companions/companions_test_support.h"

namespace korvanta {
namespace {

using namespace companions_test;

// ---- Offline maps -----------------------------------------------------------------------

class OfflineMapsTest : public CompanionsTest {
protected:
    // Two stations near Moscow are written to the asset file. They are the "2" stations the Moscow
    // pack reports after its download.
    OfflineMapsTest() {
        QFile file(assetDir.filePath("stations.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const QJsonArray rows{QJsonArray{"m1", 55.75, 37.61, "АЗС 1", "Лукойл", "RU"},
                              QJsonArray{"m2", 55.80, 37.70, "АЗС 2", "Shell", "RU"}};
        file.write(QJsonDocument(QJsonObject{{"data", rows}}).toJson(QJsonDocument::Compact));
    }
    // The container is built only on first use, so a test can set container_ with its own
    // overrides first, as the last test does.
    ProviderContainer& container() {
        if (!container_) {
            container_ = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
                bundledStationsServiceProvider.overrideWithValue(&bundled),
                roadRepositoryProvider.overrideWithValue(std::shared_ptr<RoadRepository>(std::make_shared<testing::FakeRoadRepository>()))});
        }
        return *container_;
    }
    testing::TempBoxes boxes;
    QTemporaryDir assetDir;
    // assetDir is declared before bundled so the path exists when bundled is built. container_
    // comes last, so it is destroyed first, while the bundled service it points to still exists.
    BundledStationsService bundled{assetDir.filePath("stations.json")};
    std::unique_ptr<ProviderContainer> container_;
};

TEST_F(OfflineMapsTest, DownloadsActivatesAndDeletesWithConfirmation) {
    QWidget window;
    window.resize(420, 860);
    auto* screen = new OfflineMapsScreen(container(), &window);
    screen->setGeometry(window.rect());
    window.show();
    // With no search the count shows visible regions over the catalog total, 106 in both places.
    EXPECT_EQ(screen->countLabel()->text(), "106 / 106");
    // Searching "обл" must leave more than 10 but fewer than all 106 regions, and the count label
    // follows the filtered number.
    screen->searchField()->setText(QStringLiteral("обл"));
    const int regional = screen->state().visibleRegions().size();
    EXPECT_GT(regional, 10);
    EXPECT_LT(regional, 106);
    EXPECT_EQ(screen->countLabel()->text(), QString::number(regional) + " / 106");
    screen->searchField()->setText(QStringLiteral("Москва"));
    ASSERT_NE(screen->cardFor("moscow"), nullptr);

    QTest::mouseClick(screen->cardFor("moscow")->findChild<QToolButton*>("downloadRegionButton"), Qt::LeftButton);
    // The downloading id is set as soon as the button is clicked, before any event is pumped.
    EXPECT_EQ(screen->state().downloadingId, "moscow");
    ASSERT_TRUE(pumpUntil([&] { return screen->cardFor("moscow") != nullptr &&
                                       screen->cardFor("moscow")->findChild<QWidget*>("downloadSpinner") != nullptr; }, 1))
        << "the row shows its spinner while the pack downloads";
    test::saveRender(window, "offline_maps_downloading");
    ASSERT_TRUE(pumpUntil([&] { return !screen->state().downloadingId.has_value(); }));
    // A finished download becomes the active region, and the screen rebuilds the card, so it is
    // looked up again.
    ASSERT_TRUE(pumpUntil([&] { return screen->cardFor("moscow") && screen->cardFor("moscow")->property("active").toBool(); }));
    QWidget* card = screen->cardFor("moscow");
    EXPECT_TRUE(card->property("downloaded").toBool());
    EXPECT_EQ(card->findChild<QToolButton*>("useRegionButton"), nullptr) << "the active region has no use button";
    EXPECT_NE(card->findChild<QToolButton*>("deleteRegionButton"), nullptr);
    QString regionName;
    // The expected subtitle uses the region name from the catalog entry whose id is "moscow".
    for (const auto& r : kOfflineRegionCatalog()) {
        if (r.id == "moscow") regionName = r.region;
    }
    EXPECT_EQ(card->findChild<QLabel*>("regionSubtitle")->text(),
              tr("settings.offline_maps_pack_stats", {{"region", regionName}, {"stations", "2"}, {"parts", "0"}}));
    EXPECT_EQ(noticeText(&window), tr("settings.offline_maps_download_done", {{"name", "Москва"}, {"stations", "2"}, {"parts", "0"}}));
    test::saveRender(window, "offline_maps_downloaded");

    // Cancel keeps the pack.
    QTest::mouseClick(card->findChild<QToolButton*>("deleteRegionButton"), Qt::LeftButton);
    ASSERT_NE(screen->confirmation(), nullptr);
    test::saveRender(window, "offline_maps_delete_confirmation");
    // Cancelling closes the dialog and leaves the one downloaded pack in place.
    QTest::mouseClick(screen->confirmation()->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    pumpUntil([&] { return screen->confirmation() == nullptr; });
    EXPECT_EQ(container().read(offlineDownloadedRegionsProvider).size(), 1);

    // Deactivate, then use it again through its button.
    waitFor(setActiveOfflineRegion(&container(), std::nullopt));
    ASSERT_TRUE(pumpUntil([&] { return screen->cardFor("moscow") &&
                                       screen->cardFor("moscow")->findChild<QToolButton*>("useRegionButton"); }));
    QTest::mouseClick(screen->cardFor("moscow")->findChild<QToolButton*>("useRegionButton"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return container().read(activeOfflineRegionIdProvider) == "moscow"; }));

    // Delete confirmed.
    pumpUntil([&] { return screen->cardFor("moscow") && screen->cardFor("moscow")->findChild<QToolButton*>("deleteRegionButton"); });
    QTest::mouseClick(screen->cardFor("moscow")->findChild<QToolButton*>("deleteRegionButton"), Qt::LeftButton);
    ASSERT_NE(screen->confirmation(), nullptr);
    QTest::mouseClick(screen->confirmation()->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
    // A confirmed delete empties the downloaded list, shows the "deleted" notice and leaves the
    // card in place, no longer marked downloaded.
    ASSERT_TRUE(pumpUntil([&] { return container().read(offlineDownloadedRegionsProvider).isEmpty(); }));
    ASSERT_TRUE(pumpUntil([&] { return noticeText(&window) == tr("settings.offline_maps_deleted"); }, 200))
        << noticeText(&window).toStdString();
    ASSERT_TRUE(pumpUntil([&] { return screen->cardFor("moscow") && !screen->cardFor("moscow")->property("downloaded").toBool(); }));
}

TEST_F(OfflineMapsTest, AFinishedDownloadClearsOnlyItsOwnSpinnerAndFailuresShowTheirText) {
    OfflineMapsScreenState state(container());
    QStringList notices;
    QObject::connect(&state, &OfflineMapsScreenState::noticeRequested, [&](const QString& t) { notices.append(t); });
    // An unknown region id fails with one notice carrying the error text, and the spinner id is
    // cleared.
    state.download("no-such-region");
    ASSERT_TRUE(pumpUntil([&] { return notices.size() == 1; }));
    EXPECT_FALSE(state.downloadingId.has_value());
    EXPECT_TRUE(notices.contains(tr("common.error") + ": Exception: unknown_region")) << notices.join("|").toStdString();

    // The first download ends while a second one runs: the second keeps its spinner.
    OfflineMapsScreenState second(container());
    second.download("moscow");
    // Overwriting the id stands for a newer download that started meanwhile. When Moscow ends, the
    // state must keep "kazan", since it clears only its own id.
    second.downloadingId = QStringLiteral("kazan");  // a newer download started meanwhile
    ASSERT_TRUE(pumpUntil([&] { return container().read(offlineDownloadedRegionsProvider).size() == 1; }));
    // The predicate never holds, so this only pumps events for the given span to let any late
    // clearing happen before the check.
    pumpUntil([] { return false; }, 20);
    EXPECT_EQ(second.downloadingId, "kazan");
}

TEST_F(OfflineMapsTest, ADownloadOutlivesThePageThatStartedItAndANewPageWatchesIt) {
    // The parts stores arrive only when the test opens the gate.
    test::TaskGate gate;
    auto roads = std::make_shared<testing::FakeRoadRepository>();
    // The fake road repository holds back its parts until the gate opens, so the download stays
    // running while the page goes away.
    roads->partsGate = &gate;
    container_ = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
        bundledStationsServiceProvider.overrideWithValue(&bundled),
        roadRepositoryProvider.overrideWithValue(std::shared_ptr<RoadRepository>(roads))});
    QStringList notices;
    {
        OfflineMapsScreenState page(container());
        QObject::connect(&page, &OfflineMapsScreenState::noticeRequested, [&](const QString& t) { notices.append(t); });
        page.download("moscow");
        ASSERT_TRUE(pumpUntil([&] { return gate.waiting() == 1; }));
    }  // the page closes mid-download
    // The download is held by the container's downloads provider, not by the page, so it keeps
    // running after the page is destroyed.
    EXPECT_TRUE(container().read(offlineRegionDownloadsProvider)->isRunning("moscow"));

    OfflineMapsScreenState reopened(container());
    EXPECT_EQ(reopened.downloadingId, "moscow") << "a page opened meanwhile shows the running download";
    // A second download call for a running id does not add to the running list, which stays at
    // exactly "moscow".
    reopened.download("moscow");  // a second tap does not start it twice
    EXPECT_EQ(container().read(offlineRegionDownloadsProvider)->running(), QStringList{"moscow"});

    // Once the gate opens the download finishes. Moscow becomes active with its two cached
    // stations, the closed page gets no notice, and the reopened page clears its spinner.
    gate.open();
    ASSERT_TRUE(pumpUntil([&] { return container().read(offlineDownloadedRegionsProvider).size() == 1; }));
    EXPECT_EQ(container().read(activeOfflineRegionIdProvider), "moscow");
    EXPECT_EQ(container().read(offlineRegionServiceProvider)->getCachedStations("moscow").size(), 2);
    EXPECT_TRUE(notices.isEmpty()) << "the closed page shows no notice";
    ASSERT_TRUE(pumpUntil([&] { return !reopened.downloadingId.has_value(); }));
}

}  // namespace
}  // namespace korvanta
