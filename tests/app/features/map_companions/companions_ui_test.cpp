// The map's companions through real widgets and fakes at the I/O edge: the station panel's
// confirmation, the list sheet and its ticker, the analytics page, the offline maps page with
// its packs in a temporary box folder, and the driving assistant's flows. Pictures of each land
// under the build folder (test-tmp/widgets) for looking at.
#include "tests/support/fake_app_permissions.h"
#include "tests/support/fake_road_repository.h"
#include "tests/app/shared/repositories/stations/fake_backend.h"
#include "tests/app/shared/widgets/widget_test_support.h"
#include "tests/support/recording_server.h"
#include "tests/support/task_gate.h"

#include "core/theme/motion.h"
#include "features/analytics/presentation/screens/station_analytics_screen.h"
#include "features/map/data/brand_logo_cache.h"
#include "features/map/data/map_service_links.h"
#include "features/map/data/station_status_confirmation.h"
#include "features/map/presentation/state/map_driving_assistant_state.h"
#include "features/map/presentation/utils/business_offers.h"
#include "features/map/presentation/utils/navigation_links.h"
#include "features/map/presentation/widgets/horizontal_marquee.h"
#include "features/map/presentation/widgets/map_driving_assistant_sheet.h"
#include "features/map/presentation/widgets/station_detail_panel.h"
#include "features/map/presentation/widgets/station_list_sheet.h"
#include "features/map/services/map_voice_assistant_service.h"
#include "features/obd/data/obd_ble_service.h"
#include "features/road/data/road_repository.h"
#include "features/settings/presentation/screens/offline_maps_screen.h"
#include "platform/async/sleep.h"
#include "platform/async/wait_for.h"
#include "platform/i18n/translator.h"
#include "runtime/binary_messenger.h"
#include "runtime/method_channel.h"
#include "shared/providers/bundled_stations_provider.h"
#include "shared/providers/offline_region_providers.h"
#include "shared/repositories/post_repository.h"
#include "shared/services/app_permissions_service.h"
#include "shared/services/offline_region_downloads.h"

#include <QApplication>
#include <QBuffer>
#include <QAreaSeries>
#include <QChart>
#include <QLineSeries>
#include <QChartView>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace korvanta {
namespace {

using platform::async::waitFor;

// Looks a key up in the current translator with optional placeholder arguments, giving the same
// text the widgets show.
QString tr(const char* key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(QString::fromUtf8(key), args);
}

// Turns the event loop until the condition holds (or a generous number of turns passed).
template <typename Pred>
bool pumpUntil(Pred pred, int turns = 2000) {
    // Each turn waits 1 ms while processing events; 2000 turns last at least two seconds.
    for (int i = 0; i < turns && !pred(); ++i) {
        QTest::qWait(1);
    }
    // One more check after the loop, so a condition met on the last wait still counts.
    return pred();
}

class CompanionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        translator_.initialize();
        // This fixture's translator becomes current for tr and the widgets alike.
        platform::i18n::Translator::setCurrent(&translator_);
        // Full motion so the marquee and other animations run.
        Motion::setReduced(false);
    }
    // Clears the current translator before translator_ is destroyed.
    void TearDown() override { platform::i18n::Translator::setCurrent(nullptr); }
    platform::i18n::Translator translator_;
};

// A station named "АЗС " + id with brand Lukoil, city Moscow, status available and three fuel
// types.
FuelStation station(const QString& id, double lat, double lng) {
    FuelStation s(id, QStringLiteral("АЗС ") + id, lat, lng, DateTime::utc(2025, 1, 1));
    s.brand = QStringLiteral("Lukoil");
    s.city = QStringLiteral("Moscow");
    s.latestStatus = QStringLiteral("available");
    s.availableFuelTypes = {QStringLiteral("petrol_92"), QStringLiteral("petrol_95"), QStringLiteral("diesel")};
    return s;
}

QString noticeText(QWidget* window) {
    // Finds notices by object name under the window and takes the last one found.
    const auto notices = window->findChildren<QLabel*>(QStringLiteral("authNotice"));
    return notices.isEmpty() ? QString() : notices.last()->text();
}

// ---- Station detail panel ---------------------------------------------------------------

struct ConfirmFake {
    // Every id asked for, in call order.
    QList<QString> calls;
    QList<QVariantMap> replies;  // answered in order; an empty map beyond the list
    bool fail = false;
    bool hold = false;           // wait for `release`
    // Set by the test to let a held request through.
    bool released = false;
};

// While held, it polls every 1 ms through sleepFor, yielding to the event loop instead of blocking
// it, so clicks and pumping go on meanwhile.
Task<QVariantMap> fakeConfirm(ConfirmFake* fake, QString id) {
    fake->calls.append(id);
    while (fake->hold && !fake->released) {
        co_await platform::async::sleepFor(std::chrono::milliseconds(1));
    }
    // The throw comes only after any hold is released.
    if (fake->fail) throw PostgrestException(QStringLiteral("denied"));
    // takeFirst consumes the reply; with none left the answer is an empty map.
    co_return fake->replies.isEmpty() ? QVariantMap{} : fake->replies.takeFirst();
}

// The only override routes confirmation to the fake, whose raw pointer the lambda keeps; the fake
// must outlive the container.
std::unique_ptr<ProviderContainer> panelContainer(ConfirmFake* fake) {
    return std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
        confirmStationStatusProvider.overrideWithValue(
            ConfirmStationStatusFn([fake](QString id) { return fakeConfirm(fake, std::move(id)); }))});
}

