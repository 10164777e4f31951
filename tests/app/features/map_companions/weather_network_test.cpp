// Weather and place search over HTTP against a local recording server: the exact requests, a
// reply's Date header, a bounding box, a server that never answers (the time-out ends the
// request), an oversized reply, and the map's weather and place-search state on top of them.
#include "tests/support/event_wait.h"
#include "tests/support/recording_server.h"

#include "features/map/data/weather_service.h"
#include "features/map/presentation/state/map_weather_search_state.h"
#include "platform/async/wait_for.h"
#include "platform/i18n/translator.h"
#include "shared/data/russian_cities.h"
#include "shared/providers/app_settings_providers.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using test::CannedResponse;
using test::RecordingServer;

// The weather and place-search links both point at the local server, so every request lands there
// and can be inspected. The translator is set as current for the test and cleared in TearDown.
class WeatherNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        links.weatherUrl = server.baseUrl();
        links.nominatimUrl = server.baseUrl();
        translator.initialize();
        platform::i18n::Translator::setCurrent(&translator);
    }
    void TearDown() override { platform::i18n::Translator::setCurrent(nullptr); }

    // Each call builds a fresh service on the shared network manager and links, with default
    // limits unless a test passes tighter ones.
    MapWeatherService service(MapHttpLimits limits = {}) { return MapWeatherService(&network, links, limits); }

    RecordingServer server;
    QNetworkAccessManager network;
    MapServiceLinks links = MapServiceLinks::defaults();
    platform::i18n::Translator translator;
};

TEST_F(WeatherNetworkTest, WeatherRequestAndReplyWithDateHeader) {
    CannedResponse reply = CannedResponse::json(
        200, R"({"current":{"temperature_2m":12.6,"is_day":1,"weather_code":3},"utc_offset_seconds":10800})");
    // The Date header is the only source of serverUtc, so it is added to the canned reply by hand.
    reply.headers.append(std::pair<QByteArray, QByteArray>("Date", "Sun, 06 Nov 1994 08:49:37 GMT"));
    server.enqueue(reply);
    auto weather = service();
    const auto reading = waitFor(weather.currentWeather(55.7558, 37.6173));
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->temperature, 12.6);
    EXPECT_EQ(reading->code, 3);
    EXPECT_EQ(reading->serverUtc, DateTime::utc(1994, 11, 6, 8, 49, 37));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path(), "/v1/forecast");
    // Coordinates appear exactly as passed, followed by the fixed current-field list and
    // timezone=auto.
    EXPECT_EQ(server.requests()[0].rawQuery(),
              "latitude=55.7558&longitude=37.6173&current=temperature_2m,is_day,weather_code&timezone=auto");
}

TEST_F(WeatherNetworkTest, PlaceSearchEncodesTheTextAndReadsTheBox) {
    server.enqueue(CannedResponse::json(
        200, R"([{"lat":"55.5","lon":"38.0","class":"place","type":"town","boundingbox":["55.0","56.0","37.0","39.0"]}])"));
    auto search = service();
    // The surrounding blanks are trimmed before sending, as the decoded query shows.
    const auto place = waitFor(search.searchPlace(QStringLiteral("  Rock & Roll + Café  ")));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->type, "town");
    // A town result jumps to zoom 11, as in the place-jump table.
    EXPECT_EQ(placeJumpFor(*place).zoom, 11);
    const auto& request = server.requests().at(0);
    EXPECT_EQ(request.path(), "/search");
    EXPECT_EQ(request.header("User-Agent"), "Korvanta/1.0");
    const QUrlQuery query(QString::fromLatin1(request.rawQuery()));
    EXPECT_EQ(query.queryItemValue("q", QUrl::FullyDecoded), "Rock & Roll + Café");
    EXPECT_EQ(query.queryItemValue("format"), "json");
    EXPECT_EQ(query.queryItemValue("limit"), "1");
    EXPECT_EQ(query.queryItemValue("accept-language"), "ru");
    // The encoded "&" and "+" prove they were escaped and not taken as a separator or a space.
    EXPECT_TRUE(request.rawQuery().contains("%26")) << request.rawQuery().toStdString();
    EXPECT_TRUE(request.rawQuery().contains("%2B")) << request.rawQuery().toStdString();
}

TEST_F(WeatherNetworkTest, HangingServerTimesOutAndOversizedRepliesAreRefused) {
    CannedResponse hanging = CannedResponse::json(200, "{}");
    // The reply is held for 60 s while the total limit is 200 ms, so only the time-out can end the
    // wait, and it must end in an exception.
    hanging.delayMs = 60000;
    server.enqueue(hanging);
    MapHttpLimits limits;
    limits.total = std::chrono::milliseconds(200);
    auto slow = service(limits);
    EXPECT_ANY_THROW(waitFor(slow.currentWeather(1, 2)));

    // A reply of over 5000 bytes against a 1000-byte cap is refused instead of parsed.
    server.enqueue(CannedResponse::json(200, "[" + QByteArray(5000, ' ') + "]"));
    MapHttpLimits small;
    small.maxReplyBytes = 1000;
    auto capped = service(small);
    EXPECT_ANY_THROW(waitFor(capped.searchPlace(QStringLiteral("Moscow"))));

    // Unparsable place results throw here, as parsePlaces does.
    server.enqueue(CannedResponse::json(200, "not json"));
    auto plain = service();
    EXPECT_ANY_THROW(waitFor(plain.searchPlace(QStringLiteral("Moscow"))));
    // An HTTP 500 with no body also ends in an exception, not in an empty reading.
    server.enqueue(CannedResponse::empty(500));
    EXPECT_ANY_THROW(waitFor(plain.currentWeather(1, 2)));
}

