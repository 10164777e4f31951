// The map screen's controller without widgets, over fake location and preferences plug-ins and a
// fake road repository: the start-up viewport and location flow by permission, the locate action
// and its notices, the camera handler's debounced publication and weather ask, favourites and the theme mode in
// the preferences, the layer switches and their session test, newest-wins overlays, the focus,
// and the ticker's board prices read again after a failed read.
#include "tests/support/fake_business_repository.h"
#include "tests/support/fake_station_repository.h"
#include "tests/app/features/map/map_test_support.h"

#include "features/map/presentation/utils/map_viewport.h"
#include "shared/providers/app_settings_providers.h"
#include "shared/providers/map_layer_providers.h"

#include "platform/i18n/translator.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using platform::tilemap::MapCamera;
using testing::MapFixture;
using testing::RecordingPrompts;
using testing::waitUntil;

// Combines gtest with MapFixture, whose fields (permission, requested, fix, positionSink,
// stationRepository, business and the rest) set up the fakes; the tests assign them before calling
// makeContainer.
class MapStateTest : public ::testing::Test, public MapFixture {
protected:
    // Builds a state on the given container, sends its prompts to the recorder, and gives the map
    // controller a 420×860 viewport, so zoom and visible bounds can be computed without any
    // widget.
    std::unique_ptr<MapScreenState> makeState(ProviderContainer& container) {
        auto state = std::make_unique<MapScreenState>(container);
        state->setPrompts(&prompts);
        state->mapController->setViewportSize(QSizeF(420, 860));
        return state;
    }
    // Records the sheets and notices shown and the last notice action; each case resets it by
    // assigning a new RecordingPrompts.
    RecordingPrompts prompts;
};

TEST_F(MapStateTest, StartUpByPermission) {
    // Each row is one start-up by permission: denied shows the onboarding sheet and deniedForever
    // the feature dialog, both staying unlocated at zoom 10; whileInUse shows nothing and settles
    // at zoom 11.5 on the fix.
    struct Case {
        QString permission;
        QString sheet;       // the prompt shown, or empty
        double zoom;         // where the camera ends
        bool located;
    };
    const QList<Case> cases{
        {"denied", "onboarding", 10.0, false},
        {"deniedForever", "feature", 10.0, false},
        {"whileInUse", "", 11.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.permission.toStdString());
        permission = c.permission;
        // requested is set equal to the current permission, so any permission request made during
        // start-up leaves it unchanged.
        requested = c.permission;
        prompts = RecordingPrompts();
        auto container = makeContainer();
        auto state = makeState(*container);
        state->start();
        // Start-up is over once the location bootstrap is done and either a fix or a prompt has
        // come.
        ASSERT_TRUE(waitUntil([&] { return state->locationBootstrapped && (state->hasUserPosition || !prompts.sheets.isEmpty()); }));
        // Settled: the camera debounce would next publish the view's own box; it is stopped here.
        ASSERT_TRUE(waitUntil([&] {
            const bool settled = std::abs(state->mapController->zoom() - c.zoom) < 1e-9;
            // The debounce is stopped in the same poll that sees the final zoom, so the view's own
            // box cannot replace the published box that is checked below.
            if (settled) state->viewportDebounce.stop();
            return settled;
        }));
        EXPECT_EQ(prompts.sheets, c.sheet.isEmpty() ? QStringList{} : QStringList{c.sheet});
        EXPECT_EQ(state->hasUserPosition, c.located);
        EXPECT_EQ(container->read(selectedMapCountryProvider), "RU");
        // viewportBounds stays the default box even when a fix was found; only the published
        // provider moves to the box around the fix.
        EXPECT_EQ(state->viewportBounds, std::optional<MapViewportBounds>(defaultRussiaBounds()))
            << "the start box is the reference of the refresh test";
        const std::optional<MapViewportBounds> published = container->read(mapViewportBoundsProvider);
        ASSERT_TRUE(published.has_value());
        if (c.located) {
            EXPECT_NEAR(state->mapController->center().latitude, 55.7522, 1e-9);
            // With a fix at 55.7522, 37.6156, the published box is boxAround that point with 0.9,
            // and the fake fix reports an accuracy of 25 m.
            EXPECT_EQ(*published, boxAround(55.7522, 37.6156, 0.9));
            EXPECT_EQ(state->userAccuracyMeters, 25.0);
        } else {
            EXPECT_EQ(*published, defaultRussiaBounds());
            EXPECT_NEAR(state->mapController->center().latitude, kMoscowLatitude, 1e-9);
        }
        EXPECT_TRUE(prompts.notices.isEmpty()) << "the start-up locate is quiet";
    }
}

