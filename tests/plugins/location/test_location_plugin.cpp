// The location plug-in over real Qt Positioning sources: an NMEA log replayed in simulation
// mode (fixes 200 ms apart, so the tests run quickly), the built-in Moscow route, and a
// hand-driven source for the error states.
#include "plugins/location/location_plugin.h"
#include "runtime/event_channel.h"
#include "tests/plugins/method_call_helper.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace korvanta::plugins {
namespace {

using runtime::MethodResponse;
using testing::callMethod;
using testing::spinUntil;

// kChannel carries the method calls. kPositions is the event channel that streams fixes.
const QString kChannel = QString::fromLatin1(runtime::channels::kLocation);
const QString kPositions = QString::fromLatin1(runtime::channels::kLocationPositions);

// The NMEA checksum is the XOR of every byte between '$' and '*', written as two uppercase hex
// digits. For the body "AB", 0x41 ^ 0x42 = 0x03, and rightJustified pads it to "*03". Each
// sentence ends in CRLF.
QByteArray nmeaSentence(const QByteArray& body) {
    quint8 checksum = 0;
    for (char c : body) {
        checksum ^= static_cast<quint8>(c);
    }
    return "$" + body + "*" + QByteArray::number(checksum, 16).toUpper().rightJustified(2, '0') +
           "\r\n";
}

// NMEA "ddmm.mmmm" of a positive angle.
QByteArray nmeaAngle(double degrees, int degreeDigits) {
    // Whole degrees, then the fraction times 60 as minutes. For example, 55.751 with two degree
    // digits gives "55" + "45.0600". Padding to seven characters keeps minutes under ten as
    // "03.6000".
    const int whole = static_cast<int>(degrees);
    const double minutes = (degrees - whole) * 60;
    return QByteArray::number(whole).rightJustified(degreeDigits, '0') +
           QByteArray::number(minutes, 'f', 4).rightJustified(7, '0');
}

// One GGA + RMC pair per fix, 200 ms apart, moving north by `step` degrees each time.
QByteArray nmeaRoute(int fixes, double startLatitude, double longitude, double step,
                     double hdop = 1.2) {
    QByteArray out;
    for (int i = 0; i < fixes; ++i) {
        // The time is fixed at 10:00 with seconds = ms/1000 and hundredths = ms%1000/10. Fix 3
        // (600 ms) becomes "100000.60" and fix 6 (1200 ms) becomes "100001.20".
        const int ms = i * 200;
        const QByteArray time = "1000" + QByteArray::number(ms / 1000).rightJustified(2, '0') +
                                "." + QByteArray::number(ms % 1000 / 10).rightJustified(2, '0');
        const QByteArray lat = nmeaAngle(startLatitude + i * step, 2);
        const QByteArray lon = nmeaAngle(longitude, 3);
        // GGA gives fix quality 1, 8 satellites, the HDOP, 150 m altitude and 14 m geoid
        // separation. RMC adds an active status, 10 knots and course 0.
        out += nmeaSentence("GPGGA," + time + "," + lat + ",N," + lon + ",E,1,08," +
                            QByteArray::number(hdop, 'f', 1) + ",150.0,M,14.0,M,,");
        out += nmeaSentence("GPRMC," + time + ",A," + lat + ",N," + lon +
                            ",E,10.0,0.0,150524,,,A");
    }
    return out;
}

// A source driven by the test: it delivers what the test emits and reports a settable error.
class DrivenSource : public QGeoPositionInfoSource {
public:
    // The overridden start, stop and request methods only count calls. This lets tests see when
    // the plug-in began streaming, stopped, or asked for a single fix.
    explicit DrivenSource(QObject* parent) : QGeoPositionInfoSource(parent) {}
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override {
        return AllPositioningMethods;
    }
    int minimumUpdateInterval() const override { return 100; }
    Error error() const override { return error_; }
    void startUpdates() override { ++starts; }
    void stopUpdates() override { ++stops; }
    void requestUpdate(int) override { ++requests; }

    // The error is stored before the signal is emitted, so anything that queries error() from a
    // handler sees the new value.
    void fail(Error error) {
        error_ = error;
        emit errorOccurred(error);
    }
    // The fix carries only a coordinate and the current UTC time, with no accuracy attributes.
    void deliver(double latitude, double longitude) {
        emit positionUpdated(QGeoPositionInfo(QGeoCoordinate(latitude, longitude),
                                              QDateTime::currentDateTimeUtc()));
    }

