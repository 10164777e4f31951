// The gateway's HTTP server on its own (no database): requests served on several threads at
// once, request heads checked before anything is buffered, replies in request order, a client
// that does not read its replies not read either, connections accepted while the server's own
// thread is busy, WebSocket upgrades handed to the server's own thread, replies sent from files
// as their clients take them, and the connection places shared by all clients.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <vector>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "backend/gateway/http_server.h"
#include "backend/gateway/open_object_files.h"
#include "tests/backend/gateway/off_main_thread.h"
#include "tests/support/event_wait.h"
#include "tests/support/raw_http_reply.h"
#include "tests/support/removed_files.h"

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

// A final masked frame with a short payload (opcode 1: text, 8: close).
QByteArray maskedFrame(quint8 opcode, const QByteArray& payload) {
    const QByteArray mask("\x01\x02\x03\x04", 4);
    QByteArray frame;
    frame += char(0x80 | opcode);
    frame += char(0x80 | payload.size());
    frame += mask;
    for (qsizetype i = 0; i < payload.size(); ++i) frame += char(payload[i] ^ mask[i % 4]);
    return frame;
}

QByteArray maskedText(const QByteArray& text) { return maskedFrame(0x1, text); }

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

// A masked close frame with code 1000.
QByteArray maskedClose() { return maskedFrame(0x8, QByteArray("\x03\xe8", 2)); }

// Reads until the upgrade's answer has arrived; true for 101.
bool upgraded(RawClient& client, QByteArray& in) {
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && !in.contains("\r\n\r\n") && client.socket().state() == QAbstractSocket::ConnectedState) {
        client.socket().waitForReadyRead(20);
        in += client.socket().readAll();
    }
    return in.startsWith("HTTP/1.1 101");
}

