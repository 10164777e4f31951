// The map station feed: every branch of its cascade (wide views, the active pack and its
// overlap, shipped stations, the cached and direct bounds fetch, the country read, each failure
// falling through), the live-status overlay and its limits, and the layer and focus state.
#include "tests/support/fake_station_repository.h"
#include "tests/app/features/map/map_station_samples.h"
#include "tests/app/shared/repositories/stations/fake_backend.h"
#include "tests/app/shared/services/shipped_stations_test.h"

#include "features/map/presentation/providers/map_stations_provider.h"
#include "platform/core/exception.h"
#include "shared/providers/app_settings_providers.h"
#include "shared/providers/bundled_stations_provider.h"
#include "shared/providers/map_layer_providers.h"
#include "features/offline_regions/presentation/providers/offline_region_providers.h"
#include "shared/repositories/station_repository.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using platform::state::readFuture;
using testing::FakeStationRepository;
using testing::ids;
using testing::station;

// Bounds are given as south latitude, west longitude, north latitude, east longitude. This box is
// 0.1 degrees high and 0.2 wide, and holds the shipped stations s1 and s2 but not k1.
const MapViewportBounds kMoscowView{55.70, 37.50, 55.80, 37.70};

class MapStationsTest : public testing::ShippedStationsTest {
protected:
    // Each test starts from this shipped list. The row fields are id, latitude, longitude, name,
    // brand and country. s1 has empty brand and country, s2 has a null name, and k1 lies about
    // twelve degrees east of kMoscowView, so it never shows there.
    MapStationsTest() {
        writeShipped(QJsonArray{
            QJsonArray{"s1", 55.72, 37.55, "Shipped 1", "", ""},
            QJsonArray{"s2", 55.78, 37.65, QJsonValue(), "Роснефть", "RU"},
            QJsonArray{"k1", 55.79, 49.12, "Kazan", "Татнефть", "RU"},
        });
    }

    // Stores a pack for the region and makes it active.
    void storePack(const QString& regionId, const QList<FuelStation>& stations) {
        // The pack is stored as one JSON array text under the region's stations key.
        // downloaded_ids is replaced rather than appended, so the last storePack call leaves
        // exactly one downloaded and active region.
        auto box = boxes.open("offline_regions");
        QByteArray text = "[";
        for (qsizetype i = 0; i < stations.size(); ++i) {
            if (i) text += ',';
            text += stations[i].toJson().toJson();
        }
        text += ']';
        box->put(OfflineRegionService::stationsKey(regionId), QString::fromUtf8(text));
        box->put("downloaded_ids", QStringList{regionId});
        box->put("active_id", regionId);
    }

    // Every backend request of the feed lands in the shared fake, which records operation, country
    // and limit in calls and answers or fails per source as the test sets it.
    std::vector<platform::state::Override> overrides() override {
        return {stationRepositoryProvider.overrideWithValue(repository)};
    }

    // Setting the viewport bounds is the input the feed reacts to. The future is awaited so the
    // returned list is that run's final result.
    QList<FuelStation> feed(std::optional<MapViewportBounds> view) {
        container().set(mapViewportBoundsProvider, view);
        return waitFor(readFuture(&container(), mapStationsProvider));
    }

    // The fake is created once per fixture and shared with the override. Tests set its answers
    // before feed and read its calls afterwards, clearing calls by hand when they loop.
    std::shared_ptr<FakeStationRepository> repository = std::make_shared<FakeStationRepository>();
};

// Both the stored pack and the country answer would give stations, so an empty result here comes
// from the view checks alone.
TEST_F(MapStationsTest, NothingForNoBoundsOrViewsTwentyDegreesWide) {
    storePack("moscow", {station("p1", 55.75, 37.6)});
    repository->national.answer = {station("c1", 55, 37)};
    EXPECT_TRUE(feed(std::nullopt).isEmpty());
    EXPECT_TRUE(feed(MapViewportBounds{55.0, 30.0, 56.0, 50.0}).isEmpty());   // 20 degrees of longitude
    EXPECT_TRUE(feed(MapViewportBounds{40.0, 37.0, 60.0, 37.5}).isEmpty());   // 20 degrees of latitude
    // Corners given in reverse order still make a 20-degree span, so the width is taken without
    // regard to sign.
    EXPECT_TRUE(feed(MapViewportBounds{56.0, 50.0, 55.0, 30.0}).isEmpty());   // spans count either way
    EXPECT_TRUE(feed(MapViewportBounds{std::nan(""), 37.0, 56.0, 38.0}).isEmpty());
    EXPECT_TRUE(repository->calls.isEmpty());
    EXPECT_FALSE(bundled.isLoaded()) << "no source was touched";
    // 30.01 to 50 is 19.99 degrees, just under the cut, so the same area yields stations again.
    EXPECT_FALSE(feed(MapViewportBounds{55.0, 30.01, 56.0, 50.0}).isEmpty());  // 19.99 degrees
}

