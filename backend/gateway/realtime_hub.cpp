#include "backend/gateway/realtime_hub.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

#include "backend/gateway/catalog_store.h"
#include "backend/gateway/db_pool.h"
#include "backend/gateway/postgrest_query.h"

namespace korvanta::gateway {

namespace {

constexpr int kMaxFrameBytes = 64 * 1024;
constexpr int kMaxBindings = 100;
constexpr int kMaxQueuedChanges = 10000;  // beyond this the oldest waiting changes are dropped
constexpr int kMaxFiltersPerStatement = 500;
constexpr qint64 kIdleMs = 90000;  // clients beat every 25 s

QByteArray filterSql(const RealtimeHub::Filter& f, DbParams& params) {
    auto bind = [&params](const QString& v) {
        params.append(v.toUtf8());
        return '$' + QByteArray::number(params.size());
    };
    const QByteArray ref = "t." + quoteIdent(f.column);
    if (f.op == QLatin1String("in")) {
        if (f.values.isEmpty()) return "FALSE";
        QList<QByteArray> b;
        for (const QString& v : f.values) b.append(bind(v));
        return ref + " IN (" + b.join(", ") + ')';
    }
    static const QHash<QString, QByteArray> ops = {{QStringLiteral("eq"), "="},  {QStringLiteral("neq"), "<>"},
                                                   {QStringLiteral("lt"), "<"},  {QStringLiteral("lte"), "<="},
                                                   {QStringLiteral("gt"), ">"},  {QStringLiteral("gte"), ">="}};
    return ref + ' ' + ops.value(f.op) + ' ' + bind(f.value);
}

}  // namespace

RealtimeHub::RealtimeHub(const CallerResolver& resolver, CatalogStore& catalog, DbPool& pool, RealtimeLimits limits,
                         QObject* parent)
    : QObject(parent), resolver_(resolver), catalog_(catalog), pool_(pool), limits_(limits) {
    sweeper_.setInterval(15000);
    connect(&sweeper_, &QTimer::timeout, this, &RealtimeHub::sweep);
    sweeper_.start();
}

RealtimeHub::~RealtimeHub() {
    for (auto& [socket, client] : clients_) {
        socket->disconnect(this);
        socket->deleteLater();
    }
}

bool RealtimeHub::parseFilter(const QString& text, QList<Filter>* out) {
    out->clear();
    if (text.trimmed().isEmpty()) return true;
    // Commas inside an in.(...) list do not separate filters.
    QStringList parts;
    int depth = 0;
    QString current;
    for (const QChar ch : text) {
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
        if (eq <= 0) return false;
        Filter f;
        f.column = part.left(eq).trimmed();
        const QString rest = part.mid(eq + 1);
        const qsizetype dot = rest.indexOf(u'.');
        if (dot <= 0) return false;
        f.op = rest.left(dot);
        f.value = rest.mid(dot + 1);
        static const QStringList ops = {QStringLiteral("eq"), QStringLiteral("neq"), QStringLiteral("lt"),
                                        QStringLiteral("lte"), QStringLiteral("gt"), QStringLiteral("gte"),
                                        QStringLiteral("in")};
        if (!ops.contains(f.op)) return false;
        if (f.op == QLatin1String("in")) {
            if (!f.value.startsWith(u'(') || !f.value.endsWith(u')')) return false;
            for (QString v : f.value.mid(1, f.value.size() - 2).split(u',')) {
                v = v.trimmed();
                if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"')) v = v.mid(1, v.size() - 2);
                f.values.append(v);
            }
            if (f.values.size() > 100) return false;
        }
        out->append(f);
    }
    return true;
}

bool RealtimeHub::valueFitsType(const QString& value, const ColumnInfo& column) {
    const QString& t = column.typeName;
    const QString v = value.trimmed();
    if (t == QLatin1String("uuid")) {
        static const QRegularExpression re(QStringLiteral("^\\{?[0-9a-fA-F]{8}-?[0-9a-fA-F]{4}-?[0-9a-fA-F]{4}-?[0-9a-fA-F]{4}-?[0-9a-fA-F]{12}\\}?$"));
        return re.match(v).hasMatch();
    }
    if (t == QLatin1String("int2") || t == QLatin1String("int4") || t == QLatin1String("int8")) {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok) return false;
        if (t == QLatin1String("int2")) return n >= -32768 && n <= 32767;
        if (t == QLatin1String("int4")) return n >= -2147483648LL && n <= 2147483647LL;
        return true;
    }
    if (t == QLatin1String("float4") || t == QLatin1String("float8") || t == QLatin1String("numeric")) {
        bool ok = false;
        v.toDouble(&ok);
        return ok;
    }
    if (t == QLatin1String("bool")) {
        static const QStringList words = {QStringLiteral("t"), QStringLiteral("f"), QStringLiteral("true"),
                                          QStringLiteral("false"), QStringLiteral("1"), QStringLiteral("0"),
                                          QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("on"),
                                          QStringLiteral("off")};
        return words.contains(v.toLower());
    }
    if (t == QLatin1String("timestamptz") || t == QLatin1String("timestamp") || t == QLatin1String("date")) {
        static const QRegularExpression re(QStringLiteral(
            "^\\d{4}-\\d{2}-\\d{2}([ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,6})?)?)?(Z|[+-]\\d{2}(:?\\d{2})?)?$"));
        return re.match(v).hasMatch();
    }
    if (t.startsWith(u'_') || t == QLatin1String("json") || t == QLatin1String("jsonb")) return false;
    return true;  // text and the like take any value
}

