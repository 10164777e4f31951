// Offline region packs: download, activate and delete through the actions, with the box
// "offline_regions" in a temporary folder, shipped stations from a list of the test's own and
// a road repository that answers or fails as told. Also: a download whose write fails reports
// the failure instead of a pack that was never stored.
#include "tests/app/shared/repositories/stations/fake_backend.h"
#include "tests/app/shared/services/shipped_stations_test.h"
#include "tests/support/fake_road_repository.h"

#include "features/road/data/road_repository.h"
#include "platform/core/exception.h"
#include "platform/log/log_capture.h"
#include "shared/providers/bundled_stations_provider.h"
#include "features/offline_regions/presentation/providers/offline_region_providers.h"
#include "shared/services/bundled_stations_service.h"
#include "features/offline_regions/data/offline_region_service.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using testing::FakeRoadRepository;

// Builds a parts store with fixed values, which the download test later compares field by field in
// the pack's stored JSON.
PartsStore store(const QString& id, const QString& name) {
    PartsStore s;
    s.id = id;
    s.chainCode = QStringLiteral("local");
    s.name = name;
    s.latitude = 55.76;
    s.longitude = 37.62;
    s.phone = QStringLiteral("+7 495 000-00-00");
    s.distanceMeters = 120.5;
    return s;
}

class OfflineRegionsTest : public testing::ShippedStationsTest {
protected:
    // Of the four shipped rows, m1 and m2 fall in Moscow's box, k1 falls in Kazan's, and far falls
    // in neither. m2 has nulls for name, brand and country, to test the defaults the pack fills
    // in.
    OfflineRegionsTest() {
        // Moscow's box reaches about 45 km from 55.7558, 37.6173; Kazan's from 55.7887, 49.1221.
        QJsonArray rows{
            QJsonArray{"m1", 55.75, 37.61, "АЗС 1", "Лукойл", "RU"},
            QJsonArray{"m2", 55.80, 37.70, QJsonValue(), QJsonValue(), QJsonValue()},
            QJsonArray{"k1", 55.79, 49.12, "Казань 1", "Татнефть", "RU"},
            QJsonArray{"far", 59.93, 30.33, "Питер", "Shell", "RU"},
        };
        writeShipped(rows);
    }

    // The road repository provider is replaced with the fake, so parts lookups are recorded and
    // can be made to fail.
    std::vector<platform::state::Override> overrides() override {
        return {roadRepositoryProvider.overrideWithValue(roads)};
    }
    OfflineRegionService& service() { return *container().read(offlineRegionServiceProvider); }
    std::shared_ptr<platform::boxes::Box> box() { return boxes.open("offline_regions"); }
    int revision() { return container().read(offlineRegionsRevisionProvider); }
    std::optional<QString> activeId() { return container().read(activeOfflineRegionIdProvider); }
    // Runs the download action through the test's container and waits for its result. A failure
    // comes out as an exception.
    OfflineRegionPackMeta download(const QString& id) {
        return waitFor(downloadOfflineRegionPack(&container(), id));
    }

    // Shared with the provider override, so anything a test sets on it (stores, failParts) reaches
    // the service.
    std::shared_ptr<FakeRoadRepository> roads = std::make_shared<FakeRoadRepository>();
};

