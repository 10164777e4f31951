// The station panel through real widgets: its confirmation (one request at a time, the count and
// time from the reply, the post repository behind it), its lines without status or fix, the other
// stations and brand logos. Pictures land under the build folder (test-tmp/widgets).
#include "tests/app/features/map_companions/companions_test_support.h"
#include "tests/app/features/map_companions/confirming_posts.h"
#include "tests/app/features/map/map_test_support.h"

#include "features/loyalty/presentation/widgets/station_price_for_you.h"
#include "features/map/presentation/screens/map_screen.h"
#include "shared/models/fuel_status_look.h"
#include "shared/widgets/throb_badge.h"

#include <QGraphicsEffect>

namespace korvanta {
namespace {

using namespace companions_test;

// ---- Station detail panel ---------------------------------------------------------------

struct ConfirmFake {
    // Every id the fake was asked to confirm, in call order; the first test expects exactly one
    // entry after two quick clicks.
    QList<QString> calls;
    QList<QVariantMap> replies;  // answered in order; an empty map beyond the list
    // When set, each request throws a PostgrestException with the text "denied" once the gate lets
    // it through, and the panel is expected to show that text in its notice.
    bool fail = false;
    test::TaskGate gate{true};  // closed: a request waits until the test opens it
};

// Records the id before waiting, so a request held at the gate is already counted; the reply or
// the throw comes only after the gate lets it pass.
Task<QVariantMap> fakeConfirm(ConfirmFake* fake, QString id) {
    fake->calls.append(id);
    co_await fake->gate.wait();
    if (fake->fail) throw PostgrestException(QStringLiteral("denied"));
    // takeFirst consumes the queued reply, so a later request with nothing queued gets an empty
    // map.
    co_return fake->replies.isEmpty() ? QVariantMap{} : fake->replies.takeFirst();
}

// The container's only override routes the station-status confirmation to the fake. The lambda
// keeps the raw pointer, so the fake must outlive the container and every panel built on it.
std::unique_ptr<ProviderContainer> panelContainer(ConfirmFake* fake) {
    return std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
        confirmStationStatusProvider.overrideWithValue(
            ConfirmStationStatusFn([fake](QString id) { return fakeConfirm(fake, std::move(id)); }))});
}

TEST_F(CompanionsTest, PanelConfirmUpdatesCountAndTimeFromTheReply) {
    ConfirmFake fake;
    // One queued reply: the count arrives as the double 7.0 and is expected back as the integer 7,
    // with the confidence taken over as well.
    fake.replies = {{{"confirmation_count", 7.0}, {"status_confidence", "confirmed"}}};
    auto container = panelContainer(&fake);
    QWidget window;
    window.resize(420, 860);
    test::paintAsPage(window);
    FuelStation s = station("s1", 55.75, 37.6);
    // Count 1 and no confidence make the source line start as the unconfirmed text, the same pair
    // ConfirmationLineRules checks.
    s.confirmationCount = 1;
    auto* panel = showStationDetailPanel(&window, *container, s, GeoPoint{55.7558, 37.6173}, true, 112, {});
    window.show();
    EXPECT_EQ(panel->sourceLabel()->text(), tr("map.status_unconfirmed_source"));
    EXPECT_EQ(panel->nameLabel()->text(), "АЗС s1");
    EXPECT_EQ(panel->fuelChips().size(), 3);
    // The first of the builder's three fuel types, petrol_92, is expected as a chip with its
    // localised label.
    EXPECT_EQ(panel->fuelChips().first()->text(), "⛽ АИ-92");
    // The builder's city "Moscow" comes back in its localised form.
    EXPECT_EQ(panel->addressLabel()->text(), "📍 Москва");
    EXPECT_TRUE(panel->distanceLabel()->text().startsWith("📏 "));
    EXPECT_TRUE(panel->distanceLabel()->text().endsWith(tr("map.away")));
    // Writes a picture for looking at; it checks nothing.
    test::saveRender(window, "station_detail_panel");

    // Closes the gate so the first request stays in flight while the second click lands; otherwise
    // the first could end before the second click and the fake would see two calls.
    fake.gate.close();
    QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
    QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);  // ignored: one request runs
    // The button stays disabled while confirming, which is how the second click never reaches the
    // state.
    EXPECT_FALSE(panel->confirmButton()->isEnabled());
    fake.gate.open();
    // pumpUntil reports whether confirming cleared within its turns; asserting it stops the test
    // instead of reading a half-finished state.
    ASSERT_TRUE(pumpUntil([&] { return !panel->state().confirming; }));
    EXPECT_EQ(fake.calls, QList<QString>{"s1"});
    EXPECT_EQ(panel->state().station.confirmationCount, 7);
    EXPECT_EQ(panel->state().station.statusConfidence, "confirmed");
    // The count 7 comes from the reply, not from 1 + 1, and minutes is 0 because the confirmation
    // has just happened.
    EXPECT_EQ(panel->sourceLabel()->text(), tr("map.status_confirmed_source", {{"count", "7"}, {"minutes", "0"}}));
    EXPECT_EQ(noticeText(&window), tr("map.confirm_status"));

    // No count in the reply: the old count plus one.
    QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
    // No reply is queued any more, so the fake answers an empty map and the count goes from 7 to
    // 8.
    ASSERT_TRUE(pumpUntil([&] { return !panel->state().confirming; }));
    EXPECT_EQ(panel->state().station.confirmationCount, 8);

    // A reply value of the wrong type fails and leaves the copy as it was.
    fake.replies = {{{"confirmation_count", "many"}}};
    QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !panel->state().confirming; }));
    // Still 8: the wrong-typed reply changed nothing.
    EXPECT_EQ(panel->state().station.confirmationCount, 8);
    // Streaming the notice makes a failure print the text that was actually there.
    EXPECT_TRUE(noticeText(&window).startsWith(tr("common.error") + ": ")) << noticeText(&window).toStdString();

    // From here every request throws; the gate is open, so it throws at once.
    fake.fail = true;
    QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !panel->state().confirming; }));
    // The exception's own text reaches the notice.
    EXPECT_TRUE(noticeText(&window).contains("denied"));
}

