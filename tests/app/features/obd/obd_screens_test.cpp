// The OBD hub, the adapter connect page and the vehicle hub through real widgets, against the
// simulated ELM327 adapter behind the Bluetooth LE channel (its waits on a hand-moved clock) and
// an in-memory history: the connect flow, codes logged once per connect, the hub redrawn when
// the adapter goes, the trouble-code tiles, and adding vehicles.
#include "features/loyalty/presentation/widgets/loyalty_overlay.h"
#include "features/obd/data/obd_ble_service.h"
#include "features/obd/data/obd_repository.h"
#include "features/obd/presentation/providers/obd_providers.h"
#include "features/obd/presentation/screens/obd_connect_screen.h"
#include "features/obd/presentation/screens/obd_hub_screen.h"
#include "features/obd/presentation/state/obd_connect_screen_state.h"
#include "features/obd/presentation/widgets/obd_ui.h"
#include "features/vehicle/presentation/screens/vehicle_hub_screen.h"
#include "plugins/bluetooth_le/bluetooth_le_plugin.h"
#include "plugins/bluetooth_le/simulated_elm327.h"
#include "shared/services/app_permissions_service.h"
#include "tests/app/features/loyalty/loyalty_test_support.h"
#include "tests/app/features/obd/obd_fakes.h"
#include "tests/app/features/obd/obd_test_support.h"
#include "tests/support/phone_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace korvanta::testing;

// Zero reply delay and zero chunk gap make the simulated adapter answer a command as soon as it is
// written. It advertises every 5 ms, so a short real wait gives a scan several rounds of results.
plugins::SimulatedElm327Options quickAdapter() {
    plugins::SimulatedElm327Options options;
    options.replyDelayMs = 0;
    options.chunkGapMs = 0;
    options.advertiseIntervalMs = 5;
    return options;
}

class ObdScreensTest : public ::testing::Test {
protected:
    // The screens placed in the window are deleted first, and only then is the fixture's task
    // scope reset.
    void TearDown() override {
        for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
        scope.reset();
    }
    // Not hidden, nor inside anything hidden (pages just rebuilt show on the next turn).
    bool shown(const QWidget* w) const {
        // Walks up the parents to the window. Only a widget hidden by an explicit hide counts as
        // hidden, so a page built but not yet shown still passes. A widget whose chain never
        // reaches `window` gives false.
        for (; w != nullptr && w != &window; w = w->parentWidget()) {
            if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return false;
        }
        return w == &window;
    }
    template <class W = QWidget>
    W* find(const QString& name) const {
        // Returns the first shown match, so a hidden widget left over with the same object name is
        // skipped.
        for (W* w : window.findChildren<W*>(name)) {
            if (shown(w)) return w;
        }
        return nullptr;
    }
    // Collects only shown labels, in `findChildren` order, so a test can compare texts and their
    // order in one check.
    QStringList visibleTexts(const QString& name) const {
        QStringList texts;
        for (QLabel* label : window.findChildren<QLabel*>(name)) {
            if (shown(label)) texts.append(label->text());
        }
        return texts;
    }
    void advance(qint64 ms) {
        // Moves the fake clock in steps of at most 250 ms, with a 5 ms real wait after each step.
        // This lets tasks woken by one step run and start their next sleep before more time
        // passes. For example, 600 ms becomes steps of 250, 250 and 100.
        for (qint64 t = 0; t < ms; t += 250) {
            clock->advance(std::min<qint64>(250, ms - t));
            QTest::qWait(5);
        }
    }
    void connectService() {
        // Starts the service's connect in the fixture's scope rather than through a screen, then
        // waits up to 5000 ms for it to finish without an error.
        Outcome<bool> done;
        scope->launch(captureVoid(service->connect(adapterDevice()), &done));
        ASSERT_TRUE(waitUntil([&] { return done.done; }, 5000));
        ASSERT_FALSE(done.error);
    }
    // The simulated adapter's own id and name, with a signal strength of -50.
    static ObdBleDevice adapterDevice() {
        return {QString::fromLatin1(plugins::SimulatedElm327::kAdapterId),
                QString::fromLatin1(plugins::SimulatedElm327::kAdapterName), -50};
    }

