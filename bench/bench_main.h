// The one shape of every benchmark program: main makes the application object first, then the
// benchmarks' fixture, runs the benchmarks and destroys the fixture before the application
// object goes. A fixture held in a file-level static would be destroyed after main returned,
// when its widgets and timers no longer have an application, and crash the program at exit.
//
//   int main(int argc, char** argv) { return korvanta::bench::run<QApplication, Fixture>(argc, argv); }
//
// Benchmarks reach the fixture through korvanta::bench::fixture<Fixture>(), which is valid only
// while the benchmarks run.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace korvanta::bench {

namespace detail {
template <class Fixture>
Fixture*& slot() {
    static Fixture* current = nullptr;
    return current;
}
}  // namespace detail

template <class Fixture>
Fixture& fixture() {
    Fixture* current = detail::slot<Fixture>();
    if (!current) {
        std::fprintf(stderr, "benchmark fixture used outside bench::run\n");
        std::abort();
    }
    return *current;
}

template <class Application, class Fixture>
int run(int argc, char** argv) {
    // Widgets need a platform; benchmarks never show a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        Fixture made;
        detail::slot<Fixture>() = &made;
        benchmark::RunSpecifiedBenchmarks();
        detail::slot<Fixture>() = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace korvanta::bench
