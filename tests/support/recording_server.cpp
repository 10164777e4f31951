/*
 * An HTTP/1.1 server on localhost for tests that records each request and answers it with a canned
 * response. The response comes from the queue first, then from the handler, else it is a 404. A
 * request asking for a WebSocket upgrade is handed, bytes unread, to a WebSocket server whose
 * peers and text messages are recorded as well. A response may be delayed, trickled byte by byte,
 * dropped, or held at a ResponseGate until the test opens it or the gate's ceiling timer answers
 * 504. listen() must succeed before port() and baseUrl() name a real port.
 */
#include "tests/support/recording_server.h"

#include "backend/gateway/http_status.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace korvanta::test {

namespace {

// Falls back to "Status" when no standard phrase is known for the code, so the status line always
// carries a reason.
QByteArray standardReason(int status) {
    const char* standard = gateway::standardReasonPhrase(status);
    return standard != nullptr ? QByteArray(standard) : QByteArrayLiteral("Status");
}

// A head that has no blank line after this many buffered bytes aborts the connection.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

} // namespace

// Splits the target at its first '?': "/a?b=1" gives "/a", and a target without '?' is returned
// whole.
QByteArray RecordedRequest::path() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

// "/a?b=1" gives "b=1"; both "/a" and "/a?" give an empty query.
QByteArray RecordedRequest::rawQuery() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

// The first header whose name matches case-insensitively; empty both when absent and when present
// with an empty value (hasHeader tells them apart).
QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// The Content-Length header is never set here: answer() adds it from the body for every response.
CannedResponse CannedResponse::json(int status, const QByteArray& body) {
    CannedResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    response.body = body;
    return response;
}

CannedResponse CannedResponse::empty(int status) {
    CannedResponse response;
    response.status = status;
    return response;
}

CannedResponse CannedResponse::text(int status, const QByteArray& body,
                                    const QByteArray& contentType) {
    CannedResponse response;
    response.status = status;
    response.headers = {{"Content-Type", contentType}};
    response.body = body;
    return response;
}

// answer() aborts the socket for this response instead of writing anything.
CannedResponse CannedResponse::drop() {
    CannedResponse response;
    response.dropConnection = true;
    return response;
}

ResponseGate::ResponseGate(int ceilingMs, QObject* parent) : QObject(parent), ceilingMs_(ceilingMs) {}

// Does nothing once the gate has opened or its ceiling has expired, so released is emitted at most
// once per gate.
void ResponseGate::open() {
    if (open_ || expired_) {
        return;
    }
    open_ = true;
    emit released(true);
}

// Held sockets that were deleted drop out through their QPointer, and disconnected ones are not
// counted.
int ResponseGate::openHeldConnections() const {
    int count = 0;
    for (const QPointer<QTcpSocket>& socket : held_) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            ++count;
        }
    }
    return count;
}

// The ceiling timer starts with the first held socket only, so every socket held at this gate
// shares one deadline counted from that first hold.
void ResponseGate::hold(QTcpSocket* socket) {
    held_.append(socket);
    if (!ceilingStarted_) {
        ceilingStarted_ = true;
        QTimer::singleShot(ceilingMs_, this, [this] {
            if (open_) {
                return;
            }
            expired_ = true;
            emit released(false);
        });
    }
}

// The response later answered carries no gate; the gate pointer is taken out before the response
// is copied into the slot.
void RecordingServer::holdUntilOpen(QTcpSocket* socket, CannedResponse response) {
    ResponseGate* gate = response.gate.data();
    response.gate = nullptr;
    gate->hold(socket);
    QPointer<QTcpSocket> guard(socket);
    QPointer<ResponseGate> gateGuard(gate);
    // A single-shot connection: each held socket is answered at most once, at release. It gets the
    // canned response if the gate opened, or a 504 if the ceiling ran out. A socket already gone
    // or disconnected is counted as dropped instead of delivered.
    connect(
        gate, &ResponseGate::released, this,
        [this, guard, gateGuard, response](bool opened) {
            if (!guard || guard->state() != QAbstractSocket::ConnectedState) {
                if (gateGuard) ++gateGuard->dropped_;
                return;
            }
            if (gateGuard) ++gateGuard->delivered_;
            answer(guard, opened ? response
                                 : CannedResponse::json(504, R"({"message":"the test never opened this gate"})"));
        },
        Qt::SingleShotConnection);
}

