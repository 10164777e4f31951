// /realtime/v1/websocket: the Phoenix v1 JSON protocol (join with postgres_changes, heartbeat,
// access_token, leave). Row inserts announced by the database triggers are re-read as each
// subscriber (their role and claims) and sent only when the row rules let them see the row.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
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
    // One signed-in user's channels and sockets, whichever tokens (refreshed or not) they use.
    int channelsPerUser = 50;
    int socketsPerUser = 10;
};

class RealtimeHub : public QObject {
    Q_OBJECT
public:
    // pool: the hub's own connections, so change events never wait behind (or hold up) REST work;
    // kConnections of them: one tries the filters of joins, the others read the changes.
    static constexpr int kConnections = 4;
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
    // "column=op.value", several joined by commas; answers false when malformed or when it holds
    // more than kMaxFilterValues values.
    static bool parseFilter(const QString& text, QList<Filter>* out);
    static constexpr int kMaxFilterValues = 100;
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
        QList<Binding> bindings;  // empty until the join's filters were checked
        quint64 seq = 0;          // which join made it
    };
    struct Client {
        QWebSocket* socket = nullptr;
        QString peer;
        Caller socketCaller;
        QHash<QString, Channel> channels;
        QHash<QString, int> userChannels;  // channels per signed-in user id
        QElapsedTimer lastSeen;
    };
    // The subscribers of one change who read as the same caller: the row is read once for them.
    struct Target {
        QPointer<QWebSocket> socket;
        QString topic;
        QList<Binding> bindings;
        QList<int> filterIndex;  // per binding: which distinct filter decides it
    };
    // Distinct filters evaluated by one statement, with their parameters ($1 is the row id).
    struct Chunk {
        QList<QByteArray> filterSql;
        DbParams params;
    };
    struct Group {
        Caller caller;
        QByteArray rowId;
        QList<Chunk> chunks;
        int filterCount = 0;
        QHash<QByteArray, int> filterKeys;
        QList<Target> targets;
    };
    // One change announced by the database, with the subscribers it had when it came, waiting
    // for its turn.
    struct Change {
        QString table;
        QString type;
        QString commitTimestamp;
        QList<Group> groups;
    };
    struct GroupResult {
        bool ok = false;  // false: the read failed
        bool found = false;
        QByteArray record;
        QList<bool> matches;
    };
    // A join waiting for the database to try its filters.
    struct JoinCheck {
        QPointer<QWebSocket> socket;
        QString topic;
        quint64 seq = 0;
        QJsonValue ref;
        Caller caller;
        QList<Binding> bindings;
        QJsonArray response;
        QList<DbConnection::Statement> statements;
    };
    struct CheckOutcome {
        bool unavailable = false;
        QString problem;  // empty: the filters hold
    };

    void onMessage(QWebSocket* socket, const QString& text);
    void join(Client& client, const QString& topic, const QJsonValue& ref, const QJsonObject& payload);
    void finishJoin(const JoinCheck& check, const CheckOutcome& outcome);
    void refuseSubscription(Client& client, const QString& topic, const QJsonValue& ref, const QString& problem);
    void pumpChecks();
    void send(Client& client, const QString& topic, const QString& event, const QJsonObject& payload, const QJsonValue& ref);
    void reply(Client& client, const QString& topic, const QJsonValue& ref, const QString& status, const QJsonObject& response);
    // Channel bookkeeping, with the per-user counts.
    QString userRefusal(const Client& client, const Caller& caller) const;
    void countUser(Client& client, const Caller& caller, int delta);
    void addChannel(Client& client, const Channel& channel);
    void dropChannel(Client& client, const QString& topic);
    void pump();
    void read(Change change, bool isolating);
    QList<Group> subscribersOf(const QString& table, const QString& type, const QByteArray& rowId) const;
    static void addTarget(Group& group, Target target);
    void deliver(const Change& change, const QList<GroupResult>& results);
    void sweep();
    Client* find(QWebSocket* socket);

    const CallerResolver& resolver_;
    CatalogStore& catalog_;
    DbPool& pool_;
    RealtimeLimits limits_;
    std::map<QWebSocket*, std::unique_ptr<Client>> clients_;
    QHash<QString, int> socketsPerPeer_;
    QHash<QString, int> channelsPerUser_;
    QHash<QString, int> socketsPerUser_;
    QQueue<Change> changes_;
    bool busy_ = false;
    QQueue<JoinCheck> checks_;
    bool checking_ = false;
    quint64 joinSeq_ = 0;
    QTimer sweeper_;
};

}  // namespace korvanta::gateway