// Traced from the cases: a latitude span of up to 5 degrees, 5 itself included, asks for 3000
// rows, and 5.01 asks for 5000. The longitude span stays 1 throughout.
TEST_F(MapStationsTest, RowLimitFollowsTheLatitudeSpan) {
    struct LimitCase {
        double latSpan;
        int limit;
    };
    // Nowhere near a shipped station, so the feed reaches the bounds fetch.
    for (const LimitCase c : {LimitCase{5.0, 3000}, LimitCase{5.01, 5000}, LimitCase{0.5, 3000}}) {
        // The fixture is not reset between cases, so only the calls are cleared. Each case sets a
        // different box, so each runs the feed again.
        repository->calls.clear();
        feed(MapViewportBounds{10.0, 10.0, 10.0 + c.latSpan, 11.0});
        ASSERT_FALSE(repository->calls.isEmpty());
        EXPECT_EQ(repository->calls.first().operation, "cached");
        EXPECT_EQ(repository->calls.first().limit, c.limit) << c.latSpan;
    }
}

// p2 sits exactly on the south-west corner of the view and p3 lies north of it. Only p1 has live
// rows, and the ghost id exists only on the backend.
TEST_F(MapStationsTest, ActivePackInViewWithLiveStatusLaidOver) {
    FuelStation p1 = station("p1", 55.75, 37.6);
    p1.city = QStringLiteral("Москва");
    p1.address = QStringLiteral("Тверская, 1");
    p1.latestStatus = QStringLiteral("available");
    storePack("moscow", {p1, station("p2", 55.70, 37.50), station("p3", 55.90, 37.6)});

    // The live row's position, name and brand differ from the pack's so the checks below can show
    // that none of them are taken.
    FuelStation live = station("p1", 1, 1);
    live.name = QStringLiteral("Live name");
    live.brand = QStringLiteral("Live brand");
    live.latestStatus = QStringLiteral("empty");
    live.latestWaitMinutes = 25;
    live.confirmationCount = 7;
    live.lastConfirmedAt = DateTime::utc(2025, 6, 1, 9, 0);
    live.statusConfidence = QStringLiteral("high");
    live.isVerified = true;
    live.availableFuelTypes = {"diesel"};
    live.sourceMeta = {{"osm_id", 5}};
    // The older copy comes first in the answer, so the later row has to win for p1 to show
    // "empty".
    FuelStation older = live;
    older.latestStatus = QStringLiteral("queue");
    repository->live.answer = {older, live, station("ghost", 55.71, 37.51)};

    const QList<FuelStation> stations = feed(kMoscowView);
    EXPECT_EQ(ids(stations), (QStringList{"p1", "p2"})) << "edges inclusive, pack order, no live-only rows";
    const FuelStation& shown = stations[0];
    EXPECT_EQ(shown.latestStatus, "empty") << "the later live row of an id wins";
    EXPECT_EQ(shown.latestWaitMinutes, 25);
    EXPECT_EQ(shown.confirmationCount, 7);
    EXPECT_EQ(shown.lastConfirmedAt, DateTime::utc(2025, 6, 1, 9, 0));
    EXPECT_EQ(shown.statusConfidence, "high");
    EXPECT_TRUE(shown.isVerified);
    EXPECT_EQ(shown.availableFuelTypes, QStringList{"diesel"});
    EXPECT_EQ(shown.sourceMeta.value("osm_id").toInt(), 5);
    // Kept from the pack: what the live row lacks, and name, brand, position, country.
    EXPECT_EQ(shown.city, "Москва");
    EXPECT_EQ(shown.address, "Тверская, 1");
    EXPECT_EQ(shown.name, "Station p1");
    // station() sets no brand, so this confirms the live brand was not copied.
    EXPECT_EQ(shown.brand, std::nullopt);
    EXPECT_DOUBLE_EQ(shown.latitude, 55.75);
    EXPECT_EQ(stations[1], station("p2", 55.70, 37.50)) << "no live row: unchanged";

    // With no country set, the single overlay request goes out with RU, and no bounds or country
    // read is made once the pack covers the view.
    ASSERT_EQ(repository->calls.size(), 1);
    EXPECT_EQ(repository->calls[0].operation, "live");
    EXPECT_EQ(repository->calls[0].country, "RU");
    EXPECT_FALSE(bundled.isLoaded()) << "the pack answered, shipped stations were not needed";
}

