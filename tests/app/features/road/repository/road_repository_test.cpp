// The road repository against a recording server that plays both the backend and the Overpass
// interpreter: the merges (100 m for stores, 80 m for places, strict, names compared lower-cased
// and trimmed), distances and ordering, the procedures' parameters, the tow search's two
// look-ups at once, and a backend failure that leaves no Overpass request behind.
#include "tests/app/shared/repositories/stations/fake_backend.h"

#include "features/road/data/road_repository.h"
#include "platform/core/exception.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace korvanta {
namespace {

using platform::async::waitFor;
using namespace korvanta::testing;
using test::ResponseGate;

// Every sample sits due north of this point on the same longitude, so its distance back to (kLat,
// kLng) is exactly the meters passed to latitudeAt.
constexpr double kLat = 55.75;
constexpr double kLng = 37.62;

// The latitude that lies `meters` north of kLat on kLng, as the repository measures.
double latitudeAt(double meters) {
    // Turns an arc length into degrees on a sphere of radius 6378137 m, where one degree is about
    // 111319.5 m. For example, 100 m gives kLat + 0.000898. Because the longitude stays kLng, the
    // distance the repository computes comes back as the input, so the tests can expect distances
    // to within 1e-6.
    return kLat + meters / 6378137.0 * 180.0 / std::numbers::pi;
}

// Only id, name, position and the same-day flag vary. Every store gets the chain "local" and no
// distance, which is left for the merge to fill in.
PartsStore partsStore(const QString& id, const QString& name, double meters, bool sameDay = false) {
    PartsStore s;
    s.id = id;
    s.chainCode = QStringLiteral("local");
    s.name = name;
    s.latitude = latitudeAt(meters);
    s.longitude = kLng;
    s.deliverySameDay = sameDay;
    return s;
}

// Places default to the "repair" kind, which the tow tests rely on.
RoadsidePoi place(const QString& id, const QString& name, double meters, const QString& kind = "repair") {
    RoadsidePoi p;
    p.id = id;
    p.poiType = kind;
    p.name = name;
    p.latitude = latitudeAt(meters);
    p.longitude = kLng;
    return p;
}

// Keeps the input order, so the order checks below compare whole id lists.
QStringList idsOf(const auto& items) {
    QStringList ids;
    for (const auto& item : items) ids.append(item.id);
    return ids;
}

// ---- merges ------------------------------------------------------------------------------

TEST(RoadMerge, DistancesAndNamesDecideDuplicates) {
    // The first sample always plays the backend's row and the second the OpenStreetMap one.
    // partsKept and placesKept are the expected sizes after each merge.
    struct MergeCase {
        const char* what;
        QString firstName, secondName;
        double firstAt, secondAt;
        int partsKept, placesKept;
    };
    // The names differ only by case and surrounding spaces, so the distance decides. At 90 m a
    // store is a duplicate (under 100 m) but a place is not (over 80 m), giving 1 and 2. The
    // 300/350 case shows that the distance is measured between the two items, not from the origin.
    const MergeCase cases[] = {
        {"same name 60 m apart", "Emex", "emex ", 0, 60, 1, 1},
        {"same name 120 m apart", "Emex", "emex", 0, 120, 2, 2},
        {"same name 90 m apart", "Шиномонтаж", "  ШИНОМОНТАЖ", 0, 90, 1, 2},
        {"same name 50 m apart", "A", "a", 300, 350, 1, 1},
        {"other name 10 m apart", "Emex", "Exist", 0, 10, 2, 2},
        // The thresholds are strict: a hair beyond keeps both, a hair within drops one.
        {"100.000001 m", "x", "x", 0, 100.000001, 2, 2},
        {"99.999999 m", "x", "x", 0, 99.999999, 1, 2},
        {"80.000001 m", "x", "x", 0, 80.000001, 1, 2},
        {"79.999999 m", "x", "x", 0, 79.999999, 1, 1},
    };
    // Each case runs both merges on the same names and positions, so the two thresholds are
    // compared side by side.
    for (const MergeCase& c : cases) {
        const auto stores = RoadRepository::mergePartsStores({partsStore("db", c.firstName, c.firstAt)},
                                                             {partsStore("osm", c.secondName, c.secondAt)}, kLat, kLng);
        EXPECT_EQ(stores.size(), c.partsKept) << c.what;
        // The backend sample is never farther than the other one, so it comes first whether one
        // item or both survive.
        EXPECT_EQ(stores.first().id, "db") << c.what << ": the backend's copy wins";
        const auto places = RoadRepository::mergePoi({place("db", c.firstName, c.firstAt)},
                                                     {place("osm", c.secondName, c.secondAt)}, kLat, kLng);
        EXPECT_EQ(places.size(), c.placesKept) << c.what;
    }
}

// A source that contains duplicates of its own is thinned as well, and the merged list is sorted
// by distance from the given point.
TEST(RoadMerge, DuplicatesInsideOneSourceGoAndTheResultIsNearestFirst) {
    // near (100 m) and near-dup (130 m, "near") are 30 m apart, and mid (400 m) and mid-dup (420
    // m, "MID") are 20 m apart, so one of each pair goes. That leaves distances of 100, 400 and
    // 900.
    const auto stores = RoadRepository::mergePartsStores(
        {partsStore("far", "Far", 900), partsStore("near", "Near", 100), partsStore("near-dup", "near", 130)},
        {partsStore("mid", "Mid", 400), partsStore("mid-dup", "MID", 420)}, kLat, kLng);
    EXPECT_EQ(idsOf(stores), (QStringList{"near", "mid", "far"}));
    // The merge fills distanceMeters, measured from (kLat, kLng), on every store it keeps.
    ASSERT_TRUE(stores[0].distanceMeters);
    EXPECT_NEAR(*stores[0].distanceMeters, 100.0, 1e-6);
    EXPECT_NEAR(*stores[2].distanceMeters, 900.0, 1e-6);
    // Empty inputs give an empty result rather than a failure.
    EXPECT_TRUE(RoadRepository::mergePoi({}, {}, kLat, kLng).isEmpty());
}

// Tow names are matched in Cyrillic and Latin forms in any case, and also inside longer words such
// as "Autotowing".
TEST(RoadMerge, TowNames) {
    for (const char* name : {"Эвакуатор 24", "ЭВАКУАЦИЯ", "Evacuator", "Tow truck", "Autotowing"}) {
        EXPECT_TRUE(RoadRepository::isTowName(QString::fromUtf8(name))) << name;
    }
    for (const char* name : {"Автосервис", "Шиномонтаж", "Repair"}) {
        EXPECT_FALSE(RoadRepository::isTowName(QString::fromUtf8(name))) << name;
    }
}

// ---- against the server ------------------------------------------------------------------

QJsonObject storeRow(const QString& id, const QString& name, double meters, bool sameDay = false) {
    // Mirrors the backend's snake_case columns. Each row is placed north of the origin like the
    // plain samples.
    return {{"id", id}, {"chain_code", "emex"}, {"name", name}, {"latitude", latitudeAt(meters)},
            {"longitude", kLng}, {"delivery_same_day", sameDay}};
}

// A negative reportedDistance leaves the distance_meters column out. The plain look-up test passes
// a value to show that the backend's own distance is kept unchanged.
QJsonObject poiRow(const QString& id, const QString& name, double meters, const QString& kind = "repair",
                   double reportedDistance = -1) {
    QJsonObject row{{"id", id}, {"poi_type", kind}, {"name", name}, {"latitude", latitudeAt(meters)},
                    {"longitude", kLng}};
    if (reportedDistance >= 0) row.insert("distance_meters", reportedDistance);
    return row;
}

// The name always goes into the tags, replacing any name that was given. The repository then
// exposes the element with the id "osm-node-<id>".
QJsonObject osmNode(int id, const QString& name, double meters, QJsonObject tags = {}) {
    tags.insert("name", name);
    return {{"type", "node"}, {"id", id}, {"lat", latitudeAt(meters)}, {"lon", kLng}, {"tags", tags}};
}

// One fake server answers both the backend routes and the Overpass path, so the order in which
// requests arrive across the two can be read from a single request log.
class RoadRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // osmElements is read when each request arrives, so a test may set it after SetUp and
        // before its look-up.
        backend.handlers.insert("/api/interpreter", [this](const RecordedRequest&) {
            return jsonReply(QJsonObject{{"elements", osmElements}});
        });
        backend.start();
        QUrl endpoint = backend.server.baseUrl();
        endpoint.setPath("/api/interpreter");
        // The Overpass client uses its own network manager and the backend client is not involved.
        // The last test relies on this to tear the Overpass side down separately.
        osm = std::make_shared<RoadOsmService>(network.get(), endpoint);
        repository = std::make_unique<RoadRepository>(backend.client.get(), osm);
    }

    QList<RecordedRequest> overpassRequests() const { return backend.requestsTo("/api/interpreter"); }
    // Lists the path of every request the server received, backend and Overpass alike, in arrival
    // order.
    QStringList arrivalOrder() const {
        QStringList paths;
        for (const RecordedRequest& r : backend.server.requests()) paths.append(QString::fromLatin1(r.path()));
        return paths;
    }

    FakeBackend backend;
    // Held in a unique_ptr so that a test can destroy the manager before a held reply is released.
    std::unique_ptr<QNetworkAccessManager> network = std::make_unique<QNetworkAccessManager>();
    std::shared_ptr<RoadOsmService> osm;
    std::unique_ptr<RoadRepository> repository;
    QJsonArray osmElements;
};

