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
// delays a new connection. The connections of all clients share a number of places (one
// descriptor each): when every one is taken, a newcomer's comes from the client holding the most.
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
    // After its first requestRateGraceMs, a request must also keep arriving (head, body, and a
    // refused body being read and dropped) at minRequestBytesPerSecond on average since its first
    // byte, or it is answered 408: a client sending a byte now and then holds a place for seconds,
    // not for the minute a whole request may take.
    int requestRateGraceMs = 5000;
    int minRequestBytesPerSecond = 500;
    // Places: the connections open over all threads, each open file a reply is sent from
    // counting as one more of its client's (each takes a descriptor). When every place is taken,
    // a newcomer gets one from the client holding the most (its connection that has waited
    // longest for a request goes first, then its oldest WebSocket, its slowest request, ...), and
    // only a client that would then hold the most is refused. One client address holds at most
    // connectionsPerClient connections.
    int maxConnections = 4096;
    int connectionsPerClient = 256;
    // WebSockets hold at most this many of the places (0: half of them); past it a newcomer's
    // WebSocket takes the place of the oldest of the client holding the most, and a client that
    // would then hold the most is answered 503.
    int webSocketPlaces = 0;
    // When an accept fails for want of descriptors, accepting waits this long (and a place is
    // taken from the client holding the most) rather than trying again at once.
    int acceptPauseMs = 100;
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
struct PlaceRecord;

// What a connection does with its place, as the choice of the one to give a place up sees it.
enum class PlaceUse {
    Fresh,      // accepted, nothing received yet
    Idle,       // waiting for its client's next request
    Receiving,  // a request's head or body is arriving
    WebSocket,
    Busy,       // its requests are being answered, or its replies sent
};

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
// signals the objects around it are disconnected from; so is everything counted with it (the
// files its replies hold open).
class ConnectionPlace {
public:
    ConnectionPlace() = default;
    ConnectionPlace(ConnectionPlace&& other) noexcept = default;
    ConnectionPlace& operator=(ConnectionPlace&& other) noexcept;
    ConnectionPlace(const ConnectionPlace&) = delete;
    ConnectionPlace& operator=(const ConnectionPlace&) = delete;
    ~ConnectionPlace() { giveBack(); }

    // False for a connection that was refused (or a place that moved on).
    explicit operator bool() const { return record_ != nullptr; }
    const QString& peer() const;

    // On the connection's thread: what it does now (the time it began doing it is kept while it
    // does the same), and the bytes of the request under way received so far.
    void use(PlaceUse use);
    void received(qint64 bytes);
    // The connection lives on context's thread (an object that outlives it), where giveUp ends
    // it when its place goes to another client. False when the place was already asked for:
    // the caller ends the connection itself.
    bool seat(QObject* context, std::function<void()> giveUp);
    // The connection is leaving its thread (its place travels with it to the next seat).
    void unseat();
    // Files its replies hold open: each counts as one more place of its client.
    void holdFiles(int count);
    // The connection becomes a WebSocket: counted among them, the oldest WebSocket of the client
    // holding the most making room when they hold their part of the places; false (and not
    // counted) when its client would then hold more of them than any other.
    bool becomeWebSocket();

private:
    friend class ConnectionLedger;
    ConnectionPlace(std::shared_ptr<ConnectionLedger> ledger, std::shared_ptr<PlaceRecord> record)
        : ledger_(std::move(ledger)), record_(std::move(record)) {}
    void giveBack();

    std::shared_ptr<ConnectionLedger> ledger_;
    std::shared_ptr<PlaceRecord> record_;
};