// In the smallest phone window and a common one, both rows of buttons stand whole: no label
// cut at either end, no button over another or out of the panel.
TEST_F(CompanionsTest, PanelButtonsStayWholeInTheSmallestWindow) {
    // Nothing is queued or clicked; the fake only gives the panel a confirmation provider.
    ConfirmFake fake;
    auto container = panelContainer(&fake);
    // 360×640 is the smallest size covered; both sizes go through the same checks.
    for (const QSize size : {QSize(360, 640), QSize(420, 860)}) {
        // A new window each turn, so the panel from the earlier size goes away with its window at
        // the end of the iteration.
        QWidget window;
        window.resize(size);
        test::paintAsPage(window);
        auto* panel = showStationDetailPanel(&window, *container, station("s1", 55.75, 37.6), GeoPoint{55.7558, 37.6173},
                                             true, 112, {});
        window.show();
        // Lets layout and pending events run before any geometry is read.
        testing::drain();
        ASSERT_TRUE(panel->confirmButton()->isVisible());
        // Joining the faults into one string prints all of them at once on failure; the streamed
        // width tells which size failed.
        EXPECT_EQ(buttonLayoutFaults(panel).join("; ").toStdString(), "") << size.width();
        // The panel's height equals what heightForWidth asks for its width, so it is neither
        // squeezed nor padded.
        EXPECT_EQ(panel->height(), panel->heightForWidth(panel->width())) << size.width();
        // The width goes into the file name, e.g. station_detail_panel_360.
        test::saveRender(window, QStringLiteral("station_detail_panel_%1").arg(size.width()));
    }
}

// The personal price answers after the panel is on the map: the panel grows to hold it (its
// buttons not squeezed, the map's buttons kept off it), and the price's swelling has room inside
// the widgets that hold it, so no edge of its text is cut while it throbs.
class PanelOnTheMapTest : public CompanionsTest, public testing::MapFixture {};

