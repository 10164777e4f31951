// The map's pure rules as tables: clustering cells and scales per zoom, the filters (nearby
// radius steps and the fewer-than-12 rule, reported, favourites, text), the republication
// thresholds and the widened box, the count hints, the night test, the theme mode as stored, the
// distance text, the overlay radius and the locate notices.
#include "platform/tilemap/geo_distance.h"
#include "tests/app/features/map/map_station_samples.h"

#include "features/map/presentation/utils/map_clusters.h"
#include "features/map/presentation/utils/map_filters.h"
#include "features/map/presentation/utils/map_viewport.h"

#include <QHash>
#include <QSet>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace korvanta {
namespace {

using testing::ids;
using testing::station;

TEST(MapClusters, CellsAndScalesByZoom) {
    struct Row {
        double zoom, cell, pin, cluster, clusterTap, pinTap;
    };
    const QList<Row> rows{
        {2.0, 1.0, 0.82, 1.2, 5.0, 14.5},     {3.99, 1.0, 0.82, 1.2, 5.99, 14.5},
        {4.0, 0.5, 0.82, 1.2, 6.0, 14.5},     {5.0, 0.5, 0.82, 1.2, 7.0, 14.5},
        {6.0, 0.22, 0.82, 1.1, 8.0, 14.5},    {7.9, 0.22, 0.82, 1.1, 9.9, 14.5},
        {8.0, 0.1, 0.92, 1.0, 10.0, 14.5},    {9.0, 0.1, 0.92, 1.0, 11.0, 14.5},
        {10.0, 0.05, 0.92, 1.0, 12.0, 14.5},  {10.49, 0.05, 0.92, 1.0, 12.49, 14.5},
        {10.5, 0.0, 0.92, 1.0, 12.5, 14.5},   {11.0, 0.0, 1.0, 0.95, 13.0, 14.5},
        {14.0, 0.0, 1.15, 0.95, 16.0, 14.5},  {15.5, 0.0, 1.15, 0.95, 16.0, 15.5},
        {16.0, 0.0, 1.15, 0.95, 16.0, 16.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.zoom);
        EXPECT_DOUBLE_EQ(clusterCellSize(r.zoom), r.cell);
        EXPECT_DOUBLE_EQ(pinScale(r.zoom), r.pin);
        EXPECT_DOUBLE_EQ(clusterScale(r.zoom), r.cluster);
        EXPECT_DOUBLE_EQ(clusterTapZoom(r.zoom), r.clusterTap);
        EXPECT_DOUBLE_EQ(pinTapZoom(r.zoom), r.pinTap);
    }
}

TEST(MapClusters, GroupsByCellInFirstSeenOrderWithMeanCentres) {
    EXPECT_TRUE(buildClusters({}, 5).isEmpty());
    // 55.01 and 54.99 at cell 0.5 fall into rows 110 and 109; -0.01 and 0.01 into -1 and 0.
    EXPECT_EQ(clusterCellIndex(55.01, 0.5), 110);
    EXPECT_EQ(clusterCellIndex(54.99, 0.5), 109);
    EXPECT_EQ(clusterCellIndex(-0.01, 0.5), -1);
    EXPECT_EQ(clusterCellIndex(0.01, 0.5), 0);
    const QList<FuelStation> stations{station("a", 55.01, 37.1), station("b", 54.99, 37.1), station("c", 55.2, 37.3),
                                      station("d", -0.01, 10.0), station("e", 0.01, 10.0)};
    const MapClusters clusters = buildClusters(stations, 5);
    ASSERT_EQ(clusters.size(), 4);
    EXPECT_EQ(ids(clusters[0].stations()), (QStringList{"a", "c"}));
    EXPECT_NEAR(clusters[0].center.latitude, (55.01 + 55.2) / 2, 1e-12);
    EXPECT_NEAR(clusters[0].center.longitude, (37.1 + 37.3) / 2, 1e-12);
    EXPECT_EQ(clusters[0].primary().id, "a");
    EXPECT_EQ(clusters[1].count(), 1);
    EXPECT_EQ(clusters[1].center.latitude, 54.99) << "one station keeps its own position";

    // Two stations 0.01° apart share a 0.05° cell below 10.5 and part from 10.5.
    const QList<FuelStation> near{station("x", 55.751, 37.611), station("y", 55.759, 37.619)};
    EXPECT_EQ(buildClusters(near, 10.49).size(), 1);
    EXPECT_EQ(buildClusters(near, 10.5).size(), 2);
}

TEST(MapFilters, TextChipAndOrder) {
    FuelStation lukoil = station("1", 55.75, 37.61);
    lukoil.brand = QStringLiteral("Лукойл");
    lukoil.latestStatus = QStringLiteral("unknown");
    FuelStation shell = station("2", 55.80, 37.70);
    shell.name = QStringLiteral("Shell Ленинградка");
    shell.city = QStringLiteral("Химки");
    shell.latestStatus = QStringLiteral("");
    FuelStation plain = station("3", 55.70, 37.50);
    plain.address = QStringLiteral("ул. Ленина 1");
    const QList<FuelStation> all{lukoil, shell, plain};

    struct Case {
        QString query, filter;
        QSet<QString> favourites;
        QStringList expected;
    };
    const QList<Case> cases{
        {"", "all", {}, {"1", "2", "3"}},
        {"", "other", {}, {"1", "2", "3"}},
        {"ЛУКОЙЛ", "all", {}, {"1"}},
        {"лен", "all", {}, {"2", "3"}},
        {" ", "all", {}, {"1", "2", "3"}},  // not trimmed: every name here has a blank
        {"химки", "all", {}, {"2"}},
        {"", "reported", {}, {"1"}},   // "unknown" counts, empty and absent do not
        {"", "favorites", {"3", "1"}, {"1", "3"}},
        {"", "favorites", {}, {}},
        {"", "nearby", {}, {"1", "2", "3"}},  // no position: nothing filtered
    };
    for (const Case& c : cases) {
        MapFilterInput input;
        input.searchQuery = c.query;
        input.filter = c.filter;
        input.favoriteStationIds = c.favourites;
        EXPECT_EQ(ids(applyFilters(all, input)), c.expected) << c.query.toStdString() << " / " << c.filter.toStdString();
    }

    // With a position every result is ordered by distance.
    MapFilterInput near;
    near.userLatitude = 55.70;
    near.userLongitude = 37.50;
    EXPECT_EQ(ids(applyFilters(all, near)), (QStringList{"3", "1", "2"}));
    near.filter = QStringLiteral("reported");
    EXPECT_EQ(ids(applyFilters(all, near)), (QStringList{"1"}));
}

TEST(MapFilters, NearbyRadiusStepsAndTheTwelveNearest) {
    const QList<std::pair<double, double>> radii{{13, 12}, {12.99, 25}, {10, 25}, {9.99, 45}, {8, 45}, {7.9, 80}, {2, 80}};
    for (const auto& [zoom, km] : radii) EXPECT_DOUBLE_EQ(nearbyRadiusKm(zoom), km) << zoom;

    // Stations due north of the driver, i km away (about 0.009° of latitude per km).
    const auto northOf = [](int count, double stepKm, double startKm) {
        QList<FuelStation> list;
        for (int i = count - 1; i >= 0; --i) {  // farthest first, so the order must change
            list.append(station(QString::number(i), 55.0 + (startKm + i * stepKm) / 111.195, 37.0));
        }
        return list;
    };
    MapFilterInput input;
    input.filter = QStringLiteral("nearby");
    input.userLatitude = 55.0;
    input.userLongitude = 37.0;
    input.zoom = 12;

    const QList<FuelStation> thirtyWithin = northOf(30, 0.5, 1);  // 1 .. 15.5 km
    const QList<FuelStation> kept = applyFilters(thirtyWithin, input);
    EXPECT_EQ(kept.size(), 30);
    EXPECT_EQ(kept.front().id, "0");
    EXPECT_EQ(kept.back().id, "29");

    QList<FuelStation> fewWithin = northOf(5, 1, 1);          // 1 .. 5 km
    fewWithin += northOf(10, 1, 30);                          // 30 .. 39 km, beyond 25 km
    for (int i = 0; i < 10; ++i) fewWithin[5 + i].id = QStringLiteral("far%1").arg(9 - i);
    const QList<FuelStation> twelve = applyFilters(fewWithin, input);
    ASSERT_EQ(twelve.size(), 12) << "fewer than 12 within the radius: the 12 nearest";
    EXPECT_EQ(twelve[5].id, "far0");

    EXPECT_EQ(applyFilters(northOf(7, 10, 50), input).size(), 7);
    EXPECT_NEAR(platform::tilemap::haversineKm({55.0, 37.0}, {56.0, 37.0}), 111.195, 0.01);
}

// The filter by reference against a plain full sort: the same stations in the same order
// whichever part is read first, ties by the list's order, the records never copied, and the
// clusters of many stations the same through the fast cell index as through the division.
TEST(MapFilters, SelectionReadsNearestFirstAsFarAsAsked) {
    QList<FuelStation> stations;
    QRandomGenerator random(7);
    for (int i = 0; i < 500; ++i) {
        stations.append(station(QString::number(i), 55 + random.bounded(200) * 0.01, 37 + random.bounded(200) * 0.01));
    }
    MapFilterInput input;
    input.userLatitude = 56.0;
    input.userLongitude = 38.0;
    QList<qsizetype> expected(stations.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](qsizetype a, qsizetype b) {
        return platform::tilemap::haversineKm({56.0, 38.0}, {stations[a].latitude, stations[a].longitude}) <
               platform::tilemap::haversineKm({56.0, 38.0}, {stations[b].latitude, stations[b].longitude});
    });
    for (const qsizetype firstRead : {qsizetype(0), qsizetype(5), qsizetype(130), qsizetype(499)}) {
        const MapStationSelection kept = filterStations(stations, input);
        ASSERT_EQ(kept.size(), stations.size());
        (void)kept.at(firstRead);  // a read far into the list first, then from the start
        for (qsizetype i = 0; i < kept.size(); ++i) {
            const double got = platform::tilemap::haversineKm({56.0, 38.0}, {kept.at(i).latitude, kept.at(i).longitude});
            const double want = platform::tilemap::haversineKm({56.0, 38.0}, {stations[expected[i]].latitude, stations[expected[i]].longitude});
            ASSERT_NEAR(got, want, 1e-9) << "place " << i << " after reading " << firstRead;
        }
        EXPECT_EQ(&kept.at(0), &(*kept.source())[kept.places()[size_t(expected[0])]]) << "a reference, not a copy";
    }

