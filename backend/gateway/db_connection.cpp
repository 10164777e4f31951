/*
 * Runs SQL on one libpq connection and turns every failure into a DbError carrying SQLSTATE and
 * the server's diagnostic fields. A connection that is gone is closed and reported as 08006 with a
 * generic message, so isConnectionLoss lets begin() and transactAs() replace it and try once more
 * where nothing, or only reading, could have run. transactOnce() sends BEGIN, the caller's role
 * settings, the statements and COMMIT as one pipeline, then reads the results back in that same
 * order. StatementCancel shares the connection's cached cancel handle with other threads under a
 * mutex.
 */
#include "backend/gateway/db_connection.h"

#include <poll.h>

#include <QDebug>

#include "backend/gateway/caller.h"

namespace korvanta::gateway {

// begin() and transactAs() use this to decide on a retry, and the 08006 that throwLost() throws
// always matches it.
bool isConnectionLoss(const QByteArray& sqlState) {
    // 08: connection exceptions; 57P0x: the server ended the session or takes none (an
    // administrator's command, a crash, shutting down or starting up, an idle session's time-out).
    return sqlState.startsWith("08") || sqlState.startsWith("57P");
}

namespace {
// The only text a client sees for a lost connection; libpq's own message goes to the log.
const QString kUnavailable = QStringLiteral("The database is unavailable; try again shortly");
}  // namespace

DbError::DbError(QByteArray state, QString msg, QString det, QString hnt)
    : sqlState(std::move(state)), message(std::move(msg)), detail(std::move(det)), hint(std::move(hnt)) {
    // Built once, so what() can return a pointer into a member that lives as long as the error.
    what_ = sqlState + ": " + message.toUtf8();
}

bool DbResult::isNull(int row, int column) const {
    // A row or column at or beyond the end counts as null, so value() answers empty instead of
    // reading past the result.
    if (!result_ || row >= rows() || column >= columns()) return true;
    return PQgetisnull(result_.get(), row, column) == 1;
}

QByteArray DbResult::value(int row, int column) const {
    if (isNull(row, column)) return {};
    // The length comes from libpq rather than from a terminator, so a value containing zero bytes
    // stays whole.
    return QByteArray(PQgetvalue(result_.get(), row, column), PQgetlength(result_.get(), row, column));
}

qint64 DbResult::affected() const {
    if (!result_) return 0;
    // PQcmdTuples gives empty text for commands that count no rows; toLongLong turns that into 0.
    return QByteArray(PQcmdTuples(result_.get())).toLongLong();
}

DbConnection::DbConnection(QByteArray connInfo, int statementTimeoutMs)
    : connInfo_(std::move(connInfo)), statementTimeoutMs_(statementTimeoutMs) {}

DbConnection::~DbConnection() { close(); }

void DbConnection::close() {
    // The cancel handle belongs to the connection being closed; a new connection makes its own the
    // first time cancelHandle() is called.
    cancel_.reset();
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
}

std::shared_ptr<PGcancel> DbConnection::cancelHandle() {
    if (!conn_) return {};
    // Cached, so every caller shares one handle for the current connection.
    if (!cancel_) {
        PGcancel* handle = PQgetCancel(conn_);
        if (handle) cancel_ = std::shared_ptr<PGcancel>(handle, &PQfreeCancel);
    }
    return cancel_;
}

bool DbConnection::isOpen() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

void DbConnection::dropIfClosedByServer() {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return;
    // An idle connection has nothing to read: something readable is the server's last word (its
    // termination notice, which libpq takes in as a mere notice, the connection still looking
    // good until the next read finds its end) or the end of the connection itself. Either way the
    // connection is not used again.
    pollfd p{PQsocket(conn_), POLLIN, 0};
    // A zero time-out never waits; nothing readable, or a poll error, keeps the connection.
    if (::poll(&p, 1, 0) <= 0) return;
    close();
}

void DbConnection::ensureConnected() {
    if (isOpen()) return;
    // Discards a handle whose status went bad before replacing it.
    close();
    conn_ = PQconnectdb(connInfo_.constData());
    // PQconnectdb returns an object even when it fails, so only its status tells.
    if (PQstatus(conn_) != CONNECTION_OK) throwLost("cannot connect");
    // Times as the hosted service sends them, and no statement may hold a connection forever.
    exec("SET TimeZone = 'UTC'");
    // Zero or less leaves the server's own statement time-out.
    if (statementTimeoutMs_ > 0) {
        exec("SET statement_timeout = " + QByteArray::number(statementTimeoutMs_));
    }
}

DbResult DbConnection::check(PGresult* result) {
    // A null result means libpq could not produce one, and is treated as a failure.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return DbResult(result);
    QByteArray state;
    QString message, detail, hint;
    if (result) {
        state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        message = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
        detail = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL));
        hint = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_HINT));
        // Freed only on failure; on success the DbResult owns it.
        PQclear(result);
    }
    // No SQLSTATE means libpq failed rather than the server, so the connection counts as lost.
    if (state.isEmpty()) throwLost("lost the connection");
    throw DbError(state, message, detail, hint);
}

