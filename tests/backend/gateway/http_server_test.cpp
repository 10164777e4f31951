// The gateway's HTTP server on its own (no database): requests served on several threads at
// once, request heads checked before anything is buffered, replies in request order, a client
// that does not read its replies not read either, connections accepted while the server's own
// thread is busy, WebSocket upgrades handed to the server's own thread, and replies sent from files
// as their clients take them.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <vector>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "backend/gateway/http_server.h"
#include "tests/backend/gateway/off_main_thread.h"
#include "tests/support/event_wait.h"
#include "tests/support/raw_http_reply.h"

using namespace korvanta::gateway;

namespace {

using korvanta::test::kEventWaitMs;
using korvanta::test::offMainThread;

using RawReply = korvanta::test::RawHttpReply;

// One blocking client connection (used on the client thread only).
class RawClient {
public:
    // source: the loopback address the client connects from (127.x.y.z stands for another client);
    // receiveBuffer (with a source): the kernel's receive buffer for the connection, so that what
    // the client does not read stays with the server.
    explicit RawClient(quint16 port, const QHostAddress& source = {}, int receiveBuffer = 0) {
        if (!source.isNull()) socket_.bind(source);
        if (receiveBuffer > 0) {
            socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBuffer);
            socket_.setReadBufferSize(receiveBuffer);
        }
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.waitForConnected(5000);
    }
    void write(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.waitForBytesWritten(5000);
    }
    // One reply (head and Content-Length body); status 0 when none came in time.
    RawReply read(int timeoutMs = 10000) { return korvanta::test::readRawHttpReply(socket_, buffer_, timeoutMs); }
    // The head of a reply that has no body (to HEAD); empty when none came in time.
    QByteArray readHead(int timeoutMs = 10000) {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end >= 0) {
                const QByteArray head = buffer_.left(end);
                buffer_.remove(0, end + 4);
                return head;
            }
            if (deadline.hasExpired() || socket_.state() != QAbstractSocket::ConnectedState) return {};
            socket_.waitForReadyRead(20);
            buffer_ += socket_.readAll();
        }
    }
    // Everything until the server closes the connection (what is buffered included).
    QByteArray readToEnd(int timeoutMs) {
        socket_.setReadBufferSize(0);
        closedByServer(timeoutMs);
        buffer_ += socket_.readAll();
        return std::exchange(buffer_, {});
    }
    // Whether the server closed the connection (waiting up to timeoutMs).
    bool closedByServer(int timeoutMs = 5000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (socket_.state() != QAbstractSocket::ConnectedState) return true;
            socket_.waitForReadyRead(20);
            buffer_ += socket_.readAll();
        }
        return socket_.state() != QAbstractSocket::ConnectedState;
    }
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
    QByteArray buffer_;
};

// Answers each request with what it read: method, path, the query item "q", body and thread.
// A request for /slow is answered after the ones behind it.
void echo(HttpRequest request, ReplyHandle reply) {
    const QJsonObject o{{QStringLiteral("method"), QString::fromLatin1(request.method)},
                        {QStringLiteral("path"), request.path},
                        {QStringLiteral("q"), request.queryValue(QStringLiteral("q"))},
                        {QStringLiteral("body"), QString::fromUtf8(request.body)},
                        {QStringLiteral("header"), QString::fromUtf8(request.header("x-test"))}};
    if (request.path == QLatin1String("/slow")) {
        QTimer::singleShot(100, reply.context(), [reply, o] { reply.send(HttpReply::json(200, o)); });
        return;
    }
    reply.send(HttpReply::json(200, o));
}

QJsonObject bodyOf(const RawReply& r) { return QJsonDocument::fromJson(r.body).object(); }

HttpLimits withThreads(int threads) {
    HttpLimits limits;
    limits.threads = threads;
    return limits;
}

// The echo handler served on a free loopback port; port is 0 when the server could not listen.
struct EchoServer {
    explicit EchoServer(const HttpLimits& limits)
        : server(limits, echo, {}), port(server.listenOn(QHostAddress::LocalHost, 0)) {}
    HttpServer server;
    const quint16 port;
};