    LoyaltyUiEnvironment environment;
    runtime::LocalMessenger messenger;
    // Serves the Bluetooth LE channel on `messenger`, backed by the simulated ELM327 with the
    // quick timings.
    plugins::BluetoothLePlugin plugin{&messenger, std::make_unique<plugins::SimulatedElm327>(quickAdapter())};
    // The service sleeps on this clock, so its scan deadline and polling move only when a test
    // calls `advance`.
    std::shared_ptr<FakeObdClock> clock = std::make_shared<FakeObdClock>();
    std::shared_ptr<ObdBleService> service = std::make_shared<ObdBleService>(&messenger, clock);
    std::shared_ptr<FakeObdRepository> repository = std::make_shared<FakeObdRepository>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    // Screens and states built from this container get the fake repository, the service on
    // `messenger` and the fake permissions instead of the real providers.
    ProviderContainer container{std::vector<platform::state::Override>{
        obdRepositoryProvider.overrideWithValue(std::static_pointer_cast<ObdRepository>(repository)),
        obdBleServiceProvider.overrideWithValue(service),
        appPermissionsServiceProvider.overrideWithValue(std::static_pointer_cast<AppPermissionsService>(permissions)),
    }};
    // Held by pointer so that `TearDown` can end its tasks at a chosen point.
    std::unique_ptr<TaskScope> scope = std::make_unique<TaskScope>();
    PhoneWindow window;
};

TEST_F(ObdScreensTest, ScanConnectReadAndLogTheCodesOncePerConnect) {
    // `place` returns the screen itself, so the test can read its state directly.
    auto* screen = window.place(new ObdConnectScreen(container));
    EXPECT_TRUE(find(QStringLiteral("obdBleHint")));
    EXPECT_TRUE(find(QStringLiteral("obdNoAdapters")));
    auto* scan = find<QPushButton>(QStringLiteral("obdStartScan"));
    ASSERT_TRUE(scan);
    // A real click on the scan button; the permission request and the scan then run as tasks.
    QTest::mouseClick(scan, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return service->isScanning(); }));
    // The scan button stays disabled for as long as the service is scanning.
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("obdStartScan"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("obdNoAdapters")));  // neither the list nor the text while scanning
    // The scan's wait has begun (its deadline counts from now); a few rounds of advertisements.
    ASSERT_TRUE(waitUntil([&] { return clock->sleeps.contains(ObdBleService::kScanDuration.count()); }));
    // A real 40 ms wait lets the simulated adapter advertise several times before time moves.
    QTest::qWait(40);
    // Moving the fake clock by the whole scan duration ends the scan's sleep.
    advance(ObdBleService::kScanDuration.count());
    ASSERT_TRUE(waitUntil([&] { return !screen->state().scanning; }));
    EXPECT_EQ(visibleTexts(QStringLiteral("obdAdapterName")), QStringList{QStringLiteral("OBDII")});  // Kitchen Light left out
    // The scan asked for Bluetooth access exactly once.
    EXPECT_EQ(permissions->grantAsks, 1);

    auto* link = find<QToolButton>(QStringLiteral("obdConnectAdapter0"));
    ASSERT_TRUE(link);
    // A tap on the adapter's name (anywhere on its card) connects like the link button.
    auto* name = find(QStringLiteral("obdAdapterName"));
    ASSERT_TRUE(name);
    // Clicks the name label rather than the link button, to show that the card as a whole starts
    // the connect.
    QTest::mouseClick(name, Qt::LeftButton);
    // `connecting` is already true right after the click, before any adapter reply.
    EXPECT_TRUE(screen->state().connecting);
    EXPECT_FALSE(find<QToolButton>(QStringLiteral("obdConnectAdapter0")));  // a ring instead: no second connect
    ASSERT_TRUE(waitUntil([&] { return !screen->state().connecting; }, 5000));
    // If the connect fails, the error text is streamed into the failure message.
    ASSERT_FALSE(screen->state().errorText) << screen->state().errorText->toStdString();
    EXPECT_EQ(visibleTexts(QStringLiteral("obdConnectedName")), QStringList{QStringLiteral("Подключено: OBDII")});
    const QStringList lines = visibleTexts(QStringLiteral("obdReadingLine3"));
    // The fourth reading line lists the trouble codes in the order the adapter reported them.
    EXPECT_EQ(lines, QStringList{QStringLiteral("DTC: P0301, P0171")});
    EXPECT_EQ(visibleTexts(QStringLiteral("obdReadingLine1")).value(0).endsWith(QStringLiteral(" °C")), true);
    // The history gets each code once, in the order read, with that code's recommendation text as
    // its description.
    const QList<LoggedCode> once{{DtcRecommendation::forCode(QStringLiteral("P0301"))->text, QStringLiteral("P0301")},
                                 {DtcRecommendation::forCode(QStringLiteral("P0171"))->text, QStringLiteral("P0171")}};
    EXPECT_EQ(repository->logged, once);
    EXPECT_TRUE(service->isPolling());

    // Polling keeps reading, but the history gets the codes only once per connect; the page's
    // values follow the live readings, in the same labels.
    auto* rpmLine = find<QLabel>(QStringLiteral("obdReadingLine0"));
    ASSERT_TRUE(rpmLine);
    const QString firstRpm = rpmLine->text();
    // Three poll intervals give the service at least three more reads.
    advance(3 * ObdBleService::kPollInterval.count());
    ASSERT_TRUE(waitUntil([&] { return rpmLine->text() != firstRpm; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("obdReadingLine0")), rpmLine);
    // The polls have read the codes again, but nothing new was logged.
    EXPECT_EQ(repository->logged.size(), 2);
    // A second connect through the state counts as a new connect, so the same two codes are logged
    // again, for four in all.
    screen->state().connectTo(adapterDevice());
    ASSERT_TRUE(waitUntil([&] { return !screen->state().connecting; }, 5000));
    EXPECT_EQ(repository->logged.size(), 4);
}

