// The map screen's refresh of its stations for 30,000 stations (about the Russian network) at
// zooms 4, 7, 9.5 and 12 over Moscow, beside a floor, and the whole frame (refresh, marker
// layers and one painted frame of 420x860) for scale. Run a Release build. No tiles: the frame
// is the neutral ground with its grid.
//
//   BM_RefreshCycle/<zoom>   the refresh as the map runs it when the driver's fix moved: the
//                            filter, the clusters (kept, as the map keeps them, while the filter
//                            keeps the same stations) and the count; the list collapsed
//   BM_RefreshRebuild/<zoom> the refresh with a new list from the feed every time: two equal
//                            lists by turns, each its own copy. Their stations share ids and
//                            coordinates (as a status refresh delivers them), so the filter runs
//                            on the new records and the clusters' grouping is taken over once the
//                            new list is checked against the last one
//   BM_RefreshNewGeometry/<zoom>  the same with the second list's stations all moved by 1e-6
//                            degrees: every new list is clustered anew (for scale, not judged)
//   BM_RefreshFloor/<zoom>   one plain pass over all 30,000 stations' coordinates (the same for
//                            every zoom; repeated per zoom so each refresh has its own floor).
//                            The goal: the refresh at most 3 times its floor
//   BM_RefreshFloorNewList   the floor's pass over the two lists the rebuild row takes by turns
//   BM_RefreshListed/<zoom>  the refresh with the list expanded: its first batch of cards, the
//                            nearest stations, read in order
//   BM_Refresh100k/<zoom>    the refresh for 100,000 stations; the goal: under 16 ms
//   BM_Refresh100kRebuild/<zoom>  the same with a new list of those stations every time (as
//                            BM_RefreshRebuild)
//   BM_FrameCycle/<zoom>     the refresh, the marker layers and one painted frame
// The refresh rows also give x_floor, their multiple of a floor pass measured in the same run.
#include "features/map/presentation/utils/map_clusters.h"
#include "features/map/presentation/utils/map_filters.h"
#include "features/map/presentation/utils/map_viewport.h"
#include "features/map/presentation/widgets/map_canvas.h"
#include "features/map/presentation/widgets/station_list_sheet.h"
#include "platform/tilemap/map_view.h"
#include "platform/tilemap/tile_loader.h"
#include "shared/data/russian_cities.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

using namespace korvanta;
namespace map = korvanta::platform::tilemap;

const QSize kViewport(420, 860);
constexpr map::LatLng kMoscow{55.7558, 37.6173};

// 30,000 stations around the known cities, more around the larger ones (a third around Moscow's
// region), spread like roads leaving a town; fixed seed, so every run sees the same map.
QList<FuelStation> makeNetwork(int count) {
    {
        QList<FuelStation> list;
        list.reserve(count);
        QRandomGenerator random(20261214);
        const QStringList brands{"Лукойл", "Роснефть", "Газпромнефть", "Татнефть", "Shell", "BP", "Teboil", "Нефтьмагистраль"};
        const QStringList statuses{"available", "queue", "empty", "unknown", ""};
        const DateTime created = DateTime::utc(2026, 1, 1);
        for (int i = 0; i < count; ++i) {
            const bool capital = i % 3 == 0;
            const RussianCity& city = kRussianCities[capital ? 0 : random.bounded(int(kRussianCities.size()))];
            const double spread = capital ? 0.9 : 0.45;
            const double angle = random.generateDouble() * 2 * M_PI;
            const double distance = std::pow(random.generateDouble(), 2) * spread;
            FuelStation s(QStringLiteral("st%1").arg(i), QStringLiteral("АЗС №%1").arg(i),
                          (capital ? kMoscow.latitude : city.latitude) + distance * std::sin(angle),
                          (capital ? kMoscow.longitude : city.longitude) + 1.7 * distance * std::cos(angle), created);
            s.brand = brands[random.bounded(int(brands.size()))];
            const QString status = statuses[random.bounded(int(statuses.size()))];
            if (!status.isEmpty()) s.latestStatus = status;
            list.append(std::move(s));
        }
        return list;
    }
}

