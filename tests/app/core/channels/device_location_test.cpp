// The device-location client over fake handlers: permissions, fixes and their untrusted wire
// form, position streams filtering per stream over one shared subscription, time limits,
// distances, and reverse geocoding failing as it must on this platform.
#include "core/channels/device_location.h"
#include "platform/async/wait_for.h"
#include "runtime/event_channel.h"
#include "tests/support/fake_channel.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using platform::async::waitFor;
using testing::drain;
using testing::failureCode;
using testing::FakeChannel;
using testing::FakeEventStream;
using Kind = PositionStream::Item::Kind;

QVariantMap fix(double latitude, double longitude, double accuracy = 8) {
    return {{"latitude", latitude},     {"longitude", longitude}, {"accuracy", accuracy},
            {"timestamp", qint64(1715763600000)}, {"isMocked", true}};
}

// Each of the five permission values is sent back as its own name string. Both check and request
// must turn it into the same enum, so permissionName and the reply parser stay inverse to each
// other.
TEST(DeviceLocation, PermissionsAndServiceStatus) {
    runtime::LocalMessenger messenger;
    FakeChannel fake(&messenger, DeviceLocation::kChannelName);
    DeviceLocation location(&messenger);
    for (const auto permission :
         {LocationPermission::denied, LocationPermission::deniedForever,
          LocationPermission::whileInUse, LocationPermission::always,
          LocationPermission::unableToDetermine}) {
        fake.reply = DeviceLocation::permissionName(permission);
        EXPECT_EQ(waitFor(location.checkPermission()), permission);
        EXPECT_EQ(waitFor(location.requestPermission()), permission);
    }
    EXPECT_EQ(DeviceLocation::permissionName(LocationPermission::whileInUse), "whileInUse");
    // A name outside the known set gets no default value; the call fails with "bad-reply".
    fake.reply = QStringLiteral("granted");
    EXPECT_EQ(failureCode(location.checkPermission()), "bad-reply");
    fake.reply = true;
    EXPECT_TRUE(waitFor(location.isLocationServiceEnabled()));
    fake.reply = false;
    EXPECT_FALSE(waitFor(location.openAppSettings()));
    EXPECT_FALSE(waitFor(location.openLocationSettings()));
    // These calls are checked only by method name, since no arguments are asserted for them.
    const QStringList methods = fake.calledMethods();
    EXPECT_TRUE(methods.contains("isLocationServiceEnabled"));
    EXPECT_TRUE(methods.contains("openAppSettings"));
    EXPECT_TRUE(methods.contains("openLocationSettings"));
}

TEST(DeviceLocation, CurrentAndLastKnownPositions) {
    runtime::LocalMessenger messenger;
    FakeChannel fake(&messenger, DeviceLocation::kChannelName);
    DeviceLocation location(&messenger);
    fake.reply = fix(55.7558, 37.6173, 12.5);
    const DevicePosition position =
        waitFor(location.getCurrentPosition(LocationAccuracy::medium, 30s));
    EXPECT_DOUBLE_EQ(position.latitude, 55.7558);
    EXPECT_DOUBLE_EQ(position.longitude, 37.6173);
    EXPECT_DOUBLE_EQ(position.accuracy, 12.5);
    EXPECT_TRUE(position.isMocked);
    EXPECT_EQ(position.timestamp, QDateTime::fromMSecsSinceEpoch(1715763600000, Qt::UTC));
    // The client sends accuracy by its name and turns the 30 s limit into milliseconds, so 30 s
    // goes out as 30000.
    EXPECT_EQ(fake.calls[0].arguments,
              QVariant(QVariantMap{{"accuracy", "medium"}, {"timeLimitMs", qint64(30000)}}));
    // A position that goes through toVariantMap and back through fromVariant must come out equal,
    // so the two conversions stay in step.
    EXPECT_EQ(DevicePosition::fromVariant(position.toVariantMap()), position);

    // A null reply to getLastKnownPosition means there is no position. It gives nullopt rather
    // than a failure.
    fake.reply = QVariant();
    EXPECT_EQ(waitFor(location.getLastKnownPosition()), std::nullopt);
    // The code of an error reply passes through unchanged as the task's failure code.
    fake.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) {
        result.error("timeout", "No position within 30000 ms");
    };
    EXPECT_EQ(failureCode(location.getCurrentPosition()), "timeout");
}

