// The Overpass client: the exact query texts, the request it sends, reading a recorded reply
// with odd elements, every failure answered with an empty list, the deadlines, and that a
// cancelled look-up leaves no request behind.
#include "features/road/data/road_osm_service.h"
#include "platform/async/sleep.h"
#include "platform/async/task_scope.h"
#include "platform/async/wait_for.h"
#include "platform/log/log_capture.h"
#include "tests/support/fake_network.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace korvanta {
namespace {

using platform::async::waitFor;
using platform::log::LogCapture;
using testing::FakeNetwork;

// A missing file is reported as a test failure, and the empty byte array it yields is still
// returned.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(ROAD_FIXTURES_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Builds one Overpass clause: nwr matches nodes, ways and relations carrying key=value within
// `around` (meters, then latitude and longitude).
QString statement(const char* key, const char* value, const char* around) {
    return QStringLiteral("nwr[\"%1\"=\"%2\"](around:%3);").arg(key, value, around);
}

// Header with a 15 s server timeout, the clauses joined with no separator, and "out center" so
// that ways also report a centre point.
QString query(const QStringList& statements) {
    return "[out:json][timeout:15];(\n" + statements.join(QString()) + ");out center;";
}

TEST(RoadOsmQueryTest, ExactTexts) {
    // A single known kind maps to its tag, and the radius of 15 km is written as 15000 m.
    EXPECT_EQ(RoadOsmService::nearbyQuery(55.7558, 37.6173, 15, {.types = QStringList{"parking"}}),
              "[out:json][timeout:15];(\n"
              "nwr[\"amenity\"=\"parking\"](around:15000,55.7558,37.6173););out center;");

    const char* at = "15000,55.7558,37.6173";
    // Parts stores always ask for the same three shop tags, in this order.
    EXPECT_EQ(RoadOsmService::partsStoresQuery(55.7558, 37.6173, 15),
              query({statement("shop", "car_parts", at), statement("shop", "tyres", at),
                     statement("shop", "car_repair", at)}));

    // No kinds given: the default list, ten statements in table order.
    EXPECT_EQ(RoadOsmService::nearbyQuery(55.7558, 37.6173, 15, {}),
              query({statement("amenity", "parking", at), statement("amenity", "cafe", at),
                     statement("amenity", "fast_food", at), statement("amenity", "restaurant", at),
                     statement("tourism", "camp_site", at), statement("tourism", "caravan_site", at),
                     statement("shop", "car_repair", at), statement("craft", "car_repair", at),
                     statement("shop", "tyres", at), statement("shop", "tires", at),
                     statement("amenity", "car_wash", at)}));

    // Tow services ignore the kinds; unknown kinds add nothing; a kind given twice asks twice.
    const QString tow = query({statement("shop", "car_repair", at), statement("craft", "car_repair", at)});
    // Tow services search car_repair under both the shop and the craft key.
    EXPECT_EQ(RoadOsmService::nearbyQuery(55.7558, 37.6173, 15, {.towOnly = true}), tow);
    // With towOnly set, any given kinds are ignored.
    EXPECT_EQ(RoadOsmService::nearbyQuery(55.7558, 37.6173, 15,
                                          {.towOnly = true, .types = QStringList{"parking"}}),
              tow);
    // Kinds are not de-duplicated, and unknown ones such as "dps" contribute no clause.
    EXPECT_EQ(RoadOsmService::nearbyQuery(55.7558, 37.6173, 15,
                                          {.types = QStringList{"car_wash", "dps", "car_wash"}}),
              query({statement("amenity", "car_wash", at), statement("amenity", "car_wash", at)}));
    // When no kind is known, the query text is empty. An explicitly empty list behaves the same
    // way, unlike omitting types, which selects the default list.
    EXPECT_TRUE(RoadOsmService::nearbyQuery(1, 2, 3, {.types = QStringList{"dps"}}).isEmpty());
    EXPECT_TRUE(RoadOsmService::nearbyQuery(1, 2, 3, {.types = QStringList{}}).isEmpty());
}

TEST(RoadOsmQueryTest, RadiusAndCoordinateText) {
    struct Case {
        double lat, lng, radiusKm;
        const char* around;
    };
    // Radii are converted to meters, rounded to the nearest meter and clamped between 500 and
    // 50000 (0.2 km and -3 km both give 500, and 80 km gives 50000). Coordinates are printed at
    // full precision with at least one decimal and no exponent: 55 becomes "55.0" and 1e-7 becomes
    // "0.0000001".
    const Case cases[] = {
        {55.7558, 37.6173, 0.2, "500,55.7558,37.6173"},
        {55.7558, 37.6173, 80, "50000,55.7558,37.6173"},
        {55.7558, 37.6173, -3, "500,55.7558,37.6173"},
        {55.7558, 37.6173, 0.5125, "513,55.7558,37.6173"},  // 512.5 m rounds up
        {55.7558, 37.6173, 0.5124, "512,55.7558,37.6173"},
        {55, 37, 1, "1000,55.0,37.0"},
        {-0.5, -179.25, 1, "1000,-0.5,-179.25"},
        {0.1 + 0.2, 1e-7, 1, "1000,0.30000000000000004,0.0000001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoadOsmService::nearbyQuery(c.lat, c.lng, c.radiusKm, {.types = QStringList{"parking"}}),
                  query({statement("amenity", "parking", c.around)}))
            << c.around;
    }
}

// FakeNetwork records every request and reply. Its `answer`, when set, is the canned body and
// status that each request receives.
class RoadOsmServiceTest : public ::testing::Test {
protected:
    FakeNetwork network;
    RoadOsmService service{&network, QUrl("https://overpass.test/api/interpreter")};
};

TEST_F(RoadOsmServiceTest, SendsThePlainTextQuery) {
    // A 200 reply with no elements.
    network.answer = {{QByteArray(R"({"elements":[]})"), 200}};
    EXPECT_TRUE(waitFor(service.fetchPartsStores(55.7558, 37.6173, 15)).isEmpty());
    ASSERT_EQ(network.requests.size(), 1);
    const auto& sent = network.requests.first();
    EXPECT_EQ(sent.operation, QNetworkAccessManager::PostOperation);
    EXPECT_EQ(sent.request.url(), QUrl("https://overpass.test/api/interpreter"));
    EXPECT_EQ(sent.request.header(QNetworkRequest::ContentTypeHeader).toString(), "text/plain");
    // Content-Type is the only header set on the request.
    EXPECT_EQ(sent.request.rawHeaderList(), QList<QByteArray>{"Content-Type"});
    EXPECT_EQ(QString::fromUtf8(sent.body), RoadOsmService::partsStoresQuery(55.7558, 37.6173, 15));

    // Nothing Overpass knows was asked for: no request at all.
    EXPECT_TRUE(waitFor(service.fetchNearby(1, 2, 3, {.types = QStringList{"dps"}})).isEmpty());
    // An empty query is never posted, so the request count stays at one.
    EXPECT_EQ(network.requests.size(), 1);
}

TEST_F(RoadOsmServiceTest, ReadsPartsStoresFromARecordedReply) {
    network.answer = {{fixture("overpass_reply.json"), 200}};
    const QList<PartsStore> stores = waitFor(service.fetchPartsStores(55.75, 37.62, 10));

    QStringList ids, chains;
    for (const PartsStore& store : stores) {
        ids << store.id;
        chains << store.chainCode;
        // Every OpenStreetMap store gets a rating of 4.0 and no distance. Distances are left for
        // the repository's merge to fill in.
        EXPECT_DOUBLE_EQ(store.rating, 4.0);
        EXPECT_FALSE(store.distanceMeters);
    }
    // Ids take the form "osm-<element type>-<id>", in the order of the reply.
    EXPECT_EQ(ids, QStringList({"osm-node-123456", "osm-way-987654321", "osm-node-777",
                                "osm-node-780", "osm-node-781", "osm-node-782", "osm-node-783",
                                "osm-node-784", "osm-node-785"}));
    // Stores whose chain is not recognised get "local".
    EXPECT_EQ(chains, QStringList({"exist", "auto49", "local", "local", "local", "local", "local",
                                   "emex", "local"}));

    const PartsStore& exist = stores[0];
    // The fixture's name has surrounding spaces, which are trimmed.
    EXPECT_EQ(exist.name, "Exist Автодок");  // trimmed
    EXPECT_EQ(exist.address, "Тверская улица, 12");
    EXPECT_TRUE(exist.deliverySameDay);
    EXPECT_EQ(exist.phone, "+7 495 000-00-01");
    EXPECT_EQ(exist.website, "https://exist.example");
    EXPECT_EQ(exist.hoursText, "Mo-Su 09:00-21:00");

    // A way has no coordinates of its own, so its position is read from its centre.
    const PartsStore& way = stores[1];  // a way: its position is its centre
    EXPECT_DOUBLE_EQ(way.latitude, 55.7702);
    EXPECT_DOUBLE_EQ(way.longitude, 37.6301);
    EXPECT_EQ(way.address, "Садовая улица");
    EXPECT_EQ(way.phone, "+7 495 000-00-02");
    EXPECT_EQ(way.website, "https://auto49.example");
    EXPECT_FALSE(way.deliverySameDay);
    EXPECT_FALSE(way.hoursText);

    // When only one coordinate is present on the element, the other one is taken from the centre.
    const PartsStore& mixed = stores[2];  // own latitude, longitude from the centre
    EXPECT_DOUBLE_EQ(mixed.latitude, 55.71);
    EXPECT_DOUBLE_EQ(mixed.longitude, 37.71);
    EXPECT_EQ(mixed.address, "Москва, Ленинский проспект, 5");

    EXPECT_FALSE(stores[3].address);  // a house number alone, no full address
    EXPECT_FALSE(stores[3].phone);    // contact:mobile is not a store's phone
    // Same-day delivery is set only by a delivery tag equal to the text "yes".
    EXPECT_FALSE(stores[6].deliverySameDay);  // "delivery": 1 is not "yes"
}

TEST_F(RoadOsmServiceTest, ReadsRoadsidePlacesAndTowServices) {
    network.answer = {{fixture("overpass_reply.json"), 200}};
    // Without options, the default list of kinds is used.
    const QList<RoadsidePoi> places = waitFor(service.fetchNearby(55.75, 37.62, 10));
    QStringList kinds;
    for (const RoadsidePoi& place : places) kinds << place.poiType;
    // Tags are mapped to the app's own kinds: tyre shops and repair shops both become "repair",
    // and camp sites become "camping".
    EXPECT_EQ(kinds, QStringList({"repair", "parking", "repair", "repair", "repair", "repair",
                                  "cafe", "camping", "car_wash"}));
    // For places, contact:phone is preferred over contact:mobile, whereas stores ignore
    // contact:mobile entirely.
    EXPECT_EQ(places[1].phone, "+7 495 000-00-02");  // contact:phone before contact:mobile
    const RoadsidePoi& evac = places[3];
    EXPECT_EQ(evac.name, "ЭВАКУАТОР 24");
    EXPECT_EQ(evac.phone, "+7 900 000-00-04");
    EXPECT_EQ(evac.description, "Круглосуточно");
    EXPECT_EQ(evac.instagram, "evac24");
    EXPECT_EQ(evac.vk, "vk.com/evac24");
    EXPECT_EQ(evac.telegram, "@evac24");
    EXPECT_FALSE(evac.highway);

    // Same reply, but keeping tow services only.
    const QList<RoadsidePoi> tow = waitFor(service.fetchNearby(55.75, 37.62, 10, {.towOnly = true}));
    QStringList names;
    for (const RoadsidePoi& place : tow) {
        names << place.name;
        // Every tow result is given the "repair" kind.
        EXPECT_EQ(place.poiType, "repair");
    }
    // By name (Cyrillic upper case included, "tow" inside a longer word too) or by the
    // recovery tag; a plain repair shop and a numeric recovery tag do not count.
    EXPECT_EQ(names, QStringList({"ЭВАКУАТОР 24", "Автосервис на трассе", "Autotowers Grill"}));
}

TEST_F(RoadOsmServiceTest, EveryFailureAnswersAnEmptyListAndIsLogged) {
    struct Case {
        const char* what;
        QByteArray body;
        int status;
        bool logged;
    };
    // A non-200 status fails even with a valid body, including 304. One malformed element discards
    // the whole reply, not just that element. A missing or non-list elements field, or an empty
    // body, also answers empty but is not logged.
    const Case cases[] = {
        {"server error", R"({"elements":[{"type":"node","id":1,"lat":1,"lon":2,"tags":{"name":"A"}}]})", 500, true},
        {"not modified", "{}", 304, true},
        {"not JSON", "<html>busy</html>", 200, true},
        {"a JSON array", "[1,2]", 200, true},
        {"a tag that is not text", R"({"elements":[{"type":"node","id":1,"lat":1,"lon":2,"tags":{"name":"A"}},
                                      {"type":"node","id":2,"lat":1,"lon":2,"tags":{"name":"B","phone":12345}}]})",
         200, true},
        {"a name that is not text", R"({"elements":[{"type":"node","id":1,"lat":1,"lon":2,"tags":{"name":7}}]})", 200, true},
        {"a latitude that is not a number", R"({"elements":[{"type":"node","id":1,"lat":"1","lon":2,"tags":{"name":"A"}}]})", 200, true},
        {"no elements", R"({"remark":"runtime error"})", 200, false},
        {"elements not a list", R"({"elements":{"a":1}})", 200, false},
        {"an empty body", "", 200, false},
    };
    // A fresh log capture per case keeps each case's log checks separate.
    for (const Case& c : cases) {
        LogCapture log;
        network.answer = {{c.body, c.status}};
        // Both look-ups read the same canned reply, and each logs under its own message.
        EXPECT_TRUE(waitFor(service.fetchNearby(1, 2, 3)).isEmpty()) << c.what;
        EXPECT_TRUE(waitFor(service.fetchPartsStores(1, 2, 3)).isEmpty()) << c.what;
        EXPECT_EQ(log.contains("Overpass roadside places look-up failed"), c.logged) << c.what;
        EXPECT_EQ(log.contains("Overpass parts stores look-up failed"), c.logged) << c.what;
    }

    LogCapture log;
    // With no canned answer, the request stays pending until the test fails it by hand.
    network.answer.reset();
    auto failing = service.fetchNearby(1, 2, 3);
    platform::async::TaskScope scope;
    // Pre-filled with one item, so an empty list afterwards shows that the failure's answer
    // overwrote it.
    QList<RoadsidePoi> answer{RoadsidePoi{}};
    // Launching the look-up issues the request, which network.last() then reaches.
    scope.launch([](Task<QList<RoadsidePoi>> task, QList<RoadsidePoi>* out) -> Task<void> {
        *out = co_await std::move(task);
    }(std::move(failing), &answer));
    ASSERT_NE(network.last(), nullptr);
    // A transport failure also answers empty, and its error text ("host not found") ends up in the
    // log.
    network.last()->fail();
    // Polls until every task in the scope has finished.
    waitFor([](platform::async::TaskScope* s) -> Task<void> {
        while (s->activeCount() > 0) co_await platform::async::sleepFor(1ms);
    }(&scope));
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_TRUE(log.contains("host not found"));

    // A position that is not a number never reaches the network.
    const qsizetype sent = network.requests.size();
    // A NaN latitude answers empty without sending any request.
    EXPECT_TRUE(waitFor(service.fetchPartsStores(qQNaN(), 2, 3)).isEmpty());
    EXPECT_EQ(network.requests.size(), sent);
}