TEST_F(MapStateTest, TheOfflineNoticeAndItsRetriesEndWithTheFirstAnswerOfTheBackend) {
    // One shipped station in the start box; the backend does not answer its statuses.
    QTemporaryDir assets;
    QFile file(assets.filePath("stations.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The asset file has the shape {"data":[[id, lat, lon, name, "", ""]]}; the single station at
    // 55.72, 37.55 lies inside the start box.
    file.write(QJsonDocument(QJsonObject{{"data", QJsonArray{QJsonArray{"s1", 55.72, 37.55, "Shipped", "", ""}}}})
                   .toJson(QJsonDocument::Compact));
    file.close();
    BundledStationsService service(assets.filePath("stations.json"));
    shipped = &service;
    auto repository = std::make_shared<testing::FakeStationRepository>();
    // Both the live and the cached reads fail, so the shipped station's statuses never arrive and
    // the offline notice appears.
    repository->live.fails = true;
    repository->cached.fails = true;
    stationRepository = repository;
    permission = QStringLiteral("deniedForever");  // the start box, no fix

    auto container = makeContainer();
    auto state = makeState(*container);
    // The listener does nothing itself; the handle is kept for the whole test so the feed provider
    // stays subscribed while the state runs.
    const auto feedWatch = container->listen(mapStationsProvider, [](const auto&) {});
    state->start();
    ASSERT_TRUE(waitUntil([&] { return state->offlineNoticeText().has_value(); }));
    EXPECT_EQ(*state->offlineNoticeText(), platform::i18n::tr(QStringLiteral("map.offline_no_statuses")));
    EXPECT_TRUE(state->isRetrying());
    // deniedForever brings up the feature dialog and a camera at zoom 10; once both are there, the
    // debounce is stopped.
    ASSERT_TRUE(waitUntil([&] { return !prompts.sheets.isEmpty() && std::abs(state->mapController->zoom() - 10.0) < 1e-9; }));
    state->viewportDebounce.stop();  // the test publishes the views itself

    // A retry while the backend is still away asks again and keeps the notice.
    const qsizetype asked = repository->calls.size();
    state->retryNow();
    ASSERT_TRUE(waitUntil([&] { return repository->calls.size() > asked && !container->read(mapStationsProvider).isLoading(); }));
    EXPECT_EQ(repository->calls.last().operation, "live");
    EXPECT_TRUE(state->offlineNoticeText().has_value());
    EXPECT_TRUE(state->isRetrying());

    // The backend is back; the driver looks where no station is shipped and the bounds read
    // answers (the statuses of the shipped ones were never asked for again).
    repository->bounds.answer = {testing::mapStation("b1", 10.5, 10.5)};
    // The box 10..11 holds no shipped station, so publishing it makes the feed use the bounds
    // read, which now answers with b1.
    container->set(mapViewportBoundsProvider, std::optional<MapViewportBounds>(MapViewportBounds{10.0, 10.0, 11.0, 11.0}));
    const QList<FuelStation> answered = waitFor(platform::state::readFuture(container.get(), mapStationsProvider));
    ASSERT_EQ(answered.size(), 1);
    testing::drain();
    // The last two operations must be cached then bounds, with no live status read for the shipped
    // station in between.
    EXPECT_EQ(repository->operations().mid(repository->operations().size() - 2), (QStringList{"cached", "bounds"}));
    EXPECT_FALSE(state->offlineNoticeText().has_value()) << "any answer of the backend ends the notice";
    EXPECT_FALSE(state->isRetrying()) << "and the runs every 20 s";
    EXPECT_FALSE(container->read(mapLiveStatusHealthProvider).offline);
}

// The board prices of the list sheet's ticker: a read that failed in an outage (or timed out on a
// hung backend) is read again once the backend answers the feed, with the map left open.
TEST_F(MapStateTest, TheTickersBoardPricesRefillWithTheFirstAnswerAfterAnOutage) {
    // A single board row; the fake gives it back only after fails is cleared.
    const QList<QJsonObject> prices{
        QJsonObject{{"station_id", "b1"}, {"fuel_type", "petrol_95"}, {"price", 61.4}, {"brand", "Лукойл"}}};
    // In the outage round every request fails at once. In the hung round every request also waits
    // at the gate until it is opened, and then fails like a timeout.
    for (const bool hung : {false, true}) {
        SCOPED_TRACE(hung ? "a hung backend" : "an outage");
        test::TaskGate gate;
        auto repository = std::make_shared<testing::FakeStationRepository>();
        auto board = std::make_shared<testing::FakeBusinessRepository>();
        // The cached, bounds and national sources all fail; the live source is left at its default
        // here.
        for (testing::FakeStationRepository::Source* source : {&repository->cached, &repository->bounds, &repository->national}) {
            source->fails = true;
            if (hung) source->hold = &gate;
        }
        board->fails = true;
        board->answer = prices;
        if (hung) board->hold = &gate;
        stationRepository = repository;
        business = board;
        permission = QStringLiteral("deniedForever");  // the start box, no fix
        prompts = RecordingPrompts();

        auto container = makeContainer();
        auto state = makeState(*container);
        const auto feedWatch = container->listen(mapStationsProvider, [](const auto&) {});
        state->start();
        if (hung) {
            // The gate is opened only once the board read and at least two feed requests are
            // waiting on it, so the one release lets all of them fail together.
            ASSERT_TRUE(waitUntil([&] { return board->reads == 1 && gate.waiting() >= 2; }));
            gate.open();  // the requests time out
        }
        ASSERT_TRUE(waitUntil([&] { return state->offlineNoticeText().has_value() && board->reads == 1; }));
        ASSERT_TRUE(waitUntil([&] { return !prompts.sheets.isEmpty() && std::abs(state->mapController->zoom() - 10.0) < 1e-9; }));
        state->viewportDebounce.stop();  // the test publishes the views itself
        ASSERT_TRUE(waitUntil([&] { return !container->read(mapStationsProvider).isLoading(); }));
        testing::drain();
        EXPECT_TRUE(state->boardPrices.isEmpty());
        EXPECT_TRUE(state->isRetrying());
        // The read count at the end of the outage is kept, so that exactly one extra read can be
        // demanded once the backend is back.
        const int readsInTheOutage = board->reads;

        // The backend is back; the feed hears from it first.
        board->fails = false;
        repository->bounds.fails = false;
        repository->cached.fails = false;
        repository->bounds.answer = {testing::mapStation("b1", 10.5, 10.5)};
        // Publishing a new box makes the feed read again; this time the bounds source answers, and
        // that first answer must trigger the board read.
        container->set(mapViewportBoundsProvider, std::optional<MapViewportBounds>(MapViewportBounds{10.0, 10.0, 11.0, 11.0}));
        ASSERT_TRUE(waitUntil([&] { return state->boardPrices == prices; })) << "the ticker fills without leaving the tab";
        testing::drain();
        // The refill reads the board once, even though the feed may answer more than once.
        EXPECT_EQ(board->reads, readsInTheOutage + 1) << "one read, not one per answer";
        EXPECT_FALSE(state->offlineNoticeText().has_value());
        EXPECT_FALSE(state->isRetrying());

        // An answered board is not read again by later answers.
        container->set(mapViewportBoundsProvider, std::optional<MapViewportBounds>(MapViewportBounds{10.0, 10.0, 11.5, 11.5}));
        ASSERT_TRUE(waitUntil([&] { return !container->read(mapStationsProvider).isLoading(); }));
        testing::drain();
        EXPECT_EQ(board->reads, readsInTheOutage + 1);
    }
}

// A board read can fail while the feed needs no backend (its stations are at hand): the retry
// timer then reads the prices again by itself, and stops once they answer.
TEST_F(MapStateTest, AFailedBoardReadIsRetriedWhileTheFeedIsOnline) {
    // The station repository is left at its fixture default, so the feed answers; only the board
    // read fails.
    auto board = std::make_shared<testing::FakeBusinessRepository>();
    board->fails = true;
    board->answer = {QJsonObject{{"station_id", "k1"}, {"fuel_type", "diesel"}, {"price", 70.1}}};
    business = board;
    auto container = makeContainer();
    auto state = makeState(*container);
    state->start();
    // The first board read fails and starts the retries, yet no offline notice appears because the
    // feed itself is online.
    ASSERT_TRUE(waitUntil([&] { return board->reads == 1 && state->isRetrying(); }));
    EXPECT_FALSE(state->offlineNoticeText().has_value());

    // retryNow stands in for a tick of the retry timer.
    state->retryNow();  // a tick while the backend is still away
    ASSERT_TRUE(waitUntil([&] { return board->reads == 2; }));
    testing::drain();
    EXPECT_TRUE(state->isRetrying());
    EXPECT_TRUE(state->boardPrices.isEmpty());

    board->fails = false;
    state->retryNow();
    ASSERT_TRUE(waitUntil([&] { return state->boardPrices == board->answer; }));
    EXPECT_FALSE(state->isRetrying());
    // Once the prices have come, a further tick finds nothing to retry, so the count stays at
    // three reads.
    state->retryNow();
    testing::drain();
    EXPECT_EQ(board->reads, 3) << "nothing left to retry";
}

TEST_F(MapStateTest, OnboardingNextLocatesAndTheDialogOpensSettings) {
    // The onboarding sheet is accepted, and the permission request is answered with whileInUse,
    // which lets the locate go on to a fix.
    permission = QStringLiteral("denied");
    requested = QStringLiteral("whileInUse");
    prompts.acceptSheet = true;
    auto container = makeContainer();
    auto state = makeState(*container);
    state->start();
    ASSERT_TRUE(waitUntil([&] { return state->hasUserPosition; }));
    EXPECT_TRUE(locationMethods().contains("requestPermission")) << "the sheet's button lets the provider ask";

    // A second state on the same container meets deniedForever; accepting its dialog must open the
    // app settings before the location settings.
    permission = QStringLiteral("deniedForever");
    prompts.acceptDialog = true;
    // The call log is cleared so that only the second state's calls are checked.
    location.calls.clear();
    auto second = makeState(*container);
    second->start();
    ASSERT_TRUE(waitUntil([&] { return locationMethods().contains("openLocationSettings"); }));
    EXPECT_EQ(locationMethods().filter("Settings"), (QStringList{"openAppSettings", "openLocationSettings"}));
}

TEST_F(MapStateTest, LocateNoticesByOutcome) {
    struct Case {
        QString permission, requested;
        bool serviceOn;
        bool userInitiated, feedback;
        QStringList notices;
        bool denied;
    };
    // Only a user-initiated locate with feedback shows a notice: denied gives the access-denied
    // notice, and deniedForever gives the hint. Without feedback, or when not user-initiated, it
    // stays silent, yet locationDenied is still set.
    const QList<Case> cases{
        {"whileInUse", "", true, false, true, {}, false},
        {"denied", "denied", true, false, true, {}, true},   // not user-initiated: stops quietly
        {"denied", "denied", true, true, true, {"map.location_access_denied"}, true},
        {"deniedForever", "", true, true, true, {"map.location_denied_hint"}, true},
        {"deniedForever", "", true, true, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.permission + " " + QString::number(c.userInitiated)).toStdString());
        permission = c.permission;
        requested = c.requested;
        prompts = RecordingPrompts();
        auto container = makeContainer();
        auto state = makeState(*container);
        // waitFor runs locateUser to its end, so the notices and flags can be checked right after.
        waitFor(state->locateUser(c.userInitiated, c.feedback));
        EXPECT_EQ(prompts.notices, c.notices);
        EXPECT_EQ(state->locationDenied, c.denied);
        EXPECT_EQ(state->hasUserPosition, c.permission == QLatin1String("whileInUse"));
    }

    // No fix before the stream ends: the failure notice.
    permission = QStringLiteral("whileInUse");
    // With no fix for the fake to give, the locate waits on the position stream, which the test
    // then ends by hand.
    fix.reset();
    prompts = RecordingPrompts();
    auto container = makeContainer();
    auto state = makeState(*container);
    // positionSink is cleared, so the wait below sees only the sink opened by this locate.
    positionSink.reset();
    TaskScope running;
    running.launch(state->locateUser(true, true));
    ASSERT_TRUE(waitUntil([this] { return bool(positionSink); }));
    // The stream ends without a fix, and the locate finishes with the detection-failed notice.
    positionSink->endOfStream();
    ASSERT_TRUE(waitUntil([&] { return running.activeCount() == 0; }));
    EXPECT_EQ(prompts.notices, QStringList{"map.location_detection_failed"});

    // The locate button with the location service off shows the dialog without asking.
    serviceOn = false;
    location.calls.clear();
    prompts = RecordingPrompts();
    waitFor(state->locateButtonFlow());
    EXPECT_EQ(prompts.sheets, QStringList{"feature"});
    EXPECT_FALSE(locationMethods().contains("checkPermission"));
}

// The desktop's positioning service refuses, then only times out: the driving assistant says at
// once that it is locating, a second press meanwhile starts no second locate, and when the wait
// gives up at its limit the failure is told and the sheet opens once, without a position.
TEST_F(MapStateTest, TheDrivingAssistantSaysItLocatesAndOpensOnceTheLimitEndsTheWait) {
    fix.reset();
    // No fix exists, so only the 400 ms limit can end the wait.
    locationTimeLimit = std::chrono::milliseconds(400);
    auto container = makeContainer();
    auto state = makeState(*container);
    int opened = 0;
    QObject::connect(state.get(), &MapScreenState::drivingAssistantRequested, [&opened] { ++opened; });
    state->startDrivingAssistant();
    EXPECT_EQ(prompts.notices, QStringList{"map.driving_locating"}) << "the press shows progress at once";
    ASSERT_TRUE(waitUntil([this] { return bool(positionSink); }));
    // The first error is a refusal; from then on, a 50 ms timer sends only timeouts to the sink
    // while one is open.
    positionSink->error("permission-denied", "The positioning service refused access to the location");
    QTimer timeouts;
    QObject::connect(&timeouts, &QTimer::timeout, [this] {
        if (positionSink) positionSink->error("timeout", "The position source delivered no update");
    });
    timeouts.start(50);
    location.calls.clear();
    // A second press while the first locate runs repeats the locating notice. The cleared log must
    // then show no checkPermission, which proves no second locate began.
    state->startDrivingAssistant();
    ASSERT_TRUE(waitUntil([&] { return opened > 0; })) << "the wait for a fix outlived its limit";
    EXPECT_EQ(prompts.notices,
              (QStringList{"map.driving_locating", "map.driving_locating", "map.location_detection_failed"}));
    EXPECT_FALSE(locationMethods().contains("checkPermission")) << "a second press started a second locate";
    EXPECT_FALSE(state->hasUserPosition);
    // The predicate never holds, so this call only lets the given time pass, leaving room for a
    // second opening to show up if there were one.
    waitUntil([] { return false; }, 200);  // a second opening would come by now
    EXPECT_EQ(opened, 1);
}

TEST_F(MapStateTest, TheLocateButtonMovesToTheFixAndSaysSo) {
    auto container = makeContainer();
    auto state = makeState(*container);
    // The fixture's default permission and fix let the locate button fly to the fix at
    // kLocateButtonZoom and report it.
    waitFor(state->locateButtonFlow());
    EXPECT_DOUBLE_EQ(state->mapController->zoom(), kLocateButtonZoom);
    EXPECT_EQ(prompts.notices, QStringList{"map.location_found"});
}

TEST_F(MapStateTest, CameraEventsPublishWidenedBoundsOnceSettled) {
    auto container = makeContainer();
    auto state = makeState(*container);
    // The copy is edited freely; the state sees it only when it is passed to onCameraChanged.
    MapCamera camera = state->mapController->camera();
    camera.center = {55.75, 37.62};
    // makeState's viewport setup already reported a camera at zoom 10 to the state.
    ASSERT_DOUBLE_EQ(state->zoom, 10.0) << "laying the view out reported the camera";
    camera.zoom = 10.1;
    // Going from 10 to 10.1 changes the zoom by 0.1, under the threshold, so state->zoom stays at
    // 10. Going to 10.2 changes it by 0.2, which is taken over.
    state->onCameraChanged(camera, true);
    EXPECT_DOUBLE_EQ(state->zoom, 10.0) << "0.1 is not enough";
    camera.zoom = 10.2;
    state->onCameraChanged(camera, true);
    EXPECT_DOUBLE_EQ(state->zoom, 10.2) << "a change above 0.15 is taken over";
    EXPECT_EQ(container->read(mapViewportBoundsProvider), std::nullopt) << "nothing before the debounce";
    // The bounds are published only once the debounce runs out, and they are the widened visible
    // bounds of the last camera in the burst.
    ASSERT_TRUE(waitUntil([&] { return container->read(mapViewportBoundsProvider).has_value(); }));
    const MapViewportBounds first = *container->read(mapViewportBoundsProvider);
    EXPECT_EQ(first, expandBounds(camera.visibleBounds())) << "the last event of the burst counts";
    EXPECT_EQ(state->viewportBounds, first);

    // A small drag inside the published box: the debounce runs out, nothing is published.
    MapCamera nudged = camera.pannedBy(QPointF(20, 10));
    state->onCameraChanged(nudged, true);
    ASSERT_TRUE(waitUntil([&] { return !state->viewportDebounce.isActive(); }));
    EXPECT_EQ(container->read(mapViewportBoundsProvider), first);

    // A long drag: published again.
    MapCamera far = camera.pannedBy(QPointF(400, 0));
    state->onCameraChanged(far, true);
    ASSERT_TRUE(waitUntil([&] { return container->read(mapViewportBoundsProvider) != first; }));
    EXPECT_EQ(*container->read(mapViewportBoundsProvider), expandBounds(far.visibleBounds()));

    // Both layers off: no overlay refresh is scheduled.
    EXPECT_FALSE(state->overlayDebounce.isActive());
}

TEST_F(MapStateTest, CameraMovesAskForTheWeatherOnceSettledAndTheClockWaitsForAReply) {
    auto container = makeContainer();
    auto state = makeState(*container);
    QList<std::pair<platform::tilemap::LatLng, bool>> asks;
    // The weather request is replaced by a recorder of the point asked for and its force flag.
    state->setWeatherRequest([&](platform::tilemap::LatLng point, bool force) { asks.append({point, force}); });
    int ticks = 0;
    QObject::connect(state.get(), &MapScreenState::clockTicked, [&] { ++ticks; });
    // A 1 ms interval would make ticks arrive at once if the clock were allowed to tick before a
    // reply.
    state->clockTimer.setInterval(1);
    state->clockTimer.start();

    MapCamera camera = state->mapController->camera();
    // Three moves in a row form one burst; only the last centre, 55.74, is asked for once the
    // debounce ends.
    for (const double latitude : {55.70, 55.72, 55.74}) {
        camera.center = {latitude, 37.62};
        state->onCameraChanged(camera, true);
    }
    ASSERT_TRUE(waitUntil([&] { return !state->weatherDebounce.isActive(); }));
    ASSERT_EQ(asks.size(), 1) << "a burst of moves asks once";
    EXPECT_DOUBLE_EQ(asks[0].first.latitude, 55.74) << "where the camera came to rest";
    EXPECT_FALSE(asks[0].second) << "a camera move does not force";
    EXPECT_EQ(ticks, 0) << "no clock before a reply";

    // Setting both the server time and the fetch time stands in for a weather reply; after that
    // the clock ticks and a local time can be worked out.
    state->weatherServerUtc = QDateTime::currentDateTimeUtc();
    state->weatherFetchedUtc = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(waitUntil([&] { return ticks > 0; }));
    EXPECT_TRUE(state->currentWeatherLocalTime().has_value());
}

TEST_F(MapStateTest, FavouritesAndThemeModeLiveInThePreferences) {
    stored.insert(QString::fromLatin1(MapScreenState::kThemeModeKey), QStringLiteral("day"));
    auto container = makeContainer();
    {
        auto state = makeState(*container);
        waitFor(state->loadMapPreferences());
        EXPECT_EQ(state->mapThemeMode, "night");
        waitFor(state->loadFavoriteStations());
        // Toggling a, b, a, c adds a, adds b, removes a and adds c, which leaves b then c.
        for (const QString id : {"a", "b", "a", "c"}) state->toggleFavoriteStation(id);
        EXPECT_EQ(state->favoriteStationIds, (QStringList{"b", "c"}));
        // The favourites are stored asynchronously, so the test waits until the stored list
        // matches.
        ASSERT_TRUE(waitUntil([&] {
            return stored.value(QString::fromLatin1(MapScreenState::kFavoritesKey)).toStringList() == QStringList{"b", "c"};
        }));
        waitFor(state->updateMapThemeMode(QStringLiteral("auto")));
        EXPECT_EQ(state->mapThemeMode, "auto");
        EXPECT_EQ(container->read(mapThemeModeProvider), "auto");
        // Any mode other than night is stored as auto.
        waitFor(state->updateMapThemeMode(QStringLiteral("sepia")));
        EXPECT_EQ(stored.value(QString::fromLatin1(MapScreenState::kThemeModeKey)), "auto") << "anything but night is auto";
    }
    // A new container over the same stored values must load b, c and auto again.
    auto restarted = makeContainer();
    auto state = makeState(*restarted);
    waitFor(state->loadFavoriteStations());
    waitFor(state->loadMapPreferences());
    EXPECT_EQ(state->favoriteStationIds, (QStringList{"b", "c"}));
    EXPECT_EQ(state->mapThemeMode, "auto");

    // The hint only after a gesture at zoom 7 or less, once; its action picks the favourites.
    state->maybeShowMapIntentHint(false, 5);
    state->maybeShowMapIntentHint(true, 7.5);
    EXPECT_TRUE(prompts.notices.isEmpty());
    state->maybeShowMapIntentHint(true, 7);
    state->maybeShowMapIntentHint(true, 6);
    EXPECT_EQ(prompts.notices, QStringList{"map.intent_hint_compact"});
    ASSERT_TRUE(prompts.lastAction);
    // Running the notice's action switches the filter to favourites.
    prompts.lastAction();
    EXPECT_EQ(state->filter, "favorites");
}

TEST_F(MapStateTest, LayerSwitchesNeedASessionAndFillAroundTheCentre) {
    // makeContainer(false) gives a container without a session, so the road layer stays off, only
    // the login notice shows and the road fake is never queried.
    auto signedOut = makeContainer(false);
    auto state = makeState(*signedOut);
    EXPECT_FALSE(state->isLayerAuthReady());
    waitFor(state->setRoadLayer(true));
    EXPECT_EQ(prompts.notices, QStringList{"map.layer_login_required"});
    EXPECT_FALSE(signedOut->read(mapShowRoadPoiLayerProvider));
    EXPECT_TRUE(road->poiCalls.isEmpty());

    auto signedIn = makeContainer(true);
    auto ready = makeState(*signedIn);
    EXPECT_TRUE(ready->isLayerAuthReady());
    prompts = RecordingPrompts();
    // At zoom 11, the road query's radius is overlayRadiusKm of the initial radius at that zoom.
    ready->zoom = 11;
    waitFor(ready->setRoadLayer(true));
    EXPECT_TRUE(signedIn->read(mapShowRoadPoiLayerProvider));
    // The road fake has no POIs yet, so turning the layer on shows the empty-road notice.
    EXPECT_EQ(prompts.notices, QStringList{"map.layer_empty_road"});
    ASSERT_EQ(road->poiCalls.size(), 1);
    EXPECT_DOUBLE_EQ(road->poiCalls[0].radiusKm, overlayRadiusKm(RoadQuery::initial().radiusKm, 11));

    RoadsidePoi cafe;
    cafe.id = QStringLiteral("p1");
    cafe.poiType = QStringLiteral("cafe");
    cafe.name = QStringLiteral("Кафе <b>у дороги</b>");
    cafe.latitude = 55.76;
    cafe.longitude = 37.62;
    road->pois = {cafe};
    PartsStore shop;
    shop.id = QStringLiteral("s1");
    shop.name = QStringLiteral("Запчасти");
    shop.latitude = 55.74;
    shop.longitude = 37.6;
    road->stores = {shop};
    prompts = RecordingPrompts();
    waitFor(ready->setPartsLayer(true));
    EXPECT_EQ(ready->roadPois.size(), 1);
    EXPECT_EQ(ready->partsStores.size(), 1);
    // The parts query asks for the road radius plus 25 km.
    EXPECT_DOUBLE_EQ(road->partsCalls.back().radiusKm, overlayRadiusKm(RoadQuery::initial().radiusKm, 11) + 25);
    // Both layers found results, so no empty notice is shown.
    EXPECT_TRUE(prompts.notices.isEmpty());

    waitFor(ready->setRoadLayer(false));
    EXPECT_TRUE(ready->roadPois.isEmpty()) << "switching off empties the layer";
    EXPECT_EQ(ready->partsStores.size(), 1);
}

TEST_F(MapStateTest, OverlayRefreshesAreNewestWins) {
    auto container = makeContainer(true);
    auto state = makeState(*container);
    // The road layer is switched on directly, so every refresh queries POIs.
    container->set(mapShowRoadPoiLayerProvider, true);
    RoadsidePoi old;
    old.id = QStringLiteral("old");
    old.name = QStringLiteral("old");
    road->pois = {old};
    auto gate = std::make_shared<test::TaskGate>();
    // The next POI call waits on this gate, so the first refresh stalls while the second one runs.
    road->nextPoiGate = gate;
    Task<void> slow = state->refreshMapOverlays();
    TaskScope scope;
    scope.launch(std::move(slow));
    RoadsidePoi fresh = old;
    fresh.id = QStringLiteral("fresh");
    road->pois = {fresh};
    // The second refresh finishes first and fills the layer with the fresh POI.
    waitFor(state->refreshMapOverlays());
    ASSERT_EQ(state->roadPois.size(), 1);
    EXPECT_EQ(state->roadPois[0].id, "fresh");
    // Opening the gate lets the older refresh finish with the old POI; its result must be dropped.
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return scope.activeCount() == 0; }));
    EXPECT_EQ(state->roadPois[0].id, "fresh") << "the older run ended last but is stale";
}

TEST_F(MapStateTest, AFocusIsFlownToOnceAndCleared) {
    auto container = makeContainer();
    // A focus set before start is flown to at kFocusZoom during start-up, and the provider is then
    // cleared.
    container->set(roadMapFocusProvider, std::optional<RoadMapFocus>(RoadMapFocus{59.93, 30.31}));
    auto state = makeState(*container);
    state->start();
    ASSERT_TRUE(waitUntil([&] { return !container->read(roadMapFocusProvider).has_value(); }));
    EXPECT_NEAR(state->mapController->center().latitude, 59.93, 1e-9);
    EXPECT_DOUBLE_EQ(state->mapController->zoom(), kFocusZoom);
    // Set again while the map is shown: flown to after the current turn.
    container->set(roadMapFocusProvider, std::optional<RoadMapFocus>(RoadMapFocus{43.1, 131.9}));
    ASSERT_TRUE(waitUntil([&] { return std::abs(state->mapController->center().latitude - 43.1) < 1e-9; }));
    EXPECT_FALSE(container->read(roadMapFocusProvider).has_value());
}

}  // namespace
}  // namespace korvanta