TEST(DeviceLocation, PositionsFromThePlugInAreCheckedBeforeUse) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each value breaks one required rule: it is null, it is not a map, longitude is missing,
    // latitude has the wrong type, latitude is beyond ±90, longitude is beyond ±180, or latitude
    // is NaN.
    const QVariant refused[] = {
        QVariant(),
        QStringLiteral("55.7,37.6"),
        QVariantMap{{"latitude", 55.7}},
        QVariantMap{{"latitude", "55.7"}, {"longitude", 37.6}},
        QVariantMap{{"latitude", 91.0}, {"longitude", 37.6}},
        QVariantMap{{"latitude", 55.7}, {"longitude", -181.0}},
        QVariantMap{{"latitude", nan}, {"longitude", 37.6}},
    };
    for (const QVariant& value : refused) {
        try {
            DevicePosition::fromVariant(value);
            // This line is reached only if parsing accepted the value. The loop goes on either
            // way, so every case is checked.
            ADD_FAILURE() << "accepted " << value.toString().toStdString();
        } catch (const PlatformException& error) {
            EXPECT_EQ(error.code(), "bad-reply");
        }
    }
    // Odd optional entries read as unknown rather than failing the fix.
    const DevicePosition odd = DevicePosition::fromVariant(QVariantMap{
        {"latitude", qint64(55)}, {"longitude", 37.0}, {"accuracy", -4.0}, {"speed", nan},
        {"timestamp", qint64(-1)}, {"isMocked", "yes"}});
    // An integer latitude is accepted as a number and reads as 55.0.
    EXPECT_EQ(odd.latitude, 55.0);
    // Each bad optional entry falls back on its own. Negative accuracy and NaN speed give zero, a
    // negative timestamp gives an invalid time, and a non-bool isMocked gives false.
    EXPECT_EQ(odd.accuracy, 0.0);
    EXPECT_EQ(odd.speed, 0.0);
    EXPECT_FALSE(odd.timestamp.isValid());
    EXPECT_FALSE(odd.isMocked);
}

