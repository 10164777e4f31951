/*
 * Accepts websocket clients speaking topic/event/payload/ref frames, lets them join channels that
 * subscribe to INSERT and UPDATE changes of public tables, and pushes each changed row to the
 * channels whose filters it matches. addSocket admits a socket and onMessage dispatches its
 * frames; join validates the postgres_changes bindings, reserves room in the subscription budget
 * and queues a JoinCheck, which pumpChecks tries against the database in rounds before finishJoin
 * installs the bindings. onChange looks up the cached Subscribers of a table and event (channels
 * grouped by the caller they read as) and queues a Change; pump and read re-read the row once per
 * group over the pool, and deliver sends the frames. The subscribers_ cache is dropped for a table
 * whenever a channel's bindings or caller change, and busy_ and checking_ keep one change read and
 * one join round in flight at a time.
 */
#include "backend/gateway/realtime_hub.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <limits>
#include <utility>

#include "backend/gateway/catalog_store.h"
#include "backend/gateway/client_address.h"
#include "backend/gateway/db_pool.h"
#include "backend/gateway/postgrest_query.h"
#include "backend/gateway/realtime_reader.h"

namespace korvanta::gateway {

namespace {

// Applied by addSocket as both the largest incoming frame and the largest incoming message a
// socket accepts.
constexpr int kMaxFrameBytes = 64 * 1024;
// The most postgres_changes entries one join may carry; more refuses the join's subscriptions.
constexpr int kMaxBindings = 100;
// Compared against a running sum of valueCount over every binding of one join, so three bindings
// each with an in list of 80 values (240) are refused.
constexpr int kMaxChannelValues = 200;    // filter values in all of one channel's subscriptions
// One statement evaluates at most this many distinct filters and parameters (the protocol allows
// 65,535 parameters); a group with more is read with several statements.
constexpr int kMaxFiltersPerStatement = 500;
// addTarget starts a new chunk when the last chunk's bound parameters plus the next filter's
// values would pass this.
constexpr int kMaxParamsPerStatement = 20000;
// The statement timeout handed to realtime_reader::run for a change's re-read; the join check
// below gets a shorter one.
constexpr int kReadTimeoutMs = 5000;
constexpr int kCheckTimeoutMs = 2000;
// A round stops collecting once either bound is reached; the statement count is checked before a
// join is added, so a round can pass it by one join's statements.
constexpr int kChecksPerRound = 64;  // joins whose filters one round trip tries
constexpr int kStatementsPerRound = 512;  // ... and at most about this many statements of theirs
// Connections one change's reads are shared out over (the hub's pool has one more, for joins).
constexpr int kReadingConnections = RealtimeHub::kConnections - 1;
// sweep runs every 15 s, so a socket that sends nothing is closed between 90 and 105 s after its
// last frame.
constexpr qint64 kIdleMs = 90000;    // clients beat every 25 s

// Counts the bound parameters filterSql will add: one per value of an in list, one for any other
// operator. For "a=eq.1,b=in.(x,y,z)" it gives 1 + 3 = 4; the budget and the chunk limits use the
// same count.
int valueCount(const QList<RealtimeHub::Filter>& filters) {
    int n = 0;
    for (const RealtimeHub::Filter& f : filters) n += f.op == QLatin1String("in") ? int(f.values.size()) : 1;
    return n;
}

// Builds one comparison on the row alias "t". Each value is appended to params and named by the
// new size, so numbering continues after what params already holds: in a chunk whose slot 1 is the
// row id, the first filter value becomes $2.
QByteArray filterSql(const RealtimeHub::Filter& f, DbParams& params) {
    auto bind = [&params](const QString& v) {
        params.append(v.toUtf8());
        return '$' + QByteArray::number(params.size());
    };
    const QByteArray ref = "t." + quoteIdent(f.column);
    if (f.op == QLatin1String("in")) {
        // An in list with no values matches nothing and binds no parameter.
        if (f.values.isEmpty()) return "FALSE";
        QList<QByteArray> b;
        for (const QString& v : f.values) b.append(bind(v));
        return ref + " IN (" + b.join(", ") + ')';
    }
    // Only these six operators and "in" pass parseFilter, so the lookup always finds a symbol for
    // a parsed filter.
    static const QHash<QString, QByteArray> ops = {{QStringLiteral("eq"), "="},  {QStringLiteral("neq"), "<>"},
                                                   {QStringLiteral("lt"), "<"},  {QStringLiteral("lte"), "<="},
                                                   {QStringLiteral("gt"), ">"},  {QStringLiteral("gte"), ">="}};
    return ref + ' ' + ops.value(f.op) + ' ' + bind(f.value);
}

// Serialises a one-element JSON array and strips its brackets, leaving the text as a quoted,
// escaped JSON string literal: a"b becomes "a\"b".
QByteArray jsonString(const QString& text) {
    return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// A binding with no filters yields TRUE, so it matches every row of its table.
QByteArray filtersSql(const QList<RealtimeHub::Filter>& filters, DbParams& params) {
    QList<QByteArray> parts;
    for (const RealtimeHub::Filter& f : filters) parts.append(filterSql(f, params));
    return parts.isEmpty() ? QByteArray("TRUE") : parts.join(" AND ");
}

// The record as the caller may read it (private columns masked like a REST read; null when not
// asked for) and every filter's verdict as one array, of the rows `where` picks. The join check
// runs the same statement with no row, so whatever would make the re-read fail (a value the
// column's type cannot hold, a comparison the type lacks, a missing privilege) fails there.
QByteArray readSql(const TableInfo& info, bool seesEverything, bool withRecord, const QList<QByteArray>& filters,
                   const QByteArray& where) {
    // With a record, row_to_json over allColumns under alias "t" gives the row as the caller may
    // see it; later chunks of a group pass false and carry only verdicts.
    QByteArray sql = "SELECT ";
    sql += withRecord ? "(SELECT row_to_json(r) FROM (SELECT " + SqlBuilder::allColumns(info, "t", seesEverything) +
                            ") AS r)::text"
                      : QByteArray("NULL::text");
    sql += ", ARRAY[";
    for (qsizetype i = 0; i < filters.size(); ++i) {
        if (i > 0) sql += ", ";
        // coalesce turns a null comparison (a null column) into false, so every verdict is t or f.
        sql += "coalesce(" + filters[i] + ", false)";
    }
    // The verdict array is cast to text, giving the literal form {t,f,...} that read splits; the
    // table is always taken from schema public.
    return sql + "]::boolean[]::text FROM \"public\"." + quoteIdent(info.name) + " AS t WHERE " + where;
}

}  // namespace

// The budget is built from the limits' subscription settings; the sweeper starts at once.
RealtimeHub::RealtimeHub(const CallerResolver& resolver, CatalogStore& catalog, DbPool& pool, RealtimeLimits limits,
                         QObject* parent)
    : QObject(parent),
      resolver_(resolver),
      catalog_(catalog),
      pool_(pool),
      limits_(limits),
      budget_(limits.subscriptions) {
    sweeper_.setInterval(15000);
    connect(&sweeper_, &QTimer::timeout, this, &RealtimeHub::sweep);
    sweeper_.start();
}

// Disconnecting the sockets' signals from the hub first keeps their disconnected handlers from
// running against clients_ while the hub is torn down.
RealtimeHub::~RealtimeHub() {
    for (auto& [socket, client] : clients_) {
        socket->disconnect(this);
        socket->deleteLater();
    }
}

// Parses "col=op.value" terms separated by commas, for example room=eq.7,kind=in.(a,"b c"), which
// gives two filters, the second with values a and b c. Blank text is accepted as no filters; any
// malformed term, more than ten terms or more than kMaxFilterValues values in all return false.
bool RealtimeHub::parseFilter(const QString& text, QList<Filter>* out) {
    out->clear();
    if (text.trimmed().isEmpty()) return true;
    // Commas inside an in.(...) list do not separate filters.
    QStringList parts;
    int depth = 0;
    QString current;
    for (const QChar ch : text) {
        // Parentheses only raise and lower the depth used for splitting; only commas at depth zero
        // end a term.
        if (ch == u'(') ++depth;
        if (ch == u')') --depth;
        if (ch == u',' && depth == 0) {
            parts.append(current);
            current.clear();
            continue;
        }
        current.append(ch);
    }
    parts.append(current);
    if (parts.size() > 10) return false;
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(u'=');
        // No "=" at all, or one at position 0 (an empty column name), is refused.
        if (eq <= 0) return false;
        Filter f;
        f.column = part.left(eq).trimmed();
        const QString rest = part.mid(eq + 1);
        const qsizetype dot = rest.indexOf(u'.');
        // The operator must be non-empty; the value after the dot may be empty, as in "a=eq.".
        if (dot <= 0) return false;
        f.op = rest.left(dot);
        f.value = rest.mid(dot + 1);
        static const QStringList ops = {QStringLiteral("eq"), QStringLiteral("neq"), QStringLiteral("lt"),
                                        QStringLiteral("lte"), QStringLiteral("gt"), QStringLiteral("gte"),
                                        QStringLiteral("in")};
        if (!ops.contains(f.op)) return false;
        if (f.op == QLatin1String("in")) {
            if (!f.value.startsWith(u'(') || !f.value.endsWith(u')')) return false;
            // The text between the parentheses is split on every comma; each item is trimmed and
            // loses one pair of surrounding double quotes.
            for (QString v : f.value.mid(1, f.value.size() - 2).split(u',')) {
                v = v.trimmed();
                if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"')) v = v.mid(1, v.size() - 2);
                f.values.append(v);
            }
        }
        out->append(f);
    }
    return valueCount(*out) <= kMaxFilterValues;
}

// Hashes event, schema, table and filter joined by newlines with 32-bit FNV-1a, so the same four
// parameters give the same id on any socket and in any join.
qint64 RealtimeHub::subscriptionId(const QString& event, const QString& schema, const QString& table,
                                   const QString& filter) {
    const QByteArray key = (event + u'\n' + schema + u'\n' + table + u'\n' + filter).toUtf8();
    quint32 h = 2166136261u;  // FNV-1a: the same parameters always give the same id
    for (char c : key) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    // Keeping only the low 27 bits makes the id non-negative and exactly representable as the JSON
    // double the join echo carries.
    return qint64(h & 0x7FFFFFF);
}

RealtimeHub::Client* RealtimeHub::find(QWebSocket* socket) {
    auto it = clients_.find(socket);
    return it == clients_.end() ? nullptr : it->second.get();
}

// Takes ownership by making the hub the socket's QObject parent. The checks run in order (path,
// protocol version with an empty vsn accepted, API key from the query or the apikey header,
// per-peer socket count), and any failure closes the socket and schedules its deletion.
void RealtimeHub::addSocket(std::unique_ptr<QWebSocket> owned) {
    QWebSocket* socket = owned.release();
    socket->setParent(this);
    socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
    socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    const QUrl url = socket->requestUrl();
    const QUrlQuery query(url);
    if (url.path() != QLatin1String("/realtime/v1/websocket") && url.path() != QLatin1String("/realtime/v1/websocket/")) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
        socket->deleteLater();
        return;
    }
    const QString vsn = query.queryItemValue(QStringLiteral("vsn"));
    if (!vsn.isEmpty() && vsn != QLatin1String("1.0.0")) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("only vsn 1.0.0 is served"));
        socket->deleteLater();
        return;
    }
    QByteArray key = query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8();
    if (key.isEmpty()) key = socket->request().rawHeader("apikey");
    const CallerCheck check = resolver_.fromToken(key);
    // The socket-level key must resolve and must not be a user token; user identities come later
    // through the access_token of a join or an access_token event.
    if (!check.ok() || check.caller.isUser()) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid API key"));
        socket->deleteLater();
        return;
    }
    const QString peer = clientKey(socket->peerAddress());
    if (socketsPerPeer_.value(peer) >= limits_.socketsPerClient) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many connections"));
        socket->deleteLater();
        return;
    }
    // The per-peer count is raised only once every check has passed, and lowered in the
    // disconnected handler below.
    ++socketsPerPeer_[peer];
    auto client = std::make_unique<Client>();
    client->socket = socket;
    client->peer = peer;
    client->socketCaller = check.caller;
    client->lastSeen.start();
    clients_.emplace(socket, std::move(client));
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { onMessage(socket, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray&) {
        socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("text frames only"));
    });
    // Undoes each channel's user count, budget share and cached subscribers, then the peer count;
    // erasing the entry destroys the Client and its channels.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        auto it = clients_.find(socket);
        if (it != clients_.end()) {
            Client& gone = *it->second;
            for (auto channel = gone.channels.begin(); channel != gone.channels.end(); ++channel) {
                countUser(gone, channel->caller, -1);
                releaseLoad(*channel);
                invalidate(*channel);
            }
            auto n = socketsPerPeer_.find(gone.peer);
            if (n != socketsPerPeer_.end() && --(*n) <= 0) socketsPerPeer_.erase(n);
            clients_.erase(it);
        }
        socket->deleteLater();
    });
}

