// The tile loader against a fake network manager: identity, merging, the request cap, the
// nearest-first queue, cancellation, failures and the caches.
#include "platform/tilemap/tile_loader.h"

#include "tests/platform/tilemap/fake_network.h"
#include "tests/support/event_wait.h"

#include <QDir>
#include <QNetworkDiskCache>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvanta::platform::tilemap {
namespace {

using testing::FakeNetworkManager;
using testing::FakeReply;

// Two subdomains and an {r} placeholder; at standard density {r} adds nothing, so the paths the
// tests expect look like "/10/0/0.png".
const TileSource kSource(QStringLiteral("https://{s}.tiles.example/{z}/{x}/{y}{r}.png"),
                         {QStringLiteral("a"), QStringLiteral("b")});

// Tiles are {z, x, y}. x runs from 0 to count - 1 along row y, so row(3) gives (10,0,0), (10,1,0),
// (10,2,0).
QList<TileId> row(int count, int y = 0, int z = 10) {
    QList<TileId> tiles;
    for (int x = 0; x < count; ++x) {
        tiles.append({z, x, y});
    }
    return tiles;
}

// Only the path is built because the host changes with the subdomain a tile picks. Comparing paths
// keeps the checks independent of that choice.
QString tilePath(const TileId& tile) {
    return QStringLiteral("/%1/%2/%3.png").arg(tile.z).arg(tile.x).arg(tile.y);
}

class TileLoaderTest : public ::testing::Test {
protected:
    // Each call replaces the earlier loader. sourceId is fetched here so that tile() and
    // hasFailed() can be queried for kSource.
    TileLoader& make(TileLoader::Options options = {}) {
        loader = std::make_unique<TileLoader>(options, &network);
        sourceId = loader->sourceId(kSource);
        return *loader;
    }

    // Lists every request ever sent, in send order, aborted ones included. This is why a test can
    // skip the first four with mid(4).
    QStringList requestedPaths() const {
        QStringList paths;
        for (const auto& sent : network.requests) {
            paths << sent.request.url().path();
        }
        return paths;
    }

