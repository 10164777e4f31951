// The station repository, the board prices and the road repository against the running local
// backend (scripts/test.sh starts it and names its settings in KORVANTA_BACKEND_ENV); skipped
// when no backend runs. Overpass is played by a local recording server: nothing leaves the
// machine.
#include "tests/support/local_backend.h"

#include "fake_backend.h"

#include "features/road/data/road_repository.h"
#include "shared/repositories/business_repository.h"
#include "shared/repositories/station_repository.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace korvanta::testing;

class StationDataBackendTest : public LocalBackendClientTest {
protected:
    void setUpWithClient() override {
        stations = std::make_unique<StationRepository>(client.get());
    }

    std::unique_ptr<StationRepository> stations;
};

const StationBounds kMoscow{55.45, 37.2, 56.05, 38.0};

TEST_F(StationDataBackendTest, BoundsReadCacheAndNearbyStation) {
    const QList<FuelStation> inBox = waitFor(stations->getStationsInBounds(QStringLiteral("RU"), 50, kMoscow));
    ASSERT_FALSE(inBox.isEmpty()) << "the seed has stations around Moscow";
    EXPECT_LE(inBox.size(), 50);
    for (const FuelStation& s : inBox) {
        EXPECT_GE(s.latitude, kMoscow.minLat);
        EXPECT_LE(s.latitude, kMoscow.maxLat);
        EXPECT_GE(s.longitude, kMoscow.minLng);
        EXPECT_LE(s.longitude, kMoscow.maxLng);
    }
    EXPECT_EQ(waitFor(stations->discoverStationsInBounds(50, kMoscow)).size(), inBox.size());
    EXPECT_EQ(stations->memoryCacheSize(), 1);

    const FuelStation& first = inBox.first();
    const auto nearby = waitFor(stations->getNearbyStations(first.latitude, first.longitude));
    ASSERT_EQ(nearby.size(), 1);
    EXPECT_TRUE(nearby[0].contains("id"));
}

TEST_F(StationDataBackendTest, CountryReadAndSearchWithHostileTexts) {
    const QList<FuelStation> national = waitFor(stations->getStationsByCountry(" ru ", 1200));
    ASSERT_FALSE(national.isEmpty());
    EXPECT_LE(national.size(), 1200);
    for (const FuelStation& s : national) EXPECT_EQ(s.countryCode, "RU");

    // A real name is found by a piece of it, in any letter case.
    const QString name = national.first().name;
    ASSERT_GE(name.size(), 3);
    const auto found = waitFor(stations->searchStations(name.mid(0, 3).toUpper()));
    EXPECT_FALSE(found.isEmpty());
    EXPECT_LE(found.size(), 20);

    // Texts that would change an unescaped filter are searched for as they are: no error, and
    // the wildcards match nothing they should not. What is searched for is the text less the
    // characters that cannot be searched for ("%", "*"; commas stand for spaces); when nothing is
    // left, nothing may come back, and everything that does come back contains what was left.
    for (const char* hostile : {"%", "_", "*", "\\", "\"", ")", "(", ",", "a,b", "x\"),id.not.is.null,(",
                                "name.ilike.*", "'; select 1; --", "%%", "*%*"}) {
        const auto result = waitFor(stations->searchStations(QString::fromUtf8(hostile)));
        const QString searched = QString::fromUtf8(hostile).remove('%').remove('*').replace(',', ' ').trimmed();
        if (searched.isEmpty()) {
            EXPECT_TRUE(result.isEmpty()) << hostile << " matched " << result.size() << " stations";
            continue;
        }
        for (const FuelStation& s : result) {
            const QString haystack = (s.name + ' ' + s.brand.value_or("") + ' ' + s.city.value_or("") + ' ' +
                                      s.address.value_or("")).toLower();
            EXPECT_TRUE(haystack.contains(searched.toLower())) << hostile << " matched " << s.name.toStdString();
        }
    }
    // "_" is a letter here, not LIKE's one-character wildcard: the seed has no such name.
    EXPECT_TRUE(waitFor(stations->searchStations("_")).isEmpty());
    EXPECT_TRUE(waitFor(stations->searchStations("zz_no_such_station_zz")).isEmpty());
}

TEST_F(StationDataBackendTest, BoardPricesAnswerRows) {
    BusinessRepository business(client.get());
    const auto rows = waitFor(business.getPublicBoardPrices());
    EXPECT_LE(rows.size(), 24);
    for (const QJsonObject& row : rows) {
        EXPECT_TRUE(row.contains("station_id"));
        EXPECT_TRUE(row.value("price").isDouble());
    }
}

TEST_F(StationDataBackendTest, RoadRepositoryReadsBothProcedures) {
    testing::RecordingServer overpass;
    ASSERT_TRUE(overpass.listen());
    overpass.setHandler([](const testing::RecordedRequest&) {
        return testing::CannedResponse::json(200, R"({"elements":[]})");
    });
    QNetworkAccessManager network;
    QUrl endpoint = overpass.baseUrl();
    endpoint.setPath("/api/interpreter");
    RoadRepository roads(client.get(), std::make_shared<RoadOsmService>(&network, endpoint));

    const auto stores = waitFor(roads.nearbyPartsStores(55.7558, 37.6173, 45.0));
    for (qsizetype i = 1; i < stores.size(); ++i) {
        EXPECT_LE(*stores[i - 1].distanceMeters, *stores[i].distanceMeters);
    }
    const auto places = waitFor(roads.nearbyPoi(55.7558, 37.6173, 30.0, {"parking", "cafe", "dps"}, true));
    for (const RoadsidePoi& p : places) {
        EXPECT_TRUE(QStringList({"parking", "cafe", "dps"}).contains(p.poiType)) << p.poiType.toStdString();
    }
    waitFor(roads.nearbyTowServices(55.7558, 37.6173, 30.0));
    EXPECT_GE(overpass.requests().size(), 3);
}

}  // namespace
}  // namespace korvanta