TEST_F(RoadRepositoryTest, PartsStoresBackendThenOverpassMergedNearestFirst) {
    // The backend answers 50 m and 500 m rows, deliberately out of distance order.
    backend.onRpc("rpc_nearby_parts_stores", [](const RecordedRequest&) {
        return jsonReply(QJsonArray{storeRow("db-emex", "Emex", 500, true), storeRow("db-near", "Рядом", 50)});
    });
    // Node 1 ("emex ") is 60 m from db-emex and has the same name after trimming and lower-casing,
    // so it is dropped. Node 2 (200 m) and node 3 (1000 m, delivery=yes) are kept.
    osmElements = {osmNode(1, "emex ", 560), osmNode(2, "Автодок", 200, {{"shop", "car_parts"}}),
                   osmNode(3, "Exist", 1000, {{"delivery", "yes"}})};

    const auto stores = waitFor(repository->nearbyPartsStores(kLat, kLng, 40.0));
    // Sorted by distance: 50, 200, 500 and 1000 m.
    EXPECT_EQ(idsOf(stores), (QStringList{"db-near", "osm-node-2", "db-emex", "osm-node-3"}));
    EXPECT_NEAR(*stores[1].distanceMeters, 200.0, 1e-6);
    // For parts stores, Overpass is asked only after the backend has answered.
    EXPECT_EQ(arrivalOrder(), (QStringList{"/rest/v1/rpc/rpc_nearby_parts_stores", "/api/interpreter"}));
    const auto call = backend.rpcCalls("rpc_nearby_parts_stores").first();
    // Exactly these four parameters are sent, and the same-day flag is sent as false when it is
    // not asked for.
    EXPECT_EQ(bodyKeys(call), (QStringList{"p_lat", "p_lng", "p_radius_km", "p_same_day_only"}));
    EXPECT_EQ(bodyObject(call).value("p_radius_km").toDouble(), 40.0);
    EXPECT_FALSE(bodyObject(call).value("p_same_day_only").toBool());

    // Same-day only: OpenStreetMap stores without delivery=yes go too.
    const auto sameDay = waitFor(repository->nearbyPartsStores(kLat, kLng, 40.0, true));
    // The canned backend reply ignores the flag and still returns db-near. Its absence therefore
    // shows that the repository itself drops backend rows that lack same-day delivery.
    EXPECT_EQ(idsOf(sameDay), (QStringList{"db-emex", "osm-node-3"}));
    EXPECT_TRUE(bodyObject(backend.rpcCalls("rpc_nearby_parts_stores").last()).value("p_same_day_only").toBool());
}

