/*
 * Keeps one libpq connection subscribed with LISTEN to the given channels and turns what arrives
 * on it into the notified signal on the event loop. start runs tryConnect, which drops any earlier
 * connection, connects, issues one LISTEN per channel and then watches the socket. Any failure, at
 * connect time or later in onReadable, drops the connection and arms the one-second retry timer,
 * whose timeout runs tryConnect again.
 */
#include "backend/gateway/pg_listener.h"

#include <QDebug>

#include "backend/gateway/db_connection.h"

namespace korvanta::gateway {

PgListener::PgListener(QByteArray connInfo, QStringList channels, QObject* parent)
    : QObject(parent), connInfo_(std::move(connInfo)), channels_(std::move(channels)) {
    retry_.setSingleShot(true);
    // One second between a failed attempt and the next; single-shot, so each failure schedules one
    // retry.
    retry_.setInterval(1000);
    connect(&retry_, &QTimer::timeout, this, &PgListener::tryConnect);
}

PgListener::~PgListener() {
    // The notifier goes before the connection whose socket it watches.
    notifier_.reset();
    if (conn_) PQfinish(conn_);
}

void PgListener::start() { tryConnect(); }

void PgListener::drop() {
    // Often called from the notifier's own signal: it goes once that is over.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
}

void PgListener::tryConnect() {
    drop();
    conn_ = PQconnectdb(connInfo_.constData());
    if (PQstatus(conn_) != CONNECTION_OK) {
        qWarning().noquote() << "realtime: database listener cannot connect:" << QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        drop();
        retry_.start();
        return;
    }
    for (const QString& channel : channels_) {
        // Each channel name passes through quoteIdent before it is joined into the command.
        PGresult* r = PQexec(conn_, ("LISTEN " + quoteIdent(channel)).constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) {
            drop();
            retry_.start();
            return;
        }
    }
    // Set before the notifier starts watching, so reading input in onReadable does not wait on the
    // socket.
    PQsetnonblocking(conn_, 1);
    notifier_ = std::make_unique<QSocketNotifier>(PQsocket(conn_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &PgListener::onReadable);
}

void PgListener::onReadable() {
    if (!conn_) return;
    if (PQconsumeInput(conn_) == 0 || PQstatus(conn_) != CONNECTION_OK) {
        qWarning() << "realtime: database listener lost its connection; reconnecting";
        drop();
        retry_.start();
        return;
    }
    while (PGnotify* n = PQnotifies(conn_)) {
        const QString channel = QString::fromUtf8(n->relname);
        const QByteArray payload(n->extra);
        PQfreemem(n);
        emit notified(channel, payload);
        // A slot connected to notified may have dropped the connection, so the loop stops before
        // touching it again.
        if (!conn_) return;
    }
}

}  // namespace korvanta::gateway