TEST_F(CompanionsTest, PanelConfirmUpdatesCountAndTimeFromTheReply) {
    ConfirmFake fake;
    // The count arrives as the double 7.0 and is expected back as 7.
    fake.replies = {{{"confirmation_count", 7.0}, {"status_confidence", "confirmed"}}};
    auto container = panelContainer(&fake);
    QWidget window;
    window.resize(420, 860);
    test::paintAsPage(window);
    FuelStation s = station("s1", 55.75, 37.6);
    s.confirmationCount = 1;
    auto* panel = showStationDetailPanel(&window, *container, s, GeoPoint{55.7558, 37.6173}, true, 112, {});
    window.show();
    EXPECT_EQ(panel->sourceLabel()->text(), tr("map.status_unconfirmed_source"));
    EXPECT_EQ(panel->nameLabel()->text(), "АЗС s1");
    EXPECT_EQ(panel->fuelChips().size(), 3);
    EXPECT_EQ(panel->fuelChips().first()->text(), "⛽ АИ-92");
    EXPECT_EQ(panel->addressLabel()->text(), "📍 Москва");
    EXPECT_TRUE(panel->distanceLabel()->text().startsWith("📏 "));
    EXPECT_TRUE(panel->distanceLabel()->text().endsWith(tr("map.away")));
    test::saveRender(window, "station_detail_panel");

    // Holds the first request so the second click lands while it runs.
    fake.hold = true;
    QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
    QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);  // ignored: one request runs
    // Disabled while confirming, which is what keeps the second click away.
    EXPECT_FALSE(panel->confirmButton()->isEnabled());
    // Releases the hold; the request ends on its next poll.
    fake.released = true;
    ASSERT_TRUE(pumpUntil([&] { return !panel->state().confirming; }));
    EXPECT_EQ(fake.calls, QList<QString>{"s1"});
    EXPECT_EQ(panel->state().station.confirmationCount, 7);
    EXPECT_EQ(panel->state().station.statusConfidence, "confirmed");
    // The count comes from the reply, and minutes is 0 because the confirmation just happened.
    EXPECT_EQ(panel->sourceLabel()->text(), tr("map.status_confirmed_source", {{"count", "7"}, {"minutes", "0"}}));
    EXPECT_EQ(noticeText(&window), tr("map.confirm_status"));

    // No count in the reply: the old count plus one.
    QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !panel->state().confirming; }));
    // The reply list is empty, so the empty map makes 7 into 8.
    EXPECT_EQ(panel->state().station.confirmationCount, 8);

    // A reply value of the wrong type fails and leaves the copy as it was.
    fake.replies = {{{"confirmation_count", "many"}}};
    QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !panel->state().confirming; }));
    // The wrong-typed reply leaves the 8 from before.
    EXPECT_EQ(panel->state().station.confirmationCount, 8);
    EXPECT_TRUE(noticeText(&window).startsWith(tr("common.error") + ": ")) << noticeText(&window).toStdString();

    // Every request throws from here; nothing holds it.
    fake.fail = true;
    QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !panel->state().confirming; }));
    EXPECT_TRUE(noticeText(&window).contains("denied"));
}

// A post repository that records ids and answers count 4 with confidence confirmed, with no
// backend behind it.
class FakePosts : public PostRepository {
public:
    FakePosts() : PostRepository(nullptr) {}
    Task<QJsonObject> confirmStationStatus(QString stationId) override {
        ids.append(stationId);
        // The count 4 the state is expected to take over.
        co_return QJsonObject{{"confirmation_count", 4}, {"status_confidence", "confirmed"}};
    }
    QStringList ids;
};

TEST_F(CompanionsTest, ConfirmationGoesThroughThePostRepository) {
    auto posts = std::make_shared<FakePosts>();
    // Only the post repository is overridden, and confirmation is expected to reach it with the
    // station's id.
    ProviderContainer container({postRepositoryProvider.overrideWithValue(std::shared_ptr<PostRepository>(posts))});
    StationDetailPanelState state(container, station("s9", 55, 37));
    state.confirmStatus();
    ASSERT_TRUE(pumpUntil([&] { return !state.confirming; }));
    EXPECT_EQ(posts->ids, QStringList{"s9"});
    EXPECT_EQ(state.station.confirmationCount, 4);

    // Without a backend the failure is shown, not thrown.
    ProviderContainer offline;
    // An empty container: the failure is expected as a notice with the exception's text.
    StationDetailPanelState lonely(offline, station("s9", 55, 37));
    QString notice;
    QObject::connect(&lonely, &StationDetailPanelState::noticeRequested, [&](const QString& t) { notice = t; });
    lonely.confirmStatus();
    ASSERT_TRUE(pumpUntil([&] { return !lonely.confirming; }));
    EXPECT_EQ(notice, tr("common.error") + ": Exception: Supabase is not initialized");
}

TEST_F(CompanionsTest, PanelWithoutStatusOrFixAndOtherStations) {
    ConfirmFake fake;
    auto container = panelContainer(&fake);
    FuelStation s = station("s2", 55.75, 37.6);
    // No status and no fuel types: no-data text, no confirm or report button, the route button
    // kept.
    s.latestStatus = QString();
    s.availableFuelTypes.clear();
    // No user position, so no distance label.
    StationDetailPanel panel(*container, s, std::nullopt, true);
    panel.show();
    EXPECT_EQ(panel.statusLabel()->text(), "❓ " + tr("map.no_data"));
    EXPECT_FALSE(panel.confirmButton()->isVisible());
    EXPECT_FALSE(panel.reportButton()->isVisible());
    EXPECT_TRUE(panel.routeButton()->isVisible());
    EXPECT_FALSE(panel.distanceLabel()->isVisible());
    EXPECT_TRUE(panel.fuelChips().isEmpty());

    // 0.0005° of longitude at latitude 55.75 is about 31 m, some 100 ft; with false the text is
    // expected in feet.
    panel.setUserPosition(GeoPoint{55.75, 37.6 + 0.0005}, false);
    EXPECT_TRUE(panel.distanceLabel()->text().contains(" ft ")) << panel.distanceLabel()->text().toStdString();

    FuelStation other = station("s3", 56, 38);
    panel.setStation(other);
    EXPECT_EQ(panel.nameLabel()->text(), "АЗС s3");
    FuelStation sameId = other;
    // Same id with only a new name: the panel keeps its working copy and the old name.
    sameId.name = QStringLiteral("changed");
    panel.setStation(sameId);  // the same station keeps the working copy
    EXPECT_EQ(panel.nameLabel()->text(), "АЗС s3");

    int closes = 0;
    QObject::connect(&panel, &StationDetailPanel::closeRequested, [&] { ++closes; });
    // 200 px does not close, 221 px does; the threshold lies between.
    panel.handleDragEnd(200);
    EXPECT_EQ(closes, 0);
    panel.handleDragEnd(221);
    EXPECT_EQ(closes, 1);
    QTest::mouseClick(panel.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 2);
}

