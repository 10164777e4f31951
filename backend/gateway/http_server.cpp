#include "backend/gateway/http_server.h"

#include <QHttpServerRequest>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>

namespace korvanta::gateway {

namespace {

QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
        case QHttpServerRequest::Method::Get: return "GET";
        case QHttpServerRequest::Method::Put: return "PUT";
        case QHttpServerRequest::Method::Delete: return "DELETE";
        case QHttpServerRequest::Method::Post: return "POST";
        case QHttpServerRequest::Method::Head: return "HEAD";
        case QHttpServerRequest::Method::Options: return "OPTIONS";
        case QHttpServerRequest::Method::Patch: return "PATCH";
        default: return "UNKNOWN";
    }
}

}  // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket* socket, QObject* httpServer, const HttpLimits& limits)
    : QObject(socket), socket_(socket), httpServer_(httpServer), limits_(limits) {
    // Connected before the HTTP server connects its own reader, so this sees every byte first.
    connect(socket_, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
    lastActivity_.start();
    idleTimer_.setInterval(qMax(1000, limits_.idleTimeoutMs / 4));
    connect(&idleTimer_, &QTimer::timeout, this, &ConnectionGuard::checkIdle);
    idleTimer_.start();
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &ConnectionGuard::onDeadline);
}

void ConnectionGuard::requestBegins() {
    if (inRequest_) return;
    inRequest_ = true;
    requestStarted_.start();
    deadline_.start(limits_.headDeadlineMs);
}

void ConnectionGuard::requestEnds() {
    inRequest_ = false;
    deadline_.stop();
}

void ConnectionGuard::onDeadline() {
    if (!inRequest_ || (state_ != State::Header && state_ != State::Body)) return;
    inRequest_ = false;
    drainRemaining_ = 0;
    reject(408, "PGRST000", QStringLiteral("The request did not arrive in time"));
}

void ConnectionGuard::checkIdle() {
    if (state_ == State::Upgraded) {
        idleTimer_.stop();
        return;
    }
    if (pending_.isEmpty() && nextWrite_ == nextSlot_ && lastActivity_.elapsed() > limits_.idleTimeoutMs) {
        socket_->disconnectFromHost();
    }
}

void ConnectionGuard::onReadyRead() {
    lastActivity_.start();
    if (state_ == State::Upgraded) return;
    if (state_ == State::Rejected) {
        // The server no longer reads this socket: discard what the client still sends.
        const QByteArray junk = socket_->read(qMin<qint64>(socket_->bytesAvailable(), qMax<qint64>(drainRemaining_, 0)));
        drainRemaining_ -= junk.size();
        if (drainRemaining_ <= 0) {
            socket_->readAll();
            finishRejection();
        }
        return;
    }
    const qint64 available = socket_->bytesAvailable();
    if (available <= 0) return;
    if (state_ == State::Body && available <= bodyRemaining_) {
        bodyRemaining_ -= available;
        if (bodyRemaining_ == 0) {
            state_ = State::Header;
            requestEnds();
        }
        return;
    }
    consume(socket_->peek(available));
}

void ConnectionGuard::consume(const QByteArray& data) {
    qsizetype pos = 0;
    while (pos < data.size() && (state_ == State::Header || state_ == State::Body)) {
        if (state_ == State::Body) {
            const qint64 take = qMin<qint64>(bodyRemaining_, data.size() - pos);
            bodyRemaining_ -= take;
            pos += take;
            if (bodyRemaining_ == 0) {
                state_ = State::Header;
                requestEnds();
            }
            continue;
        }
        // Header state: collect until the blank line.
        if (headerBuffer_.isEmpty() && !data.mid(pos).trimmed().isEmpty()) requestBegins();
        const qsizetype before = headerBuffer_.size();
        headerBuffer_.append(data.mid(pos));
        qsizetype end = headerBuffer_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (headerBuffer_.size() > limits_.maxHeaderBytes) {
                reject(431, "PGRST000", QStringLiteral("Request header fields too large"));
            }
            return;
        }
        if (end + 4 > limits_.maxHeaderBytes) {
            reject(431, "PGRST000", QStringLiteral("Request header fields too large"));
            return;
        }
        const QByteArray head = headerBuffer_.left(end);
        pos += (end + 4) - before;
        headerBuffer_.clear();

        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QByteArray method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        qint64 contentLength = 0;
        bool lengthSeen = false, badLength = false, transferEncoding = false, upgrade = false, connectionUpgrade = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 n = value.toLongLong(&ok);
                if (!ok || n < 0 || (lengthSeen && n != contentLength)) badLength = true;
                contentLength = n;
                lengthSeen = true;
            } else if (name == "transfer-encoding") {
                transferEncoding = true;
            } else if (name == "upgrade" && value.toLower() == "websocket") {
                upgrade = true;
            } else if (name == "connection" && value.toLower().contains("upgrade")) {
                connectionUpgrade = true;
            }
        }
        if (upgrade && connectionUpgrade && method == "GET") {
            // The WebSocket takes the socket over; from here on the bytes are frames.
            requestEnds();
            state_ = State::Upgraded;
            disconnect(socket_, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
            return;
        }
        if (badLength) {
            reject(400, "PGRST102", QStringLiteral("Invalid Content-Length"));
            return;
        }
        if (transferEncoding) {
            reject(411, "PGRST102", QStringLiteral("A request body needs a Content-Length; chunked bodies are not accepted"));
            return;
        }
        const qint64 limit = target.startsWith("/storage/") ? limits_.storageBodyLimit : limits_.bodyLimit;
        if (contentLength > limit) {
            drainRemaining_ = contentLength - (data.size() - pos);
            reject(413, "PGRST413",
                   QStringLiteral("Request body of %1 bytes exceeds the limit of %2 bytes").arg(contentLength).arg(limit));
            return;
        }
        bodyRemaining_ = contentLength;
        state_ = bodyRemaining_ > 0 ? State::Body : State::Header;
        if (state_ == State::Body) {
            // The body gets what is left of the whole request's time.
            deadline_.start(int(qMax<qint64>(1, limits_.requestDeadlineMs - requestStarted_.elapsed())));
        } else {
            requestEnds();
        }
    }
}

