#include "backend/gateway/http_server.h"

#include "backend/gateway/client_address.h"
#include "backend/gateway/client_frame_guard.h"
#include "backend/gateway/fair_share.h"
#include "backend/gateway/memory_return.h"

#include <QDebug>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvanta::gateway {

namespace {

// The methods the services know; anything else reaches them as "UNKNOWN" (and is refused there).
// Literals: handing them to other threads touches no shared reference count.
QByteArray knownMethod(const QByteArray& m) {
    if (m == "GET") return QByteArrayLiteral("GET");
    if (m == "POST") return QByteArrayLiteral("POST");
    if (m == "PATCH") return QByteArrayLiteral("PATCH");
    if (m == "PUT") return QByteArrayLiteral("PUT");
    if (m == "DELETE") return QByteArrayLiteral("DELETE");
    if (m == "HEAD") return QByteArrayLiteral("HEAD");
    if (m == "OPTIONS") return QByteArrayLiteral("OPTIONS");
    return QByteArrayLiteral("UNKNOWN");
}

// Runs work on context's thread and waits for it. A promise carries the end back (unlike Qt's
// blocking queued call, a hand-over the thread sanitizer can follow).
template <class F>
void runAndWait(QObject* context, F work) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    QMetaObject::invokeMethod(
        context,
        [&work, &done] {
            work();
            done.set_value();
        },
        Qt::QueuedConnection);
    finished.wait();
}

// The answer to a body the ledger did not count (nullopt: it did).
std::optional<HttpReply> bodyRefusal(ConnectionLedger::BodyAdmission admission) {
    const auto refusal = [](int status, const QString& message) {
        return HttpReply::json(status, {{QStringLiteral("code"), QStringLiteral("PGRST000")},
                                        {QStringLiteral("message"), message},
                                        {QStringLiteral("details"), QJsonValue::Null},
                                        {QStringLiteral("hint"), QJsonValue::Null}});
    };
    switch (admission) {
        case ConnectionLedger::BodyAdmission::Counted:
            return std::nullopt;
        case ConnectionLedger::BodyAdmission::AddressFull:
            return refusal(429, QStringLiteral("Too many request bodies at once from this client"));
        case ConnectionLedger::BodyAdmission::ServerFull: {
            // Not this client's doing: the bodies under way end within the request time.
            HttpReply r = refusal(503, QStringLiteral("The server holds too many request bodies; try again shortly"));
            r.addHeader("Retry-After", "5");
            return r;
        }
    }
    return std::nullopt;
}

bool isToken(QByteArrayView text) {
    if (text.isEmpty()) return false;
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
        if (!ok) return false;
    }
    return true;
}

// Holds a connection's place for as long as the object it is a child of (a socket) lives.
class PlaceKeeper : public QObject {
public:
    PlaceKeeper(ConnectionPlace place, QObject* owner) : QObject(owner), place_(std::move(place)) {}

private:
    ConnectionPlace place_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// ConnectionLedger

namespace {

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Which of a client's connections gives its place up first: lower first.
int giveUpOrder(PlaceUse use) {
    switch (use) {
        case PlaceUse::Fresh:
        case PlaceUse::Idle:
            return 0;
        case PlaceUse::Receiving:
            return 1;
        case PlaceUse::WebSocket:
            return 2;
        case PlaceUse::Busy:
            return 3;
    }
    return 3;
}

}  // namespace

// One connection's record among the places, shared by its place and the ledger.
struct PlaceRecord {
    PlaceRecord(QString client, qint64 now) : peer(std::move(client)), acceptedMs(now), sinceMs(now) {}
    const QString peer;
    const qint64 acceptedMs;
    // Written on the connection's thread, read by whoever chooses a connection to end.
    std::atomic<int> use{int(PlaceUse::Fresh)};
    std::atomic<qint64> sinceMs;
    std::atomic<qint64> received{0};
    // The rest under the ledger's mutex.
    bool released = false;
    // Its place was promised to a newcomer: it is on its way out.
    bool leaving = false;
    // It is a WebSocket (counted among them), and its room among them was promised.
    bool webSocket = false;
    bool leavingSocket = false;
    bool giveUpAsked = false;
    int files = 0;
    // Where the connection lives and how it is ended there; none while it moves between threads.
    QObject* context = nullptr;
    std::function<void()> giveUp;
    quint64 seatNo = 0;
};

// The places' share of every client and the connections holding them (under the ledger's mutex).
class ConnectionLedger::Places {
public:
    Places(qint64 budget, qint64 webSockets)
        : fitted_(qMax<qint64>(1, budget)), webSocketPart_(webSockets), share_(fitted_), sockets_(socketBudget()) {}

    FairShare<QString>& share() { return share_; }
    const FairShare<QString>& sockets() const { return sockets_; }
    qint64 leaving() const { return share_.total() - share_.budget() + share_.freeAfterLeaving(); }
    // Newcomers seated before the connections making room for them have gone: a few, so that
    // the descriptors in use stay near the places.
    qint64 credit() const { return qMax<qint64>(4, share_.budget() / 64); }
    int files() const { return files_; }

    std::shared_ptr<PlaceRecord> add(const QString& peer) {
        auto record = std::make_shared<PlaceRecord>(peer, steadyMs());
        records_[peer].push_back(record);
        share_.take(peer, 1);
        return record;
    }

    void remove(PlaceRecord& record) {
        auto it = records_.find(record.peer);
        if (it != records_.end()) {
            std::erase_if(*it, [&record](const std::shared_ptr<PlaceRecord>& r) { return r.get() == &record; });
            if (it->empty()) records_.erase(it);
        }
        setFiles(record, 0);
        share_.release(record.peer, 1, record.leaving);
        if (record.webSocket) sockets_.release(record.peer, 1, record.leavingSocket);
        // Half of the places lowered for want of descriptors are free again: all of them are
        // tried again.
        if (lowered_ && share_.total() <= share_.budget() / 2) {
            lowered_ = false;
            share_.setBudget(fitted_);
            sockets_.setBudget(socketBudget());
            qInfo("connection places: back to %lld", fitted_);
        }
    }

    void setFiles(PlaceRecord& record, int count) {
        const int delta = count - record.files;
        record.files = count;
        files_ += delta;
        if (delta < 0) share_.release(record.peer, -delta);
        if (delta <= 0) return;
        share_.take(record.peer, delta);
        makeRoom();
    }

    // Past the places: the clients holding the most give places up until they fit again.
    void makeRoom() {
        while (share_.total() - leaving() > share_.budget()) {
            const std::optional<QString> top = share_.largest();
            if (!top || !takeFrom(*top)) return;
        }
    }

    // One of holder's connections gives its place up: the one that has waited longest for a
    // request, else its slowest request under way, its oldest WebSocket, its oldest connection.
    bool takeFrom(const QString& holder) {
        const std::shared_ptr<PlaceRecord> chosen = choose(holder);
        if (!chosen) return false;
        retire(*chosen);
        askToGiveUp(chosen);
        return true;
    }

    // The WebSockets hold their part of the places: the oldest of the client holding the most of
    // them makes room for a newcomer's, unless the newcomer's client would then hold the most.
    bool becomeWebSocket(const std::shared_ptr<PlaceRecord>& record) {
        std::optional<QString> donor;
        if (!sockets_.admit(record->peer, 1, &donor)) return false;
        if (donor) {
            if (const std::shared_ptr<PlaceRecord> oldest = oldestWebSocketOf(*donor)) {
                retire(*oldest);
                askToGiveUp(oldest);
            }
        }
        sockets_.take(record->peer, 1);
        record->webSocket = true;
        return true;
    }