// Idle sockets are closed after the walk over clients_, since a socket's disconnected handler
// erases its own entry from that map.
void RealtimeHub::sweep() {
    QList<QWebSocket*> idle;
    for (auto& [socket, client] : clients_) {
        if (client->lastSeen.elapsed() > kIdleMs) idle.append(socket);
    }
    for (QWebSocket* s : idle) s->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("heartbeat timeout"));
}

// A cut client gets nothing more; after every frame the socket's unsent bytes are checked against
// the per-socket limit.
void RealtimeHub::send(Client& client, const QString& topic, const QString& event, const QJsonObject& payload,
                       const QJsonValue& ref) {
    const QJsonObject frame{{QStringLiteral("topic"), topic},
                            {QStringLiteral("event"), event},
                            {QStringLiteral("payload"), payload},
                            {QStringLiteral("ref"), ref}};
    if (client.cut) return;
    client.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    checkUnsent(client);
}

// Returns true when the client is or has just been cut. Setting cut at once stops further frames,
// and sweep-free paths such as subscribersOf and deliver skip cut clients; the QPointer lets the
// queued abort skip a socket deleted in the meantime.
bool RealtimeHub::checkUnsent(Client& client) {
    if (client.cut) return true;
    const qint64 unsent = client.socket->bytesToWrite();
    if (unsent <= limits_.socketUnsentBytes) return false;
    client.cut = true;
    qWarning().noquote() << "realtime: closing a socket of" << client.peer << "that left" << unsent << "bytes unread";
    // Not here: the caller may be walking the clients.
    QMetaObject::invokeMethod(
        this, [socket = QPointer<QWebSocket>(client.socket)] {
            if (socket) socket->abort();
        },
        Qt::QueuedConnection);
    return true;
}

