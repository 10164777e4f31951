// The HTTP side of the gateway. One thread accepts connections and hands each to one of several
// event-loop threads (round robin); a connection then lives on its thread: its requests are read,
// routed and answered there, and the replies (built wherever the work ran) are written there, in
// request order. Each request head is parsed once, by the connection itself, straight from the
// socket's buffer: oversize or unframed bodies and oversize heads are refused before they are read
// into memory, a head or body sent too slowly is cut off, and idle connections are closed.
// A connection reads its next request only while few of its replies are unsent (a client that
// pipelines requests and never reads holds a bounded amount of memory); a reply whose body is a
// file is sent a piece at a time, the next piece read only when the socket has sent the last. WebSocket upgrades leave
// as a bare descriptor, with any bytes already read, for the thread that owns the server (the
// realtime hub's), which builds a socket of its own around it: no socket object ever changes
// threads. Connections are accepted on a thread of their own, so a busy owner thread never
// delays a new connection.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "backend/gateway/fair_share.h"
#include "backend/gateway/http_types.h"
#include "backend/gateway/memory_return.h"

class QTcpServer;
class QTcpSocket;
class QThread;
class QWebSocket;
class QWebSocketServer;

namespace korvanta::gateway {

struct HttpLimits {
    qint64 bodyLimit = 1024 * 1024;
    qint64 storageBodyLimit = 10 * 1024 * 1024;
    int maxHeaderBytes = 32 * 1024;
    int idleTimeoutMs = 120000;
    // A request's head must arrive within headDeadlineMs of its first byte (a new connection's
    // first head: of the accept, so a client that connects and sends nothing holds no place
    // for long), and head and body within requestDeadlineMs (a client sending a byte now and
    // then must not hold a connection).
    int headDeadlineMs = 10000;
    int requestDeadlineMs = 60000;
    // Open connections over all threads, and of one client address. The last reservedConnections
    // places go only to addresses holding fewer than fewConnections, so that a crowd of addresses
    // filling the rest still leaves room for a newcomer.
    int maxConnections = 4096;
    int connectionsPerClient = 256;
    int reservedConnections = 1024;
    int fewConnections = 8;
    // While the kept places are in use, connections idle (no request under way, nothing unsent)
    // for idleUnderPressureMs are closed, oldest first, until the kept places are free again: a
    // crowd of idle keep-alive connections must not be what takes them. When nearly every place
    // is taken, the oldest idle for minIdleBeforeCloseMs go as well (one that has not sent its
    // first request only after idleUnderPressureMs).
    int idleUnderPressureMs = 5000;
    int minIdleBeforeCloseMs = 250;
    // Event-loop threads reading and answering requests.
    int threads = 1;
    // A connection starts no further request while this many of its requests await their
    // replies, or while more than maxUnsentBytes of its replies wait to be sent; it reads on
    // when the client has taken them.
    int maxPipelined = 4;
    qint64 maxUnsentBytes = 1024 * 1024;
    // What the connections of one client address hold together: the bodies they are reading or
    // have read and not yet answered (a body past this is refused from its head, 429), and their
    // replies the client has not taken (past this its connections read no further requests; past
    // twice this a connection that is not reading is cut off).
    qint64 bodyBytesPerClient = 64 * 1024 * 1024;
    qint64 unsentBytesPerClient = 32 * 1024 * 1024;
    // The bodies of all addresses together. When a body would take them past this, room is made
    // by cutting the stalest body still being read of the address holding the most (answered 503
    // with Retry-After); a body after which its address would hold more than any other is the one
    // refused, from its head. A crowd of addresses then holds about this / crowd each, and a
    // newcomer's small request always gets in.
    qint64 bodyBytesTotal = 512 * 1024 * 1024;
    // Bytes a connection holds of what the client sent and it has not read yet (more stay in
    // the kernel, so a client sending without reading is slowed by TCP itself).
    qint64 readBufferBytes = 64 * 1024;
    // A body sent from a file is read in pieces of this size: a download that its client does
    // not take holds at most one piece, whatever the file's size.
    qint64 filePieceBytes = 32 * 1024;
};

class ConnectionLedger;

// One request body's count in the ledger, from its head until its request is answered, refused or
// cut off, or its connection goes: given back when this is reset or destroyed (on the thread of
// the connection that holds it), once, whichever way the body ends.
class BodyClaim {
public:
    BodyClaim() = default;
    BodyClaim(BodyClaim&& other) noexcept : ledger_(std::move(other.ledger_)), id_(std::exchange(other.id_, 0)) {}
    BodyClaim& operator=(BodyClaim&& other) noexcept;
    BodyClaim(const BodyClaim&) = delete;
    BodyClaim& operator=(const BodyClaim&) = delete;
    ~BodyClaim() { reset(); }