const QList<FuelStation>& network() {
    static const QList<FuelStation> stations = makeNetwork(30000);
    return stations;
}

const QList<FuelStation>& largeNetwork() {
    static const QList<FuelStation> stations = makeNetwork(100000);
    return stations;
}

// One plain pass over every station's coordinates, in milliseconds (the best of a few runs),
// for the x_floor counters.
double floorMs(const QList<FuelStation>& stations) {
    double best = 1e9;
    for (int run = 0; run < 20; ++run) {
        const auto start = std::chrono::steady_clock::now();
        double sum = 0;
        for (const FuelStation& s : stations) sum += s.latitude + s.longitude;
        benchmark::DoNotOptimize(sum);
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

MapFilterInput filterInput(double zoom) {
    MapFilterInput input;
    input.zoom = zoom;
    input.userLatitude = kMoscow.latitude;  // a known position: the result is sorted by distance
    input.userLongitude = kMoscow.longitude;
    return input;
}

struct Frame {
    explicit Frame(double zoom) {
        view.resize(kViewport);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        view.setGridColor(QColor(255, 255, 255, 14));
        view.move(kMoscow, zoom);
        QCoreApplication::processEvents();
    }
    QList<map::MapLayer> layers(MapCanvas& canvas, const MapClusters& clusters, double zoom) {
        MapCanvasInput input;
        input.clusters = clusters;
        input.zoom = zoom;
        const MapViewportBounds area = expandBounds(view.visibleBounds());
        input.area = map::LatLngBounds{area.maxLat, area.minLat, area.maxLng, area.minLng};
        return canvas.buildLayers(input, {});
    }
    void paint() {
        QPainter painter(&image);
        view.paintMap(painter);
    }
    map::MapView view;
    QImage image{kViewport, QImage::Format_ARGB32_Premultiplied};
};

double zoomArg(const benchmark::State& state) {
    return double(state.range(0)) / 10.0;
}

void BM_Filters(benchmark::State& state) {
    const MapFilterInput input = filterInput(zoomArg(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(filterStations(network(), input).size());
    }
}

void BM_Clusters(benchmark::State& state) {
    const double zoom = zoomArg(state);
    const MapStationSelection filtered = filterStations(network(), filterInput(zoom));
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildClusters(filtered, zoom));
    }
    state.counters["clusters"] = double(buildClusters(filtered, zoom).size());
}

void BM_PaintFrame(benchmark::State& state) {
    const double zoom = zoomArg(state);
    Frame frame(zoom);
    MapCanvas canvas;
    const MapClusters clusters = buildClusters(filterStations(network(), filterInput(zoom)), zoom);
    for (auto _ : state) {
        frame.view.setLayers(frame.layers(canvas, clusters, zoom));
        frame.paint();
    }
}

void BM_FrameCycle(benchmark::State& state) {
    const double zoom = zoomArg(state);
    Frame frame(zoom);
    MapCanvas canvas;
    const MapFilterInput input = filterInput(zoom);
    for (auto _ : state) {
        const MapClusters clusters = buildClusters(filterStations(network(), input), zoom);
        frame.view.setLayers(frame.layers(canvas, clusters, zoom));
        frame.paint();
    }
}

// The refresh of the stations as the map screen runs it: the fix moves by about 10 m between two
// places every time, so the filter runs again and the order by distance is new; the filter and
// the clusters go through the screen's memos. With `newList` the stations arrive anew every time
// (two equal lists by turns, each its own copy), so the filter runs on new records every time;
// with a `shift` the second list's stations lie that many degrees north-east of the first's.
// `listed` cards of the list are read in the shown order (0: the list is collapsed).
void refresh(benchmark::State& state, const QList<FuelStation>& stations, qsizetype listed, bool newList = false,
             double shift = 0) {
    const double zoom = zoomArg(state);
    MapFilterInput input = filterInput(zoom);
    MapFilterMemo filterMemo;
    MapClusterMemo memo;
    QList<FuelStation> copies[2] = {stations, stations};
    copies[1].detach();
    if (shift != 0) {
        for (FuelStation& s : copies[1]) {
            s.latitude += shift;
            s.longitude += shift;
        }
    }
    double total = 0;
    qint64 fix = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        input.userLatitude = kMoscow.latitude + double(++fix % 2) * 1e-4;
        const MapStationSelection filtered = filterMemo.filtered(newList ? copies[fix % 2] : stations, input);
        const MapClusters& clusters = memo.clustersFor(filtered, zoom);
        benchmark::DoNotOptimize(filtered.size());
        benchmark::DoNotOptimize(clusters.size());
        for (qsizetype i = 0; i < std::min(listed, filtered.size()); ++i) benchmark::DoNotOptimize(filtered.at(i).id);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double floor = floorMs(stations);
    const double each = total / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["stations"] = double(stations.size());
    state.counters["floor_ms"] = floor;
    state.counters["x_floor"] = each / floor;
}

void BM_RefreshCycle(benchmark::State& state) {
    refresh(state, network(), 0);
}

void BM_RefreshRebuild(benchmark::State& state) {
    refresh(state, network(), 0, true);
}

void BM_RefreshNewGeometry(benchmark::State& state) {
    refresh(state, network(), 0, true, 1e-6);
}

void BM_RefreshListed(benchmark::State& state) {
    refresh(state, network(), StationListSheet::kCardBatch);
}

void BM_Refresh100k(benchmark::State& state) {
    refresh(state, largeNetwork(), 0);
}

void BM_Refresh100kRebuild(benchmark::State& state) {
    refresh(state, largeNetwork(), 0, true);
}

// One plain pass over every station's coordinates: the least a refresh of them could cost.
void BM_RefreshFloor(benchmark::State& state) {
    const QList<FuelStation>& stations = network();
    for (auto _ : state) {
        double sum = 0;
        for (const FuelStation& s : stations) sum += s.latitude + s.longitude;
        benchmark::DoNotOptimize(sum);
    }
}

// For scale beside BM_RefreshRebuild: the same plain pass, over the two lists that row takes by
// turns (each new to the caches when its turn comes).
void BM_RefreshFloorNewList(benchmark::State& state) {
    QList<FuelStation> copies[2] = {network(), network()};
    copies[1].detach();
    qint64 turn = 0;
    for (auto _ : state) {
        double sum = 0;
        for (const FuelStation& s : copies[++turn % 2]) sum += s.latitude + s.longitude;
        benchmark::DoNotOptimize(sum);
    }
}

// Zooms in tenths: 4, 7, 9.5 and 12.
#define MAP_ZOOMS ->Arg(40)->Arg(70)->Arg(95)->Arg(120)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Filters) MAP_ZOOMS;
BENCHMARK(BM_Clusters) MAP_ZOOMS;
BENCHMARK(BM_PaintFrame) MAP_ZOOMS;
BENCHMARK(BM_FrameCycle) MAP_ZOOMS;
BENCHMARK(BM_RefreshCycle) MAP_ZOOMS;
BENCHMARK(BM_RefreshFloor) MAP_ZOOMS;
BENCHMARK(BM_RefreshRebuild) MAP_ZOOMS;
BENCHMARK(BM_RefreshFloorNewList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshNewGeometry) MAP_ZOOMS;
BENCHMARK(BM_RefreshListed) MAP_ZOOMS;
BENCHMARK(BM_Refresh100k) MAP_ZOOMS;
BENCHMARK(BM_Refresh100kRebuild) MAP_ZOOMS;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    network();  // generated before timing
    largeNetwork();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