void DbConnection::throwLost(const char* what) {
    const QString detail = conn_ ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : QStringLiteral("no connection");
    qWarning().noquote() << "database:" << what << '(' << detail << ')';
    close();
    // Thrown after close(), so the next statement reconnects through ensureConnected().
    throw DbError("08006", kUnavailable);
}

void DbConnection::begin() {
    try {
        exec("BEGIN");
    } catch (const DbError& e) {
        // A lost connection at BEGIN means nothing ran yet, so a single repeat on a fresh
        // connection cannot run anything twice.
        if (!isConnectionLoss(e.sqlState)) throw;
        close();
        exec("BEGIN");
    }
}

DbResult DbConnection::exec(const QByteArray& sql) {
    ensureConnected();
    return check(PQexec(conn_, sql.constData()));
}

DbResult DbConnection::exec(const QByteArray& sql, const DbParams& params) {
    ensureConnected();
    QList<const char*> values;
    QList<int> lengths;
    values.reserve(params.size());
    for (const DbParam& p : params) {
        // nullopt becomes a null pointer, which libpq sends as SQL NULL; lengths are ignored for
        // text parameters.
        values.append(p ? p->constData() : nullptr);
        lengths.append(p ? int(p->size()) : 0);
    }
    // Text parameters of unspecified type: the server infers each type from where it is used.
    return check(PQexecParams(conn_, sql.constData(), int(params.size()), nullptr, values.constData(),
                              lengths.constData(), nullptr, 0));
}

void DbConnection::rollbackQuietly() {
    if (!conn_) return;
    if (PQstatus(conn_) != CONNECTION_OK) return;
    // Idle means no transaction is open; the ROLLBACK result is discarded so this never throws.
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    PGresult* r = PQexec(conn_, "ROLLBACK");
    if (r) PQclear(r);
}

namespace {
// The third argument true makes each setting end with the transaction, so a pooled connection
// keeps no caller's role.
const QByteArray kActAs =
    "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
    "set_config('statement_timeout', $3, true)";
}  // namespace

void DbConnection::actAs(const Caller& caller, int timeoutMs) {
    // set_config('role', ..., true) is SET LOCAL ROLE with the role as a bound value.
    exec(kActAs, {caller.role.toUtf8(), caller.claimsJson,
                  QByteArray::number(timeoutMs > 0 ? timeoutMs : statementTimeoutMs_)});
}

QList<DbResult> DbConnection::transactAs(const Caller& caller, const QList<Statement>& statements, TxOptions options) {
    bool lostAtBegin = false;
    try {
        return transactOnce(caller, statements, options, &lostAtBegin);
    } catch (const DbError& e) {
        // Lost after BEGIN with writes, the statements may already have taken effect, so the
        // failure is rethrown rather than repeated.
        if (!isConnectionLoss(e.sqlState) || !(lostAtBegin || options.readOnly || options.onlyReads)) throw;
        close();
        return transactOnce(caller, statements, options, &lostAtBegin);
    }
}