struct RecordingServer::Connection {};

RecordingServer::RecordingServer(QObject* parent)
    : QObject(parent), server_(new QTcpServer(this)),
      webSocketServer_(new QWebSocketServer(QStringLiteral("recording"),
                                            QWebSocketServer::NonSecureMode, this)) {
    connect(server_, &QTcpServer::newConnection, this, &RecordingServer::onNewConnection);
    connect(webSocketServer_, &QWebSocketServer::newConnection, this,
            &RecordingServer::onNewWebSocket);
}

// Signals to this server are cut before each peer is aborted, so the abort reaches none of the
// server's slots; the peers are then deleted here.
RecordingServer::~RecordingServer() {
    for (const QPointer<QWebSocket>& peer : std::as_const(peers_)) {
        if (peer) {
            peer->disconnect(this);
            peer->abort();
            delete peer.data();
        }
    }
}

// Port 0 lets the system pick a free port; port() reads it back after listening.
bool RecordingServer::listen() {
    return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 RecordingServer::port() const {
    return server_->serverPort();
}

QUrl RecordingServer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void RecordingServer::enqueue(CannedResponse response) {
    queue_.append(std::move(response));
}

void RecordingServer::setHandler(Handler handler) {
    handler_ = std::move(handler);
}

// Returns the requests recorded since the last take and clears them, so counts in waitForRequests
// start again from zero.
QList<RecordedRequest> RecordingServer::takeRequests() {
    return std::exchange(requests_, {});
}

// Spins the event loop until that many requests are recorded since the last take; false on
// timeout.
bool RecordingServer::waitForRequests(qsizetype count, int timeoutMs) {
    return QTest::qWaitFor([&] { return requests_.size() >= count; }, timeoutMs);
}

void RecordingServer::setWebSocketHandler(WebSocketHandler handler) {
    webSocketHandler_ = std::move(handler);
}

// Only peers still connected; deleted or closed ones are skipped.
QList<QWebSocket*> RecordingServer::peers() const {
    QList<QWebSocket*> open;
    for (const QPointer<QWebSocket>& peer : peers_) {
        if (peer && peer->state() == QAbstractSocket::ConnectedState) {
            open.append(peer.data());
        }
    }
    return open;
}

void RecordingServer::sendToAll(const QString& message) {
    for (QWebSocket* peer : peers()) {
        peer->sendTextMessage(message);
    }
}

void RecordingServer::dropWebSockets() {
    for (const QPointer<QWebSocket>& peer : std::as_const(peers_)) {
        if (peer) {
            peer->abort();
        }
    }
}

// Rescans from fromIndex on each poll and returns the index of the first matching message, so a
// caller can pass index + 1 next time; -1 on timeout. Recorded messages are never cleared.
qsizetype RecordingServer::waitForMessage(const std::function<bool(const QString&)>& predicate,
                                          qsizetype fromIndex, int timeoutMs) {
    qsizetype found = -1;
    (void)QTest::qWaitFor(
        [&] {
            for (qsizetype i = fromIndex; i < webSocketMessages_.size(); ++i) {
                if (predicate(webSocketMessages_.at(i))) {
                    found = i;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// Sockets are children of the server and delete themselves once disconnected.
void RecordingServer::onNewConnection() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void RecordingServer::onReadyRead(QTcpSocket* socket) {
    // Requests are parsed from a peek of the buffer so that an upgrade can hand the untouched
    // bytes to the WebSocket server.
    for (;;) {
        // The whole buffer is peeked on every pass, so bytes are consumed only once a complete
        // request has been taken.
        const QByteArray buffer = socket->peek(socket->bytesAvailable());
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer.size() > kMaxHeadBytes) {
                socket->abort();
            }
            return;
        }
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        // The request line must split into at least three parts, as "GET /x HTTP/1.1"; anything
        // shorter aborts the connection.
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() < 3) {
            socket->abort();
            return;
        }
        RecordedRequest request;
        request.method = requestLine.at(0);
        request.target = requestLine.at(1);
        qsizetype contentLength = 0;
        bool isUpgrade = false;
        // Lines are trimmed, which strips the trailing '\r'; lines without a colon, or starting
        // with one, are skipped.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                contentLength = value.toLongLong();
            }
            if (name.compare("upgrade", Qt::CaseInsensitive) == 0 &&
                value.compare("websocket", Qt::CaseInsensitive) == 0) {
                isUpgrade = true;
            }
        }
        // Checked before any body is read, so the WebSocket server receives the complete handshake
        // still unread.
        if (isUpgrade) {
            upgrade(socket, request.target);
            return;
        }
        // With the head ending at offset 40 and a Content-Length of 10, total is 40 + 4 + 10 = 54
        // bytes.
        const qsizetype total = headEnd + 4 + contentLength;
        if (buffer.size() < total) {
            return; // wait for the rest of the body
        }
        // Only this request is consumed; a pipelined next request stays buffered for the next pass
        // of the loop.
        socket->read(total);
        request.body = buffer.mid(headEnd + 4, contentLength);
        requests_.append(request);
        emit requestReceived(request);
        CannedResponse response;
        if (!queue_.isEmpty()) {
            response = queue_.takeFirst();
        } else if (handler_) {
            response = handler_(request);
        } else {
            response = CannedResponse::json(404, R"({"message":"no canned response"})");
        }
        // A gate that is already open answers at once, like a response without a gate.
        if (response.gate && !response.gate->isOpen()) {
            holdUntilOpen(socket, std::move(response));
            return;
        }
        // Returning here for a delayed or held reply leaves any further buffered requests on this
        // socket unparsed until the next readyRead.
        if (response.delayMs > 0) {
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(response.delayMs, this, [this, guard, response] {
                if (guard) {
                    answer(guard, response);
                }
            });
            return;
        }
        answer(socket, response);
        // The socket has been aborted, so there is nothing more to read.
        if (response.dropConnection) {
            return;
        }
    }
}

void RecordingServer::answer(QTcpSocket* socket, const CannedResponse& response) {
    if (response.dropConnection) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      (response.reason.isEmpty() ? standardReason(response.status) : response.reason) +
                      "\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    // Added after the canned headers and always computed from the body's size.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    // Trickling writes the head at once, then one body byte per tick. The timer is a child of the
    // socket, so it goes away with it, and the byte offset lives in a shared counter across ticks.
    if (response.trickleMs <= 0 || response.body.isEmpty()) {
        socket->write(head + response.body);
        return;
    }
    socket->write(head);
    auto* trickle = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(trickle, &QTimer::timeout, socket, [socket, trickle, sent, body = response.body] {
        socket->write(body.mid((*sent)++, 1));
        if (*sent >= body.size()) {
            trickle->stop();
            trickle->deleteLater();
        }
    });
    trickle->start(response.trickleMs);
}

// The target is recorded, this server's slots are cut from the socket and its parent is cleared
// before the WebSocket server takes the connection.
void RecordingServer::upgrade(QTcpSocket* socket, const QByteArray& target) {
    webSocketTargets_.append(target);
    socket->disconnect(this);
    socket->setParent(nullptr);
    webSocketServer_->handleConnection(socket);
}

// Each peer becomes a child of the server and is tracked by QPointer. Every text message it sends
// is recorded, signalled, then passed with its peer to the handler, if one is set.
void RecordingServer::onNewWebSocket() {
    while (QWebSocket* peer = webSocketServer_->nextPendingConnection()) {
        peer->setParent(this);
        peers_.append(peer);
        connect(peer, &QWebSocket::textMessageReceived, this, [this, peer](const QString& message) {
            webSocketMessages_.append(message);
            emit webSocketMessageReceived(message);
            if (webSocketHandler_) {
                webSocketHandler_(peer, message);
            }
        });
        connect(peer, &QWebSocket::disconnected, peer, &QObject::deleteLater);
    }
}

} // namespace korvanta::test