// Sums the unsent bytes of every live socket and, when the sum passes totalUnsentBytes, cuts
// sockets largest first until it no longer does. With a limit of 10 and holdings 8, 3 and 2 (13),
// only the socket holding 8 is cut, leaving 5.
void RealtimeHub::checkTotalUnsent() {
    qint64 total = 0;
    QList<QPair<qint64, Client*>> holding;
    for (auto& [socket, client] : clients_) {
        if (client->cut) continue;
        const qint64 unsent = socket->bytesToWrite();
        if (unsent <= 0) continue;
        total += unsent;
        holding.append({unsent, client.get()});
    }
    if (total <= limits_.totalUnsentBytes) return;
    // The sockets holding most go first.
    std::sort(holding.begin(), holding.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [unsent, client] : std::as_const(holding)) {
        if (total <= limits_.totalUnsentBytes) break;
        total -= unsent;
        client->cut = true;
        qWarning().noquote() << "realtime: closing a socket of" << client->peer << "that left" << unsent
                             << "bytes unread (all sockets together are past their limit)";
        QMetaObject::invokeMethod(
            this, [socket = QPointer<QWebSocket>(client->socket)] {
                if (socket) socket->abort();
            },
            Qt::QueuedConnection);
    }
}

void RealtimeHub::reply(Client& client, const QString& topic, const QJsonValue& ref, const QString& status,
                        const QJsonObject& response) {
    send(client, topic, QStringLiteral("phx_reply"),
         {{QStringLiteral("status"), status}, {QStringLiteral("response"), response}}, ref);
}

// Any text frame from a live client counts as a sign of life, even one that is not valid JSON. A
// ref is echoed only when it is a string; otherwise replies carry null. Frames with no topic, a
// topic over 512 characters or no event are ignored.
void RealtimeHub::onMessage(QWebSocket* socket, const QString& text) {
    Client* client = find(socket);
    if (!client || client->cut) return;
    client->lastSeen.start();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return;  // not a frame: ignored
    const QJsonObject frame = doc.object();
    const QString topic = frame.value(QLatin1String("topic")).toString();
    const QString event = frame.value(QLatin1String("event")).toString();
    const QJsonValue refValue = frame.value(QLatin1String("ref"));
    const QJsonValue ref = refValue.isString() ? refValue : QJsonValue(QJsonValue::Null);
    const QJsonObject payload = frame.value(QLatin1String("payload")).toObject();
    if (topic.isEmpty() || topic.size() > 512 || event.isEmpty()) return;

    if (topic == QLatin1String("phoenix") && event == QLatin1String("heartbeat")) {
        reply(*client, topic, ref, QStringLiteral("ok"), {});
        return;
    }
    // A join is accepted for any topic, including one not joined yet; every other event needs an
    // existing channel.
    if (event == QLatin1String("phx_join")) {
        join(*client, topic, ref, payload);
        return;
    }
    auto channel = client->channels.find(topic);
    if (channel == client->channels.end()) {
        reply(*client, topic, ref, QStringLiteral("error"), {{QStringLiteral("reason"), QStringLiteral("unmatched topic")}});
        return;
    }
    if (event == QLatin1String("phx_leave")) {
        // The join ref is copied out because dropChannel erases the channel it lives in.
        const QString joinRef = channel->joinRef;
        dropChannel(*client, topic);
        reply(*client, topic, ref, QStringLiteral("ok"), {});
        send(*client, topic, QStringLiteral("phx_close"), {}, joinRef.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(joinRef));
        return;
    }
    // Renews or changes the channel's caller. An invalid token, or a new identity past its own
    // limits, drops the channel; a token for the same key keeps its count untouched.
    if (event == QLatin1String("access_token")) {
        const CallerCheck check = resolver_.fromToken(payload.value(QLatin1String("access_token")).toString().toUtf8());
        QString refusal;
        if (!check.ok()) {
            refusal = QStringLiteral("Invalid access token: ") + check.detail;
        } else if (capKey(*client, check.caller) != capKey(*client, channel->caller)) {
            // The channel now counts for the token's user (a sign-in or sign-out on a live socket).
            countUser(*client, channel->caller, -1);
            channel->caller = Caller();
            refusal = userRefusal(*client, check.caller);
            if (refusal.isEmpty()) {
                countUser(*client, check.caller, 1);
            } else {
                refusal = QStringLiteral("Cannot take the access token: ") + refusal;
            }
        }
        if (!refusal.isEmpty()) {
            // A channel whose token went bad stops receiving anything.
            const QString joinRef = channel->joinRef;
            dropChannel(*client, topic);
            // mid(9) drops the "realtime:" prefix, which join requires of every channel's topic.
            send(*client, topic, QStringLiteral("system"),
                 {{QStringLiteral("channel"), topic.mid(9)},
                  {QStringLiteral("extension"), QStringLiteral("system")},
                  {QStringLiteral("message"), refusal},
                  {QStringLiteral("status"), QStringLiteral("error")}},
                 QJsonValue::Null);
            send(*client, topic, QStringLiteral("phx_close"), {}, joinRef.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(joinRef));
            return;
        }
        // Invalidating the cached subscribers makes the next change regroup this channel under the
        // new caller's role and claims.
        channel->caller = check.caller;
        // It reads as the new caller from the next change on.
        invalidate(*channel);
        return;
    }
    // Broadcast and presence are not served; a pushed event is acknowledged so the client moves on.
    if (!ref.isNull()) reply(*client, topic, ref, QStringLiteral("ok"), {});
}

// The key limits are counted under: empty for the service role (not counted), "user:<id>" for a
// signed-in user, and "client:<peer>" for anonymous callers, which are therefore counted per peer
// address.
QString RealtimeHub::capKey(const Client& client, const Caller& caller) {
    if (caller.isService()) return {};
    if (caller.isUser()) return QStringLiteral("user:") + caller.userId;
    return QStringLiteral("client:") + client.peer;
}

// The channel limit applies to every join under the key; the socket limit only when this socket
// does not already hold a channel for it. With socketsPerUser at 3 and a user on three sockets, a
// join from a fourth socket is refused, while more joins on the three pass that check.
QString RealtimeHub::userRefusal(const Client& client, const Caller& caller) const {
    const QString key = capKey(client, caller);
    if (key.isEmpty()) return {};
    if (channelsPerUser_.value(key) >= limits_.channelsPerUser) return QStringLiteral("too many channels");
    if (!client.userChannels.contains(key) && socketsPerUser_.value(key) >= limits_.socketsPerUser) {
        return QStringLiteral("too many connections");
    }
    return {};
}