TEST(HttpServer, SeveralThreadsServeRequestsAtTheSameTime) {
    constexpr int kThreads = 4;
    std::mutex mutex;
    std::condition_variable allInside;
    int inside = 0;
    std::set<QThread*> threads;
    bool together = true;
    HttpLimits limits;
    limits.threads = kThreads;
    // Each request waits in the handler, on its thread, until one request is in it on every thread.
    HttpServer server(
        limits,
        [&](HttpRequest, ReplyHandle reply) {
            {
                std::unique_lock lock(mutex);
                threads.insert(QThread::currentThread());
                ++inside;
                allInside.notify_all();
                if (!allInside.wait_for(lock, std::chrono::seconds(10), [&] { return inside >= kThreads; })) together = false;
            }
            reply.send(HttpReply::json(200, {{QStringLiteral("ok"), true}}));
        },
        {});
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    EXPECT_EQ(server.threadCount(), kThreads);

    const QList<int> statuses = offMainThread([port] {
        // Connections go to the threads in turn: one each.
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < kThreads; ++i) {
            clients.push_back(std::make_unique<RawClient>(port));
            clients.back()->write("GET /x HTTP/1.1\r\nHost: t\r\n\r\n");
        }
        QList<int> out;
        for (auto& c : clients) out.append(c->read(20000).status);
        return out;
    });
    EXPECT_EQ(statuses, QList<int>(kThreads, 200));
    EXPECT_TRUE(together) << "the requests were not all in the handler at once";
    EXPECT_EQ(int(threads.size()), kThreads);
    EXPECT_EQ(threads.count(QThread::currentThread()), 0u) << "a request was served on the accepting thread";
}

TEST(HttpServer, ManyParallelConnectionsAreAllAnswered) {
    const EchoServer served(withThreads(4));
    const quint16 port = served.port;
    ASSERT_NE(port, 0);
    const int answered = offMainThread([port] {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 64; ++i) clients.push_back(std::make_unique<RawClient>(port));
        int ok = 0;
        for (int round = 0; round < 5; ++round) {
            for (size_t i = 0; i < clients.size(); ++i) {
                clients[i]->write("GET /n?q=" + QByteArray::number(int(i) * 10 + round) + " HTTP/1.1\r\nHost: t\r\n\r\n");
            }
            for (size_t i = 0; i < clients.size(); ++i) {
                const RawReply r = clients[i]->read();
                if (r.status == 200 && bodyOf(r).value(QLatin1String("q")).toString() == QString::number(int(i) * 10 + round)) ++ok;
            }
        }
        return ok;
    });
    EXPECT_EQ(answered, 64 * 5);
}