// An in-memory yellow PNG of the given size; nothing touches the disk.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(CompanionsTest, BrandLogosLoadOnceAndFallBackToTheLabel) {
    test::RecordingServer server;
    ASSERT_TRUE(server.listen());
    // Only two paths answer 200: a real PNG and bytes that are no image; the rest get 404.
    server.setHandler([](const test::RecordedRequest& request) {
        if (request.path() == "/shell.com.png") return test::CannedResponse::text(200, png(32, 32), "image/png");
        if (request.path() == "/lukoil.ru.png") return test::CannedResponse::text(200, "not an image", "image/png");
        return test::CannedResponse::empty(404);
    });
    MapServiceLinks links = MapServiceLinks::defaults();
    // {domain} is filled per brand, sending the logo requests to the local server.
    links.brandLogoUrlTemplate = server.baseUrl().toString() + "/{domain}.png";
    ConfirmFake fake;
    ProviderContainer container(std::vector<platform::state::Override>{
        mapServiceLinksProvider.overrideWithValue(links),
        confirmStationStatusProvider.overrideWithValue(
            ConfirmStationStatusFn([&fake](QString id) { return fakeConfirm(&fake, std::move(id)); }))});
    FuelStation shell = station("sh", 55, 37);
    shell.brand = QStringLiteral("Shell");
    StationDetailPanel panel(container, shell, std::nullopt, true);
    panel.show();
    // The text badge shows while the logo is pending.
    EXPECT_FALSE(panel.badgeShowsLogo()) << "the label while the logo loads";
    EXPECT_EQ(panel.badgeLabel(), "S");
    ASSERT_TRUE(pumpUntil([&] { return panel.badgeShowsLogo(); }));

    FuelStation lukoil = station("lu", 55, 37);
    StationDetailPanel broken(container, lukoil, std::nullopt, true);
    auto logos = container.read(brandLogoCacheProvider);
    // The failure is recorded under the full URL; waiting on it avoids reading the badge too
    // early.
    ASSERT_TRUE(pumpUntil([&] { return logos->hasFailed(server.baseUrl().toString() + "/lukoil.ru.png"); }));
    EXPECT_FALSE(broken.badgeShowsLogo());
    EXPECT_EQ(broken.badgeLabel(), "Л");
    const qsizetype requests = server.requests().size();
    // A second Shell panel shows the cached logo at once and sends no request.
    StationDetailPanel again(container, shell, std::nullopt, true);
    EXPECT_TRUE(again.badgeShowsLogo()) << "kept for the run";
    EXPECT_EQ(server.requests().size(), requests);

    // decodeLogo rejects 2000×10 and non-images and accepts 16×16.
    EXPECT_TRUE(BrandLogoCache::decodeLogo(png(2000, 10)).isNull()) << "too large a picture";
    EXPECT_TRUE(BrandLogoCache::decodeLogo("garbage").isNull());
    EXPECT_FALSE(BrandLogoCache::decodeLogo(png(16, 16)).isNull());
}

TEST_F(CompanionsTest, ConfirmationLineRules) {
    ConfirmFake fake;
    auto container = panelContainer(&fake);
    FuelStation s = station("s1", 55, 37);
    // The state without a widget, asked with a fixed now.
    StationDetailPanelState state(*container, s);
    const DateTime now = DateTime::now();
    struct Case {
        std::optional<QString> confidence;
        qint64 count;
        bool confirmedLine;
    };
    // A confidence, even "low" or with count 0, gives the confirmed line; none with count 0 or 1
    // gives the unconfirmed one.
    for (const Case& c : {Case{std::nullopt, 1, false}, Case{"confirmed", 0, true}, Case{"low", 2, true},
                          Case{std::nullopt, 0, false}}) {
        state.station.statusConfidence = c.confidence;
        state.station.confirmationCount = c.count;
        // Cleared in each case so an earlier time cannot sway the line.
        state.station.lastConfirmedAt.reset();
        EXPECT_EQ(state.statusSourceText(now) != tr("map.status_unconfirmed_source"), c.confirmedLine) << c.count;
    }
    state.station.confirmationCount = 2;
    // 125 s ago is 2 minutes and 5 seconds, shown as 2.
    state.station.lastConfirmedAt = DateTime::fromMillisecondsSinceEpoch(
        now.toQDateTime().toMSecsSinceEpoch() - 125 * 1000);
    EXPECT_EQ(state.statusSourceText(now), tr("map.status_confirmed_source", {{"count", "2"}, {"minutes", "2"}}));
}

// ---- List sheet and ticker --------------------------------------------------------------