// Keeps three counts in step: this socket's channels per key, the sockets per key (raised when
// this socket's count goes from zero to positive, lowered on the way back) and the channels per
// key. Entries that reach zero are removed, so value() returning 0 means none.
void RealtimeHub::countUser(Client& client, const Caller& caller, int delta) {
    const QString user = capKey(client, caller);
    if (user.isEmpty()) return;
    const int before = client.userChannels.value(user);
    const int after = before + delta;
    if (after > 0) {
        client.userChannels.insert(user, after);
    } else {
        client.userChannels.remove(user);
    }
    auto bump = [](QHash<QString, int>& counts, const QString& key, int by) {
        const int n = counts.value(key) + by;
        if (n > 0) {
            counts.insert(key, n);
        } else {
            counts.remove(key);
        }
    };
    if (before <= 0 && after > 0) bump(socketsPerUser_, user, 1);
    if (before > 0 && after <= 0) bump(socketsPerUser_, user, -1);
    bump(channelsPerUser_, user, delta);
}

// join always drops an existing channel of the topic first, so this insert never overwrites a
// channel that is still counted.
void RealtimeHub::addChannel(Client& client, const Channel& channel) {
    client.channels.insert(channel.topic, channel);
    countUser(client, channel.caller, 1);
}

// The order matters: counts and budget are given back and the cached subscribers invalidated while
// the channel and its bindings still exist, and only then is it erased.
void RealtimeHub::dropChannel(Client& client, const QString& topic) {
    auto it = client.channels.find(topic);
    if (it == client.channels.end()) return;
    countUser(client, it->caller, -1);
    releaseLoad(*it);
    invalidate(*it);
    client.channels.erase(it);
}

// The table name is cut to 64 characters before it goes into a message.
QString RealtimeHub::budgetProblem(const SubscriptionBudget::Refusal& refusal) {
    const QString table = refusal.table.left(64);
    switch (refusal.kind) {
    case SubscriptionBudget::Refusal::Kind::CallerShare:
        return QStringLiteral("too many subscriptions to \"%1\" from one caller").arg(table);
    case SubscriptionBudget::Refusal::Kind::AnonymousFull:
        return QStringLiteral("too many subscriptions to \"%1\" (all anonymous channels together)").arg(table);
    case SubscriptionBudget::Refusal::Kind::TableFull:
        break;
    }
    return QStringLiteral("too many subscriptions to \"%1\" (all channels together)").arg(table);
}

// Each binding loads its table by one plus its filter values: two bindings on "msgs", one with an
// in list of three values, load it by (1+0) + (1+3) = 5. The budget may accept the load without
// holding it; only a held load is marked budgeted and recorded in budgeted_, which evict uses to
// find the channel by its seq.
QString RealtimeHub::reserveLoad(Client& client, Channel& channel, const QList<Binding>& bindings) {
    SubscriptionBudget::Load load;
    for (const Binding& b : bindings) load[b.table] += 1 + valueCount(b.filters);
    const bool anonymous = !channel.caller.isService() && !channel.caller.isUser();
    const SubscriptionBudget::Outcome outcome = budget_.take(channel.seq, capKey(client, channel.caller), anonymous, load);
    if (outcome.refused) return budgetProblem(*outcome.refused);
    if (budget_.holds(channel.seq)) {
        channel.budgeted = true;
        budgeted_.insert(channel.seq, {client.socket, channel.topic});
    }
    // Channels whose room went to this join are evicted after this join's own place is recorded.
    for (const SubscriptionBudget::Eviction& eviction : outcome.evicted) evict(eviction);
    return {};
}

// Does nothing for a channel that holds no budget, so calling it again after eviction or release
// is harmless.
void RealtimeHub::releaseLoad(Channel& channel) {
    if (!channel.budgeted) return;
    budget_.giveBack(channel.seq);
    budgeted_.remove(channel.seq);
    channel.budgeted = false;
}

// A channel whose subscriptions the budget gave to another join (already given back there): it
// gets no more changes, and its client is told as for a refused join.
void RealtimeHub::evict(const SubscriptionBudget::Eviction& eviction) {
    // take removes the record, since the budget has already taken this channel's room back.
    const QPair<QWebSocket*, QString> where = budgeted_.take(eviction.item);
    Client* client = where.first ? find(where.first) : nullptr;
    const auto channel = client ? client->channels.find(where.second) : QHash<QString, Channel>::iterator();
    const bool found = client && channel != client->channels.end() && channel->seq == eviction.item && channel->budgeted;
    // Every channel counted in the budget is there until it gives its count back.
    Q_ASSERT(found);
    if (!found) {
        qWarning().noquote() << "realtime: the subscription budget gave away the room of a channel that has gone";
        return;
    }
    channel->budgeted = false;
    const QString problem = budgetProblem(eviction.reason);
    if (channel->bindings.isEmpty()) {
        // Its join is still being tried: its answer tells.
        channel->dropped = problem;
        return;
    }
    // The cached subscribers are invalidated before the bindings are cleared, because invalidate
    // walks the bindings to find the tables.
    invalidate(*channel);
    channel->bindings.clear();
    subscriptionError(*client, where.second, problem);
}

// Removes the cached INSERT and UPDATE subscribers of every table the channel binds; DELETE is
// never cached because onChange ignores it. Only consecutive bindings on the same table are
// skipped, so a table reappearing later is just removed twice.
void RealtimeHub::invalidate(const Channel& channel) {
    QString last;
    for (const Binding& b : channel.bindings) {
        if (b.table == last) continue;  // a channel's subscriptions are mostly on one table
        last = b.table;
        subscribers_.remove(b.table + QStringLiteral("\nINSERT"));
        subscribers_.remove(b.table + QStringLiteral("\nUPDATE"));
    }
}