TEST(HttpServer, RequestHeadsAreCheckedBeforeAnythingIsBuffered) {
    HttpLimits limits;
    limits.threads = 2;
    limits.bodyLimit = 1024;
    limits.storageBodyLimit = 4096;
    limits.maxHeaderBytes = 2048;
    limits.headDeadlineMs = 300;
    limits.requestDeadlineMs = 1000;
    const EchoServer served(limits);
    const quint16 port = served.port;
    ASSERT_NE(port, 0);
    struct Case {
        const char* name;
        QByteArray bytes;
        int status;
        bool closes;
    };
    const QList<Case> cases = {
        {"plain request", "GET /a?q=1 HTTP/1.1\r\nHost: t\r\nX-Test: v\r\n\r\n", 200, false},
        {"HTTP/1.0", "GET /a HTTP/1.0\r\n\r\n", 200, false},
        {"blank lines before the request line", "\r\n\r\nGET /a HTTP/1.1\r\n\r\n", 200, false},
        {"body within the limit", "POST /a HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd", 200, false},
        {"storage body over the JSON limit", "POST /storage/x HTTP/1.1\r\nContent-Length: 2000\r\n\r\n" + QByteArray(2000, 'b'), 200,
         false},
        {"head over the limit", "GET /a HTTP/1.1\r\nX-Big: " + QByteArray(4000, 'a') + "\r\n\r\n", 431, true},
        {"head over the limit without an end", "GET /a HTTP/1.1\r\nX-Big: " + QByteArray(4000, 'a'), 431, true},
        {"body far over the limit, not sent", "POST /a HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n", 413, true},
        {"body over the limit, sent", "POST /a HTTP/1.1\r\nContent-Length: 2000\r\n\r\n" + QByteArray(2000, 'b'), 413, true},
        {"body over the limit, never sent", "POST /a HTTP/1.1\r\nContent-Length: 5000000\r\n\r\n", 413, true},
        {"storage body over its limit", "PUT /storage/x HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + QByteArray(5000, 'b'), 413, true},
        {"chunked body", "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n", 411, true},
        {"two different lengths", "POST /a HTTP/1.1\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\nabcd", 400, true},
        {"length that is no number", "POST /a HTTP/1.1\r\nContent-Length: 4x\r\n\r\nabcd", 400, true},
        {"negative length", "POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400, true},
        {"request line of two words", "GET /a\r\nHost: t\r\n\r\n", 400, true},
        {"space inside the target", "GET /a b HTTP/1.1\r\n\r\n", 400, true},
        {"unknown protocol version", "GET /a HTTP/2.0\r\n\r\n", 505, true},
        {"folded header line", "GET /a HTTP/1.1\r\nX-Test: a\r\n b\r\n\r\n", 400, true},
        {"space before the colon", "GET /a HTTP/1.1\r\nHost : t\r\n\r\n", 400, true},
        {"header line without a colon", "GET /a HTTP/1.1\r\nnonsense\r\n\r\n", 400, true},
        {"head that never ends in time", "GET /a HTTP/1.1\r\nHost: t\r\n", 408, true},
    };
    const QList<QPair<int, bool>> results = offMainThread([port, cases] {
        QList<QPair<int, bool>> out;
        for (const Case& c : cases) {
            RawClient client(port);
            client.write(c.bytes);
            const RawReply r = client.read();
            out.append({r.status, c.closes ? client.closedByServer() : client.socket().state() == QAbstractSocket::ConnectedState});
        }
        return out;
    });
    ASSERT_EQ(results.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(results[i].first, cases[i].status) << cases[i].name;
        EXPECT_TRUE(results[i].second) << cases[i].name << (cases[i].closes ? ": left open" : ": closed");
    }
}

TEST(HttpServer, PipelinedAndSplitRequestsAreAnsweredInOrder) {
    const EchoServer served(withThreads(2));
    const quint16 port = served.port;
    ASSERT_NE(port, 0);
    const QList<QJsonObject> replies = offMainThread([port] {
        QList<QJsonObject> out;
        RawClient client(port);
        // Three requests in one write; the first is answered last by the handler.
        client.write(
            "GET /slow?q=1 HTTP/1.1\r\nHost: t\r\n\r\n"
            "POST /b HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\n\r\nxyz"
            "GET /c?q=%D0%BF%2B+x HTTP/1.1\r\nHost: t\r\n\r\n");
        for (int i = 0; i < 3; ++i) out.append(bodyOf(client.read()));
        // One request a byte at a time, its body in a write of its own.
        const QByteArray head = "PUT /d%20e HTTP/1.1\r\nX-Test:  spaced \r\nContent-Length: 5\r\n\r\n";
        for (const char c : head) client.write(QByteArray(1, c));
        client.write("hello");
        out.append(bodyOf(client.read()));
        return out;
    });
    ASSERT_EQ(replies.size(), 4);
    EXPECT_EQ(replies[0].value(QLatin1String("path")).toString(), QStringLiteral("/slow"));
    EXPECT_EQ(replies[1].value(QLatin1String("path")).toString(), QStringLiteral("/b"));
    EXPECT_EQ(replies[1].value(QLatin1String("body")).toString(), QStringLiteral("xyz"));
    EXPECT_EQ(replies[1].value(QLatin1String("method")).toString(), QStringLiteral("POST"));
    EXPECT_EQ(replies[2].value(QLatin1String("path")).toString(), QStringLiteral("/c"));
    EXPECT_EQ(replies[2].value(QLatin1String("q")).toString(), QStringLiteral("п+ x"));
    EXPECT_EQ(replies[3].value(QLatin1String("path")).toString(), QStringLiteral("/d e"));
    EXPECT_EQ(replies[3].value(QLatin1String("method")).toString(), QStringLiteral("PUT"));
    EXPECT_EQ(replies[3].value(QLatin1String("header")).toString(), QStringLiteral("spaced"));
    EXPECT_EQ(replies[3].value(QLatin1String("body")).toString(), QStringLiteral("hello"));
}

TEST(HttpServer, WebSocketUpgradesReachTheServersThread) {
    HttpLimits limits;
    limits.threads = 2;
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    bool onServerThread = true;
    HttpServer server(limits, echo, [&](std::unique_ptr<QWebSocket> socket) {
        onServerThread = onServerThread && QThread::currentThread() == qApp->thread() && socket->thread() == qApp->thread();
        QWebSocket* s = socket.get();
        QObject::connect(s, &QWebSocket::textMessageReceived, s, [s](const QString& text) { s->sendTextMessage(text + u'!'); });
        sockets.push_back(std::move(socket));
    });
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    const QByteArray echoed = offMainThread([port] {
        RawClient client(port);
        // A plain request first: the connection then upgrades on its worker thread.
        client.write("GET /a HTTP/1.1\r\n\r\n");
        if (client.read().status != 200) return QByteArray("no plain reply");
        client.write(
            "GET /ws?x=1 HTTP/1.1\r\nHost: t\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray in;
        QDeadlineTimer deadline(10000);
        while (!in.contains("\r\n\r\n") && !deadline.hasExpired()) {
            client.socket().waitForReadyRead(20);
            in += client.socket().readAll();
        }
        if (!in.startsWith("HTTP/1.1 101")) return "no upgrade: " + in.left(80);
        in.remove(0, in.indexOf("\r\n\r\n") + 4);
        // A masked text frame "hi".
        const QByteArray mask("\x01\x02\x03\x04", 4);
        QByteArray frame("\x81\x82", 2);
        frame += mask;
        frame += char('h' ^ mask[0]);
        frame += char('i' ^ mask[1]);
        client.write(frame);
        while (in.size() < 5 && !deadline.hasExpired()) {
            client.socket().waitForReadyRead(20);
            in += client.socket().readAll();
        }
        return in.mid(2, 3);
    });
    EXPECT_EQ(echoed, QByteArray("hi!"));
    EXPECT_TRUE(onServerThread);
    EXPECT_EQ(sockets.size(), 1u);
}

// The handshake of a WebSocket upgrade to path, and a masked text frame (a short one).
QByteArray upgradeRequest(const QByteArray& path) {
    return "GET " + path +
           " HTTP/1.1\r\nHost: t\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

QByteArray maskedText(const QByteArray& text) {
    const QByteArray mask("\x01\x02\x03\x04", 4);
    QByteArray frame;
    frame += char(0x81);
    frame += char(0x80 | text.size());
    frame += mask;
    for (qsizetype i = 0; i < text.size(); ++i) frame += char(text[i] ^ mask[i % 4]);
    return frame;
}

// Upgrades the server closes at once (as a refused key or protocol version is), others it keeps
// and echoes, from several client threads at once: every connection changes threads while its
// peer may already be gone, and the server keeps serving.
TEST(HttpServer, ManyRefusedAndClosedUpgradesFromSeveralThreads) {
    HttpLimits limits;
    limits.threads = 4;
    int refused = 0, kept = 0;
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    HttpServer server(limits, echo, [&](std::unique_ptr<QWebSocket> socket) {
        QWebSocket* s = socket.release();
        if (s->requestUrl().path() == QLatin1String("/refuse")) {
            ++refused;
            s->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("refused"));
            s->deleteLater();
            return;
        }
        ++kept;
        QObject::connect(s, &QWebSocket::textMessageReceived, s, [s](const QString& text) {
            s->sendTextMessage(text + u'!');
            // The server ends the conversation itself.
            s->close();
        });
        sockets.emplace_back(s);
    });
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    constexpr int kClientThreads = 4;
    constexpr int kRounds = 15;
    const QList<int> echoed = offMainThread([port] {
        std::vector<std::thread> clients;
        std::vector<int> ok(kClientThreads, 0);
        for (int t = 0; t < kClientThreads; ++t) {
            clients.emplace_back([port, t, &ok] {
                for (int i = 0; i < kRounds; ++i) {
                    // Refused right away; the client sometimes goes before the close arrives.
                    RawClient refused(port);
                    refused.write(upgradeRequest("/refuse?vsn=2.0.0") + maskedText("x"));
                    if (i % 2 == 0) refused.closedByServer(2000);
                    // Kept: answers a frame, then closes.
                    RawClient kept(port);
                    kept.write(upgradeRequest("/keep"));
                    QByteArray in;
                    QDeadlineTimer deadline(10000);
                    while (!deadline.hasExpired() && !in.contains("\r\n\r\n")) {
                        kept.socket().waitForReadyRead(20);
                        in += kept.socket().readAll();
                    }
                    if (!in.startsWith("HTTP/1.1 101")) continue;
                    in.remove(0, in.indexOf("\r\n\r\n") + 4);
                    kept.write(maskedText("hi"));
                    while (!deadline.hasExpired() && in.size() < 5) {
                        kept.socket().waitForReadyRead(20);
                        in += kept.socket().readAll();
                    }
                    if (in.mid(2, 3) == "hi!") ++ok[size_t(t)];
                }
            });
        }
        for (auto& c : clients) c.join();
        // After all that a plain request is answered.
        RawClient plain(port);
        plain.write("GET /after HTTP/1.1\r\nHost: t\r\n\r\n");
        const RawReply r = plain.read();
        QList<int> out(ok.begin(), ok.end());
        out.append(r.status);
        return out;
    });
    QList<int> expected(kClientThreads, kRounds);
    expected.append(200);
    EXPECT_EQ(echoed, expected);
    EXPECT_EQ(kept, kClientThreads * kRounds);
    EXPECT_EQ(refused, kClientThreads * kRounds);
}

// A client that pipelines requests for large replies and reads none of them: the connection stops
// reading requests while its replies are unsent, and goes on when the client takes them.
TEST(HttpServer, AClientThatDoesNotReadIsNotReadEither) {
    HttpLimits limits;
    limits.threads = 1;
    limits.maxPipelined = 4;
    limits.maxUnsentBytes = 1024 * 1024;
    constexpr int kRequests = 24;
    constexpr int kBig = 4 * 1024 * 1024;
    const QByteArray big(kBig, 'b');
    std::atomic<int> handled{0};
    HttpServer server(
        limits,
        [&](HttpRequest request, ReplyHandle reply) {
            ++handled;
            HttpReply r;
            r.contentType = "application/octet-stream";
            r.body = request.path == QLatin1String("/big") ? big : QByteArray("small");
            r.addHeader("X-Q", request.queryValue(QStringLiteral("q")).toUtf8());
            reply.send(r);
        },
        {});
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    struct Outcome {
        int handledWhileUnread = 0;
        int inOrder = 0;
        int other = 0;
    };
    const Outcome outcome = offMainThread([port, &handled] {
        Outcome o;
        RawClient greedy(port);
        QByteArray requests;
        for (int i = 0; i < kRequests; ++i) requests += "GET /big?q=" + QByteArray::number(i) + " HTTP/1.1\r\nHost: t\r\n\r\n";
        greedy.write(requests);
        // Another connection on the same (only) thread is answered meanwhile: by then the
        // first has read what it will read until its client takes something.
        RawClient other(port);
        other.write("GET /small HTTP/1.1\r\nHost: t\r\n\r\n");
        o.other = other.read().status;
        o.handledWhileUnread = handled.load();
        for (int i = 0; i < kRequests; ++i) {
            const RawReply r = greedy.read(20000);
            bool numbered = false;
            for (const auto& [name, value] : r.headers) numbered = numbered || (name == "X-Q" && value.toInt() == i);
            if (r.status == 200 && numbered && r.body.size() == kBig) ++o.inOrder;
        }
        return o;
    });
    EXPECT_EQ(outcome.other, 200);
    EXPECT_GE(outcome.handledWhileUnread, 2);  // the first big request and the other client's
    EXPECT_LE(outcome.handledWhileUnread, 2 * limits.maxPipelined) << outcome.handledWhileUnread << " requests were read while their replies piled up";
    EXPECT_EQ(outcome.inOrder, kRequests);
}

// The server's own thread (where WebSockets live) may be busy for a while: connections are still
// accepted and answered.
TEST(HttpServer, ConnectionsAreAcceptedWhileTheServersThreadIsBusy) {
    const EchoServer served(withThreads(2));
    const quint16 port = served.port;
    ASSERT_NE(port, 0);
    int status = 0;
    // This thread runs no event loop until the client is done.
    std::thread client([port, &status] {
        RawClient c(port);
        c.write("GET /busy HTTP/1.1\r\nHost: t\r\n\r\n");
        status = c.read(10000).status;
    });
    client.join();
    EXPECT_EQ(status, 200);
}

// Connections that never send a byte: one address holds at most its share of the places, each is
// closed when its first head is late (counted from the accept), and the last places are kept for
// addresses holding few connections, so a newcomer is served while a crowd holds the rest.
TEST(HttpServer, SilentConnectionsHoldBoundedPlacesForAShortTime) {
    HttpLimits limits = withThreads(2);
    limits.maxConnections = 12;
    limits.connectionsPerClient = 4;
    limits.reservedConnections = 4;
    limits.fewConnections = 2;
    limits.headDeadlineMs = 1500;
    const EchoServer served(limits);
    ASSERT_NE(served.port, 0);
    struct Outcome {
        int openAfterConnect = 0;   // of the six silent connections from one address
        int crowdOpen = 0;          // of the silent connections of two more addresses
        int crowdThirdOpen = 0;     // a third connection of a crowd address, in the kept places
        int newcomer = 0;           // a request from a fresh address while the crowd holds the rest
        int openAfterDeadline = 0;  // silent connections still open after the head deadline
        int late = 0;               // a request after that, from the first address
    };
    const quint16 port = served.port;
    const Outcome outcome = offMainThread([port] {
        Outcome o;
        auto openCount = [](std::vector<std::unique_ptr<RawClient>>& clients, int waitMs) {
            int open = 0;
            for (auto& c : clients) open += c->closedByServer(waitMs) ? 0 : 1;
            return open;
        };
        std::vector<std::unique_ptr<RawClient>> one, crowd;
        for (int i = 0; i < 6; ++i) one.push_back(std::make_unique<RawClient>(port, QHostAddress(QStringLiteral("127.0.7.1"))));
        o.openAfterConnect = openCount(one, 100);
        for (const char* address : {"127.0.7.2", "127.0.7.3"}) {
            for (int i = 0; i < 2; ++i) crowd.push_back(std::make_unique<RawClient>(port, QHostAddress(QString::fromLatin1(address))));
        }
        o.crowdOpen = openCount(crowd, 100);
        // Eight places are taken: the last four go only to addresses holding fewer than two.
        std::vector<std::unique_ptr<RawClient>> third;
        third.push_back(std::make_unique<RawClient>(port, QHostAddress(QStringLiteral("127.0.7.2"))));
        o.crowdThirdOpen = openCount(third, 100);
        RawClient newcomer(port, QHostAddress(QStringLiteral("127.0.7.9")));
        newcomer.write("GET /hello HTTP/1.1\r\nHost: t\r\n\r\n");
        o.newcomer = newcomer.read().status;
        QThread::msleep(2000);
        o.openAfterDeadline = openCount(one, 50) + openCount(crowd, 50);
        RawClient late(port, QHostAddress(QStringLiteral("127.0.7.1")));
        late.write("GET /hello HTTP/1.1\r\nHost: t\r\n\r\n");
        o.late = late.read().status;
        return o;
    });
    EXPECT_EQ(outcome.openAfterConnect, 4) << "one address held more than its places";
    EXPECT_EQ(outcome.crowdOpen, 4);
    EXPECT_EQ(outcome.crowdThirdOpen, 0) << "a crowd address took a kept place";
    EXPECT_EQ(outcome.newcomer, 200);
    EXPECT_EQ(outcome.openAfterDeadline, 0) << "silent connections outlived the head deadline";
    EXPECT_EQ(outcome.late, 200) << "the places of closed connections were not given back";
}

// A request with a body is judged from its head: one the head check refuses is answered before
// its body is sent, and bodies one address holds at once are bounded (the next is refused at
// once) while another address's body is still read.
TEST(HttpServer, BodiesAreJudgedAndCountedBeforeTheyAreRead) {
    HttpLimits limits = withThreads(2);
    limits.bodyLimit = 64 * 1024;
    limits.bodyBytesPerClient = 100 * 1024;
    HttpServer server(limits, echo, {});
    server.setHeadCheck([](const HttpRequest& request) -> std::optional<HttpReply> {
        if (request.header("apikey") == "good") return std::nullopt;
        return HttpReply::json(401, {{QStringLiteral("message"), QStringLiteral("Invalid API key")}});
    });
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    struct Outcome {
        int refusedKey = 0;     // a bad key with its body still to come
        int secondBody = 0;     // a second 60 KiB body of the same address while the first is unsent
        int otherAddress = 0;   // the same body from another address, sent whole
        int firstFinished = 0;  // the first body once it is sent
    };
    const Outcome outcome = offMainThread([port] {
        Outcome o;
        const QByteArray head = "POST /upload HTTP/1.1\r\nHost: t\r\nContent-Length: 61440\r\n";
        RawClient badKey(port, QHostAddress(QStringLiteral("127.0.8.1")));
        badKey.write(head + "apikey: bad\r\n\r\n");
        o.refusedKey = badKey.read(3000).status;
        RawClient first(port, QHostAddress(QStringLiteral("127.0.8.1")));
        first.write(head + "apikey: good\r\n\r\n" + QByteArray(1024, 'a'));
        QThread::msleep(200);
        RawClient second(port, QHostAddress(QStringLiteral("127.0.8.1")));
        second.write(head + "apikey: good\r\n\r\n");
        o.secondBody = second.read(3000).status;
        RawClient other(port, QHostAddress(QStringLiteral("127.0.8.2")));
        other.write(head + "apikey: good\r\n\r\n" + QByteArray(61440, 'b'));
        o.otherAddress = other.read(3000).status;
        first.write(QByteArray(61440 - 1024, 'a'));
        o.firstFinished = first.read(3000).status;
        return o;
    });
    EXPECT_EQ(outcome.refusedKey, 401) << "the head check waited for the body";
    EXPECT_EQ(outcome.secondBody, 429) << "one address held more bodies than its share";
    EXPECT_EQ(outcome.otherAddress, 200);
    EXPECT_EQ(outcome.firstFinished, 200);
}

// Descriptors of this process open on path.
int openDescriptorsOf(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    int open = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) == target) ++open;
    }
    return open;
}