TEST_F(CompanionsTest, ListSheetCardsOffersAndFlings) {
    // Pins the card width for zooms 0, 3, 10 and 15; the cards below use the zoom-10 width.
    EXPECT_EQ(StationListSheet::cardWidth(3), 222);
    EXPECT_EQ(StationListSheet::cardWidth(10), 264);
    EXPECT_EQ(StationListSheet::cardWidth(15), 292);
    EXPECT_EQ(StationListSheet::cardWidth(0), 204);
    // Expanded and collapsed heights at zoom 10, and the expanded one at zoom 30; the collapsed
    // 112 is reused below.
    EXPECT_EQ(StationListSheet::sheetHeight(false, 10), 210);
    EXPECT_EQ(StationListSheet::sheetHeight(true, 10), 112);
    EXPECT_EQ(StationListSheet::sheetHeight(false, 30), 260);

    QWidget window;
    window.resize(420, 300);
    test::paintAsPage(window);
    auto* sheet = new StationListSheet(&window);
    StationListSheet::Config config;
    QList<FuelStation> shown;
    // Five stations 0.01° of latitude apart going north from the user position, ids "0" to "4".
    for (int i = 0; i < 5; ++i) shown.append(station(QString::number(i), 55.75 + i * 0.01, 37.6));
    shown[1].latestStatus = QStringLiteral("queue");
    config.stations = shown;
    config.stationCount = 5;
    config.zoom = 10;
    config.height = StationListSheet::sheetHeight(false, 10);
    config.collapsed = false;
    config.selectedStationId = QStringLiteral("0");
    config.userPosition = GeoPoint{55.75, 37.6};
    config.favoriteIds = {QStringLiteral("2")};
    // Station "3" publishes 61 for petrol_95; an unknown station publishes too.
    config.offers = businessOffers({QJsonObject{{"station_id", "x"}, {"price", 70}},
                                    QJsonObject{{"station_id", "3"}, {"price", 61}, {"brand", "Lukoil"}}});
    // setConfig comes before setGeometry, so sheet->height() already reflects the config's height.
    sheet->setConfig(config);
    // Docks the sheet at the bottom of the window, full width.
    sheet->setGeometry(0, window.height() - sheet->height(), 420, sheet->height());
    window.show();
    ASSERT_EQ(sheet->cards().size(), 5);
    EXPECT_EQ(sheet->countLabel()->text(), "5 " + tr("map.stations"));
    EXPECT_TRUE(sheet->resetButton()->isVisible());
    for (QWidget* card : sheet->cards()) {
        // Every card takes cardWidth(10) = 264, from the config's zoom.
        EXPECT_EQ(card->width(), 264);
        const bool hasPrice = card->findChild<QLabel*>("cardPrice") != nullptr;
        // Only station 3's card has a price label; the offer for "x" matches no card.
        EXPECT_EQ(hasPrice, card->property("stationId") == "3") << card->property("stationId").toString().toStdString();
    }
    // The price label pairs petrol_95, shown as AI-95, with the offer's 61.
    EXPECT_EQ(sheet->cards()[3]->findChild<QLabel*>("cardPrice")->text(), "AI-95 · ₽61");
    // Station 0 sits at the user position, so it reads 0m next to the localised city.
    EXPECT_EQ(sheet->cards()[0]->findChild<QLabel*>("cardCityDistance")->text(), "Москва · 0m");
    // Station 2 is in favoriteIds and shows the filled star.
    EXPECT_EQ(sheet->cards()[2]->findChild<QToolButton*>("favoriteStar")->text(), "★");
    test::saveRender(window, "station_list_sheet_expanded");

    QList<QString> selected;
    QList<QString> favorites;
    int toggles = 0;
    int resets = 0;
    QObject::connect(sheet, &StationListSheet::stationSelected, [&](const FuelStation& s) { selected.append(s.id); });
    QObject::connect(sheet, &StationListSheet::favoriteToggled, [&](const QString& id) { favorites.append(id); });
    QObject::connect(sheet, &StationListSheet::toggleRequested, [&] { ++toggles; });
    QObject::connect(sheet, &StationListSheet::resetRequested, [&] { ++resets; });
    // Card 1 selects its station; the star on card 2 toggles the favourite without selecting card
    // 2.
    QTest::mouseClick(sheet->cards()[1], Qt::LeftButton);
    QTest::mouseClick(sheet->cards()[2]->findChild<QToolButton*>("favoriteStar"), Qt::LeftButton);
    QTest::mouseClick(sheet->resetButton(), Qt::LeftButton);
    EXPECT_EQ(selected, QList<QString>{"1"});
    EXPECT_EQ(favorites, QList<QString>{"2"});
    EXPECT_EQ(resets, 1);

    // 150 px downward does nothing; 200 px collapses the expanded sheet.
    sheet->handleHeaderDragEnd(150);
    EXPECT_EQ(toggles, 0);
    sheet->handleHeaderDragEnd(200);  // downward on the expanded sheet: collapse
    EXPECT_EQ(toggles, 1);
    sheet->handleHeaderDragEnd(-200);  // upward on the expanded sheet: nothing
    EXPECT_EQ(toggles, 1);

    // The collapsed config at the collapsed height of 112, with the ticker off.
    config.collapsed = true;
    config.height = 112;
    config.showTicker = false;
    sheet->setConfig(config);
    EXPECT_FALSE(sheet->resetButton()->isVisible());
    EXPECT_FALSE(sheet->marquee()->isVisible());
    sheet->handleHeaderDragEnd(-200);  // upward on the collapsed sheet: expand
    EXPECT_EQ(toggles, 2);
    // A click on the header at (200, 10) toggles just as a drag does.
    QTest::mouseClick(sheet->findChild<QWidget*>("stationListHeader"), Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(toggles, 3);
}

TEST_F(CompanionsTest, TickerScrollsLeftAndWraps) {
    QWidget window;
    window.resize(420, 200);
    test::paintAsPage(window);
    auto* sheet = new StationListSheet(&window);
    StationListSheet::Config config;
    // One offer from station "a"; the ticker text is built from the offers.
    config.offers = businessOffers({QJsonObject{{"station_id", "a"}, {"price", 61}, {"brand", "Lukoil"}}});
    config.tickerText = businessTickerText(config.offers);
    config.showTicker = true;
    sheet->setConfig(config);
    // 112 px high from y 88 fills the bottom of the 200 px window.
    sheet->setGeometry(0, 88, 420, 112);
    window.show();
    HorizontalMarquee* marquee = sheet->marquee();
    EXPECT_TRUE(marquee->isVisible());
    EXPECT_TRUE(marquee->isRunning());
    // The segment is the text plus its bullet separator, which the marquee repeats.
    EXPECT_EQ(marquee->segment(), config.tickerText + "    •    ");
    const QImage first = marquee->grab().toImage();
    marquee->setProgress(0.25);
    // The shift grows linearly with progress: a quarter of width + 320.
    EXPECT_DOUBLE_EQ(marquee->shift(), (marquee->width() + 320) * 0.25);
    EXPECT_NE(marquee->grab().toImage(), first) << "the text moved";
    test::saveRender(window, "station_list_sheet_ticker");
    // It moves on by itself, a few whole pixels at a time: at most 20 steps a second.
    const double before = marquee->progress();
    ASSERT_TRUE(pumpUntil([&] { return marquee->progress() != before; }));
    // A full pass of width + 320 device pixels takes 16 s: a 420 px marquee at ratio 1 moves 740 /
    // 16 = 46.25 px/s.
    const double pixelsPerSecond = (marquee->width() + 320) * marquee->devicePixelRatioF() / 16.0;
    // The step is the pixels for 1/20 s rounded up: 46.25 / 20 = 2.31, so 3 px.
    EXPECT_EQ(marquee->stepPixels(), int(std::ceil(pixelsPerSecond / 20)));
    EXPECT_GE(marquee->stepIntervalMs(), 50.0);
    // The interval matches the speed: 1000 × 3 / 46.25 ≈ 64.9 ms, above the 50 ms floor.
    EXPECT_NEAR(marquee->stepIntervalMs(), 1000.0 * marquee->stepPixels() / pixelsPerSecond, 1e-9);
    // Hidden or minimised it stands still, and runs on from where it stood.
    window.showMinimized();
    // Minimising stops the timer; the wait covers the window-state change arriving later.
    ASSERT_TRUE(pumpUntil([&] { return !marquee->isRunning(); }));
    const double stood = marquee->progress();
    window.showNormal();
    ASSERT_TRUE(pumpUntil([&] { return marquee->isRunning(); }));
    // Within 0.01 of where it stood: resuming does not restart from zero.
    EXPECT_NEAR(marquee->progress(), stood, 0.01);
    sheet->hide();
    // Hiding the sheet stops the marquee at once, without a turn of the loop.
    EXPECT_FALSE(marquee->isRunning());
    sheet->show();
    EXPECT_TRUE(marquee->isRunning());

    // With reduced motion a newly shown marquee does not run; full motion is set back right after.
    Motion::setReduced(true);
    HorizontalMarquee still(QStringLiteral("x"));
    still.show();
    EXPECT_FALSE(still.isRunning());
    Motion::setReduced(false);
}

// ---- Analytics --------------------------------------------------------------------------

TEST_F(CompanionsTest, AnalyticsPageRendersItsFixedFigures) {
    // An empty container and an unknown station id; the page still shows its fixed figures.
    ProviderContainer container;
    StationAnalyticsScreen screen(container, QStringLiteral("no-such-station"));
    screen.resize(420, 1400);
    screen.show();
    EXPECT_EQ(screen.findChild<QLabel*>("stationIdLabel")->text(), "no-such-station");
    // The filled area without an outline, and one line through the seven points over it.
    const QList<QAbstractSeries*> wait = screen.waitChart()->chart()->series();
    // The waiting chart holds two series: the area first, then the line.
    ASSERT_EQ(wait.size(), 2);
    auto* area = qobject_cast<QAreaSeries*>(wait[0]);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->pen().style(), Qt::NoPen);
    auto* line = qobject_cast<QLineSeries*>(wait[1]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->count(), 7);
    // The third point, index 2, is (2, 42).
    EXPECT_EQ(line->at(2), QPointF(2, 42));
    EXPECT_EQ(line->pen().color(), QColor::fromRgba(0xFFFF6200));
    EXPECT_EQ(screen.supplyChart()->chart()->series().size(), 1);
    EXPECT_EQ(screen.findChildren<QWidget*>("peakHourRow").size(), 6);
    EXPECT_EQ(screen.periodButton()->text(), tr("analytics.last_7_days") + " ▾");
    // Setting the period on the state updates the button text at once.
    screen.state().setPeriod("30d");
    EXPECT_EQ(screen.periodButton()->text(), tr("analytics.last_30_days") + " ▾");
    // 0.5, 0.75 and 0.76 give three different colours, so 0.75 still belongs to the middle band
    // and 0.76 lies past it.
    EXPECT_EQ(StationAnalyticsScreenState::peakColor(0.75), QColor::fromRgba(0xFFFFC107));
    EXPECT_EQ(StationAnalyticsScreenState::peakColor(0.5), QColor::fromRgba(0xFF4CAF50));
    EXPECT_EQ(StationAnalyticsScreenState::peakColor(0.76), QColor::fromRgba(0xFFF44336));
    const QImage image = screen.grab().toImage();
    EXPECT_FALSE(image.isNull());
    test::saveRender(screen, "station_analytics");
}

