// Frame times of the map view: a frame of bare tiles as the baseline, then the same frame with
// 0, 1,000 and 10,000 station-like markers in view (each drawn from one of a few dozen cached
// kinds), and the cost of replacing 10,000 markers wholesale as a screen does on every change.
// Markers wholly hidden under later ones are skipped, so a crowded frame costs little more than
// the markers that show; the ratios to the bare-tile frame are printed at the end. A frame
// painted again with nothing changed copies the markers' last pixels back (BM_FrameWithMarkers
// repeats one frame), so the frames of a pan and of a zoom are measured as well. Scaled tiles
// and crowded marker layers are both drawn partly on other threads: most ratios are of the
// calling thread's CPU time, so read the wall times beside them; the process_time rows count
// every thread.
// Run a Release build; the frame budget is 16 ms.
#include "platform/tilemap/map_view.h"
#include "platform/tilemap/tile_loader.h"
#include "tests/platform/tilemap/fake_network.h"
#include "tests/platform/tilemap/station_pin.h"
#include "tests/support/encoded_image.h"

#include "bench/bench_main.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>

namespace map = korvanta::platform::tilemap;

namespace {

constexpr map::LatLng kMoscow{55.7558, 37.6173};
const QSize kViewport(420, 860);

struct Fixture {
    Fixture() {
        network.mode = map::testing::FakeNetworkManager::Mode::Succeed;
        network.responder = [](const QNetworkRequest& request) {
            // Tiles with a little texture, so drawing them is not a flat fill.
            const int hue = int(qHash(request.url().path()) % 360);
            QImage image(256, 256, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(hue, 40, 70));
            QPainter p(&image);
            p.setPen(QPen(QColor(200, 200, 200), 3));
            p.drawLine(0, 128, 256, 100);
            p.drawLine(90, 0, 140, 256);
            p.end();
            return korvanta::testing::encodedImage(image);
        };
        map::TileLoader::Options options;
        options.maxConcurrentRequests = 64;
        loader = std::make_unique<map::TileLoader>(options, &network);
        view.resize(kViewport);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        view.setTileLoader(loader.get());
        view.setTileSource(map::TileSource(QStringLiteral("https://{s}.tiles.example/{z}/{x}/{y}.png"),
                                          {QStringLiteral("a"), QStringLiteral("b")},
                                          QStringLiteral("© map contributors")));
        view.move(kMoscow, 10.4);  // fractional: tiles are scaled, as in most real frames
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents();
        }
        const QStringList labels{"ЛК", "РН", "ГП", "ТН", "ШЛ", "BP"};
        const QList<QColor> statuses{QColor(0x4C, 0xAF, 0x50), QColor(0xFF, 0xC1, 0x07), QColor(0xF4, 0x43, 0x36),
                                     QColor(0x9E, 0x9E, 0x9E)};
        for (int b = 0; b < labels.size(); ++b) {
            for (const QColor& status : statuses) {
                kinds.append(map::testing::stationPin(QColor::fromHsv(b * 60, 200, 200), status, labels.at(b)));
            }
        }
    }

    QList<map::Marker> markers(int count) const {
        QRandomGenerator random(42);
        const map::LatLngBounds bounds = view.visibleBounds();
        QList<map::Marker> result;
        result.reserve(count);
        for (int i = 0; i < count; ++i) {
            const map::LatLng point{bounds.south + random.generateDouble() * bounds.latitudeSpan(),
                                   bounds.west + random.generateDouble() * bounds.longitudeSpan()};
            result.append(map::Marker{point, kinds.at(i % kinds.size()), {}, QStringLiteral("АЗС %1").arg(i), [] {}});
        }
        return result;
    }

    void frame(QImage& target) const {
        QPainter painter(&target);
        view.paintMap(painter);
    }

    map::testing::FakeNetworkManager network;
    std::unique_ptr<map::TileLoader> loader;
    map::MapView view;
    QList<std::shared_ptr<const map::MarkerContent>> kinds;
};

Fixture& fixture() {
    return korvanta::bench::fixture<Fixture>();
}