// A failed overlay leaves every pack field as stored, status included.
TEST_F(MapStationsTest, PackKeepsItsValuesWhenTheBackendFails) {
    FuelStation p1 = station("p1", 55.75, 37.6);
    p1.latestStatus = QStringLiteral("queue");
    storePack("moscow", {p1});
    repository->live.fails = true;
    const QList<FuelStation> stations = feed(kMoscowView);
    ASSERT_EQ(stations.size(), 1);
    EXPECT_EQ(stations[0], p1);
}

TEST_F(MapStationsTest, KnownStatusesOutliveAFailedRefreshAndTheHealthSaysSo) {
    FuelStation live = station("s2", 0, 0);
    live.latestStatus = QStringLiteral("queue");
    live.lastConfirmedAt = DateTime::utc(2025, 6, 1, 9, 0);
    repository->live.answer = {live};
    // No pack is stored, so the shipped s1 and s2 answer and s2, at index 1, takes the live
    // status.
    EXPECT_EQ(feed(kMoscowView)[1].latestStatus, "queue");
    const MapLiveStatusHealth online = container().read(mapLiveStatusHealthProvider);
    EXPECT_FALSE(online.offline);
    ASSERT_TRUE(online.lastLiveUtc.has_value());

    // The backend goes away: the status known before stays, with its confirmation time.
    repository->live.fails = true;
    // The east edge is moved by 0.01 so the bounds value changes and the feed runs again with the
    // failing backend.
    const QList<FuelStation> offline = feed(MapViewportBounds{55.70, 37.50, 55.80, 37.71});
    ASSERT_EQ(ids(offline), (QStringList{"s1", "s2"}));
    EXPECT_EQ(offline[1].latestStatus, "queue");
    EXPECT_EQ(offline[1].lastConfirmedAt, DateTime::utc(2025, 6, 1, 9, 0));
    EXPECT_EQ(offline[0].latestStatus, std::nullopt) << "a station never heard of stays without a status";
    EXPECT_TRUE(container().read(mapLiveStatusHealthProvider).offline);
    EXPECT_EQ(container().read(mapLiveStatusHealthProvider).lastLiveUtc, online.lastLiveUtc);

    // It answers again: the next run takes the new status and the map is online.
    repository->live.fails = false;
    // The view is not changed here, so the provider is invalidated by hand to force a new run.
    repository->live.answer.first().latestStatus = QStringLiteral("available");
    container().invalidate(mapStationsProvider);
    EXPECT_EQ(waitFor(readFuture(&container(), mapStationsProvider))[1].latestStatus, "available");
    EXPECT_FALSE(container().read(mapLiveStatusHealthProvider).offline);
}