TEST_F(ObdScreensTest, ConnectStateRefusalsAndFailures) {
    // The state is used without a widget, so its fields can be set and read directly.
    ObdConnectScreenState state(container);
    // A list filled beforehand shows whether a refused scan clears it.
    state.foundAdapters = {adapterDevice()};
    permissions->granted = false;
    state.scan();
    ASSERT_TRUE(waitUntil([&] { return !state.scanning; }));
    // With access refused, the scan ends with this message instead of starting.
    EXPECT_EQ(state.errorText, QStringLiteral("Нет доступа к Bluetooth"));
    EXPECT_EQ(state.foundAdapters.size(), 1);  // the previous list stays

    // A scan that fails (no plug-in behind the channel) ends and says why.
    runtime::LocalMessenger empty;
    auto lonely = std::make_shared<ObdBleService>(&empty, clock);
    // Only the service and the permissions are overridden here.
    ProviderContainer bare{std::vector<platform::state::Override>{
        obdBleServiceProvider.overrideWithValue(lonely),
        appPermissionsServiceProvider.overrideWithValue(std::static_pointer_cast<AppPermissionsService>(permissions))}};
    permissions->granted = true;
    ObdConnectScreenState failing(bare);
    failing.scan();
    ASSERT_TRUE(waitUntil([&] { return !failing.scanning; }));
    ASSERT_TRUE(failing.errorText);
    // The not-implemented reply reaches the page as error text that contains "unimplemented".
    EXPECT_TRUE(failing.errorText->contains(QStringLiteral("unimplemented"))) << failing.errorText->toStdString();

    // A connect through the same unserved service fails as well, and leaves `connectedName` unset.
    failing.connectTo(adapterDevice());
    ASSERT_TRUE(waitUntil([&] { return !failing.connecting; }));
    EXPECT_TRUE(failing.errorText);
    EXPECT_EQ(failing.connectedName, std::nullopt);
}

TEST_F(ObdScreensTest, NoBluetoothAdapterIsSaid) {
    // A fake channel whose central has no adapter.
    runtime::LocalMessenger other;
    // The scripted adapter reports no Bluetooth support: `isSupported` answers false, and every
    // other call except the permission request gets an "unsupported" error.
    ScriptedAdapter noRadio(&other, clock.get());
    noRadio.supported = false;
    auto service2 = std::make_shared<ObdBleService>(&other, clock);
    ProviderContainer c{std::vector<platform::state::Override>{
        obdBleServiceProvider.overrideWithValue(service2),
        appPermissionsServiceProvider.overrideWithValue(std::static_pointer_cast<AppPermissionsService>(permissions))}};
    ObdConnectScreenState state(c);
    state.scan();
    ASSERT_TRUE(waitUntil([&] { return !state.scanning; }));
    // With no radio, the state shows this specific message instead of the error's raw text.
    EXPECT_EQ(state.errorText, QStringLiteral("На этом компьютере нет адаптера Bluetooth LE"));
    EXPECT_TRUE(state.foundAdapters.isEmpty());
}