    // A connection asked to go: what it holds is promised to others (its place, and its room
    // among the WebSockets).
    void retire(PlaceRecord& record) {
        if (!std::exchange(record.leaving, true)) share_.leave(record.peer, 1);
        if (record.webSocket && !std::exchange(record.leavingSocket, true)) sockets_.leave(record.peer, 1);
    }

    void descriptorsRanOut() {
        // What is held is all the descriptors allow: the places come down to a little less, so
        // that the newcomers seated on credit still find a descriptor, and the clients holding
        // the most make room for that.
        const qint64 held = share_.total() - leaving();
        const qint64 fewer = qMax<qint64>(1, held - qMax<qint64>(4, held / 64));
        if (fewer < share_.budget()) {
            // (Formatted without a stream: with no descriptor left, nothing may need one.)
            if (!lowered_) {
                qWarning("connection places: descriptors ran out with %lld places held; %lld are given until half of them are free",
                         held, fewer);
            }
            lowered_ = true;
            share_.setBudget(fewer);
            sockets_.setBudget(socketBudget());
        }
        const qint64 leavingBefore = leaving();
        makeRoom();
        // Nothing past the places: the descriptors went elsewhere, and one is freed all the same.
        if (leaving() == leavingBefore) {
            if (const std::optional<QString> top = share_.largest()) takeFrom(*top);
        }
    }

    void askToGiveUp(const std::shared_ptr<PlaceRecord>& record) {
        if (std::exchange(record->giveUpAsked, true)) return;
        if (record->context) post(record);
    }

    // Runs the record's giveUp on its connection's thread, if it is still seated there by then
    // (the connection may have ended or moved meanwhile).
    void post(const std::shared_ptr<PlaceRecord>& record) {
        QMetaObject::invokeMethod(
            record->context,
            [ledger = owner_, record, seat = record->seatNo, giveUp = record->giveUp] {
                const std::shared_ptr<ConnectionLedger> l = ledger.lock();
                if (!l) return;
                {
                    QMutexLocker lock(&l->mutex_);
                    if (record->released || record->seatNo != seat || !record->context) return;
                }
                // On the thread the connection lives on: it cannot end between the look and this.
                giveUp();
            },
            Qt::QueuedConnection);
    }

    std::weak_ptr<ConnectionLedger> owner_;

private:
    // WebSockets hold their part of the places there are now.
    qint64 socketBudget() const {
        const qint64 places = share_.budget();
        return qMax<qint64>(1, webSocketPart_ > 0 ? qMin(webSocketPart_, places) : places / 2);
    }

    std::shared_ptr<PlaceRecord> oldestWebSocketOf(const QString& holder) const {
        const auto it = records_.constFind(holder);
        if (it == records_.cend()) return nullptr;
        std::shared_ptr<PlaceRecord> oldest;
        for (const std::shared_ptr<PlaceRecord>& r : *it) {
            if (!r->webSocket || r->leavingSocket) continue;
            if (!oldest || r->sinceMs.load(std::memory_order_relaxed) < oldest->sinceMs.load(std::memory_order_relaxed)) oldest = r;
        }
        return oldest;
    }

    std::shared_ptr<PlaceRecord> choose(const QString& holder) const {
        const auto it = records_.constFind(holder);
        if (it == records_.cend()) return nullptr;
        const qint64 now = steadyMs();
        std::shared_ptr<PlaceRecord> best;
        int bestOrder = 0;
        double bestRate = 0;
        qint64 bestSince = 0;
        for (const std::shared_ptr<PlaceRecord>& r : *it) {
            if (r->leaving) continue;
            const auto use = PlaceUse(r->use.load(std::memory_order_relaxed));
            const int order = giveUpOrder(use);
            // Idle ones by how long they have waited, requests and WebSockets by how long they
            // have been under way, busy ones by the connection's age.
            const qint64 since = use == PlaceUse::Busy ? r->acceptedMs : r->sinceMs.load(std::memory_order_relaxed);
            // Requests under way go slowest first (bytes a second since they began).
            const double rate = use == PlaceUse::Receiving
                                    ? double(r->received.load(std::memory_order_relaxed)) * 1000.0 / double(qMax<qint64>(1, now - since))
                                    : 0.0;
            const bool better = !best || order < bestOrder || (order == bestOrder && rate < bestRate) ||
                                (order == bestOrder && rate == bestRate && since < bestSince);
            if (!better) continue;
            best = r;
            bestOrder = order;
            bestRate = rate;
            bestSince = since;
        }
        return best;
    }