qint64 RealtimeHub::subscriptionId(const QString& event, const QString& schema, const QString& table,
                                   const QString& filter) {
    const QByteArray key = (event + u'\n' + schema + u'\n' + table + u'\n' + filter).toUtf8();
    quint32 h = 2166136261u;  // FNV-1a: the same parameters always give the same id
    for (char c : key) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return qint64(h & 0x7FFFFFF);
}

RealtimeHub::Client* RealtimeHub::find(QWebSocket* socket) {
    auto it = clients_.find(socket);
    return it == clients_.end() ? nullptr : it->second.get();
}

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
    if (!check.ok() || check.caller.isUser()) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid API key"));
        socket->deleteLater();
        return;
    }
    const QString peer = socket->peerAddress().toString();
    if (socketsPerPeer_.value(peer) >= limits_.socketsPerClient) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many connections"));
        socket->deleteLater();
        return;
    }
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
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        auto it = clients_.find(socket);
        if (it != clients_.end()) {
            auto n = socketsPerPeer_.find(it->second->peer);
            if (n != socketsPerPeer_.end() && --(*n) <= 0) socketsPerPeer_.erase(n);
            clients_.erase(it);
        }
        socket->deleteLater();
    });
}

void RealtimeHub::sweep() {
    QList<QWebSocket*> idle;
    for (auto& [socket, client] : clients_) {
        if (client->lastSeen.elapsed() > kIdleMs) idle.append(socket);
    }
    for (QWebSocket* s : idle) s->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("heartbeat timeout"));
}