// ---- Offline maps -----------------------------------------------------------------------

class OfflineMapsTest : public CompanionsTest {
protected:
    // Writes a two-station stations.json into the temporary asset folder; each row is an array of
    // id, coordinates, name, brand and a code.
    OfflineMapsTest() {
        QFile file(assetDir.filePath("stations.json"));
        // EXPECT, not ASSERT: googletest's fatal assertions cannot be used in a constructor.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const QJsonArray rows{QJsonArray{"m1", 55.75, 37.61, "АЗС 1", "Лукойл", "RU"},
                              QJsonArray{"m2", 55.80, 37.70, "АЗС 2", "Shell", "RU"}};
        file.write(QJsonDocument(QJsonObject{{"data", rows}}).toJson(QJsonDocument::Compact));
    }
    // Built on first use, so a test can set container_ with its own overrides beforehand, as the
    // outliving-download test does.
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
    // assetDir is declared before bundled, so it exists when this initializer asks it for the
    // path.
    BundledStationsService bundled{assetDir.filePath("stations.json")};
    std::unique_ptr<ProviderContainer> container_;
};

TEST_F(OfflineMapsTest, DownloadsActivatesAndDeletesWithConfirmation) {
    QWidget window;
    window.resize(420, 860);
    auto* screen = new OfflineMapsScreen(container(), &window);
    screen->setGeometry(window.rect());
    window.show();
    // All 106 catalog regions show while the search is empty.
    EXPECT_EQ(screen->countLabel()->text(), "106 / 106");
    screen->searchField()->setText(QStringLiteral("обл"));
    // "обл" leaves more than ten regions but fewer than all, and the count label follows.
    const int regional = screen->state().visibleRegions().size();
    EXPECT_GT(regional, 10);
    EXPECT_LT(regional, 106);
    EXPECT_EQ(screen->countLabel()->text(), QString::number(regional) + " / 106");
    screen->searchField()->setText(QStringLiteral("Москва"));
    ASSERT_NE(screen->cardFor("moscow"), nullptr);

    QTest::mouseClick(screen->cardFor("moscow")->findChild<QToolButton*>("downloadRegionButton"), Qt::LeftButton);
    // Clicking download sets downloadingId at once.
    EXPECT_EQ(screen->state().downloadingId, "moscow");
    // One turn only: the spinner must be in place right after the click, before the download can
    // finish.
    ASSERT_TRUE(pumpUntil([&] { return screen->cardFor("moscow") != nullptr &&
                                       screen->cardFor("moscow")->findChild<QWidget*>("downloadSpinner") != nullptr; }, 1))
        << "the row shows its spinner while the pack downloads";
    test::saveRender(window, "offline_maps_downloading");
    ASSERT_TRUE(pumpUntil([&] { return !screen->state().downloadingId.has_value(); }));
    ASSERT_TRUE(pumpUntil([&] { return screen->cardFor("moscow") && screen->cardFor("moscow")->property("active").toBool(); }));
    QWidget* card = screen->cardFor("moscow");
    EXPECT_TRUE(card->property("downloaded").toBool());
    // The active region has no use button but keeps its delete button.
    EXPECT_EQ(card->findChild<QToolButton*>("useRegionButton"), nullptr) << "the active region has no use button";
    EXPECT_NE(card->findChild<QToolButton*>("deleteRegionButton"), nullptr);
    QString regionName;
    // The region's name from the catalog, as the subtitle shows it.
    for (const auto& r : kOfflineRegionCatalog()) {
        if (r.id == "moscow") regionName = r.region;
    }
    // 2 stations, both rows of stations.json, and 0 parts from the fake road repository.
    EXPECT_EQ(card->findChild<QLabel*>("regionSubtitle")->text(),
              tr("settings.offline_maps_pack_stats", {{"region", regionName}, {"stations", "2"}, {"parts", "0"}}));
    EXPECT_EQ(noticeText(&window), tr("settings.offline_maps_download_done", {{"name", "Москва"}, {"stations", "2"}, {"parts", "0"}}));
    test::saveRender(window, "offline_maps_downloaded");

    // Cancel keeps the pack.
    QTest::mouseClick(card->findChild<QToolButton*>("deleteRegionButton"), Qt::LeftButton);
    ASSERT_NE(screen->confirmation(), nullptr);
    test::saveRender(window, "offline_maps_delete_confirmation");
    QTest::mouseClick(screen->confirmation()->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    // The wait's result is not asserted; the pack count below is what matters.
    pumpUntil([&] { return screen->confirmation() == nullptr; });
    EXPECT_EQ(container().read(offlineDownloadedRegionsProvider).size(), 1);

    // Deactivate, then use it again through its button.
    waitFor(setActiveOfflineRegion(&container(), std::nullopt));
    // After deactivating, the card gains a use button.
    ASSERT_TRUE(pumpUntil([&] { return screen->cardFor("moscow") &&
                                       screen->cardFor("moscow")->findChild<QToolButton*>("useRegionButton"); }));
    QTest::mouseClick(screen->cardFor("moscow")->findChild<QToolButton*>("useRegionButton"), Qt::LeftButton);
    // Using it makes moscow the active region again.
    ASSERT_TRUE(pumpUntil([&] { return container().read(activeOfflineRegionIdProvider) == "moscow"; }));

    // Delete confirmed.
    pumpUntil([&] { return screen->cardFor("moscow") && screen->cardFor("moscow")->findChild<QToolButton*>("deleteRegionButton"); });
    QTest::mouseClick(screen->cardFor("moscow")->findChild<QToolButton*>("deleteRegionButton"), Qt::LeftButton);
    ASSERT_NE(screen->confirmation(), nullptr);
    QTest::mouseClick(screen->confirmation()->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
    // The confirmed delete empties the downloaded list.
    ASSERT_TRUE(pumpUntil([&] { return container().read(offlineDownloadedRegionsProvider).isEmpty(); }));
    ASSERT_TRUE(pumpUntil([&] { return noticeText(&window) == tr("settings.offline_maps_deleted"); }, 200))
        << noticeText(&window).toStdString();
    // The card stays in the list, marked as not downloaded.
    ASSERT_TRUE(pumpUntil([&] { return screen->cardFor("moscow") && !screen->cardFor("moscow")->property("downloaded").toBool(); }));
}

TEST_F(OfflineMapsTest, AFinishedDownloadClearsOnlyItsOwnSpinnerAndFailuresShowTheirText) {
    // A state without a screen; its notices are collected.
    OfflineMapsScreenState state(container());
    QStringList notices;
    QObject::connect(&state, &OfflineMapsScreenState::noticeRequested, [&](const QString& t) { notices.append(t); });
    // An unknown id ends as an error notice and clears downloadingId.
    state.download("no-such-region");
    ASSERT_TRUE(pumpUntil([&] { return notices.size() == 1; }));
    EXPECT_FALSE(state.downloadingId.has_value());
    EXPECT_TRUE(notices.contains(tr("common.error") + ": Exception: unknown_region")) << notices.join("|").toStdString();

    // The first download ends while a second one runs: the second keeps its spinner.
    OfflineMapsScreenState second(container());
    second.download("moscow");
    // Overwritten before the moscow download ends, as if a newer download had started.
    second.downloadingId = QStringLiteral("kazan");  // a newer download started meanwhile
    ASSERT_TRUE(pumpUntil([&] { return container().read(offlineDownloadedRegionsProvider).size() == 1; }));
    // A condition that never holds, run for 20 turns, only lets pending work run.
    pumpUntil([] { return false; }, 20);
    // The finished moscow download left the id alone, since it no longer named moscow.
    EXPECT_EQ(second.downloadingId, "kazan");
}

TEST_F(OfflineMapsTest, ADownloadOutlivesThePageThatStartedItAndANewPageWatchesIt) {
    // The parts stores arrive only when the test opens the gate.
    test::TaskGate gate;
    auto roads = std::make_shared<testing::FakeRoadRepository>();
    // The fake's parts step waits on this gate.
    roads->partsGate = &gate;
    container_ = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
        bundledStationsServiceProvider.overrideWithValue(&bundled),
        roadRepositoryProvider.overrideWithValue(std::shared_ptr<RoadRepository>(roads))});
    QStringList notices;
    {
        OfflineMapsScreenState page(container());
        QObject::connect(&page, &OfflineMapsScreenState::noticeRequested, [&](const QString& t) { notices.append(t); });
        page.download("moscow");
        // The download has reached the parts step and waits there.
        ASSERT_TRUE(pumpUntil([&] { return gate.waiting() == 1; }));
    }  // the page closes mid-download
    // The download lives in the container's downloads provider, so destroying the page leaves it
    // running.
    EXPECT_TRUE(container().read(offlineRegionDownloadsProvider)->isRunning("moscow"));

    OfflineMapsScreenState reopened(container());
    // A page built meanwhile reads the running download at construction.
    EXPECT_EQ(reopened.downloadingId, "moscow") << "a page opened meanwhile shows the running download";
    reopened.download("moscow");  // a second tap does not start it twice
    // Still exactly one running entry after the second tap.
    EXPECT_EQ(container().read(offlineRegionDownloadsProvider)->running(), QStringList{"moscow"});

    gate.open();
    ASSERT_TRUE(pumpUntil([&] { return container().read(offlineDownloadedRegionsProvider).size() == 1; }));
    EXPECT_EQ(container().read(activeOfflineRegionIdProvider), "moscow");
    EXPECT_EQ(container().read(offlineRegionServiceProvider)->getCachedStations("moscow").size(), 2);
    // Qt drops a connection when its sender is destroyed, so the closed page's lambda never fires.
    EXPECT_TRUE(notices.isEmpty()) << "the closed page shows no notice";
    // The reopened page clears its id once the download ends.
    ASSERT_TRUE(pumpUntil([&] { return !reopened.downloadingId.has_value(); }));
}

