// The driver's location over fake location handlers: the permission steps, the first fix that
// is not 0, 0, skipped stream errors, the time limit, the provider's loading/data cycle, the
// settings opener's fallback, and the distance text.
#include "shared/providers/user_location_provider.h"

#include "platform/async/wait_for.h"
#include "platform/state/provider_container.h"
#include "runtime/event_channel.h"
#include "tests/support/fake_channel.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using platform::async::waitFor;
using platform::state::ProviderContainer;
using testing::drain;
using testing::FakeChannel;

// Builds one position event in the shape the fake stream sends as a success event: a map with
// latitude, longitude and accuracy keys.
QVariantMap fix(double latitude, double longitude, double accuracy) {
    return {{"latitude", latitude}, {"longitude", longitude}, {"accuracy", accuracy}};
}

// The location plug-in: scripted permission answers and a position stream the test feeds.
class LocationFixture : public ::testing::Test {
protected:
    // The method channel, the position stream and the DeviceLocation all share one LocalMessenger.
    // The messenger is declared first among the fields, so it is built before anything that takes
    // its address.
    LocationFixture()
        : methods(&messenger, DeviceLocation::kChannelName),
          positions(&messenger, DeviceLocation::kPositionsChannelName),
          location(std::make_shared<const DeviceLocation>(&messenger)) {
        runtime::StreamHandler handler;
        // The whole current script is replayed synchronously each time the stream is listened to.
        // Each resolveUserLocation call therefore sees the script as it stands at that call, and
        // the sink is kept for the test.
        handler.onListen = [this](const QVariant&, std::shared_ptr<runtime::EventSink> s)
            -> std::optional<runtime::MethodResponse> {
            sink = std::move(s);
            for (const QVariant& event : script) {
                // Every "error" entry sends the code "position-unavailable". The ended-stream
                // check later looks for that code in the error message.
                if (event.toString() == QLatin1String("error")) {
                    sink->error("position-unavailable", "no satellites");
                } else if (event.toString() == QLatin1String("end")) {
                    sink->endOfStream();
                } else {
                    sink->success(event);
                }
            }
            return std::nullopt;
        };
        positions.setStreamHandler(std::move(handler));
        // By default checkPermission answers "whileInUse", so tests that never call permissions()
        // start out allowed.
        permissions("whileInUse");
    }

    // Replaces the fake channel's answer. Any method other than the two permission calls is
    // answered false, so openAppSettings would report that nothing opened.
    void permissions(QString check, QString request = QStringLiteral("whileInUse")) {
        methods.answer = [check, request](const runtime::MethodCall& call, const runtime::MethodResult& result) {
            if (call.method == QLatin1String("checkPermission")) {
                result.success(check);
            } else if (call.method == QLatin1String("requestPermission")) {
                result.success(request);
            } else {
                result.success(false);
            }
        };
    }
    // The names of the methods called on the fake channel. The tests compare them as ordered
    // lists.
    QStringList calledMethods() const { return methods.calledMethods(); }

    runtime::LocalMessenger messenger;
    FakeChannel methods;
    runtime::EventChannel positions;
    std::shared_ptr<runtime::EventSink> sink;
    QVariantList script;  // sent when the stream is listened to; "error" sends an error event, "end" ends the stream
    std::shared_ptr<const DeviceLocation> location;
};

// Each case sets what checkPermission answers and what requestPermission answers. For example,
// "denied" then "whileInUse" asks once and ends ready. "deniedForever" is final and asks nothing.
// "unableToDetermine" counts as ready without asking. A position exists only in the ready cases.
TEST_F(LocationFixture, PermissionStepsDecideBeforeAnyPositionIsWaitedFor) {
    struct Case {
        QString check, request;
        UserLocationStatus status;
        QStringList calls;
    };
    const QList<Case> cases{
        {"denied", "denied", UserLocationStatus::denied, {"checkPermission", "requestPermission"}},
        {"denied", "deniedForever", UserLocationStatus::deniedForever, {"checkPermission", "requestPermission"}},
        {"deniedForever", "", UserLocationStatus::deniedForever, {"checkPermission"}},
        {"denied", "whileInUse", UserLocationStatus::ready, {"checkPermission", "requestPermission"}},
        {"unableToDetermine", "", UserLocationStatus::ready, {"checkPermission"}},
    };
    // Set once for all cases, so every case that reaches ready listens and gets this same fix.
    script = {fix(55.75, 37.61, 10)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check.toStdString() + " -> " + c.request.toStdString());
        // Cleared per case, so each expected call list covers only that case's resolve.
        methods.calls.clear();
        permissions(c.check, c.request);
        const UserLocationState state = waitFor(resolveUserLocation(location, 2s));
        EXPECT_EQ(state.status, c.status);
        EXPECT_EQ(calledMethods(), c.calls);
        EXPECT_EQ(state.position.has_value(), c.status == UserLocationStatus::ready);
    }
}