TEST_F(ObdScreensTest, HubShowsLiveValuesAndRedrawsWhenTheAdapterGoes) {
    // Placed while nothing is connected, so the hub first shows the scan entry and no live card.
    auto* hub = window.place(new ObdHubScreen(container));
    EXPECT_TRUE(find(QStringLiteral("obdScanAdapters")));
    EXPECT_FALSE(find(QStringLiteral("obdLiveCard")));
    // The connect goes through the service directly, not through the hub, so the hub must follow
    // the service's own state.
    connectService();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("obdLiveLine0")) != nullptr; }));
    EXPECT_EQ(visibleTexts(QStringLiteral("obdConnectedLive")), QStringList{QStringLiteral("Подключено: OBDII")});
    const QString firstRpm = visibleTexts(QStringLiteral("obdLiveLine0")).value(0);
    EXPECT_TRUE(firstRpm.startsWith(QStringLiteral("RPM: ")));
    // The hub shows the live values but, unlike the connect page, no trouble-code line.
    EXPECT_FALSE(find(QStringLiteral("obdLiveLine3")));  // no trouble-code line on the hub
    // One poll interval is enough for a new reading of the first live line.
    advance(ObdBleService::kPollInterval.count());
    ASSERT_TRUE(waitUntil([&] { return visibleTexts(QStringLiteral("obdLiveLine0")).value(0) != firstRpm; }));

    // A disconnect from the hub itself brings back the scan entry and removes the live card.
    QTest::mouseClick(find<QPushButton>(QStringLiteral("obdDisconnect")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("obdScanAdapters")) != nullptr; }));
    EXPECT_FALSE(find(QStringLiteral("obdLiveCard")));

    // A link that drops by itself redraws the hub too.
    connectService();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("obdLiveCard")) != nullptr; }));
    // The link is dropped from the plugin's backend, outside the service's own calls; the
    // completion callback is ignored.
    plugin.backend()->disconnectDevice(QString::fromLatin1(plugins::SimulatedElm327::kAdapterId), [](auto) {});
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("obdScanAdapters")) != nullptr; }));
    (void)hub;
}

TEST_F(ObdScreensTest, TroubleCodeTiles) {
    // Three stored events: one code with no description, one in lower case and one with its own
    // description.
    repository->events = {{QStringLiteral("U0100"), std::nullopt},
                          {QStringLiteral("p0171"), std::nullopt},
                          {QStringLiteral("P0301"), QStringLiteral("Пропуски зажигания")}};
    window.place(new ObdHubScreen(container));
    // All three tiles appear, in the repository's order and with each code exactly as stored.
    ASSERT_TRUE(waitUntil([&] { return visibleTexts(QStringLiteral("obdDtcCode")).size() == 3; }));
    EXPECT_EQ(visibleTexts(QStringLiteral("obdDtcCode")),
              (QStringList{QStringLiteral("U0100"), QStringLiteral("p0171"), QStringLiteral("P0301")}));
    // Only two subtitles are shown. The lower-case code gets a recommendation that names it in
    // upper case, the code with a stored description shows that description, and U0100 gets none.
    EXPECT_EQ(visibleTexts(QStringLiteral("obdDtcSubtitle")),
              (QStringList{QStringLiteral("Проверьте датчики и расходники по коду P0171"), QStringLiteral("Пропуски зажигания")}));
    QStringList searches;
    // Each parts-search button carries its code in the "searchCode" property. Only two are found,
    // and the lower-case code's is in upper case.
    for (QToolButton* cart : window.findChildren<QToolButton*>(QStringLiteral("obdPartsSearch"))) {
        searches.append(cart->property("searchCode").toString());
    }
    EXPECT_EQ(searches, (QStringList{QStringLiteral("P0171"), QStringLiteral("P0301")}));
    EXPECT_EQ(partsSearchUrl(QStringLiteral("P0171")), QStringLiteral("https://parts.korvanta.app/Price/?pcode=P0171"));
    // The code is percent-encoded in the query, so "&" becomes "%26" and a space becomes "%20".
    EXPECT_EQ(partsSearchUrl(QStringLiteral("A&B C")), QStringLiteral("https://parts.korvanta.app/Price/?pcode=A%26B%20C"));

    // With the history emptied, invalidating the provider makes the hub fetch again and show its
    // empty-history label.
    repository->events.clear();
    container.invalidate(recentDtcProvider);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("obdNoDtc")) != nullptr; }));
}