    // Equal distances keep the list's order; without a position the list's order stands.
    const QList<FuelStation> twins{station("b", 55.5, 37.5), station("a", 55.5, 37.5), station("c", 55.0, 37.0)};
    input.userLatitude = 55.0;
    input.userLongitude = 37.0;
    EXPECT_EQ(ids(applyFilters(twins, input)), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(ids(filterStations(twins, MapFilterInput{}).toList()), (QStringList{"b", "a", "c"}));

    for (const double zoom : {3.0, 5.0, 7.0, 9.0, 10.0}) {
        const MapClusters clusters = buildClusters(stations, zoom);
        qsizetype members = 0;
        for (const MapCluster& cluster : clusters) {
            const double cell = clusterCellSize(zoom);
            for (const qsizetype place : cluster.members) {
                EXPECT_EQ(clusterCellIndex(stations[place].latitude, cell), clusterCellIndex(cluster.primary().latitude, cell));
                EXPECT_EQ(clusterCellIndex(stations[place].longitude, cell), clusterCellIndex(cluster.primary().longitude, cell));
            }
            members += cluster.count();
        }
        EXPECT_EQ(members, stations.size()) << zoom;
    }
}

// A list's first cards are picked from a long list in one pass; reading far into it sorts the
// whole list instead. Both must give the same stations in the same order, ties (stations at one
// point) in the list's order, whether the filter kept every station or dropped some.
TEST(MapFilters, FirstCardsOfALongListMatchTheFullOrder) {
    QList<FuelStation> stations;
    QRandomGenerator random(11);
    QSet<QString> favorites;
    for (int i = 0; i < 3000; ++i) {
        // A coarse grid: many stations share a point, so ties are common.
        stations.append(station(QString::number(i), 55 + random.bounded(40) * 0.05, 37 + random.bounded(40) * 0.05));
        if (i % 3 != 0) favorites.insert(QString::number(i));
    }
    for (const QString& filter : {QStringLiteral("all"), QStringLiteral("favorites")}) {
        MapFilterInput input;
        input.filter = filter;
        input.favoriteStationIds = favorites;
        input.userLatitude = 55.97;
        input.userLongitude = 37.93;
        const MapStationSelection picked = filterStations(stations, input);
        const MapStationSelection sorted = filterStations(stations, input);
        (void)sorted.at(sorted.size() - 1);  // the whole list sorted first
        ASSERT_EQ(picked.size(), filter == QLatin1String("all") ? 3000 : 2000);
        for (qsizetype i = 0; i < 100; ++i) {
            ASSERT_EQ(&picked.at(i), &sorted.at(i)) << filter.toStdString() << ", card " << i;
            if (i > 0 && picked.at(i).latitude == picked.at(i - 1).latitude &&
                picked.at(i).longitude == picked.at(i - 1).longitude) {
                ASSERT_LT(picked.at(i - 1).id.toInt(), picked.at(i).id.toInt()) << "a tie keeps the list's order";
            }
        }
    }
}

// Clusters equal to a fresh build of the list, naming its records.
void expectFreshBuild(const MapClusters& got, const QList<FuelStation>& list, const MapFilterInput& input, double zoom) {
    const MapClusters fresh = buildClusters(filterStations(list, input), zoom);
    ASSERT_EQ(got.size(), fresh.size());
    ASSERT_EQ(got.source()->constData(), list.constData());
    for (qsizetype g = 0; g < got.size(); ++g) {
        ASSERT_EQ(got[g].center, fresh[g].center) << g;
        ASSERT_TRUE(std::ranges::equal(got[g].members, fresh[g].members)) << g;
        ASSERT_EQ(got[g].list, got.source().get()) << g;
        ASSERT_TRUE(got[g].stations() == fresh[g].stations()) << g;
    }
}

// The clusters kept while the filter keeps the same stations of the same list and the cell
// stays: a new fix or a zoom within one cell size builds nothing; a chip that drops stations, a
// new cell size or new stations build again, and what is kept equals a fresh build.
TEST(MapClusters, MemoKeepsTheBuildWhileTheSameStationsShareTheCell) {
    QList<FuelStation> stations;
    for (int i = 0; i < 40; ++i) stations.append(station(QString::number(i), 55 + (i % 8) * 0.07, 37 + (i / 8) * 0.09));
    stations[3].latestStatus = QStringLiteral("queue");
    stations[17].latestStatus = QStringLiteral("available");
    MapFilterInput input;
    input.userLatitude = 55.2;
    input.userLongitude = 37.2;
    MapClusterMemo memo;
    const MapClusters first = memo.clustersFor(filterStations(stations, input), 9.0);
    EXPECT_EQ(memo.builds(), 1);

    input.userLatitude = 55.2001;  // the fix moved: the same stations, another order
    EXPECT_TRUE(memo.clustersFor(filterStations(stations, input), 9.5).isSameAs(first)) << "9 and 9.5 share a cell size";
    const QList<FuelStation> sameList = stations;  // another handle on the same stations
    EXPECT_TRUE(memo.clustersFor(filterStations(sameList, input), 9.0).isSameAs(first));
    EXPECT_EQ(memo.builds(), 1);

    const auto sameClusters = [](const MapClusters& a, const MapClusters& b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i].center != b[i].center || ids(a[i].stations()) != ids(b[i].stations())) return false;
        }
        return true;
    };
    input.filter = QStringLiteral("reported");
    const MapClusters reported = memo.clustersFor(filterStations(stations, input), 9.0);
    EXPECT_EQ(memo.builds(), 2);
    EXPECT_EQ(reported.size(), 2);
    input.filter = QStringLiteral("all");
    const MapClusters far = memo.clustersFor(filterStations(stations, input), 5.0);
    EXPECT_EQ(memo.builds(), 3);
    EXPECT_TRUE(sameClusters(far, buildClusters(stations, 5.0)));

    QList<FuelStation> changed = stations;
    changed[0].latitude += 0.5;  // new stations: a list of its own
    const MapClusters moved = memo.clustersFor(filterStations(changed, input), 5.0);
    EXPECT_EQ(memo.builds(), 4);
    EXPECT_TRUE(sameClusters(moved, buildClusters(changed, 5.0)));
    EXPECT_FALSE(sameClusters(moved, far));
    // From 10.5 each station is one cluster, naming its place.
    const MapClusters pins = memo.clustersFor(filterStations(changed, input), 12.0);
    ASSERT_EQ(pins.size(), changed.size());
    EXPECT_EQ(pins[7].members.front(), 7);
    EXPECT_EQ(pins[7].primary().id, "7");

    // A new list replaces the last one, through the memos as the screen runs them. The same
    // stations (ids in the same order, coordinates to the bit) with new statuses take the
    // grouping over when the filter keeps the same places; any other geometry, or a filter on
    // statuses that now keeps other stations, builds again. Either way the clusters equal a fresh
    // build over the new list and name its records.
    struct Replacement {
        const char* what;
        std::function<void(QList<FuelStation>&)> change;
        QString filter;
        bool takenOver;
    };
    const QList<Replacement> replacements{
        {"new statuses", [](QList<FuelStation>& l) {
             l[3].latestStatus = QStringLiteral("empty");
             l[17].latestStatus.reset();
             l[25].latestStatus = QStringLiteral("available");
         }, "all", true},
        {"the same ids as texts of their own", [](QList<FuelStation>& l) {
             for (FuelStation& s : l) s.id = QString(s.id.constData(), s.id.size());
             l[9].latestStatus = QStringLiteral("queue");
         }, "all", true},
        {"reported, the same stations with other statuses", [](QList<FuelStation>& l) {
             l[3].latestStatus = QStringLiteral("empty");
             l[17].latestStatus = QStringLiteral("queue");
         }, "reported", true},
        {"reported, other stations", [](QList<FuelStation>& l) {
             l[17].latestStatus.reset();
             l[20].latestStatus = QStringLiteral("queue");
         }, "reported", false},
        {"one station moved", [](QList<FuelStation>& l) { l[11].longitude += 1e-9; }, "all", false},
        {"a zero's sign", [](QList<FuelStation>& l) { l[12].latitude = -0.0; }, "all", false},
        {"one station added", [](QList<FuelStation>& l) { l.append(station("40", 55.1, 37.1)); }, "all", false},
        {"one station removed", [](QList<FuelStation>& l) { l.removeAt(22); }, "all", false},
        {"two stations swapped", [](QList<FuelStation>& l) { l.swapItemsAt(4, 30); }, "all", false},
        {"an id changed", [](QList<FuelStation>& l) { l[8].id = QStringLiteral("x8"); }, "all", false},
    };
    QList<FuelStation> base = stations;
    base[12].latitude = 0.0;  // one station on the equator, for the zero's sign
    for (const Replacement& r : replacements) {
        for (const double zoom : {5.0, 9.0, 12.0}) {
            SCOPED_TRACE(std::string(r.what) + " at zoom " + std::to_string(zoom));
            MapFilterInput located;
            located.filter = r.filter;
            located.userLatitude = 55.2;
            located.userLongitude = 37.2;
            MapFilterMemo filterMemo;
            MapClusterMemo clusterMemo;
            (void)clusterMemo.clustersFor(filterMemo.filtered(base, located), zoom);
            QList<FuelStation> next = base;
            next.detach();
            r.change(next);
            const MapClusters got = clusterMemo.clustersFor(filterMemo.filtered(next, located), zoom);
            EXPECT_EQ(clusterMemo.takenOver(), r.takenOver ? 1 : 0);
            EXPECT_EQ(clusterMemo.builds(), r.takenOver ? 1 : 2);
            expectFreshBuild(got, next, located, zoom);
            // The list again, and a status refresh on top: kept, then taken over once more.
            EXPECT_TRUE(clusterMemo.clustersFor(filterMemo.filtered(next, located), zoom).isSameAs(got));
            QList<FuelStation> again = next;
            again.detach();
            again[3].latestStatus = QStringLiteral("available");  // kept by every filter here
            const MapClusters third = clusterMemo.clustersFor(filterMemo.filtered(again, located), zoom);
            EXPECT_EQ(clusterMemo.takenOver(), r.takenOver ? 2 : 1);
            expectFreshBuild(third, again, located, zoom);
        }
    }
}