TEST_F(MapStationsTest, AnyBackendAnswerEndsTheOfflineStateAndOnlyFailuresStartIt) {
    // Traced from the steps: the 12-degree views are past the 10-degree mark, so shippedWide gets
    // no overlay and bareWide skips the bounds reads.
    const MapViewportBounds shippedNear = kMoscowView;               // shipped stations, overlay asked
    const MapViewportBounds shippedWide{50.0, 30.0, 62.0, 45.0};    // shipped stations, nothing asked
    const MapViewportBounds bare{10.0, 10.0, 11.0, 11.0};            // nothing local: the bounds reads
    const MapViewportBounds bareWide{0.0, 0.0, 12.0, 5.0};           // nothing local: the country read
    repository->live.fails = true;
    struct Step {
        const char* what;
        MapViewportBounds view;
        bool cachedFails, boundsFails, countryFails;
        bool offline;
        bool heard;  // the backend answered this run
    };
    // Fields in order: label, view, the cached, bounds and country failure switches, the expected
    // offline flag, and whether a fresh last-live time is expected. The live overlay fails in
    // every step.
    const Step steps[] = {
        {"the status overlay fails", shippedNear, true, true, true, true, false},
        {"a bounds read answers", bare, true, false, true, false, true},
        {"the overlay fails again", shippedNear, true, true, true, true, false},
        {"a wide view over shipped stations needs no backend", shippedWide, true, true, true, false, false},
        {"every read of the cascade fails", bare, true, true, true, true, false},
        {"the country read answers", bareWide, true, true, false, false, true},
        {"the overlay fails once more", shippedNear, true, true, true, true, false},
        {"the cached box answers", bare, false, true, true, false, true},
    };
    // Each backend source answers one station at the centre of both bare boxes, so whichever read
    // succeeds fills the result.
    repository->bounds.answer = {station("b", 10.5, 10.5)};
    repository->cached.answer = {station("a", 10.5, 10.5)};
    repository->national.answer = {station("c", 10.5, 10.5)};
    std::optional<QDateTime> lastLive;
    // The container is kept across steps, so health carries from one step to the next. No two
    // consecutive steps share a view, so each feed is a new run. The shippedWide step shows a run
    // that asks nothing clears offline but keeps the old time.
    for (const Step& step : steps) {
        repository->cached.fails = step.cachedFails;
        repository->bounds.fails = step.boundsFails;
        repository->national.fails = step.countryFails;
        feed(step.view);
        const MapLiveStatusHealth health = container().read(mapLiveStatusHealthProvider);
        EXPECT_EQ(health.offline, step.offline) << step.what;
        if (step.heard) {
            ASSERT_TRUE(health.lastLiveUtc.has_value()) << step.what << ": an answer is the time statuses last came";
            lastLive = health.lastLiveUtc;
        } else {
            EXPECT_EQ(health.lastLiveUtc, lastLive) << step.what << ": the time of the last answer stands";
        }
    }
}

TEST_F(MapStationsTest, PackIsTruncatedToTheRowLimit) {
    QList<FuelStation> many;
    // Latitudes step by 1e-5 from 55.71, so the last station sits at 55.74004, still inside
    // kMoscowView, and all 3005 are in view.
    for (int i = 0; i < 3005; ++i) many.append(station(QStringLiteral("p%1").arg(i), 55.71 + i * 1e-5, 37.6));
    storePack("moscow", many);
    const QList<FuelStation> stations = feed(kMoscowView);
    // The view is 0.1 degrees high, so the limit is 3000. The first 3000 in pack order are kept,
    // which makes p2999 the last.
    ASSERT_EQ(stations.size(), 3000);
    EXPECT_EQ(stations.last().id, "p2999");
}

TEST_F(MapStationsTest, PackThatMissesTheViewFallsToShippedStations) {
    struct PackCase {
        const char* what;
        QString region;
        QList<FuelStation> pack;
    };
    // In every case the pack gives nothing for kMoscowView, even the atlantis one whose station
    // lies inside the view.
    const PackCase cases[] = {
        {"region far from the view", "kazan", {station("k9", 55.79, 49.12)}},
        {"region overlaps, no pack station in view", "moscow", {station("p3", 55.90, 37.6)}},
        {"empty pack", "moscow", {}},
        {"region the catalogue does not know", "atlantis", {station("a1", 55.75, 37.6)}},
    };
    for (const PackCase& c : cases) {
        // A fresh container per case, so no state or result from the previous case carries over.
        container_.reset();
        repository->calls.clear();
        storePack(c.region, c.pack);
        const QList<FuelStation> stations = feed(kMoscowView);
        EXPECT_EQ(ids(stations), (QStringList{"s1", "s2"})) << c.what;
        // The shipped stations answer, so the only backend request is the status overlay.
        EXPECT_EQ(repository->operations(), QStringList{"live"}) << c.what;
    }
}

