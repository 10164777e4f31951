// The awaiters: each resumes exactly once, from the event loop, also when its sender dies, and
// never after its coroutine was destroyed.
#include "test_emitter.h"

#include "platform/async/network_reply.h"
#include "platform/async/signal_awaiter.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/async/wait_for.h"
#include "platform/async/websocket_message.h"
#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace korvanta::platform::async {
namespace {

using testing::Emitter;

// Pumps the event loop until `condition` holds or `maxMs` has passed, whichever comes first, and
// returns silently either way, so every caller checks the condition again with an EXPECT
// afterwards. Each pass blocks for at most 20 ms waiting for events, so a limit of 30 ms gives
// roughly two passes.
void spinUntil(const std::function<bool()>& condition, int maxMs = korvanta::test::kEventWaitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < maxMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

// Placed as a local in a coroutine, it bumps `*destroyed` when that coroutine's frame is
// destroyed; copying is deleted so each Tracker counts exactly once.
struct Tracker {
    explicit Tracker(int* destroyed) : destroyed(destroyed) {}
    Tracker(const Tracker&) = delete;
    ~Tracker() { ++*destroyed; }
    int* destroyed;
};

// ---- signals -------------------------------------------------------------------------------

struct SignalProbe {
    // Incremented only after the awaited value has been stored, so tests read `number` or `pair`
    // only once this is nonzero.
    int resumed = 0;
    // Tests seed this with a value first, so an empty optional after the resume proves the awaiter
    // answered nothing rather than leaving the field untouched.
    std::optional<int> number;
    std::optional<std::tuple<QString, int>> pair;
    bool nothing = false;
};

// Awaits one emission of `number` with no timeout and stores whatever the awaiter answers, value
// or nothing.
Task<void> awaitNumber(Emitter* emitter, SignalProbe* probe) {
    probe->number = co_await qSignal(emitter, &Emitter::number);
    ++probe->resumed;
}

// Like awaitNumber but with a timeout, after which the awaiter answers an empty optional.
Task<void> awaitNumberWithTimeout(Emitter* emitter, SignalProbe* probe,
                                  std::chrono::milliseconds timeout) {
    probe->number = co_await qSignal(emitter, &Emitter::number, timeout);
    ++probe->resumed;
}

// A two-argument signal answers a tuple of its arguments; a signal without arguments answers an
// optional whose has_value only tells whether it fired.
Task<void> awaitShapes(Emitter* emitter, SignalProbe* probe) {
    probe->pair = co_await qSignal(emitter, &Emitter::pair);
    probe->nothing = (co_await qSignal(emitter, &Emitter::nothing)).has_value();
    ++probe->resumed;
}

TEST(SignalAwaiterTest, ResumesOnceFromTheEventLoopWithTheFirstEmission) {
    Emitter emitter;
    SignalProbe probe;
    TaskScope scope;
    // The task runs up to its co_await inside launch and stays suspended there; the emissions
    // below only queue its resume.
    scope.launch(awaitNumber(&emitter, &probe));
    emit emitter.number(1);
    emit emitter.number(2); // a second emission before the resume is ignored
    EXPECT_EQ(probe.resumed, 0) << "must not resume inside the emitter's signal";
    // The resume is delivered here, from the event loop, with the value of the first emission
    // only.
    spinUntil([&] { return probe.resumed > 0; });
    EXPECT_EQ(probe.resumed, 1);
    EXPECT_EQ(probe.number, 1);
    emit emitter.number(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.resumed, 1);
    // Zero shows the scope releases a root as soon as it finishes.
    EXPECT_EQ(scope.activeCount(), 0u);
}

TEST(SignalAwaiterTest, SeveralArgumentsAndNone) {
    Emitter emitter;
    SignalProbe probe;
    TaskScope scope;
    scope.launch(awaitShapes(&emitter, &probe));
    emit emitter.pair(QStringLiteral("a"), 5);
    // The second await is reached only after this resume, so `nothing` is emitted once the task
    // already waits for it.
    spinUntil([&] { return probe.pair.has_value(); });
    ASSERT_TRUE(probe.pair.has_value());
    EXPECT_EQ(std::get<0>(*probe.pair), QStringLiteral("a"));
    EXPECT_EQ(std::get<1>(*probe.pair), 5);
    emit emitter.nothing();
    spinUntil([&] { return probe.resumed > 0; });
    EXPECT_TRUE(probe.nothing);
}

TEST(SignalAwaiterTest, TimeoutAndNullSenderAnswerNothing) {
    Emitter emitter;
    SignalProbe probe;
    probe.number = 99;
    TaskScope scope;
    // With no emission at all, only the 10 ms timeout can end this wait.
    scope.launch(awaitNumberWithTimeout(&emitter, &probe, 10ms));
    spinUntil([&] { return probe.resumed > 0; });
    EXPECT_EQ(probe.resumed, 1);
    EXPECT_FALSE(probe.number.has_value());
    // The awaiter has already answered, so this emission must find nothing connected.
    emit emitter.number(4); // after the timeout: ignored, no second resume
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.resumed, 1);

    SignalProbe nullProbe;
    nullProbe.number = 1;
    // A null sender answers nothing at once: the counters are checked right after launch, with no
    // event-loop turn in between.
    scope.launch(awaitNumber(nullptr, &nullProbe));
    EXPECT_EQ(nullProbe.resumed, 1);
    EXPECT_FALSE(nullProbe.number.has_value());
}

TEST(SignalAwaiterTest, SenderDestroyedWhileAwaitedResumesWithNothing) {
    auto* emitter = new Emitter;
    SignalProbe probe;
    probe.number = 5;
    TaskScope scope;
    // The one-hour timeout guarantees only the sender's destruction can end the wait.
    scope.launch(awaitNumberWithTimeout(emitter, &probe, 1h));
    delete emitter;
    // Destroying the sender does not resume the task synchronously; the empty answer arrives
    // through the event loop.
    EXPECT_EQ(probe.resumed, 0);
    spinUntil([&] { return probe.resumed > 0; });
    EXPECT_EQ(probe.resumed, 1);
    EXPECT_FALSE(probe.number.has_value());
}

Task<void> awaitThenDeleteSender(Emitter* emitter, int* destroyed, bool* done) {
    // Destroyed when the frame finishes, so `destroyed` reaching 1 shows the frame ran to its end
    // and was released.
    Tracker tracker(destroyed);
    co_await qSignal(emitter, &Emitter::number);
    delete emitter; // safe: we were resumed from the event loop, not inside its emission
    *done = true;
}

TEST(SignalAwaiterTest, ResumedCodeMayDestroyTheEmitter) {
    auto* emitter = new Emitter;
    int destroyed = 0;
    bool done = false;
    TaskScope scope;
    scope.launch(awaitThenDeleteSender(emitter, &destroyed, &done));
    emit emitter->number(1);
    // The task deletes the emitter itself; `done` turns true only if the code after that deletion
    // ran.
    spinUntil([&] { return done; });
    EXPECT_TRUE(done);
    EXPECT_EQ(destroyed, 1);
}

// The child holds the actual signal awaiter; its Tracker and the parent's together make the count
// of 2 expected below.
Task<void> childAwaitsSignal(Emitter* emitter, int* destroyed, int* resumed) {
    Tracker tracker(destroyed);
    co_await qSignal(emitter, &Emitter::number);
    ++*resumed;
}

Task<void> parentAwaitsChild(Emitter* emitter, int* destroyed, int* resumed) {
    Tracker tracker(destroyed);
    co_await childAwaitsSignal(emitter, destroyed, resumed);
    ++*resumed;
}

TEST(SignalAwaiterTest, OwnerDestroyedWhileAChildAwaitsGetsNoCallback) {
    Emitter emitter;
    int destroyed = 0;
    int resumed = 0;
    {
        // Held through a unique_ptr only to end its life at the inner brace while the emitter
        // lives on.
        auto scope = std::make_unique<TaskScope>();
        scope->launch(parentAwaitsChild(&emitter, &destroyed, &resumed));
        // The emission has queued a resume; the owner dies before it is delivered.
        emit emitter.number(1);
    }
    // Both frames, parent and child, were destroyed with the scope, even though a resume was
    // already queued for the child.
    EXPECT_EQ(destroyed, 2);
    emit emitter.number(2);
    // The condition never holds, so this spins the full 30 ms, giving any stray queued resume its
    // chance to arrive.
    spinUntil([] { return false; }, 30);
    // Neither the queued resume from the first emission nor the later emission reached a destroyed
    // frame.
    EXPECT_EQ(resumed, 0);
}

// ---- network replies -----------------------------------------------------------------------

// A local HTTP server: answers every request with `answer`, or never answers when it is empty.
class LocalServer {
public:
    // Every chunk of request bytes is answered with `answer_` and the connection closed; with an
    // empty answer the socket stays open and the request hangs, which the abort and manager tests
    // rely on.
    explicit LocalServer(QByteArray answer) : answer_(std::move(answer)) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // Drains every pending connection, since one newConnection signal may stand for
            // several.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] {
                    ++disconnections;
                });
                // Counts each readyRead, so a request arriving in pieces counts more than once;
                // tests only ask whether it is above zero.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    ++requestsRead;
                    if (!answer_.isEmpty()) {
                        socket->write(answer_);
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/path").arg(server_.serverPort()));
    }
    int connections = 0;
    int disconnections = 0;
    // Tests wait on this to know the request left the manager's queue and reached the socket.
    int requestsRead = 0;  // reads of request bytes