    explicit operator bool() const { return id_ != 0; }
    quint64 id() const { return id_; }
    // bytes more of the body have been read: it is fresher (see ConnectionLedger::admitBody).
    void progress(qint64 bytes);
    // The body has been read whole: its request is answered from here on, and it is not cut.
    void finishReading();
    void reset();

private:
    friend class ConnectionLedger;
    BodyClaim(std::shared_ptr<ConnectionLedger> ledger, quint64 id) : ledger_(std::move(ledger)), id_(id) {}

    std::shared_ptr<ConnectionLedger> ledger_;
    quint64 id_ = 0;
};

// One connection's place in the ledger. Taken when the connection is admitted and given back when
// this is destroyed, on whichever thread that happens; it moves with the connection (an upgraded
// connection's descriptor carries it to the thread its WebSocket lives on). Nothing else gives a
// place back, so each is given back exactly once, whatever way its connection ends and whatever
// signals the objects around it are disconnected from.
class ConnectionPlace {
public:
    ConnectionPlace() = default;
    ConnectionPlace(ConnectionPlace&& other) noexcept = default;
    ConnectionPlace& operator=(ConnectionPlace&& other) noexcept;
    ConnectionPlace(const ConnectionPlace&) = delete;
    ConnectionPlace& operator=(const ConnectionPlace&) = delete;
    ~ConnectionPlace() { giveBack(); }

    // False for a connection that was refused (or a place that moved on).
    explicit operator bool() const { return ledger_ != nullptr; }
    const QString& peer() const { return peer_; }

private:
    friend class ConnectionLedger;
    ConnectionPlace(std::shared_ptr<ConnectionLedger> ledger, QString peer)
        : ledger_(std::move(ledger)), peer_(std::move(peer)) {}
    void giveBack();

    std::shared_ptr<ConnectionLedger> ledger_;
    QString peer_;
};

// The connections of each client address (and what they hold), shared by the accepting thread,
// the event-loop threads and the thread the WebSockets live on.
class ConnectionLedger : public std::enable_shared_from_this<ConnectionLedger> {
public:
    explicit ConnectionLedger(const HttpLimits& limits);
    // A new connection from peer: its place, or an empty one when its address (or the server) is
    // at its limit.
    ConnectionPlace admit(const QString& peer);
    int total() const;
    int of(const QString& peer) const;
    enum class BodyAdmission { Counted, AddressFull, ServerFull };
    // Asked, on the thread of whoever needed the room and outside the ledger's lock, to end the
    // request whose body has this id to make room for another's (503 with Retry-After, on the
    // body's own thread; its claim then goes as any other).
    using BodyCut = std::function<void(quint64 id)>;
    // A body of bytes from peer, judged from its head: counted into `claim`, or refused because its
    // address would hold more than bodyBytesPerClient (AddressFull), or because all bodies together
    // would pass bodyBytesTotal and the room cannot be taken from an address holding at least as
    // much as peer then would (ServerFull). Room is taken the FairShare way: from the address
    // holding the most, by cutting its body that has made the least progress lately (of equals,
    // the oldest); bodies read whole, whose requests are being answered, end by themselves and
    // are never cut.
    BodyAdmission admitBody(const QString& peer, qint64 bytes, BodyCut cut, BodyClaim* claim);
    // Whether the body is still counted. On its holder's thread that also says its holder is
    // alive (it gives the count back there, at the latest as it goes).
    bool holdsBody(quint64 id) const;
    // The bodies all addresses hold, and one address (those being cut included).
    qint64 bodiesTotal() const;
    qint64 bodiesOf(const QString& peer) const;
    // Times a burst of the memory held for clients (bodies and unsent replies over all
    // connections) has ended and the freed memory was asked back.
    quint64 memoryReturns() const;
    // Replies of peer's connections waiting for their client.
    void addUnsent(const QString& peer, qint64 delta);
    qint64 unsentOf(const QString& peer) const;

private:
    friend class ConnectionPlace;
    struct Held {
        int connections = 0;
        qint64 bodies = 0;
        qint64 unsent = 0;
        bool empty() const { return connections <= 0 && bodies <= 0 && unsent <= 0; }
    };
    friend class BodyClaim;
    // One body counted.
    struct Body {
        QString peer;
        qint64 bytes = 0;
        // How fresh the body is: the smaller, the less it has progressed lately (see bodyProgress).
        qint64 freshUntilMs = 0;
        // Still being read (else its request is being answered).
        bool reading = true;
        // Chosen to make room: being cut.
        bool leaving = false;
        BodyCut cut;
    };
    void dropIfEmpty(QHash<QString, Held>::iterator it);
    void release(const QString& peer);
    void bodyProgress(quint64 id, qint64 bytes);
    void bodyRead(quint64 id);
    void releaseBody(quint64 id);
    // The body of peer to cut first: being read, not already leaving, the least fresh.
    std::optional<quint64> stalestBodyOf(const QString& peer) const;
    // Tells the burst watch what is held now: true when the freed memory is to be given back.
    bool burstEnded();

