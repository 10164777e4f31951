// The animated backdrop of the sign-in pages at rest: each iteration lets the page run its
// animation for half a second of real time and measures the processor time the process spent
// meanwhile (painting included). core_percent is that time as a share of one core; the goal
// is a few percent. The page is 420 x 860, the backdrop with routes and cars as shipped.
#include "shared/widgets/animated_ru_background.h"

#include "bench/bench_main.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

double processSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Fixture {
    Fixture() {
        page = std::make_unique<korvanta::AnimatedRuBackground>(new QLabel(QStringLiteral("Вход")));
        page->resize(420, 860);
        page->show();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<korvanta::AnimatedRuBackground> page;
};

void BM_SignInBackdropAtRest(benchmark::State& state) {
    korvanta::bench::fixture<Fixture>();
    double busy = 0;
    double wall = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        const double before = processSeconds();
        QElapsedTimer clock;
        clock.start();
        loop.exec();
        busy += processSeconds() - before;
        wall += double(clock.nsecsElapsed()) / 1e9;
    }
    state.counters["core_percent"] = wall > 0 ? 100.0 * busy / wall : 0.0;
}
BENCHMARK(BM_SignInBackdropAtRest)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return korvanta::bench::run<QApplication, Fixture>(argc, argv);
}