private:
    QTcpServer server_;
    QByteArray answer_;
};

// A 201 answer with a custom header and a 5-byte body, so status, header and body are each checked
// against a value different from a default.
const QByteArray kHello = "HTTP/1.1 201 Created\r\nContent-Type: text/plain\r\nX-Request-Id: "
                          "r1\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";

// Forwards the body limit to awaitReply; the tests pass -1 for ordinary fetches and 10 to provoke
// the refusal.
Task<NetworkResult> fetch(QNetworkAccessManager* manager, QUrl url, qint64 limit) {
    co_return co_await awaitReply(manager->get(QNetworkRequest(url)), limit);
}

TEST(NetworkReplyTest, AnswersStatusBodyAndHeaders) {
    LocalServer server(kHello);
    QNetworkAccessManager manager;
    const NetworkResult result = waitFor(fetch(&manager, server.url(), -1), 10s);
    EXPECT_TRUE(result.ok()) << result.errorText.toStdString();
    EXPECT_EQ(result.status, 201);
    EXPECT_EQ(result.body, "hello");
    // Looked up in lower case while the server sent `X-Request-Id`, so the test expects header
    // lookup to ignore case.
    EXPECT_EQ(result.header("x-request-id"), "r1");
}

TEST(NetworkReplyTest, ErrorStatusAndConnectionRefusedAreValues) {
    LocalServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnope");
    QNetworkAccessManager manager;
    // An HTTP error status is an ordinary result: ok() is false but status and body are kept.
    const NetworkResult notFound = waitFor(fetch(&manager, server.url(), -1), 10s);
    EXPECT_FALSE(notFound.ok());
    EXPECT_EQ(notFound.status, 404);
    EXPECT_EQ(notFound.body, "nope");

    // Listening and then closing yields a local port on which nothing listens, so the connect is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    const NetworkResult refused = waitFor(fetch(&manager, url, -1), 10s);
    EXPECT_FALSE(refused.ok());
    // Status 0 marks that no HTTP answer arrived at all, unlike the 404 above.
    EXPECT_EQ(refused.status, 0);
    EXPECT_FALSE(refused.errorText.isEmpty());
}