    const HttpLimits limits_;
    mutable QMutex mutex_;
    int total_ = 0;
    QHash<QString, Held> held_;
    // Bodies by id, their ids by address, and the share of the body budget each address holds.
    QHash<quint64, Body> bodies_;
    QHash<QString, QSet<quint64>> bodyIds_;
    FairShare<QString> bodyShare_;
    quint64 lastBodyId_ = 0;
    QElapsedTimer clock_;
    // Replies waiting for their clients over all addresses.
    qint64 unsentTotal_ = 0;
    MemoryBurst burst_;
    quint64 memoryReturns_ = 0;
};

class HttpWorker;

// One client connection, on its worker's thread: parses requests off the socket and writes the
// replies in arrival order.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    // headCheck (may be empty): asked about each request with a body before the body is read.
    using HeadCheck = std::function<std::optional<HttpReply>(const HttpRequest&)>;
    // place: the connection's place in the ledger, held until the socket goes or the connection
    // leaves as a WebSocket (the place goes with it).
    HttpConnection(QTcpSocket* socket, HttpWorker* worker, const HttpLimits& limits, ConnectionPlace place);

    // Each request takes the next slot in arrival order; replies are written in slot order.
    quint64 reserveSlot() { return nextSlot_++; }
    // bytes: the whole reply, or its head when file holds the body.
    void deliver(quint64 slot, QByteArray bytes, bool close, std::shared_ptr<const FileBody> file = {});
    // Runs onGone (on this thread) if the client goes away before the slot's reply arrives.
    void onAbandoned(quint64 slot, std::function<void()> onGone);
    ~HttpConnection() override;
    // Ends the connection when the file whose body it is sending was closed under it (its bytes
    // can no longer be sent).
    void endIfFileClosed();

    // How long the connection has waited for its client's next request, with no request under
    // way, nothing unread and nothing unsent (nullopt while it is busy); fresh: its client has
    // sent nothing yet (the time runs from the accept).
    struct Idle {
        qint64 nsecs = 0;
        bool fresh = false;
    };
    std::optional<Idle> idle() const;

private:
    enum class State { Header, Body, Rejected, Closing, Upgraded };
    void onReadyRead();
    void process();
    // Reads one complete head; answers false when the request was refused or handed over.
    bool acceptHead(const QByteArray& head, qint64 headBytes, qint64 available);
    void dispatch();
    void reject(int status, const QByteArray& code, const QString& message);
    void reject(HttpReply reply);
    // Tells the ledger how much of this connection's replies waits for the client.
    void syncUnsent();
    void finishRejection();
    void handOver();
    void maybeTransfer();
    void transfer();
    void checkIdle();
    void onBytesWritten();
    // Whether another request may be read: few enough are unanswered and unsent.
    bool canStartRequest() const;
    qint64 unsentBytes() const;
    void scheduleResume();
    void requestBegins();
    void requestEnds();
    void onDeadline();
    // How the ledger asks this connection to cut its body (from any thread).
    ConnectionLedger::BodyCut bodyCut();
    // The ledger chose the body being read to make room for another: its request is answered 503
    // and the connection closed (unless the body has been read whole meanwhile).
    void cutBody(quint64 id);
    // Writes what is ready in slot order: whole replies, and a file's body while the socket
    // takes it.
    void sendReady();
    // sendReady() again on the event loop's next turn (once, however often asked).
    void sendOnNextTurn();
    // The reply in slot nextWrite_ is out: answers false when it closed the connection.
    bool replyWritten(bool close);
    void writeOut(QByteArrayView data);
    // The client went away: the work still running for it is told.
    void abandonPending();