void RealtimeHub::send(Client& client, const QString& topic, const QString& event, const QJsonObject& payload,
                       const QJsonValue& ref) {
    const QJsonObject frame{{QStringLiteral("topic"), topic},
                            {QStringLiteral("event"), event},
                            {QStringLiteral("payload"), payload},
                            {QStringLiteral("ref"), ref}};
    client.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void RealtimeHub::reply(Client& client, const QString& topic, const QJsonValue& ref, const QString& status,
                        const QJsonObject& response) {
    send(client, topic, QStringLiteral("phx_reply"),
         {{QStringLiteral("status"), status}, {QStringLiteral("response"), response}}, ref);
}

void RealtimeHub::onMessage(QWebSocket* socket, const QString& text) {
    Client* client = find(socket);
    if (!client) return;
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
        const QString joinRef = channel->joinRef;
        client->channels.erase(channel);
        reply(*client, topic, ref, QStringLiteral("ok"), {});
        send(*client, topic, QStringLiteral("phx_close"), {}, joinRef.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(joinRef));
        return;
    }
    if (event == QLatin1String("access_token")) {
        const CallerCheck check = resolver_.fromToken(payload.value(QLatin1String("access_token")).toString().toUtf8());
        if (!check.ok()) {
            // A channel whose token went bad stops receiving anything.
            const QString joinRef = channel->joinRef;
            client->channels.erase(channel);
            send(*client, topic, QStringLiteral("system"),
                 {{QStringLiteral("channel"), topic.mid(9)},
                  {QStringLiteral("extension"), QStringLiteral("system")},
                  {QStringLiteral("message"), QStringLiteral("Invalid access token: ") + check.detail},
                  {QStringLiteral("status"), QStringLiteral("error")}},
                 QJsonValue::Null);
            send(*client, topic, QStringLiteral("phx_close"), {}, joinRef.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(joinRef));
            return;
        }
        channel->caller = check.caller;
        return;
    }
    // Broadcast and presence are not served; a pushed event is acknowledged so the client moves on.
    if (!ref.isNull()) reply(*client, topic, ref, QStringLiteral("ok"), {});
}

void RealtimeHub::join(Client& client, const QString& topic, const QJsonValue& ref, const QJsonObject& payload) {
    if (!topic.startsWith(QLatin1String("realtime:"))) {
        reply(client, topic, ref, QStringLiteral("error"), {{QStringLiteral("reason"), QStringLiteral("unmatched topic")}});
        return;
    }
    if (!client.channels.contains(topic) && client.channels.size() >= limits_.channelsPerSocket) {
        reply(client, topic, ref, QStringLiteral("error"), {{QStringLiteral("reason"), QStringLiteral("too many channels")}});
        return;
    }
    Caller caller = client.socketCaller;
    const QString token = payload.value(QLatin1String("access_token")).toString();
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
    const QJsonArray changes =
        payload.value(QLatin1String("config")).toObject().value(QLatin1String("postgres_changes")).toArray();
    Channel channel;
    channel.topic = topic;
    channel.joinRef = ref.toString();
    channel.caller = caller;
    QJsonArray response;
    QString problem;
    const auto catalog = catalog_.current();
    if (changes.size() > kMaxBindings) problem = QStringLiteral("too many postgres_changes");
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
        } else {
            for (const Filter& f : b.filters) {
                const ColumnInfo* column = info->column(f.column);
                bool fits = true;
                if (column) {
                    const QStringList values = f.op == QLatin1String("in") ? f.values : QStringList{f.value};
                    for (const QString& value : values) fits = fits && valueFitsType(value, *column);
                }
                if (!column) {
                    problem = QStringLiteral("unknown column \"%1\"").arg(f.column.left(64));
                } else if (!fits) {
                    problem = QStringLiteral("the value of \"%1\" is not a valid %2").arg(f.column.left(64), column->formatType);
                } else if (info->isPrivate(f.column) && !caller.isService()) {
                    // Which events arrive would tell a private value of other people's rows.
                    problem = QStringLiteral("column \"%1\" is private").arg(f.column.left(64));
                }
            }
        }
        if (!problem.isEmpty()) break;
        b.id = subscriptionId(event, schema, table, filter);
        channel.bindings.append(b);
        QJsonObject echo{{QStringLiteral("id"), double(b.id)},
                         {QStringLiteral("event"), event},
                         {QStringLiteral("schema"), schema},
                         {QStringLiteral("table"), table}};
        if (c.contains(QLatin1String("filter"))) echo.insert(QStringLiteral("filter"), filter);
        response.append(echo);
    }
    const QString name = topic.mid(9);
    if (!problem.isEmpty()) {
        channel.bindings.clear();
        client.channels.insert(topic, channel);
        reply(client, topic, ref, QStringLiteral("ok"), {{QStringLiteral("postgres_changes"), QJsonArray()}});
        send(client, topic, QStringLiteral("system"),
             {{QStringLiteral("channel"), name},
              {QStringLiteral("extension"), QStringLiteral("postgres_changes")},
              {QStringLiteral("message"),
               QStringLiteral("Unable to subscribe to changes with given parameters: ") + problem},
              {QStringLiteral("status"), QStringLiteral("error")}},
             QJsonValue::Null);
        return;
    }
    client.channels.insert(topic, channel);
    reply(client, topic, ref, QStringLiteral("ok"), {{QStringLiteral("postgres_changes"), response}});
    if (!channel.bindings.isEmpty()) {
        send(client, topic, QStringLiteral("system"),
             {{QStringLiteral("channel"), name},
              {QStringLiteral("extension"), QStringLiteral("postgres_changes")},
              {QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL")},
              {QStringLiteral("status"), QStringLiteral("ok")}},
             QJsonValue::Null);
    }
}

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
    QList<Group> groups = subscribersOf(table, type, rowId);
    if (groups.isEmpty()) return;
    if (changes_.size() >= kMaxQueuedChanges) changes_.dequeue();
    changes_.enqueue(Change{table, type, commit, rowId, std::move(groups)});
    pump();
}