TEST_F(PanelOnTheMapTest, ALatePersonalPriceHasRoomInThePanelAndForItsSwelling) {
    // The gate is closed before the provider can run, so the personal price stays pending until
    // the panel's first height has been measured.
    test::TaskGate gate{true};
    gate.close();
    // priced is a separate container used only by the panel the factory builds; its one override
    // holds the price behind the gate.
    ProviderContainer priced(std::vector<platform::state::Override>{stationPriceForYouProvider.overrideWith(
        [&gate](platform::state::Ref&, const StationPriceArgs&) -> Task<std::optional<PriceForYouResult>> {
            // The provider lambda is not itself a coroutine: it calls a capture-free coroutine
            // lambda at once and hands it the gate as a parameter. The pointer thus lives in the
            // coroutine frame, not in a closure object that is gone before the coroutine resumes.
            return [](test::TaskGate* held) -> Task<std::optional<PriceForYouResult>> {
                co_await held->wait();
                // The price that answers once the gate opens.
                co_return PriceForYouResult{51.9, 1.2};
            }(&gate);
        })});
    // The map screen's own container, apart from priced.
    auto container = makeContainer();
    QWidget window;
    window.resize(420, 860);
    auto* screen = new MapScreen(*container, &window);
    screen->setGeometry(window.rect());
    // The factory ignores the screen's state and builds the panel on priced, with no user
    // position.
    screen->setStationPanelFactory([&priced](MapScreenState&, const FuelStation& station, QWidget* parent) -> QWidget* {
        return new StationDetailPanel(priced, station, std::nullopt, true, parent);
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Waits for the screen's location and viewport before tapping a station.
    ASSERT_TRUE(testing::waitUntil([&] { return screen->state().locationBootstrapped && screen->state().viewportBounds; }));
    FuelStation s = station("s1", 55.75, 37.6);
    screen->state().tapStation(s, {s.latitude, s.longitude});
    StationDetailPanel* panel = nullptr;
    // The assignment inside the condition keeps the found panel for use after the wait.
    ASSERT_TRUE(testing::waitUntil([&] { return (panel = screen->findChild<StationDetailPanel*>()) && panel->isVisible(); }));
    testing::drain();
    // Height before the price answers, the baseline for the growth check.
    const int before = panel->height();

    gate.open();
    auto* price = panel->findChild<StationPriceForYouLabel*>();
    ASSERT_NE(price, nullptr);
    // Non-empty text means the price reply has reached the label.
    ASSERT_TRUE(testing::waitUntil([&] { return !price->text().isEmpty(); }));
    testing::drain();
    // Strictly taller: the price row adds height, and the faults check below shows the buttons
    // were not squeezed for it.
    EXPECT_GT(panel->height(), before);
    EXPECT_EQ(panel->height(), panel->heightForWidth(panel->width()));
    EXPECT_EQ(buttonLayoutFaults(panel).join("; ").toStdString(), "");
    // A map button is checked only while shown, since a hidden one cannot cover the panel.
    for (const char* name : {"mapChatButton", "mapDrivingButton", "mapLocateButton"}) {
        auto* button = screen->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        if (button->isVisible()) {
            EXPECT_FALSE(button->geometry().intersects(panel->geometry())) << name;
        }
    }

    // At the height of its swelling the badge's drawing stays inside the price label and the panel.
    auto* badge = price->findChild<ThrobBadge*>();
    ASSERT_NE(badge, nullptr);
    // Above 1.05 the badge is past its resting size and into the swelling; the drawn bounds are
    // read at that moment.
    ASSERT_TRUE(testing::waitUntil([&] { return badge->currentScale() > 1.05; }));
    ASSERT_NE(badge->graphicsEffect(), nullptr);
    // The effect's boundingRect is in the badge's coordinates; shifting it by the badge's pos puts
    // it in the price label's coordinates, where rect() can be compared.
    const QRect drawn = badge->graphicsEffect()->boundingRect().toAlignedRect().translated(badge->pos());
    EXPECT_TRUE(price->rect().contains(drawn)) << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x"
                                               << drawn.height() << " in " << price->width() << "x" << price->height();
    // mapTo carries only the top-left from the label into the panel; the size stays, since the
    // mapping only shifts.
    const QRect inPanel(price->mapTo(panel, drawn.topLeft()), drawn.size());
    EXPECT_TRUE(panel->rect().contains(inPanel));
    test::saveRender(window, "station_detail_panel_price_swelling");
    delete screen;
}

TEST_F(CompanionsTest, ConfirmationGoesThroughThePostRepository) {
    // A post repository fake built with 4, the count the confirmation is expected to end at.
    auto posts = std::make_shared<testing::ConfirmingPosts>(4);
    // Only the post repository is overridden here, and the confirmation is expected to reach it
    // with the station's id.
    ProviderContainer container({postRepositoryProvider.overrideWithValue(std::shared_ptr<PostRepository>(posts))});
    StationDetailPanelState state(container, station("s9", 55, 37));
    state.confirmStatus();
    ASSERT_TRUE(pumpUntil([&] { return !state.confirming; }));
    EXPECT_EQ(posts->confirmed, QStringList{"s9"});
    EXPECT_EQ(state.station.confirmationCount, 4);

    // Without a backend the failure is shown, not thrown.
    ProviderContainer offline;
    // No overrides at all: the failure is expected through noticeRequested with the exception's
    // text, and confirming must still end.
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
    // An empty status and no fuel types: the panel is expected to show no data, hide confirm and
    // report, and keep the route button.
    s.latestStatus = QString();
    s.availableFuelTypes.clear();
    // std::nullopt for the user position, which is why no distance is shown below.
    StationDetailPanel panel(*container, s, std::nullopt, true);
    panel.show();
    EXPECT_EQ(panel.statusLabel()->text(), "❓ " + tr("map.no_data"));
    EXPECT_FALSE(panel.confirmButton()->isVisible());
    EXPECT_FALSE(panel.reportButton()->isVisible());
    EXPECT_TRUE(panel.routeButton()->isVisible());
    EXPECT_FALSE(panel.distanceLabel()->isVisible());
    EXPECT_TRUE(panel.fuelChips().isEmpty());

    // 0.0005° of longitude at latitude 55.75 is about 55.6 m × cos 55.75° ≈ 31 m, roughly 100 ft;
    // with false as the second argument the text is expected in feet.
    panel.setUserPosition(GeoPoint{55.75, 37.6 + 0.0005}, false);
    EXPECT_TRUE(panel.distanceLabel()->text().contains(" ft ")) << panel.distanceLabel()->text().toStdString();

    FuelStation other = station("s3", 56, 38);
    // A different id replaces the shown station.
    panel.setStation(other);
    EXPECT_EQ(panel.nameLabel()->text(), "АЗС s3");
    FuelStation sameId = other;
    // Only the name differs, so the shown name stays "АЗС s3".
    sameId.name = QStringLiteral("changed");
    panel.setStation(sameId);  // the same station keeps the working copy
    EXPECT_EQ(panel.nameLabel()->text(), "АЗС s3");

    int closes = 0;
    QObject::connect(&panel, &StationDetailPanel::closeRequested, [&] { ++closes; });
    // A 200 px drag does not close and 221 px does, so the close threshold lies between them.
    panel.handleDragEnd(200);
    EXPECT_EQ(closes, 0);
    panel.handleDragEnd(221);
    EXPECT_EQ(closes, 1);
    // The close button emits the same signal as the drag.
    QTest::mouseClick(panel.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 2);
}

// Whether the picture holds a pixel close to `colour` (the text's antialiased edges aside).
bool showsColour(const QImage& image, const QColor& colour) {
    // Scans every pixel and returns at the first near match; alpha is not compared.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Nearness is the sum of the three channel differences under 24: (200,100,50) against
            // (210,105,45) gives 10 + 5 + 5 = 20, a match.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) < 24) {
                return true;
            }
        }
    }
    // No pixel came near enough.
    return false;
}

