// BrandLogoCache: the brand logo images of the station panel and the list cards, fetched once
// per address and kept for the run. A logo that is loading or failed to load is a null pixmap,
// so the views show the brand's label instead; logoReady() tells them to redraw.
#pragma once

#include "features/map/data/map_http.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace korvanta {

class BrandLogoCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxLogoBytes = 512 * 1024;
    static constexpr int kMaxLogoSide = 1024;

    explicit BrandLogoCache(QNetworkAccessManager* network, MapHttpLimits limits = defaultLimits());
    ~BrandLogoCache() override;

    static MapHttpLimits defaultLimits();

    // The logo of the address when it has been loaded; otherwise a null pixmap, and the first
    // ask for an address (an http or https one) starts loading it.
    QPixmap logo(const QString& url);
    bool hasFailed(const QString& url) const { return failed_.contains(url); }

    // Reads an image from untrusted bytes: none for bytes that are not an image or an image
    // larger than kMaxLogoSide on a side.
    static QPixmap decodeLogo(const QByteArray& bytes);
    // The same, as an image: safe on any thread (the cache decodes off the UI thread).
    static QImage decodeLogoImage(const QByteArray& bytes);

signals:
    void logoReady(const QString& url);

private:
    Task<void> load(QString url);

    QPointer<QNetworkAccessManager> network_;
    MapHttpLimits limits_;
    QHash<QString, QPixmap> loaded_;
    QSet<QString> pending_;
    QSet<QString> failed_;
    TaskScope scope_;  // last: destroyed first
};

// The cache of the run, over networkManagerProvider.
extern const Provider<std::shared_ptr<BrandLogoCache>> brandLogoCacheProvider;

}  // namespace korvanta