// The subscribers of a change grouped by who they read as; each group's distinct filters.
QList<RealtimeHub::Group> RealtimeHub::subscribersOf(const QString& table, const QString& type, const QString& rowId) const {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QHash<QByteArray, int> groupOf;
    QList<Group> groups;
    for (const auto& [socket, client] : clients_) {
        for (const Channel& channel : std::as_const(client->channels)) {
            if (channel.caller.expiresAt <= now) continue;  // an expired token sees nothing until renewed
            Target target;
            for (const Binding& b : channel.bindings) {
                if (b.table == table && (b.event == type || b.event == QLatin1String("*"))) target.bindings.append(b);
            }
            if (target.bindings.isEmpty()) continue;
            const QByteArray key = channel.caller.role.toUtf8() + '\n' + channel.caller.claimsJson;
            auto g = groupOf.find(key);
            if (g == groupOf.end()) {
                Group group;
                group.caller = channel.caller;
                group.params.append(rowId.toUtf8());
                groups.append(group);
                g = groupOf.insert(key, int(groups.size() - 1));
            }
            Group& group = groups[*g];
            for (const Binding& b : target.bindings) {
                // Identical filters (the same text) are evaluated once.
                QByteArray filterKey;
                for (const Filter& f : b.filters) {
                    filterKey += f.column.toUtf8() + '\x01' + f.op.toUtf8() + '\x01' + f.value.toUtf8() + '\x02';
                }
                auto fi = group.filterKeys.find(filterKey);
                if (fi == group.filterKeys.end()) {
                    QList<QByteArray> parts;
                    for (const Filter& f : b.filters) parts.append(filterSql(f, group.params));
                    group.filterSql.append(parts.isEmpty() ? QByteArray("TRUE") : parts.join(" AND "));
                    fi = group.filterKeys.insert(filterKey, int(group.filterSql.size() - 1));
                }
                target.filterIndex.append(*fi);
            }
            target.socket = socket;
            target.topic = channel.topic;
            group.targets.append(target);
        }
    }
    return groups;
}