TEST_F(MapStationsTest, ShippedStationsConvertedAndOverlaidOnlyBelowTenDegrees) {
    FuelStation live = station("s2", 0, 0);
    live.latestStatus = QStringLiteral("available");
    repository->live.answer = {live};

    const QList<FuelStation> near = feed(kMoscowView);
    ASSERT_EQ(ids(near), (QStringList{"s1", "s2"}));
    // Empty brand and country strings become nullopt, while the null name becomes an empty string.
    EXPECT_EQ(near[0].brand, std::nullopt);
    EXPECT_EQ(near[0].countryCode, std::nullopt);
    EXPECT_EQ(near[1].name, "");
    EXPECT_EQ(near[1].brand, "Роснефть");
    EXPECT_EQ(near[1].latestStatus, "available");
    // Shipped rows get one fixed creation time instead of a per-row value.
    EXPECT_EQ(near[0].createdAt, DateTime::local(2026, 1, 1));
    EXPECT_EQ(repository->operations(), QStringList{"live"});

    repository->calls.clear();
    // 50 to 62 is 12 degrees of latitude. s1 and s2 still fall inside, k1 is east of 45, and no
    // request is made at all.
    const QList<FuelStation> wide = feed(MapViewportBounds{50.0, 30.0, 62.0, 45.0});  // 12 degrees high
    EXPECT_EQ(ids(wide), (QStringList{"s1", "s2"}));
    EXPECT_EQ(wide[1].latestStatus, std::nullopt) << "no overlay over a wide view";
    EXPECT_TRUE(repository->calls.isEmpty());
}

TEST_F(MapStationsTest, BackendSourcesInOrderEachFailureFallingThrough) {
    // Both spans are 1 degree, so no shipped station is near and the row limit is 3000.
    const MapViewportBounds empty{10.0, 10.0, 11.0, 11.0};  // no shipped station here
    struct CascadeCase {
        const char* what;
        FakeStationRepository::Source cached, bounds, national;
        QStringList operations;
        QStringList answered;
    };
    const QList<FuelStation> a{station("a", 10.5, 10.5)};
    const QList<FuelStation> b{station("b", 10.5, 10.5)};
    const QList<FuelStation> c{station("c", 10.5, 10.5)};
    // A source written {x} answers x, {} answers nothing, and {{}, true} fails. Both empty and
    // failed move on to the next read, in the order cached, bounds, country.
    const CascadeCase cases[] = {
        {"cache answers", {a}, {b}, {c}, {"cached"}, {"a"}},
        {"cache empty", {}, {b}, {c}, {"cached", "bounds"}, {"b"}},
        {"cache fails", {{}, true}, {b}, {c}, {"cached", "bounds"}, {"b"}},
        {"bounds empty", {}, {}, {c}, {"cached", "bounds", "country"}, {"c"}},
        {"bounds fails", {{}, true}, {{}, true}, {c}, {"cached", "bounds", "country"}, {"c"}},
        {"everything fails", {{}, true}, {{}, true}, {{}, true}, {"cached", "bounds", "country"}, {}},
        {"everything empty", {}, {}, {}, {"cached", "bounds", "country"}, {}},
    };
    for (const CascadeCase& k : cases) {
        container_.reset();
        repository->calls.clear();
        repository->cached = k.cached;
        repository->bounds = k.bounds;
        repository->national = k.national;
        EXPECT_EQ(ids(feed(empty)), k.answered) << k.what;
        EXPECT_EQ(repository->operations(), k.operations) << k.what;
    }
    // The direct fetch and the country read ask for the map's country and the row limit.
    ASSERT_EQ(repository->calls.size(), 3);
    EXPECT_EQ(repository->calls[1].country, "RU");
    EXPECT_EQ(repository->calls[1].limit, 3000);
    EXPECT_EQ(repository->calls[2].country, "RU");
}

TEST_F(MapStationsTest, WideViewWithoutLocalStationsGoesStraightToTheCountry) {
    repository->national.answer = {station("c1", 10, 10)};
    // The country is trimmed and upper-cased before use, as the KZ check below shows.
    container().set(selectedMapCountryProvider, QStringLiteral(" kz "));
    EXPECT_EQ(ids(feed(MapViewportBounds{0.0, 0.0, 12.0, 5.0})), QStringList{"c1"});
    ASSERT_EQ(repository->operations(), QStringList{"country"});
    EXPECT_EQ(repository->calls[0].country, "KZ");
    // A 12-degree latitude span asks for the larger limit of 5000.
    EXPECT_EQ(repository->calls[0].limit, 5000);

    repository->calls.clear();
    // Wide in longitude alone also sends the feed straight to the country read.
    feed(MapViewportBounds{0.0, 0.0, 5.0, 12.0});  // narrow in latitude, wide in longitude
    EXPECT_EQ(repository->operations(), QStringList{"country"});
}