QList<DbResult> DbConnection::transactOnce(const Caller& caller, const QList<Statement>& statements, TxOptions options,
                                           bool* lostAtBegin) {
    *lostAtBegin = false;
    ensureConnected();
    const QByteArray beginSql = options.readOnly ? QByteArray("BEGIN READ ONLY") : QByteArray("BEGIN");
    // Without pipeline mode, the same order as separate round trips.
    if (PQenterPipelineMode(conn_) != 1) {
        // Not available: the same statements one by one.
        QList<DbResult> out;
        try {
            exec(beginSql);
        } catch (const DbError&) {
            *lostAtBegin = true;
            throw;
        }
        actAs(caller, options.timeoutMs);
        for (const Statement& st : statements) out.append(exec(st.sql, st.params));
        commit();
        return out;
    }
    auto send = [this](const QByteArray& sql, const DbParams& params) {
        QList<const char*> values;
        QList<int> lengths;
        for (const DbParam& p : params) {
            values.append(p ? p->constData() : nullptr);
            lengths.append(p ? int(p->size()) : 0);
        }
        return PQsendQueryParams(conn_, sql.constData(), int(params.size()), nullptr, values.constData(),
                                 lengths.constData(), nullptr, 0) == 1;
    };
    // Order matters: results are matched to statements by index below.
    QList<Statement> all;
    all.append(Statement{beginSql, {}});
    all.append(Statement{kActAs, {caller.role.toUtf8(), caller.claimsJson,
                                  QByteArray::number(options.timeoutMs > 0 ? options.timeoutMs : statementTimeoutMs_)}});
    all += statements;
    all.append(Statement{"COMMIT", {}});
    bool sent = true;
    // The && stops sending at the first failure.
    for (const Statement& st : all) sent = sent && send(st.sql, st.params);
    sent = sent && PQpipelineSync(conn_) == 1;
    if (!sent) {
        *lostAtBegin = true;  // nothing reached the server whole: nothing ran
        throwLost("sending failed");  // a half-sent pipeline leaves the connection in an unknown state
    }
    QList<DbResult> out;
    std::optional<DbError> failure;
    for (qsizetype i = 0; i < all.size(); ++i) {
        PGresult* r = PQgetResult(conn_);
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            // Index 0 is BEGIN, 1 is the role settings, the last is COMMIT; with 3 statements all
            // has 6 entries and results 2, 3 and 4 are kept.
            if (i >= 2 && i < all.size() - 1) {
                out.append(DbResult(r));
            } else {
                PQclear(r);
            }
        } else if (status == PGRES_PIPELINE_ABORTED) {
            PQclear(r);
        } else if (!failure) {
            QByteArray state = r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
            if (state.isEmpty()) {
                qWarning().noquote() << "database: lost the connection (" << QString::fromUtf8(PQerrorMessage(conn_)).trimmed() << ')';
                failure = DbError("08006", kUnavailable);
            } else {
                failure = DbError(state, QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)),
                                  QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL)),
                                  QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_HINT)));
            }
            // The first statement failing with a lost connection: the server ran none of them.
            if (i == 0 && isConnectionLoss(failure->sqlState)) *lostAtBegin = true;
            if (r) PQclear(r);
        } else if (r) {
            PQclear(r);
        }
        // A null result means libpq has no more to give; the count check below then reports the
        // shortfall.
        if (!r) break;
        // Each query's results end with a null result.
        while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
    }
    // The synchronisation point.
    while (PGresult* r = PQgetResult(conn_)) {
        // Results are drained up to the sync marker so the connection is idle before pipeline mode
        // is left.
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync) break;
    }
    PQexitPipelineMode(conn_);
    // Example: reading stopped early at a null result with no failure recorded leaves out shorter
    // than statements.
    if (!failure && out.size() != statements.size()) {
        failure = DbError("08006", QStringLiteral("the database answered an incomplete pipeline"));
    }
    if (failure) {
        // After a failed statement the skipped COMMIT leaves the transaction open; this ends it
        // before the error goes up.
        rollbackQuietly();
        throw *failure;
    }
    return out;
}

bool StatementCancel::attach(DbConnection& conn) {
    // Connects first, so the handle taken belongs to the connection the work will use.
    conn.ensureConnected();
    std::shared_ptr<PGcancel> target = conn.cancelHandle();
    QMutexLocker lock(&mutex_);
    // A cancel that came first keeps the work from starting.
    if (cancelled_) return false;
    target_ = std::move(target);
    return true;
}

void StatementCancel::detach() {
    QMutexLocker lock(&mutex_);
    target_.reset();
}

void StatementCancel::cancel() {
    // The cancel is sent under the lock: detach() returns only once it has reached the server.
    QMutexLocker lock(&mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    if (!target_) return;
    char error[256];
    // The error text is not used; the cancel's outcome is ignored.
    PQcancel(target_.get(), error, int(sizeof error));
}

bool StatementCancel::cancelled() const {
    QMutexLocker lock(&mutex_);
    return cancelled_;
}

QByteArray quoteIdent(const QString& name) {
    QByteArray n = name.toUtf8();
    n.replace('"', "\"\"");
    // libpq takes SQL as text ending at the first zero byte, so such bytes are dropped from the
    // name.
    n.replace('\0', "");
    return '"' + n + '"';
}

}  // namespace korvanta::gateway
