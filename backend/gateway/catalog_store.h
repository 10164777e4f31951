// The current catalogue snapshot, shared by worker threads. Reloaded at start, on a
// "reload schema" notification, and (at most every few seconds) when a request names something
// the snapshot does not know, so a schema applied after start is picked up.
#pragma once

#include <QElapsedTimer>
#include <QMutex>

#include <memory>

#include "backend/gateway/catalog.h"

namespace korvanta::gateway {

class CatalogStore {
public:
    CatalogStore() : catalog_(std::make_shared<Catalog>()) {}

    std::shared_ptr<const Catalog> current() const;
    // Loads a fresh snapshot with the given connection (outside any transaction).
    std::shared_ptr<const Catalog> reload(DbConnection& conn);
    // Reloads only when the snapshot is older than minAgeMs; otherwise answers the current one.
    std::shared_ptr<const Catalog> refreshIfStale(DbConnection& conn, qint64 minAgeMs = 3000);

private:
    mutable QMutex mutex_;
    std::shared_ptr<const Catalog> catalog_;
    QElapsedTimer loadedAt_;
};

}  // namespace korvanta::gateway