    const qint64 fitted_;
    const qint64 webSocketPart_;
    FairShare<QString> share_;
    FairShare<QString> sockets_;
    QHash<QString, std::vector<std::shared_ptr<PlaceRecord>>> records_;
    int files_ = 0;
    // The places were lowered to what the descriptors allowed.
    bool lowered_ = false;
};

ConnectionPlace& ConnectionPlace::operator=(ConnectionPlace&& other) noexcept {
    if (this != &other) {
        giveBack();
        ledger_ = std::move(other.ledger_);
        record_ = std::move(other.record_);
    }
    return *this;
}

const QString& ConnectionPlace::peer() const {
    static const QString none;
    return record_ ? record_->peer : none;
}

void ConnectionPlace::giveBack() {
    if (!record_) return;
    const std::shared_ptr<PlaceRecord> record = std::exchange(record_, nullptr);
    std::exchange(ledger_, nullptr)->release(*record);
}

void ConnectionPlace::use(PlaceUse use) {
    if (!record_) return;
    if (record_->use.exchange(int(use), std::memory_order_relaxed) != int(use)) {
        record_->sinceMs.store(steadyMs(), std::memory_order_relaxed);
    }
}

void ConnectionPlace::received(qint64 bytes) {
    if (record_) record_->received.store(bytes, std::memory_order_relaxed);
}

bool ConnectionPlace::seat(QObject* context, std::function<void()> giveUp) {
    return record_ && ledger_->seat(record_, context, std::move(giveUp));
}

void ConnectionPlace::unseat() {
    if (record_) ledger_->unseat(*record_);
}

void ConnectionPlace::holdFiles(int count) {
    if (record_) ledger_->holdFiles(*record_, count);
}

bool ConnectionPlace::becomeWebSocket() { return record_ && ledger_->becomeWebSocket(record_); }

ConnectionLedger::ConnectionLedger(const HttpLimits& limits)
    : limits_(limits),
      places_(std::make_unique<Places>(limits.maxConnections, limits.webSocketPlaces)),
      bodyShare_(limits.bodyBytesTotal),
      // A burst: what the connections hold reaching an eighth of what their bodies may hold; it
      // has ended when that falls back to a thirty-second.
      burst_(limits.bodyBytesTotal / 8, limits.bodyBytesTotal / 32) {
    clock_.start();
}

ConnectionLedger::~ConnectionLedger() = default;

ConnectionPlace ConnectionLedger::admit(const QString& peer) {
    QMutexLocker lock(&mutex_);
    if (places_->owner_.expired()) places_->owner_ = weak_from_this();
    if (held_.value(peer).connections >= limits_.connectionsPerClient) return {};
    std::optional<QString> donor;
    if (!places_->share().admit(peer, 1, &donor)) return {};
    // Seated at once; the donor's connection goes meanwhile (with nothing of its own left to
    // give, the newcomer is seated on credit, which roomToAccept() bounds).
    if (donor) places_->takeFrom(*donor);
    ++total_;
    ++held_[peer].connections;
    return ConnectionPlace(shared_from_this(), places_->add(peer));
}

bool ConnectionLedger::roomToAccept() {
    QMutexLocker lock(&mutex_);
    FairShare<QString>& share = places_->share();
    places_->makeRoom();
    return share.total() < share.budget() + places_->credit();
}

void ConnectionLedger::descriptorsRanOut() {
    QMutexLocker lock(&mutex_);
    places_->descriptorsRanOut();
}

bool ConnectionLedger::seat(const std::shared_ptr<PlaceRecord>& record, QObject* context, std::function<void()> giveUp) {
    QMutexLocker lock(&mutex_);
    if (record->giveUpAsked) return false;
    record->context = context;
    record->giveUp = std::move(giveUp);
    ++record->seatNo;
    return true;
}

void ConnectionLedger::unseat(PlaceRecord& record) {
    QMutexLocker lock(&mutex_);
    record.context = nullptr;
    record.giveUp = nullptr;
    ++record.seatNo;
}

void ConnectionLedger::holdFiles(PlaceRecord& record, int count) {
    QMutexLocker lock(&mutex_);
    if (record.released || record.files == count) return;
    places_->setFiles(record, count);
}

bool ConnectionLedger::becomeWebSocket(const std::shared_ptr<PlaceRecord>& record) {
    QMutexLocker lock(&mutex_);
    return !record->released && places_->becomeWebSocket(record);
}

void ConnectionLedger::dropIfEmpty(QHash<QString, Held>::iterator it) {
    if (it->empty()) held_.erase(it);
}

void ConnectionLedger::release(PlaceRecord& record) {
    QMutexLocker lock(&mutex_);
    // Only a place gives a connection back, once.
    Q_ASSERT(!record.released);
    if (record.released) return;
    record.released = true;
    record.context = nullptr;
    record.giveUp = nullptr;
    places_->remove(record);
    auto it = held_.find(record.peer);
    Q_ASSERT(it != held_.end() && it->connections > 0 && total_ > 0);
    if (it == held_.end() || it->connections <= 0) return;
    --total_;
    --it->connections;
    dropIfEmpty(it);
}

qint64 ConnectionLedger::placesHeld() const {
    QMutexLocker lock(&mutex_);
    return places_->share().total();
}

int ConnectionLedger::filesHeld() const {
    QMutexLocker lock(&mutex_);
    return places_->files();
}

int ConnectionLedger::webSocketsHeld() const {
    QMutexLocker lock(&mutex_);
    return int(places_->sockets().total());
}

qint64 ConnectionLedger::webSocketBudget() const {
    QMutexLocker lock(&mutex_);
    return places_->sockets().budget();
}

qint64 ConnectionLedger::placeBudget() const {
    QMutexLocker lock(&mutex_);
    return places_->share().budget();
}

int ConnectionLedger::total() const {
    QMutexLocker lock(&mutex_);
    return total_;
}

int ConnectionLedger::of(const QString& peer) const {
    QMutexLocker lock(&mutex_);
    return held_.value(peer).connections;
}

namespace {

// A body's freshness is a time: reading its bytes moves it on by one second per kBodyPace bytes
// from where it stood, but never from further back than kFreshWindowMs ago (what counts is what
// it did lately) nor to further ahead than kFreshWindowMs from now (a burst of bytes long ago
// does not keep it fresh). A body starts at the time it is counted. The one furthest behind has
// made the least progress lately: one that stalls or trickles falls behind at the speed of the
// clock, one sent at the pace or faster keeps up.
constexpr qint64 kBodyPace = 64 * 1024;
constexpr qint64 kFreshWindowMs = 5000;

}  // namespace

BodyClaim& BodyClaim::operator=(BodyClaim&& other) noexcept {
    if (this != &other) {
        reset();
        ledger_ = std::move(other.ledger_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void BodyClaim::progress(qint64 bytes) {
    if (id_ != 0 && bytes > 0) ledger_->bodyProgress(id_, bytes);
}

void BodyClaim::finishReading() {
    if (id_ != 0) ledger_->bodyRead(id_);
}

void BodyClaim::reset() {
    if (id_ == 0) return;
    std::exchange(ledger_, nullptr)->releaseBody(std::exchange(id_, 0));
}

ConnectionLedger::BodyAdmission ConnectionLedger::admitBody(const QString& peer, qint64 bytes, BodyCut cut,
                                                            BodyClaim* claim) {
    std::vector<std::pair<BodyCut, quint64>> cuts;
    bool returnMemory = false;
    {
        QMutexLocker lock(&mutex_);
        // What the address still holds on its way out counts against its own share too.
        if (held_.value(peer).bodies + bytes > limits_.bodyBytesPerClient) return BodyAdmission::AddressFull;
        const auto canGive = [this](const QString& holder) { return stalestBodyOf(holder).has_value(); };
        // Bodies of the largest holders are marked leaving until the new one fits; should it
        // turn out not to, they stay.
        std::vector<quint64> chosen;
        for (;;) {
            std::optional<QString> donor;
            if (!bodyShare_.admit(peer, bytes, &donor, canGive)) {
                for (const quint64 id : chosen) {
                    Body& b = bodies_[id];
                    b.leaving = false;
                    bodyShare_.stay(b.peer, b.bytes);
                }
                return BodyAdmission::ServerFull;
            }
            if (!donor) break;
            const quint64 victim = *stalestBodyOf(*donor);
            Body& b = bodies_[victim];
            b.leaving = true;
            bodyShare_.leave(b.peer, b.bytes);
            chosen.push_back(victim);
        }
        for (const quint64 id : chosen) cuts.emplace_back(bodies_.value(id).cut, id);
        const quint64 id = ++lastBodyId_;
        bodies_.insert(id, Body{peer, bytes, clock_.elapsed(), true, false, std::move(cut)});
        bodyIds_[peer].insert(id);
        bodyShare_.take(peer, bytes);
        held_[peer].bodies += bytes;
        returnMemory = burstEnded();
        *claim = BodyClaim(shared_from_this(), id);
    }
    for (const auto& [cutOff, id] : cuts) {
        if (cutOff) cutOff(id);
    }
    if (returnMemory) returnFreedMemory();
    return BodyAdmission::Counted;
}

std::optional<quint64> ConnectionLedger::stalestBodyOf(const QString& peer) const {
    std::optional<quint64> stalest;
    qint64 freshest = 0;
    const auto ids = bodyIds_.constFind(peer);
    if (ids == bodyIds_.cend()) return stalest;
    for (const quint64 id : *ids) {
        const Body& b = *bodies_.constFind(id);
        if (!b.reading || b.leaving) continue;
        if (!stalest || b.freshUntilMs < freshest || (b.freshUntilMs == freshest && id < *stalest)) {
            stalest = id;
            freshest = b.freshUntilMs;
        }
    }
    return stalest;
}

void ConnectionLedger::bodyProgress(quint64 id, qint64 bytes) {
    QMutexLocker lock(&mutex_);
    const auto it = bodies_.find(id);
    if (it == bodies_.end()) return;
    const qint64 now = clock_.elapsed();
    const qint64 from = qMax(it->freshUntilMs, now - kFreshWindowMs);
    it->freshUntilMs = qMin(from + bytes * 1000 / kBodyPace, now + kFreshWindowMs);
}

void ConnectionLedger::bodyRead(quint64 id) {
    QMutexLocker lock(&mutex_);
    const auto it = bodies_.find(id);
    if (it != bodies_.end()) it->reading = false;
}

void ConnectionLedger::releaseBody(quint64 id) {
    bool returnMemory = false;
    {
        QMutexLocker lock(&mutex_);
        const auto it = bodies_.find(id);
        // Only a claim gives a body back, once.
        Q_ASSERT(it != bodies_.end());
        if (it == bodies_.end()) return;
        const QString peer = it->peer;
        const qint64 bytes = it->bytes;
        bodyShare_.release(peer, bytes, it->leaving);
        bodies_.erase(it);
        const auto ids = bodyIds_.find(peer);
        ids->remove(id);
        if (ids->isEmpty()) bodyIds_.erase(ids);
        const auto held = held_.find(peer);
        held->bodies -= bytes;
        dropIfEmpty(held);
        returnMemory = burstEnded();
    }
    // Large bodies were freed: without this the heap keeps their memory for good.
    if (returnMemory) returnFreedMemory();
}

bool ConnectionLedger::holdsBody(quint64 id) const {
    QMutexLocker lock(&mutex_);
    return bodies_.contains(id);
}

qint64 ConnectionLedger::bodiesTotal() const {
    QMutexLocker lock(&mutex_);
    return bodyShare_.total();
}

qint64 ConnectionLedger::bodiesOf(const QString& peer) const {
    QMutexLocker lock(&mutex_);
    return held_.value(peer).bodies;
}

quint64 ConnectionLedger::memoryReturns() const {
    QMutexLocker lock(&mutex_);
    return memoryReturns_;
}

bool ConnectionLedger::burstEnded() {
    if (!burst_.ended(bodyShare_.total() + unsentTotal_)) return false;
    ++memoryReturns_;
    return true;
}

void ConnectionLedger::addUnsent(const QString& peer, qint64 delta) {
    if (delta == 0) return;
    bool returnMemory = false;
    {
        QMutexLocker lock(&mutex_);
        auto it = held_.find(peer);
        if (it == held_.end()) it = held_.insert(peer, {});
        it->unsent += delta;
        unsentTotal_ += delta;
        dropIfEmpty(it);
        returnMemory = burstEnded();
    }
    // Replies held for slow clients were freed in a mass (their connections going, or reading).
    if (returnMemory) returnFreedMemory();
}

qint64 ConnectionLedger::unsentOf(const QString& peer) const {
    QMutexLocker lock(&mutex_);
    return held_.value(peer).unsent;
}

// ---------------------------------------------------------------------------------------------
// HttpConnection

HttpConnection::HttpConnection(QTcpSocket* socket, HttpWorker* worker, const HttpLimits& limits, ConnectionPlace place)
    : QObject(socket), socket_(socket), worker_(worker), limits_(limits), peer_(place.peer()), place_(std::move(place)) {
    // What the client sends beyond this stays in the kernel until it is read (a head must fit).
    socket_->setReadBufferSize(qMax<qint64>(limits_.readBufferBytes, qint64(limits_.maxHeaderBytes) + 1024));
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    lastActivity_.start();
    idleTimer_.setInterval(qMax(1000, limits_.idleTimeoutMs / 4));
    connect(&idleTimer_, &QTimer::timeout, this, &HttpConnection::checkIdle);
    idleTimer_.start();
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &HttpConnection::onDeadline);
    connect(socket_, &QTcpSocket::disconnected, this, &HttpConnection::abandonPending);
    // The first head's time runs from the accept: a connection that never sends a byte is
    // closed as soon as one that sends too slowly.
    requestStarted_.start();
    deadline_.start(limits_.headDeadlineMs);
    // Its place may be wanted for another client: it is then ended here, on its own thread (or
    // at once, when that was decided before it got here).
    if (!place_.seat(worker_, [this] { giveUpPlace(); })) socket_->abort();
}

void HttpConnection::giveUpPlace() {
    // Waiting for its client's next request: closed as any idle connection is. Anything else is
    // cut off: its client holds more places than any other.
    if (idle()) {
        socket_->disconnectFromHost();
    } else {
        socket_->abort();
    }
}

void HttpConnection::publishUse() {
    if (state_ == State::Upgraded) return;
    if (inRequest_ || (state_ == State::Rejected && drainRemaining_ > 0)) {
        place_.use(PlaceUse::Receiving);
        place_.received(requestBytes_);
    } else if (state_ != State::Header || paused_ || nextWrite_ != nextSlot_ || !pending_.isEmpty() || streamed_ ||
               socket_->bytesToWrite() > 0) {
        place_.use(PlaceUse::Busy);
    } else {
        place_.use(fresh_ ? PlaceUse::Fresh : PlaceUse::Idle);
    }
}

void HttpConnection::syncFiles() {
    int files = streamed_ ? 1 : 0;
    for (const Outgoing& out : std::as_const(pending_)) files += out.file ? 1 : 0;
    place_.holdFiles(files);
}

HttpConnection::~HttpConnection() {
    abandonPending();
    // The socket is going (this object is its child): only what the ledger was told is undone.
    worker_->ledger().addUnsent(peer_, -reportedUnsent_);
    readingBody_.reset();
    heldBodies_.clear();
}

void HttpConnection::syncUnsent() {
    const qint64 now = socket_->isOpen() ? unsentBytes() : 0;
    if (now == reportedUnsent_) return;
    worker_->ledger().addUnsent(peer_, now - reportedUnsent_);
    reportedUnsent_ = now;
}

void HttpConnection::onAbandoned(quint64 slot, std::function<void()> onGone) {
    abandonWatchers_.emplace_back(slot, std::move(onGone));
}

void HttpConnection::abandonPending() {
    auto watchers = std::move(abandonWatchers_);
    abandonWatchers_.clear();
    for (auto& [slot, onGone] : watchers) onGone();
}

void HttpConnection::requestBegins() {
    if (inRequest_) return;
    inRequest_ = true;
    scanned_ = 0;
    requestBytes_ = 0;
    rateStarted_.start();
    // The first request keeps the time it has had since the accept.
    if (!std::exchange(fresh_, false)) requestStarted_.start();
    armDeadline();
}

qint64 HttpConnection::rateAllowanceMs() const {
    return limits_.requestRateGraceMs + requestBytes_ * 1000 / qMax(1, limits_.minRequestBytesPerSecond);
}

bool HttpConnection::overdue() const {
    const int limit = state_ == State::Header ? limits_.headDeadlineMs : limits_.requestDeadlineMs;
    return requestStarted_.elapsed() >= limit || (rateStarted_.isValid() && rateStarted_.elapsed() >= rateAllowanceMs());
}

void HttpConnection::armDeadline() {
    // The head's time (from its first byte, or the accept), the whole request's, and the moment
    // what has arrived so far falls below the minimum rate; more arriving meanwhile only moves
    // the last on when the timer looks again.
    const int limit = state_ == State::Header ? limits_.headDeadlineMs : limits_.requestDeadlineMs;
    qint64 next = limit - requestStarted_.elapsed();
    if (rateStarted_.isValid()) next = qMin(next, rateAllowanceMs() - rateStarted_.elapsed());
    deadline_.start(int(qBound(qint64(1), next, qint64(limit))));
}

void HttpConnection::requestEnds() {
    inRequest_ = false;
    deadline_.stop();
}

void HttpConnection::onDeadline() {
    if (state_ == State::Rejected && (draining_ || !rejectionReply_.isEmpty())) {
        if (!overdue()) {
            armDeadline();
            return;
        }
        // The refused body did not come in time (or came too slowly): answer now (if not done)
        // and close.
        drainRemaining_ = 0;
        finishRejection();
        return;
    }
    if (fresh_ && state_ == State::Header) {
        // Connected and sent nothing in time: nothing to answer.
        socket_->abort();
        return;
    }
    if (!inRequest_ || (state_ != State::Header && state_ != State::Body)) return;
    if (!overdue()) {
        // More came since the timer was set: not too slow yet.
        armDeadline();
        return;
    }
    inRequest_ = false;
    drainRemaining_ = 0;
    reject(408, "PGRST000", QStringLiteral("The request did not arrive in time"));
}

void HttpConnection::checkIdle() {
    if (lastActivity_.elapsed() <= limits_.idleTimeoutMs) return;
    if (state_ == State::Upgraded || socket_->bytesToWrite() > 0) {
        // A client that has taken nothing of its replies for so long is cut off (a graceful
        // close would wait for it forever).
        socket_->abort();
        return;
    }
    if (pending_.isEmpty() && nextWrite_ == nextSlot_) socket_->disconnectFromHost();
}

std::optional<HttpConnection::Idle> HttpConnection::idle() const {
    if (state_ != State::Header || inRequest_ || paused_ || resumeQueued_ || nextWrite_ != nextSlot_ || !pending_.isEmpty() ||
        streamed_) {
        return std::nullopt;
    }
    if (socket_->state() != QAbstractSocket::ConnectedState || socket_->bytesToWrite() > 0 || socket_->bytesAvailable() > 0) {
        return std::nullopt;
    }
    // Bytes in the kernel not yet read: a request is arriving.
    int waiting = 0;
    if (::ioctl(int(socket_->socketDescriptor()), FIONREAD, &waiting) != 0 || waiting > 0) return std::nullopt;
    return Idle{lastActivity_.nsecsElapsed(), fresh_};
}

qint64 HttpConnection::unsentBytes() const { return socket_->bytesToWrite() + pendingBytes_; }

bool HttpConnection::canStartRequest() const {
    return nextSlot_ - nextWrite_ < quint64(qMax(1, limits_.maxPipelined)) && unsentBytes() <= limits_.maxUnsentBytes &&
           worker_->ledger().unsentOf(peer_) <= limits_.unsentBytesPerClient;
}

void HttpConnection::onBytesWritten() {
    lastActivity_.start();
    const auto published = qScopeGuard([this] { publishUse(); });
    // The socket has sent what it held: the next piece of a file's body.
    if (streamed_ && socket_->bytesToWrite() == 0) sendReady();
    syncUnsent();
    if (paused_ && canStartRequest()) scheduleResume();
    if (state_ == State::Upgraded) maybeTransfer();
}

void HttpConnection::scheduleResume() {
    // Never from inside a reply or a socket signal: the requests already buffered are read on
    // the event loop's next turn.
    if (resumeQueued_) return;
    resumeQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            resumeQueued_ = false;
            if (!paused_ || !canStartRequest()) return;
            paused_ = false;
            process();
        },
        Qt::QueuedConnection);
}

void HttpConnection::onReadyRead() {
    lastActivity_.start();
    if (!socket_->isOpen()) return;
    switch (state_) {
        case State::Upgraded:
            return;
        case State::Closing:
            // The client asked to close after its last request: whatever follows is not read.
            socket_->skip(socket_->bytesAvailable());
            return;
        case State::Rejected: {
            // Discard what the client still sends of a refused body, then answer and close.
            const qint64 take = qMin<qint64>(socket_->bytesAvailable(), qMax<qint64>(drainRemaining_, 0));
            const qint64 dropped = socket_->skip(take);
            drainRemaining_ -= dropped;
            requestBytes_ += dropped;
            if (drainRemaining_ <= 0) {
                socket_->skip(socket_->bytesAvailable());
                finishRejection();
            }
            return;
        }
        case State::Header:
        case State::Body:
            process();
            return;
    }
}

void HttpConnection::process() {
    const auto published = qScopeGuard([this] { publishUse(); });
    while (state_ == State::Header || state_ == State::Body) {
        // A reply may have closed the connection (Connection: close) while more was buffered.
        if (!socket_->isOpen()) return;
        const qint64 available = socket_->bytesAvailable();
        if (available <= 0) return;
        if (state_ == State::Body) {
            // The length was checked against the limit before the first body byte was read.
            const QByteArray chunk = socket_->read(qMin(available, bodyRemaining_));
            request_.body.append(chunk);
            bodyRemaining_ -= chunk.size();
            requestBytes_ += chunk.size();
            readingBody_.progress(chunk.size());
            if (bodyRemaining_ == 0) dispatch();
            continue;
        }
        if (!inRequest_) {
            // Enough of this client's replies wait for it: its next request stays unread (and
            // what follows it in the kernel) until it takes them.
            if (!canStartRequest()) {
                paused_ = true;
                // Held back by the other connections of its address (nothing of its own to wait
                // for): it looks again a little later.
                if (nextSlot_ == nextWrite_ && unsentBytes() <= limits_.maxUnsentBytes) {
                    QTimer::singleShot(50, this, [this] {
                        if (paused_) scheduleResume();
                    });
                }
                return;
            }
            // Blank lines before a request line are allowed and skipped.
            char c = 0;
            while (socket_->peek(&c, 1) == 1 && (c == '\r' || c == '\n')) socket_->skip(1);
            if (socket_->bytesAvailable() <= 0) return;
            requestBegins();
        }
        // The head is looked at in the socket's buffer and taken out only once it is complete
        // and accepted: a WebSocket handshake leaves with its bytes unread.
        const qint64 buffered = socket_->bytesAvailable();
        requestBytes_ = buffered;
        const QByteArray data = socket_->peek(qMin<qint64>(buffered, qint64(limits_.maxHeaderBytes) + 4));
        const qsizetype end = data.indexOf("\r\n\r\n", qMax<qint64>(0, scanned_ - 3));
        if (end < 0) {
            if (data.size() > limits_.maxHeaderBytes) {
                reject(431, "PGRST000", QStringLiteral("Request header fields too large"));
            } else {
                scanned_ = data.size();
            }
            return;
        }
        if (end + 4 > limits_.maxHeaderBytes) {
            reject(431, "PGRST000", QStringLiteral("Request header fields too large"));
            return;
        }
        if (!acceptHead(data.left(end), end + 4, buffered)) return;
    }
}

bool HttpConnection::acceptHead(const QByteArray& head, qint64 headBytes, qint64 available) {
    auto malformed = [this](const QString& message) {
        reject(400, "PGRST000", message);
        return false;
    };
    qsizetype lineEnd = head.indexOf('\n');
    QByteArray requestLine = head.left(lineEnd < 0 ? head.size() : lineEnd);
    if (requestLine.endsWith('\r')) requestLine.chop(1);
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty()) {
        return malformed(QStringLiteral("Malformed request line"));
    }
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") {
        reject(505, "PGRST000", QStringLiteral("HTTP version not supported"));
        return false;
    }
    const QByteArray& method = parts[0];
    const QByteArray& target = parts[1];

    QList<QPair<QByteArray, QByteArray>> headers;
    headers.reserve(16);
    qint64 contentLength = 0;
    bool lengthSeen = false, badLength = false, transferEncoding = false, upgrade = false, connectionUpgrade = false;
    bool close = false;
    qsizetype pos = lineEnd < 0 ? head.size() : lineEnd + 1;
    while (pos < head.size()) {
        qsizetype next = head.indexOf('\n', pos);
        if (next < 0) next = head.size();
        QByteArrayView line(head.constData() + pos, next - pos);
        pos = next + 1;
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        // Folded continuation lines are obsolete and a way to smuggle headers: refused.
        if (line.front() == ' ' || line.front() == '\t') return malformed(QStringLiteral("Malformed header line"));
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return malformed(QStringLiteral("Malformed header line"));
        const QByteArrayView rawName = line.first(colon);
        if (!isToken(rawName)) return malformed(QStringLiteral("Malformed header name"));
        const QByteArray name = rawName.toByteArray().toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        if (name == "content-length") {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < 0 || (lengthSeen && n != contentLength)) badLength = true;
            contentLength = n;
            lengthSeen = true;
        } else if (name == "transfer-encoding") {
            transferEncoding = true;
        } else if (name == "upgrade") {
            upgrade = upgrade || value.toLower() == "websocket";
        } else if (name == "connection") {
            const QByteArray v = value.toLower();
            connectionUpgrade = connectionUpgrade || v.contains("upgrade");
            close = close || v == "close";
        }
        headers.append({name, value});
    }
    if (upgrade && connectionUpgrade && method == "GET") {
        // The WebSocket takes the socket over; from here on the bytes are frames.
        handOver();
        return false;
    }
    if (badLength) return malformed(QStringLiteral("Invalid Content-Length"));
    if (transferEncoding) {
        reject(411, "PGRST102", QStringLiteral("A request body needs a Content-Length; chunked bodies are not accepted"));
        return false;
    }
    const qint64 limit = target.startsWith("/storage/") ? limits_.storageBodyLimit : limits_.bodyLimit;
    if (contentLength > limit) {
        drainRemaining_ = contentLength - (available - headBytes);
        reject(413, "PGRST413",
               QStringLiteral("Request body of %1 bytes exceeds the limit of %2 bytes").arg(contentLength).arg(limit));
        return false;
    }

    request_ = HttpRequest();
    request_.method = knownMethod(method);
    const QUrl url = QUrl::fromEncoded(target);
    request_.path = url.path(QUrl::FullyDecoded);
    request_.query = HttpRequest::parseQuery(url.query(QUrl::FullyEncoded).toUtf8());
    request_.headers = std::move(headers);
    request_.peer = peer_;
    if (contentLength > 0) {
        // Credentials are judged from the head, and the body is counted against its address,
        // before a byte of it is held.
        std::optional<HttpReply> refusal = worker_->checkHead(request_);
        if (!refusal) refusal = bodyRefusal(worker_->ledger().admitBody(peer_, contentLength, bodyCut(), &readingBody_));
        if (refusal) {
            request_ = HttpRequest();
            drainRemaining_ = contentLength - (available - headBytes);
            reject(std::move(*refusal));
            return false;
        }
    }
    socket_->skip(headBytes);
    requestBytes_ = headBytes;
    scanned_ = 0;
    requestHead_ = request_.method == "HEAD";
    requestClose_ = close;
    bodyRemaining_ = contentLength;
    if (bodyRemaining_ > 0) {
        request_.body.reserve(bodyRemaining_);
        state_ = State::Body;
        // The body gets what is left of the whole request's time, at the minimum rate.
        armDeadline();
    } else {
        dispatch();
    }
    return true;
}

