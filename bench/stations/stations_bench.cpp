// Shipped stations: how long a list of 50,000 stations takes to load and index, and how the
// grid's viewport query compares with a plain scan of the same list over the same viewports.
#include "shared/services/bundled_stations_service.h"

#include "platform/async/wait_for.h"

#include "bench/bench_main.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <memory>
#include <vector>

namespace {

using korvanta::BundledStation;
using korvanta::BundledStationsService;

constexpr int kStations = 50000;
constexpr int kLimit = 3000;

struct Viewport {
    double minLat, minLng, maxLat, maxLng;
};

QList<BundledStation> linearScan(const QList<BundledStation>& all, const Viewport& v, int limit);

// Stations spread like a real list: most around a few dozen cities, the rest along the roads
// between them, all inside the country's box.
QByteArray makeBundle(int count) {
    QRandomGenerator random(20240514);
    static constexpr std::array<std::array<double, 2>, 12> kCities = {{
        {55.7558, 37.6173}, {59.9343, 30.3351}, {55.7887, 49.1221}, {55.0084, 82.9357},
        {56.8389, 60.6057}, {56.2965, 43.9361}, {53.1959, 50.1002}, {47.2357, 39.7015},
        {45.0355, 38.9753}, {54.7388, 55.9721}, {51.672, 39.1843}, {43.1155, 131.8855},
    }};
    static constexpr std::array<const char*, 6> kBrands = {"Лукойл", "Роснефть", "Газпромнефть",
                                                           "Татнефть", "Shell", ""};
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        double lat, lng;
        if (i % 4 != 0) {
            const auto& city = kCities[std::size_t(random.bounded(int(kCities.size())))];
            lat = city[0] + (random.generateDouble() - 0.5) * 1.2;
            lng = city[1] + (random.generateDouble() - 0.5) * 2.0;
        } else {
            lat = 43.0 + random.generateDouble() * 17.0;
            lng = 28.0 + random.generateDouble() * 110.0;
        }
        const char* brand = kBrands[std::size_t(random.bounded(int(kBrands.size())))];
        rows.append(QJsonArray{QStringLiteral("osm-node-%1").arg(100000 + i), lat, lng,
                               QStringLiteral("АЗС %1").arg(i),
                               *brand ? QJsonValue(QString::fromUtf8(brand)) : QJsonValue(),
                               QStringLiteral("RU")});
    }
    return QJsonDocument(QJsonObject{{"data", rows}}).toJson(QJsonDocument::Compact);
}

struct Fixture {
    Fixture();

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<BundledStationsService> service;
    std::vector<Viewport> cityViews;    // a city at street-to-district zoom
    std::vector<Viewport> regionViews;  // a region, up to the 10-degree overlay limit
    std::vector<QList<BundledStation>> regionHits;  // each region view's answer
};

Fixture::Fixture() {
    path = dir.filePath(QStringLiteral("stations_bundle.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(makeBundle(kStations));
    file.close();
    service = std::make_unique<BundledStationsService>(path);
    korvanta::platform::async::waitFor(service->load());
    QRandomGenerator random(7);
    for (int i = 0; i < 64; ++i) {
        const double lat = 44.0 + random.generateDouble() * 15.0;
        const double lng = 30.0 + random.generateDouble() * 60.0;
        cityViews.push_back({lat, lng, lat + 0.25, lng + 0.45});
        regionViews.push_back({lat, lng, lat + 5.0, lng + 9.0});
    }
    // Views centred on the busiest city as well, where the answer is largest.
    cityViews.push_back({55.6, 37.3, 55.9, 37.9});
    regionViews.push_back({53.0, 33.0, 58.0, 42.0});
    // Both sides must give the same answer, or the comparison means nothing.
    for (const auto* views : {&cityViews, &regionViews}) {
        for (const Viewport& v : *views) {
            const auto grid = service->getInBounds(v.minLat, v.minLng, v.maxLat, v.maxLng, kLimit);
            const auto scan = linearScan(service->stations(), v, kLimit);
            bool same = grid.size() == scan.size();
            for (qsizetype i = 0; same && i < grid.size(); ++i) same = grid[i].id == scan[i].id;
            const auto refs = service->findInBounds(v.minLat, v.minLng, v.maxLat, v.maxLng, kLimit);
            same = same && refs.size() == std::size_t(grid.size());
            for (qsizetype i = 0; same && i < grid.size(); ++i) same = refs[std::size_t(i)]->id == grid[i].id;
            if (!same) {
                std::fprintf(stderr, "grid and scan disagree\n");
                std::abort();
            }
        }
    }
    for (const Viewport& v : regionViews) {
        regionHits.push_back(service->getInBounds(v.minLat, v.minLng, v.maxLat, v.maxLng, kLimit));
    }
}

Fixture& fixture() {
    return korvanta::bench::fixture<Fixture>();
}

// The baseline: every station of the list checked against the box, then the hits put in the
// grid's answer order (cell by cell from the south-west, list order within a cell) and cut at
// the limit, so both sides give the same answer.
QList<BundledStation> linearScan(const QList<BundledStation>& all, const Viewport& v, int limit) {
    struct Hit {
        qint64 row, column;
        qsizetype index;
    };
    std::vector<Hit> hits;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const BundledStation& s = all[i];
        if (s.latitude >= v.minLat && s.latitude <= v.maxLat && s.longitude >= v.minLng &&
            s.longitude <= v.maxLng) {
            hits.push_back({qint64(std::floor(s.latitude / BundledStationsService::kCellDegrees)),
                            qint64(std::floor(s.longitude / BundledStationsService::kCellDegrees)),
                            i});
        }
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return std::tie(a.row, a.column, a.index) < std::tie(b.row, b.column, b.index);
    });
    QList<BundledStation> result;
    for (const Hit& hit : hits) {
        if (result.size() >= limit) break;
        result.append(all[hit.index]);
    }
    return result;
}