// Waits (polling, up to the event wait) until done() holds; answers whether it did.
template <class F>
bool eventually(F done) {
    QDeadlineTimer deadline(kEventWaitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

QString headerOf(const RawReply& r, const QByteArray& name) {
    for (const auto& [n, v] : r.headers) {
        if (n.toLower() == name) return QString::fromLatin1(v);
    }
    return {};
}

// Replies whose body is a file, tens of MiB: clients that ask for it twice and read nothing hold
// about one piece each of the server's memory (not the files), a client that reads gets the exact
// bytes in request order among other replies (a HEAD gets the head alone), clients going away
// give back every counted byte and open file, and a file that shrinks under its reply ends the
// connection rather than sending less than its length under it.
TEST(HttpServer, FileRepliesGoOutAsTheirClientsTakeThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr qsizetype kFileBytes = 24 * 1024 * 1024;
    QByteArray content(kFileBytes, Qt::Uninitialized);
    QRandomGenerator(52).fillRange(reinterpret_cast<quint32*>(content.data()), kFileBytes / 4);
    const QString bigPath = dir.filePath(QStringLiteral("big"));
    const QString shrinkingPath = dir.filePath(QStringLiteral("shrinking"));
    for (const QString& path : {bigPath, shrinkingPath}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(content), kFileBytes);
    }
    HttpLimits limits = withThreads(2);
    std::atomic<int> handled{0};
    HttpServer server(
        limits,
        [&](HttpRequest request, ReplyHandle reply) {
            HttpReply r;
            r.contentType = "application/octet-stream";
            r.addHeader("X-Q", request.queryValue(QStringLiteral("q")).toUtf8());
            if (request.path == QLatin1String("/file")) {
                r.file = FileBody::open(bigPath);
            } else if (request.path == QLatin1String("/shrinking")) {
                r.file = FileBody::open(shrinkingPath);
            } else {
                r.body = "small";
            }
            reply.send(r);
            ++handled;
        },
        {});
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);

    constexpr int kIdle = 3;
    const QHostAddress crowd(QStringLiteral("127.0.9.1"));
    const QHostAddress shrinker(QStringLiteral("127.0.9.3"));
    struct Outcome {
        bool stalled = false;          // the idle clients' requests answered and their sockets full
        qint64 heldForIdle = 0;        // the most the server held for them meanwhile
        QList<QString> order;          // X-Q of the reading client's replies
        int exact = 0;                 // its file replies with exactly the file's bytes
        QString small;                 // its in-memory reply between them
        QByteArray headOfHead;         // the head answering its HEAD
        bool idleGone = false;         // the idle clients' connections ended on the server
        qint64 heldAfterIdle = -1;     // then: what the server still counts for them
        int openAfterIdle = -1;        // and the files it still holds open
        bool shrinkingStalled = false;
        qint64 shrinkingReceived = 0;  // body bytes of the shrinking file that came
        bool shrinkingPrefix = false;  // and were the file's own
        bool shrinkingGone = false;    // the connection ended, counted nothing and held no file
    };
    const Outcome o = offMainThread([&] {
        Outcome out;
        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < kIdle; ++i) {
            idle.push_back(std::make_unique<RawClient>(port, crowd, 16 * 1024));
            idle.back()->write("GET /file?q=a HTTP/1.1\r\nHost: t\r\n\r\nGET /file?q=b HTTP/1.1\r\nHost: t\r\n\r\n");
        }
        out.stalled = eventually([&] {
            out.heldForIdle = qMax(out.heldForIdle, server.unsentBytes(crowd.toString()));
            return handled.load() == 2 * kIdle && server.unsentBytes(crowd.toString()) > 0;
        });
        out.heldForIdle = qMax(out.heldForIdle, server.unsentBytes(crowd.toString()));

        // Meanwhile another client reads its replies whole.
        RawClient reader(port, QHostAddress(QStringLiteral("127.0.9.2")));
        reader.write(
            "GET /file?q=0 HTTP/1.1\r\nHost: t\r\n\r\nGET /small?q=1 HTTP/1.1\r\nHost: t\r\n\r\n"
            "HEAD /file?q=2 HTTP/1.1\r\nHost: t\r\n\r\nGET /file?q=3 HTTP/1.1\r\nHost: t\r\n\r\n");
        const RawReply first = reader.read(kEventWaitMs);
        const RawReply small = reader.read(kEventWaitMs);
        out.headOfHead = reader.readHead(kEventWaitMs);
        const RawReply last = reader.read(kEventWaitMs);
        for (const RawReply* r : {&first, &small, &last}) out.order.append(headerOf(*r, "x-q"));
        for (const RawReply* r : {&first, &last}) out.exact += r->status == 200 && r->body == content ? 1 : 0;
        out.small = QString::fromLatin1(small.body);

        idle.clear();
        out.idleGone = eventually([&] {
            return server.connectionCount(crowd.toString()) == 0 && server.unsentBytes(crowd.toString()) == 0 &&
                   openDescriptorsOf(bigPath) == 0;
        });
        out.heldAfterIdle = server.unsentBytes(crowd.toString());
        out.openAfterIdle = openDescriptorsOf(bigPath);

        RawClient shrinking(port, shrinker, 16 * 1024);
        shrinking.write("GET /shrinking?q=s HTTP/1.1\r\nHost: t\r\n\r\n");
        out.shrinkingStalled = eventually([&] { return server.unsentBytes(shrinker.toString()) > 0; });
        QFile::resize(shrinkingPath, 0);
        const QByteArray got = shrinking.readToEnd(kEventWaitMs);
        const qsizetype bodyStart = got.indexOf("\r\n\r\n") + 4;
        if (bodyStart >= 4) {
            out.shrinkingReceived = got.size() - bodyStart;
            out.shrinkingPrefix = got.sliced(bodyStart) == content.first(out.shrinkingReceived);
        }
        out.shrinkingGone = eventually([&] {
            return server.connectionCount(shrinker.toString()) == 0 && server.unsentBytes(shrinker.toString()) == 0 &&
                   openDescriptorsOf(shrinkingPath) == 0;
        });
        return out;
    });
    EXPECT_TRUE(o.stalled) << "the idle clients' replies never filled their sockets";
    EXPECT_LE(o.heldForIdle, kIdle * (limits.filePieceBytes + 1024))
        << "the server held " << o.heldForIdle << " bytes for " << kIdle << " clients that read nothing";
    EXPECT_EQ(o.order, (QList<QString>{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(o.exact, 2);
    EXPECT_EQ(o.small, QStringLiteral("small"));
    EXPECT_TRUE(o.headOfHead.contains("X-Q: 2")) << o.headOfHead.constData();
    EXPECT_TRUE(o.headOfHead.contains("Content-Length: " + QByteArray::number(kFileBytes))) << o.headOfHead.constData();
    EXPECT_TRUE(o.idleGone);
    EXPECT_EQ(o.heldAfterIdle, 0);
    EXPECT_EQ(o.openAfterIdle, 0);
    EXPECT_TRUE(o.shrinkingStalled);
    EXPECT_LT(o.shrinkingReceived, kFileBytes) << "a reply went on past its file's end";
    EXPECT_TRUE(o.shrinkingPrefix) << "bytes that are not the file's came under its length";
    EXPECT_TRUE(o.shrinkingGone);
}

}  // namespace