// Validates the bindings, reserves budget and queues the channel's filters to be tried by the
// database; the channel is added before the answer, so a join in progress already counts against
// the limits.
void RealtimeHub::join(Client& client, const QString& topic, const QJsonValue& ref, const QJsonObject& payload) {
    if (!topic.startsWith(QLatin1String("realtime:"))) {
        reply(client, topic, ref, QStringLiteral("error"), {{QStringLiteral("reason"), QStringLiteral("unmatched topic")}});
        return;
    }
    // Joining a topic again replaces its channel.
    dropChannel(client, topic);
    // Checked after the old channel of the same topic is dropped, so joining a topic again never
    // counts against itself.
    if (client.channels.size() >= limits_.channelsPerSocket) {
        reply(client, topic, ref, QStringLiteral("error"), {{QStringLiteral("reason"), QStringLiteral("too many channels")}});
        return;
    }
    Caller caller = client.socketCaller;
    const QString token = payload.value(QLatin1String("access_token")).toString();
    // A token in the join payload replaces the socket's caller for this channel only; an expired
    // token gets its own reason.
    if (!token.isEmpty()) {
        const CallerCheck check = resolver_.fromToken(token.toUtf8());
        if (!check.ok()) {
            const QString reason = check.problem == CallerCheck::Problem::ExpiredToken
                                       ? QStringLiteral("InvalidJWTExpiration: Token has expired")
                                       : QStringLiteral("InvalidJWTToken: ") + check.detail;
            reply(client, topic, ref, QStringLiteral("error"), {{QStringLiteral("reason"), reason}});
            return;
        }
        caller = check.caller;
    }
    // One user's channels are counted over all their sockets and tokens.
    const QString refusal = userRefusal(client, caller);
    if (!refusal.isEmpty()) {
        reply(client, topic, ref, QStringLiteral("error"), {{QStringLiteral("reason"), refusal}});
        return;
    }
    const QJsonArray changes =
        payload.value(QLatin1String("config")).toObject().value(QLatin1String("postgres_changes")).toArray();
    Channel channel;
    channel.topic = topic;
    channel.joinRef = ref.toString();
    channel.caller = caller;
    channel.seq = ++joinSeq_;
    JoinCheck check;
    check.key = capKey(client, caller);
    // A service caller has no limit key, so its joins wait in the line of its peer address.
    if (check.key.isEmpty()) check.key = QStringLiteral("client:") + client.peer;
    check.socket = client.socket;
    check.topic = topic;
    check.seq = channel.seq;
    check.ref = ref;
    check.caller = caller;
    QString problem;
    int values = 0;
    // One catalogue snapshot is used for every binding of the join.
    const auto catalog = catalog_.current();
    if (changes.size() > kMaxBindings) problem = QStringLiteral("too many postgres_changes");
    // The filters of all bindings on one table are gathered with their parameters into one
    // statement per table, in the order the tables first appear.
    QHash<QString, QPair<QList<QByteArray>, DbParams>> byTable;
    QStringList triedOrder;
    for (const QJsonValue& v : changes) {
        if (!problem.isEmpty()) break;
        const QJsonObject c = v.toObject();
        const QString event = c.value(QLatin1String("event")).toString();
        const QString schema = c.value(QLatin1String("schema")).toString();
        const QString table = c.value(QLatin1String("table")).toString();
        const QString filter = c.value(QLatin1String("filter")).toString();
        Binding b;
        b.event = event;
        b.table = table;
        const TableInfo* info = catalog->table(table);
        if (event != QLatin1String("INSERT") && event != QLatin1String("UPDATE") && event != QLatin1String("DELETE") &&
            event != QLatin1String("*")) {
            problem = QStringLiteral("unknown event \"%1\"").arg(event.left(32));
        } else if (schema != QLatin1String("public") || !info || !info->hasColumn(QStringLiteral("id"))) {
            problem = QStringLiteral("unknown table \"%1.%2\"").arg(schema.left(64), table.left(64));
        } else if (!parseFilter(filter, &b.filters)) {
            problem = QStringLiteral("malformed filter \"%1\"").arg(filter.left(200));
        } else if ((values += valueCount(b.filters)) > kMaxChannelValues) {
            problem = QStringLiteral("too many filter values");
        } else {
            for (const Filter& f : b.filters) {
                if (!info->hasColumn(f.column)) {
                    problem = QStringLiteral("unknown column \"%1\"").arg(f.column.left(64));
                } else if (info->isPrivate(f.column) && !caller.isService()) {
                    // Which events arrive would tell a private value of other people's rows.
                    problem = QStringLiteral("column \"%1\" is private").arg(f.column.left(64));
                }
                if (!problem.isEmpty()) break;
            }
        }
        if (!problem.isEmpty()) break;
        // The database reads each value as the column's type and tries the comparison: all the
        // join's filters on one table in one statement (the first that fails refuses the join).
        auto tried = byTable.find(table);
        if (tried == byTable.end()) {
            tried = byTable.insert(table, {{}, DbParams{}});
            triedOrder.append(table);
        }
        tried->first.append(filtersSql(b.filters, tried->second));
        // The id comes from the binding's raw filter text, so the same text sent again yields the
        // same id.
        b.id = subscriptionId(event, schema, table, filter);
        check.bindings.append(b);
        QJsonObject echo{{QStringLiteral("id"), double(b.id)},
                         {QStringLiteral("event"), event},
                         {QStringLiteral("schema"), schema},
                         {QStringLiteral("table"), table}};
        // The echo carries a filter only when the client sent one, even an empty one.
        if (c.contains(QLatin1String("filter"))) echo.insert(QStringLiteral("filter"), filter);
        check.response.append(echo);
    }
    for (const QString& table : std::as_const(triedOrder)) {
        const auto [conditions, params] = byTable.value(table);
        // Each statement reads as the caller (unmasked only for the service role) and selects no
        // row through the "false" condition.
        check.statements.append({readSql(*catalog->table(table), caller.isService(), true, conditions, "false"), params});
    }
    // Every change of a table is read for all its subscriptions: past the table's budget, or
    // past the caller's share of it, a join is refused.
    if (problem.isEmpty()) problem = reserveLoad(client, channel, check.bindings);
    // The channel holds its place (and counts against the limits) while its filters are tried.
    addChannel(client, channel);
    // A refused channel stays in the client's channels with no bindings: it receives nothing and
    // counts toward the limits until it is left or joined again.
    if (!problem.isEmpty()) {
        refuseSubscription(client, topic, ref, problem);
        return;
    }
    // A join with no postgres_changes has nothing to try and is answered at once.
    if (check.bindings.isEmpty()) {
        reply(client, topic, ref, QStringLiteral("ok"), {{QStringLiteral("postgres_changes"), QJsonArray()}});
        return;
    }
    // Each caller's joins wait in a line of their own; the lines take turns.
    auto queue = checks_.find(check.key);
    if (queue == checks_.end()) {
        queue = checks_.insert(check.key, {});
        checkTurns_.enqueue(check.key);
    }
    // Past channelsPerUser plus channelsPerSocket waiting joins, stale ones are dropped first, so
    // a caller leaving and joining repeatedly does not grow its line without bound.
    if (queue->size() > limits_.channelsPerUser + limits_.channelsPerSocket) {
        // Joins left or joined again since (a caller leaving and joining over and over) go.
        QQueue<JoinCheck> live;
        for (JoinCheck& waiting : *queue) {
            if (!stale(waiting)) live.enqueue(std::move(waiting));
        }
        *queue = std::move(live);
    }
    queue->enqueue(std::move(check));
    pumpChecks();
}

// A join is stale when its socket is gone (the QPointer is null or the socket is no longer a
// client) or its channel was left or replaced, which shows as a different seq.
bool RealtimeHub::stale(const JoinCheck& check) {
    Client* client = check.socket ? find(check.socket.data()) : nullptr;
    if (!client) return true;
    const auto channel = client->channels.constFind(check.topic);
    return channel == client->channels.cend() || channel->seq != check.seq;
}

// A subscription the channel cannot have: the join itself succeeds (as the hosted service
// answers), and a system message tells why no changes will come.
void RealtimeHub::refuseSubscription(Client& client, const QString& topic, const QJsonValue& ref, const QString& problem) {
    reply(client, topic, ref, QStringLiteral("ok"), {{QStringLiteral("postgres_changes"), QJsonArray()}});
    subscriptionError(client, topic, problem);
}