// Counts requests and answers a fixed reading.
class CountingWeather : public MapWeatherService {
public:
    CountingWeather() = default;
    // The requested latitude comes back as the temperature, and the count rises before the failure
    // check, so failed requests are counted too.
    Task<std::optional<WeatherReading>> currentWeather(double latitude, double) override {
        ++requests;
        if (fail) throw Exception(QStringLiteral("offline"));
        WeatherReading r;
        r.temperature = latitude;
        r.isDay = false;
        co_return r;
    }
    // "nowhere" gives no result and "broken" throws. Anything else gives an administrative area at
    // 56, 44, which jumps to zoom 5 with 8 degrees of padding, giving bounds 48, 36, 64, 52.
    Task<std::optional<PlaceSearchResult>> searchPlace(QString text, QString) override {
        if (text == u"nowhere") co_return std::nullopt;
        if (text == u"broken") throw FormatException(QStringLiteral("bad"));
        co_return PlaceSearchResult{56, 44, QStringLiteral("boundary"), QStringLiteral("administrative"), std::nullopt};
    }
    int requests = 0;
    bool fail = false;
};

TEST_F(WeatherNetworkTest, WeatherRefreshDistanceRuleAndPlaceJumps) {
    auto fake = std::make_shared<CountingWeather>();
    // The fake replaces the weather service provider, so the state talks only to it.
    ProviderContainer container({mapWeatherServiceProvider.overrideWithValue(std::shared_ptr<MapWeatherService>(fake))});
    MapWeatherSearchState state(container);
    QStringList notices;
    QList<double> zooms;
    QObject::connect(&state, &MapWeatherSearchState::noticeRequested, [&](const QString& t) { notices.append(t); });
    QObject::connect(&state, &MapWeatherSearchState::cameraMoveRequested, [&](double, double, double z) { zooms.append(z); });

    // Before any reading, the chip shows the fallback symbol and "--".
    EXPECT_EQ(state.weatherChipText(), QStringLiteral("\U0001F321\uFE0F --°C"));
    fake->fail = true;
    state.refreshWeatherFor(55, 37);
    QTest::qWait(1);
    // A failed refresh leaves weatherPoint unset.
    EXPECT_FALSE(state.weatherPoint.has_value()) << "a failure keeps the last reading";
    fake->fail = false;
    state.refreshWeatherFor(55, 37);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.weatherPoint.has_value(); }, korvanta::test::kEventWaitMs));
    EXPECT_FALSE(state.weatherIsDay);
    const int afterFirst = fake->requests;
    const double km = 1.0 / 111.195;  // degrees of latitude per km on the 12742 km sphere
    // Just under 10 km from the last point, no request is made.
    state.refreshWeatherFor(55 + 9.9 * km, 37);
    EXPECT_EQ(fake->requests, afterFirst);
    // Just past 10 km, a new request is made.
    state.refreshWeatherFor(55 + 10.01 * km, 37);
    EXPECT_EQ(fake->requests, afterFirst + 1);
    // The force flag requests again whatever the distance.
    state.refreshWeatherFor(55, 37, true);
    EXPECT_EQ(fake->requests, afterFirst + 2);

    // Blank text starts no search.
    state.geocodeAndNavigate(QStringLiteral("   "));
    EXPECT_FALSE(state.isSearching);
    state.geocodeAndNavigate(QStringLiteral("nowhere"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isSearching; }, korvanta::test::kEventWaitMs));
    state.geocodeAndNavigate(QStringLiteral("broken"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isSearching; }, korvanta::test::kEventWaitMs));
    // No result and a failure both give the same not-found notice.
    EXPECT_EQ(notices, QStringList(2, platform::i18n::tr(QStringLiteral("map.location_not_found"))));
    EXPECT_TRUE(zooms.isEmpty()) << "the camera stays";
    state.geocodeAndNavigate(QStringLiteral("Russia"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isSearching; }, korvanta::test::kEventWaitMs));
    // "Russia" gets the fake's administrative result: zoom 5 and bounds of 56 and 44 each padded
    // by 8 degrees.
    EXPECT_EQ(zooms, QList<double>{5});
    EXPECT_EQ(container.read(mapViewportBoundsProvider), (MapViewportBounds{48, 36, 64, 52}));
}

}  // namespace
}  // namespace korvanta