TEST(DeviceLocation, StreamsFilterForThemselvesOverOneSubscription) {
    runtime::LocalMessenger messenger;
    FakeEventStream plugin(&messenger, DeviceLocation::kPositionsChannelName);
    DeviceLocation location(&messenger);
    // Two streams ask for different accuracy and distance filters. Only one listen reaches the
    // plug-in, so each stream has to filter the shared fixes itself.
    auto everything = location.positionStream({LocationAccuracy::medium, 0, std::nullopt});
    auto sparse = location.positionStream({LocationAccuracy::best, 150, std::nullopt});
    QSignalSpy spy(sparse.get(), &PositionStream::positionReceived);
    // Draining lets the listen reach the fake plug-in before its sink and arguments are read.
    drain();
    EXPECT_EQ(plugin.listens, 1);
    // The one subscription uses the first stream's accuracy, "medium", not the second's "best".
    EXPECT_EQ(plugin.lastArguments.toMap().value("accuracy"), "medium");
    EXPECT_EQ(plugin.lastArguments.toMap().value("distanceFilter").toDouble(), 0.0)
        << "the shared subscription is never thinned";
    ASSERT_TRUE(plugin.sink);
    // About 111 m apart, going north.
    for (int i = 0; i < 4; ++i) {
        // Each step of 0.001 degrees of latitude is about 111 m. With a 150 m filter, sparse keeps
        // 55.750, skips 55.751 (111 m away), keeps 55.752 (222 m from the last kept fix) and skips
        // 55.753.
        plugin.sink->success(fix(55.750 + 0.001 * i, 37.61));
    }
    // A latitude of 500 fails validation, so it reaches every stream as a "bad-reply" error item
    // rather than as a position. The plug-in's own error follows it as "timeout".
    plugin.sink->success(QVariantMap{{"latitude", 500.0}, {"longitude", 0.0}});
    plugin.sink->error("timeout", "The position source delivered no update in time");
    drain();

    QList<double> all;
    for (int i = 0; i < 4; ++i) {
        const auto item = waitFor(everything->next(1s));
        ASSERT_EQ(item.kind, Kind::Position);
        all.append(item.position->latitude);
    }
    EXPECT_EQ(all, (QList<double>{55.750, 55.751, 55.752, 55.753}));
    // After the four fixes the unfiltered stream gets both error items, in the order they were
    // pushed.
    EXPECT_EQ(waitFor(everything->next(1s)).error->code(), "bad-reply");
    EXPECT_EQ(waitFor(everything->next(1s)).error->code(), "timeout");

    // The spy counts only positionReceived, so the two error items are not part of this count.
    ASSERT_EQ(spy.size(), 2) << "150 m keeps every other fix";
    EXPECT_DOUBLE_EQ(spy[0][0].value<DevicePosition>().latitude, 55.750);
    EXPECT_DOUBLE_EQ(spy[1][0].value<DevicePosition>().latitude, 55.752);

    // Dropping one stream leaves the shared subscription open. The plug-in gets a single cancel
    // only when the last stream goes.
    everything.reset();
    drain();
    EXPECT_EQ(plugin.cancels, 0);
    sparse.reset();
    drain();
    EXPECT_EQ(plugin.cancels, 1);
}

TEST(DeviceLocation, AStreamReportsGapsLongerThanItsTimeLimit) {
    runtime::LocalMessenger messenger;
    FakeEventStream plugin(&messenger, DeviceLocation::kPositionsChannelName);
    DeviceLocation location(&messenger);
    // With a 40 ms limit and no fix arriving, the stream makes a "timeout" error item itself. It
    // comes long before next's own 2 s limit would give TimedOut.
    auto stream = location.positionStream({LocationAccuracy::medium, 0, 40ms});
    const auto gap = waitFor(stream->next(2s));
    ASSERT_EQ(gap.kind, Kind::Error);
    EXPECT_EQ(gap.error->code(), "timeout");
    // A fix after the gap is still delivered as usual.
    plugin.sink->success(fix(55.75, 37.61));
    EXPECT_EQ(waitFor(stream->next(2s)).kind, Kind::Position);
    EXPECT_FALSE(stream->isDone()) << "a gap does not end the stream";
    plugin.sink->endOfStream();
    // After endOfStream the loop reads until Done and accepts any gap errors queued before it.
    // TimedOut would mean next's 2 s passed with no end arriving.
    Kind last = Kind::Position;
    while (last != Kind::Done) {
        last = waitFor(stream->next(2s)).kind;
        ASSERT_NE(last, Kind::TimedOut);
    }
    EXPECT_TRUE(stream->isDone());
}

TEST(DeviceLocation, DistancesAndGeocoding) {
    // One degree of longitude on the equator of the sphere used.
    EXPECT_NEAR(DeviceLocation::distanceBetween(0, 0, 0, 1), 111319.49, 0.01);
    // Identical points give exactly zero, not a tiny rounding remainder.
    EXPECT_EQ(DeviceLocation::distanceBetween(55.75, 37.61, 55.75, 37.61), 0.0);
    // Moscow to Saint Petersburg, about 635 km.
    EXPECT_NEAR(DeviceLocation::distanceBetween(55.7558, 37.6173, 59.9386, 30.3141), 635e3, 5e3);

    // Even with no messenger at all, reverse geocoding fails with "unavailable" rather than
    // "unimplemented".
    DeviceLocation location(nullptr);
    EXPECT_EQ(failureCode(location.placemarkFromCoordinates(55.75, 37.61)), "unavailable");
}

}  // namespace
}  // namespace korvanta
