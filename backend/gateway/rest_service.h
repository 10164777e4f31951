// /rest/v1: table reads and writes and stored-procedure calls, translated from the PostgREST
// subset into parameterised SQL and run as the caller (role and claims), so row rules apply.
#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QQueue>

#include <functional>
#include <memory>

#include "backend/gateway/caller.h"
#include "backend/gateway/http_server.h"
#include "backend/gateway/http_types.h"
#include "backend/gateway/row_rate.h"
#include "backend/gateway/turn_gate.h"

namespace korvanta::gateway {

class CatalogStore;
class DbConnection;
class DbPool;
struct QueryParams;
struct ReadPlan;

struct RestLimits {
    int maxRows = 1000;
    // Statement time-out of anonymous callers and of table reads (0: the connection's own).
    int readTimeoutMs = 0;
    // Requests of one caller (a user, else a client address) running at once; the rest wait.
    int callerConcurrency = 1 << 20;
    // Statements with pattern filters (like, ilike, match, imatch: each row is matched, and a
    // pattern can cost a lot per row) running at once over all callers, and of one caller.
    int patternConcurrency = 4;
    int patternConcurrencyPerCaller = 2;
    // Pattern requests waiting for their turn, over all callers and of one caller. A caller past
    // its own share is refused at once (429); when all places are taken, a newcomer takes the
    // place of the oldest waiting request of the caller holding the most (of those holding as
    // many, the one that used the gate most; that request is refused, 429), and only a caller
    // that would then hold more than any other is refused (503).
    int patternWaiting = 256;
    int patternWaitingPerCaller = 4;
    // Rows one signed-in user may write in a minute: inserted or upserted through the table API,
    // or inserted by the procedures the user calls.
    int rowsPerUserPerMinute = 600;
};

class RestService : public QObject {
    Q_OBJECT
public:
    RestService(DbPool& pool, CatalogStore& catalog, RestLimits limits, QObject* parent = nullptr);

    void handle(const HttpRequest& request, const CallerCheck& check, const ReplyHandle& reply);

    // Takes the rows a procedure call inserted from its caller's rate, before they are committed:
    // RowRate::take's answer (0: taken; else the call is undone and refused).
    using RowCharge = std::function<int(qint64 rows)>;
    // The worker side: everything from parsing to the finished reply (never throws). parsed: the
    // request's query when it was parsed already (null: parsed here); charge: null when what a
    // procedure inserts counts against nothing.
    static HttpReply execute(const HttpRequest& request, const Caller& caller, DbConnection& conn,
                             CatalogStore& catalog, const RestLimits& limits, const QueryParams* parsed = nullptr,
                             const RowCharge& charge = {});

private:
    struct Job;
    // Who counts as one caller for the concurrency limit; empty for trusted server code.
    static QString callerKey(const HttpRequest& request, const Caller& caller);
    // Whether the query filters by a pattern (a table read, update or delete).
    static bool usesPatterns(const QueryParams& query);
    // The job's database work on a pooled connection (never throws).
    HttpReply perform(Job& job, DbConnection& conn);
    // A read worked out on the HTTP thread, run on a pooled connection (never throws).
    static HttpReply runRead(const ReadPlan& plan, const Caller& caller, DbConnection& conn);
    void start(const QString& key, std::function<void()> job);
    void finished(const QString& key);
    // Queues the job's database work; refuses it when the queue is full.
    void run(const std::shared_ptr<Job>& job);
    // Answers "busy" (or, to a caller past its share, "too many requests") on the job's
    // connection and gives back its places.
    void refuse(const std::shared_ptr<Job>& job, bool leavePatterns, bool overShare = false);
    // The rows a write took, given back when it wrote nothing.
    void settleRows(const Job& job, const HttpReply& reply);

    DbPool& pool_;
    CatalogStore& catalog_;
    RestLimits limits_;
    QMutex mutex_;  // guards running_ and waiting_
    QHash<QString, int> running_;
    QHash<QString, QQueue<std::function<void()>>> waiting_;
    TurnGate patterns_;
    RowRate rows_;
};

}  // namespace korvanta::gateway