// ---- Driving assistant ------------------------------------------------------------------

class FakeVoice : public MapVoiceAssistantService {
public:
    // The ForTests constructor, with no plug-in channels behind it.
    FakeVoice() : MapVoiceAssistantService(ForTests{}) {}
    // initialize answers whatever available holds.
    Task<bool> initialize() override { co_return available; }
    Task<void> speak(QString text) override {
        spoken.append(text);
        co_return;
    }
    Task<std::optional<QString>> listenOnce() override {
        ++listens;
        // Throws a PlatformException with code busy and message "recogniser busy", which the state
        // is expected to show.
        if (failListen) throw PlatformException(QStringLiteral("busy"), QStringLiteral("recogniser busy"));
        // heard may be nullopt or an empty QString; the failure test uses the empty string.
        co_return heard;
    }
    // The microphone permission answer, set per case.
    Task<bool> ensureMicPermission(std::shared_ptr<AppPermissionsService>) override { co_return mic; }
    Task<void> dispose() override { co_return; }
    bool available = true;
    bool mic = true;
    std::optional<QString> heard;
    bool failListen = false;
    QStringList spoken;
    int listens = 0;
};

using testing::FakePermissions;

class DrivingTest : public CompanionsTest {
protected:
    void SetUp() override {
        CompanionsTest::SetUp();
        // The URL launcher given to the container uses the same messenger, so its launches reach
        // this handler.
        urlChannel = std::make_unique<runtime::MethodChannel>(&messenger, QString::fromLatin1(UrlLauncher::kChannelName));
        urlChannel->setMethodCallHandler([this](const runtime::MethodCall& call, runtime::MethodResult result) {
            // Recorded as method, space, url: e.g. "launch tel:112".
            launched.append(call.method + " " + call.arguments.toMap().value("url").toString());
            result.success(true);
        });
        // voice and permissions are shared with the container, so the tests can set answers and
        // read what was spoken.
        container = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
            mapVoiceAssistantProvider.overrideWithValue(std::shared_ptr<MapVoiceAssistantService>(voice)),
            appPermissionsServiceProvider.overrideWithValue(std::shared_ptr<AppPermissionsService>(permissions)),
            mapUrlLauncherProvider.overrideWithValue(std::make_shared<UrlLauncher>(&messenger)),
        });
    }
    void TearDown() override {
        // The container goes first, while the translator is still current.
        container.reset();
        CompanionsTest::TearDown();
    }

    DrivingSnapshot snapshot() {
        DrivingSnapshot s;
        s.hasLocation = true;
        // One degree of latitude is about 111.195 km, so an offset of d / 111.195° puts a station
        // d km due north or south of the user.
        s.userPosition = GeoPoint{55.0, 37.0};
        // 2.0 km, then two at 0.5 km: the first of those wins.
        s.stations = {station("far", 55.0 + 2.0 / 111.195, 37.0), station("near1", 55.0 + 0.5 / 111.195, 37.0),
                      station("near2", 55.0 - 0.5 / 111.195, 37.0)};
        return s;
    }

    runtime::LocalMessenger messenger;
    std::unique_ptr<runtime::MethodChannel> urlChannel;
    QStringList launched;
    std::shared_ptr<FakeVoice> voice = std::make_shared<FakeVoice>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(DrivingTest, ShowsTheNearestStationAndPicksIt) {
    QWidget window;
    window.resize(420, 860);
    test::paintAsPage(window);
    QList<QString> picked;
    // The pick callback records ids; the locate callback is left empty.
    auto* sheet = new MapDrivingAssistantSheet(*container, snapshot(), {}, [&](const FuelStation& s) { picked.append(s.id); },
                                               &window);
    sheet->setGeometry(16, 200, 388, 600);
    window.show();
    // near1 is expected, the first of the two stations at 0.5 km.
    EXPECT_EQ(sheet->stationLabel()->text(), "АЗС near1");
    EXPECT_EQ(sheet->distanceLabel()->text(), tr("map.distance_km", {{"distance", "0.5"}}));
    // With no OBD override the box stays hidden.
    EXPECT_FALSE(sheet->obdBox()->isVisible());
    test::saveRender(window, "driving_assistant");

    QTest::mouseClick(sheet->nearestChip(), Qt::LeftButton);
    // The pick runs asynchronously; wait for the callback, then for the spoken line.
    ASSERT_TRUE(pumpUntil([&] { return !picked.isEmpty(); }));
    EXPECT_EQ(picked, QList<QString>{"near1"});
    ASSERT_TRUE(pumpUntil([&] { return voice->spoken.size() == 1; }));
    EXPECT_EQ(voice->spoken.first(), tr("map.driving_found", {{"name", "АЗС near1"}}));
    // The status line shows the same text that was spoken.
    EXPECT_EQ(sheet->statusLabel()->text(), voice->spoken.first());
}