// Calls awaitReply with no limit, so only the default applies.
Task<NetworkResult> awaitGivenReply(QNetworkReply* reply) {
    co_return co_await awaitReply(reply);
}

TEST(NetworkReplyTest, AReplyFinishedBeforeTheAwaitIsReadAtOnce) {
    LocalServer server(kHello);
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(server.url()));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The reply is already finished before any awaiter exists, so the awaiter cannot rely on the
    // finished signal arriving later.
    ASSERT_TRUE(finished.wait(10000));
    QPointer<QNetworkReply> watch(reply);
    // A one-second bound is enough because no network wait remains.
    const NetworkResult result = waitFor(awaitGivenReply(reply), 1s);
    EXPECT_EQ(result.body, "hello");
    // Flushes deferred deletions so a reply released with deleteLater is actually gone before the
    // QPointer check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull()) << "the awaiter owns and deletes the reply";
}

Task<void> fetchAndMark(QNetworkAccessManager* manager, QUrl url, bool* resumed) {
    // `resumed` is set only if awaitReply ever returns to this frame.
    co_await awaitReply(manager->get(QNetworkRequest(url)));
    *resumed = true;
}

TEST(NetworkReplyTest, DestroyingTheTaskAbortsTheRequest) {
    LocalServer server({}); // accepts, never answers
    QNetworkAccessManager manager;
    bool resumed = false;
    {
        TaskScope scope;
        scope.launch(fetchAndMark(&manager, server.url(), &resumed));
        // Until the request is on the wire it may still wait in the manager's queue, and an
        // abort then leaves the already opened connection idle for reuse.
        spinUntil([&] { return server.requestsRead > 0; });
        // Exactly one connection, so the single disconnection below belongs to this request.
        ASSERT_EQ(server.connections, 1);
    }
    // Leaving the block destroyed the scope and with it the suspended task, which is what must
    // close the connection.
    spinUntil([&] { return server.disconnections > 0; });
    EXPECT_EQ(server.disconnections, 1) << "the aborted request closes its connection";
    EXPECT_FALSE(resumed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No reply object is left under the manager once deferred deletions ran.
    EXPECT_TRUE(manager.findChildren<QNetworkReply*>().isEmpty());
}

TEST(NetworkReplyTest, ABodyBeyondTheLimitIsRefused) {
    // Content-Length 100 against a limit of 10 in the fetch below.
    LocalServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n" +
                       QByteArray(100, 'x'));
    QNetworkAccessManager manager;
    const NetworkResult result = waitFor(fetch(&manager, server.url(), 10), 10s);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.body.isEmpty());
    // The refusal is reported as OperationCanceledError with an empty body, not as a truncated
    // body.
    EXPECT_EQ(result.error, QNetworkReply::OperationCanceledError);
}