// The reference the map's filter and clusters must agree with: every record read in full, the
// distances by the haversine formula, the order by (distance, place), the cells by division.
struct ReferenceResult {
    QList<qsizetype> shown;  // places in the shown order
    QList<QList<qsizetype>> clusters;  // members' places, clusters in order of first sight
    QList<platform::tilemap::LatLng> centres;
};

ReferenceResult referenceRefresh(const QList<FuelStation>& stations, const MapFilterInput& input, double zoom) {
    const bool located = input.userLatitude && input.userLongitude;
    const auto km = [&](qsizetype i) {
        return platform::tilemap::haversineKm({*input.userLatitude, *input.userLongitude}, {stations[i].latitude, stations[i].longitude});
    };
    const auto nearestFirst = [&](qsizetype a, qsizetype b) { return std::pair(km(a), a) < std::pair(km(b), b); };
    QList<qsizetype> kept;
    const QString query = input.searchQuery.toLower();
    for (qsizetype i = 0; i < stations.size(); ++i) {
        const FuelStation& s = stations[i];
        if (!query.isEmpty() && !stationMatchesQuery(s, query)) continue;
        if (input.filter == "reported" && (!s.latestStatus || s.latestStatus->isEmpty())) continue;
        if (input.filter == "favorites" && !input.favoriteStationIds.contains(s.id)) continue;
        if (input.filter == "nearby" && located && km(i) > nearbyRadiusKm(input.zoom)) continue;
        kept.append(i);
    }
    if (input.filter == "nearby" && located && kept.size() < kNearbyMinimumStations) {
        QList<qsizetype> all(stations.size());
        std::iota(all.begin(), all.end(), 0);
        std::sort(all.begin(), all.end(), nearestFirst);
        kept = all.mid(0, std::min<qsizetype>(kNearbyMinimumStations, all.size()));
        std::sort(kept.begin(), kept.end());
    }
    ReferenceResult result;
    result.shown = kept;
    if (located) std::sort(result.shown.begin(), result.shown.end(), nearestFirst);
    const double cell = clusterCellSize(zoom);
    QHash<std::pair<qint64, qint64>, qsizetype> groupOfCell;
    QList<std::pair<double, double>> sums;
    for (const qsizetype i : kept) {
        qsizetype group = result.clusters.size();
        if (cell > 0) {
            const auto key = std::pair(clusterCellIndex(stations[i].latitude, cell), clusterCellIndex(stations[i].longitude, cell));
            group = groupOfCell.value(key, result.clusters.size());
            groupOfCell.insert(key, group);
        }
        if (group == result.clusters.size()) {
            result.clusters.append(QList<qsizetype>());
            sums.append(std::pair(0.0, 0.0));
        }
        result.clusters[group].append(i);
        sums[group].first += stations[i].latitude;
        sums[group].second += stations[i].longitude;
    }
    for (qsizetype g = 0; g < result.clusters.size(); ++g) {
        const double n = double(result.clusters[g].size());
        result.centres.append({sums[g].first / n, sums[g].second / n});
    }
    return result;
}

