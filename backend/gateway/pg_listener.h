// A LISTEN connection on the event loop: non-blocking libpq with a socket notifier, reconnecting
// after a failure. Notifications sent while it is reconnecting are lost.
#pragma once

#include <libpq-fe.h>

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace korvanta::gateway {

class PgListener : public QObject {
    Q_OBJECT
public:
    PgListener(QByteArray connInfo, QStringList channels, QObject* parent = nullptr);
    ~PgListener() override;

    void start();
    bool isConnected() const { return conn_ != nullptr; }

signals:
    void notified(const QString& channel, const QByteArray& payload);

private:
    void tryConnect();
    void onReadable();
    void drop();

    QByteArray connInfo_;
    QStringList channels_;
    PGconn* conn_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer retry_;
};

}  // namespace korvanta::gateway