TEST_F(DrivingTest, ObdBoxFollowsTheSeam) {
    auto obd = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
        drivingObdStatusProvider.overrideWithValue(DrivingObdStatus{true, true, 2100, std::nullopt})});
    MapDrivingAssistantSheet sheet(*obd, DrivingSnapshot{}, {}, {});
    sheet.show();
    EXPECT_TRUE(sheet.obdBox()->isVisible());
    EXPECT_TRUE(sheet.obdBox()->text().contains(tr("map.driving_obd_live", {{"rpm", "2100"}, {"coolant", "—"}})));
    // The empty snapshot gives no station line.
    EXPECT_FALSE(sheet.stationLabel()->isVisible());
}

TEST_F(DrivingTest, VoiceCommandsDispatch) {
    struct Case {
        const char* heard;
        QString spoken;         // last spoken text
        QString launchedUrl;    // "" when nothing is opened
        QString leave;          // route the sheet leaves for
    };
    // Finding the nearest speaks its name, a police call launches tel:112, a tow truck leaves for
    // /road silently, and any other phrase speaks the help line.
    const QList<Case> cases = {
        {"Где ближайшая заправка", tr("map.driving_found", {{"name", "АЗС near1"}}), "", ""},
        {"Вызови полицию", tr("map.driving_calling_112"), "launch tel:112", ""},
        {"Нужен эвакуатор", "", "", "/road"},
        {"Привет", tr("map.driving_voice_help"), "", ""},
    };
    for (const Case& c : cases) {
        voice->spoken.clear();
        launched.clear();
        voice->heard = QString::fromUtf8(c.heard);
        // A new state per case, so nothing carries over.
        MapDrivingAssistantState state(*container, snapshot(), {}, {});
        QString leave;
        QObject::connect(&state, &MapDrivingAssistantState::leaveRequested, [&](const QString& l) { leave = l; });
        // waitFor runs the whole voice flow; both listening flags must be off afterwards.
        waitFor(state.runHandleVoice());
        EXPECT_FALSE(state.listening);
        EXPECT_FALSE(container->read(mapVoiceListeningProvider));
        // Compares the last spoken line, an empty string when nothing was spoken.
        EXPECT_EQ(voice->spoken.isEmpty() ? QString() : voice->spoken.last(), c.spoken) << c.heard;
        // Waits for a launch only when one is expected; its result is ignored and the check below
        // reports.
        pumpUntil([&] { return c.launchedUrl.isEmpty() || !launched.isEmpty(); });
        EXPECT_EQ(launched.isEmpty() ? QString() : launched.last(), c.launchedUrl) << c.heard;
        EXPECT_EQ(leave, c.leave) << c.heard;
    }

    // "Ну, поехали": a silent pick, then the route chooser.
    voice->spoken.clear();
    voice->heard = QStringLiteral("Ну, поехали");
    MapDrivingAssistantState go(*container, snapshot(), {}, {});
    QList<QString> chooser;
    // The chooser records the id and returns a finished task from an immediately invoked coroutine
    // lambda; the outer lambda itself is not a coroutine.
    go.setRouteChooser([&chooser](FuelStation s) -> Task<void> {
        chooser.append(s.id);
        return []() -> Task<void> { co_return; }();
    });
    waitFor(go.runHandleVoice());
    EXPECT_EQ(chooser, QList<QString>{"near1"});
    // The pick before the chooser says nothing.
    EXPECT_TRUE(voice->spoken.isEmpty());

    // Navigate with no station at all: spoken once, no chooser.
    voice->spoken.clear();
    // voice->heard still holds "Ну, поехали", so this is the navigate command on an empty
    // snapshot.
    MapDrivingAssistantState none(*container, DrivingSnapshot{}, {}, {});
    none.setRouteChooser([&chooser](FuelStation s) -> Task<void> {
        chooser.append(s.id);
        return []() -> Task<void> { co_return; }();
    });
    waitFor(none.runHandleVoice());
    EXPECT_EQ(voice->spoken, QStringList{tr("map.driving_no_stations")});
    // Still one entry, the one from the previous state.
    EXPECT_EQ(chooser.size(), 1);
}

TEST_F(DrivingTest, VoiceFailuresShowTheirLine) {
    // One state across all runs; statusText is overwritten by each.
    MapDrivingAssistantState state(*container, snapshot(), {}, {});
    voice->mic = false;
    waitFor(state.runHandleVoice());
    EXPECT_EQ(state.statusText, tr("map.driving_mic_denied"));
    voice->mic = true;
    voice->available = false;
    waitFor(state.runHandleVoice());
    EXPECT_EQ(state.statusText, tr("map.driving_voice_unavailable"));
    voice->available = true;
    // An empty string heard gives the empty line, which is spoken too.
    voice->heard = QString();
    waitFor(state.runHandleVoice());
    EXPECT_EQ(state.statusText, tr("map.driving_voice_empty"));
    EXPECT_EQ(voice->spoken.last(), tr("map.driving_voice_empty"));
    // Permission was asked once in each of the three runs, including the one where voice was
    // unavailable.
    EXPECT_EQ(permissions->drivingAsks, 3);

    // A failure in the flow is shown on the status line and the listening state is cleared.
    voice->failListen = true;
    // The listen now throws inside the flow; the flow must still return.
    waitFor(state.runHandleVoice());
    ASSERT_TRUE(state.statusText.has_value());
    EXPECT_TRUE(state.statusText->startsWith(tr("common.error") + ": ")) << state.statusText->toStdString();
    EXPECT_TRUE(state.statusText->contains("recogniser busy"));
    EXPECT_FALSE(state.listening);
    EXPECT_FALSE(container->read(mapVoiceListeningProvider));
}