void BM_Load50k(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        BundledStationsService service(f.path);
        korvanta::platform::async::waitFor(service.load());
        if (service.stations().size() != kStations) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(service.stations().data());
    }
    state.counters["stations"] = kStations;
}
BENCHMARK(BM_Load50k)->Unit(benchmark::kMillisecond);

// Runs `query` once an iteration on the cases 0 .. cases - 1 in turn; `query` answers how many
// stations it handed out, reported as the average per query.
template <typename Query>
void stationQueries(benchmark::State& state, std::size_t cases, Query query) {
    std::size_t next = 0;
    qint64 found = 0;
    for (auto _ : state) {
        found += query(next++ % cases);
    }
    state.counters["stations/query"] =
        benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

template <bool kGrid>
void viewportQueries(benchmark::State& state, const std::vector<Viewport>& views) {
    Fixture& f = fixture();
    stationQueries(state, views.size(), [&](std::size_t index) {
        const Viewport& v = views[index];
        const QList<BundledStation> answer =
            kGrid ? f.service->getInBounds(v.minLat, v.minLng, v.maxLat, v.maxLng, kLimit)
                  : linearScan(f.service->stations(), v, kLimit);
        benchmark::DoNotOptimize(answer.constData());
        return qint64(answer.size());
    });
}

// The floor of any answer that hands out stations: copying the same hits, station by station,
// into a list reserved for them.
void BM_RegionView_CopyHits(benchmark::State& state) {
    Fixture& f = fixture();
    stationQueries(state, f.regionHits.size(), [&](std::size_t index) {
        const QList<BundledStation>& hits = f.regionHits[index];
        QList<BundledStation> copy;
        copy.reserve(hits.size());
        for (const BundledStation& station : hits) copy.append(station);
        benchmark::DoNotOptimize(copy.constData());
        return qint64(copy.size());
    });
}

// The grid's answer as pointers into the loaded list (what the map and the region download use).
void BM_RegionView_GridRefs(benchmark::State& state) {
    Fixture& f = fixture();
    stationQueries(state, f.regionViews.size(), [&](std::size_t index) {
        const Viewport& v = f.regionViews[index];
        const auto answer = f.service->findInBounds(v.minLat, v.minLng, v.maxLat, v.maxLng, kLimit);
        benchmark::DoNotOptimize(answer.data());
        return qint64(answer.size());
    });
}

void BM_CityView_Grid(benchmark::State& state) { viewportQueries<true>(state, fixture().cityViews); }
void BM_CityView_LinearScan(benchmark::State& state) { viewportQueries<false>(state, fixture().cityViews); }
void BM_RegionView_Grid(benchmark::State& state) { viewportQueries<true>(state, fixture().regionViews); }
void BM_RegionView_LinearScan(benchmark::State& state) { viewportQueries<false>(state, fixture().regionViews); }
BENCHMARK(BM_CityView_Grid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CityView_LinearScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegionView_Grid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegionView_LinearScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegionView_GridRefs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegionView_CopyHits)->Unit(benchmark::kMicrosecond);

const bool kRatios = korvanta::bench::ratio("BM_CityView_LinearScan", "BM_CityView_Grid") &&
                     korvanta::bench::ratio("BM_RegionView_LinearScan", "BM_RegionView_Grid") &&
                     korvanta::bench::ratio("BM_RegionView_Grid", "BM_RegionView_CopyHits") &&
                     korvanta::bench::ratio("BM_RegionView_GridRefs", "BM_RegionView_CopyHits");

}  // namespace

int main(int argc, char** argv) {
    return korvanta::bench::run<QCoreApplication, Fixture>(argc, argv);
}
