#include "backend/gateway/realtime_reader.h"

#include <QDebug>

namespace korvanta::gateway::realtime_reader {

namespace {

// The caller's role and claims for the rest of the transaction, which only reads.
const QByteArray kActAs =
    "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
    "set_config('statement_timeout', $3, true), set_config('transaction_read_only', 'on', true), "
    "set_config('TimeZone', 'UTC', true)";

DbConnection::Statement actAs(const Caller& caller, int timeoutMs) {
    return {kActAs, {caller.role.toUtf8(), caller.claimsJson, QByteArray::number(timeoutMs)}};
}

DbError errorOf(PGconn* conn, PGresult* r) {
    const QByteArray state = r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
    if (state.isEmpty()) {
        return DbError("08006", QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    }
    return DbError(state, QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)),
                   QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL)),
                   QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_HINT)));
}

// Batches sent before their results are read: few enough that the answers always fit the
// socket's buffers (a server blocked writing answers no client reads would never read on).
constexpr int kBatchesPerTrip = 32;

bool send(PGconn* conn, const DbConnection::Statement& st) {
    QList<const char*> values;
    QList<int> lengths;
    for (const DbParam& p : st.params) {
        values.append(p ? p->constData() : nullptr);
        lengths.append(p ? int(p->size()) : 0);
    }
    return PQsendQueryParams(conn, st.sql.constData(), int(st.params.size()), nullptr, values.constData(),
                             lengths.constData(), nullptr, 0) == 1;
}

// Without pipelining: each batch in an explicit transaction of its own.
QList<BatchResult> runOneByOne(DbConnection& conn, const QList<Batch>& batches, int timeoutMs) {
    QList<BatchResult> out;
    for (const Batch& batch : batches) {
        BatchResult r;
        try {
            conn.exec("BEGIN READ ONLY");
            const DbConnection::Statement role = actAs(batch.caller, timeoutMs);
            conn.exec(role.sql, role.params);
            for (const DbConnection::Statement& st : batch.statements) r.results.append(conn.exec(st.sql, st.params));
            conn.commit();
        } catch (const DbError& e) {
            conn.rollbackQuietly();
            if (isConnectionFailure(e) || !conn.isOpen()) throw;
            r.results.clear();
            r.error = e;
        }
        out.append(r);
    }
    return out;
}

// All batches in one round trip: each batch's statements form one implicit transaction that ends
// at its synchronisation point, so a failure rolls back and skips only the rest of that batch.
QList<BatchResult> runPipelined(DbConnection& conn, const QList<Batch>& batches, int timeoutMs) {
    conn.ensureConnected();
    PGconn* pg = conn.raw();
    if (PQenterPipelineMode(pg) != 1) return runOneByOne(conn, batches, timeoutMs);
    bool sent = true;
    for (const Batch& batch : batches) {
        sent = sent && send(pg, actAs(batch.caller, timeoutMs));
        for (const DbConnection::Statement& st : batch.statements) sent = sent && send(pg, st);
        sent = sent && PQpipelineSync(pg) == 1;
    }
    std::optional<DbError> lost;
    if (!sent) lost = DbError("08006", QString::fromUtf8(PQerrorMessage(pg)).trimmed());
    QList<BatchResult> out;
    for (const Batch& batch : batches) {
        if (lost) break;
        BatchResult r;
        for (qsizetype i = 0; i <= batch.statements.size(); ++i) {
            PGresult* res = PQgetResult(pg);
            if (!res) {
                lost = DbError("08006", QString::fromUtf8(PQerrorMessage(pg)).trimmed());
                break;
            }
            const ExecStatusType status = PQresultStatus(res);
            if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
                if (i > 0) {
                    r.results.append(DbResult(res));
                } else {
                    PQclear(res);
                }
            } else if (status == PGRES_PIPELINE_ABORTED) {
                PQclear(res);
            } else {
                DbError e = errorOf(pg, res);
                PQclear(res);
                if (isConnectionFailure(e)) {
                    lost = e;
                    break;
                }
                if (!r.error) r.error = e;
            }
            // Each statement's results end with a null result.
            while (PGresult* extra = PQgetResult(pg)) PQclear(extra);
        }
        if (lost) break;
        // The batch's synchronisation point.
        bool synced = false;
        while (PGresult* res = PQgetResult(pg)) {
            synced = PQresultStatus(res) == PGRES_PIPELINE_SYNC;
            PQclear(res);
            if (synced) break;
        }
        if (!synced) {
            lost = DbError("08006", QStringLiteral("the database answered an incomplete pipeline"));
            break;
        }
        if (r.error) r.results.clear();
        out.append(r);
    }
    PQexitPipelineMode(pg);
    if (lost || PQstatus(pg) != CONNECTION_OK) {
        throw lost ? *lost : DbError("08006", QString::fromUtf8(PQerrorMessage(pg)).trimmed());
    }
    return out;
}

QList<BatchResult> runTrips(DbConnection& conn, const QList<Batch>& batches, int timeoutMs) {
    QList<BatchResult> out;
    for (qsizetype i = 0; i < batches.size(); i += kBatchesPerTrip) {
        out += runPipelined(conn, batches.mid(i, kBatchesPerTrip), timeoutMs);
    }
    return out;
}

}  // namespace

bool isConnectionFailure(const DbError& error) { return isConnectionLoss(error.sqlState); }

QList<BatchResult> run(DbConnection& conn, const QList<Batch>& batches, int timeoutMs) {
    if (batches.isEmpty()) return {};
    try {
        return runTrips(conn, batches, timeoutMs);
    } catch (const DbError& e) {
        if (!isConnectionFailure(e) && conn.isOpen()) throw;
        // A connection that outlived a database restart fails on first use: once more on a new one.
        qWarning().noquote() << "realtime: the database connection failed (" << e.what() << "); retrying on a new one";
        // A connection libpq still thinks open is reopened in place (every setting the statements
        // rely on is set per transaction); a closed one is reopened by the next use.
        if (conn.isOpen()) PQreset(conn.raw());
        return runTrips(conn, batches, timeoutMs);
    }
}

}  // namespace korvanta::gateway::realtime_reader