TEST_F(OfflineRegionsTest, DownloadStoresThePackAndMakesItActive) {
    auto offline = box();
    roads->stores = {store("p1", "Автодок"), store("p2", "Запчасти")};
    platform::log::LogCapture log;

    const OfflineRegionPackMeta meta = download("moscow");
    // The meta holds id, region name, station count and parts count: the two Moscow stations (far
    // and k1 excluded) and the two stores set above.
    EXPECT_EQ(meta, (OfflineRegionPackMeta{"moscow", "Москва", 2, 2}));
    EXPECT_TRUE(bundled.isLoaded()) << "the shipped stations were loaded for the download";

    // The parts stores were asked for at the region's centre, 45 km, same-day off.
    ASSERT_EQ(roads->partsCalls.size(), 1);
    EXPECT_DOUBLE_EQ(roads->partsCalls[0].latitude, 55.7558);
    EXPECT_DOUBLE_EQ(roads->partsCalls[0].longitude, 37.6173);
    EXPECT_DOUBLE_EQ(roads->partsCalls[0].radiusKm, 45.0);
    EXPECT_FALSE(roads->partsCalls[0].sameDayOnly);

    // The entries.
    EXPECT_EQ(offline->get("downloaded_ids").as<QStringList>(), QStringList{"moscow"});
    EXPECT_EQ(offline->get("active_id").as<QString>(), "moscow");
    // The download time is stored as text that must parse back, and it is kept in local time, not
    // UTC.
    const auto downloadedAt = DateTime::tryParse(*offline->get("pack:moscow:downloaded_at").as<QString>());
    ASSERT_TRUE(downloadedAt);
    EXPECT_FALSE(downloadedAt->isUtc());
    const QString partsText = *offline->get("pack:moscow:parts").as<QString>();
    // The parts are stored as JSON with snake_case keys and explicit nulls for the fields the
    // store leaves unset. Only the prefix is compared.
    EXPECT_TRUE(partsText.startsWith(
        R"([{"id":"p1","chain_code":"local","name":"Автодок","latitude":55.76,"longitude":37.62,"address":null,"delivery_same_day":false,"rating":4,"phone":"+7 495 000-00-00","website":null,"hours_text":null,"distance_meters":120.5})"))
        << partsText.toStdString();

    // Stations as the pack keeps them: city from the region, "RU" for a missing country, no brand
    // for an empty one; the station outside the region is not in the pack.
    const QList<FuelStation> stations = service().getCachedStations("moscow");
    ASSERT_EQ(stations.size(), 2);
    EXPECT_EQ(stations[0].id, "m1");
    EXPECT_EQ(stations[0].brand, "Лукойл");
    EXPECT_EQ(stations[1].id, "m2");
    EXPECT_EQ(stations[1].name, "");
    EXPECT_EQ(stations[1].brand, std::nullopt);
    EXPECT_EQ(stations[1].countryCode, "RU");
    EXPECT_EQ(stations[1].city, "Москва");
    EXPECT_FALSE(stations[1].isVerified);
    const QList<PartsStore> parts = service().getCachedPartsStores("moscow");
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].phone, "+7 495 000-00-00");
    EXPECT_EQ(parts[0].distanceMeters, 120.5);

    // The providers followed.
    EXPECT_EQ(activeId(), "moscow");
    // One download moves the revision from 0 to 1.
    EXPECT_EQ(revision(), 1);
    EXPECT_EQ(container().read(activeOfflineRegionProvider)->name, "Москва");
    EXPECT_EQ(container().read(offlineDownloadedRegionsProvider),
              (QList<OfflineRegionPackMeta>{{"moscow", "Москва", 2, 2}}));
    EXPECT_TRUE(log.contains("Offline region downloaded: moscow (2 stations, 2 parts)"));
}

TEST_F(OfflineRegionsTest, FailingPartsLookUpStoresThePackWithoutParts) {
    auto offline = box();
    // A failing parts lookup does not fail the download; the stations are still stored.
    roads->failParts = true;
    platform::log::LogCapture log;
    const OfflineRegionPackMeta meta = download("kazan");
    EXPECT_EQ(meta.stationsCount, 1);
    EXPECT_EQ(meta.partsCount, 0);
    // An empty JSON list is written for the parts, so the entry exists and reads as no parts.
    EXPECT_EQ(offline->get("pack:kazan:parts").as<QString>(), "[]");
    EXPECT_TRUE(log.contains("Offline pack parts fetch failed for kazan: "));
    EXPECT_TRUE(log.contains("backend down"));
}

TEST_F(OfflineRegionsTest, RegionWithoutShippedStationsStoresAnEmptyPack) {
    auto offline = box();
    // Omsk is a known region with no shipped station inside its box, so its pack is stored with an
    // empty list and a count of 0.
    const OfflineRegionPackMeta meta = download("omsk");
    EXPECT_EQ(meta.stationsCount, 0);
    EXPECT_EQ(offline->get("pack:omsk:stations").as<QString>(), "[]");
    EXPECT_EQ(service().metaFor("omsk"), (OfflineRegionPackMeta{"omsk", "Омск", 0, 0}));
}