TEST_F(CompanionsTest, PanelStatusTakesEachStatusColourAsTheStationChanges) {
    ConfirmFake fake;
    auto container = panelContainer(&fake);
    FuelStation first = station("c1", 55.75, 37.6);
    // The first station is available, so the first step, to empty, already changes the colour.
    first.latestStatus = QStringLiteral("available");
    StationDetailPanel panel(*container, first, std::nullopt, true);
    panel.resize(400, 360);
    panel.show();
    int n = 0;
    // The empty status comes last and checks the station whose status maps to unknown.
    for (const char* status : {"empty", "queue", "available", ""}) {
        // ++n + 1 gives ids c2, c3, c4 and c5, none equal to c1 or to each other; a station with
        // the same id would keep the working copy and not change status.
        FuelStation next = station(QStringLiteral("c%1").arg(++n + 1), 55.75, 37.6);
        next.latestStatus = QString::fromLatin1(status);
        panel.setStation(next);
        // Only the status label is grabbed, so no other widget's colour can match.
        const QImage picture = panel.statusLabel()->grab().toImage();
        const FuelStatus expected = fuelStatusFromString(QString::fromLatin1(status));
        EXPECT_TRUE(showsColour(picture, fuelStatusColor(expected))) << status;
        if (expected == FuelStatus::unknown) continue;  // its question mark is drawn in its own colours
        // Every status of another colour must be absent; statuses sharing the expected colour are
        // skipped on the next line.
        for (const FuelStatus other : kFuelStatuses) {
            if (fuelStatusColor(other) == fuelStatusColor(expected)) continue;
            EXPECT_FALSE(showsColour(picture, fuelStatusColor(other))) << status << " shows the colour of another status";
        }
    }
}

