// /realtime/v1/websocket: the Phoenix v1 JSON protocol (join with postgres_changes, heartbeat,
// access_token, leave). Row inserts announced by the database triggers are re-read as each
// subscriber (their role and claims) and sent only when the row rules let them see the row.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <QQueue>

#include <map>
#include <memory>

#include "backend/gateway/caller.h"
#include "backend/gateway/catalog.h"
#include "backend/gateway/db_connection.h"

namespace korvanta::gateway {

class CatalogStore;
class DbPool;
struct ColumnInfo;

struct RealtimeLimits {
    int channelsPerSocket = 100;
    int socketsPerClient = 100;
};

class RealtimeHub : public QObject {
    Q_OBJECT
public:
    // pool: the hub's own connections, so change events never wait behind (or hold up) REST work.
    RealtimeHub(const CallerResolver& resolver, CatalogStore& catalog, DbPool& pool, RealtimeLimits limits = {},
                QObject* parent = nullptr);
    ~RealtimeHub() override;

    void addSocket(std::unique_ptr<QWebSocket> socket);
    // A notification from channel "realtime".
    void onChange(const QByteArray& payload);
    int clientCount() const { return int(clients_.size()); }

    struct Filter {
        QString column;
        QString op;
        QString value;
        QStringList values;
    };
    // "column=op.value", several joined by commas; answers false when malformed.
    static bool parseFilter(const QString& text, QList<Filter>* out);
    // Whether a filter value can be compared with a column of this type (a value the database
    // cannot cast would make every event of the channel fail).
    static bool valueFitsType(const QString& value, const ColumnInfo& column);
    // The subscription id: a stable hash of the subscription's parameters.
    static qint64 subscriptionId(const QString& event, const QString& schema, const QString& table, const QString& filter);

private:
    struct Binding {
        qint64 id = 0;
        QString event;
        QString table;
        QList<Filter> filters;
    };
    struct Channel {
        QString topic;
        QString joinRef;
        Caller caller;
        QList<Binding> bindings;
    };
    struct Client {
        QWebSocket* socket = nullptr;
        QString peer;
        Caller socketCaller;
        QHash<QString, Channel> channels;
        QElapsedTimer lastSeen;
    };
    // The subscribers of one change who read as the same caller: the row is read once for them.
    struct Target {
        QPointer<QWebSocket> socket;
        QString topic;
        QList<Binding> bindings;
        QList<int> filterIndex;  // per binding: which distinct filter decides it
    };
    struct Group {
        Caller caller;
        QList<QByteArray> filterSql;  // distinct filter expressions
        DbParams params;              // $1 is the row id
        QHash<QByteArray, int> filterKeys;
        QList<Target> targets;
    };
    // One change announced by the database, with the subscribers it had when it came, waiting
    // for its turn.
    struct Change {
        QString table;
        QString type;
        QString commitTimestamp;
        QString rowId;
        QList<Group> groups;
    };
    struct GroupResult {
        bool found = false;
        QByteArray record;
        QList<bool> matches;
    };

    void onMessage(QWebSocket* socket, const QString& text);
    void join(Client& client, const QString& topic, const QJsonValue& ref, const QJsonObject& payload);
    void send(Client& client, const QString& topic, const QString& event, const QJsonObject& payload, const QJsonValue& ref);
    void reply(Client& client, const QString& topic, const QJsonValue& ref, const QString& status, const QJsonObject& response);
    void pump();
    QList<Group> subscribersOf(const QString& table, const QString& type, const QString& rowId) const;
    void deliver(const Change& change, const QList<GroupResult>& results);
    void sweep();
    Client* find(QWebSocket* socket);

    const CallerResolver& resolver_;
    CatalogStore& catalog_;
    DbPool& pool_;
    RealtimeLimits limits_;
    std::map<QWebSocket*, std::unique_ptr<Client>> clients_;
    QHash<QString, int> socketsPerPeer_;
    QQueue<Change> changes_;
    bool busy_ = false;
    QTimer sweeper_;
};

}  // namespace korvanta::gateway