TEST_F(DrivingTest, LocateFirstThenPickFromTheFreshFix) {
    DrivingSnapshot noFix;
    int locates = 0;
    MapDrivingAssistantState state(
        *container, noFix,
        [&locates, fresh = snapshot()]() -> Task<DrivingSnapshot> {
            ++locates;
            return [](DrivingSnapshot s) -> Task<DrivingSnapshot> { co_return s; }(fresh);
        },
        {});
    // No position in the snapshot, so no nearest station yet.
    EXPECT_FALSE(state.nearest().has_value());
    // With no position the pick locates once and then picks from the fresh snapshot.
    waitFor(state.runPickNearest(false));
    EXPECT_EQ(locates, 1);
    ASSERT_TRUE(state.pickedStation.has_value());
    EXPECT_EQ(state.pickedStation->id, "near1");
}

// ---- Voice service over the plug-in channels --------------------------------------------

TEST_F(CompanionsTest, VoiceServiceFallsBackWhenRecognitionIsUnavailable) {
    // A messenger of its own, with channels on the plug-in names the service's recognizer and
    // speaker use.
    runtime::LocalMessenger messenger;
    runtime::MethodChannel speech(&messenger, QString::fromLatin1(SpeechRecognizer::kChannelName));
    runtime::MethodChannel tts(&messenger, QString::fromLatin1(TextToSpeech::kChannelName));
    QStringList speechCalls;
    QStringList ttsCalls;
    speech.setMethodCallHandler([&](const runtime::MethodCall& call, runtime::MethodResult result) {
        speechCalls.append(call.method);
        // initialize answers false, so recognition is unavailable; every other call answers null.
        if (call.method == "initialize") result.success(false);
        else result.success(QVariant());
    });
    tts.setMethodCallHandler([&](const runtime::MethodCall& call, runtime::MethodResult result) {
        // setLanguage is recorded with its language argument.
        ttsCalls.append(call.method + (call.method == "setLanguage" ? " " + call.arguments.toMap().value("language").toString() : QString()));
        result.success(true);
    });
    MapVoiceAssistantService service(std::make_shared<SpeechRecognizer>(&messenger), std::make_shared<TextToSpeech>(&messenger));
    // Only spaces: nothing is spoken and nothing initialised.
    waitFor(service.speak(QStringLiteral("   ")));
    EXPECT_TRUE(speechCalls.isEmpty()) << "a blank text initialises nothing";
    EXPECT_FALSE(waitFor(service.initialize()));
    EXPECT_EQ(waitFor(service.listenOnce()), std::nullopt);
    // Two initialize calls, one from initialize() and one from listenOnce(): the false answer is
    // not kept.
    EXPECT_EQ(speechCalls.count("initialize"), 2) << "every call tries again";
    // Speech output is set to ru-RU.
    EXPECT_TRUE(ttsCalls.contains("setLanguage ru-RU")) << ttsCalls.join(",").toStdString();
    waitFor(service.speak(QStringLiteral("Привет")));
    EXPECT_TRUE(ttsCalls.contains("speak"));
}

TEST_F(CompanionsTest, VoiceServiceListensOnceAndPassesFailuresOnAfterStopping) {
    runtime::LocalMessenger messenger;
    runtime::MethodChannel speech(&messenger, QString::fromLatin1(SpeechRecognizer::kChannelName));
    runtime::MethodChannel tts(&messenger, QString::fromLatin1(TextToSpeech::kChannelName));
    QStringList calls;
    QVariantMap listenArguments;
    bool failListen = false;
    speech.setMethodCallHandler([&](const runtime::MethodCall& call, runtime::MethodResult result) {
        calls.append(call.method);
        if (call.method == "initialize") result.success(true);
        else if (call.method == "listen") {
            listenArguments = call.arguments.toMap();
            // Fails with code busy and message "recogniser busy".
            if (failListen) result.error("busy", "recogniser busy", {});
            else result.success(QStringLiteral("  Где ближайшая АЗС?  "));
        } else result.success(QVariant());
    });
    tts.setMethodCallHandler([](const runtime::MethodCall&, runtime::MethodResult result) { result.success(true); });
    MapVoiceAssistantService service(std::make_shared<SpeechRecognizer>(&messenger), std::make_shared<TextToSpeech>(&messenger));
    // The heard text comes back trimmed.
    EXPECT_EQ(waitFor(service.listenOnce()), "Где ближайшая АЗС?");
    // The recognizer gets ru_RU, with an underscore, unlike the speaker's ru-RU.
    EXPECT_EQ(listenArguments.value("localeId").toString(), "ru_RU");
    // Listening ends with a stop.
    EXPECT_EQ(calls.last(), "stop");
    failListen = true;
    calls.clear();
    EXPECT_ANY_THROW(waitFor(service.listenOnce()));
    // Only listen and stop: initialize is not sent again after its success, and stop follows even
    // a failed listen.
    EXPECT_EQ(calls, (QStringList{"listen", "stop"})) << calls.join(",").toStdString();
}

// The assistant's engine values follow the OBD feature: nothing while no adapter is connected,
// the latest reading once one is.
TEST(DrivingObdStatusTest, FollowsTheAdapterConnectionAndItsLatestReading) {
    // The reading the connected-with-reading case expects back.
    ObdLiveData reading;
    reading.rpm = 2100;
    reading.coolantC = 88;
    struct Case {
        const char* name;
        bool connected;
        bool hasReading;
        DrivingObdStatus expected;
    };
    const Case cases[] = {
        {"not connected, an old reading", false, true, DrivingObdStatus{}},
        {"connected, no reading yet", true, false, DrivingObdStatus{true, false, std::nullopt, std::nullopt}},
        {"connected with a reading", true, true, DrivingObdStatus{true, true, 2100, 88}},
    };
    for (const Case& c : cases) {
        std::vector<platform::state::Override> overrides{obdConnectedProvider.overrideWithValue(c.connected)};
        // Without a reading the live data comes from a stream that never emits.
        overrides.push_back(c.hasReading ? obdLiveDataProvider.overrideWithValue(reading)
                                         : obdLiveDataProvider.overrideWith([](platform::state::Ref&) {
                                               return platform::state::StreamController<ObdLiveData>(true).stream();
                                           }));
        ProviderContainer container(std::move(overrides));
        // The subscription keeps the provider listened to while the loop turns.
        const auto subscription = container.listen(drivingObdStatusProvider, [](const DrivingObdStatus&) {});
        // The streams answer on later turns of the loop.
        (void)QTest::qWaitFor([&] { return container.read(drivingObdStatusProvider) == c.expected; }, 2000);
        EXPECT_EQ(container.read(drivingObdStatusProvider), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace korvanta