// Changes are handled one at a time, in commit order, so every subscriber gets them in order.
// For one change the subscribers are grouped by who they read as; each group's row is read once,
// with every distinct filter of the group evaluated in the same statement.
void RealtimeHub::pump() {
    while (!busy_ && !changes_.isEmpty()) {
        const Change change = changes_.dequeue();
        const auto catalog = catalog_.current();
        const TableInfo* info = catalog->table(change.table);
        if (!info) continue;
        const QList<Group>& groups = change.groups;
        if (groups.isEmpty()) continue;

        // The record as each group may read it (private columns masked like a REST read), and
        // every distinct filter's verdict as one array.
        QList<DbConnection::Statement> statements;
        QList<Caller> callers;
        for (const Group& group : std::as_const(groups)) {
            QByteArray sql = "SELECT (SELECT row_to_json(r) FROM (SELECT " +
                             SqlBuilder::allColumns(*info, "t", group.caller.isService()) + ") AS r)::text, ARRAY[";
            for (qsizetype i = 0; i < group.filterSql.size(); ++i) {
                if (i > 0) sql += ", ";
                sql += "coalesce(" + group.filterSql[i] + ", false)";
            }
            sql += "]::boolean[]::text FROM \"public\"." + quoteIdent(change.table) + " AS t WHERE t.\"id\"::text = $1";
            statements.append({sql, group.params});
            callers.append(group.caller);
        }
        busy_ = true;
        const bool queued = pool_.submit<QList<GroupResult>>(
            this,
            [statements, callers](DbConnection& conn) {
                QList<GroupResult> results;
                for (qsizetype g = 0; g < statements.size(); ++g) {
                    GroupResult r;
                    try {
                        const DbResult res = conn.transactAs(callers[g], {statements[g]}, {true, 0}).at(0);
                        if (res.rows() > 0) {
                            r.found = true;
                            r.record = res.value(0, 0);
                            QByteArray verdicts = res.value(0, 1);  // {t,f,...}
                            verdicts = verdicts.mid(1, verdicts.size() - 2);
                            if (!verdicts.isEmpty()) {
                                for (const QByteArray& v : verdicts.split(',')) r.matches.append(v == "t");
                            }
                        }
                    } catch (const std::exception& ex) {
                        conn.rollbackQuietly();
                        qWarning().noquote() << "realtime: re-reading a row failed:" << ex.what();
                    }
                    results.append(r);
                }
                return results;
            },
            [this, change](QList<GroupResult> results) {
                busy_ = false;
                deliver(change, results);
                pump();
            });
        if (!queued) busy_ = false;
    }
}

void RealtimeHub::deliver(const Change& change, const QList<GroupResult>& results) {
    const QList<Group>& groups = change.groups;
    const auto catalog = catalog_.current();
    const TableInfo* info = catalog->table(change.table);
    if (!info) return;
    QJsonArray columns;
    for (const ColumnInfo& c : info->columns) {
        columns.append(QJsonObject{{QStringLiteral("name"), c.name}, {QStringLiteral("type"), c.typeName}});
    }
    for (qsizetype g = 0; g < groups.size() && g < results.size(); ++g) {
        const GroupResult& r = results[g];
        if (!r.found) continue;
        // The event's data is the same for the whole group: serialised once.
        const QJsonObject data{{QStringLiteral("schema"), QStringLiteral("public")},
                               {QStringLiteral("table"), change.table},
                               {QStringLiteral("commit_timestamp"), change.commitTimestamp},
                               {QStringLiteral("type"), change.type},
                               {QStringLiteral("columns"), columns},
                               {QStringLiteral("record"), QJsonDocument::fromJson(r.record).object()},
                               {QStringLiteral("errors"), QJsonValue::Null}};
        const QByteArray dataText = QJsonDocument(data).toJson(QJsonDocument::Compact);
        for (const Target& t : groups[g].targets) {
            Client* client = t.socket ? find(t.socket.data()) : nullptr;
            if (!client || !client->channels.contains(t.topic)) continue;
            QJsonArray ids;
            for (qsizetype i = 0; i < t.bindings.size(); ++i) {
                const int fi = t.filterIndex.value(i, -1);
                if (fi >= 0 && fi < r.matches.size() && r.matches[fi]) ids.append(double(t.bindings[i].id));
            }
            if (ids.isEmpty()) continue;
            const QByteArray frame = "{\"topic\":" + QJsonDocument(QJsonArray{t.topic}).toJson(QJsonDocument::Compact).mid(1).chopped(1) +
                                     ",\"event\":\"postgres_changes\",\"payload\":{\"ids\":" +
                                     QJsonDocument(ids).toJson(QJsonDocument::Compact) + ",\"data\":" + dataText +
                                     "},\"ref\":null}";
            client->socket->sendTextMessage(QString::fromUtf8(frame));
        }
    }
}

}  // namespace korvanta::gateway