TEST_F(OfflineRegionsTest, UnknownRegionStoresNothingAndChangesNoProvider) {
    auto offline = box();
    // An unknown id must throw with the message unknown_region.
    try {
        download("atlantis");
        FAIL() << "no failure";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), "unknown_region");
    }
    // Nothing was written, the revision did not move, and no parts call was made, so the region is
    // checked before any lookup or write.
    EXPECT_EQ(offline->size(), 0);
    EXPECT_EQ(revision(), 0);
    EXPECT_EQ(activeId(), std::nullopt);
    EXPECT_TRUE(roads->partsCalls.isEmpty());
}

TEST_F(OfflineRegionsTest, ActivePackMovesOnWhenItIsDeleted) {
    auto offline = box();
    download("kazan");
    download("moscow");
    download("omsk");
    waitFor(setActiveOfflineRegion(&container(), QStringLiteral("moscow")));
    // Every download, activation and deletion raises the revision by one. Three downloads and one
    // activation give 4, and the five later steps bring it to 9.
    EXPECT_EQ(revision(), 4);
    EXPECT_EQ(offline->get("active_id").as<QString>(), "moscow");

    // Re-downloading keeps the pack's place in the list and makes it active again.
    download("kazan");
    EXPECT_EQ(service().downloadedPackIds(), (QStringList{"kazan", "moscow", "omsk"}));
    EXPECT_EQ(activeId(), "kazan");
    waitFor(setActiveOfflineRegion(&container(), QStringLiteral("moscow")));

    // Deleting a pack that is not active leaves the active one alone.
    waitFor(deleteOfflineRegionPack(&container(), "omsk"));
    EXPECT_EQ(activeId(), "moscow");
    // Deleting removes all three of the pack's entries, not only its id in the list.
    EXPECT_FALSE(offline->contains("pack:omsk:stations"));
    EXPECT_FALSE(offline->contains("pack:omsk:parts"));
    EXPECT_FALSE(offline->contains("pack:omsk:downloaded_at"));

    // Deleting the active one moves on to the first remaining pack.
    waitFor(deleteOfflineRegionPack(&container(), "moscow"));
    EXPECT_EQ(activeId(), "kazan");
    EXPECT_EQ(offline->get("active_id").as<QString>(), "kazan");
    EXPECT_EQ(service().downloadedPackIds(), QStringList{"kazan"});

    // Deleting the last one leaves no active pack.
    waitFor(deleteOfflineRegionPack(&container(), "kazan"));
    EXPECT_EQ(activeId(), std::nullopt);
    // active_id is left as null rather than removed.
    EXPECT_TRUE(offline->get("active_id").isNull());
    EXPECT_TRUE(container().read(offlineDownloadedRegionsProvider).isEmpty());
    EXPECT_EQ(container().read(activeOfflineRegionProvider), std::nullopt);
    EXPECT_EQ(revision(), 9);
}

TEST_F(OfflineRegionsTest, StoredStateIsReadAtFirstUseAndUnknownIdsAreIgnored) {
    auto offline = box();
    // The stored state is written before first use. The id list mixes a known region, an unknown
    // one and a number, and the active id is the unknown one.
    offline->put("downloaded_ids", platform::boxes::BoxList{"moscow", "atlantis", 7});
    offline->put("active_id", "atlantis");
    offline->put("pack:moscow:stations", R"([{"id":"a","name":"A","latitude":55.7,"longitude":37.6,"created_at":"2025-01-01T00:00:00.000"}])");

    // The number 7 is read back as the text "7", and unknown ids stay in the list.
    EXPECT_EQ(service().downloadedPackIds(), (QStringList{"moscow", "atlantis", "7"}));
    EXPECT_EQ(activeId(), "atlantis");
    // The active id is answered as stored, but it matches no region, so there is no definition and
    // the active-region provider answers none.
    EXPECT_EQ(service().activeDefinition(), std::nullopt);
    EXPECT_EQ(container().read(activeOfflineRegionProvider), std::nullopt);
    // Only moscow has a region, so only it is listed. Its counts come from the stored texts: one
    // station and, with no parts entry, zero parts.
    EXPECT_EQ(container().read(offlineDownloadedRegionsProvider),
              (QList<OfflineRegionPackMeta>{{"moscow", "Москва", 1, 0}}));
}