// The refresh as the screen runs it (the list's compact coordinates kept across filters, the
// nearest selected in one pass when only the first few are read, the cells through the fast
// index and the cell table) against the reference, for a table of filters, positions and zooms
// over a network with stations on cell edges, in both hemispheres and at equal places.
TEST(MapFilters, TheCompactPathAgreesWithTheReferenceForEveryFilterAndZoom) {
    QList<FuelStation> list;
    QRandomGenerator random(32);
    const QList<std::pair<double, double>> towns{{55.7558, 37.6173}, {59.93, 30.31}, {43.1, 131.9}, {-33.9, -70.6}, {0.2, -0.3}};
    for (int i = 0; i < 3000; ++i) {
        const auto [lat, lng] = towns[random.bounded(int(towns.size()))];
        const double spread = i % 7 == 0 ? 6.0 : 0.6;
        FuelStation s = station(QStringLiteral("s%1").arg(i), lat + (random.generateDouble() - 0.5) * spread,
                                lng + (random.generateDouble() - 0.5) * 1.7 * spread);
        if (i % 3 == 0) s.latestStatus = i % 2 ? QStringLiteral("queue") : QStringLiteral("available");
        if (i % 11 == 0) s.city = QStringLiteral("Ногинск");
        list.append(std::move(s));
    }
    // On the edges of the cells of every zoom, and two pairs at one place.
    for (const double edge : {55.5, 55.0, 55.22, 55.1, 55.05, -0.5, -0.22, 0.0}) {
        list.append(station(QStringLiteral("edge%1").arg(edge), edge, 37.5));
    }
    list.append(station("twinA", 55.76, 37.62));
    list.append(station("twinB", 55.76, 37.62));
    list.append(station("twinC", 55.7558, 37.6173));
    list.append(station("twinD", 55.7558, 37.6173));
    const QList<FuelStation> stations = std::move(list);  // read only: never detached

    struct Case {
        QString filter, query;
        std::optional<std::pair<double, double>> position;
        double zoom;
    };
    const std::pair<double, double> moscow{55.7558, 37.6173};
    const std::pair<double, double> nowhere{10.0, 10.0};  // fewer than 12 within any radius
    const QList<Case> cases{
        {"all", "", std::nullopt, 3.0},   {"all", "", std::nullopt, 12.0}, {"all", "", moscow, 5.0},
        {"all", "", moscow, 7.0},         {"all", "", moscow, 9.5},        {"all", "", moscow, 10.2},
        {"all", "", moscow, 12.0},        {"nearby", "", moscow, 7.0},     {"nearby", "", moscow, 9.0},
        {"nearby", "", moscow, 13.0},     {"nearby", "", nowhere, 9.0},    {"nearby", "", std::nullopt, 9.0},
        {"reported", "", moscow, 7.0},    {"reported", "", std::nullopt, 9.5},
        {"favorites", "", moscow, 9.5},   {"all", "ногинск", moscow, 4.0}, {"reported", "ногинск", std::nullopt, 12.0},
    };
    MapFilterMemo memo;
    std::shared_ptr<const MapStationPoints> points;
    for (const Case& c : cases) {
        for (const qsizetype firstRead : {qsizetype(0), qsizetype(40), qsizetype(2500)}) {
            SCOPED_TRACE(QStringLiteral("%1 '%2' at %3, located %4, first read %5")
                             .arg(c.filter, c.query).arg(c.zoom).arg(c.position.has_value()).arg(firstRead).toStdString());
            MapFilterInput input;
            input.filter = c.filter;
            input.searchQuery = c.query;
            input.zoom = c.zoom;
            input.favoriteStationIds = {"s5", "s77", "twinB", "edge55.5"};
            if (c.position) {
                input.userLatitude = c.position->first;
                input.userLongitude = c.position->second + double(firstRead) * 1e-9;  // a new fix: filtered again
            }
            const ReferenceResult want = referenceRefresh(stations, input, c.zoom);
            const MapStationSelection got = memo.filtered(stations, input);
            if (points) {
                EXPECT_EQ(got.points(), points) << "the list's coordinates are made once";
            }
            points = got.points();
            ASSERT_EQ(got.size(), want.shown.size());
            if (firstRead < got.size()) (void)got.at(firstRead);
            for (qsizetype i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got.at(i).id, stations[want.shown[i]].id) << "shown place " << i;
            }
            // Through the compact coordinates, and straight from the records of a result that
            // never had them made.
            const MapStationSelection plain = filterStations(stations, input);
            if (c.filter != "nearby" || !c.position) {
                ASSERT_EQ(plain.pointsIfMade(), nullptr) << "only the radius needs them at once";
            }
            for (const MapClusters& clusters : {buildClusters(got, c.zoom), buildClusters(plain, c.zoom)}) {
                ASSERT_EQ(clusters.size(), want.clusters.size());
                for (qsizetype g = 0; g < clusters.size(); ++g) {
                    ASSERT_EQ(QList<qsizetype>(clusters[g].members.begin(), clusters[g].members.end()), want.clusters[g]) << g;
                    ASSERT_EQ(clusters[g].center, want.centres[g]) << g;
                }
            }
        }
    }
    // The same list and inputs again: the kept result, nothing filtered.
    MapFilterInput last;
    last.filter = QStringLiteral("reported");
    last.searchQuery = QStringLiteral("ногинск");
    last.zoom = 12.0;
    last.favoriteStationIds = {"s5", "s77", "twinB", "edge55.5"};
    const int runs = memo.runs();
    EXPECT_TRUE(memo.filtered(stations, last).isSameAs(memo.filtered(QList<FuelStation>(stations), last)));
    EXPECT_EQ(memo.runs(), runs);
}

