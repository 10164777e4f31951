// /rest/v1: table reads and writes and stored-procedure calls, translated from the PostgREST
// subset into parameterised SQL and run as the caller (role and claims), so row rules apply.
#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QQueue>

#include <functional>

#include "backend/gateway/caller.h"
#include "backend/gateway/http_server.h"
#include "backend/gateway/http_types.h"

namespace korvanta::gateway {

class CatalogStore;
class DbConnection;
class DbPool;

struct RestLimits {
    int maxRows = 1000;
    // Statement time-out of anonymous callers and of table reads (0: the connection's own).
    int readTimeoutMs = 0;
    // Requests of one caller (a user, else a client address) running at once; the rest wait.
    int callerConcurrency = 1 << 20;
};

class RestService : public QObject {
    Q_OBJECT
public:
    RestService(DbPool& pool, CatalogStore& catalog, RestLimits limits, QObject* parent = nullptr);

    void handle(const HttpRequest& request, const CallerCheck& check, const ReplyHandle& reply);

    // The worker side: everything from parsing to the finished reply (never throws).
    static HttpReply execute(const HttpRequest& request, const Caller& caller, DbConnection& conn,
                             CatalogStore& catalog, const RestLimits& limits);

private:
    // Who counts as one caller for the concurrency limit; empty for trusted server code.
    static QString callerKey(const HttpRequest& request, const Caller& caller);
    void start(const QString& key, std::function<void()> job);
    void finished(const QString& key);

    DbPool& pool_;
    CatalogStore& catalog_;
    RestLimits limits_;
    QMutex mutex_;  // guards running_ and waiting_
    QHash<QString, int> running_;
    QHash<QString, QQueue<std::function<void()>>> waiting_;
};

}  // namespace korvanta::gateway