    int starts = 0;
    int stops = 0;
    int requests = 0;

private:
    Error error_ = NoError;
};

// Writes each created source into *made so the test can drive it. With none set, create() returns
// null, modelling a machine with no positioning source. The source is parented to the given
// object, which owns it under Qt's parent rules.
class DrivenFactory : public PositionSourceFactory {
public:
    explicit DrivenFactory(DrivenSource** made, bool none = false) : made_(made), none_(none) {}
    QGeoPositionInfoSource* create(QObject* parent) override {
        if (none_) {
            return nullptr;
        }
        *made_ = new DrivenSource(parent);
        return *made_;
    }

private:
    DrivenSource** made_;
    bool none_;
};

// Collects the events of the positions stream.
struct StreamRecord {
    // positions holds stream events in arrival order, errors holds error events, and done becomes
    // true only if the stream ends.
    QList<QVariantMap> positions;
    QList<runtime::MethodResponse> errors;
    bool done = false;
};

// The lambdas capture the raw record pointer, so the record must outlive the returned
// subscription. Resetting the subscription cancels the stream.
std::unique_ptr<runtime::EventSubscription> listenPositions(runtime::BinaryMessenger* messenger,
                                                           StreamRecord* record,
                                                           const QVariant& arguments = {}) {
    runtime::EventChannel::Listener listener;
    listener.onEvent = [record](const QVariant& event) { record->positions.append(event.toMap()); };
    listener.onError = [record](const runtime::MethodResponse& error) {
        record->errors.append(error);
    };
    listener.onDone = [record] { record->done = true; };
    return runtime::EventChannel(messenger, kPositions).listen(arguments, listener);
}

class NmeaLocationTest : public ::testing::Test {
protected:
    // Writes the route before each test. The QFile closes when SetUp returns, so the plug-in reads
    // a complete file.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("route.nmea"));
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Five fixes going north from 55.75 N 37.61 E, about 111 m apart.
        file.write(nmeaRoute(5, 55.75, 37.61, 0.001));
    }
    // Each test builds its own plug-in, so none has read any of the route before the test starts.
    std::unique_ptr<LocationPlugin> makePlugin() {
        return std::make_unique<LocationPlugin>(&messenger_,
                                                std::make_unique<NmeaRouteSourceFactory>(path_));
    }
    MethodResponse call(const QString& method, const QVariant& arguments = {}) {
        return callMethod(&messenger_, kChannel, method, arguments);
    }

    QTemporaryDir dir_;
    QString path_;
    runtime::LocalMessenger messenger_;
};

TEST_F(NmeaLocationTest, AReplayedRouteAnswersPermissionServiceAndPositions) {
    auto plugin = makePlugin();
    // A replayed route answers whileInUse to both check and request.
    EXPECT_EQ(call("checkPermission").value, QVariant(QStringLiteral("whileInUse")));
    EXPECT_EQ(call("requestPermission").value, QVariant(QStringLiteral("whileInUse")));
    EXPECT_EQ(call("isLocationServiceEnabled").value, QVariant(true));
    // Nothing has been read yet.
    const MethodResponse none = call("getLastKnownPosition");
    ASSERT_TRUE(none.isSuccess());
    EXPECT_FALSE(none.value.isValid());

    const MethodResponse fix = call("getCurrentPosition",
                                    QVariantMap{{"accuracy", "high"}, {"timeLimitMs", 5000}});
    ASSERT_TRUE(fix.isSuccess()) << fix.code.toStdString() << fix.message.toStdString();
    const QVariantMap map = fix.value.toMap();
    EXPECT_NEAR(map.value("latitude").toDouble(), 55.75, 1e-4);
    EXPECT_NEAR(map.value("longitude").toDouble(), 37.61, 1e-4);
    // Qt Positioning's estimate: twice HDOP (1.2) times the range error (5 m).
    EXPECT_NEAR(map.value("accuracy").toDouble(), 12.0, 1e-6);
    // The replayed route marks its fixes as mocked, unlike the driven source further down.
    EXPECT_EQ(map.value("isMocked"), QVariant(true));
    // The timestamp travels as a 64-bit integer.
    EXPECT_EQ(map.value("timestamp").typeId(), QMetaType::LongLong);

    const MethodResponse last = call("getLastKnownPosition");
    ASSERT_TRUE(last.isSuccess());
    // A looser tolerance is used because the stored fix may already be a later one, 0.001 degrees
    // further north.
    EXPECT_NEAR(last.value.toMap().value("latitude").toDouble(), 55.75, 1e-3);
}

