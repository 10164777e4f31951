// The HTTP side of the gateway on QAbstractHttpServer (Qt 6.4). Replies are written by us, in
// request order, when the worker answers. A guard on each connection watches the raw byte stream
// before the Qt parser buffers it: oversize or unframed bodies and oversize headers are refused
// without reading them into memory, and idle connections are closed.
#pragma once

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <functional>
#include <memory>

#include "backend/gateway/http_types.h"

class QTcpSocket;

namespace korvanta::gateway {

struct HttpLimits {
    qint64 bodyLimit = 1024 * 1024;
    qint64 storageBodyLimit = 10 * 1024 * 1024;
    int maxHeaderBytes = 32 * 1024;
    int idleTimeoutMs = 120000;
    // A request's head must arrive within headDeadlineMs of its first byte, and head and body
    // within requestDeadlineMs (a client sending a byte now and then must not hold a connection).
    int headDeadlineMs = 10000;
    int requestDeadlineMs = 60000;
    int maxConnections = 4096;
};

class ConnectionGuard : public QObject {
    Q_OBJECT
public:
    ConnectionGuard(QTcpSocket* socket, QObject* httpServer, const HttpLimits& limits);

    // Each request takes the next slot in arrival order; replies are written in slot order.
    quint64 reserveSlot() { return nextSlot_++; }
    void deliver(quint64 slot, QByteArray bytes, bool close);

private:
    enum class State { Header, Body, Rejected, Upgraded };
    void onReadyRead();
    void consume(const QByteArray& data);
    void reject(int status, const QByteArray& code, const QString& message);
    void finishRejection();
    void checkIdle();
    void requestBegins();
    void requestEnds();
    void onDeadline();

    QTcpSocket* socket_;
    QPointer<QObject> httpServer_;
    HttpLimits limits_;
    State state_ = State::Header;
    QByteArray headerBuffer_;
    qint64 bodyRemaining_ = 0;
    qint64 drainRemaining_ = 0;
    quint64 rejectionSlot_ = 0;
    QByteArray rejectionReply_;
    quint64 nextSlot_ = 0;
    quint64 nextWrite_ = 0;
    QMap<quint64, QPair<QByteArray, bool>> pending_;
    QTimer idleTimer_;
    QElapsedTimer lastActivity_;
    QTimer deadline_;
    QElapsedTimer requestStarted_;
    bool inRequest_ = false;
};

// Where a service sends its reply; copies share one "sent" flag so a reply is written once.
class ReplyHandle {
public:
    ReplyHandle() = default;
    ReplyHandle(ConnectionGuard* guard, quint64 slot, bool head, bool close)
        : guard_(guard), slot_(slot), head_(head), close_(close), sent_(std::make_shared<bool>(false)) {}
    void send(const HttpReply& reply) const;
    bool connected() const { return !guard_.isNull(); }

private:
    QPointer<ConnectionGuard> guard_;
    quint64 slot_ = 0;
    bool head_ = false;
    bool close_ = false;
    std::shared_ptr<bool> sent_;
};

class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    GuardedTcpServer(const HttpLimits& limits, QObject* parent = nullptr) : QTcpServer(parent), limits_(limits) {}
    void setHttpServer(QObject* server) { httpServer_ = server; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    HttpLimits limits_;
    QPointer<QObject> httpServer_;
    int open_ = 0;
};

class HttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<void(HttpRequest, ReplyHandle)>;
    HttpServer(const HttpLimits& limits, Handler handler, QObject* parent = nullptr);

    // Answers the bound port, or 0 when listening failed.
    quint16 listenOn(const QHostAddress& address, quint16 port);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    HttpLimits limits_;
    Handler handler_;
};

}  // namespace korvanta::gateway
