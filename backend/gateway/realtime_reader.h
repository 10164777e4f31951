// The database side of the realtime hub: statements run as several callers on one connection in a
// single round trip, each caller's statements in a transaction of its own so that one failing
// caller costs nobody else their answer; and one retry on a fresh connection when the connection
// itself failed (the database restarted since it was last used).
#pragma once

#include <QList>

#include <optional>

#include "backend/gateway/caller.h"
#include "backend/gateway/db_connection.h"

namespace korvanta::gateway {

namespace realtime_reader {

// Statements to run as one caller, read-only, in one transaction.
struct Batch {
    Caller caller;
    QList<DbConnection::Statement> statements;
};

// A batch's answer: the statements' results, or why the batch failed.
struct BatchResult {
    QList<DbResult> results;
    std::optional<DbError> error;
    bool ok() const { return !error; }
};

// Runs every batch (pipelined; a batch that fails is rolled back alone) and answers their results
// in order. Throws DbError only when the connection failed, after one retry on a fresh one.
QList<BatchResult> run(DbConnection& conn, const QList<Batch>& batches, int timeoutMs);

// Whether a failure means the connection is gone rather than the statement being wrong.
bool isConnectionFailure(const DbError& error);

}  // namespace realtime_reader

}  // namespace korvanta::gateway
