// One libpq connection with parameterised statements. Every value reaches the server as a bound
// parameter; SQL text is built only from catalogue-checked, quoted identifiers.
#pragma once

#include <libpq-fe.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <QMutex>

#include <exception>
#include <memory>
#include <optional>

namespace korvanta::gateway {

struct Caller;

// A failed statement: the server's SQLSTATE and diagnostic fields.
class DbError : public std::exception {
public:
    DbError(QByteArray sqlState, QString message, QString detail = {}, QString hint = {});
    const char* what() const noexcept override { return what_.constData(); }

    QByteArray sqlState;
    QString message;
    QString detail;  // empty: none
    QString hint;    // empty: none

private:
    QByteArray what_;
};

class DbResult {
public:
    DbResult() = default;
    explicit DbResult(PGresult* result) : result_(result, &PQclear) {}

    int rows() const { return result_ ? PQntuples(result_.get()) : 0; }
    int columns() const { return result_ ? PQnfields(result_.get()) : 0; }
    bool isNull(int row, int column) const;
    QByteArray value(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(value(row, column)); }
    // Rows changed by INSERT/UPDATE/DELETE without RETURNING.
    qint64 affected() const;

private:
    std::shared_ptr<PGresult> result_;
};

// Whether a failure means the database connection is gone or could not be made (the server down
// or restarting, the session ended by pg_terminate_backend): the request may be tried again
// shortly (503 with Retry-After), and the message carries no detail of where the server is.
bool isConnectionLoss(const QByteArray& sqlState);

using DbParam = std::optional<QByteArray>;  // nullopt is SQL NULL
using DbParams = QList<DbParam>;

struct TxOptions {
    bool readOnly = false;  // a read-only transaction: a writing statement fails (25006)
    int timeoutMs = 0;      // > 0: statement time-out for this transaction
    // The statements only read: a transaction that loses its connection part-way is tried once
    // more on a new one (read-only ones are too).
    bool onlyReads = false;
};

class DbConnection {
public:
    explicit DbConnection(QByteArray connInfo, int statementTimeoutMs = 0);
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Connects (or reconnects after a failure); throws DbError (08006) when it cannot.
    void ensureConnected();
    // For an idle connection: forgets it when the server has ended it (a restart of the
    // database, pg_terminate_backend), so that the next statement connects anew instead of
    // failing. Never blocks.
    void dropIfClosedByServer();
    bool isOpen() const;

    DbResult exec(const QByteArray& sql);
    DbResult exec(const QByteArray& sql, const DbParams& params);

    // Starts a transaction. A connection the server ended meanwhile (found when BEGIN fails, so
    // nothing has run) is replaced and BEGIN tried once more.
    void begin();
    void commit() { exec("COMMIT"); }
    // Leaves no transaction behind; never throws.
    void rollbackQuietly();
    // Runs the rest of the transaction as the caller: role and JWT claims, transaction-local;
    // timeoutMs > 0 sets a shorter statement time-out for the rest of the transaction.
    void actAs(const Caller& caller, int timeoutMs = 0);

    // One whole transaction as the caller in a single round trip (libpq pipeline mode): BEGIN,
    // role and claims, the statements, COMMIT. Answers the statements' results; throws the first
    // failure (the transaction is then not committed). A connection found lost at BEGIN (or
    // anywhere, with options.readOnly or options.onlyReads) is replaced and the transaction tried
    // once more.
    struct Statement {
        QByteArray sql;
        DbParams params;
    };
    QList<DbResult> transactAs(const Caller& caller, const QList<Statement>& statements, TxOptions options = {});

    PGconn* raw() const { return conn_; }
    // What cancels the statement running on the open connection, from any thread (null when
    // not connected). A cancel that outlives its connection reaches nothing.
    std::shared_ptr<PGcancel> cancelHandle();

private:
    DbResult check(PGresult* result);
    QList<DbResult> transactOnce(const Caller& caller, const QList<Statement>& statements, TxOptions options,
                                 bool* lostAtBegin);
    // The failure of a connection that is gone: logged with libpq's own words, thrown without them.
    [[noreturn]] void throwLost(const char* what);
    void close();

    QByteArray connInfo_;
    int statementTimeoutMs_ = 0;
    PGconn* conn_ = nullptr;
    std::shared_ptr<PGcancel> cancel_;
};

// Lets another thread stop the database work of a request whose client went away. The
// connection's thread attaches the connection before the work and detaches it once the work
// has read its last result; a cancel before the attach keeps the work from starting, one after
// the detach does nothing. The detach waits for a cancel in flight, and the server ignores a
// cancel that finds its session between statements, so a cancel never reaches the statement of
// the request that uses the connection next.
class StatementCancel {
public:
    // On the connection's thread: connects when needed (throws DbError when it cannot).
    // Answers false when the work was cancelled already.
    bool attach(DbConnection& conn);
    void detach();
    // Any thread.
    void cancel();
    bool cancelled() const;

private:
    mutable QMutex mutex_;
    bool cancelled_ = false;
    std::shared_ptr<PGcancel> target_;
};

// "name" with embedded quotes doubled: the only way a name from a request enters SQL text,
// and only after it was found in the catalogue.
QByteArray quoteIdent(const QString& name);

}  // namespace korvanta::gateway
