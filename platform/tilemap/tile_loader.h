// Fetches map tiles for the views that want them. One loader per process is meant to be shared by
// every map view, so its caches outlive a map screen:
// - a disk cache (QNetworkDiskCache with an explicit size in the given folder) installed on the
//   loader's network manager, requests preferring the cache;
// - decoded tiles in memory, bounded in bytes;
// - a request already running or queued is never made twice; at most a few run at once; the
//   queue serves the tiles nearest each view's centre first; a request no view wants any more is
//   aborted;
// - a failed tile stays blank and is not asked for again for a short while, so a dead network
//   causes no retry storm;
// - every request carries the loader's User-Agent.
// Failures are not reported to the user: a failed tile simply stays blank.
#pragma once

#include "platform/tilemap/tile_math.h"
#include "platform/tilemap/tile_source.h"

#include <QCache>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

class QNetworkReply;

namespace korvanta::platform::tilemap {

struct TileLoaderOptions {
    // Folder of the disk cache; empty: no disk cache.
    QString cacheDirectory;
    qint64 diskCacheBytes = 100LL * 1024 * 1024;
    // Decoded tiles kept in memory (a 256 px tile costs 256 KiB).
    qint64 memoryCacheBytes = 64LL * 1024 * 1024;
    int maxConcurrentRequests = 4;
    // How long a failed tile is left alone before it may be asked for again.
    int failureRetryMs = 30'000;
    // A reply larger than this is no tile; it is cut off and counts as a failure.
    qint64 maxTileBytes = 2LL * 1024 * 1024;
    // Largest accepted tile image edge, checked before decoding.
    int maxTileEdge = 1024;
    int transferTimeoutMs = 20'000;
    // Empty: defaultUserAgent("app.korvanta").
    QString userAgent;
};

class TileLoader : public QObject {
    Q_OBJECT

public:
    using Options = TileLoaderOptions;

    // The network manager is used for tiles only (the loader installs its disk cache on it); when
    // none is given the loader makes its own. A given manager must outlive the loader.
    explicit TileLoader(Options options = {}, QNetworkAccessManager* network = nullptr,
                        QObject* parent = nullptr);
    ~TileLoader() override;

    // "tiles" in the application's cache folder: where the composition root puts the disk cache.
    static QString defaultCacheDirectory();
    // The map view's client name, a blank and the application identifier in parentheses.
    static QString defaultUserAgent(const QString& applicationId);
    // Control characters are dropped, so the value cannot break the request's header block.
    void setUserAgent(const QString& userAgent);
    QString userAgent() const { return userAgent_; }

    QNetworkAccessManager* networkManager() const { return network_; }

    // A small stable number for a source, used with tile() in the paint path.
    int sourceId(const TileSource& source);

    // What one client (a map view) wants now, nearest its centre first; replaces its earlier
    // wish. Requests that no client wants any more are aborted and dropped from the queue.
    void setWanted(const QObject* client, const TileSource& source, const QList<TileId>& tiles);
    // Forgets a client's wish (also done when the client is destroyed).
    void releaseClient(const QObject* client);

    // A decoded tile from memory, or a null pixmap.
    QPixmap tile(int sourceId, TileId id) const;
    // The tile failed recently and is not asked for again yet.
    bool hasFailed(int sourceId, TileId id) const;

    int failureRetryMs() const { return options_.failureRetryMs; }
    int runningCount() const { return int(running_.size()); }
    int queuedCount() const { return int(queue_.size()); }
    qint64 memoryCacheCost() const { return memory_.totalCost(); }

signals:
    // A tile arrived in the memory cache (views repaint).
    void tileLoaded(int sourceId, korvanta::platform::tilemap::TileId id);
    void tileFailed(int sourceId, korvanta::platform::tilemap::TileId id);

private:
    struct Key {
        int source = 0;
        TileId id;
        friend bool operator==(const Key&, const Key&) = default;
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept { return qHashMulti(seed, key.source, key.id); }

    struct Wish {
        int source = 0;
        QList<TileId> tiles;
    };

    void rebuildQueue();
    void pump();
    void start(const Key& key);
    void finished(QNetworkReply* reply);
    void fail(const Key& key);
    bool isFailed(const Key& key) const;
    QPixmap decode(const QByteArray& data) const;

    Options options_;
    QString userAgent_;
    QPointer<QNetworkAccessManager> network_;
    QHash<QString, int> sourceIds_;
    QHash<int, TileSource> sources_;
    QHash<const QObject*, Wish> wishes_;
    QSet<Key> wanted_;
    QList<Key> queue_;
    QHash<Key, QNetworkReply*> running_;
    QHash<QNetworkReply*, Key> replies_;
    QSet<QNetworkReply*> oversized_;
    QHash<Key, QDeadlineTimer> failed_;
    QCache<Key, QPixmap> memory_;
};

}  // namespace korvanta::platform::tilemap

Q_DECLARE_METATYPE(korvanta::platform::tilemap::TileId)