void ConnectionGuard::reject(int status, const QByteArray& code, const QString& message) {
    state_ = State::Rejected;
    // Stop the Qt parser: it would otherwise buffer the whole body.
    if (httpServer_) disconnect(socket_, &QTcpSocket::readyRead, httpServer_.data(), nullptr);
    if (socket_->isTransactionStarted()) socket_->commitTransaction();
    HttpReply r = HttpReply::json(status, {{QStringLiteral("code"), QString::fromLatin1(code)},
                                           {QStringLiteral("message"), message},
                                           {QStringLiteral("details"), QJsonValue::Null},
                                           {QStringLiteral("hint"), QJsonValue::Null}});
    r.closeConnection = true;
    rejectionReply_ = renderHttpReply(r, false);
    rejectionSlot_ = reserveSlot();
    socket_->readAll();
    // A client may keep sending a body we refused: read and drop up to 64 MiB of it so it can
    // read our answer, then close; anything larger is cut off at once.
    if (drainRemaining_ <= 0 || drainRemaining_ > 64 * 1024 * 1024) {
        drainRemaining_ = 0;
        finishRejection();
    }
}

void ConnectionGuard::finishRejection() {
    if (rejectionReply_.isEmpty()) return;
    deliver(rejectionSlot_, rejectionReply_, true);
    rejectionReply_.clear();
    QTimer::singleShot(5000, socket_, [s = QPointer<QTcpSocket>(socket_)] {
        if (s) s->abort();
    });
}

void ConnectionGuard::deliver(quint64 slot, QByteArray bytes, bool close) {
    pending_.insert(slot, {std::move(bytes), close});
    while (!pending_.isEmpty() && pending_.firstKey() == nextWrite_) {
        auto [data, closeAfter] = pending_.take(nextWrite_);
        ++nextWrite_;
        if (socket_->state() != QAbstractSocket::ConnectedState) continue;
        socket_->write(data);
        lastActivity_.start();
        if (closeAfter) {
            socket_->disconnectFromHost();
            pending_.clear();
            return;
        }
    }
}

void ReplyHandle::send(const HttpReply& reply) const {
    if (!sent_ || *sent_) return;
    *sent_ = true;
    if (!guard_) return;
    HttpReply r = reply;
    if (close_) r.closeConnection = true;
    guard_->deliver(slot_, renderHttpReply(r, head_), r.closeConnection);
}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (open_ >= limits_.maxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++open_;
    connect(socket, &QObject::destroyed, this, [this] { --open_; });
    new ConnectionGuard(socket, httpServer_.data(), limits_);
    addPendingConnection(socket);
}

HttpServer::HttpServer(const HttpLimits& limits, Handler handler, QObject* parent)
    : QAbstractHttpServer(parent), limits_(limits), handler_(std::move(handler)) {}

quint16 HttpServer::listenOn(const QHostAddress& address, quint16 port) {
    auto* tcp = new GuardedTcpServer(limits_, this);
    tcp->setHttpServer(this);
    if (!tcp->listen(address, port)) {
        delete tcp;
        return 0;
    }
    bind(tcp);
    return tcp->serverPort();
}

bool HttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    auto* guard = socket->findChild<ConnectionGuard*>(QString(), Qt::FindDirectChildrenOnly);
    if (!guard) {
        socket->abort();
        return true;
    }
    // Qt 6.4 asks here first and then hands an upgrade request to its WebSocket server when this
    // answers true without writing anything.
    if (request.value("upgrade").toLower() == "websocket" && request.value("connection").toLower().contains("upgrade") &&
        request.method() == QHttpServerRequest::Method::Get) {
        return true;
    }
    HttpRequest r;
    r.method = methodName(request.method());
    const QUrl url = request.url();
    r.path = url.path(QUrl::FullyDecoded);
    r.query = HttpRequest::parseQuery(url.query(QUrl::FullyEncoded).toUtf8());
    for (const auto& h : request.headers()) r.headers.append({h.first.toLower(), h.second});
    r.body = request.body();
    r.peer = socket->peerAddress().toString();
    const bool close = r.header("connection").toLower() == "close";
    ReplyHandle handle(guard, guard->reserveSlot(), r.method == "HEAD", close);
    handler_(std::move(r), handle);
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    // handleRequest always answers; a leftover call only closes the connection.
    socket->disconnectFromHost();
}

}  // namespace korvanta::gateway