// Every way a WebSocket ends gives its connection place back once: the client closing it (with a
// close frame, or by dropping the connection), the server refusing it (as a bad key or protocol
// version is) or closing it later (as a missed heartbeat is), and a frame without a mask. Many
// more of them than one address may hold at once come and go, then that address holds all its
// places again and the count is where it started.
TEST(HttpServer, EveryEndedWebSocketGivesItsPlaceBack) {
    HttpLimits limits = withThreads(3);
    limits.connectionsPerClient = 12;
    limits.maxConnections = 64;
    std::atomic<int> live{0};
    HttpServer server(limits, echo, [&](std::unique_ptr<QWebSocket> owned) {
        QWebSocket* s = owned.release();
        const QString path = s->requestUrl().path();
        if (path == QLatin1String("/refuse")) {
            s->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("refused"));
            s->deleteLater();
            return;
        }
        ++live;
        QObject::connect(s, &QWebSocket::disconnected, s, [s, &live] {
            --live;
            s->deleteLater();
        });
        QObject::connect(s, &QWebSocket::textMessageReceived, s, [s](const QString& text) {
            if (text == QLatin1String("bye")) s->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("timeout"));
            else s->sendTextMessage(text);
        });
    });
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    enum Kind { ClientCloses, ClientDrops, Refused, ServerCloses, Unmasked, Kinds };
    constexpr int kEach = 30;  // of each kind: more than twice the address's places
    const QHostAddress from(QStringLiteral("127.0.9.1"));
    const QList<int> upgrades = offMainThread([port, from] {
        QList<int> ok(Kinds, 0);
        for (int i = 0; i < kEach; ++i) {
            for (int kind = 0; kind < Kinds; ++kind) {
                RawClient c(port, from);
                c.write(upgradeRequest(kind == Refused ? "/refuse?vsn=2.0.0" : "/keep"));
                QByteArray in;
                if (!upgraded(c, in)) continue;
                ++ok[kind];
                switch (kind) {
                case ClientCloses:
                    c.write(maskedClose());
                    c.closedByServer(5000);
                    break;
                case ClientDrops:
                    c.socket().abort();
                    break;
                case Refused:
                    c.closedByServer(5000);
                    break;
                case ServerCloses:
                    c.write(maskedText("bye"));
                    c.closedByServer(5000);
                    break;
                case Unmasked:
                    c.write(QByteArray("\x81\x02hi", 4));
                    c.closedByServer(5000);
                    break;
                }
            }
        }
        return ok;
    });
    EXPECT_EQ(upgrades, QList<int>(Kinds, kEach));
    // The ends run on the server's thread (this one): let them.
    QDeadlineTimer deadline(korvanta::test::kEventWaitMs);
    while (server.connectionCount() != 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_EQ(server.connectionCount(from.toString()), 0);
    EXPECT_EQ(live.load(), 0);
    // The address holds all its places again, with WebSockets as with plain requests.
    const int held = offMainThread([port, from, &limits] {
        std::vector<std::unique_ptr<RawClient>> clients;
        int answered = 0;
        for (int i = 0; i < limits.connectionsPerClient; ++i) {
            auto c = std::make_unique<RawClient>(port, from);
            c->write(upgradeRequest("/keep"));
            QByteArray in;
            if (upgraded(*c, in)) ++answered;
            clients.push_back(std::move(c));
        }
        return answered;
    });
    EXPECT_EQ(held, limits.connectionsPerClient);
    // Those clients have gone: their sockets end here, and the places come back once more.
    deadline = QDeadlineTimer(korvanta::test::kEventWaitMs);
    while ((server.connectionCount() != 0 || live.load() != 0) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_EQ(live.load(), 0);
    // Their deletions, asked for as they ended, run before the server goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
// closed when its first head is late (counted from the accept), and while a crowd of silent
// connections takes every place a newcomer is served, the address holding the most giving up
// its oldest.
TEST(HttpServer, SilentConnectionsHoldBoundedPlacesForAShortTime) {
    constexpr int kSilentDeadlineMs = 5000;
    HttpLimits limits = withThreads(2);
    limits.maxConnections = 12;
    limits.connectionsPerClient = 5;
    // Long enough for the crowd to gather before the first of them are closed, also on a busy
    // machine (the places they hold are what is checked first).
    limits.headDeadlineMs = kSilentDeadlineMs;
    const EchoServer served(limits);
    ASSERT_NE(served.port, 0);
    struct Outcome {
        int openAfterConnect = 0;   // of the six silent connections from one address
        int crowdOpen = 0;          // of the silent connections of two more addresses (every place taken)
        int newcomer = 0;           // a request from a fresh address meanwhile
        bool oneGaveUp = false;     // a silent connection of the address holding most went for it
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
        // Seven more from two addresses take the last places; 127.0.7.1 holds the most.
        for (const auto& [address, count] : {std::pair{"127.0.7.2", 3}, std::pair{"127.0.7.3", 4}}) {
            for (int i = 0; i < count; ++i) {
                crowd.push_back(std::make_unique<RawClient>(port, QHostAddress(QString::fromLatin1(address))));
            }
        }
        o.crowdOpen = openCount(crowd, 100);
        RawClient newcomer(port, QHostAddress(QStringLiteral("127.0.7.9")));
        newcomer.write("GET /hello HTTP/1.1\r\nHost: t\r\n\r\n");
        o.newcomer = newcomer.read().status;
        // The oldest of 127.0.7.1 went; its others stay.
        o.oneGaveUp = one[0]->closedByServer(kEventWaitMs) && !one[1]->closedByServer(0);
        // Each is closed once its head is late: waited for, up to a few times the deadline.
        o.openAfterDeadline = openCount(one, 4 * kSilentDeadlineMs) + openCount(crowd, 4 * kSilentDeadlineMs);
        RawClient late(port, QHostAddress(QStringLiteral("127.0.7.1")));
        late.write("GET /hello HTTP/1.1\r\nHost: t\r\n\r\n");
        o.late = late.read().status;
        return o;
    });
    EXPECT_EQ(outcome.openAfterConnect, 5) << "one address held more than its places";
    EXPECT_EQ(outcome.crowdOpen, 7);
    EXPECT_EQ(outcome.newcomer, 200);
    EXPECT_TRUE(outcome.oneGaveUp) << "the place did not come from the oldest connection of the address holding most";
    EXPECT_EQ(outcome.openAfterDeadline, 0) << "silent connections outlived the head deadline";
    EXPECT_EQ(outcome.late, 200) << "the places of closed connections were not given back";
}

// An IPv6 client counts by its /64 for every per-client limit: its requests carry that as their
// peer, and its connections are counted under it.
TEST(HttpServer, AnIPv6ClientCountsAsItsSlash64) {
    HttpLimits limits = withThreads(1);
    HttpServer server(limits, [](HttpRequest request, ReplyHandle reply) {
        reply.send(HttpReply::json(200, QJsonObject{{QStringLiteral("peer"), request.peer}}));
    }, {});
    const quint16 port = server.listenOn(QHostAddress::LocalHostIPv6, 0);
    if (port == 0) GTEST_SKIP() << "no IPv6 loopback here";
    struct Outcome {
        QString peer;
        int counted = -1;
    };
    const Outcome outcome = offMainThread([&server, port] {
        Outcome o;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHostIPv6, port);
        if (!socket.waitForConnected(5000)) return o;
        QByteArray buffer;
        socket.write("GET /who HTTP/1.1\r\nHost: t\r\n\r\n");
        o.peer = QJsonDocument::fromJson(korvanta::test::readRawHttpReply(socket, buffer, 10000).body)
                     .object().value(QLatin1String("peer")).toString();
        o.counted = server.connectionCount(QStringLiteral("::/64"));
        return o;
    });
    EXPECT_EQ(outcome.peer, QStringLiteral("::/64"));
    EXPECT_EQ(outcome.counted, 1);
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

// Waits (on the calling thread) until done() holds or the event wait ends; answers done().
bool eventually(const std::function<bool()>& done) {
    QDeadlineTimer deadline(korvanta::test::kEventWaitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Connections from `addresses` loopback addresses 127.0.<block>.1.., `each` per address, that
// make one request each and then idle (keep-alive), in order: the first is the oldest.
std::vector<std::unique_ptr<RawClient>> idleCrowd(quint16 port, int block, int addresses, int each, int skip = 0) {
    std::vector<std::unique_ptr<RawClient>> crowd;
    for (int a = 0; a < addresses; ++a) {
        for (int i = 0; i < each; ++i) {
            auto c = std::make_unique<RawClient>(port, QHostAddress(QStringLiteral("127.0.%1.%2").arg(block).arg(a + 1 + skip)));
            c->write("GET /once HTTP/1.1\r\nHost: t\r\n\r\n");
            if (c->read().status != 200) return crowd;  // the caller sees the crowd short
            crowd.push_back(std::move(c));
        }
    }
    return crowd;
}

// Which of the crowd the server has closed.
std::vector<bool> closedOf(std::vector<std::unique_ptr<RawClient>>& crowd) {
    std::vector<bool> closed(crowd.size());
    for (size_t i = 0; i < crowd.size(); ++i) closed[i] = crowd[i]->closedByServer(0);
    return closed;
}

// Requests for /hold wait here for their replies (their connections busy meanwhile) until the
// test answers them; any other request is echoed. Shared by the server's threads and the test's.
class HeldReplies {
public:
    void handle(HttpRequest request, const ReplyHandle& reply) {
        if (request.path != QLatin1String("/hold")) {
            echo(std::move(request), reply);
            return;
        }
        std::lock_guard lock(mutex_);
        held_.push_back(reply);
    }
    HttpServer::Handler handler() {
        return [this](HttpRequest request, ReplyHandle reply) { handle(std::move(request), reply); };
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    // Answers them all (each on its connection's thread), and holds none any more.
    void answerAll() {
        std::lock_guard lock(mutex_);
        for (const ReplyHandle& reply : held_) {
            QMetaObject::invokeMethod(reply.context(), [reply] { reply.send(HttpReply::json(200, {{QStringLiteral("held"), true}})); });
        }
        held_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<ReplyHandle> held_;
};

// A new client from `from` that has sent bytes, kept in clients.
RawClient& sendFrom(std::vector<std::unique_ptr<RawClient>>& clients, quint16 port, const QHostAddress& from,
                    const QByteArray& bytes, int receiveBuffer = 0) {
    clients.push_back(std::make_unique<RawClient>(port, from, receiveBuffer));
    clients.back()->write(bytes);
    return *clients.back();
}

// Keeps each WebSocket (on the server's thread) until it ends, counting the live ones in live.
HttpServer::WebSocketHandler keepCounted(int& live) {
    return [&live](std::unique_ptr<QWebSocket> owned) {
        QWebSocket* s = owned.release();
        ++live;
        QObject::connect(s, &QWebSocket::disconnected, s, [s, &live] {
            --live;
            s->deleteLater();
        });
    };
}

// Every place taken by idle keep-alive connections of addresses holding different amounts:
// each newcomer is served, and the address then holding the most gives up the connection of its
// that has been idle longest, so that the crowd comes down to even shares, oldest first.
TEST(HttpServer, NewcomersTakeTheLongestIdleOfTheAddressHoldingTheMost) {
    HttpLimits limits = withThreads(2);
    limits.maxConnections = 20;
    const EchoServer served(limits);
    ASSERT_NE(served.port, 0);
    const quint16 port = served.port;
    const HttpServer& server = served.server;
    struct Step {
        int newcomer = 0;
        QList<int> held;  // of the three crowd addresses, once the place was given up
    };
    struct Outcome {
        size_t crowd = 0;
        QList<Step> steps;
        std::vector<bool> closed;
    };
    const QStringList addresses = {QStringLiteral("127.0.21.1"), QStringLiteral("127.0.21.2"), QStringLiteral("127.0.21.3")};
    const Outcome outcome = offMainThread([&] {
        Outcome o;
        // 10, 6 and 4: every place.
        std::vector<std::unique_ptr<RawClient>> crowd = idleCrowd(port, 21, 1, 10);
        for (auto& c : idleCrowd(port, 21, 1, 6, 1)) crowd.push_back(std::move(c));
        for (auto& c : idleCrowd(port, 21, 1, 4, 2)) crowd.push_back(std::move(c));
        o.crowd = crowd.size();
        if (o.crowd != 20) return o;
        std::vector<std::unique_ptr<RawClient>> newcomers;
        for (int n = 0; n < 8; ++n) {
            newcomers.push_back(std::make_unique<RawClient>(port, QHostAddress(QStringLiteral("127.0.22.%1").arg(n + 1))));
            newcomers.back()->write("GET /hello HTTP/1.1\r\nHost: t\r\n\r\n");
            Step step;
            step.newcomer = newcomers.back()->read().status;
            // Once the place it took is free, every place is held again.
            eventually([&] { return server.connectionCount() == 20; });
            for (const QString& a : addresses) step.held.append(server.connectionCount(a));
            o.steps.append(step);
        }
        o.closed = closedOf(crowd);
        return o;
    });
    ASSERT_EQ(outcome.crowd, 20u) << "the crowd did not get its places";
    // The first address gives up four (10 to 6), then the two holding six take turns.
    const QList<QList<int>> held = {{9, 6, 4}, {8, 6, 4}, {7, 6, 4}, {6, 6, 4}};
    for (int n = 0; n < outcome.steps.size(); ++n) {
        EXPECT_EQ(outcome.steps[n].newcomer, 200) << "newcomer " << n;
        if (n < held.size()) {
            EXPECT_EQ(outcome.steps[n].held, held[n]) << "newcomer " << n;
        }
        const QList<int>& h = outcome.steps[n].held;
        EXPECT_LE(*std::max_element(h.begin(), h.end()), std::max(6, 10 - n - 1)) << "newcomer " << n;
    }
    // Each address lost its oldest connections: no open connection of an address is older than
    // a closed one of it.
    const std::vector<std::pair<size_t, size_t>> ranges = {{0, 10}, {10, 16}, {16, 20}};
    for (const auto& [from, to] : ranges) {
        bool openSeen = false;
        for (size_t i = from; i < to && i < outcome.closed.size(); ++i) {
            EXPECT_FALSE(openSeen && outcome.closed[i]) << "connection " << i << " went before an older one of its address";
            openSeen = openSeen || !outcome.closed[i];
        }
    }
}

// A crowd of addresses fills every place with idle keep-alive connections: a newcomer is
// served, the address holding the most giving up its oldest idle connection, while the older
// connections of other addresses, one whose request is in the handler and one whose body is
// still coming, are left alone.
TEST(HttpServer, AnIdleCrowdInEveryPlaceLeavesRoomForANewcomer) {
    HttpLimits limits = withThreads(2);
    limits.maxConnections = 40;
    HeldReplies held;
    HttpServer server(limits, held.handler(), {});
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    struct Outcome {
        bool busyStarted = false;
        size_t crowd = 0;
        int newcomer = 0;
        bool mostGaveUpOldest = false;  // the oldest connection of the address holding most went
        int inHandler = 0;     // the request that waited in the handler, once answered
        int bodyFinished = 0;  // the body that was still coming, once sent
        std::vector<bool> closed;
    };
    const Outcome outcome = offMainThread([&] {
        Outcome o;
        RawClient inHandler(port, QHostAddress(QStringLiteral("127.0.23.1")));
        inHandler.write("GET /hold HTTP/1.1\r\nHost: t\r\n\r\n");
        RawClient bodyComing(port, QHostAddress(QStringLiteral("127.0.23.2")));
        bodyComing.write("POST /body HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n" + QByteArray(50, 'b'));
        o.busyStarted = eventually([&] { return held.count() == 1 && server.bodyBytesHeld() == 100; });
        if (!o.busyStarted) return o;
        // 38 more: every place is taken. Six addresses hold five each, the last eight.
        std::vector<std::unique_ptr<RawClient>> crowd = idleCrowd(port, 24, 6, 5);
        for (auto& c : idleCrowd(port, 24, 1, 8, 6)) crowd.push_back(std::move(c));
        o.crowd = crowd.size();
        if (o.crowd != 38) return o;
        RawClient newcomer(port, QHostAddress(QStringLiteral("127.0.23.9")));
        newcomer.write("GET /hello HTTP/1.1\r\nHost: t\r\n\r\n");
        o.newcomer = newcomer.read().status;
        o.mostGaveUpOldest = crowd[30]->closedByServer(kEventWaitMs);
        held.answerAll();
        o.inHandler = inHandler.read().status;
        bodyComing.write(QByteArray(50, 'b'));
        o.bodyFinished = bodyComing.read().status;
        o.closed = closedOf(crowd);
        return o;
    });
    ASSERT_TRUE(outcome.busyStarted);
    ASSERT_EQ(outcome.crowd, 38u) << "the crowd did not get its places";
    EXPECT_EQ(outcome.newcomer, 200) << "a crowd of idle connections locked a newcomer out";
    EXPECT_TRUE(outcome.mostGaveUpOldest) << "the address holding most did not give up its oldest idle connection";
    EXPECT_EQ(outcome.inHandler, 200) << "a connection waiting for its reply was closed";
    EXPECT_EQ(outcome.bodyFinished, 200) << "a connection sending its body was closed";
    EXPECT_EQ(std::count(outcome.closed.begin(), outcome.closed.end(), true), 1) << "more than one place was given up";
}

bool hasRetryAfter(const RawReply& r) {
    for (const auto& [name, value] : r.headers) {
        if (name.toLower() == "retry-after" && value.toInt() > 0) return true;
    }
    return false;
}

// A crowd of addresses holding unfinished bodies fills the whole body budget: a newcomer's small
// body is still taken and answered, the room made by cutting a body of the address holding the
// most (answered 503 with Retry-After, and closed), and nothing else is cut. A body after which
// its address would hold more than any is the one refused. Bodies ending every way (sent whole,
// cut, their clients gone) give every byte back: round after round the same crowd fits again.
TEST(HttpServer, ACrowdHoldingEveryBodyByteLeavesRoomForNewcomers) {
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kBody = 64 * kKiB;
    HttpLimits limits = withThreads(2);
    limits.bodyLimit = kBody;
    limits.bodyBytesPerClient = 4 * kBody;
    limits.bodyBytesTotal = 16 * kBody;
    HttpServer server(limits, echo, {});
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    const QByteArray head = "POST /upload HTTP/1.1\r\nHost: t\r\nContent-Length: " + QByteArray::number(kBody) + "\r\n\r\n";
    // The largest holder has three bodies, six addresses two each and one address one: 16 in all.
    const QString largest = QStringLiteral("127.0.26.1");
    std::vector<QString> crowdOf;
    for (int i = 0; i < 3; ++i) crowdOf.push_back(largest);
    for (int a = 2; a <= 7; ++a) crowdOf.insert(crowdOf.end(), 2, QStringLiteral("127.0.26.%1").arg(a));
    crowdOf.push_back(QStringLiteral("127.0.26.8"));
    constexpr int kRounds = 5;
    struct Round {
        bool filled = false;       // every crowd body counted, with none of them answered
        QList<int> newcomers;      // what the newcomers' small requests were answered
        int tooLarge = 0;          // a body that would make its address hold the most
        int cut = 0;               // crowd bodies answered early: 503 with Retry-After, then closed
        int cutBadly = 0;          // ... answered otherwise, left open, or not the largest holder's
        int toFinish = 0;          // crowd bodies then sent whole ...
        int finished = 0;          // ... and answered 200
        bool givenBack = false;
    };
    const std::vector<Round> rounds = offMainThread([&] {
        std::vector<Round> out;
        for (int r = 0; r < kRounds; ++r) {
            Round round;
            std::vector<std::unique_ptr<RawClient>> crowd;
            for (const QString& from : crowdOf) {
                crowd.push_back(std::make_unique<RawClient>(port, QHostAddress(from)));
                crowd.back()->write(head + QByteArray(kKiB, 'c'));
            }
            round.filled = eventually([&] { return server.bodyBytesHeld() == limits.bodyBytesTotal; });
            for (auto& c : crowd) round.filled = round.filled && c->read(0).status == 0;
            if (!round.filled) return out;
            {
                // One more of the largest holder's, after which it would hold more than anyone:
                // refused from its head.
                RawClient large(port, QHostAddress(largest));
                large.write(head);
                const RawReply refused = large.read(kEventWaitMs);
                round.tooLarge = refused.status == 503 && hasRetryAfter(refused) ? 503 : refused.status;
            }
            for (int n = 0; n < 3; ++n) {
                RawClient newcomer(port, QHostAddress(QStringLiteral("127.0.27.%1").arg(r * 4 + n + 1)));
                newcomer.write("POST /small HTTP/1.1\r\nHost: t\r\nContent-Length: 512\r\n\r\n" + QByteArray(512, 's'));
                round.newcomers.append(newcomer.read(kEventWaitMs).status);
            }
            // The cut body is answered, and given back: the crowd holds one body less.
            std::vector<bool> answered(crowd.size());
            eventually([&] {
                for (size_t i = 0; i < crowd.size(); ++i) {
                    if (answered[i]) continue;
                    const RawReply early = crowd[i]->read(1);
                    if (early.status == 0) continue;
                    answered[i] = true;
                    const bool asTold = early.status == 503 && hasRetryAfter(early) && crowd[i]->closedByServer(kEventWaitMs);
                    (asTold && crowdOf[i] == largest ? round.cut : round.cutBadly) += 1;
                }
                return round.cut + round.cutBadly > 0 && server.bodyBytesHeld() == limits.bodyBytesTotal - kBody;
            });
            // The others are still read: half of them are sent whole, the rest dropped by their clients.
            for (size_t i = 0; i < crowd.size(); ++i) {
                if (answered[i] || i % 2 == 1) continue;
                ++round.toFinish;
                crowd[i]->write(QByteArray(kBody - kKiB, 'c'));
                const RawReply last = crowd[i]->read(kEventWaitMs);
                (last.status == 200 ? round.finished : round.cutBadly) += 1;
            }
            crowd.clear();
            round.givenBack = eventually([&] { return server.bodyBytesHeld() == 0; });
            out.push_back(round);
            if (!round.givenBack) break;
        }
        return out;
    });
    ASSERT_EQ(rounds.size(), size_t(kRounds)) << "the crowd no longer fitted in round " << rounds.size() + 1;
    for (size_t r = 0; r < rounds.size(); ++r) {
        const Round& round = rounds[r];
        EXPECT_TRUE(round.filled) << "round " << r;
        EXPECT_EQ(round.newcomers, (QList<int>{200, 200, 200})) << "round " << r << ": a full budget turned a newcomer away";
        EXPECT_EQ(round.tooLarge, 503) << "round " << r;
        EXPECT_EQ(round.cut, 1) << "round " << r << ": no body of the largest holder made room";
        EXPECT_EQ(round.cutBadly, 0) << "round " << r;
        EXPECT_GE(round.toFinish, 7) << "round " << r;
        EXPECT_EQ(round.finished, round.toFinish) << "round " << r;
        EXPECT_TRUE(round.givenBack) << "round " << r << ": bodies that ended stayed counted";
    }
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

// ---------------------------------------------------------------------------------------------
// Connection places

// How a connection of the client holding the most places gives its place up: the idle ones first
// (longest idle first), then its requests under way (slowest first), then its WebSockets (oldest
// first, with a close frame 1001), then the ones whose replies are under way (oldest first). Each
// newcomer is served meanwhile.
TEST(HttpServer, TheClientHoldingTheMostGivesUpIdleThenSlowThenWebSocketsThenBusy) {
    HttpLimits limits = withThreads(2);
    limits.maxConnections = 9;
    // The requests under way stay until they are chosen.
    limits.headDeadlineMs = 600000;
    limits.requestDeadlineMs = 600000;
    HeldReplies held;
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    HttpServer server(limits, held.handler(), [&](std::unique_ptr<QWebSocket> socket) { sockets.push_back(std::move(socket)); });
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    enum Kind { IdleOld, IdleNew, ReceivingSlow, ReceivingFast, WebSocketOld, WebSocketNew, BusyOld, BusyNew, Kinds };
    struct Outcome {
        bool ready = false;
        QList<int> newcomers;   // their statuses
        QList<int> order;       // the kinds that gave their places up, in turn
        QList<int> closeCodes;  // of the WebSockets among them
    };
    const Outcome outcome = offMainThread([&] {
        Outcome o;
        const QHostAddress most(QStringLiteral("127.0.25.1"));
        std::vector<std::unique_ptr<RawClient>> own;
        for (int i = 0; i < 2; ++i) {
            if (sendFrom(own, port, most, "GET /once HTTP/1.1\r\nHost: t\r\n\r\n").read().status != 200) return o;
        }
        sendFrom(own, port, most, "GET /slow HTTP/1.1\r\nX: ");
        sendFrom(own, port, most, "GET /fast HTTP/1.1\r\nX-Long: " + QByteArray(4000, 'f'));
        for (int i = 0; i < 2; ++i) {
            QByteArray in;
            if (!upgraded(sendFrom(own, port, most, upgradeRequest("/ws")), in)) return o;
        }
        for (int i = 0; i < 2; ++i) {
            sendFrom(own, port, most, "GET /hold HTTP/1.1\r\nHost: t\r\n\r\n");
            eventually([&] { return held.count() == size_t(i + 1); });
        }
        RawClient other(port, QHostAddress(QStringLiteral("127.0.25.2")));
        other.write("GET /once HTTP/1.1\r\nHost: t\r\n\r\n");
        o.ready = other.read().status == 200 && server.connectionCount() == 9;
        if (!o.ready) return o;
        std::vector<bool> ended(Kinds, false);
        std::vector<QByteArray> inbox(Kinds);
        std::vector<std::unique_ptr<RawClient>> newcomers;
        // Seven newcomers: the client holding the most keeps its last busy connection, as it then
        // holds no more than anyone.
        for (int n = 0; n < 7; ++n) {
            newcomers.push_back(std::make_unique<RawClient>(port, QHostAddress(QStringLiteral("127.0.26.%1").arg(n + 1))));
            newcomers.back()->write("GET /hello HTTP/1.1\r\nHost: t\r\n\r\n");
            o.newcomers.append(newcomers.back()->read().status);
            int gone = -1;
            QDeadlineTimer deadline(kEventWaitMs);
            while (gone < 0 && !deadline.hasExpired()) {
                for (int k = 0; k < Kinds && gone < 0; ++k) {
                    if (ended[size_t(k)]) continue;
                    QTcpSocket& s = own[size_t(k)]->socket();
                    s.waitForReadyRead(1);
                    inbox[size_t(k)] += s.readAll();
                    if (s.state() != QAbstractSocket::ConnectedState || inbox[size_t(k)].contains('\x88')) gone = k;
                }
            }
            if (gone < 0) break;
            ended[size_t(gone)] = true;
            o.order.append(gone);
            const QByteArray& in = inbox[size_t(gone)];
            const qsizetype close = in.indexOf('\x88');
            if (close >= 0 && close + 3 < in.size()) {
                o.closeCodes.append((quint8(in[close + 2]) << 8) | quint8(in[close + 3]));
                own[size_t(gone)]->socket().abort();
            }
            // The place is free again before the next newcomer comes.
            eventually([&] { return server.connectionCount() == 9; });
        }
        return o;
    });
    held.answerAll();
    ASSERT_TRUE(outcome.ready) << "the connections of every kind did not get their places";
    EXPECT_EQ(outcome.newcomers, QList<int>(7, 200));
    EXPECT_EQ(outcome.order, (QList<int>{IdleOld, IdleNew, ReceivingSlow, ReceivingFast, WebSocketOld, WebSocketNew, BusyOld}));
    EXPECT_EQ(outcome.closeCodes, (QList<int>{1001, 1001}));
}

// A file in dir far larger than the kernel holds for a client that reads nothing: its path (empty
// when it could not be written).
QString unreadFile(QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("file"));
    QFile f(path);
    constexpr qint64 kBytes = 16 * 1024 * 1024;
    if (!dir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(QByteArray(kBytes, 'f')) != kBytes) return {};
    return path;
}

// A reply whose body is sent from the file at path.
HttpReply fileReply(const QString& path) {
    HttpReply r;
    r.contentType = "application/octet-stream";
    r.file = FileBody::open(path);
    return r;
}

// Each file a reply is sent from holds a descriptor: it counts as a place of its client. A client
// pipelining downloads it does not read holds a connection and up to four files on each of its
// connections; when the places run out it is the one holding the most, and its oldest connection
// goes (with its files) for a newcomer, or when more of its own files would pass the places. The
// counts come back to nothing when the clients go.
TEST(HttpServer, FilesOfRepliesCountAsPlacesOfTheirClient) {
    QTemporaryDir dir;
    const QString path = unreadFile(dir);
    ASSERT_FALSE(path.isEmpty());
    HttpLimits limits = withThreads(2);
    limits.maxConnections = 16;
    HttpServer server(
        limits,
        [&](HttpRequest request, ReplyHandle reply) {
            if (request.path == QLatin1String("/file")) {
                reply.send(fileReply(path));
            } else {
                echo(std::move(request), reply);
            }
        },
        {});
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    const QHostAddress downloader(QStringLiteral("127.0.27.1"));
    struct Outcome {
        bool stalled = false;  // three connections holding four files each
        qint64 places = 0;
        int firstNewcomer = 0;
        int secondNewcomer = 0;
        bool oldestWent = false;  // the downloader's oldest connection, for the second newcomer
        int downloaderAfter = 0;
        bool withinPlaces = false;  // its further downloads kept the places within the budget
        bool cameBack = false;
        qint64 placesAfter = -1;
        int filesAfter = -1;
    };
    const Outcome outcome = offMainThread([&] {
        Outcome o;
        const QByteArray four = QByteArray("GET /file HTTP/1.1\r\nHost: t\r\n\r\n").repeated(4);
        std::vector<std::unique_ptr<RawClient>> downloads;
        for (int i = 0; i < 3; ++i) {
            downloads.push_back(std::make_unique<RawClient>(port, downloader, 16 * 1024));
            downloads.back()->write(four);
        }
        o.stalled = eventually([&] { return server.filesHeld() == 12; });
        o.places = server.placesHeld();
        RawClient first(port, QHostAddress(QStringLiteral("127.0.27.2")));
        first.write("GET /hello HTTP/1.1\r\nHost: t\r\n\r\n");
        o.firstNewcomer = first.read().status;
        RawClient second(port, QHostAddress(QStringLiteral("127.0.27.3")));
        second.write("GET /hello HTTP/1.1\r\nHost: t\r\n\r\n");
        o.secondNewcomer = second.read().status;
        o.oldestWent = downloads[0]->closedByServer(kEventWaitMs) && !downloads[1]->closedByServer(0);
        eventually([&] { return server.connectionCount(downloader.toString()) == 2 && server.filesHeld() == 8; });
        o.downloaderAfter = server.connectionCount(downloader.toString());
        // Two more connections with four downloads each: its own oldest go to keep the places.
        for (int i = 0; i < 2; ++i) {
            downloads.push_back(std::make_unique<RawClient>(port, downloader, 16 * 1024));
            downloads.back()->write(four);
        }
        o.withinPlaces = eventually([&] {
            return server.filesHeld() >= 8 && server.placesHeld() <= limits.maxConnections &&
                   server.connectionCount(downloader.toString()) >= 2;
        });
        downloads.clear();
        o.cameBack = eventually([&] { return server.connectionCount(downloader.toString()) == 0 && server.filesHeld() == 0; });
        first.socket().abort();
        second.socket().abort();
        eventually([&] { return server.placesHeld() == 0; });
        o.placesAfter = server.placesHeld();
        o.filesAfter = server.filesHeld();
        return o;
    });
    ASSERT_TRUE(outcome.stalled) << "the downloads did not hold four files on each connection";
    EXPECT_EQ(outcome.places, 15) << "three connections and their twelve files";
    EXPECT_EQ(outcome.firstNewcomer, 200);
    EXPECT_EQ(outcome.secondNewcomer, 200);
    EXPECT_TRUE(outcome.oldestWent) << "the place did not come from the downloader's oldest connection";
    EXPECT_EQ(outcome.downloaderAfter, 2);
    EXPECT_TRUE(outcome.withinPlaces) << "files past the places were not made room for";
    EXPECT_TRUE(outcome.cameBack);
    EXPECT_EQ(outcome.placesAfter, 0);
    EXPECT_EQ(outcome.filesAfter, 0);
}

// A client connection on a descriptor made beforehand: it needs none of its own when it connects
// (the test below lowers the limit on descriptors of the process the server runs in).
class PremadeClient {
public:
    PremadeClient() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~PremadeClient() { close(); }
    PremadeClient(const PremadeClient&) = delete;
    PremadeClient& operator=(const PremadeClient&) = delete;

    bool connectFrom(const QHostAddress& source, quint16 port) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(source.toIPv4Address());
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
               ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    bool send(const QByteArray& bytes) {
        return ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // The status of the reply that came within timeoutMs; 0 when none did.
    int status(int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!buffer_.contains("\r\n\r\n")) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime()))) <= 0) return 0;
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return 0;
            buffer_.append(chunk, n);
        }
        return buffer_.mid(9, 3).toInt();
    }
    void close() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
    QByteArray buffer_;
};