TEST_F(ObdScreensTest, VehicleHubAddsTheFirstAsPrimaryAndLaterOnesNot) {
    // The fake starts with no vehicles, so the hub shows its empty state.
    auto* hub = window.place(new VehicleHubScreen(container));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("vehicleEmpty")) != nullptr; }));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("vehicleAdd")), Qt::LeftButton);
    ASSERT_TRUE(hub->addDialog());
    // The surrounding spaces in the make are trimmed before saving; the year "20x0" is not a
    // number, so no year is saved.
    find<QLineEdit>(QStringLiteral("vehicleMake"))->setText(QStringLiteral("  Lada "));
    find<QLineEdit>(QStringLiteral("vehicleModel"))->setText(QStringLiteral("Niva"));
    find<QLineEdit>(QStringLiteral("vehicleYear"))->setText(QStringLiteral("20x0"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("vehicleSave")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return visibleTexts(QStringLiteral("vehicleName")).size() == 1; }));
    ASSERT_EQ(repository->added.size(), 1);
    // The first vehicle is saved as primary because the hub's list was empty.
    EXPECT_TRUE(repository->added[0].isPrimary);
    EXPECT_EQ(repository->added[0].make, QStringLiteral("Lada"));
    EXPECT_EQ(repository->added[0].year, std::nullopt);
    // The dialog closes on its own after a successful save.
    ASSERT_TRUE(waitUntil([&] { return hub->addDialog() == nullptr; }));
    EXPECT_EQ(visibleTexts(QStringLiteral("vehiclePrimaryChip")).size(), 1);
    // The fake builds its vehicles with no value that would show an odometer line.
    EXPECT_TRUE(visibleTexts(QStringLiteral("vehicleOdometer")).isEmpty());

    // The second dialog starts empty, so only the make and year are set here.
    QTest::mouseClick(find<QPushButton>(QStringLiteral("vehicleAdd")), Qt::LeftButton);
    find<QLineEdit>(QStringLiteral("vehicleMake"))->setText(QStringLiteral("Kia"));
    find<QLineEdit>(QStringLiteral("vehicleYear"))->setText(QStringLiteral("2015"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("vehicleSave")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return visibleTexts(QStringLiteral("vehicleName")).size() == 2; }));
    EXPECT_FALSE(repository->added[1].isPrimary);
    EXPECT_EQ(repository->added[1].year, 2015);
    // The names join make, model and year and skip the empty parts, giving "Lada Niva" (no year)
    // and "Kia 2015" (no model). Lada comes first because the fake puts a primary vehicle at the
    // front.
    EXPECT_EQ(visibleTexts(QStringLiteral("vehicleName")), (QStringList{QStringLiteral("Lada Niva"), QStringLiteral("Kia 2015")}));

    // A refused save keeps the dialog open; Cancel closes it.
    repository->failAdd = true;
    QTest::mouseClick(find<QPushButton>(QStringLiteral("vehicleAdd")), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>(QStringLiteral("vehicleSave")), Qt::LeftButton);
    // A real wait lets the failed save finish.
    QTest::qWait(50);
    ASSERT_TRUE(hub->addDialog());
    // After the failure the save button is usable again, so the user can retry.
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("vehicleSave"))->isEnabled());
    QTest::mouseClick(find<QPushButton>(QStringLiteral("vehicleCancel")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return hub->addDialog() == nullptr; }));
    // Only the two earlier saves were recorded.
    EXPECT_EQ(repository->added.size(), 2);
}

TEST_F(ObdScreensTest, AFailedVehicleReadShowsTheErrorAndNeverMakesASecondPrimary) {
    repository->failVehicles = true;
    window.place(new VehicleHubScreen(container));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("vehicleError")) != nullptr; }));
    // When the read fails, the add button is not shown, so no vehicle can be added against an
    // unknown list.
    EXPECT_FALSE(find(QStringLiteral("vehicleAdd")));
    EXPECT_TRUE(visibleTexts(QStringLiteral("vehicleError")).value(0).startsWith(QStringLiteral("Ошибка: ")));

    repository->failVehicles = false;
    // Each case gives the list the hub last received and whether a save with that list must be
    // primary. A save is primary only when an empty list was received; when nothing was received,
    // the vehicle is not made primary.
    struct Case {
        const char* name;
        std::optional<QList<UserVehicle>> lastReceived;
        bool primary;
    };
    const UserVehicle existing{QStringLiteral("v"), QStringLiteral("Lada"), QString(), std::nullopt, std::nullopt, true};
    for (const Case& c : {Case{"nothing received", std::nullopt, false}, Case{"empty list", QList<UserVehicle>{}, true},
                          Case{"one vehicle", QList<UserVehicle>{existing}, false}}) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so index 0 is always the save under test.
        repository->added.clear();
        // Calls the static save directly, skipping the dialog; the year " 2001 " is trimmed and
        // parsed to 2001.
        EXPECT_TRUE(platform::async::waitFor(VehicleHubScreen::saveVehicle(&container, QStringLiteral("A"), QStringLiteral("B"),
                                                                           QStringLiteral(" 2001 "), c.lastReceived)));
        ASSERT_EQ(repository->added.size(), 1);
        EXPECT_EQ(repository->added[0].isPrimary, c.primary);
        EXPECT_EQ(repository->added[0].year, 2001);
    }
}

}  // namespace
}  // namespace korvanta
