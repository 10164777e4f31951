// The road look-ups and the trusted contacts against the running local backend (label
// "backend"): parts stores and roadside places near Moscow, the same-day filter, a corridor,
// tow services, and trusted contacts saved and read back. OpenStreetMap is unreachable here,
// which must only leave its share out. Skipped unless KORVANTA_BACKEND_ENV names the env file
// that backend/scripts/start.sh writes.
#include "tests/support/local_backend.h"

#include "features/auth/data/auth_repository.h"
#include "features/road/data/road_repository.h"
#include "platform/async/wait_for.h"
#include "platform/supabase/supabase_client.h"
#include "shared/repositories/app_permissions_repository.h"
#include "shared/services/app_permissions_service.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace korvanta::testing;

// The repository talks to the local backend through the base fixture's client, while its
// OpenStreetMap service points at an address that refuses connections, so every result these tests
// see comes from the backend's own data.
class RoadBackendTest : public LocalBackendClientTest {
protected:
    void setUpWithClient() override {
        // Nothing listens there: every Overpass look-up fails at once.
        auto osm = std::make_shared<RoadOsmService>(&manager, QUrl("http://127.0.0.1:9/api/interpreter"));
        // The repository shares the fixture's client, so it uses the same backend connection and
        // session as the sign-in in the trusted-contacts test.
        repository = std::make_unique<RoadRepository>(client.get(), osm);
    }

    std::unique_ptr<RoadRepository> repository;
};

TEST_F(RoadBackendTest, PartsStoresNearMoscowNearestFirst) {
    // A 40 km radius around central Moscow: each distance must stay below 40 000 m, which is the
    // same radius in metres.
    const QList<PartsStore> stores = waitFor(repository->nearbyPartsStores(55.7558, 37.6173, 40));
    ASSERT_GE(stores.size(), 4);
    QSet<QString> chains;
    // Starts at 0, so the first store only needs a non-negative distance and each later one must
    // be at least the one before it; this is what "nearest first" means here.
    double last = 0;
    for (const PartsStore& store : stores) {
        ASSERT_TRUE(store.distanceMeters.has_value());
        EXPECT_GE(*store.distanceMeters, last);
        EXPECT_LT(*store.distanceMeters, 40000.0);
        last = *store.distanceMeters;
        chains.insert(store.chainCode);
    }
    EXPECT_TRUE(chains.contains("emex"));
    // The trailing true turns on the same-day filter. The filtered list must be non-empty and
    // strictly shorter than the full one, so the filter really drops stores, and each store it
    // keeps must deliver the same day.
    const QList<PartsStore> sameDay = waitFor(repository->nearbyPartsStores(55.7558, 37.6173, 40, true));
    ASSERT_FALSE(sameDay.isEmpty());
    EXPECT_LT(sameDay.size(), stores.size());
    for (const PartsStore& store : sameDay) EXPECT_TRUE(store.deliverySameDay) << store.name.toStdString();
}

TEST_F(RoadBackendTest, PlacesAroundTheM4CorridorAndTowServices) {
    const QStringList kinds{"parking", "cafe", "camping", "repair", "tire", "car_wash"};
    const QList<RoadsidePoi> places = waitFor(repository->nearbyPoi(55.52, 37.82, 15, kinds, true));
    ASSERT_FALSE(places.isEmpty()) << "the backend's places show although OpenStreetMap is unreachable";
    // Only the requested kinds may come back, even though the backend holds other kinds near the
    // same point.
    for (const RoadsidePoi& place : places) EXPECT_TRUE(kinds.contains(place.poiType)) << place.poiType.toStdString();

    // The same point with an 80 km radius and the "m4" corridor id, asking for cafés only.
    const QList<RoadsidePoi> cafes = waitFor(repository->nearbyPoi(55.52, 37.82, 80, {"cafe"}, false, QString("m4")));
    ASSERT_FALSE(cafes.isEmpty());
    for (const RoadsidePoi& cafe : cafes) EXPECT_EQ(cafe.poiType, "cafe");

    const QList<RoadsidePoi> tows = waitFor(repository->nearbyTowServices(55.7558, 37.6173, 60));
    ASSERT_FALSE(tows.isEmpty());
    // A tow service is a "repair" place whose name also passes the repository's own tow-name test.
    for (const RoadsidePoi& tow : tows) {
        EXPECT_EQ(tow.poiType, "repair");
        EXPECT_TRUE(RoadRepository::isTowName(tow.name)) << tow.name.toStdString();
    }
}

TEST_F(RoadBackendTest, TrustedContactsAreSavedAndReadBack) {
    AuthRepository auth(client.get(), QStringLiteral("support@korvanta.app"));
    // A fresh address for each run gives a new account, so the contacts read back cannot be left
    // over from an earlier run.
    ASSERT_NO_FATAL_FAILURE(signInWithMailedCode(auth, *backend, uniqueEmail(QStringLiteral("road-test"))));

    AppPermissionsService service(std::make_shared<AppPermissionsRepository>(client.get()));
    // One contact has no note and one has a note, and the phones are written in different styles;
    // equality after the save and again after the load shows that all four fields come back
    // unchanged.
    const QList<TrustedContact> contacts{{"c1", "Мама", "+7 (916) 111-22-33", std::nullopt},
                                         {"c2", "Сергей @брат", "+7 903 444", QString("Еду на дачу")}};
    const QList<TrustedContact> saved = waitFor(service.saveTrustedContacts(contacts));
    EXPECT_EQ(saved, contacts);
    const QList<TrustedContact> loaded = waitFor(service.loadTrustedContacts());
    EXPECT_EQ(loaded, contacts);
    waitFor(auth.signOut());
}

}  // namespace
}  // namespace korvanta