    // Declared before loader so that it is destroyed after it, since the loader keeps a pointer to
    // this manager.
    FakeNetworkManager network;
    // Only its address matters: wishes are grouped per client object.
    QObject client;
    QObject otherClient;
    std::unique_ptr<TileLoader> loader;
    int sourceId = 0;
};

TEST_F(TileLoaderTest, EveryRequestCarriesTheUserAgentAndPrefersTheCache) {
    make().setWanted(&client, kSource, row(3));
    ASSERT_EQ(network.requests.size(), 3);
    for (const auto& sent : network.requests) {
        const QNetworkRequest& request = sent.request;
        EXPECT_EQ(request.header(QNetworkRequest::UserAgentHeader).toString(),
                  QStringLiteral("korvanta-tilemap (app.korvanta)"));
        EXPECT_EQ(request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
                  int(QNetworkRequest::PreferCache));
    }
    // A User-Agent from settings cannot smuggle in another header.
    loader->setUserAgent(QStringLiteral("Korvanta Map (app.korvanta)\r\nX-Evil: 1"));
    loader->setWanted(&client, kSource, row(4));
    // The CR and LF are dropped and the rest is kept, so the value stays a single header line.
    EXPECT_EQ(network.requests.last().request.rawHeader("User-Agent"), QByteArray("Korvanta Map (app.korvanta)X-Evil: 1"));
    // The default agent is "korvanta-tilemap (" + the given id + ")".
    EXPECT_EQ(TileLoader::defaultUserAgent(QStringLiteral("app.test")), QStringLiteral("korvanta-tilemap (app.test)"));
}

TEST_F(TileLoaderTest, DuplicateWishesAreMergedIntoOneRequest) {
    make().setWanted(&client, kSource, row(3));
    loader->setWanted(&client, kSource, row(3));
    // Another client wishing the same tiles joins the running requests instead of starting new
    // ones.
    loader->setWanted(&otherClient, kSource, row(3));
    EXPECT_EQ(network.requests.size(), 3);
    EXPECT_EQ(requestedPaths(), (QStringList{"/10/0/0.png", "/10/1/0.png", "/10/2/0.png"}));
    // A loaded tile is served from memory and never fetched again.
    network.pending().first()->respond(FakeNetworkManager::png(Qt::red));
    loader->setWanted(&client, kSource, row(3));
    EXPECT_EQ(network.requests.size(), 3);
    EXPECT_FALSE(loader->tile(sourceId, {10, 0, 0}).isNull());
}

TEST_F(TileLoaderTest, ConcurrencyIsCappedAndTheQueueKeepsTheGivenOrder) {
    TileLoader::Options options;
    options.maxConcurrentRequests = 4;
    make(options);
    // Nearest first, as the view orders them.
    const QList<TileId> wanted = {{10, 5, 5}, {10, 4, 5}, {10, 6, 5}, {10, 5, 4}, {10, 5, 6}, {10, 4, 4}, {10, 6, 6}};
    loader->setWanted(&client, kSource, wanted);
    EXPECT_EQ(network.requests.size(), 4);
    EXPECT_EQ(loader->runningCount(), 4);
    EXPECT_EQ(loader->queuedCount(), 3);
    // Each finished request lets the next one in, in order; never more than four at once.
    network.pending().at(1)->fail();
    EXPECT_EQ(network.pending().size(), 4);
    EXPECT_EQ(network.requests.last().request.url().path(), tilePath(wanted.at(4)));
    // Finishing wanted[0] lets wanted[5] in. That makes six requests sent, and wanted[6] still
    // waits.
    network.pending().at(0)->respond(FakeNetworkManager::png(Qt::blue));
    EXPECT_EQ(network.pending().size(), 4);
    EXPECT_EQ(network.requests.last().request.url().path(), tilePath(wanted.at(5)));
    EXPECT_EQ(requestedPaths().size(), 6);
}

TEST_F(TileLoaderTest, TilesThatLeftTheViewAreCancelledAndMayComeBack) {
    make().setWanted(&client, kSource, row(4, 0));
    const QList<FakeReply*> first = network.pending();
    ASSERT_EQ(first.size(), 4);
    // The camera moved: only tile (1, 0) is still wanted.
    loader->setWanted(&client, kSource, QList<TileId>{{10, 1, 0}, {10, 7, 7}, {10, 8, 7}});
    EXPECT_TRUE(first.at(0)->wasAborted());
    EXPECT_FALSE(first.at(1)->wasAborted());
    EXPECT_TRUE(first.at(2)->wasAborted());
    EXPECT_TRUE(first.at(3)->wasAborted());
    EXPECT_EQ(loader->runningCount(), 3);
    // mid(4) skips the first four requests, so only the two new tiles should follow.
    EXPECT_EQ(requestedPaths().mid(4), (QStringList{"/10/7/7.png", "/10/8/7.png"}));
    // A cancelled tile is no failure: coming back to it asks again at once.
    EXPECT_FALSE(loader->hasFailed(sourceId, {10, 0, 0}));
    loader->setWanted(&client, kSource, QList<TileId>{{10, 0, 0}});
    EXPECT_EQ(network.requests.last().request.url().path(), QStringLiteral("/10/0/0.png"));
    // A destroyed client's wishes are dropped with it.
    auto temporary = std::make_unique<QObject>();
    loader->setWanted(temporary.get(), kSource, QList<TileId>{{10, 9, 9}});
    FakeReply* lonely = network.pending().last();
    temporary.reset();
    EXPECT_TRUE(lonely->wasAborted());
}

TEST_F(TileLoaderTest, FailedTilesStayBlankWithoutARetryStorm) {
    TileLoader::Options options;
    // Long enough that the checks below run within it also on a busy machine.
    options.failureRetryMs = 3000;
    make(options);
    QSignalSpy failed(loader.get(), &TileLoader::tileFailed);
    loader->setWanted(&client, kSource, row(4));
    auto pending = network.pending();
    // Four different failures: a network timeout, a body that is not an image, an HTTP 404 that
    // carries a valid PNG, and an image whose edge is too large.
    pending.at(0)->fail(QNetworkReply::TimeoutError);
    pending.at(1)->respond(QByteArray("<html>not a tile</html>"));
    pending.at(2)->respond(FakeNetworkManager::png(Qt::red), 404);
    pending.at(3)->respond(FakeNetworkManager::png(Qt::red, 1100));  // larger than any tile edge
    // Each failure is reported once through tileFailed.
    EXPECT_EQ(failed.size(), 4);
    for (const TileId& tile : row(4)) {
        EXPECT_TRUE(loader->tile(sourceId, tile).isNull());
        EXPECT_TRUE(loader->hasFailed(sourceId, tile));
    }
    // Asking again (every camera move does) makes no new request while the failures are fresh.
    for (int i = 0; i < 20; ++i) {
        loader->setWanted(&client, kSource, row(4));
    }
    EXPECT_EQ(network.requests.size(), 4);
    // Once the failures are old, the next wish asks again, once for each tile.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            loader->setWanted(&client, kSource, row(4));
            return network.requests.size() >= 8;
        },
        korvanta::test::kEventWaitMs));
    // Exactly 8, although the wish was repeated on many polls. The retries now running absorb the
    // later wishes, as merged duplicates do.
    EXPECT_EQ(network.requests.size(), 8);
}

