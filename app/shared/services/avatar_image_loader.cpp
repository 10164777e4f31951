/*
 * Fetches avatar pictures over http(s), decodes them off the UI thread into centred squares, and
 * keeps each result in a bounded cache keyed by link and side length. load checks the link,
 * answers from the cache, and downloads within the byte and time limits. It then hands the bytes
 * to decodeCover through imageOffThread. cached reads the same cache without fetching.
 */
#include "shared/services/avatar_image_loader.h"

#include "core/service_providers.h"
#include "platform/async/network_reply.h"
#include "shared/services/image_off_thread.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace korvanta {

namespace {

// The side is part of the key, so one link at two sizes is kept twice.
QString cacheKey(const QString& url, int pixels) {
    return url + QLatin1Char('|') + QString::number(pixels);
}

}  // namespace

AvatarImageLoader::AvatarImageLoader(QNetworkAccessManager* network) : network_(network) {}

std::optional<QImage> AvatarImageLoader::cached(const QString& url, int pixels) const {
    if (const QImage* image = cache_.object(cacheKey(url, pixels))) {
        return *image;
    }
    return std::nullopt;
}

Task<QImage> AvatarImageLoader::load(QString url, int pixels) {
    // The clamp runs before the key is built, so for example 0 and -5 both load and cache as 1
    // pixel.
    pixels = std::clamp(pixels, 1, 1024);
    const QUrl address(url.trimmed());
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        co_return QImage();
    }
    const QString key = cacheKey(address.toString(), pixels);
    if (const QImage* image = cache_.object(key)) {
        co_return *image;
    }
    if (!network_) {
        co_return QImage();
    }
    QNetworkRequest request(address);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const NetworkResult result = co_await awaitReply(network_->get(request), kMaxPhotoBytes);
    // A status of 0 passes. A failed result, a status outside 200–299 or an empty body answers a
    // null image.
    if (!result.ok() || (result.status != 0 && (result.status < 200 || result.status >= 300)) ||
        result.body.isEmpty()) {
        co_return QImage();
    }
    std::function<QImage()> decode = [data = result.body, pixels] { return decodeCover(data, pixels); };
    const QImage image = co_await imageOffThread(std::move(decode));
    if (!image.isNull()) {
        // QCache takes ownership of the heap copy and deletes it on eviction; with the default
        // cost of one, at most 64 pictures stay.
        cache_.insert(key, new QImage(image));
    }
    co_return image;
}

QImage AvatarImageLoader::decodeCover(const QByteArray& data, int pixels) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (!natural.isValid() || natural.isEmpty()) return {};
    // reader.size() reads the size from the header, so an oversized picture is refused before any
    // decoding.
    if (qint64(natural.width()) * natural.height() > kMaxPhotoPixels) return {};
    // Decode straight to the needed size when the format can (JPEG does), keeping the aspect.
    const double scale = std::max(double(pixels) / natural.width(), double(pixels) / natural.height());
    if (scale < 1.0) {
        reader.setScaledSize(QSize(std::max(pixels, int(std::ceil(natural.width() * scale))),
                                   std::max(pixels, int(std::ceil(natural.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    image = image.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect square((image.width() - pixels) / 2, (image.height() - pixels) / 2, pixels, pixels);
    return image.copy(square).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

const platform::state::Provider<std::shared_ptr<AvatarImageLoader>> avatarImageLoaderProvider(
    [](platform::state::Ref& ref) { return std::make_shared<AvatarImageLoader>(ref.watch(networkManagerProvider)); });

}  // namespace korvanta