// The channel name in the message is the topic without its "realtime:" prefix.
void RealtimeHub::subscriptionError(Client& client, const QString& topic, const QString& problem) {
    send(client, topic, QStringLiteral("system"),
         {{QStringLiteral("channel"), topic.mid(9)},
          {QStringLiteral("extension"), QStringLiteral("postgres_changes")},
          {QStringLiteral("message"), QStringLiteral("Unable to subscribe to changes with given parameters: ") + problem},
          {QStringLiteral("status"), QStringLiteral("error")}},
         QJsonValue::Null);
}

// Joins are tried in rounds, one round at a time: the connections reading changes never wait
// behind them, however many joins arrive. A round takes one join of each waiting caller in turn,
// so one caller's flood of joins waits behind itself, not another's join.
void RealtimeHub::pumpChecks() {
    // checking_ keeps a single round in flight; the completion handler starts the next one.
    if (checking_ || checkTurns_.isEmpty()) return;
    QList<JoinCheck> round;
    qsizetype statements = 0;
    // Keys are served round robin: a key goes back to the end of checkTurns_ while its line still
    // holds joins, and its empty line is erased.
    while (!checkTurns_.isEmpty() && round.size() < kChecksPerRound && statements < kStatementsPerRound) {
        const QString key = checkTurns_.dequeue();
        auto queue = checks_.find(key);
        if (queue == checks_.end()) continue;
        JoinCheck check = queue->dequeue();
        if (queue->isEmpty()) {
            checks_.erase(queue);
        } else {
            checkTurns_.enqueue(key);
        }
        // A join whose socket went, or whose channel was left or joined again, needs no trying.
        if (stale(check)) continue;
        statements += check.statements.size();
        round.append(std::move(check));
    }
    if (round.isEmpty()) return;
    QList<realtime_reader::Batch> batches;
    for (const JoinCheck& check : std::as_const(round)) batches.append({check.caller, check.statements});
    checking_ = true;
    const bool queued = pool_.submit<QList<CheckOutcome>>(
        this,
        [batches](DbConnection& conn) {
            QList<CheckOutcome> outcomes;
            try {
                for (const realtime_reader::BatchResult& r : realtime_reader::run(conn, batches, kCheckTimeoutMs)) {
                    CheckOutcome o;
                    if (r.error) o.problem = r.error->message.left(200);
                    outcomes.append(o);
                }
            } catch (const std::exception& ex) {
                qWarning().noquote() << "realtime: trying the filters of a join failed:" << ex.what();
                outcomes = QList<CheckOutcome>(batches.size(), CheckOutcome{true, {}});
            }
            return outcomes;
        },
        [this, round](QList<CheckOutcome> outcomes) {
            checking_ = false;
            for (qsizetype i = 0; i < round.size(); ++i) {
                finishJoin(round[i], i < outcomes.size() ? outcomes[i] : CheckOutcome{true, {}});
            }
            pumpChecks();
        });
    // When the pool takes no work, every join of the round is answered as if the database were
    // unavailable.
    if (!queued) {
        checking_ = false;
        for (const JoinCheck& check : std::as_const(round)) finishJoin(check, CheckOutcome{true, {}});
    }
}

