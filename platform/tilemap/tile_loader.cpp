/*
 * Fetches map tiles for any number of clients, at most maxConcurrentRequests at a time, and keeps
 * the decoded pixmaps in a cost-bounded memory cache. setWanted() stores each client's ordered
 * tile list and rebuilds one queue that interleaves them. pump() starts requests from that queue.
 * finished() decodes each reply and caches it, emitting tileLoaded, or marks the tile failed for
 * failureRetryMs and emits tileFailed. running_ and replies_ map each request both ways and change
 * together; a reply absent from replies_ has been dropped and is only deleted.
 */
#include "platform/tilemap/tile_loader.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>

#include <algorithm>

namespace korvanta::platform::tilemap {
namespace {

// The map view's own client name, which tile services see before the application identifier.
constexpr QStringView kClientName = u"korvanta-tilemap";
// Expired failure marks are swept once the table grows past this.
constexpr qsizetype kFailedSweepSize = 2048;

// Keeps control characters and line or paragraph separators out of the User-Agent header value,
// then trims surrounding white space.
QString withoutControlCharacters(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control && c != QChar::LineSeparator &&
            c != QChar::ParagraphSeparator) {
            result += c;
        }
    }
    return result.trimmed();
}

}  // namespace

TileLoader::TileLoader(Options options, QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), options_(std::move(options)), network_(network) {
    // At least one request must be allowed, or pump() would never start any; negative byte limits
    // become zero.
    options_.maxConcurrentRequests = std::max(1, options_.maxConcurrentRequests);
    options_.memoryCacheBytes = std::max<qint64>(0, options_.memoryCacheBytes);
    memory_.setMaxCost(options_.memoryCacheBytes);
    // With no user agent given this yields "korvanta-tilemap (app.korvanta)".
    setUserAgent(options_.userAgent.isEmpty() ? defaultUserAgent(QStringLiteral("app.korvanta"))
                                              : options_.userAgent);
    if (!network_) {
        // A manager made here is a child of the loader and is destroyed with it.
        network_ = new QNetworkAccessManager(this);
    }
    if (!options_.cacheDirectory.isEmpty()) {
        auto* cache = new QNetworkDiskCache(network_);
        cache->setCacheDirectory(options_.cacheDirectory);
        cache->setMaximumCacheSize(std::max<qint64>(0, options_.diskCacheBytes));
        network_->setCache(cache);  // the manager takes ownership
    }
}

// Maps are cleared and each reply disconnected before abort(), since abort() finishes the reply
// and finished() must not run during destruction.
TileLoader::~TileLoader() {
    const auto replies = replies_.keys();
    replies_.clear();
    running_.clear();
    for (QNetworkReply* reply : replies) {
        reply->disconnect(this);
        reply->abort();
        delete reply;
    }
}

QString TileLoader::defaultCacheDirectory() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("tiles"));
}

QString TileLoader::defaultUserAgent(const QString& applicationId) {
    return kClientName.toString() + QStringLiteral(" (") + applicationId + u')';
}

void TileLoader::setUserAgent(const QString& userAgent) {
    userAgent_ = withoutControlCharacters(userAgent);
}

// Ids start at 1 and follow the number of keys registered, so a new cacheKey gets the next id. A
// known key returns its first id and keeps the source first stored for it.
int TileLoader::sourceId(const TileSource& source) {
    const QString key = source.cacheKey();
    auto it = sourceIds_.constFind(key);
    if (it != sourceIds_.constEnd()) {
        return *it;
    }
    const int id = int(sourceIds_.size()) + 1;
    sourceIds_.insert(key, id);
    sources_.insert(id, source);
    return id;
}

// A client is connected to destroyed() only on its first wish, so its wish is dropped when it
// dies. Each call replaces the client's previous wish. A null source leaves source 0 and no tiles:
// the client wants nothing but stays registered.
void TileLoader::setWanted(const QObject* client, const TileSource& source, const QList<TileId>& tiles) {
    if (!client) {
        return;
    }
    if (!wishes_.contains(client)) {
        connect(client, &QObject::destroyed, this, [this, client] { releaseClient(client); });
    }
    Wish wish;
    if (!source.isNull()) {
        wish.source = sourceId(source);
        wish.tiles = tiles;
    }
    wishes_.insert(client, std::move(wish));
    rebuildQueue();
    pump();
}

void TileLoader::releaseClient(const QObject* client) {
    if (wishes_.remove(client)) {
        disconnect(client, &QObject::destroyed, this, nullptr);
        rebuildQueue();
        pump();
    }
}

// A null pixmap means the tile is not in memory, whether loading, failed or evicted.
QPixmap TileLoader::tile(int sourceId, TileId id) const {
    const QPixmap* pixmap = memory_.object(Key{sourceId, id});
    return pixmap ? *pixmap : QPixmap();
}

bool TileLoader::hasFailed(int sourceId, TileId id) const {
    return isFailed(Key{sourceId, id});
}

// An expired mark counts as no failure, so the tile may be queued again; the mark stays in failed_
// until a sweep in fail().
bool TileLoader::isFailed(const Key& key) const {
    const auto it = failed_.constFind(key);
    return it != failed_.constEnd() && !it->hasExpired();
}