TEST(NetworkReplyTest, ReplyDestroyedByItsManagerResumesAsGone) {
    LocalServer server({});
    auto* manager = new QNetworkAccessManager;
    std::optional<NetworkResult> result;
    TaskScope scope;
    // The reply is created outside the task and handed in, so its owner, the manager, can destroy
    // it behind the awaiter's back.
    QNetworkReply* reply = manager->get(QNetworkRequest(server.url()));
    // Arguments go in as parameters, not captures: a coroutine copies parameters into its frame,
    // while a lambda's captures would die with the temporary lambda at the end of this statement.
    scope.launch([](QNetworkReply* r, std::optional<NetworkResult>* out) -> Task<void> {
        out->emplace(co_await awaitReply(r));
    }(reply, &result));
    // Waits for the connection so the reply is in flight when its manager is deleted.
    spinUntil([&] { return server.connections > 0; });
    delete manager; // deletes its replies
    spinUntil([&] { return result.has_value(); });
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(result->status, 0);
}

// A server that announces a body and then sends it one byte at a time, 20 ms apart: every byte
// restarts Qt's transfer timeout, so only the overall deadline ends the wait.
class TricklingServer {
public:
    // Each request gets a header promising 100000 bytes, then one byte every 20 ms; at that rate
    // the full body would take about 2000 s. The timer is a child of the socket, so it stops when
    // the socket is destroyed.
    TricklingServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { ++disconnections; });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
                    auto* drip = new QTimer(socket);
                    QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
                    drip->start(20);
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort())); }
    int disconnections = 0;

private:
    QTcpServer server_;
};

Task<NetworkResult> fetchWithDeadline(QNetworkAccessManager* manager, QUrl url, std::chrono::milliseconds deadline) {
    QNetworkRequest request(url);
    // A 1000 ms transfer timeout that every trickled byte restarts, so only the 300 ms deadline
    // passed to awaitReply can end the wait.
    request.setTransferTimeout(1000);
    co_return co_await awaitReply(manager->get(request), -1, deadline);
}

TEST(NetworkReplyTest, ATricklingReplyEndsAtItsDeadline) {
    TricklingServer server;
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    const NetworkResult result = waitFor(fetchWithDeadline(&manager, server.url(), 300ms), 30s);
    // 20000 ms is far below the roughly 2000 s the whole body would need.
    EXPECT_LT(clock.elapsed(), 20000) << "ended by the deadline, not by the 100000 bytes";
    EXPECT_EQ(result.error, QNetworkReply::TimeoutError);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.body.isEmpty());
    EXPECT_FALSE(result.errorText.isEmpty());
    spinUntil([&] { return server.disconnections > 0; });
    EXPECT_EQ(server.disconnections, 1) << "the request is aborted";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(manager.findChildren<QNetworkReply*>().isEmpty());
}