// The soft limit on open descriptors, put back as it was when this goes.
class DescriptorLimit {
public:
    DescriptorLimit() { ::getrlimit(RLIMIT_NOFILE, &saved_); }
    ~DescriptorLimit() { restore(); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    void restore() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    bool lower(rlim_t soft) {
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        return ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }

private:
    rlimit saved_{};
};

// With more places than descriptors, a crowd whose every address holds fewer connections than it
// may takes every descriptor the server can open. Accepting then waits a moment after each failed
// accept instead of trying again at once, the places come down to what is held and room is made
// from the addresses holding the most: a newcomer is answered, and everything comes back when
// the crowd goes.
TEST(HttpServer, DescriptorsRunningOutPauseAcceptingAndMakeRoomForANewcomer) {
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checks of this build look at an object's memory through a pipe of
    // their own: with no descriptor left they take sound objects for broken ones and stop the
    // program. The test runs in the ThreadSanitizer build (and any plain one).
    GTEST_SKIP() << "needs a build without the undefined-behaviour checks";
#endif
    HttpLimits limits = withThreads(2);
    limits.connectionsPerClient = 100;
    const EchoServer served(limits);
    ASSERT_NE(served.port, 0);
    const quint16 port = served.port;
    const HttpServer& server = served.server;
    constexpr int kAddresses = 3;
    constexpr int kEach = 12;
    // The server may open this many descriptors more: fewer than the crowd's connections.
    constexpr int kServerRoom = 24;
    std::vector<std::unique_ptr<PremadeClient>> crowd;
    for (int i = 0; i < kAddresses * kEach; ++i) crowd.push_back(std::make_unique<PremadeClient>());
    auto newcomer = std::make_unique<PremadeClient>();
    DescriptorLimit limit;
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    ASSERT_TRUE(limit.lower(rlim_t(lowestFree + kServerRoom)));
    struct Outcome {
        bool ranOut = false;
        int newcomer = 0;
        qint64 fullMs = 0;   // from the first failed accept until the newcomer's answer
        int shortages = 0;   // failed accepts meanwhile
        int answered = 0;    // of the crowd
        bool cameBack = false;
        qint64 budgetAfter = 0;
        int again = 0;       // a crowd as large, after the first went, all answered
    };
    const Outcome outcome = offMainThread([&] {
        Outcome o;
        for (size_t i = 0; i < crowd.size(); ++i) {
            crowd[i]->connectFrom(QHostAddress(QStringLiteral("127.0.28.%1").arg(1 + int(i) / kEach)), port);
            crowd[i]->send("GET /once HTTP/1.1\r\nHost: t\r\n\r\n");
        }
        o.ranOut = eventually([&] { return server.acceptShortages() > 0; });
        QElapsedTimer full;
        full.start();
        newcomer->connectFrom(QHostAddress(QStringLiteral("127.0.28.9")), port);
        newcomer->send("GET /hello HTTP/1.1\r\nHost: t\r\n\r\n");
        o.newcomer = newcomer->status(kEventWaitMs);
        o.fullMs = full.elapsed();
        o.shortages = server.acceptShortages();
        for (auto& c : crowd) o.answered += c->status(0) == 200 ? 1 : 0;
        crowd.clear();
        newcomer.reset();
        o.cameBack = eventually([&] { return server.connectionCount() == 0 && server.placesHeld() == 0; });
        o.budgetAfter = server.placeBudget();
        limit.restore();
        std::vector<std::unique_ptr<RawClient>> again;
        for (int i = 0; i < kAddresses * kEach; ++i) {
            again.push_back(std::make_unique<RawClient>(port, QHostAddress(QStringLiteral("127.0.28.%1").arg(1 + i / kEach))));
            again.back()->write("GET /once HTTP/1.1\r\nHost: t\r\n\r\n");
        }
        for (auto& c : again) o.again += c->read().status == 200 ? 1 : 0;
        return o;
    });
    ASSERT_TRUE(outcome.ranOut) << "the crowd never took every descriptor";
    EXPECT_EQ(outcome.newcomer, 200) << "a newcomer was not answered while the descriptors were taken";
    // Each failed accept is followed by a pause: a few of them, not a spin.
    EXPECT_LE(outcome.shortages, 3 + outcome.fullMs / limits.acceptPauseMs) << "accepting spun for want of descriptors";
    EXPECT_GT(outcome.answered, 0);
    EXPECT_TRUE(outcome.cameBack);
    EXPECT_EQ(outcome.budgetAfter, limits.maxConnections) << "the places did not come back once the crowd went";
    EXPECT_EQ(outcome.again, kAddresses * kEach);
}

// Places taken for newcomers from a client holding connections of every kind (idle, a request
// under way, a WebSocket, replies under way, files of unread downloads), and every connection then
// ended by its client, round after round: the counts come back to nothing every time.
TEST(HttpServer, PlacesTakenAndGivenBackRoundAfterRoundComeBackToNothing) {
    QTemporaryDir dir;
    const QString path = unreadFile(dir);
    ASSERT_FALSE(path.isEmpty());
    HttpLimits limits = withThreads(3);
    limits.maxConnections = 12;
    limits.headDeadlineMs = 600000;
    limits.requestDeadlineMs = 600000;
    HeldReplies held;
    int webSockets = 0;
    HttpServer server(
        limits,
        [&](HttpRequest request, ReplyHandle reply) {
            if (request.path == QLatin1String("/file")) {
                reply.send(fileReply(path));
            } else {
                held.handle(std::move(request), reply);
            }
        },
        keepCounted(webSockets));
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    constexpr int kRounds = 25;
    int round = 0;
    for (; round < kRounds; ++round) {
        struct Outcome {
            int served = 0;    // newcomers answered
            bool taken = false;
        };
        const Outcome o = offMainThread([&] {
            Outcome out;
            const QHostAddress most(QStringLiteral("127.0.29.1"));
            std::vector<std::unique_ptr<RawClient>> clients;
            for (int i = 0; i < 2; ++i) sendFrom(clients, port, most, "GET /once HTTP/1.1\r\nHost: t\r\n\r\n").read();
            sendFrom(clients, port, most, "POST /body HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\nabc");
            QByteArray in;
            upgraded(sendFrom(clients, port, most, upgradeRequest("/ws")), in);
            sendFrom(clients, port, most, "GET /hold HTTP/1.1\r\nHost: t\r\n\r\n");
            sendFrom(clients, port, most, QByteArray("GET /file HTTP/1.1\r\nHost: t\r\n\r\n").repeated(4), 16 * 1024);
            out.taken = eventually([&] { return server.placesHeld() >= limits.maxConnections - 2; });
            // Newcomers until the first client has given up most of what it held.
            for (int n = 0; n < 8; ++n) {
                const QHostAddress newcomer(QStringLiteral("127.0.30.%1").arg(n + 1));
                out.served += sendFrom(clients, port, newcomer, "GET /hello HTTP/1.1\r\nHost: t\r\n\r\n").read().status == 200 ? 1 : 0;
            }
            // Every client goes, half of them abruptly.
            for (size_t i = 0; i < clients.size(); ++i) {
                if (i % 2 == 0) clients[i]->socket().abort();
            }
            clients.clear();
            return out;
        });
        held.answerAll();
        EXPECT_TRUE(o.taken) << "round " << round;
        EXPECT_EQ(o.served, 8) << "round " << round;
        QDeadlineTimer deadline(kEventWaitMs);
        while ((server.connectionCount() != 0 || server.placesHeld() != 0 || server.filesHeld() != 0 ||
                server.bodyBytesHeld() != 0 || webSockets != 0) &&
               !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        if (server.connectionCount() != 0 || server.placesHeld() != 0 || server.filesHeld() != 0 ||
            server.bodyBytesHeld() != 0 || webSockets != 0) {
            break;
        }
    }
    EXPECT_EQ(round, kRounds) << "counts were left after a round";
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_EQ(server.placesHeld(), 0);
    EXPECT_EQ(server.filesHeld(), 0);
    EXPECT_EQ(server.bodyBytesHeld(), 0);
    EXPECT_EQ(webSockets, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// WebSockets hold only part of the places. With that part taken, a newcomer's WebSocket takes the
// place of the oldest WebSocket of the client holding the most of them (closed with 1001), a
// client that would then hold the most is answered 503, and plain requests are served meanwhile
// from the places WebSockets may not take. The counts come back to nothing when all have gone.
TEST(HttpServer, WebSocketsHoldPartOfThePlacesAndTheOldestOfTheLargestGoesForANewcomer) {
    HttpLimits limits = withThreads(2);
    limits.maxConnections = 20;
    limits.webSocketPlaces = 6;
    int live = 0;
    HttpServer server(limits, echo, keepCounted(live));
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    // What a client got for its upgrade: 101, or the refusal's status.
    const auto upgrade = [port](std::vector<std::unique_ptr<RawClient>>& into, const char* address) {
        into.push_back(std::make_unique<RawClient>(port, QHostAddress(QString::fromLatin1(address))));
        into.back()->write(upgradeRequest("/ws"));
        QByteArray in;
        if (upgraded(*into.back(), in)) return 101;
        return in.mid(9, 3).toInt();
    };
    // The close code a WebSocket got from the server (waiting for it), 0 when none came.
    const auto closeCodeOf = [](RawClient& c) {
        QByteArray in;
        QDeadlineTimer deadline(kEventWaitMs);
        while (!in.contains('\x88') && !deadline.hasExpired() && c.socket().state() == QAbstractSocket::ConnectedState) {
            c.socket().waitForReadyRead(20);
            in += c.socket().readAll();
        }
        const qsizetype close = in.indexOf('\x88');
        if (close < 0 || close + 3 >= in.size()) return 0;
        c.socket().abort();
        return (quint8(in[close + 2]) << 8) | quint8(in[close + 3]);
    };
    struct Outcome {
        QList<int> crowd;  // the upgrades of A (five) and B (one): every WebSocket place
        int held = 0;
        int second = 0;       // B's second
        int firstGone = 0;    // the close code A's oldest got
        int overShare = 0;    // A asking for one more
        int plain = 0;        // A's plain request meanwhile
        int newcomer = 0;     // C's first
        int secondGone = 0;   // A's next oldest
        bool othersOpen = false;
        int heldAfter = 0;
    };
    const Outcome outcome = offMainThread([&] {
        Outcome o;
        std::vector<std::unique_ptr<RawClient>> a, b, c;
        for (int i = 0; i < 5; ++i) o.crowd.append(upgrade(a, "127.0.31.1"));
        o.crowd.append(upgrade(b, "127.0.31.2"));
        o.held = server.webSocketsHeld();
        o.second = upgrade(b, "127.0.31.2");
        o.firstGone = closeCodeOf(*a[0]);
        o.overShare = upgrade(a, "127.0.31.1");
        RawClient plain(port, QHostAddress(QStringLiteral("127.0.31.1")));
        plain.write("GET /hello HTTP/1.1\r\nHost: t\r\n\r\n");
        o.plain = plain.read().status;
        o.newcomer = upgrade(c, "127.0.31.3");
        o.secondGone = closeCodeOf(*a[1]);
        o.othersOpen = a[2]->socket().state() == QAbstractSocket::ConnectedState &&
                       b[0]->socket().state() == QAbstractSocket::ConnectedState;
        eventually([&] { return server.webSocketsHeld() == 6; });
        o.heldAfter = server.webSocketsHeld();
        return o;
    });
    EXPECT_EQ(outcome.crowd, QList<int>(6, 101));
    EXPECT_EQ(outcome.held, 6);
    EXPECT_EQ(outcome.second, 101) << "a client holding few WebSockets was refused";
    EXPECT_EQ(outcome.firstGone, 1001) << "the oldest WebSocket of the client holding the most did not go";
    EXPECT_EQ(outcome.overShare, 503) << "the client holding the most WebSockets got one more";
    EXPECT_EQ(outcome.plain, 200) << "WebSockets took the places of plain requests";
    EXPECT_EQ(outcome.newcomer, 101);
    EXPECT_EQ(outcome.secondGone, 1001);
    EXPECT_TRUE(outcome.othersOpen) << "more WebSockets went than newcomers came";
    EXPECT_EQ(outcome.heldAfter, 6);
    // All have gone: the counts are back to nothing.
    QDeadlineTimer deadline(kEventWaitMs);
    while ((server.webSocketsHeld() != 0 || server.placesHeld() != 0 || live != 0) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(server.webSocketsHeld(), 0);
    EXPECT_EQ(server.placesHeld(), 0);
    EXPECT_EQ(live, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// After its first seconds a request must keep arriving at a minimum rate: a head or a body sent a
// byte at a time is answered 408 once it falls below it (not at the head's or the request's
// deadline, both far off here), and so is a refused body being read and dropped; heads and
// bodies that keep the rate go on for as long as they need. None is cut before the first
// seconds are over.
TEST(HttpServer, RequestsArrivingTooSlowlyAreCutAfterTheirFirstSeconds) {
    constexpr int kGraceMs = 600;
    HttpLimits limits = withThreads(2);
    limits.headDeadlineMs = 600000;
    limits.requestDeadlineMs = 600000;
    limits.requestRateGraceMs = kGraceMs;
    limits.minRequestBytesPerSecond = 2000;
    limits.bodyLimit = 1024 * 1024;
    HttpServer server(limits, echo, {});
    server.setHeadCheck([](const HttpRequest& request) -> std::optional<HttpReply> {
        if (request.path != QLatin1String("/refused")) return std::nullopt;
        return HttpReply::json(401, {{QStringLiteral("message"), QStringLiteral("no")}});
    });
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    struct Case {
        const char* name;
        QByteArray start;   // sent at once
        QByteArray piece;   // then every 50 ms, `pieces` times (or until the server ends it)
        int pieces;
        int status;         // what the request gets at last
    };
    const QByteArray slowBody = "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 100000\r\n\r\n";
    const QList<Case> cases = {
        {"a head a byte at a time", "GET /slow HTTP/1.1\r\n", "X", 2000, 408},
        {"a body a byte at a time", slowBody, "b", 2000, 408},
        {"a refused body dropped a byte at a time", "POST /refused HTTP/1.1\r\nHost: t\r\nContent-Length: 100000\r\n\r\n", "b", 2000, 401},
        {"a head at the rate, longer than the first seconds", "GET /slow HTTP/1.1\r\n", "X-Padding: " + QByteArray(190, 'p') + "\r\n", 30, 200},
        {"a body at the rate, longer than the first seconds", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 6000\r\n\r\n", QByteArray(200, 'b'), 30, 200},
    };
    struct Outcome {
        int status = 0;
        bool ended = false;   // the server closed the connection
        qint64 lastedMs = 0;  // from the first byte to the answer
    };
    for (const Case& c : cases) {
        const Outcome o = offMainThread([&] {
            Outcome out;
            RawClient client(port, QHostAddress(QStringLiteral("127.0.32.1")));
            QElapsedTimer since;
            since.start();
            client.write(c.start);
            QByteArray in;
            // The client's own pace (a slow client is what this is about), until it has sent all
            // or the server has ended the connection.
            for (int i = 0; i < c.pieces && client.socket().state() == QAbstractSocket::ConnectedState; ++i) {
                client.socket().waitForReadyRead(50);
                in += client.socket().readAll();
                client.socket().write(c.piece + (i + 1 == c.pieces && c.start.startsWith("GET") ? "\r\n" : ""));
                client.socket().flush();
            }
            if (c.status == 200) {
                out.status = client.read(kEventWaitMs).status;
                out.lastedMs = since.elapsed();
                return out;
            }
            in += client.readToEnd(kEventWaitMs);
            out.lastedMs = since.elapsed();
            out.ended = client.socket().state() != QAbstractSocket::ConnectedState;
            out.status = in.startsWith("HTTP/1.1 ") ? in.mid(9, 3).toInt() : 0;
            return out;
        });
        EXPECT_EQ(o.status, c.status) << c.name;
        if (c.status != 200) {
            EXPECT_TRUE(o.ended) << c.name;
            EXPECT_GE(o.lastedMs, kGraceMs) << c.name << ": cut before its first seconds were over";
        } else {
            EXPECT_GT(o.lastedMs, kGraceMs) << c.name << ": did not last past the first seconds";
        }
    }
}

// Freed memory is asked back after a burst of what all connections hold, not after each
// connection that held something: clients one after another that read their large replies slowly
// never make the server ask, a crowd of them leaving replies unread at once and then going does.
TEST(HttpServer, FreedMemoryIsAskedBackAfterABurstOfUnsentRepliesOnly) {
    // More than the kernel's buffers take of a reply to a client that reads nothing (on loopback
    // they take a few MiB).
    constexpr qint64 kReply = 6 * 1024 * 1024;
    HttpLimits limits = withThreads(2);
    // A burst: 8 MiB held at once (more than one reply); over at 2 MiB.
    limits.bodyBytesTotal = 64 * 1024 * 1024;
    const QByteArray big(kReply, 'r');
    HttpServer server(
        limits,
        [&big](HttpRequest, ReplyHandle reply) {
            HttpReply r;
            r.contentType = "application/octet-stream";
            r.body = big;
            reply.send(r);
        },
        {});
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    const QHostAddress slow(QStringLiteral("127.0.29.1"));
    const QHostAddress crowd(QStringLiteral("127.0.29.2"));
    struct Outcome {
        int slowHeld = 0;             // slow readers whose replies waited in the server
        int slowWhole = 0;            // and came whole
        quint64 afterSlow = 99;
        bool crowdHeld = false;       // the crowd's replies held more than the burst mark at once
        bool asked = false;
        quint64 afterCrowd = 0;
    };
    const Outcome o = offMainThread([&] {
        Outcome out;
        for (int i = 0; i < 10; ++i) {
            RawClient reader(port, slow, 16 * 1024);
            reader.write("GET /big HTTP/1.1\r\nHost: t\r\n\r\n");
            out.slowHeld += eventually([&] { return server.unsentBytes(slow.toString()) > 0; }) ? 1 : 0;
            out.slowWhole += reader.read(kEventWaitMs).body == big ? 1 : 0;
        }
        eventually([&] { return server.unsentBytes(slow.toString()) == 0 && server.connectionCount(slow.toString()) == 0; });
        out.afterSlow = server.memoryReturns();
        std::vector<std::unique_ptr<RawClient>> unread;
        for (int i = 0; i < 8; ++i) {
            unread.push_back(std::make_unique<RawClient>(port, crowd, 16 * 1024));
            unread.back()->write("GET /big HTTP/1.1\r\nHost: t\r\n\r\n");
        }
        out.crowdHeld = eventually([&] { return server.unsentBytes(crowd.toString()) >= limits.bodyBytesTotal / 8; });
        unread.clear();
        out.asked = eventually([&] { return server.memoryReturns() > out.afterSlow && server.unsentBytes(crowd.toString()) == 0; });
        out.afterCrowd = server.memoryReturns();
        return out;
    });
    EXPECT_EQ(o.slowHeld, 10) << "the slow readers' replies did not wait in the server (the check proves nothing)";
    EXPECT_EQ(o.slowWhole, 10);
    EXPECT_EQ(o.afterSlow, 0u) << "memory was asked back after steady slow readers";
    EXPECT_TRUE(o.crowdHeld);
    EXPECT_TRUE(o.asked) << "a burst of unsent replies ended without memory asked back";
    EXPECT_LE(o.afterCrowd, 2u);
}

// A download whose file is closed under it (its object replaced past its owner's bound) ends at
// once, though its client reads nothing: the file's disk is let go, the connection closed; a
// download of the new version is sent whole.
TEST(HttpServer, ADownloadWhoseFileIsClosedUnderItEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("object"));
    constexpr qsizetype kFileBytes = 24 * 1024 * 1024;
    const QByteArray before(kFileBytes, 'b'), after(kFileBytes, 'a');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(before), kFileBytes);
    }
    // Any replaced file is past this owner's bound.
    OpenObjectFiles files(0);
    HttpServer server(
        withThreads(2),
        [&](HttpRequest, ReplyHandle reply) {
            HttpReply r;
            r.contentType = "application/octet-stream";
            r.file = files.open(path, QStringLiteral("owner"));
            reply.send(r);
        },
        {});
    const quint16 port = server.listenOn(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    const QHostAddress stalled(QStringLiteral("127.0.28.1"));
    struct Outcome {
        bool streaming = false;
        bool ended = false;
        int removedHeld = -1;
        bool whole = false;
    };
    const Outcome o = offMainThread([&] {
        Outcome out;
        RawClient reader(port, stalled, 16 * 1024);
        reader.write("GET /object HTTP/1.1\r\nHost: t\r\n\r\n");
        out.streaming = eventually([&] { return server.unsentBytes(stalled.toString()) > 0 && files.openCount() == 1; });
        QSaveFile replacement(path);
        if (!replacement.open(QIODevice::WriteOnly) || replacement.write(after) != kFileBytes || !replacement.commit()) return out;
        files.detached(path);
        out.ended = reader.closedByServer(kEventWaitMs);
        out.removedHeld = korvanta::test::removedFilesHeld(dir.path()).count;
        RawClient next(port, QHostAddress(QStringLiteral("127.0.28.2")));
        next.write("GET /object HTTP/1.1\r\nHost: t\r\n\r\n");
        out.whole = next.read(kEventWaitMs).body == after;
        return out;
    });
    EXPECT_TRUE(o.streaming);
    EXPECT_TRUE(o.ended) << "a download whose file was closed went on holding its connection";
    EXPECT_EQ(o.removedHeld, 0) << "the replaced file's disk was still held";
    EXPECT_TRUE(o.whole);
}


}  // namespace