TEST_F(NmeaLocationTest, TheStreamDeliversFixesInOrderAndStartsTheRouteOver) {
    auto plugin = makePlugin();
    StreamRecord record;
    // A distance filter of 0 keeps every fix.
    auto subscription = listenPositions(&messenger_, &record, QVariantMap{{"distanceFilter", 0}});
    // Five fixes, then the route again from its start.
    ASSERT_TRUE(spinUntil([&] { return record.positions.size() >= 7; }, 10000))
        << record.positions.size() << " positions";
    QList<double> latitudes;
    for (const QVariantMap& p : record.positions) {
        latitudes.append(p.value("latitude").toDouble());
    }
    // Each of the first five fixes lies strictly north of the one before it.
    for (int i = 1; i < 5; ++i) {
        EXPECT_GT(latitudes[i], latitudes[i - 1]) << i;
    }
    EXPECT_NEAR(latitudes[5], 55.75, 1e-4) << "the route starts over after its last fix";
    EXPECT_FALSE(record.done);
    // Resetting the subscription cancels the stream. Queued events are drained, then a 500 ms
    // quiet window spans two and a half fix intervals, so a live stream would have added fixes.
    subscription.reset();
    const qsizetype seen = record.positions.size();
    testing::drainEvents();
    QElapsedTimer quiet;
    quiet.start();
    // The return value is ignored, because spinUntil serves only as a timed wait that keeps
    // pumping events.
    spinUntil([&] { return quiet.elapsed() > 500; });
    EXPECT_EQ(record.positions.size(), seen) << "nothing arrives after the cancel";
}

TEST_F(NmeaLocationTest, TheDistanceFilterThinsTheStream) {
    auto plugin = makePlugin();
    StreamRecord record;
    // Fixes are about 111 m apart: a 150 m filter keeps every other one.
    auto subscription =
        listenPositions(&messenger_, &record, QVariantMap{{"distanceFilter", 150.0}});
    ASSERT_TRUE(spinUntil([&] { return record.positions.size() >= 3; }, 10000));
    const double first = record.positions[0].value("latitude").toDouble();
    const double second = record.positions[1].value("latitude").toDouble();
    EXPECT_NEAR(first, 55.75, 1e-4);
    // 0.001 degrees of latitude is about 111 m. Fix 1 is dropped because 111 m is under 150, and
    // fix 2 at about 222 m is kept, so the second kept latitude lies 0.002 above the first.
    EXPECT_NEAR(second - first, 0.002, 1e-4);
}

TEST(LocationPluginTest, TheBuiltInRouteIsCompiledInAndSelectedByTheEnvironment) {
    // The built-in route must be readable through QFile before the factory is tried.
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(NmeaRouteSourceFactory::kBuiltInRoute)));
    // SIMULATE is set and NMEA unset so the factory falls back to the built-in route. Both are
    // cleared right after, so other tests see a clean environment.
    qputenv("KORVANTA_LOCATION_SIMULATE", "1");
    qunsetenv("KORVANTA_LOCATION_NMEA");
    auto factory = positionSourceFactoryFromEnvironment();
    qunsetenv("KORVANTA_LOCATION_SIMULATE");
    auto* route = dynamic_cast<NmeaRouteSourceFactory*>(factory.get());
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->filePath(), QString::fromLatin1(NmeaRouteSourceFactory::kBuiltInRoute));

    runtime::LocalMessenger messenger;
    LocationPlugin plugin(&messenger, std::move(factory));
    const MethodResponse fix = callMethod(&messenger, kChannel, "getCurrentPosition");
    ASSERT_TRUE(fix.isSuccess()) << fix.message.toStdString();
    const QVariantMap map = fix.value.toMap();
    // Central Moscow.
    EXPECT_GT(map.value("latitude").toDouble(), 55.74);
    EXPECT_LT(map.value("latitude").toDouble(), 55.78);
    EXPECT_GT(map.value("longitude").toDouble(), 37.59);
    EXPECT_LT(map.value("longitude").toDouble(), 37.64);
    // A positive speed shows the built-in route moves.
    EXPECT_GT(map.value("speed").toDouble(), 0);

    // A missing NMEA file still yields a factory, and a plug-in built on it reports
    // unableToDetermine.
    qputenv("KORVANTA_LOCATION_NMEA", "/nonexistent/route.nmea");
    auto missing = positionSourceFactoryFromEnvironment();
    qunsetenv("KORVANTA_LOCATION_NMEA");
    LocationPlugin broken(&messenger, std::move(missing));
    // Registered on the same messenger: the newer plug-in answers.
    EXPECT_EQ(callMethod(&messenger, kChannel, "checkPermission").value,
              QVariant(QStringLiteral("unableToDetermine")));
}