// Answers a tried join, unless its socket is gone or its channel was left or replaced meanwhile.
// An unavailable database drops the channel with an error; a failed filter or an eviction while
// waiting gives back the budget and refuses the subscription; otherwise the bindings are installed
// and the cache invalidated so the next change includes them.
void RealtimeHub::finishJoin(const JoinCheck& check, const CheckOutcome& outcome) {
    Client* client = check.socket ? find(check.socket.data()) : nullptr;
    if (!client) return;
    auto channel = client->channels.find(check.topic);
    if (channel == client->channels.end() || channel->seq != check.seq) return;  // left or joined again since
    if (outcome.unavailable) {
        // The client joins again later, as after any refused join.
        dropChannel(*client, check.topic);
        reply(*client, check.topic, check.ref, QStringLiteral("error"),
              {{QStringLiteral("reason"), QStringLiteral("the database is unavailable")}});
        return;
    }
    if (!outcome.problem.isEmpty() || !channel->dropped.isEmpty()) {
        releaseLoad(*channel);
        // The eviction reason is taken out of the channel so it is reported once.
        const QString dropped = std::exchange(channel->dropped, QString());
        refuseSubscription(*client, check.topic, check.ref, outcome.problem.isEmpty() ? dropped : outcome.problem);
        return;
    }
    channel->bindings = check.bindings;
    invalidate(*channel);
    reply(*client, check.topic, check.ref, QStringLiteral("ok"), {{QStringLiteral("postgres_changes"), check.response}});
    send(*client, check.topic, QStringLiteral("system"),
         {{QStringLiteral("channel"), check.topic.mid(9)},
          {QStringLiteral("extension"), QStringLiteral("postgres_changes")},
          {QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL")},
          {QStringLiteral("status"), QStringLiteral("ok")}},
         QJsonValue::Null);
}

// Reads a change notification; only INSERT and UPDATE of public tables are handled. The row id is
// the record's id, else a top-level id, and a JSON number becomes integer text, so 42.0 gives
// "42"; a change without an id is dropped. A missing commit timestamp is replaced by the current
// UTC time.
void RealtimeHub::onChange(const QByteArray& payload) {
    const QJsonObject n = QJsonDocument::fromJson(payload).object();
    const QString schema = n.value(QLatin1String("schema")).toString();
    const QString table = n.value(QLatin1String("table")).toString();
    const QString type = n.value(QLatin1String("type")).toString();
    if (schema != QLatin1String("public") || table.isEmpty() || type == QLatin1String("DELETE")) return;
    QJsonValue idValue = n.value(QLatin1String("record")).toObject().value(QLatin1String("id"));
    if (idValue.isUndefined() || idValue.isNull()) idValue = n.value(QLatin1String("id"));
    const QString rowId = idValue.isDouble() ? QString::number(qint64(idValue.toDouble())) : idValue.toString();
    if (rowId.isEmpty()) return;
    QString commit = n.value(QLatin1String("commit_timestamp")).toString();
    if (commit.isEmpty()) commit = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // The subscribers are the channels joined when the change is announced, not when its turn comes.
    const std::shared_ptr<const Subscribers> subscribers = subscribersOf(table, type);
    if (!subscribers || subscribers->groups.isEmpty()) return;
    enqueue(Change{table, type, commit, rowId.toUtf8(), subscribers->groups, 0}, subscribers.get());
    pump();
}

// A waiting change counts its own few bytes, and the subscribers it refers to when no change
// before it referred to them already (a stream of changes between two joins shares one).
void RealtimeHub::enqueue(Change change, const Subscribers* shared) {
    change.bytes = 512 + change.rowId.size() + change.groups.size() * qint64(sizeof(GroupPtr));
    if (shared && shared != lastQueued_) change.bytes += shared->bytes;
    lastQueued_ = shared;
    int dropped = 0;
    while (!changes_.isEmpty() && queueBytes_ + change.bytes > limits_.queueBytes) {
        dequeued(changes_.head());
        changes_.dequeue();
        ++dropped;
    }
    if (dropped > 0) qWarning().noquote() << "realtime: dropped" << dropped << "waiting changes (the queue is full)";
    queueBytes_ += change.bytes;
    changes_.enqueue(std::move(change));
}

// Once the queue holds no change but the one being removed, lastQueued_ is cleared, so the next
// change counts its subscribers' bytes again.
void RealtimeHub::dequeued(const Change& change) {
    queueBytes_ -= change.bytes;
    if (changes_.size() <= 1) lastQueued_ = nullptr;
}

// Adds a subscriber to its group: each of its filters joins the group's distinct filters (the
// same text is evaluated once), in the group's last statement while that has room.
void RealtimeHub::addTarget(Group& group, Target target) {
    target.filterIndex.clear();
    for (const Binding& b : std::as_const(target.bindings)) {
        QByteArray filterKey;
        for (const Filter& f : b.filters) {
            filterKey += f.column.toUtf8() + '\x01' + f.op.toUtf8() + '\x01' + f.value.toUtf8() + '\x02';
        }
        auto fi = group.filterKeys.find(filterKey);
        if (fi == group.filterKeys.end()) {
            const int needed = valueCount(b.filters);
            if (group.chunks.isEmpty() || group.chunks.last().filterSql.size() >= kMaxFiltersPerStatement ||
                group.chunks.last().params.size() + needed > kMaxParamsPerStatement) {
                // $1 is the row id, set for each change.
                group.chunks.append(Chunk{{}, {QByteArray()}, {}});
            }
            Chunk& chunk = group.chunks.last();
            chunk.filterSql.append(filtersSql(b.filters, chunk.params));
            fi = group.filterKeys.insert(filterKey, group.filterCount++);
        }
        target.filterIndex.append(*fi);
    }
    group.targets.append(std::move(target));
}

// A rough size of a group for queue accounting: fixed overheads per item, and QString lengths
// doubled for their UTF-16 storage.
qint64 RealtimeHub::groupBytes(const Group& group) {
    qint64 bytes = 256 + group.caller.claimsJson.size();
    for (const Chunk& chunk : group.chunks) {
        bytes += chunk.sql.size();
        for (const QByteArray& f : chunk.filterSql) bytes += f.size() + 32;
        for (const auto& p : chunk.params) bytes += (p ? p->size() : 0) + 32;
    }
    for (auto it = group.filterKeys.cbegin(); it != group.filterKeys.cend(); ++it) bytes += it.key().size() + 32;
    for (const Target& t : group.targets) {
        bytes += 64 + t.topic.size() * 2 + t.filterIndex.size() * 4;
        for (const Binding& b : t.bindings) {
            bytes += 64 + (b.event.size() + b.table.size()) * 2;
            for (const Filter& f : b.filters) bytes += 64 + (f.column.size() + f.op.size() + f.value.size()) * 2 + f.values.size() * 48;
        }
    }
    return bytes;
}

// The subscribers of a table's change grouped by who they read as, with each group's statements
// written: built once after the subscriptions change, then shared.
std::shared_ptr<const RealtimeHub::Subscribers> RealtimeHub::subscribersOf(const QString& table, const QString& type) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto catalog = catalog_.current();
    const QString key = table + u'\n' + type;
    const auto known = subscribers_.constFind(key);
    if (known != subscribers_.cend() && (*known)->expiresAt > now && (*known)->catalog == catalog) return *known;
    const TableInfo* info = catalog->table(table);
    if (!info) return nullptr;
    auto result = std::make_shared<Subscribers>();
    result->catalog = catalog;
    result->expiresAt = std::numeric_limits<qint64>::max();
    QHash<QByteArray, int> groupOf;
    QList<std::shared_ptr<Group>> groups;
    for (const auto& [socket, client] : clients_) {
        if (client->cut) continue;
        for (const Channel& channel : std::as_const(client->channels)) {
            if (channel.caller.expiresAt <= now) continue;  // an expired token sees nothing until renewed
            Target target;
            for (const Binding& b : channel.bindings) {
                if (b.table == table && (b.event == type || b.event == QLatin1String("*"))) target.bindings.append(b);
            }
            if (target.bindings.isEmpty()) continue;
            // The entry expires with its earliest token, so a channel whose token expires drops
            // out at the next rebuild.
            result->expiresAt = qMin(result->expiresAt, channel.caller.expiresAt);
            const QByteArray groupKey = channel.caller.role.toUtf8() + '\n' + channel.caller.claimsJson;
            auto g = groupOf.find(groupKey);
            if (g == groupOf.end()) {
                auto group = std::make_shared<Group>();
                group->caller = channel.caller;
                groups.append(std::move(group));
                g = groupOf.insert(groupKey, int(groups.size() - 1));
            }
            target.socket = socket;
            target.topic = channel.topic;
            target.seq = channel.seq;
            addTarget(*groups[*g], std::move(target));
        }
    }
    // Groups whose filters read alike (most do: one room, many viewers) share the statement text.
    QHash<QByteArray, QByteArray> texts;
    for (const std::shared_ptr<Group>& group : std::as_const(groups)) {
        const bool service = group->caller.isService();
        for (qsizetype c = 0; c < group->chunks.size(); ++c) {
            Chunk& chunk = group->chunks[c];
            // The key holds what changes the text: masking (service or not), whether the chunk
            // carries the record (first chunk only) and the filter texts. Values are bound
            // parameters, so groups with different claims or values can share one text.
            const QByteArray textKey = QByteArray(service ? "s" : "u") + (c == 0 ? "r" : "") + '\n' + chunk.filterSql.join('\n');
            auto text = texts.constFind(textKey);
            if (text == texts.cend()) {
                text = texts.insert(textKey, readSql(*info, service, c == 0, chunk.filterSql, "t.\"id\" = $1"));
            }
            chunk.sql = *text;
        }
        result->bytes += groupBytes(*group);
        result->groups.append(group);
    }
    subscribers_.insert(key, result);
    return result;
}

// Changes are handled one at a time, in commit order, so every subscriber gets them in order.
void RealtimeHub::pump() {
    while (!busy_ && !changes_.isEmpty()) {
        dequeued(changes_.head());
        read(changes_.dequeue(), false);
    }
}