    QTcpSocket* socket_;
    HttpWorker* worker_;
    HttpLimits limits_;
    QString peer_;
    ConnectionPlace place_;
    State state_ = State::Header;
    // Bytes of the socket's buffer already searched for the end of the head.
    qint64 scanned_ = 0;
    HttpRequest request_;
    bool requestHead_ = false;
    bool requestClose_ = false;
    qint64 bodyRemaining_ = 0;
    qint64 drainRemaining_ = 0;
    quint64 rejectionSlot_ = 0;
    QByteArray rejectionReply_;
    // The refusal went out; the rest of its body is read and dropped before the connection closes.
    bool draining_ = false;
    quint64 nextSlot_ = 0;
    quint64 nextWrite_ = 0;
    struct Outgoing {
        QByteArray bytes;
        std::shared_ptr<const FileBody> file;
        bool close = false;
    };
    QMap<quint64, Outgoing> pending_;
    qint64 pendingBytes_ = 0;
    // The reply of slot nextWrite_ while its file's body goes out: its next byte, and whether
    // the connection closes after it.
    std::shared_ptr<const FileBody> streamed_;
    qint64 streamedOffset_ = 0;
    bool streamedClose_ = false;
    bool sendQueued_ = false;
    // Unsent bytes as the ledger knows them; the bodies counted there, the one being read and one
    // for each request read and not yet answered (by its slot).
    qint64 reportedUnsent_ = 0;
    BodyClaim readingBody_;
    std::map<quint64, BodyClaim> heldBodies_;
    // Reading stopped until the client takes its replies.
    bool paused_ = false;
    bool resumeQueued_ = false;
    bool transferQueued_ = false;
    QTimer idleTimer_;
    QElapsedTimer lastActivity_;
    QTimer deadline_;
    QElapsedTimer requestStarted_;
    bool inRequest_ = false;
    // Nothing has arrived yet: the head deadline runs from the accept.
    bool fresh_ = true;
    std::vector<std::pair<quint64, std::function<void()>>> abandonWatchers_;
};

// Where a service sends its reply; copies share one "sent" flag so a reply is written once.
// send() must be called on context()'s thread (the connection's): work done elsewhere delivers
// its result through a queued call on context().
class ReplyHandle {
public:
    ReplyHandle() = default;
    ReplyHandle(HttpConnection* connection, QObject* context, quint64 slot, bool head, bool close)
        : connection_(connection), context_(context), slot_(slot), head_(head), close_(close),
          sent_(std::make_shared<bool>(false)) {}
    void send(const HttpReply& reply) const;
    bool connected() const { return !connection_.isNull(); }
    // On context()'s thread: runs onGone there if the client goes away before the reply is sent
    // (at once when it has gone already).
    void onAbandoned(std::function<void()> onGone) const;
    // Lives on the connection's thread for as long as the server: the context for results.
    QObject* context() const { return context_; }

private:
    QPointer<HttpConnection> connection_;
    QObject* context_ = nullptr;
    quint64 slot_ = 0;
    bool head_ = false;
    bool close_ = false;
    std::shared_ptr<bool> sent_;
};

class HttpServer;

// The connections of one event-loop thread (the object lives on that thread).
class HttpWorker : public QObject {
    Q_OBJECT
public:
    HttpWorker(HttpServer* server, const HttpLimits& limits, std::shared_ptr<ConnectionLedger> ledger);

    // On this worker's thread: takes over an accepted socket and its place in the ledger.
    void adopt(qintptr descriptor, ConnectionPlace place);
    // On this worker's thread: closes every connection (before the thread ends).
    void closeAll();