TEST(LocationPluginTest, WithoutASourceEveryPositionRequestIsRefused) {
    runtime::LocalMessenger messenger;
    DrivenSource* made = nullptr;
    // The factory returns null, so the plug-in has no source at all.
    LocationPlugin plugin(&messenger, std::make_unique<DrivenFactory>(&made, /*none=*/true));
    EXPECT_EQ(callMethod(&messenger, kChannel, "checkPermission").value,
              QVariant(QStringLiteral("unableToDetermine")));
    EXPECT_EQ(callMethod(&messenger, kChannel, "isLocationServiceEnabled").value, QVariant(false));
    EXPECT_EQ(callMethod(&messenger, kChannel, "getCurrentPosition").code,
              QStringLiteral("service-disabled"));
    EXPECT_FALSE(callMethod(&messenger, kChannel, "getLastKnownPosition").value.isValid());
    StreamRecord record;
    auto subscription = listenPositions(&messenger, &record);
    ASSERT_TRUE(spinUntil([&] { return !record.errors.isEmpty(); }));
    // The stream reports the missing source as an error event.
    EXPECT_EQ(record.errors.first().code, QStringLiteral("service-disabled"));
}

TEST(LocationPluginTest, SourceErrorsMapToPermissionServiceAndTimeouts) {
    runtime::LocalMessenger messenger;
    DrivenSource* source = nullptr;
    LocationPlugin plugin(&messenger, std::make_unique<DrivenFactory>(&source));

    // A request with a short limit and a source that stays silent.
    const MethodResponse late =
        callMethod(&messenger, kChannel, "getCurrentPosition", QVariantMap{{"timeLimitMs", 50}});
    EXPECT_EQ(late.code, QStringLiteral("timeout"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->requests, 1);

    // Two requests waiting together are both answered by the next fix.
    auto first = testing::startCall(&messenger, kChannel, "getCurrentPosition");
    auto second = testing::startCall(&messenger, kChannel, "getCurrentPosition");
    // Each waiting call asks the source separately (requests goes from 1 to 3), yet one delivered
    // fix answers both.
    ASSERT_TRUE(spinUntil([&] { return source->requests == 3; }));
    source->deliver(55.0, 37.0);
    EXPECT_EQ(testing::waitForReply(first).value.toMap().value("latitude"), QVariant(55.0));
    // Fixes from the driven source are not marked as mocked.
    EXPECT_EQ(testing::waitForReply(second).value.toMap().value("isMocked"), QVariant(false));

    // A failing source fails the waiting request and reports on the stream without ending it.
    StreamRecord record;
    auto subscription = listenPositions(&messenger, &record);
    ASSERT_TRUE(spinUntil([&] { return source->starts == 1; }));
    auto waiting = testing::startCall(&messenger, kChannel, "getCurrentPosition");
    ASSERT_TRUE(spinUntil([&] { return source->requests == 4; }));
    // An unknown source error fails the waiting call and appears once on the stream. The later fix
    // still arrives and done stays false, so the stream survives the error.
    source->fail(QGeoPositionInfoSource::UnknownSourceError);
    EXPECT_EQ(testing::waitForReply(waiting).code, QStringLiteral("position-unavailable"));
    ASSERT_TRUE(spinUntil([&] { return record.errors.size() == 1; }));
    EXPECT_EQ(record.errors.first().code, QStringLiteral("position-unavailable"));
    source->deliver(56.0, 38.0);
    ASSERT_TRUE(spinUntil([&] { return record.positions.size() == 1; }));
    EXPECT_FALSE(record.done);

    // Access refused by the positioning service: denied for good.
    source->fail(QGeoPositionInfoSource::AccessError);
    EXPECT_EQ(callMethod(&messenger, kChannel, "checkPermission").value,
              QVariant(QStringLiteral("deniedForever")));
    EXPECT_EQ(callMethod(&messenger, kChannel, "getCurrentPosition").code,
              QStringLiteral("permission-denied"));
    // The service switched off.
    source->fail(QGeoPositionInfoSource::ClosedError);
    EXPECT_EQ(callMethod(&messenger, kChannel, "isLocationServiceEnabled").value, QVariant(false));
    EXPECT_EQ(callMethod(&messenger, kChannel, "getCurrentPosition").code,
              QStringLiteral("service-disabled"));

    // Dropping the last subscription makes the plug-in call stopUpdates exactly once.
    subscription.reset();
    ASSERT_TRUE(spinUntil([&] { return source->stops == 1; }));
}

TEST(LocationPluginTest, BadArgumentsAndUnknownMethods) {
    runtime::LocalMessenger messenger;
    DrivenSource* source = nullptr;
    LocationPlugin plugin(&messenger, std::make_unique<DrivenFactory>(&source));
    // Refused cases: non-map arguments, unknown or non-string accuracy, zero or negative limits, a
    // 1e12 ms limit, a string limit and NaN.
    const QVariant cases[] = {
        QStringLiteral("not a map"),
        QVariantMap{{"accuracy", "perfect"}},
        QVariantMap{{"accuracy", 3}},
        QVariantMap{{"timeLimitMs", 0}},
        QVariantMap{{"timeLimitMs", -5}},
        QVariantMap{{"timeLimitMs", 1e12}},
        QVariantMap{{"timeLimitMs", "soon"}},
        QVariantMap{{"timeLimitMs", std::nan("")}},
    };
    for (const QVariant& arguments : cases) {
        EXPECT_EQ(callMethod(&messenger, kChannel, "getCurrentPosition", arguments).code,
                  QStringLiteral("bad-args"))
            << arguments.toString().toStdString();
    }
    // On the stream, bad arguments arrive as a bad-args error event rather than a reply.
    for (const QVariant& arguments :
         {QVariant(QVariantMap{{"distanceFilter", -1}}), QVariant(QVariantMap{{"accuracy", 1}})}) {
        StreamRecord record;
        auto subscription = listenPositions(&messenger, &record, arguments);
        ASSERT_TRUE(spinUntil([&] { return !record.errors.isEmpty(); }));
        EXPECT_EQ(record.errors.first().code, QStringLiteral("bad-args"));
    }
    EXPECT_EQ(callMethod(&messenger, kChannel, "getPlacemarks").kind,
              MethodResponse::Kind::NotImplemented);
}

TEST(LocationPluginTest, SettingsPagesGoThroughTheUrlLauncher) {
    runtime::LocalMessenger messenger;
    DrivenSource* source = nullptr;
    LocationPlugin plugin(&messenger, std::make_unique<DrivenFactory>(&source));
    // No URL launcher on the messenger: nothing can be opened.
    EXPECT_EQ(callMethod(&messenger, kChannel, "openLocationSettings").value, QVariant(false));

    QStringList launched;
    bool answer = true;
    // A fake launcher records the method and the "url" argument, then returns `answer`. The
    // plug-in passes that boolean straight back.
    runtime::MethodChannel(&messenger, QString::fromLatin1(runtime::channels::kUrlLauncher))
        .setMethodCallHandler([&](const runtime::MethodCall& call, runtime::MethodResult result) {
            launched.append(call.method + QLatin1Char(' ') +
                            call.arguments.toMap().value("url").toString());
            result.success(answer);
        });
    EXPECT_EQ(callMethod(&messenger, kChannel, "openLocationSettings").value, QVariant(true));
    answer = false;
    EXPECT_EQ(callMethod(&messenger, kChannel, "openLocationSettings").value, QVariant(false));
    // Both calls sent the same launch request, whatever the launcher answered.
    EXPECT_EQ(launched,
              QStringList(2, QStringLiteral("launch x-apple.systempreferences:com.apple.preference."
                                            "security?Privacy_LocationServices")));
    // Linux desktops have no settings page per application.
    EXPECT_EQ(callMethod(&messenger, kChannel, "openAppSettings").value, QVariant(false));
    // No source was needed for any of this.
    EXPECT_EQ(source, nullptr);
}

TEST(LocationPluginTest, AWaitingRequestIsAnsweredWhenThePluginGoes) {
    runtime::LocalMessenger messenger;
    DrivenSource* source = nullptr;
    auto plugin =
        std::make_unique<LocationPlugin>(&messenger, std::make_unique<DrivenFactory>(&source));
    auto waiting = testing::startCall(&messenger, kChannel, "getCurrentPosition");
    // The source exists only after the first position request reaches it.
    ASSERT_TRUE(spinUntil([&] { return source != nullptr && source->requests == 1; }));
    // Destroying the plug-in answers the waiting call with position-unavailable and removes both
    // channel handlers from the messenger.
    plugin.reset();
    EXPECT_EQ(testing::waitForReply(waiting).code, QStringLiteral("position-unavailable"));
    EXPECT_FALSE(messenger.hasMessageHandler(kChannel));
    EXPECT_FALSE(messenger.hasMessageHandler(kPositions));
}

}  // namespace
}  // namespace korvanta::plugins