void HttpConnection::dispatch() {
    requestEnds();
    state_ = requestClose_ ? State::Closing : State::Header;
    HttpRequest request = std::move(request_);
    request_ = HttpRequest();
    const quint64 slot = reserveSlot();
    // The body stays counted until its request is answered.
    if (readingBody_) {
        readingBody_.finishReading();
        heldBodies_.emplace(slot, std::move(readingBody_));
    }
    const ReplyHandle handle(this, worker_, slot, requestHead_, requestClose_);
    worker_->handle(std::move(request), handle);
}

void HttpConnection::handOver() {
    requestEnds();
    // WebSockets hold only part of the places: past it, the oldest of the client holding the
    // most of them goes for this one, unless this client would then hold the most.
    if (!place_.becomeWebSocket()) {
        HttpReply refusal = HttpReply::json(503, {{QStringLiteral("code"), QStringLiteral("PGRST000")},
                                                 {QStringLiteral("message"), QStringLiteral("Too many WebSockets from this client; try again shortly")},
                                                 {QStringLiteral("details"), QJsonValue::Null},
                                                 {QStringLiteral("hint"), QJsonValue::Null}});
        refusal.addHeader("Retry-After", "5");
        reject(std::move(refusal));
        return;
    }
    state_ = State::Upgraded;
    place_.use(PlaceUse::WebSocket);
    // From here on the bytes are frames: they wait in the buffer and travel with the descriptor.
    disconnect(socket_, &QTcpSocket::readyRead, this, nullptr);
    maybeTransfer();
}