TEST_F(RoadRepositoryTest, BackendFailureFailsTheLookUpWithoutAskingOverpass) {
    // A failing parts RPC surfaces as PostgrestException.
    backend.onRpc("rpc_nearby_parts_stores", [](const RecordedRequest&) { return backendError("no"); });
    backend.onRpc("rpc_nearby_roadside_poi", [](const RecordedRequest&) {
        // This row holds only an id, so reading it fails with FormatException instead of producing
        // an empty place.
        return jsonReply(QJsonArray{QJsonObject{{"id", "x"}}});  // a row the reader refuses
    });
    osmElements = {osmNode(1, "Emex", 10)};
    EXPECT_THROW(waitFor(repository->nearbyPartsStores(kLat, kLng, 25)), PostgrestException);
    EXPECT_THROW(waitFor(repository->nearbyPoi(kLat, kLng, 15, {"cafe"}, true)), FormatException);
    // Although osmElements is set, neither failed look-up sent anything to Overpass.
    EXPECT_TRUE(overpassRequests().isEmpty());
}

TEST_F(RoadRepositoryTest, PlacesParametersAndTheOpenStreetMapFlag) {
    // The far row comes first, and each row carries its own reported distance (905.5 and 99.0),
    // which differs from the geometric one.
    backend.onRpc("rpc_nearby_roadside_poi", [](const RecordedRequest&) {
        return jsonReply(QJsonArray{poiRow("db-far", "Кафе", 900, "cafe", 905.5),
                                    poiRow("db-near", "Стоянка", 100, "parking", 99.0)});
    });
    osmElements = {osmNode(7, "кафе", 950, {{"amenity", "cafe"}}), osmNode(8, "Парковка", 300, {{"amenity", "parking"}})};

    // Without the flag: the backend's rows as they came, with their own distances.
    const auto plain = waitFor(repository->nearbyPoi(kLat, kLng, 15, {"cafe", "parking"}, false, QString("m4")));
    // Without the OpenStreetMap flag, the rows keep the backend's order and its reported distances
    // (905.5, not 900).
    EXPECT_EQ(idsOf(plain), (QStringList{"db-far", "db-near"}));
    EXPECT_EQ(plain[0].distanceMeters, 905.5);
    auto call = backend.rpcCalls("rpc_nearby_roadside_poi").last();
    // p_types and p_highway are sent only because kinds and a highway were given.
    EXPECT_EQ(bodyKeys(call), (QStringList{"p_lat", "p_lng", "p_radius_km", "p_types", "p_highway"}));
    EXPECT_EQ(bodyObject(call).value("p_types").toArray(), (QJsonArray{"cafe", "parking"}));
    EXPECT_EQ(bodyObject(call).value("p_highway").toString(), "m4");
    EXPECT_TRUE(overpassRequests().isEmpty());

    // No kinds, an empty highway: neither key is sent, and Overpass is asked nothing.
    const auto none = waitFor(repository->nearbyPoi(kLat, kLng, 15, {}, true, QString()));
    // Even with the flag set, an empty kinds list sends no p_types and makes no Overpass request.
    call = backend.rpcCalls("rpc_nearby_roadside_poi").last();
    EXPECT_EQ(bodyKeys(call), (QStringList{"p_lat", "p_lng", "p_radius_km"}));
    EXPECT_TRUE(overpassRequests().isEmpty());
    // This path still sorts, using distances computed from the coordinates: db-near at 100 m comes
    // before db-far at 900 m.
    EXPECT_EQ(idsOf(none), (QStringList{"db-near", "db-far"})) << "merged with nothing: sorted by distance";

    // With the flag: merged (the OpenStreetMap cafe 50 m from the backend's is dropped), nearest first.
    const auto merged = waitFor(repository->nearbyPoi(kLat, kLng, 15, {"cafe", "parking"}, true));
    // Node 7 ("кафе", 950 m) is 50 m from db-far ("Кафе"), within the 80 m place threshold, so it
    // goes. Node 8 at 300 m stays, giving the order 100, 300, 900.
    EXPECT_EQ(idsOf(merged), (QStringList{"db-near", "osm-node-8", "db-far"}));
    // Across the three look-ups, only the flagged one with kinds reached Overpass.
    ASSERT_EQ(overpassRequests().size(), 1);
    // The kinds asked for end up as amenity tags in the Overpass query.
    EXPECT_TRUE(overpassRequests()[0].body.contains("amenity"));
}