void BM_FrameBareTiles(benchmark::State& state) {
    Fixture& f = fixture();
    f.view.setLayers({});
    QImage target(kViewport, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        f.frame(target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_FrameWithMarkers(benchmark::State& state) {
    Fixture& f = fixture();
    f.view.setMarkers(f.markers(int(state.range(0))));
    QImage target(kViewport, QImage::Format_ARGB32_Premultiplied);
    f.frame(target);  // the kinds' pictures are made once, outside the timing
    for (auto _ : state) {
        f.frame(target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["markers"] = double(state.range(0));
    f.view.setLayers({});
}

// Frames while the map moves: the camera pans one pixel (or zooms a hundredth of a level) before
// every frame, back and forth, so every frame puts the markers somewhere else and nothing drawn
// before can be reused. The bare-tile frames move the same way, for the ratios.
enum class Motion { Pan, Zoom };

void moveStep(Fixture& f, Motion motion, bool forth) {
    if (motion == Motion::Pan) {
        const map::MapCamera camera = f.view.camera().pannedBy(QPointF(forth ? 1.0 : -1.0, 0.0));
        f.view.move(camera.center, camera.zoom);
    } else {
        f.view.move(f.view.camera().center, f.view.camera().zoom + (forth ? 0.01 : -0.01));
    }
}

void movingFrames(benchmark::State& state, Motion motion, int markers) {
    Fixture& f = fixture();
    if (markers > 0) {
        f.view.setMarkers(f.markers(markers));
    } else {
        f.view.setLayers({});
    }
    QImage target(kViewport, QImage::Format_ARGB32_Premultiplied);
    f.frame(target);
    bool forth = true;
    for (auto _ : state) {
        moveStep(f, motion, forth);
        forth = !forth;
        f.frame(target);
        benchmark::DoNotOptimize(target.constBits());
    }
    f.view.setLayers({});
    f.view.move(kMoscow, 10.4);
}

void BM_PanFrameBareTiles(benchmark::State& state) {
    movingFrames(state, Motion::Pan, 0);
}

void BM_PanFrameWithMarkers(benchmark::State& state) {
    movingFrames(state, Motion::Pan, int(state.range(0)));
    state.counters["markers"] = double(state.range(0));
}

void BM_ZoomFrameBareTiles(benchmark::State& state) {
    movingFrames(state, Motion::Zoom, 0);
}

void BM_ZoomFrameWithMarkers(benchmark::State& state) {
    movingFrames(state, Motion::Zoom, int(state.range(0)));
    state.counters["markers"] = double(state.range(0));
}

void BM_ReplaceMarkers(benchmark::State& state) {
    Fixture& f = fixture();
    const QList<map::Marker> list = f.markers(int(state.range(0)));
    for (auto _ : state) {
        // A screen builds its list anew on every state change and hands it over.
        QList<map::Marker> copy = list;
        copy.detach();
        f.view.setMarkers(std::move(copy));
    }
    f.view.setLayers({});
}

BENCHMARK(BM_FrameBareTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithMarkers)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanFrameBareTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanFrameWithMarkers)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// The same pan frames with the CPU time of every thread of the process counted.
BENCHMARK(BM_PanFrameBareTiles)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanFrameWithMarkers)->Arg(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomFrameBareTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomFrameWithMarkers)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceMarkers)->Arg(10000)->Unit(benchmark::kMillisecond);

const bool kRatios = korvanta::bench::ratio("BM_FrameWithMarkers/1000", "BM_FrameBareTiles") &&
                     korvanta::bench::ratio("BM_FrameWithMarkers/10000", "BM_FrameBareTiles") &&
                     korvanta::bench::ratio("BM_PanFrameWithMarkers/1000", "BM_PanFrameBareTiles") &&
                     korvanta::bench::ratio("BM_PanFrameWithMarkers/10000", "BM_PanFrameBareTiles") &&
                     korvanta::bench::ratio("BM_PanFrameWithMarkers/10000/process_time",
                                            "BM_PanFrameBareTiles/process_time") &&
                     korvanta::bench::ratio("BM_ZoomFrameWithMarkers/10000", "BM_ZoomFrameBareTiles");

}  // namespace

int main(int argc, char** argv) {
    return korvanta::bench::run<QApplication, Fixture>(argc, argv);
}