void HttpConnection::maybeTransfer() {
    // Replies to requests before the upgrade go out first, from here.
    if (transferQueued_ || nextWrite_ != nextSlot_ || socket_->bytesToWrite() > 0) return;
    transferQueued_ = true;
    // On the event loop's next turn, not inside one of the socket's own signals: the socket
    // object is closed and deleted there.
    QMetaObject::invokeMethod(this, &HttpConnection::transfer, Qt::QueuedConnection);
}

void HttpConnection::transfer() {
    if (socket_->state() != QAbstractSocket::ConnectedState) return;
    // The socket object never leaves this thread: the connection does, as a duplicate of its
    // descriptor, with whatever was already read from it. Closing this object's own descriptor
    // then leaves the connection open.
    QByteArray buffered = socket_->readAll();
    const int descriptor = ::fcntl(int(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    disconnect(socket_, nullptr, this, nullptr);
    socket_->abort();
    socket_->deleteLater();  // and this connection with it
    // Ended here no longer: from its next seat.
    place_.unseat();
    // The place goes with the descriptor (without one the connection ends here, and so does its place).
    if (descriptor >= 0) worker_->handOver(descriptor, std::move(place_), std::move(buffered));
}

void HttpConnection::reject(int status, const QByteArray& code, const QString& message) {
    reject(HttpReply::json(status, {{QStringLiteral("code"), QString::fromLatin1(code)},
                                    {QStringLiteral("message"), message},
                                    {QStringLiteral("details"), QJsonValue::Null},
                                    {QStringLiteral("hint"), QJsonValue::Null}}));
}

ConnectionLedger::BodyCut HttpConnection::bodyCut() {
    HttpWorker* worker = worker_;
    HttpConnection* connection = this;
    return [worker, connection](quint64 id) {
        QMetaObject::invokeMethod(
            worker,
            [worker, connection, id] {
                // The body is counted until the connection holding it gives it back, on this
                // thread and at the latest as it goes: while counted, the connection is there.
                if (worker->ledger().holdsBody(id)) connection->cutBody(id);
            },
            Qt::QueuedConnection);
    };
}

void HttpConnection::cutBody(quint64 id) {
    if (state_ != State::Body || readingBody_.id() != id) return;
    // Answered at once and closed: the rest of its body is not waited for.
    drainRemaining_ = 0;
    reject(*bodyRefusal(ConnectionLedger::BodyAdmission::ServerFull));
}

void HttpConnection::reject(HttpReply r) {
    state_ = State::Rejected;
    requestEnds();
    // What was read of a body goes now, with its count.
    request_ = HttpRequest();
    readingBody_.reset();
    r.closeConnection = true;
    rejectionReply_ = renderHttpReply(r, false);
    rejectionSlot_ = reserveSlot();
    if (socket_->isOpen()) socket_->skip(socket_->bytesAvailable());
    // A client may keep sending a body we refused: read and drop up to 64 MiB of it so it can
    // read our answer, then close; anything larger is cut off at once.
    if (drainRemaining_ <= 0 || drainRemaining_ > 64 * 1024 * 1024) {
        drainRemaining_ = 0;
        finishRejection();
    } else {
        // ... but only for the rest of the request's time, and while it keeps the minimum rate:
        // a body that never comes must not hold the connection (and the unsent answer) for long.
        // When nothing is before it, the answer goes out at once (a client may read it while it
        // sends).
        armDeadline();
        if (nextWrite_ == rejectionSlot_) {
            draining_ = true;
            deliver(rejectionSlot_, std::exchange(rejectionReply_, {}), false);
        }
    }
}

void HttpConnection::finishRejection() {
    if (!rejectionReply_.isEmpty()) {
        deliver(rejectionSlot_, std::exchange(rejectionReply_, {}), true);
    } else if (draining_) {
        draining_ = false;
        socket_->disconnectFromHost();
    } else {
        return;
    }
    QTimer::singleShot(5000, socket_, [s = QPointer<QTcpSocket>(socket_)] {
        if (s) s->abort();
    });
}

void HttpConnection::deliver(quint64 slot, QByteArray bytes, bool close, std::shared_ptr<const FileBody> file) {
    // The work for this slot is done: nothing left to stop, its body no longer held.
    std::erase_if(abandonWatchers_, [slot](const auto& watcher) { return watcher.first == slot; });
    heldBodies_.erase(slot);
    // A file closed under its reply (the object's bytes are no longer held for it) ends it.
    if (file) {
        HttpWorker* worker = worker_;
        file->whenClosed([worker] { QMetaObject::invokeMethod(worker, &HttpWorker::endClosedFiles, Qt::QueuedConnection); });
    }
    pendingBytes_ += bytes.size();
    pending_.insert(slot, {std::move(bytes), std::move(file), close});
    sendReady();
    // An address whose clients leave far more unread than its share (replies that were under way
    // when reading stopped) loses the connections that are not reading.
    if (socket_->state() == QAbstractSocket::ConnectedState && reportedUnsent_ > limits_.maxUnsentBytes &&
        worker_->ledger().unsentOf(peer_) > 2 * limits_.unsentBytesPerClient) {
        socket_->abort();
    }
}

void HttpConnection::sendReady() {
    // A file's pieces go out in turns of this much, so one fast download does not keep the
    // thread's other connections waiting.
    const qint64 turnBytes = 16 * qMax<qint64>(1, limits_.filePieceBytes);
    // Whatever way this ends, the ledger learns which files are still held and what the
    // connection does now.
    const auto synced = qScopeGuard([this] {
        syncFiles();
        publishUse();
    });
    qint64 turn = 0;
    bool wrote = false;
    for (;;) {
        if (streamed_) {
            if (socket_->state() != QAbstractSocket::ConnectedState) {
                // The connection is ending: its unsent replies are dropped with it.
                streamed_.reset();
                pending_.clear();
                pendingBytes_ = 0;
                break;
            }
            // The next piece is read only when the socket has sent the last.
            if (socket_->bytesToWrite() > 0) break;
            if (turn >= turnBytes) {
                sendOnNextTurn();
                break;
            }
            const qint64 want = qMin(limits_.filePieceBytes, streamed_->size() - streamedOffset_);
            char* piece = worker_->pieceBuffer();
            if (streamed_->read(streamedOffset_, piece, want) != want) {
                // The file shrank, cannot be read or was closed under the reply: the promised
                // length cannot be kept, and the client must not take what it got for the whole.
                if (!streamed_->isClosed()) qWarning().noquote() << "a reply's file ended before its length; its connection is closed";
                streamed_.reset();
                socket_->abort();
                return;
            }
            streamedOffset_ += want;
            turn += want;
            writeOut(QByteArrayView(piece, want));
            wrote = true;
            lastActivity_.start();
            if (streamedOffset_ < streamed_->size()) continue;
            streamed_.reset();
            if (!replyWritten(streamedClose_)) return;
            continue;
        }
        if (pending_.isEmpty() || pending_.firstKey() != nextWrite_) break;
        Outgoing out = pending_.take(nextWrite_);
        pendingBytes_ -= out.bytes.size();
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            ++nextWrite_;
            continue;
        }
        if (out.file && out.file->isClosed()) {
            // Its file was closed while it waited: no head promising bytes that cannot follow.
            socket_->abort();
            return;
        }
        writeOut(out.bytes);
        wrote = true;
        lastActivity_.start();
        if (out.file && out.file->size() > 0) {
            streamed_ = std::move(out.file);
            streamedOffset_ = 0;
            streamedClose_ = out.close;
            continue;
        }
        if (!replyWritten(out.close)) return;
    }
    // Sent now rather than on the event loop's next turn: one wake-up less per reply.
    if (wrote && socket_->bytesToWrite() > 0) socket_->flush();
    // A flush made inside the socket's own bytesWritten (where this usually runs) that empties
    // the socket emits no further bytesWritten: a file's body waiting for one would wait for
    // ever. It goes on from the next turn instead.
    if (streamed_ && socket_->bytesToWrite() == 0) sendOnNextTurn();
    syncUnsent();
    if (paused_ && canStartRequest()) scheduleResume();
    if (state_ == State::Upgraded) maybeTransfer();
}

void HttpConnection::endIfFileClosed() {
    if (streamed_ && streamed_->isClosed()) socket_->abort();
}

void HttpConnection::sendOnNextTurn() {
    if (std::exchange(sendQueued_, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            sendQueued_ = false;
            sendReady();
        },
        Qt::QueuedConnection);
}

bool HttpConnection::replyWritten(bool close) {
    ++nextWrite_;
    if (!close) return true;
    socket_->disconnectFromHost();
    pending_.clear();
    pendingBytes_ = 0;
    syncUnsent();
    return false;
}

void HttpConnection::writeOut(QByteArrayView data) {
    // With nothing queued in the socket the reply goes to the kernel at once, in one call and
    // without a copy; what the kernel does not take now (a client slow to read) is queued in the
    // socket, which sends it as the client reads and reports a failed connection its own way.
    qint64 sent = 0;
    if (socket_->bytesToWrite() == 0) {
        const ssize_t n = ::send(int(socket_->socketDescriptor()), data.constData(), size_t(data.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent = n;
    }
    if (sent < data.size()) socket_->write(data.constData() + sent, data.size() - sent);
}

void ReplyHandle::send(const HttpReply& reply) const {
    if (!sent_ || *sent_) return;
    *sent_ = true;
    if (!connection_) return;
    Q_ASSERT(QThread::currentThread() == connection_->thread());
    // A file's body follows its head from the file; a HEAD request gets the head alone.
    std::shared_ptr<const FileBody> file = head_ || !replyHasBody(reply.status) ? nullptr : reply.file;
    if (close_ && !reply.closeConnection) {
        HttpReply r = reply;
        r.closeConnection = true;
        connection_->deliver(slot_, renderHttpReply(r, head_), true, std::move(file));
        return;
    }
    connection_->deliver(slot_, renderHttpReply(reply, head_), reply.closeConnection, std::move(file));
}

void ReplyHandle::onAbandoned(std::function<void()> onGone) const {
    if (!connection_) {
        onGone();
        return;
    }
    Q_ASSERT(QThread::currentThread() == connection_->thread());
    connection_->onAbandoned(slot_, std::move(onGone));
}

// ---------------------------------------------------------------------------------------------
// HttpWorker

HttpWorker::HttpWorker(HttpServer* server, const HttpLimits& limits, std::shared_ptr<ConnectionLedger> ledger)
    : server_(server), limits_(limits), ledger_(std::move(ledger)) {}

std::optional<HttpReply> HttpWorker::checkHead(const HttpRequest& request) const {
    return server_->headCheck_ ? server_->headCheck_(request) : std::nullopt;
}

void HttpWorker::adopt(qintptr descriptor, ConnectionPlace place) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The connection is the socket's child: its place is given back as the socket goes.
    new HttpConnection(socket, this, limits_, std::move(place));
}

char* HttpWorker::pieceBuffer() {
    if (piece_.size() < limits_.filePieceBytes) piece_.resize(qMax<qint64>(1, limits_.filePieceBytes));
    return piece_.data();
}

void HttpWorker::endClosedFiles() {
    for (HttpConnection* c : findChildren<HttpConnection*>()) c->endIfFileClosed();
}

void HttpWorker::closeAll() {
    const QList<QTcpSocket*> sockets = findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly);
    for (QTcpSocket* s : sockets) {
        s->abort();
        delete s;
    }
}

void HttpWorker::handle(HttpRequest request, const ReplyHandle& reply) { server_->handler_(std::move(request), reply); }

void HttpWorker::handOver(qintptr descriptor, ConnectionPlace place, QByteArray buffered) {
    // Still one open connection, with the same place: should the call never run (the server
    // going), the place is given back as the call is dropped.
    HttpServer* server = server_;
    auto moving = std::make_shared<ConnectionPlace>(std::move(place));
    QMetaObject::invokeMethod(
        server,
        [server, descriptor, moving, buffered = std::move(buffered)] {
            server->acceptWebSocket(descriptor, std::move(*moving), buffered);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// HttpServer

// Listens, and accepts connections itself rather than through the server's own notifier: when the
// descriptors run out, a failed accept leaves the connection waiting in the listen queue, and
// trying again at once would only spin. It waits a moment instead (the ledger makes room
// meanwhile), and also while the newcomers seated on credit are many.
class HttpServer::Acceptor : public QTcpServer {
public:
    explicit Acceptor(HttpServer* server) : server_(server) {
        resume_.setSingleShot(true);
        connect(&resume_, &QTimer::timeout, this, [this] {
            if (!notifier_) return;
            if (server_->ledger_->roomToAccept()) {
                notifier_->setEnabled(true);
            } else {
                resume_.start(kCreditLookMs);
            }
        });
    }

    // After listen(): the listening descriptor is watched here from now on.
    void takeOver() {
        pauseAccepting();
        notifier_ = std::make_unique<QSocketNotifier>(socketDescriptor(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &Acceptor::acceptWaiting);
    }
    // Before close().
    void stopAccepting() {
        resume_.stop();
        notifier_.reset();
    }

private:
    // How often accepting looks again while waiting for newcomers seated on credit to be covered.
    static constexpr int kCreditLookMs = 20;
    // At most this many at a time, so that a flood of connections lets the thread's timers run.
    static constexpr int kBatch = 64;

    void acceptWaiting() {
        const int listening = int(socketDescriptor());
        for (int i = 0; i < kBatch; ++i) {
            const int descriptor = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (descriptor < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    ++server_->acceptShortages_;
                    server_->ledger_->descriptorsRanOut();
                } else {
                    qWarning("accepting a connection failed: %s", std::strerror(errno));
                }
                pause(server_->limits_.acceptPauseMs);
                return;
            }
            server_->accepted(descriptor);
            if (!server_->ledger_->roomToAccept()) {
                pause(kCreditLookMs);
                return;
            }
        }
    }

    void pause(int ms) {
        notifier_->setEnabled(false);
        resume_.start(qMax(1, ms));
    }

    HttpServer* server_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer resume_{this};
};

HttpServer::HttpServer(const HttpLimits& limits, Handler handler, WebSocketHandler onWebSocket, QObject* parent)
    : QObject(parent),
      limits_(limits),
      handler_(std::move(handler)),
      onWebSocket_(std::move(onWebSocket)),
      ledger_(std::make_shared<ConnectionLedger>(limits)),
      webSockets_(std::make_unique<QWebSocketServer>(QStringLiteral("korvanta_gateway"), QWebSocketServer::NonSecureMode)) {
    connect(webSockets_.get(), &QWebSocketServer::newConnection, this, [this] {
        while (webSockets_->hasPendingConnections()) {
            std::unique_ptr<QWebSocket> socket(webSockets_->nextPendingConnection());
            socket->setParent(nullptr);
            if (onWebSocket_) onWebSocket_(std::move(socket));
        }
    });
}

HttpServer::~HttpServer() {
    stop();
    workers_.clear();
    threads_.clear();
}

quint16 HttpServer::listenOn(const QHostAddress& address, quint16 port) {
    if (acceptThread_) return port_;
    const int count = qMax(1, limits_.threads);
    for (int i = 0; i < count; ++i) {
        auto worker = std::make_unique<HttpWorker>(this, limits_, ledger_);
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("http-%1").arg(i));
        worker->moveToThread(thread.get());
        thread->start();
        workers_.push_back(std::move(worker));
        threads_.push_back(std::move(thread));
    }
    // New connections are taken on a thread of their own: the owner thread may be busy (it
    // sends the realtime events).
    acceptThread_ = std::make_unique<QThread>();
    acceptThread_->setObjectName(QStringLiteral("http-accept"));
    acceptThread_->start();
    acceptor_ = new Acceptor(this);
    acceptor_->moveToThread(acceptThread_.get());
    quint16 bound = 0;
    Acceptor* acceptor = acceptor_;
    runAndWait(acceptor, [acceptor, address, port, &bound] {
        // Room for a burst of clients connecting at once (the default backlog is 50).
        acceptor->setListenBacklogSize(1024);
        if (!acceptor->listen(address, port)) return;
        acceptor->takeOver();
        bound = acceptor->serverPort();
    });
    port_ = bound;
    if (port_ == 0) stop();
    return port_;
}

void HttpServer::stop() {
    if (acceptThread_ && acceptThread_->isRunning()) {
        Acceptor* acceptor = acceptor_;
        runAndWait(acceptor, [acceptor] {
            acceptor->stopAccepting();
            acceptor->close();
        });
        // Deleted on its own thread as that thread ends.
        acceptor->deleteLater();
        acceptor_ = nullptr;
        acceptThread_->quit();
        acceptThread_->wait();
    }
    for (size_t i = 0; i < threads_.size(); ++i) {
        if (!threads_[i]->isRunning()) continue;
        HttpWorker* worker = workers_[i].get();
        runAndWait(worker, [worker] { worker->closeAll(); });
        threads_[i]->quit();
        threads_[i]->wait();
    }
}

// On the accepting thread.
void HttpServer::accepted(qintptr descriptor) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    const bool known = ::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // The client it counts as for every per-client limit (an IPv6 peer by its /64).
    const QString peer = known ? clientKey(QHostAddress(reinterpret_cast<const sockaddr*>(&address))) : QString();
    ConnectionPlace place = known && !workers_.empty() ? ledger_->admit(peer) : ConnectionPlace();
    if (!place) {
        ::close(int(descriptor));
        return;
    }
    HttpWorker* worker = workers_[nextWorker_++ % workers_.size()].get();
    auto moving = std::make_shared<ConnectionPlace>(std::move(place));
    QMetaObject::invokeMethod(
        worker, [worker, descriptor, moving] { worker->adopt(descriptor, std::move(*moving)); }, Qt::QueuedConnection);
}

void HttpServer::acceptWebSocket(qintptr descriptor, ConnectionPlace place, const QByteArray& buffered) {
    // A socket of this thread's own around the connection; it stays ours: it deletes itself once
    // closed (or goes with the server), and its place goes with it. Nothing here may hang on the
    // socket's signals: the WebSocket wrapped around it disconnects all of them as it goes, so a
    // socket that is still closing then would never hear of its end. What the HTTP thread had read
    // (the handshake, perhaps the first frames) is read first; it and every later byte pass the
    // frame check (a client frame without a mask closes the connection with 1002).
    auto* socket = new ClientFrameSocket(buffered, this);
    if (!socket->adopt(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    // Should another client need its place, it goes as a server going away closes a WebSocket
    // (its descriptor within a second, whether or not its client reads); the realtime hub hears
    // of it as of any other end.
    place.use(PlaceUse::WebSocket);
    if (!place.seat(this, [socket] {
            socket->closeWith(QWebSocketProtocol::CloseCodeGoingAway, "connection places are full", 1000);
        })) {
        // Its place was given away while it came here.
        delete socket;
        return;
    }
    new PlaceKeeper(std::move(place), socket);
    socket->setDeleteWhenClosed(true);
    // The handshake is read from what is already buffered (the server looks at it at once).
    webSockets_->handleConnection(socket);
}

}  // namespace korvanta::gateway
