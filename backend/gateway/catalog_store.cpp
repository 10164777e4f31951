#include "backend/gateway/catalog_store.h"

#include <QMutexLocker>

namespace korvanta::gateway {

std::shared_ptr<const Catalog> CatalogStore::current() const {
    QMutexLocker lock(&mutex_);
    return catalog_;
}

std::shared_ptr<const Catalog> CatalogStore::reload(DbConnection& conn) {
    auto fresh = Catalog::load(conn);
    QMutexLocker lock(&mutex_);
    catalog_ = fresh;
    loadedAt_.start();
    return fresh;
}

std::shared_ptr<const Catalog> CatalogStore::refreshIfStale(DbConnection& conn, qint64 minAgeMs) {
    {
        QMutexLocker lock(&mutex_);
        if (loadedAt_.isValid() && loadedAt_.elapsed() < minAgeMs) return catalog_;
        loadedAt_.start();  // one reload at a time per interval, even under a burst of misses
    }
    return reload(conn);
}

}  // namespace korvanta::gateway
