// Box store benchmarks, each with its baseline in the same run:
//   BM_BoxPut            Box::put of distinct text keys with 40-character text values (the
//                        box grows to 100,000 entries, then starts afresh)
//   BM_BoxPutOverwrite1k Box::put overwriting 1,000 keys (compactions included)
//   BM_RawAppend         write(2) of the very same frame bytes to a plain file
//   BM_BoxOpen100k       Box::open of a box holding 100,000 such entries (and closing it), in
//                        wall time; BM_BoxOpen100kAllThreads the same in the CPU time of all
//                        threads; BM_BoxOpen10k and BM_BoxOpen1M the same for 10,000 and
//                        1,000,000 entries (where fixed costs, and where the bulk, dominate)
//   BM_ReadFile100k      reading that box's data file into memory (BM_ReadFile10k, ...1M alike)
//   BM_SqlitePut         the same puts into SQLite in WAL mode (synchronous=NORMAL), one
//                        transaction per put, as a user of SQLite would write them one by one
//   BM_SqlitePutBatched  the same with 1,000 puts per transaction
// Run: bench_boxes [--benchmark_filter=...]; the ratios of each pair are printed at the end.
#include "platform/boxes/box.h"
#include "platform/boxes/frame_codec.h"

#include "bench/bench_main.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#ifdef KORVANTA_BENCH_SQLITE
#include <sqlite3.h>
#endif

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

// Writes a box "full" of `count` entries into `folder`, in batches.
void fillBox(const QString& folder, int count) {
    auto box = Box::open(folder, QStringLiteral("full"));
    QList<std::pair<BoxKey, BoxValue>> batch;
    for (int i = 0; i < count; ++i) {
        batch.append({BoxKey(keyOf(i)), valueOf(i)});
        if (batch.size() == 10000 || i + 1 == count) {
            box->putAll(batch);
            batch.clear();
        }
    }
}

// The entries, one data file of 100,000 of them shared by the two opening benchmarks, and the
// boxes of 10,000 and 1,000,000 entries (written when first used).
struct Fixture {
    Fixture() : entries(makeEntries()) {
        auto box = Box::open(fullDir.path(), QStringLiteral("full"));
        QList<std::pair<BoxKey, BoxValue>> batch;
        for (int i = 0; i < kEntries; ++i) {
            batch.append({entries.keys[i], entries.values[i]});
        }
        box->putAll(batch);
    }

    QString folderOf(int count) {
        if (count == kEntries) {
            return fullDir.path();
        }
        std::unique_ptr<QTemporaryDir>& dir = otherDirs[count];
        if (!dir) {
            dir = std::make_unique<QTemporaryDir>();
            fillBox(dir->path(), count);
        }
        return dir->path();
    }

    Entries entries;
    QTemporaryDir fullDir;
    std::map<int, std::unique_ptr<QTemporaryDir>> otherDirs;
};

const Entries& entries() {
    return korvanta::bench::fixture<Fixture>().entries;
}

QString boxFolderOf(int count) {
    return korvanta::bench::fixture<Fixture>().folderOf(count);
}