// An in-memory PNG of the given size filled yellow, used both as a logo the server serves and for
// decodeLogo's size check.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saved through QBuffer into bytes; no file is written.
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(CompanionsTest, BrandLogosLoadOnceAndFallBackToTheLabel) {
    test::RecordingServer server;
    ASSERT_TRUE(server.listen());
    // Only two paths answer 200: a real 32×32 PNG and text bytes labelled image/png; every other
    // path gets 404.
    server.setHandler([](const test::RecordedRequest& request) {
        if (request.path() == "/shell.com.png") return test::CannedResponse::text(200, png(32, 32), "image/png");
        if (request.path() == "/lukoil.ru.png") return test::CannedResponse::text(200, "not an image", "image/png");
        return test::CannedResponse::empty(404);
    });
    MapServiceLinks links = MapServiceLinks::defaults();
    // {domain} is filled per brand, so the panels' logo requests go to the local server.
    links.brandLogoUrlTemplate = server.baseUrl().toString() + "/{domain}.png";
    ConfirmFake fake;
    // The confirm override only gives the panels a working confirmation; nothing here clicks it.
    ProviderContainer container(std::vector<platform::state::Override>{
        mapServiceLinksProvider.overrideWithValue(links),
        confirmStationStatusProvider.overrideWithValue(
            ConfirmStationStatusFn([&fake](QString id) { return fakeConfirm(&fake, std::move(id)); }))});
    FuelStation shell = station("sh", 55, 37);
    // Shell for the first panel; the builder's default brand, Lukoil, is used by the second.
    shell.brand = QStringLiteral("Shell");
    StationDetailPanel panel(container, shell, std::nullopt, true);
    panel.show();
    // Right after construction the badge shows its text while the request is pending.
    EXPECT_FALSE(panel.badgeShowsLogo()) << "the label while the logo loads";
    EXPECT_EQ(panel.badgeLabel(), "S");
    // Once the PNG arrives and decodes, the badge switches to the logo.
    ASSERT_TRUE(pumpUntil([&] { return panel.badgeShowsLogo(); }));

    FuelStation lukoil = station("lu", 55, 37);
    StationDetailPanel broken(container, lukoil, std::nullopt, true);
    // The cache comes from the same container all three panels share.
    auto logos = container.read(brandLogoCacheProvider);
    // The failure is recorded under the full URL; waiting on it means the bad bytes were tried
    // before the badge is read.
    ASSERT_TRUE(pumpUntil([&] { return logos->hasFailed(server.baseUrl().toString() + "/lukoil.ru.png"); }));
    // After the failure the badge keeps its text.
    EXPECT_FALSE(broken.badgeShowsLogo());
    EXPECT_EQ(broken.badgeLabel(), "Л");
    // Request count before the third panel; it must not grow.
    const qsizetype requests = server.requests().size();
    StationDetailPanel again(container, shell, std::nullopt, true);
    // The second Shell panel shows the logo at construction, from the cache, with no new request.
    EXPECT_TRUE(again.badgeShowsLogo()) << "kept for the run";
    EXPECT_EQ(server.requests().size(), requests);

    // decodeLogo directly: 2000×10 is rejected, bytes that are no image are rejected, 16×16 is
    // accepted.
    EXPECT_TRUE(BrandLogoCache::decodeLogo(png(2000, 10)).isNull()) << "too large a picture";
    EXPECT_TRUE(BrandLogoCache::decodeLogo("garbage").isNull());
    EXPECT_FALSE(BrandLogoCache::decodeLogo(png(16, 16)).isNull());
}

TEST_F(CompanionsTest, ConfirmationLineRules) {
    ConfirmFake fake;
    auto container = panelContainer(&fake);
    FuelStation s = station("s1", 55, 37);
    // The state alone, without a widget; statusSourceText takes a fixed now so the minutes come
    // out exact.
    StationDetailPanelState state(*container, s);
    const DateTime now = DateTime::now();
    struct Case {
        std::optional<QString> confidence;
        qint64 count;
        bool confirmedLine;
    };
    // No confidence with count 1 gives the unconfirmed line; a confidence, even "low" or with
    // count 0, gives the confirmed line; neither gives the unconfirmed line.
    for (const Case& c : {Case{std::nullopt, 1, false}, Case{"confirmed", 0, true}, Case{"low", 2, true},
                          Case{std::nullopt, 0, false}}) {
        state.station.statusConfidence = c.confidence;
        state.station.confirmationCount = c.count;
        // Cleared in every case so a time left by an earlier case cannot sway the line.
        state.station.lastConfirmedAt.reset();
        EXPECT_EQ(state.statusSourceText(now) != tr("map.status_unconfirmed_source"), c.confirmedLine) << c.count;
    }
    state.station.confirmationCount = 2;
    // 125 s before now, which is 2 minutes and 5 seconds, shown as 2 whole minutes.
    state.station.lastConfirmedAt = DateTime::fromMillisecondsSinceEpoch(
        now.toQDateTime().toMSecsSinceEpoch() - 125 * 1000);
    EXPECT_EQ(state.statusSourceText(now), tr("map.status_confirmed_source", {{"count", "2"}, {"minutes", "2"}}));
}

}  // namespace
}  // namespace korvanta
