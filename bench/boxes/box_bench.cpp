// Box store benchmarks, each with its baseline in the same run:
//   BM_BoxPut            Box::put of distinct text keys with 40-character text values (the
//                        box grows to 100,000 entries, then starts afresh)
//   BM_BoxPutOverwrite1k Box::put overwriting 1,000 keys (compactions included)
//   BM_RawAppend         write(2) of the very same frame bytes to a plain file
//   BM_BoxOpen100k       Box::open of a box holding 100,000 such entries (and closing it)
//   BM_ReadFile100k      reading that box's data file into memory
// Run: bench_boxes [--benchmark_filter=...]; compare each pair's time per iteration.
#include "platform/boxes/box.h"
#include "platform/boxes/frame_codec.h"

#include "bench/bench_main.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace {

using korvanta::platform::boxes::Box;
using korvanta::platform::boxes::BoxKey;
using korvanta::platform::boxes::BoxValue;
using korvanta::platform::boxes::FrameCodec;

constexpr int kEntries = 100000;

QString keyOf(int i) {
    return QStringLiteral("station.%1").arg(i, 6, 10, QLatin1Char('0'));
}

BoxValue valueOf(int i) {
    return BoxValue(QStringLiteral("value %1 of a typical cached entry.").arg(i, 6, 10, QLatin1Char('0')));
}

struct Entries {
    std::vector<BoxKey> keys;
    std::vector<BoxValue> values;
    std::vector<QByteArray> frames;
};

Entries makeEntries() {
    Entries e;
    for (int i = 0; i < kEntries; ++i) {
        e.keys.emplace_back(keyOf(i));
        e.values.push_back(valueOf(i));
        e.frames.push_back(FrameCodec::encodeFrame(e.keys.back(), &e.values.back()));
    }
    return e;
}

// The entries, and one data file of 100,000 of them shared by the two opening benchmarks.
struct Fixture {
    Fixture() : entries(makeEntries()) {
        auto box = Box::open(fullDir.path(), QStringLiteral("full"));
        QList<std::pair<BoxKey, BoxValue>> batch;
        for (int i = 0; i < kEntries; ++i) {
            batch.append({entries.keys[i], entries.values[i]});
        }
        box->putAll(batch);
    }

    Entries entries;
    QTemporaryDir fullDir;
};

const Entries& entries() {
    return korvanta::bench::fixture<Fixture>().entries;
}

QString fullBoxFolder() {
    return korvanta::bench::fixture<Fixture>().fullDir.path();
}

void BM_BoxPut(benchmark::State& state) {
    const Entries& e = entries();
    QTemporaryDir dir;
    auto box = Box::open(dir.path(), QStringLiteral("bench"));
    std::size_t i = 0;
    for (auto _ : state) {
        box->put(e.keys[i], e.values[i]);
        if (++i == e.keys.size()) {
            state.PauseTiming();
            box.reset();
            QFile::remove(Box::dataFilePath(dir.path(), QStringLiteral("bench")));
            box = Box::open(dir.path(), QStringLiteral("bench"));
            i = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoxPut);

// Overwrites among 1,000 keys, as a cache box sees them: compaction runs every ~150 puts
// (its cost, fsync included, is part of the figure).
void BM_BoxPutOverwrite1k(benchmark::State& state) {
    const Entries& e = entries();
    QTemporaryDir dir;
    auto box = Box::open(dir.path(), QStringLiteral("bench"));
    std::size_t i = 0;
    for (auto _ : state) {
        box->put(e.keys[i % 1000], e.values[i]);
        if (++i == e.keys.size()) {
            i = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoxPutOverwrite1k);

void BM_RawAppend(benchmark::State& state) {
    const Entries& e = entries();
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("raw")));
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t i = 0;
    for (auto _ : state) {
        const QByteArray& frame = e.frames[i];
        benchmark::DoNotOptimize(::write(fd, frame.constData(), static_cast<size_t>(frame.size())));
        if (++i == e.frames.size()) {
            state.PauseTiming();
            (void)::ftruncate(fd, 0);
            ::lseek(fd, 0, SEEK_SET);
            i = 0;
            state.ResumeTiming();
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawAppend);

void BM_BoxOpen100k(benchmark::State& state) {
    const QString folder = fullBoxFolder();
    for (auto _ : state) {
        auto box = Box::open(folder, QStringLiteral("full"));
        benchmark::DoNotOptimize(box->size());
        if (box->size() != kEntries) {
            state.SkipWithError("wrong entry count");
        }
    }
    state.counters["bytes"] = static_cast<double>(QFile(Box::dataFilePath(folder, QStringLiteral("full"))).size());
}
BENCHMARK(BM_BoxOpen100k)->Unit(benchmark::kMillisecond);

void BM_ReadFile100k(benchmark::State& state) {
    const QString path = Box::dataFilePath(fullBoxFolder(), QStringLiteral("full"));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ReadFile100k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return korvanta::bench::run<QCoreApplication, Fixture>(argc, argv);
}