TEST_F(OfflineRegionsTest, DamagedPackTextReadsAsEmpty) {
    auto offline = box();
    platform::log::LogCapture log;
    // The damaged texts are: not JSON, an object, an array holding a non-object, and an array
    // whose second element lacks its fields. The last one shows that a single bad element empties
    // the whole list instead of keeping the good one.
    const QStringList damaged = {
        "not json", R"({"a":1})", R"([1])",
        R"([{"id":"a","name":"A","latitude":55.7,"longitude":37.6,"created_at":"2025-01-01T00:00:00Z"},{"id":"b"}])"};
    for (const QString& text : damaged) {
        offline->put("pack:moscow:stations", text);
        offline->put("pack:moscow:parts", text);
        EXPECT_TRUE(service().getCachedStations("moscow").isEmpty()) << text.toStdString();
        EXPECT_TRUE(service().getCachedPartsStores("moscow").isEmpty()) << text.toStdString();
    }
    EXPECT_TRUE(log.contains("cannot be read"));
    // Nothing is repaired or deleted.
    EXPECT_TRUE(offline->contains("pack:moscow:stations"));
    // A region with no stored pack also answers empty.
    EXPECT_TRUE(service().getCachedStations("nowhere").isEmpty());
}

TEST_F(OfflineRegionsTest, WithoutTheBoxReadsAnswerNothing) {
    // No box has been opened in this test, so every read answers empty or none.
    EXPECT_TRUE(service().downloadedPackIds().isEmpty());
    EXPECT_EQ(service().activePackId(), std::nullopt);
    EXPECT_TRUE(service().getCachedStations("moscow").isEmpty());
    EXPECT_EQ(service().metaFor("moscow"), std::nullopt);
    // The download opens the box itself.
    download("moscow");
    EXPECT_EQ(service().downloadedPackIds(), QStringList{"moscow"});
}

// A write the file system refuses (here: beyond the process's file-size limit) fails the
// download, leaves the box as it was and changes no provider.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // SIGXFSZ is ignored so that a write beyond the limit fails with an error instead of
        // ending the process. The old handler is kept for the destructor.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit is lowered, and the saved previous value is what the destructor puts
        // back.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit is restored before the signal handler, so no later write can hit the lowered
        // limit while SIGXFSZ has its default action again.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(OfflineRegionsTest, DownloadThatCannotBeStoredFails) {
    QJsonArray rows;
    // There are 2000 rows from latitude 55.5 to 55.6999 at longitude 37.5, all inside Moscow's
    // box, which is enough for the pack not to fit under the limit set below.
    for (int i = 0; i < 2000; ++i) {
        rows.append(QJsonArray{QStringLiteral("mx%1").arg(i), 55.5 + i * 1e-4, 37.5, "Extra station", "Brand", "RU"});
    }
    writeShipped(rows);
    auto offline = box();
    // An unrelated entry gives the box file a known size before the download.
    offline->put("unrelated", "kept");
    const qint64 sizeBefore = offline->fileSize();
    {
        // The limit holds only inside this block.
        FileSizeLimit limit(64 * 1024);
        EXPECT_ANY_THROW(download("moscow"));
    }
    // The byte size is unchanged, so the failed write left no partial data in the box file.
    EXPECT_EQ(offline->fileSize(), sizeBefore);
    EXPECT_FALSE(offline->contains("pack:moscow:stations"));
    EXPECT_FALSE(offline->contains("downloaded_ids"));
    EXPECT_FALSE(offline->contains("active_id"));
    EXPECT_EQ(revision(), 0);
    EXPECT_EQ(activeId(), std::nullopt);

    // Without the limit the same download goes through.
    EXPECT_EQ(download("moscow").stationsCount, 2000);
    EXPECT_EQ(service().getCachedStations("moscow").size(), 2000);
}

}  // namespace
}  // namespace korvanta