TEST_F(MapStationsTest, EmptyCountrySendsNullAndSkipsTheCountryRead) {
    // A country of only spaces is treated as none. The country read is skipped and the bounds read
    // is sent with no country.
    container().set(selectedMapCountryProvider, QStringLiteral("  "));
    feed(MapViewportBounds{10.0, 10.0, 11.0, 11.0});
    EXPECT_EQ(repository->operations(), (QStringList{"cached", "bounds"}));
    EXPECT_EQ(repository->calls[1].country, std::nullopt);
}

// The view is set once and never changed. Each new backend call below can only come from the
// country, the packs revision or the active region changing.
TEST_F(MapStationsTest, RecomputesWhenTheCountryOrThePacksChange) {
    repository->national.answer = {station("c1", 10, 10)};
    const MapViewportBounds wide{0.0, 0.0, 12.0, 5.0};
    feed(wide);
    EXPECT_EQ(repository->calls.size(), 1);
    container().set(selectedMapCountryProvider, QStringLiteral("BY"));
    waitFor(readFuture(&container(), mapStationsProvider));
    EXPECT_EQ(repository->calls.size(), 2);
    EXPECT_EQ(repository->calls.last().country, "BY");
    container().update(offlineRegionsRevisionProvider, [](int r) { return r + 1; });
    waitFor(readFuture(&container(), mapStationsProvider));
    EXPECT_EQ(repository->calls.size(), 3);
    // No pack is stored for moscow, so the run still ends at the country read.
    container().set(activeOfflineRegionIdProvider, std::optional<QString>("moscow"));
    waitFor(readFuture(&container(), mapStationsProvider));
    EXPECT_EQ(repository->calls.size(), 4);
}

TEST_F(MapStationsTest, UnreadableShippedListFallsToTheBackend) {
    // One malformed row makes the shipped load fail as a whole, and the list is then left
    // unloaded.
    writeShipped(QJsonArray{QJsonArray{"bad", 1, 2, "x", "y"}});  // five elements: the whole load fails
    repository->cached.answer = {station("a", 55.75, 37.6)};
    EXPECT_EQ(ids(feed(kMoscowView)), QStringList{"a"});
    EXPECT_FALSE(bundled.isLoaded());
}

// A bare container shows the defaults. Setting a layer or a focus holds until it is set again, and
// an empty optional clears the focus.
TEST(MapLayerProviders, StartOffAndHoldWhatScreensSet) {
    ProviderContainer container;
    EXPECT_FALSE(container.read(mapShowRoadPoiLayerProvider));
    EXPECT_FALSE(container.read(mapShowPartsStoresLayerProvider));
    EXPECT_EQ(container.read(roadMapFocusProvider), std::nullopt);
    EXPECT_EQ(container.read(mapViewportBoundsProvider), std::nullopt);
    container.set(mapShowPartsStoresLayerProvider, true);
    container.set(roadMapFocusProvider, std::optional<RoadMapFocus>(RoadMapFocus{55.1, 37.2}));
    EXPECT_TRUE(container.read(mapShowPartsStoresLayerProvider));
    EXPECT_EQ(container.read(roadMapFocusProvider), (RoadMapFocus{55.1, 37.2}));
    container.set(roadMapFocusProvider, std::optional<RoadMapFocus>());
    EXPECT_EQ(container.read(roadMapFocusProvider), std::nullopt);
}

TEST(MapFeedHelpers, FilterToViewportKeepsEdgesAndOrder) {
    // Against the box from (1,1) to (2,2): in is inside, corner and north lie on its edges, south
    // is 0.001 below it and east 0.001 past it.
    const QList<FuelStation> stations{station("in", 1.5, 1.5), station("south", 0.999, 1.5),
                                      station("corner", 1.0, 2.0), station("east", 1.5, 2.001),
                                      station("north", 2.0, 1.0)};
    EXPECT_EQ(ids(filterToViewport(stations, {1.0, 1.0, 2.0, 2.0})), (QStringList{"in", "corner", "north"}));
    // An empty live list leaves the input list unchanged.
    EXPECT_TRUE(overlayLiveStatus(stations, {}) == stations);
}

}  // namespace
}  // namespace korvanta
