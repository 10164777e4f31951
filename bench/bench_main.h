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
#include <map>
#include <set>
#include <string>
#include <vector>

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

// Ratios between two benchmarks' times per iteration, printed after the console table, so a
// comparison is read from the same run: ratio("BM_BoxPut", "BM_RawAppend") in a benchmark file
// registers one (CPU time, or wall time for a benchmark timed with UseRealTime(); the mean where
// repetitions are asked for).
namespace detail {
struct Ratio {
    std::string numerator;
    std::string denominator;
};
inline std::vector<Ratio>& ratios() {
    static std::vector<Ratio> list;
    return list;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "mean") continue;
            const std::string name = run.run_name.str();
            if (!aggregate && means_.count(name)) continue;
            // A benchmark timed in wall time (UseRealTime) is compared in wall time.
            const bool real = run.run_name.time_type == "real_time";
            times_[name] = (real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime()) * multiplier(run.time_unit);
            if (aggregate) means_.insert(name);
        }
    }
    void Finalize() override {
        for (const Ratio& r : ratios()) {
            const auto a = times_.find(r.numerator);
            const auto b = times_.find(r.denominator);
            if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
            std::fprintf(stdout, "ratio %s / %s = %.2f\n", r.numerator.c_str(), r.denominator.c_str(),
                         a->second / b->second);
        }
        std::fflush(stdout);
        ConsoleReporter::Finalize();
    }

private:
    static double multiplier(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond: return 1e9;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kMicrosecond: return 1e3;
        default: return 1.0;
        }
    }
    std::map<std::string, double> times_;
    std::set<std::string> means_;
};
}  // namespace detail

inline bool ratio(const char* numerator, const char* denominator) {
    detail::ratios().push_back({numerator, denominator});
    return true;
}

template <class Application, class Fixture>
int run(int argc, char** argv) {
    // Widgets need a platform; benchmarks never show a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The ratios go with the console table; other formats (JSON for scripts) stay as the
    // library writes them. Asked before Initialize, which takes the flags out of argv.
    bool console = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_format=", 0) == 0 && arg != "--benchmark_format=console") console = false;
    }
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        Fixture made;
        detail::slot<Fixture>() = &made;
        if (console) {
            detail::RatioReporter reporter;  // tabular, without colour codes in logs
            benchmark::RunSpecifiedBenchmarks(&reporter);
        } else {
            benchmark::RunSpecifiedBenchmarks();
        }
        detail::slot<Fixture>() = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace korvanta::bench