TEST(MapViewport, ExpandAndRepublishThresholds) {
    const MapViewportBounds wide = expandBounds({56.0, 55.0, 38.0, 37.0});
    EXPECT_NEAR(wide.minLat, 54.65, 1e-12);
    EXPECT_NEAR(wide.maxLat, 56.35, 1e-12);
    EXPECT_NEAR(wide.minLng, 36.65, 1e-12);
    EXPECT_NEAR(wide.maxLng, 38.35, 1e-12);

    const MapViewportBounds previous{55.0, 37.0, 56.0, 39.0};
    const auto shifted = [&](double dLat, double dLng, double grow = 0) {
        return MapViewportBounds{previous.minLat + dLat - grow, previous.minLng + dLng, previous.maxLat + dLat + grow,
                                 previous.maxLng + dLng};
    };
    struct Case {
        MapViewportBounds next;
        bool gesture;
        bool expected;
    };
    const QList<Case> cases{
        {shifted(0.05, 0.1), true, false},   {shifted(0.07, 0), true, true},   {shifted(0.07, 0), false, false},
        {shifted(0.13, 0), false, true},     {shifted(0, 0.13), true, true},   {shifted(0, 0.11), true, false},
        {shifted(0, 0, 0.045), true, true},  {shifted(0, 0, 0.035), true, false},  // span 1.09 vs 1.07
        {shifted(0, 0, 0.07), false, false}, {shifted(0, 0, 0.08), false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shouldRefreshViewport(previous, c.next, c.gesture), c.expected)
            << c.next.minLat << " " << c.next.minLng << " " << c.gesture;
    }
    EXPECT_TRUE(shouldRefreshViewport(std::nullopt, previous, false));

    const MapViewportBounds start = defaultRussiaBounds();
    EXPECT_NEAR(start.minLat, 55.2058, 1e-9);
    EXPECT_NEAR(start.maxLng, 38.1673, 1e-9);
}

