// A small pool of database connections, each used by one worker thread at a time. libpq calls
// block, so statements run on the pool's threads and their results come back to the caller's
// thread through a queued call on a context object (dropped if the context is gone).
#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "backend/gateway/db_connection.h"

namespace korvanta::gateway {

class DbPool {
public:
    DbPool(QByteArray connInfo, int size, int statementTimeoutMs);
    ~DbPool();

    // Runs work(connection) on a worker thread and then done(result) on context's thread.
    // Work must not throw (callers turn failures into their own replies). Answers false when
    // the queue is full; the caller then answers "busy".
    template <class T>
    bool submit(QObject* context, std::function<T(DbConnection&)> work, std::function<void(T)> done) {
        QPointer<QObject> guard(context);
        return post([work = std::move(work), done = std::move(done), guard](DbConnection& conn) mutable {
            auto result = std::make_shared<T>(work(conn));
            if (!guard) return;
            QMetaObject::invokeMethod(
                guard.data(), [done = std::move(done), result]() mutable { done(std::move(*result)); },
                Qt::QueuedConnection);
        });
    }

    // Runs work synchronously on the calling thread with a pooled connection (start-up only).
    void runNow(const std::function<void(DbConnection&)>& work);

    int queued() const { return queued_.load(); }

private:
    bool post(std::function<void(DbConnection&)> job);
    std::unique_ptr<DbConnection> acquire();
    void release(std::unique_ptr<DbConnection> conn);

    QByteArray connInfo_;
    int statementTimeoutMs_;
    QThreadPool threads_;
    QMutex mutex_;
    std::vector<std::unique_ptr<DbConnection>> idle_;
    std::atomic<int> queued_{0};
};

}  // namespace korvanta::gateway