TEST_F(RoadRepositoryTest, TowServicesAskBothSourcesAtOnce) {
    // Each side answers only once the other side's request has arrived: asked one after the
    // other, the first answer would never come and its gate would give up with 504.
    ResponseGate backendAsked;
    ResponseGate overpassAsked;
    // Marks the backend as asked, then holds its reply until the Overpass request has arrived.
    backend.onRpc("rpc_nearby_roadside_poi", [&](const RecordedRequest&) {
        backendAsked.open();
        CannedResponse response = jsonReply(QJsonArray{poiRow("db-service", "Автосервис", 100),
                                                       poiRow("db-tow", "Эвакуатор 24", 700)});
        // A gated reply is held until its gate opens. If the gate never opens, it gives up with
        // 504.
        response.gate = &overpassAsked;
        return response;
    });
    // The mirror image: Overpass marks itself as asked and waits for the backend request.
    backend.handlers.insert("/api/interpreter", [&](const RecordedRequest&) {
        overpassAsked.open();
        CannedResponse response = jsonReply(QJsonObject{{"elements", QJsonArray{}}});
        response.gate = &backendAsked;
        return response;
    });

    const auto tows = waitFor(repository->nearbyTowServices(kLat, kLng, 30));
    // Only db-tow has a tow name. Because a tow service was found, the plain repair place
    // db-service is left out.
    EXPECT_EQ(idsOf(tows), QStringList{"db-tow"});
    // Neither gate expired, which means both requests were in flight at the same time.
    EXPECT_FALSE(backendAsked.hasExpired());
    EXPECT_FALSE(overpassAsked.hasExpired()) << "Overpass was asked only after the backend answered";
    const auto call = backend.rpcCalls("rpc_nearby_roadside_poi").first();
    // The tow look-up asks the backend only for the "repair" kind, with no highway.
    EXPECT_EQ(bodyObject(call).value("p_types").toArray(), QJsonArray{"repair"});
    EXPECT_FALSE(bodyObject(call).contains("p_highway"));
    // The Overpass query for tow services searches car_repair tags.
    EXPECT_TRUE(overpassRequests().first().body.contains("car_repair"));
}

