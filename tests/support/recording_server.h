// RecordingServer: an in-process HTTP/1.1 and WebSocket server on 127.0.0.1 for exact wire
// tests. It records every HTTP request (method, raw target, headers, body) and answers from a
// queue of canned responses or a handler; on the same port it accepts WebSocket upgrades,
// records every text message and lets the test send messages or drop connections.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

#include "tests/support/event_wait.h"

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace korvanta::test {

class RecordingServer;

// Holds back the answers given to it until the test opens it, so a test orders what the client
// sees explicitly instead of through delays. A gate that is never opened answers what it holds
// with 504 after its ceiling (counted from the first request it holds), so a test whose client
// waits in vain fails instead of hanging.
class ResponseGate : public QObject {
    Q_OBJECT

public:
    explicit ResponseGate(int ceilingMs = 10000, QObject* parent = nullptr);

    // Answers everything held, and from now on answers at once.
    void open();
    bool isOpen() const { return open_; }
    // The ceiling passed while closed.
    bool hasExpired() const { return expired_; }
    // Held requests whose connection the client still keeps open.
    int openHeldConnections() const;
    // Held answers written to a client, and held answers nobody was left to receive.
    int delivered() const { return delivered_; }
    int dropped() const { return dropped_; }

signals:
    void released(bool opened);

private:
    friend class RecordingServer;
    void hold(QTcpSocket* socket);

    int ceilingMs_;
    bool open_ = false;
    bool expired_ = false;
    bool ceilingStarted_ = false;
    int delivered_ = 0;
    int dropped_ = 0;
    QList<QPointer<QTcpSocket>> held_;
};

struct RecordedRequest {
    QByteArray method;
    // The request target exactly as sent: path and, after '?', the raw query.
    QByteArray target;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray path() const;
    // The raw (still percent-encoded) query, without '?'.
    QByteArray rawQuery() const;
    // The first header of that name (case-insensitive), or an empty array.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

struct CannedResponse {
    int status = 200;
    QByteArray reason; // empty: a standard phrase
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Close the connection without answering (a network failure for the client).
    bool dropConnection = false;
    // Wait this long before answering.
    int delayMs = 0;
    // When set and closed, the answer waits until the gate opens.
    QPointer<ResponseGate> gate;
    // When positive, the body goes out one byte at a time, this far apart (a server that keeps
    // the transfer alive without ever finishing it in time).
    int trickleMs = 0;

    static CannedResponse json(int status, const QByteArray& body);
    static CannedResponse empty(int status);
    static CannedResponse text(int status, const QByteArray& body,
                               const QByteArray& contentType = "text/plain");
    static CannedResponse drop();
};

class RecordingServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<CannedResponse(const RecordedRequest&)>;
    using WebSocketHandler = std::function<void(QWebSocket* peer, const QString& message)>;

    explicit RecordingServer(QObject* parent = nullptr);
    ~RecordingServer() override;

    // Listens on 127.0.0.1 and a free port; false when that fails.
    bool listen();
    quint16 port() const;
    // http://127.0.0.1:<port>
    QUrl baseUrl() const;

    // Canned answers in order; when the queue is empty the handler answers, else 404.
    void enqueue(CannedResponse response);
    void setHandler(Handler handler);

    const QList<RecordedRequest>& requests() const { return requests_; }
    QList<RecordedRequest> takeRequests();
    // Runs the event loop until `count` requests have arrived in total (false on timeout).
    bool waitForRequests(qsizetype count, int timeoutMs = korvanta::test::kEventWaitMs);

    // WebSocket side.
    void setWebSocketHandler(WebSocketHandler handler);
    QList<QWebSocket*> peers() const;
    // The request target of each accepted upgrade, in order.
    const QList<QByteArray>& webSocketTargets() const { return webSocketTargets_; }
    const QList<QString>& webSocketMessages() const { return webSocketMessages_; }
    int webSocketConnectionCount() const { return webSocketTargets_.size(); }
    // Sends a text message to every open peer.
    void sendToAll(const QString& message);
    // Aborts every open WebSocket connection (the client sees the socket drop).
    void dropWebSockets();
    // Runs the event loop until a message satisfying the predicate has arrived since
    // `fromIndex` (answers its index, or -1 on timeout).
    qsizetype waitForMessage(const std::function<bool(const QString&)>& predicate,
                             qsizetype fromIndex = 0, int timeoutMs = korvanta::test::kEventWaitMs);

signals:
    void requestReceived(const korvanta::test::RecordedRequest& request);
    void webSocketMessageReceived(const QString& message);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const CannedResponse& response);
    void holdUntilOpen(QTcpSocket* socket, CannedResponse response);
    void upgrade(QTcpSocket* socket, const QByteArray& target);
    void onNewWebSocket();

    QTcpServer* server_;
    QWebSocketServer* webSocketServer_;
    QList<CannedResponse> queue_;
    Handler handler_;
    WebSocketHandler webSocketHandler_;
    QList<RecordedRequest> requests_;
    QList<QByteArray> webSocketTargets_;
    QList<QString> webSocketMessages_;
    QList<QPointer<QWebSocket>> peers_;
};

} // namespace korvanta::test
