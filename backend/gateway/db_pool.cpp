#include "backend/gateway/db_pool.h"

#include <QMutexLocker>
#include <QRunnable>

namespace korvanta::gateway {

namespace {
// Beyond this many waiting jobs a request is refused at once instead of queueing without bound.
constexpr int kMaxQueued = 10000;
}  // namespace

DbPool::DbPool(QByteArray connInfo, int size, int statementTimeoutMs)
    : connInfo_(std::move(connInfo)), statementTimeoutMs_(statementTimeoutMs) {
    threads_.setMaxThreadCount(size);
    threads_.setExpiryTimeout(-1);
}

DbPool::~DbPool() {
    threads_.clear();
    threads_.waitForDone();
}

std::unique_ptr<DbConnection> DbPool::acquire() {
    QMutexLocker lock(&mutex_);
    if (!idle_.empty()) {
        auto conn = std::move(idle_.back());
        idle_.pop_back();
        lock.unlock();
        // After a restart of the database every idle connection is dead: each is replaced when
        // taken, rather than failing one request each.
        conn->dropIfClosedByServer();
        return conn;
    }
    return std::make_unique<DbConnection>(connInfo_, statementTimeoutMs_);
}

void DbPool::release(std::unique_ptr<DbConnection> conn) {
    conn->rollbackQuietly();
    QMutexLocker lock(&mutex_);
    idle_.push_back(std::move(conn));
}

bool DbPool::post(std::function<void(DbConnection&)> job) {
    if (queued_.load() >= kMaxQueued) return false;
    ++queued_;
    threads_.start(QRunnable::create([this, job = std::move(job)]() mutable {
        --queued_;
        auto conn = acquire();
        job(*conn);
        release(std::move(conn));
    }));
    return true;
}

void DbPool::runNow(const std::function<void(DbConnection&)>& work) {
    auto conn = acquire();
    try {
        work(*conn);
    } catch (...) {
        release(std::move(conn));
        throw;
    }
    release(std::move(conn));
}

}  // namespace korvanta::gateway
