#include "backend/gateway/realtime_hub.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include "backend/gateway/catalog_store.h"
#include "backend/gateway/db_pool.h"
#include "backend/gateway/postgrest_query.h"

namespace korvanta::gateway {

namespace {

constexpr int kMaxFrameBytes = 64 * 1024;
constexpr int kMaxChannels = 100;
constexpr int kMaxBindings = 100;
constexpr int kMaxQueued = 1000;
constexpr qint64 kIdleMs = 90000;  // clients beat every 25 s

struct Reread {
    bool found = false;
    QByteArray record;
    QList<bool> matches;
};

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

RealtimeHub::RealtimeHub(const CallerResolver& resolver, CatalogStore& catalog, DbPool& pool, QObject* parent)
    : QObject(parent), resolver_(resolver), catalog_(catalog), pool_(pool) {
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
    auto client = std::make_unique<Client>();
    client->socket = socket;
    client->socketCaller = check.caller;
    client->lastSeen.start();
    clients_.emplace(socket, std::move(client));
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { onMessage(socket, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray&) {
        socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("text frames only"));
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        clients_.erase(socket);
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
    if (!client.channels.contains(topic) && client.channels.size() >= kMaxChannels) {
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
                if (!info->hasColumn(f.column)) {
                    problem = QStringLiteral("unknown column \"%1\"").arg(f.column.left(64));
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

    for (auto& [socket, client] : clients_) {
        for (const Channel& channel : std::as_const(client->channels)) {
            Event e;
            for (const Binding& b : channel.bindings) {
                if (b.table == table && (b.event == type || b.event == QLatin1String("*"))) e.bindings.append(b);
            }
            if (e.bindings.isEmpty()) continue;
            if (client->queue.size() >= kMaxQueued) continue;  // a client that cannot keep up misses events
            e.topic = channel.topic;
            e.table = table;
            e.type = type;
            e.commitTimestamp = commit;
            e.rowId = rowId;
            e.caller = channel.caller;
            client->queue.append(e);
        }
        pump(socket);
    }
}

void RealtimeHub::pump(QWebSocket* socket) {
    Client* client = find(socket);
    if (!client || client->busy || client->queue.isEmpty()) return;
    const Event e = client->queue.takeFirst();
    if (e.caller.expiresAt <= QDateTime::currentSecsSinceEpoch()) {
        pump(socket);  // an expired token sees nothing until the client sends a fresh one
        return;
    }
    client->busy = true;
    const auto catalog = catalog_.current();
    const TableInfo* info = catalog->table(e.table);
    if (!info) {
        client->busy = false;
        pump(socket);
        return;
    }
    QJsonArray columns;
    for (const ColumnInfo& c : info->columns) {
        columns.append(QJsonObject{{QStringLiteral("name"), c.name}, {QStringLiteral("type"), c.typeName}});
    }
    DbParams params{e.rowId.toUtf8()};
    // The record as the subscriber may read it: private columns masked like a REST read.
    QByteArray sql = "SELECT (SELECT row_to_json(r) FROM (SELECT " +
                     SqlBuilder::allColumns(*info, "t", e.caller.isService()) + ") AS r)::text";
    for (const Binding& b : e.bindings) {
        QList<QByteArray> parts;
        for (const Filter& f : b.filters) parts.append(filterSql(f, params));
        sql += ", coalesce(" + (parts.isEmpty() ? QByteArray("TRUE") : parts.join(" AND ")) + ", false)";
    }
    sql += " FROM \"public\"." + quoteIdent(e.table) + " AS t WHERE t.\"id\"::text = $1";
    const Caller caller = e.caller;
    const int bindingCount = int(e.bindings.size());
    QPointer<QWebSocket> guard(socket);
    const bool queued = pool_.submit<Reread>(
        this,
        [sql, params, caller, bindingCount](DbConnection& conn) {
            Reread r;
            try {
                const DbResult res = conn.transactAs(caller, {{sql, params}}).at(0);
                if (res.rows() > 0) {
                    r.found = true;
                    r.record = res.value(0, 0);
                    for (int i = 0; i < bindingCount; ++i) r.matches.append(res.value(0, i + 1) == "t");
                }
            } catch (const std::exception& ex) {
                conn.rollbackQuietly();
                qWarning().noquote() << "realtime: re-reading a row failed:" << ex.what();
            }
            return r;
        },
        [this, guard, e, columns](Reread r) {
            Client* client = guard ? find(guard.data()) : nullptr;
            if (!client) return;
            client->busy = false;
            if (r.found && client->channels.contains(e.topic)) {
                QJsonArray ids;
                for (int i = 0; i < e.bindings.size() && i < r.matches.size(); ++i) {
                    if (r.matches[i]) ids.append(double(e.bindings[i].id));
                }
                if (!ids.isEmpty()) {
                    const QJsonObject record = QJsonDocument::fromJson(r.record).object();
                    const QJsonObject data{{QStringLiteral("schema"), QStringLiteral("public")},
                                           {QStringLiteral("table"), e.table},
                                           {QStringLiteral("commit_timestamp"), e.commitTimestamp},
                                           {QStringLiteral("type"), e.type},
                                           {QStringLiteral("columns"), columns},
                                           {QStringLiteral("record"), record},
                                           {QStringLiteral("errors"), QJsonValue::Null}};
                    send(*client, e.topic, QStringLiteral("postgres_changes"),
                         {{QStringLiteral("ids"), ids}, {QStringLiteral("data"), data}}, QJsonValue::Null);
                }
            }
            pump(guard.data());
        });
    if (!queued) client->busy = false;
}

}  // namespace korvanta::gateway