// Puts of the entries into a box in a fresh folder, as keys of their own (DistinctKeys 0: the
// box starts again empty, untimed, once every key is in) or as overwrites among DistinctKeys keys.
template <std::size_t DistinctKeys>
void boxPuts(benchmark::State& state) {
    const Entries& e = entries();
    QTemporaryDir dir;
    auto box = Box::open(dir.path(), QStringLiteral("bench"));
    std::size_t i = 0;
    for (auto _ : state) {
        if constexpr (DistinctKeys == 0) {
            box->put(e.keys[i], e.values[i]);
        } else {
            box->put(e.keys[i % DistinctKeys], e.values[i]);
        }
        if (++i == e.keys.size()) {
            i = 0;
            if constexpr (DistinctKeys == 0) {
                state.PauseTiming();
                box.reset();
                QFile::remove(Box::dataFilePath(dir.path(), QStringLiteral("bench")));
                box = Box::open(dir.path(), QStringLiteral("bench"));
                state.ResumeTiming();
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BoxPut(benchmark::State& state) { boxPuts<0>(state); }
BENCHMARK(BM_BoxPut);

// Overwrites among 1,000 keys, as a cache box sees them: compaction runs every ~150 puts
// (its cost, fsync included, is part of the figure).
void BM_BoxPutOverwrite1k(benchmark::State& state) { boxPuts<1000>(state); }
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

void boxOpen(benchmark::State& state, int count) {
    const QString folder = boxFolderOf(count);
    for (auto _ : state) {
        auto box = Box::open(folder, QStringLiteral("full"));
        benchmark::DoNotOptimize(box->size());
        if (box->size() != count) {
            state.SkipWithError("wrong entry count");
        }
    }
    state.counters["bytes"] = static_cast<double>(QFile(Box::dataFilePath(folder, QStringLiteral("full"))).size());
}

void readFile(benchmark::State& state, int count) {
    const QString path = Box::dataFilePath(boxFolderOf(count), QStringLiteral("full"));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_BoxOpen10k(benchmark::State& state) { boxOpen(state, 10000); }
void BM_BoxOpen100k(benchmark::State& state) { boxOpen(state, kEntries); }
void BM_BoxOpen1M(benchmark::State& state) { boxOpen(state, 1000000); }
void BM_ReadFile10k(benchmark::State& state) { readFile(state, 10000); }
void BM_ReadFile100k(benchmark::State& state) { readFile(state, kEntries); }
void BM_ReadFile1M(benchmark::State& state) { readFile(state, 1000000); }
// Opening checks a large box on several threads: the time that counts is the wall time (the
// opening thread's own CPU time would leave the helpers' work out), and the CPU time of all
// threads together is reported beside it.
BENCHMARK(BM_BoxOpen100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxOpen100k)->Name("BM_BoxOpen100kAllThreads")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK(BM_BoxOpen10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxOpen1M)->Unit(benchmark::kMillisecond)->UseRealTime();
// In wall time too, like the openings they are the floor of: on a busy machine the two clocks
// differ by whatever time the scheduler gives others.
BENCHMARK(BM_ReadFile10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFile100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFile1M)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef KORVANTA_BENCH_SQLITE
// A key-value table in a WAL-mode database, as the usual alternative to a box would be set up.
class SqliteStore {
public:
    explicit SqliteStore(const QString& path) {
        sqlite3_open(QFile::encodeName(path).constData(), &db_);
        sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                          "CREATE TABLE IF NOT EXISTS kv (k TEXT PRIMARY KEY, v BLOB) WITHOUT ROWID;",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO kv (k, v) VALUES (?1, ?2)", -1, &put_, nullptr);
    }
    ~SqliteStore() {
        sqlite3_finalize(put_);
        sqlite3_close(db_);
    }
    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    // The key's UTF-8 and the value's encoded bytes, as a box would keep them.
    bool put(const QByteArray& key, const QByteArray& value) {
        sqlite3_bind_text(put_, 1, key.constData(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_blob(put_, 2, value.constData(), int(value.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(put_);
        sqlite3_reset(put_);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* put_ = nullptr;
};

template <int kBatch>
void sqlitePuts(benchmark::State& state) {
    const Entries& e = entries();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    auto store = std::make_unique<SqliteStore>(path);
    // The bytes a put hands over: the key as UTF-8 and the value's encoded form (taken from
    // the frames, so no conversion is timed on this side).
    std::vector<QByteArray> keys;
    std::vector<QByteArray> values;
    for (std::size_t i = 0; i < e.keys.size(); ++i) {
        keys.push_back(e.keys[i].text().toUtf8());
        const QByteArray& frame = e.frames[i];
        const qsizetype valueAt = 4 + 1 + 1 + keys.back().size();
        values.push_back(frame.mid(valueAt, frame.size() - valueAt - 4));
    }
    std::size_t i = 0;
    int inBatch = 0;
    for (auto _ : state) {
        if (kBatch > 1 && inBatch == 0) store->exec("BEGIN");
        if (!store->put(keys[i], values[i])) state.SkipWithError("sqlite put failed");
        if (kBatch > 1 && ++inBatch == kBatch) {
            store->exec("COMMIT");
            inBatch = 0;
        }
        if (++i == keys.size()) {
            state.PauseTiming();
            if (inBatch) store->exec("COMMIT");
            inBatch = 0;
            store.reset();
            for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
            store = std::make_unique<SqliteStore>(path);
            i = 0;
            state.ResumeTiming();
        }
    }
    if (inBatch) store->exec("COMMIT");
    state.SetItemsProcessed(state.iterations());
}

void BM_SqlitePut(benchmark::State& state) { sqlitePuts<1>(state); }
void BM_SqlitePutBatched(benchmark::State& state) { sqlitePuts<1000>(state); }
BENCHMARK(BM_SqlitePut);
BENCHMARK(BM_SqlitePutBatched);
const bool kSqliteRatios = korvanta::bench::ratio("BM_SqlitePut", "BM_BoxPut") &&
                           korvanta::bench::ratio("BM_SqlitePutBatched", "BM_BoxPut");
#endif

const bool kRatios = korvanta::bench::ratio("BM_BoxPut", "BM_RawAppend") &&
                     korvanta::bench::ratio("BM_BoxOpen10k/real_time", "BM_ReadFile10k/real_time") &&
                     korvanta::bench::ratio("BM_BoxOpen100k/real_time", "BM_ReadFile100k/real_time") &&
                     korvanta::bench::ratio("BM_BoxOpen1M/real_time", "BM_ReadFile1M/real_time") &&
                     korvanta::bench::ratio("BM_BoxOpen100kAllThreads/process_time", "BM_ReadFile100k/real_time");

} // namespace

int main(int argc, char** argv) {
    return korvanta::bench::run<QCoreApplication, Fixture>(argc, argv);
}