TEST(MapScreenRules, HintsNightThemeRadiusAndNotices) {
    const QList<std::tuple<qsizetype, QString, int>> counts{
        {0, "ru ", 29000}, {0, "RU", 29000}, {0, "us", 145000}, {0, "AM", 700}, {0, "FR", 0}, {0, "", 0}, {12, "RU", 12}};
    for (const auto& [size, country, expected] : counts) {
        EXPECT_EQ(effectiveStationCount(size, country), expected) << country.toStdString();
    }

    struct Night {
        QString mode;
        bool hasPosition, weatherDay, themeDark, expected;
    };
    const QList<Night> nights{{"night", true, true, false, true}, {"auto", true, true, true, false},
                              {"auto", true, false, false, true}, {"auto", false, true, true, true},
                              {"auto", false, true, false, false}};
    for (const Night& n : nights) {
        EXPECT_EQ(isMapNight(n.mode, n.hasPosition, n.weatherDay, n.themeDark), n.expected) << n.mode.toStdString();
    }

    EXPECT_EQ(readMapThemeMode(std::nullopt), "night");
    EXPECT_EQ(readMapThemeMode(QStringLiteral("day")), "night");
    EXPECT_EQ(readMapThemeMode(QStringLiteral("auto")), "auto");
    EXPECT_EQ(readMapThemeMode(QStringLiteral("sepia")), "sepia");

    // Road query radius 15 km: 25 km around zoom 11 for places, 50 km for parts stores.
    const QList<std::tuple<double, double>> radius{{12, 15}, {13, 15}, {11, 25}, {10, 25}, {9.9, 40}};
    for (const auto& [zoom, km] : radius) EXPECT_DOUBLE_EQ(overlayRadiusKm(15, zoom), km) << zoom;
    EXPECT_DOUBLE_EQ(overlayRadiusKm(15, 11) + kPartsExtraRadiusKm, 50);

    EXPECT_EQ(locateNoticeKey(UserLocationStatus::serviceDisabled), "map.enable_location_in_settings");
    EXPECT_EQ(locateNoticeKey(UserLocationStatus::denied), "map.location_access_denied");
    EXPECT_EQ(locateNoticeKey(UserLocationStatus::deniedForever), "map.location_denied_hint");
    EXPECT_EQ(locateNoticeKey(UserLocationStatus::error), "map.location_detection_failed");
    EXPECT_EQ(locateNoticeKey(UserLocationStatus::ready), "map.location_detection_failed");
}

}  // namespace
}  // namespace korvanta