TEST_F(RoadRepositoryTest, TowServicesFallBackToEveryRepairPlace) {
    backend.onRpc("rpc_nearby_roadside_poi", [](const RecordedRequest&) {
        // Neither row has a tow name and osmElements is still empty, so the fall-back returns both
        // rows nearest first, including the "tire" one.
        return jsonReply(QJsonArray{poiRow("far", "Автосервис", 900), poiRow("near", "Шиномонтаж", 100, "tire")});
    });
    EXPECT_EQ(idsOf(waitFor(repository->nearbyTowServices(kLat, kLng, 30))), (QStringList{"near", "far"}));

    // An OpenStreetMap tow service is enough to skip the fall-back.
    osmElements = {osmNode(5, "Tow 24", 400, {{"shop", "car_repair"}})};
    // Node 5's name matches a tow name, so it alone is returned and the backend's repair places
    // are dropped.
    const auto tows = waitFor(repository->nearbyTowServices(kLat, kLng, 30));
    EXPECT_EQ(idsOf(tows), QStringList{"osm-node-5"});
    // Overpass tow services are given the "repair" kind.
    EXPECT_EQ(tows[0].poiType, "repair");
}

TEST_F(RoadRepositoryTest, BackendFailureAbandonsTheOverpassRequestCleanly) {
    // The backend fails only once the Overpass request is in flight; Overpass answers only when
    // the test says so, which is after everything on the client side is gone.
    ResponseGate overpassAsked;
    // Holds the Overpass reply until the test opens the gate explicitly after teardown.
    ResponseGate overpassAnswers;
    // The backend error is held until the Overpass request arrives, so the failure happens while
    // Overpass is still pending.
    backend.onRpc("rpc_nearby_roadside_poi", [&](const RecordedRequest&) {
        CannedResponse response = backendError("down");
        response.gate = &overpassAsked;
        return response;
    });
    backend.handlers.insert("/api/interpreter", [&](const RecordedRequest&) {
        overpassAsked.open();
        CannedResponse response = jsonReply(QJsonObject{{"elements", QJsonArray{osmNode(5, "Tow 24", 400)}}});
        response.gate = &overpassAnswers;
        return response;
    });

    EXPECT_THROW(waitFor(repository->nearbyTowServices(kLat, kLng, 30)), PostgrestException);
    EXPECT_FALSE(overpassAsked.hasExpired()) << "the Overpass request had not started";
    // The tow look-up sent exactly one Overpass request before failing.
    EXPECT_EQ(overpassRequests().size(), 1);
    EXPECT_FALSE(overpassAnswers.hasExpired()) << "the failure waited for Overpass";
    // The failure abandons the Overpass request: its connection closes while the repository lives.
    EXPECT_TRUE(QTest::qWaitFor([&] { return overpassAnswers.openHeldConnections() == 0; }, 10000))
        << "the Overpass request was left running";

    // Everything the abandoned request could reach goes; its late answer then finds no one.
    repository.reset();
    // Teardown order: repository, then the Overpass service, then the network manager that owns
    // the connection.
    osm.reset();
    network.reset();
    // Releasing the held reply now writes into a connection that is already closed, so the server
    // counts it as dropped.
    overpassAnswers.open();
    // Runs posted events so that any late callback would fire before the counts are read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(overpassAnswers.delivered(), 0) << "the late Overpass answer reached the client";
    EXPECT_EQ(overpassAnswers.dropped(), 1);
}

}  // namespace
}  // namespace korvanta
