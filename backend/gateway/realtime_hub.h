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
#include "backend/gateway/subscription_budget.h"

namespace korvanta::gateway {

class CatalogStore;
class DbPool;
struct ColumnInfo;

struct RealtimeLimits {
    int channelsPerSocket = 100;
    int socketsPerClient = 100;
    // One signed-in user's channels and sockets, whichever tokens (refreshed or not) they use;
    // anonymous callers are counted the same way per client address, over all their sockets.
    int channelsPerUser = 50;
    int socketsPerUser = 10;
    // What a socket may hold unsent (a client that takes nothing is cut off past it, whatever it
    // sends meanwhile), and all sockets together (past it the ones holding most are cut off).
    qint64 socketUnsentBytes = 4 * 1024 * 1024;
    qint64 totalUnsentBytes = 256 * 1024 * 1024;
    // Changes waiting for their turn, in bytes (the oldest are dropped past it).
    qint64 queueBytes = 64 * 1024 * 1024;
    // The subscriptions of all channels on one table, each counting 1 plus its filter's values:
    // every change of the table is read for all of them. A full table makes room for a join by
    // taking the oldest channel of whoever holds the most there (SubscriptionBudget).
    SubscriptionBudgetLimits subscriptions;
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
    // Bytes of the changes waiting for their turn, as counted against the limit.
    qint64 queuedBytes() const { return queueBytes_; }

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
        // Whether its subscriptions count against the tables' budget (item `seq`; from the join
        // on, while its filters are tried as well), in the share of the caller who joined,
        // whatever token the channel takes later.
        bool budgeted = false;
        // Why its subscriptions went to another caller's join while its own was being tried:
        // told when that join is answered.
        QString dropped;
    };
    struct Client {
        QWebSocket* socket = nullptr;
        QString peer;
        Caller socketCaller;
        QHash<QString, Channel> channels;
        QHash<QString, int> userChannels;  // channels per caller key (a user, an anonymous address)
        QElapsedTimer lastSeen;
        bool cut = false;  // being closed for what it left unread
    };
    // The subscribers of one change who read as the same caller: the row is read once for them.
    struct Target {
        QPointer<QWebSocket> socket;
        QString topic;
        quint64 seq = 0;  // the join that subscribed: a channel joined again or emptied since gets nothing
        QList<Binding> bindings;
        QList<int> filterIndex;  // per binding: which distinct filter decides it
    };
    // Distinct filters evaluated by one statement, with their parameters ($1, the row id, is
    // filled in for each change).
    struct Chunk {
        QList<QByteArray> filterSql;
        DbParams params;
        QByteArray sql;  // the statement, once the group is complete
    };
    struct Group {
        Caller caller;
        QList<Chunk> chunks;
        int filterCount = 0;
        QHash<QByteArray, int> filterKeys;
        QList<Target> targets;
    };
    using GroupPtr = std::shared_ptr<const Group>;
    // The subscribers of one table and event, grouped by who they read as: built when they are
    // first needed after the subscriptions changed, and shared by every change announced
    // meanwhile (a waiting change refers to them, it holds no copy).
    struct Subscribers {
        std::shared_ptr<const Catalog> catalog;  // the one their statements were written for
        QList<GroupPtr> groups;
        qint64 bytes = 0;
        qint64 expiresAt = 0;  // the first of their tokens to expire: then built again
    };
    // One change announced by the database, with the subscribers it had when it came, waiting
    // for its turn.
    struct Change {
        QString table;
        QString type;
        QString commitTimestamp;
        QByteArray rowId;
        QList<GroupPtr> groups;
        qint64 bytes = 0;  // what it counts against the queue's limit
    };
    struct GroupResult {
        bool ok = false;  // false: the read failed
        bool found = false;
        QByteArray record;
        QList<bool> matches;
    };
    // A join waiting for the database to try its filters.
    struct JoinCheck {
        QString key;  // whose turn it takes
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
    // A join whose socket went, or whose channel was left or joined again since.
    bool stale(const JoinCheck& check);
    // Who counts as one caller for the caps and the turns of join checks: a signed-in user, an
    // anonymous client address; empty for trusted server code.
    static QString capKey(const Client& client, const Caller& caller);
    // A channel's subscriptions against each table's budget and its caller's share: taken at
    // the join (the channels that give room for it are told), given back once: when the channel
    // ends, or when it gives its room to another join (evict()).
    QString reserveLoad(Client& client, Channel& channel, const QList<Binding>& bindings);
    void releaseLoad(Channel& channel);
    void evict(const SubscriptionBudget::Eviction& eviction);
    static QString budgetProblem(const SubscriptionBudget::Refusal& refusal);
    // The system message of a channel that will receive no changes.
    void subscriptionError(Client& client, const QString& topic, const QString& problem);
    // Subscribers of a table changed: what was built for it is built again when needed.
    void invalidate(const Channel& channel);
    // Cuts the client off when it leaves too much unsent (later, outside the caller's loops).
    bool checkUnsent(Client& client);
    void checkTotalUnsent();
    void send(Client& client, const QString& topic, const QString& event, const QJsonObject& payload, const QJsonValue& ref);
    void reply(Client& client, const QString& topic, const QJsonValue& ref, const QString& status, const QJsonObject& response);
    // Channel bookkeeping, with the per-user counts.
    QString userRefusal(const Client& client, const Caller& caller) const;
    void countUser(Client& client, const Caller& caller, int delta);
    void addChannel(Client& client, const Channel& channel);
    void dropChannel(Client& client, const QString& topic);
    void pump();
    void read(Change change, bool isolating);
    std::shared_ptr<const Subscribers> subscribersOf(const QString& table, const QString& type);
    static void addTarget(Group& group, Target target);
    static qint64 groupBytes(const Group& group);
    void enqueue(Change change, const Subscribers* shared);
    void dequeued(const Change& change);
    void deliver(const Change& change, const QList<GroupResult>& results);
    void sweep();
    Client* find(QWebSocket* socket);

    const CallerResolver& resolver_;
    CatalogStore& catalog_;
    DbPool& pool_;
    RealtimeLimits limits_;
    std::map<QWebSocket*, std::unique_ptr<Client>> clients_;
    QHash<QString, int> socketsPerPeer_;
    // Per caller key.
    QHash<QString, int> channelsPerUser_;
    QHash<QString, int> socketsPerUser_;
    // Per table and per caller: what the channels' subscriptions count against the budget, and
    // where each channel counted there is (its socket and topic), by its join's seq.
    SubscriptionBudget budget_;
    QHash<quint64, QPair<QWebSocket*, QString>> budgeted_;
    // Per table and event ("table\ntype"); missing: to be built.
    QHash<QString, std::shared_ptr<const Subscribers>> subscribers_;
    QQueue<Change> changes_;
    qint64 queueBytes_ = 0;
    const Subscribers* lastQueued_ = nullptr;
    bool busy_ = false;
    // Join checks wait per caller key; the callers take turns.
    QHash<QString, QQueue<JoinCheck>> checks_;
    QQueue<QString> checkTurns_;
    bool checking_ = false;
    quint64 joinSeq_ = 0;
    QTimer sweeper_;
};

}  // namespace korvanta::gateway