TEST_F(TileLoaderTest, OversizedRepliesAreCutOff) {
    TileLoader::Options options;
    options.maxTileBytes = 1000;
    make(options);
    loader->setWanted(&client, kSource, row(1));
    FakeReply* reply = network.pending().first();
    // 5000 bytes against a 1000 byte limit. The reply is aborted instead of read to the end.
    reply->respond(QByteArray(5000, 'x'));
    EXPECT_TRUE(reply->wasAborted());
    EXPECT_TRUE(loader->hasFailed(sourceId, {10, 0, 0}));
    // The aborted reply has given up its slot.
    EXPECT_EQ(loader->runningCount(), 0);
}

TEST_F(TileLoaderTest, MemoryCacheIsBoundedInBytes) {
    TileLoader::Options options;
    // 2 × 256 × 256 × 4 = 524288 bytes: room for two decoded 256 px tiles of 4 bytes per pixel.
    options.memoryCacheBytes = 2 * 256 * 256 * 4;  // two tiles
    make(options);
    QSignalSpy loaded(loader.get(), &TileLoader::tileLoaded);
    loader->setWanted(&client, kSource, row(3));
    for (FakeReply* reply : network.pending()) {
        reply->respond(FakeNetworkManager::png(Qt::green));
    }
    EXPECT_EQ(loaded.size(), 3);
    EXPECT_LE(loader->memoryCacheCost(), options.memoryCacheBytes);
    int cached = 0;
    for (const TileId& tile : row(3)) {
        cached += loader->tile(sourceId, tile).isNull() ? 0 : 1;
    }
    // Three tiles were loaded but only two fit in the cache, so one has been evicted.
    EXPECT_EQ(cached, 2);
    // (10, 2, 0) answered last and is still cached. The pixel check shows that the decoded image
    // holds the served colour.
    EXPECT_EQ(loader->tile(sourceId, {10, 2, 0}).toImage().pixelColor(10, 10), QColor(Qt::green));
}

TEST_F(TileLoaderTest, SourcesAreKeptApartAndBadTemplatesNeverReachTheNetwork) {
    make();
    const TileSource other(QStringLiteral("https://other.example/{z}/{x}/{y}.png"));
    EXPECT_NE(loader->sourceId(other), sourceId);
    // A copy of the same source maps to the same id, so its tiles share cache entries and merge
    // with its requests.
    EXPECT_EQ(loader->sourceId(TileSource(kSource)), sourceId);
    loader->setWanted(&client, kSource, row(1));
    loader->setWanted(&otherClient, other, row(1));
    ASSERT_EQ(network.requests.size(), 2);
    EXPECT_EQ(network.requests.at(1).request.url().host(), QStringLiteral("other.example"));

    const TileSource local(QStringLiteral("file:///etc/{z}/{x}/{y}"));
    // A file: template never produces a valid URL. Its tiles are marked failed at once, and the
    // request count stays at 2.
    loader->setWanted(&client, local, row(2));
    EXPECT_EQ(network.requests.size(), 2);
    EXPECT_TRUE(loader->hasFailed(loader->sourceId(local), {10, 0, 0}));
}

TEST_F(TileLoaderTest, DiskCacheHasAnExplicitSizeInTheCacheFolder) {
    // KORVANTA_TEST_TMP, if set, overrides the system temp folder.
    const QString folder = QDir(qEnvironmentVariable("KORVANTA_TEST_TMP", QDir::tempPath()))
                               .filePath(QStringLiteral("tilemap-disk-cache"));
    TileLoader::Options options;
    options.cacheDirectory = folder;
    options.diskCacheBytes = 12 * 1024 * 1024;
    make(options);
    auto* cache = qobject_cast<QNetworkDiskCache*>(network.cache());
    ASSERT_NE(cache, nullptr);
    // QNetworkDiskCache reports its folder as an absolute path ending in a slash.
    EXPECT_EQ(cache->cacheDirectory(), QDir(folder).absolutePath() + u'/');
    // 12 × 1024 × 1024 = 12582912 bytes, passed through unchanged.
    EXPECT_EQ(cache->maximumCacheSize(), 12 * 1024 * 1024);
    // Without a folder the loader makes and keeps its own manager and no disk cache.
    TileLoader plain;
    EXPECT_NE(plain.networkManager(), nullptr);
    EXPECT_EQ(plain.networkManager()->cache(), nullptr);
    EXPECT_TRUE(TileLoader::defaultCacheDirectory().endsWith(QStringLiteral("/tiles")));
}

}  // namespace
}  // namespace korvanta::platform::tilemap