// The connections of each client address (and what they hold), shared by the accepting thread,
// the event-loop threads and the thread the WebSockets live on. Places follow the share rule of
// every budget all clients share (FairShare): a newcomer is seated at once, the place it needs
// being taken from the client holding the most, whose chosen connection is asked to end on its
// own thread meanwhile; a few such newcomers may be seated before those connections have gone.
class ConnectionLedger : public std::enable_shared_from_this<ConnectionLedger> {
public:
    explicit ConnectionLedger(const HttpLimits& limits);
    ~ConnectionLedger();
    // A new connection from peer: its place, or an empty one when its address is at its limit or
    // would hold more places than any other with this one.
    ConnectionPlace admit(const QString& peer);
    // Whether the accepting thread may take more connections: the newcomers seated before the
    // connections making room for them have gone are few enough.
    bool roomToAccept();
    // An accept failed for want of descriptors: the places are fewer than was thought (as many
    // as are held now, until half of them are free again), and one is taken from the client
    // holding the most.
    void descriptorsRanOut();
    int total() const;
    int of(const QString& peer) const;
    // Places held over all clients (connections and the files of their replies), and files alone.
    qint64 placesHeld() const;
    int filesHeld() const;
    // WebSockets over all clients, and the most there may be.
    int webSocketsHeld() const;
    qint64 webSocketBudget() const;
    // The places there are now (fewer than maxConnections for a while after descriptors ran out).
    qint64 placeBudget() const;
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
    class Places;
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
    void bodyProgress(quint64 id, qint64 bytes);
    void bodyRead(quint64 id);
    void releaseBody(quint64 id);
    // The body of peer to cut first: being read, not already leaving, the least fresh.
    std::optional<quint64> stalestBodyOf(const QString& peer) const;
    // Tells the burst watch what is held now: true when the freed memory is to be given back.
    bool burstEnded();
    void dropIfEmpty(QHash<QString, Held>::iterator it);
    void release(PlaceRecord& record);
    bool seat(const std::shared_ptr<PlaceRecord>& record, QObject* context, std::function<void()> giveUp);
    void unseat(PlaceRecord& record);
    void holdFiles(PlaceRecord& record, int count);
    bool becomeWebSocket(const std::shared_ptr<PlaceRecord>& record);

    const HttpLimits limits_;
    mutable QMutex mutex_;
    int total_ = 0;
    QHash<QString, Held> held_;
    // Under mutex_.
    std::unique_ptr<Places> places_;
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
    // Another client needs this connection's place: it ends now (at once when it is idle).
    void giveUpPlace();
    // Tells the ledger what the connection does now.
    void publishUse();
    // Tells the ledger how many files its replies hold open.
    void syncFiles();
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
    // The deadline timer runs until the next moment the request under way may be late or too
    // slow; overdue(): it is.
    void armDeadline();
    bool overdue() const;
    qint64 rateAllowanceMs() const;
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
    // From the request's first byte (a new connection's first request: not from the accept).
    QElapsedTimer rateStarted_;
    bool inRequest_ = false;
    // Nothing has arrived yet: the head deadline runs from the accept.
    bool fresh_ = true;
    // Bytes of the request under way received so far.
    qint64 requestBytes_ = 0;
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
    // Room for one piece of a file's body, shared by this thread's connections (each piece is
    // passed on to the socket before the next is read).
    char* pieceBuffer();
    // On this worker's thread: ends the connections whose file replies were closed under them.
    void endClosedFiles();

private:
    HttpServer* server_;
    HttpLimits limits_;
    std::shared_ptr<ConnectionLedger> ledger_;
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
    // Places held (connections and the files their replies hold open), files alone, and the
    // places there are now.
    qint64 placesHeld() const { return ledger_->placesHeld(); }
    int filesHeld() const { return ledger_->filesHeld(); }
    int webSocketsHeld() const { return ledger_->webSocketsHeld(); }
    qint64 placeBudget() const { return ledger_->placeBudget(); }
    // Accepts that failed for want of descriptors.
    int acceptShortages() const { return acceptShortages_.load(); }

private:
    friend class HttpWorker;
    class Acceptor;
    void accepted(qintptr descriptor);
    void acceptWebSocket(qintptr descriptor, ConnectionPlace place, const QByteArray& buffered);

    HttpLimits limits_;
    Handler handler_;
    HeadCheck headCheck_;
    WebSocketHandler onWebSocket_;
    std::shared_ptr<ConnectionLedger> ledger_;
    // Lives on acceptThread_ (and is deleted there as it ends).
    Acceptor* acceptor_ = nullptr;
    std::unique_ptr<QThread> acceptThread_;
    quint16 port_ = 0;
    std::unique_ptr<QWebSocketServer> webSockets_;
    std::vector<std::unique_ptr<QThread>> threads_;
    std::vector<std::unique_ptr<HttpWorker>> workers_;
    // Used on the accepting thread only.
    size_t nextWorker_ = 0;
    std::atomic<int> acceptShortages_{0};
};

}  // namespace korvanta::gateway