// Reads the changed row once per group, every group in one round trip, each group in its own
// transaction as its caller, by the table's key. A group whose read fails (not the connection:
// its own statement) is read again subscriber by subscriber, so one bad subscription costs only
// its own channel the event.
void RealtimeHub::read(Change change, bool isolating) {
    if (change.groups.isEmpty()) return;
    QList<realtime_reader::Batch> batches;
    for (const GroupPtr& group : std::as_const(change.groups)) {
        realtime_reader::Batch batch{group->caller, {}};
        for (const Chunk& chunk : group->chunks) {
            // Each chunk's parameters are copied and slot 0, reserved by addTarget for $1, is set
            // to the row id.
            DbParams params = chunk.params;
            params[0] = change.rowId;
            batch.statements.append({chunk.sql, std::move(params)});
        }
        batches.append(batch);
    }
    // The groups are shared out over the reading connections; the change is delivered when every
    // share has come back.
    struct Round {
        Change change;
        bool isolating = false;
        QList<GroupResult> results;
        int pending = 0;
    };
    auto round = std::make_shared<Round>();
    round->change = std::move(change);
    round->isolating = isolating;
    round->results.resize(batches.size());
    // Groups are split into up to kReadingConnections contiguous shares: 5 groups over 3 shares
    // give ranges [0,1), [1,3) and [3,5), since share k covers size*k/shares to size*(k+1)/shares.
    const qsizetype shares = qMin<qsizetype>(kReadingConnections, batches.size());
    round->pending = int(shares);
    busy_ = true;
    // Runs when the last share returns: delivers, then splits each failed group with two or more
    // targets into one group per target and reads those again as an isolating round, whose
    // failures are not split further. A failed single-target group is not retried.
    const auto finish = [this, round] {
        if (--round->pending > 0) return;
        const Change& done = round->change;
        deliver(done, round->results);
        Change retry{done.table, done.type, done.commitTimestamp, done.rowId, {}, 0};
        for (qsizetype g = 0; !round->isolating && g < done.groups.size(); ++g) {
            if (round->results[g].ok || done.groups[g]->targets.size() < 2) continue;
            const auto catalog = catalog_.current();
            const TableInfo* info = catalog->table(done.table);
            if (!info) break;
            for (const Target& target : done.groups[g]->targets) {
                auto single = std::make_shared<Group>();
                single->caller = done.groups[g]->caller;
                addTarget(*single, target);
                for (qsizetype c = 0; c < single->chunks.size(); ++c) {
                    single->chunks[c].sql = readSql(*info, single->caller.isService(), c == 0, single->chunks[c].filterSql,
                                                    "t.\"id\" = $1");
                }
                retry.groups.append(std::move(single));
            }
        }
        // busy_ is cleared before the retry so read can start it; the queue is pumped only if no
        // retry took the turn.
        busy_ = false;
        if (!retry.groups.isEmpty()) read(std::move(retry), true);
        if (!busy_) pump();
    };
    for (qsizetype k = 0; k < shares; ++k) {
        const qsizetype begin = batches.size() * k / shares, end = batches.size() * (k + 1) / shares;
        const QList<realtime_reader::Batch> share = batches.mid(begin, end - begin);
        const bool queued = pool_.submit<QList<GroupResult>>(
            this,
            [share](DbConnection& conn) {
                QList<GroupResult> results;
                try {
                    for (const realtime_reader::BatchResult& res : realtime_reader::run(conn, share, kReadTimeoutMs)) {
                        GroupResult r;
                        r.ok = res.ok();
                        if (!r.ok) qWarning().noquote() << "realtime: re-reading a row failed:" << res.error->what();
                        // A group is found when its first statement returned a row; the record is
                        // column 0 of that row and the verdicts are column 1 of every chunk's row,
                        // parsed from {t,f,...} and appended in chunk order to line up with
                        // filterIndex.
                        if (r.ok && !res.results.isEmpty() && res.results.first().rows() > 0) {
                            r.found = true;
                            r.record = res.results.first().value(0, 0);
                            for (const DbResult& part : res.results) {
                                QByteArray verdicts = part.value(0, 1);  // {t,f,...}
                                verdicts = verdicts.mid(1, verdicts.size() - 2);
                                if (verdicts.isEmpty()) continue;
                                for (const QByteArray& v : verdicts.split(',')) r.matches.append(v == "t");
                            }
                        }
                        results.append(r);
                    }
                } catch (const std::exception& ex) {
                    qWarning().noquote() << "realtime: re-reading a row failed:" << ex.what();
                }
                return results;
            },
            [round, begin, finish](QList<GroupResult> results) {
                // Results are copied into the slots of this share, starting at its begin index;
                // missing results leave the slots as they were.
                for (qsizetype i = 0; i < results.size() && begin + i < round->results.size(); ++i) {
                    round->results[begin + i] = std::move(results[i]);
                }
                finish();
            });
        // A share the pool refused counts as returned, so the round still finishes.
        if (!queued) finish();
    }
}

// Every frame of a change is the same but for the record (the row as its group read it), the
// channel's topic and which of the channel's subscriptions matched: frames alike are built once
// however many subscribers get them.
void RealtimeHub::deliver(const Change& change, const QList<GroupResult>& results) {
    const QList<GroupPtr>& groups = change.groups;
    const auto catalog = catalog_.current();
    const TableInfo* info = catalog->table(change.table);
    if (!info) return;
    QJsonArray columns;
    for (const ColumnInfo& c : info->columns) {
        columns.append(QJsonObject{{QStringLiteral("name"), c.name}, {QStringLiteral("type"), c.typeName}});
    }
    // The part of the payload every frame shares (schema, table, commit timestamp, type and the
    // table's columns) is built once as JSON text ending where the record begins.
    const QByteArray head = "{\"schema\":\"public\",\"table\":" + jsonString(change.table) +
                            ",\"commit_timestamp\":" + jsonString(change.commitTimestamp) +
                            ",\"type\":" + jsonString(change.type) +
                            ",\"columns\":" + QJsonDocument(columns).toJson(QJsonDocument::Compact) + ",\"record\":";
    QHash<QByteArray, int> records;
    QHash<QByteArray, QString> frames;
    for (qsizetype g = 0; g < groups.size() && g < results.size(); ++g) {
        const GroupResult& r = results[g];
        if (!r.found) continue;
        auto known = records.constFind(r.record);
        // Identical record texts get the same number, so groups that read the row alike produce
        // the same frame key.
        if (known == records.cend()) known = records.insert(r.record, int(records.size()));
        const int record = *known;
        for (const Target& t : groups[g]->targets) {
            Client* client = t.socket ? find(t.socket.data()) : nullptr;
            if (!client || client->cut) continue;
            const auto channel = client->channels.constFind(t.topic);
            // A target is skipped if its socket is gone or cut, or its channel was replaced,
            // refused or evicted since the subscribers were built.
            if (channel == client->channels.cend() || channel->seq != t.seq || channel->bindings.isEmpty()) continue;
            QByteArray ids;
            for (qsizetype i = 0; i < t.bindings.size(); ++i) {
                // Collects the ids of the target's bindings whose filter verdict is true. With ids
                // 101 and 202 at filter numbers 0 and 3 and verdicts t,f,f,t, ids is "101,202"; an
                // index out of range counts as no match.
                const int fi = t.filterIndex.value(i, -1);
                if (fi < 0 || fi >= r.matches.size() || !r.matches[fi]) continue;
                ids += (ids.isEmpty() ? "" : ",") + QByteArray::number(t.bindings[i].id);
            }
            if (ids.isEmpty()) continue;
            // Frames are keyed by record number, topic and matched ids, so targets with the same
            // key receive the very same text.
            const QByteArray key = QByteArray::number(record) + '\n' + t.topic.toUtf8() + '\n' + ids;
            auto frame = frames.find(key);
            if (frame == frames.end()) {
                frame = frames.insert(key, QString::fromUtf8("{\"topic\":" + jsonString(t.topic) +
                                                             ",\"event\":\"postgres_changes\",\"payload\":{\"ids\":[" + ids +
                                                             "],\"data\":" + head + r.record +
                                                             ",\"errors\":null}},\"ref\":null}"));
            }
            client->socket->sendTextMessage(*frame);
            checkUnsent(*client);
        }
    }
    // After all sends, total unsent bytes are checked across every socket.
    checkTotalUnsent();
}

}  // namespace korvanta::gateway