TEST_F(RoadOsmServiceTest, DeadlinesAbortTheRequest) {
    // With no canned answer the request hangs, so the 60 ms total deadline aborts it while the 5 s
    // deadlines are still running.
    RoadOsmService quick(&network, RoadOsmService::defaultEndpoint(),
                         {.connect = 5000ms, .send = 5000ms, .receive = 5000ms, .total = 60ms});
    {
        LogCapture log;
        EXPECT_TRUE(waitFor(quick.fetchNearby(1, 2, 3)).isEmpty());
        ASSERT_NE(network.last(), nullptr);
        EXPECT_TRUE(network.last()->wasAborted());
        EXPECT_TRUE(log.contains("TimeoutException: Overpass timeout"));
    }
    // Here only the 40 ms connect deadline can fire.
    RoadOsmService connecting(&network, RoadOsmService::defaultEndpoint(),
                              {.connect = 40ms, .send = 5000ms, .receive = 5000ms, .total = 5000ms});
    {
        LogCapture log;
        EXPECT_TRUE(waitFor(connecting.fetchNearby(1, 2, 3)).isEmpty());
        EXPECT_TRUE(network.last()->wasAborted());
        EXPECT_TRUE(log.contains("Overpass connect timeout"));
    }
    {
        // Once the request has gone out, the connect and send deadlines no longer apply.
        platform::async::TaskScope scope;
        QList<PartsStore> answer;
        // Run in a scope so that the test can act on the pending reply before the look-up ends.
        scope.launch([](Task<QList<PartsStore>> task, QList<PartsStore>* out) -> Task<void> {
            *out = co_await std::move(task);
        }(connecting.fetchPartsStores(1, 2, 3), &answer));
        auto* reply = network.last();
        ASSERT_NE(reply, nullptr);
        // Marking the request as sent leaves only the receive and total deadlines (5 s each), so
        // 120 ms later the 40 ms connect deadline has not aborted it.
        reply->markSent();
        waitFor([]() -> Task<void> { co_await platform::async::sleepFor(120ms); }());
        ASSERT_FALSE(reply->wasAborted());
        // A single element named "Emex" is read with the chain code "emex".
        reply->respond(R"({"elements":[{"type":"node","id":9,"lat":1,"lon":2,"tags":{"name":"Emex"}}]})");
        waitFor([](platform::async::TaskScope* s) -> Task<void> {
            while (s->activeCount() > 0) co_await platform::async::sleepFor(1ms);
        }(&scope));
        ASSERT_EQ(answer.size(), 1);
        EXPECT_EQ(answer.first().chainCode, "emex");
    }
}