    void handle(HttpRequest request, const ReplyHandle& reply);
    // A request with a body, before the body is read: a reply refuses it.
    std::optional<HttpReply> checkHead(const HttpRequest& request) const;
    // A connection asking for a WebSocket: its descriptor (the socket object stays here and
    // is gone), its place and the bytes already read from it go to the server's thread.
    void handOver(qintptr descriptor, ConnectionPlace place, QByteArray buffered);
    ConnectionLedger& ledger() { return *ledger_; }
    // From any thread: asks this worker to close idle connections on its own thread, oldest
    // first: up to `longIdle` of those idle for idleUnderPressureMs and up to `crowded` of those
    // idle for minIdleBeforeCloseMs (see HttpLimits). A request not yet run takes the larger counts.
    void askToCloseIdle(int longIdle, int crowded);
    // Room for one piece of a file's body, shared by this thread's connections (each piece is
    // passed on to the socket before the next is read).
    char* pieceBuffer();
    // On this worker's thread: ends the connections whose file replies were closed under them.
    void endClosedFiles();

private:
    void closeIdle();

    HttpServer* server_;
    HttpLimits limits_;
    std::shared_ptr<ConnectionLedger> ledger_;
    QMutex idleAskMutex_;
    int askedLongIdle_ = 0;
    int askedCrowded_ = 0;
    bool idleAskQueued_ = false;
    QByteArray piece_;
};

class HttpServer : public QObject {
    Q_OBJECT
public:
    // Called on the worker threads, several at once.
    using Handler = std::function<void(HttpRequest, ReplyHandle)>;
    // Called on the server's own thread with each accepted WebSocket.
    using WebSocketHandler = std::function<void(std::unique_ptr<QWebSocket>)>;
    // Called on the worker threads with the head of each request that has a body, before the
    // body is read (its credentials can be refused without holding it): a reply refuses it.
    using HeadCheck = HttpConnection::HeadCheck;

    HttpServer(const HttpLimits& limits, Handler handler, WebSocketHandler onWebSocket, QObject* parent = nullptr);
    // Set before listenOn().
    void setHeadCheck(HeadCheck check) { headCheck_ = std::move(check); }
    ~HttpServer() override;

    // Starts the worker threads and listens; answers the bound port, or 0 when listening failed.
    quint16 listenOn(const QHostAddress& address, quint16 port);
    // Stops listening, closes every connection and ends the worker threads. The workers (the
    // reply contexts) stay until the server is destroyed, so late results find them.
    void stop();
    int threadCount() const { return int(workers_.size()); }
    // Open connections (WebSockets included), over all addresses and of one.
    int connectionCount() const { return ledger_->total(); }
    int connectionCount(const QString& peer) const { return ledger_->of(peer); }
    // Bytes of request bodies held (being read, or read and not yet answered), over all addresses.
    qint64 bodyBytesHeld() const { return ledger_->bodiesTotal(); }
    qint64 bodyBytesHeld(const QString& peer) const { return ledger_->bodiesOf(peer); }
    // Times the freed memory was asked back after a burst of what the connections held.
    quint64 memoryReturns() const { return ledger_->memoryReturns(); }
    // Bytes of the replies to peer's connections held in memory until the client takes them.
    qint64 unsentBytes(const QString& peer) const { return ledger_->unsentOf(peer); }

private:
    friend class HttpWorker;
    class Acceptor;
    void accepted(qintptr descriptor);
    // On the accepting thread, when places run low: asks the workers to close idle connections.
    // Answers whether places are still low (then it is called again a little later).
    bool relievePressure();
    // Whether nearly every place is taken (fewer than nearlyFullRoom() are free).
    bool nearlyFull() const;
    int nearlyFullRoom() const;
    void acceptWebSocket(qintptr descriptor, ConnectionPlace place, const QByteArray& buffered);

    HttpLimits limits_;
    Handler handler_;
    HeadCheck headCheck_;
    WebSocketHandler onWebSocket_;
    std::shared_ptr<ConnectionLedger> ledger_;
    // Lives on acceptThread_ (and is deleted there as it ends).
    QTcpServer* acceptor_ = nullptr;
    std::unique_ptr<QThread> acceptThread_;
    quint16 port_ = 0;
    std::unique_ptr<QWebSocketServer> webSockets_;
    std::vector<std::unique_ptr<QThread>> threads_;
    std::vector<std::unique_ptr<HttpWorker>> workers_;
    // Used on the accepting thread only.
    size_t nextWorker_ = 0;
};

}  // namespace korvanta::gateway