// ---- WebSocket messages --------------------------------------------------------------------

class LocalWebSocketServer {
public:
    // Keeps only the most recent incoming connection in `peer`, which the tests use to send
    // messages and to close the connection.
    LocalWebSocketServer() : server_(QStringLiteral("test"), QWebSocketServer::NonSecureMode) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] {
            peer = server_.nextPendingConnection();
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort()));
    }
    QWebSocket* peer = nullptr;

private:
    QWebSocketServer server_;
};

// Records every event, and after the first one that is neither Text nor Binary (a disconnect,
// timeout or loss of the socket) records it too and returns.
Task<void> readEvents(QWebSocket* socket, QList<WebSocketEvent>* events,
                      std::chrono::milliseconds timeout) {
    for (;;) {
        WebSocketEvent event = co_await nextMessage(socket, timeout);
        const auto kind = event.kind;
        events->append(std::move(event));
        if (kind != WebSocketEvent::Kind::Text && kind != WebSocketEvent::Kind::Binary) {
            co_return;
        }
    }
}

TEST(WebSocketMessageTest, MessagesThenDisconnect) {
    LocalWebSocketServer server;
    QWebSocket client;
    client.open(server.url());
    spinUntil([&] { return server.peer && client.state() == QAbstractSocket::ConnectedState; });
    ASSERT_NE(server.peer, nullptr);

    QList<WebSocketEvent> events;
    TaskScope scope;
    // Each message below is sent only after the previous event arrived, so the recorded order
    // checks delivery order.
    scope.launch(readEvents(&client, &events, 10s));
    server.peer->sendTextMessage(QStringLiteral("привет"));
    spinUntil([&] { return !events.isEmpty(); });
    server.peer->sendBinaryMessage(QByteArray("\x01\x02", 2));
    spinUntil([&] { return events.size() >= 2; });
    server.peer->close();
    // The reader returns after the Disconnected event, which empties the scope.
    spinUntil([&] { return scope.activeCount() == 0; });

    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].kind, WebSocketEvent::Kind::Text);
    EXPECT_EQ(events[0].text, QStringLiteral("привет"));
    EXPECT_EQ(events[1].kind, WebSocketEvent::Kind::Binary);
    EXPECT_EQ(events[1].data, QByteArray("\x01\x02", 2));
    EXPECT_EQ(events[2].kind, WebSocketEvent::Kind::Disconnected);
    server.peer->deleteLater();
}

TEST(WebSocketMessageTest, TimeoutGoneAndUnconnected) {
    LocalWebSocketServer server;
    // Heap-allocated so the test can delete it while a reader awaits it.
    auto* client = new QWebSocket;
    client->open(server.url());
    spinUntil([&] { return client->state() == QAbstractSocket::ConnectedState; });

    QList<WebSocketEvent> events;
    TaskScope scope;
    // The server sends nothing, so the 10 ms timeout produces a TimedOut event and the reader
    // returns.
    scope.launch(readEvents(client, &events, 10ms));
    spinUntil([&] { return scope.activeCount() == 0; });
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].kind, WebSocketEvent::Kind::TimedOut);

    scope.launch(readEvents(client, &events, 10s));
    delete client;
    spinUntil([&] { return scope.activeCount() == 0; });
    ASSERT_EQ(events.size(), 2);
    // A connected socket announces its own closing while it is destroyed.
    EXPECT_TRUE(events[1].kind == WebSocketEvent::Kind::Gone ||
                events[1].kind == WebSocketEvent::Kind::Disconnected);

    QWebSocket never;
    scope.launch(readEvents(&never, &events, 10s));
    // Checked right after launch with no event-loop turn: a socket that was never opened answers
    // Disconnected at once.
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[2].kind, WebSocketEvent::Kind::Disconnected);
    if (server.peer) {
        server.peer->deleteLater();
    }
}

} // namespace
} // namespace korvanta::platform::async