TEST_F(RoadOsmServiceTest, CancelledLookUpAbortsItsRequestAndNeverCallsBack) {
    bool resumed = false;
    {
        platform::async::TaskScope scope;
        // The scope owns the look-up, so leaving the block destroys it.
        scope.launch([](Task<QList<RoadsidePoi>> task, bool* done) -> Task<void> {
            co_await std::move(task);
            *done = true;
        }(service.fetchNearby(1, 2, 3), &resumed));
        // The request is issued as soon as the look-up is launched.
        ASSERT_EQ(network.replies.size(), 1);
        EXPECT_FALSE(network.last()->wasAborted());
    }  // the owner goes away with the look-up still waiting
    ASSERT_NE(network.last(), nullptr);
    // Destroying the scope aborted the pending request.
    EXPECT_TRUE(network.last()->wasAborted());
    // A reply that arrives after the abort must not resume the destroyed coroutine, and the 50 ms
    // wait gives it the chance to try.
    network.last()->respond(R"({"elements":[]})");
    waitFor([]() -> Task<void> { co_await platform::async::sleepFor(50ms); }());
    EXPECT_FALSE(resumed);
}

TEST(RoadOsmServiceLifetimeTest, ServiceDestroyedWhileALookUpWaits) {
    FakeNetwork network;
    // The network outlives the service in this test.
    auto service = std::make_unique<RoadOsmService>(&network);
    platform::async::TaskScope scope;
    QList<RoadsidePoi> answer;
    bool done = false;
    scope.launch([](Task<QList<RoadsidePoi>> task, QList<RoadsidePoi>* out, bool* flag) -> Task<void> {
        *out = co_await std::move(task);
        *flag = true;
    }(service->fetchNearby(1, 2, 3, {.towOnly = true}), &answer, &done));
    // The service is destroyed while its request is still pending. The look-up still completes
    // from the reply, so it does not depend on the service object.
    service.reset();
    ASSERT_NE(network.last(), nullptr);
    // "Tow" matches a tow name, so the element survives the tow-only filter.
    network.last()->respond(R"({"elements":[{"type":"node","id":3,"lat":1,"lon":2,"tags":{"name":"Tow"}}]})");
    waitFor([](bool* flag) -> Task<void> {
        while (!*flag) co_await platform::async::sleepFor(1ms);
    }(&done));
    ASSERT_EQ(answer.size(), 1);
    EXPECT_EQ(answer.first().id, "osm-node-3");
}

TEST(RoadOsmServiceLifetimeTest, NetworkManagerGoneAnswersEmpty) {
    auto network = std::make_unique<FakeNetwork>();
    RoadOsmService service(network.get());
    platform::async::TaskScope scope;
    // Pre-filled, so an empty result shows that the look-up answered.
    QList<PartsStore> answer{PartsStore{}};
    bool done = false;
    scope.launch([](Task<QList<PartsStore>> task, QList<PartsStore>* out, bool* flag) -> Task<void> {
        *out = co_await std::move(task);
        *flag = true;
    }(service.fetchPartsStores(1, 2, 3), &answer, &done));
    // Destroying the manager also destroys its pending reply. The look-up answers empty, and later
    // look-ups find no manager and answer empty too.
    network.reset();  // takes its pending reply with it
    waitFor([](bool* flag) -> Task<void> {
        while (!*flag) co_await platform::async::sleepFor(1ms);
    }(&done));
    EXPECT_TRUE(answer.isEmpty());
    // Later look-ups find no manager and still answer.
    EXPECT_TRUE(waitFor(service.fetchNearby(1, 2, 3)).isEmpty());
}

}  // namespace
}  // namespace korvanta