void TileLoader::rebuildQueue() {
    wanted_.clear();
    queue_.clear();
    // Example: wishes [a1, a2, a3] and [b1] give the queue a1, b1, a2, a3, taking wishes in the
    // order wishes_ yields them. wanted_ takes every wished tile, even loaded or failed ones, so a
    // running request for any of them is kept.
    qsizetype longest = 0;
    for (const Wish& wish : std::as_const(wishes_)) {
        longest = std::max(longest, wish.tiles.size());
    }
    // Clients take turns by rank, so each one's nearest tiles come first.
    QSet<Key> queued;
    for (qsizetype rank = 0; rank < longest; ++rank) {
        for (const Wish& wish : std::as_const(wishes_)) {
            if (rank >= wish.tiles.size()) {
                continue;
            }
            const Key key{wish.source, wish.tiles.at(rank)};
            wanted_.insert(key);
            if (queued.contains(key) || running_.contains(key) || memory_.contains(key) || isFailed(key)) {
                continue;
            }
            queued.insert(key);
            queue_.append(key);
        }
    }
    // Abort what nobody wants any more; an abort is no failure, so the tile may come back at once.
    for (auto it = running_.begin(); it != running_.end();) {
        if (wanted_.contains(it.key())) {
            ++it;
            continue;
        }
        QNetworkReply* reply = it.value();
        it = running_.erase(it);
        replies_.remove(reply);
        oversized_.remove(reply);
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void TileLoader::pump() {
    // Keys are checked again when taken, as a tile may have loaded or failed since the queue was
    // built; without a manager nothing starts.
    while (running_.size() < options_.maxConcurrentRequests && !queue_.isEmpty() && network_) {
        const Key key = queue_.takeFirst();
        if (running_.contains(key) || memory_.contains(key) || isFailed(key)) {
            continue;
        }
        start(key);
    }
}

void TileLoader::start(const Key& key) {
    // An invalid URL fails at once, so the tile waits failureRetryMs before it can be queued
    // again.
    const QUrl url = sources_.value(key.source).urlFor(key.id);
    if (!url.isValid()) {
        fail(key);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    // PreferCache lets the disk cache answer without the network, even with a stale entry.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setTransferTimeout(options_.transferTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    if (!reply) {
        fail(key);
        return;
    }
    running_.insert(key, reply);
    replies_.insert(reply, key);
    // A total of -1 (size unknown) passes this test. Once more than maxTileBytes arrive, the reply
    // is marked and aborted, and finished() treats it as failed.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (received > options_.maxTileBytes || total > options_.maxTileBytes) {
            oversized_.insert(reply);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void TileLoader::finished(QNetworkReply* reply) {
    // Removed first so the set keeps no pointer to a reply about to be deleted.
    const bool oversized = oversized_.remove(reply);
    const auto it = replies_.find(reply);
    if (it == replies_.end()) {
        reply->deleteLater();
        return;
    }
    const Key key = it.value();
    replies_.erase(it);
    running_.remove(key);
    reply->disconnect(this);
    // deleteLater() leaves the reply readable for the rest of this call.
    reply->deleteLater();

    // Status 0, a reply without an HTTP status, is accepted alongside any 2xx.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QPixmap pixmap;
    if (!oversized && reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300))) {
        // Reading one byte past the limit tells an oversized body from one exactly at it: with
        // maxTileBytes 1000, reading 1001 bytes means too large.
        const QByteArray data = reply->read(options_.maxTileBytes + 1);
        if (data.size() <= options_.maxTileBytes) {
            pixmap = decode(data);
        }
    }
    if (pixmap.isNull()) {
        fail(key);
    } else {
        // Cost in bytes: a 256x256 pixmap of depth 32 costs 256*256*4 = 262144, and depths under 8
        // count as one byte per pixel.
        const qsizetype cost = qsizetype(pixmap.width()) * pixmap.height() * std::max(1, pixmap.depth() / 8);
        memory_.insert(key, new QPixmap(std::move(pixmap)), cost);
        emit tileLoaded(key.source, key.id);
    }
    // Each finished request frees a slot for the next queued tile.
    pump();
}

void TileLoader::fail(const Key& key) {
    // Expired marks are swept only once more than kFailedSweepSize are held. A key's new mark
    // replaces its old one, and a negative failureRetryMs gives a mark already expired.
    if (failed_.size() > kFailedSweepSize) {
        failed_.removeIf([](const auto& entry) { return entry.value().hasExpired(); });
    }
    failed_.insert(key, QDeadlineTimer(std::max(0, options_.failureRetryMs)));
    emit tileFailed(key.source, key.id);
}

QPixmap TileLoader::decode(const QByteArray& data) const {
    if (data.isEmpty()) {
        return {};
    }
    // QBuffer needs a non-const array, hence the copy.
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the image header, so an image wider or taller than maxTileEdge is
    // rejected before its pixels are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > options_.maxTileEdge || size.height() > options_.maxTileEdge) {
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // Other formats are converted, so every pixmap returned comes from premultiplied ARGB32 or
    // RGB32, chosen by whether the image has alpha.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    }
    return QPixmap::fromImage(std::move(image));
}

}  // namespace korvanta::platform::tilemap