// Case 1 skips the (0, 0) fix and the error, then takes 55.75 with accuracy 12.5. Case 2 accepts
// latitude 0 because longitude is 37.5. Case 3 skips two errors, takes 69.0, and ignores the later
// 60.
TEST_F(LocationFixture, TheFirstFixNotAtZeroZeroWinsAndErrorsAreSkipped) {
    struct Case {
        QVariantList events;
        double latitude;
        std::optional<double> accuracy;
    };
    const QList<Case> cases{
        {{fix(0, 0, 5), "error", fix(55.75, 37.61, 12.5)}, 55.75, 12.5},
        {{fix(0, 37.5, 0)}, 0, std::nullopt},  // only both at 0 is no fix; accuracy 0 is none
        {{"error", "error", fix(69.0, 33.1, 3), fix(60, 30, 3)}, 69.0, 3.0},
    };
    for (const Case& c : cases) {
        script = c.events;
        const UserLocationState state = waitFor(resolveUserLocation(location, 5s));
        // The error message is printed so a wrong status shows why resolving failed.
        ASSERT_EQ(state.status, UserLocationStatus::ready) << state.errorMessage.value_or("").toStdString();
        EXPECT_DOUBLE_EQ(state.position->latitude, c.latitude);
        EXPECT_EQ(state.accuracyMeters, c.accuracy);
        EXPECT_FALSE(state.placeLabel.has_value());
        EXPECT_FALSE(state.errorMessage.has_value());
    }
}

// There are three error paths. The first is an error plus a (0, 0) fix, with the stream left open,
// so the 60 ms limit expires. The second is an ended stream. The third is the permission call
// itself failing.
TEST_F(LocationFixture, NoUsableFixWithinTheLimitOrAnEndedStreamIsAnError) {
    script = {"error", fix(0, 0, 1)};
    const UserLocationState late = waitFor(resolveUserLocation(location, 60ms));
    EXPECT_EQ(late.status, UserLocationStatus::error);
    EXPECT_TRUE(late.errorMessage->contains("timeout")) << late.errorMessage->toStdString();

    // Ending the stream after an error yields an error that still carries the skipped error's
    // code.
    script = {"error", "end"};
    const UserLocationState ended = waitFor(resolveUserLocation(location, 5s));
    EXPECT_EQ(ended.status, UserLocationStatus::error);
    EXPECT_TRUE(ended.errorMessage->contains("position-unavailable"));

    // Every method call now fails, so the permission step fails before any position is waited for.
    methods.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) {
        result.error("service-disabled", "off");
    };
    const UserLocationState failed = waitFor(resolveUserLocation(location, 1s));
    EXPECT_EQ(failed.status, UserLocationStatus::error);
    EXPECT_TRUE(failed.errorMessage->contains("service-disabled"));
}

TEST_F(LocationFixture, TheProviderResolvesOnceThenOnEveryRefresh) {
    script = {fix(55.75, 37.61, 20)};
    // The override makes the provider read the fixture's DeviceLocation and its fake channels.
    ProviderContainer container({deviceLocationProvider.overrideWithValue(location)});
    EXPECT_TRUE(container.read(userLocationProvider).isLoading());
    while (container.read(userLocationProvider).isLoading()) drain();
    EXPECT_EQ(container.read(userLocationProvider).valueOrNull()->status, UserLocationStatus::ready);

    // The permission answer changes before refresh, so the refreshed state must differ from the
    // cached ready one.
    permissions("deniedForever");
    Task<UserLocationState> refreshing = container.read(userLocationProvider.notifier()).refresh();
    const UserLocationState answered = waitFor(std::move(refreshing));
    EXPECT_EQ(answered.status, UserLocationStatus::deniedForever);
    EXPECT_EQ(container.read(userLocationProvider).valueOrNull()->status, UserLocationStatus::deniedForever);
    // The status text has the form "UserLocationStatus.<name>".
    EXPECT_EQ(userLocationStatusText(UserLocationStatus::deniedForever), "UserLocationStatus.deniedForever");
}

// When openAppSettings answers true, nothing else is called. When it answers false,
// openLocationSettings is also called, and its error is not passed on.
TEST_F(LocationFixture, SettingsOpenTheAppPageElseTheLocationPage) {
    for (const bool appPageOpens : {true, false}) {
        methods.calls.clear();
        methods.answer = [appPageOpens](const runtime::MethodCall& call, const runtime::MethodResult& result) {
            if (call.method == QLatin1String("openAppSettings")) {
                result.success(appPageOpens);
            } else {
                result.error("unavailable", "no settings application");
            }
        };
        waitFor(openRoadLocationSettings(location));  // never fails
        const QStringList expected = appPageOpens ? QStringList{"openAppSettings"}
                                                   : QStringList{"openAppSettings", "openLocationSettings"};
        EXPECT_EQ(calledMethods(), expected);
    }
}

// The metre/kilometre choice uses the raw value and the text rounds half up. So 999.5 stays in
// metres as "1000 м", 87.5 shows as "88 м", and 1234 shows as "1.2 км".
TEST(FormatRoadDistance, MetresBelowAKilometreElseKilometresWithOneDecimal) {
    const QList<std::pair<double, QString>> cases{
        {0, "0 м"},           {87.4, "87 м"},      {87.5, "88 м"},        {999.4, "999 м"},
        {999.5, "1000 м"},    {1000, "1.0 км"},    {1234, "1.2 км"},      {12345, "12.3 км"},
    };
    for (const auto& [meters, text] : cases) {
        EXPECT_EQ(formatRoadDistance(meters), text) << meters;
    }
}

}  // namespace
}  // namespace korvanta
