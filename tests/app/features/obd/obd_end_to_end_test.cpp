// End to end in a real window (under xvfb-run; also offscreen) with the simulated adapter
// selected as a user would select it (KORVANTA_OBD_SIMULATE=1, the plug-in built from the
// environment) and the real clock: the driver opens the hub, searches, connects, watches engine
// speed and coolant change on the connect page and on the hub, sees the stored codes with
// advice, disconnects, and adds a vehicle. The simulated car is an ISO 9141-2 one with headers
// on, a gearbox answering beside the engine and four stored codes (two K-line frames), so the
// codes and values shown are those only a protocol-aware reading gets right. The history is in memory; the rest is the application as it runs. Screenshots go
// to the test folder.
#include "app.h"
#include "features/auth/data/auth_repository.h"
#include "features/obd/data/obd_ble_service.h"
#include "features/obd/presentation/screens/obd_connect_screen.h"
#include "features/obd/presentation/screens/obd_hub_screen.h"
#include "features/obd/presentation/state/obd_connect_screen_state.h"
#include "features/vehicle/presentation/screens/vehicle_hub_screen.h"
#include "platform/async/wait_for.h"
#include "platform/log/log_capture.h"
#include "platform/router/router.h"
#include "plugins/bluetooth_le/bluetooth_le_plugin.h"
#include "routing/app_router.h"
#include "shared/repositories/user_repository.h"
#include "tests/app/features/loyalty/loyalty_test_support.h"
#include "tests/app/features/obd/obd_fakes.h"
#include "tests/support/app_without_backend.h"
#include "tests/support/phone_window.h"
#include "tests/support/temp_boxes.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace korvanta {
namespace {

using testing::waitUntil;

QString outputDir() {
    return testing::picturesFolder(QStringLiteral("obd_e2e"));
}

template <class W = QWidget>
W* visible(QWidget* root, const QString& name) {
    for (W* w : root->findChildren<W*>(name)) {
        if (w->isVisible()) return w;
    }
    return nullptr;
}

QString textOf(QWidget* root, const QString& name) {
    auto* label = visible<QLabel>(root, name);
    return label ? label->text() : QString();
}

TEST(ObdEndToEnd, SearchConnectWatchDisconnectAndAddAVehicle) {
    qputenv("KORVANTA_OBD_SIMULATE", "1");
    qputenv("KORVANTA_OBD_SIMULATE_PROTOCOL", "iso9141");
    qputenv("KORVANTA_OBD_SIMULATE_HEADERS", "1");
    qputenv("KORVANTA_OBD_SIMULATE_UNITS", "2");
    qputenv("KORVANTA_OBD_SIMULATE_CODES", "P0133,P0301,P0171,P0420");
    const QStringList storedCodes{QStringLiteral("P0133"), QStringLiteral("P0301"), QStringLiteral("P0171"),
                                  QStringLiteral("P0420")};
    testing::LoyaltyUiEnvironment environment;
    testing::TempBoxes boxes;
    boxes.open(QStringLiteral("settings"));

    runtime::LocalMessenger messenger;
    plugins::BluetoothLePlugin bluetooth(&messenger, plugins::BluetoothLePlugin::backendFromEnvironment());
    ASSERT_TRUE(bluetooth.backend()->isSimulated());
    auto history = std::make_shared<testing::FakeObdRepository>();
    history->keepLogged = true;
    auto permissions = std::make_shared<testing::FakePermissions>();
    std::vector<platform::state::Override> overrides = testing::signedOutAppOverrides();
    overrides.push_back(obdRepositoryProvider.overrideWithValue(std::static_pointer_cast<ObdRepository>(history)));
    overrides.push_back(obdBleServiceProvider.overrideWithValue(std::make_shared<ObdBleService>(&messenger)));
    overrides.push_back(
        appPermissionsServiceProvider.overrideWithValue(std::static_pointer_cast<AppPermissionsService>(permissions)));
    ProviderContainer container(std::move(overrides));
    platform::log::LogCapture quiet;  // start-up notes of a run without a backend
    {
        KorvantaApp app(container);
        ASSERT_TRUE(testing::showPhoneSized(app));
        app.router()->go(QStringLiteral("/obd"));
        ASSERT_TRUE(waitUntil([&] { return visible(&app, QStringLiteral("obdScanAdapters")) != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return visible(&app, QStringLiteral("obdNoDtc")) != nullptr; }));
        app.grab().save(outputDir() + QStringLiteral("/1_hub.png"));

        // Search: the full eight seconds of the real scan.
        QTest::mouseClick(visible<QPushButton>(&app, QStringLiteral("obdScanAdapters")), Qt::LeftButton);
        ObdConnectScreen* connect = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (connect = visible<ObdConnectScreen>(&app, QStringLiteral("ObdConnectScreen"))) != nullptr; }));
        QTest::mouseClick(visible<QPushButton>(&app, QStringLiteral("obdStartScan")), Qt::LeftButton);
        ASSERT_TRUE(connect->state().scanning);
        QTest::qWait(1500);
        app.grab().save(outputDir() + QStringLiteral("/2_scanning.png"));
        ASSERT_TRUE(waitUntil([&] { return !connect->state().scanning; }, 15000));
        ASSERT_EQ(connect->state().foundAdapters.size(), 1);
        EXPECT_EQ(connect->state().foundAdapters[0].name, QStringLiteral("OBDII"));
        QTest::qWait(50);
        app.grab().save(outputDir() + QStringLiteral("/3_found.png"));

        // Connect: the first reading with the four stored codes, logged with their advice; the
        // engine's speed, not the gearbox's standing input shaft.
        QTest::mouseClick(visible<QToolButton>(&app, QStringLiteral("obdConnectAdapter0")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !connect->state().connecting; }, 15000));
        ASSERT_FALSE(connect->state().errorText) << connect->state().errorText->toStdString();
        EXPECT_EQ(connect->state().reading->dtcs, storedCodes);
        EXPECT_GT(connect->state().reading->rpm.value_or(0), 0);
        EXPECT_EQ(history->logged.size(), 4);
        EXPECT_EQ(container.read(obdBleServiceProvider)->protocol(), ObdProtocol{3});
        QTest::qWait(50);
        app.grab().save(outputDir() + QStringLiteral("/4_connected.png"));

        // The connect page follows the live readings too.
        const QString firstRpm = textOf(connect, QStringLiteral("obdReadingLine0"));
        EXPECT_EQ(textOf(connect, QStringLiteral("obdReadingLine3")), QStringLiteral("DTC: ") + storedCodes.join(QStringLiteral(", ")));
        ASSERT_TRUE(waitUntil([&] { return textOf(connect, QStringLiteral("obdReadingLine0")) != firstRpm; }, 15000));

        // Back on the hub: live values that change with the polling, and the codes with advice.
        app.router()->pop();
        ObdHubScreen* hub = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (hub = visible<ObdHubScreen>(&app, QStringLiteral("ObdHubScreen"))) != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return !textOf(hub, QStringLiteral("obdLiveLine0")).isEmpty(); }));
        const QString rpm = textOf(hub, QStringLiteral("obdLiveLine0"));
        const QString coolant = textOf(hub, QStringLiteral("obdLiveLine1"));
        EXPECT_TRUE(rpm.startsWith(QStringLiteral("RPM: ")));
        ASSERT_TRUE(waitUntil([&] {
            return textOf(hub, QStringLiteral("obdLiveLine0")) != rpm && textOf(hub, QStringLiteral("obdLiveLine1")) != coolant;
        }, 15000));
        ASSERT_TRUE(waitUntil([&] { return hub->findChildren<QLabel*>(QStringLiteral("obdDtcCode")).size() == 4; }));
        QStringList shownCodes;
        for (QLabel* code : hub->findChildren<QLabel*>(QStringLiteral("obdDtcCode"))) shownCodes.append(code->text());
        shownCodes.sort();
        QStringList expectedCodes = storedCodes;
        expectedCodes.sort();
        EXPECT_EQ(shownCodes, expectedCodes);
        EXPECT_EQ(hub->findChildren<QToolButton*>(QStringLiteral("obdPartsSearch")).size(), 4);
        QTest::qWait(50);
        app.grab().save(outputDir() + QStringLiteral("/5_hub_live.png"));

        // Disconnect: the hub offers the search again at once.
        QTest::mouseClick(visible<QPushButton>(hub, QStringLiteral("obdDisconnect")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return visible(hub, QStringLiteral("obdScanAdapters")) != nullptr; }));
        QTest::qWait(50);
        app.grab().save(outputDir() + QStringLiteral("/6_disconnected.png"));

        // A vehicle.
        QTest::mouseClick(visible<QPushButton>(hub, QStringLiteral("obdMyVehicles")), Qt::LeftButton);
        VehicleHubScreen* garage = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (garage = visible<VehicleHubScreen>(&app, QStringLiteral("VehicleHubScreen"))) != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return visible(garage, QStringLiteral("vehicleAdd")) != nullptr; }));
        QTest::mouseClick(visible<QPushButton>(garage, QStringLiteral("vehicleAdd")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return visible<QLineEdit>(&app, QStringLiteral("vehicleMake")) != nullptr; }));
        QTest::keyClicks(visible<QLineEdit>(&app, QStringLiteral("vehicleMake")), QStringLiteral("Lada"));
        QTest::keyClicks(visible<QLineEdit>(&app, QStringLiteral("vehicleModel")), QStringLiteral("Vesta"));
        QTest::keyClicks(visible<QLineEdit>(&app, QStringLiteral("vehicleYear")), QStringLiteral("2019"));
        QTest::qWait(50);
        app.grab().save(outputDir() + QStringLiteral("/7_add_vehicle.png"));
        QTest::mouseClick(visible<QPushButton>(&app, QStringLiteral("vehicleSave")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return textOf(garage, QStringLiteral("vehicleName")) == QStringLiteral("Lada Vesta 2019"); }));
        EXPECT_TRUE(history->added.value(0).isPrimary);
        QTest::qWait(400);
        app.grab().save(outputDir() + QStringLiteral("/8_vehicles.png"));
    }
    for (const char* name : {"KORVANTA_OBD_SIMULATE", "KORVANTA_OBD_SIMULATE_PROTOCOL", "KORVANTA_OBD_SIMULATE_HEADERS",
                             "KORVANTA_OBD_SIMULATE_UNITS", "KORVANTA_OBD_SIMULATE_CODES"}) {
        qunsetenv(name);
    }
}

}  // namespace
}  // namespace korvanta
