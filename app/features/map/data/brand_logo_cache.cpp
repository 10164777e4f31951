/*
 * Keeps brand logos in memory for the run, keyed by their address text. A call to logo answers
 * from loaded_ at once. For an unknown address it starts one load coroutine, guarded by pending_
 * so repeated asks start nothing more, and by failed_ so a failed address is never tried again.
 * The load fetches the bytes through mapHttpGet with this cache's limits and decodes them off the
 * UI thread. It then moves the address from pending_ into loaded_ or failed_, and emits logoReady
 * only on success.
 */
#include "features/map/data/brand_logo_cache.h"

#include "core/service_providers.h"
#include "platform/log/app_logger.h"

#include "shared/services/image_off_thread.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkRequest>
#include <QUrl>

namespace korvanta {

BrandLogoCache::BrandLogoCache(QNetworkAccessManager* network, MapHttpLimits limits)
    : network_(network), limits_(limits) {}

BrandLogoCache::~BrandLogoCache() = default;

// These are tighter than MapHttpLimits' own defaults: 8 s to send, 15 s in all, and a 512 KiB
// reply cap.
MapHttpLimits BrandLogoCache::defaultLimits() {
    MapHttpLimits limits;
    limits.connect = std::chrono::milliseconds(8000);
    limits.total = std::chrono::milliseconds(15000);
    limits.maxReplyBytes = kMaxLogoBytes;
    return limits;
}

QPixmap BrandLogoCache::logo(const QString& url) {
    if (const auto it = loaded_.constFind(url); it != loaded_.cend()) {
        return it.value();
    }
    if (!pending_.contains(url) && !failed_.contains(url)) {
        const QUrl address(url, QUrl::StrictMode);
        // An address that does not parse strictly, or that uses another scheme, fails at once with
        // no request.
        if (!address.isValid() || (address.scheme() != u"https" && address.scheme() != u"http")) {
            failed_.insert(url);
        } else {
            pending_.insert(url);
            scope_.launch(load(url));
        }
    }
    return {};
}

QPixmap BrandLogoCache::decodeLogo(const QByteArray& bytes) {
    const QImage image = decodeLogoImage(bytes);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QImage BrandLogoCache::decodeLogoImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size comes from the image header before any pixels are read, so an oversized image, or
    // one with no readable size, is refused without decoding it.
    if (!size.isValid() || size.width() > kMaxLogoSide || size.height() > kMaxLogoSide) {
        return {};
    }
    return reader.read();
}

Task<void> BrandLogoCache::load(QString url) {
    QPixmap pixmap;
    try {
        const NetworkResult result = co_await mapHttpGet(network_, QNetworkRequest(QUrl(url)), limits_);
        std::function<QImage()> decode = [bytes = result.body] { return decodeLogoImage(bytes); };
        const QImage image = co_await imageOffThread(std::move(decode));
        if (!image.isNull()) pixmap = QPixmap::fromImage(image);
    } catch (...) {
        AppLogger::warning(QStringLiteral("Brand logo not loaded: ") + url, std::current_exception());
    }
    // Leaving pending_ before the branch puts each finished address in exactly one of failed_ or
    // loaded_.
    pending_.remove(url);
    if (pixmap.isNull()) {
        failed_.insert(url);
        co_return;
    }
    loaded_.insert(url, pixmap);
    emit logoReady(url);
}

const Provider<std::shared_ptr<BrandLogoCache>> brandLogoCacheProvider(
    [](Ref& ref) { return std::make_shared<BrandLogoCache>(ref.watch(networkManagerProvider)); });

}  // namespace korvanta
