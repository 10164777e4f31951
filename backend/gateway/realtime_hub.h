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

#include <map>
#include <memory>

#include "backend/gateway/caller.h"

namespace korvanta::gateway {

class CatalogStore;
class DbPool;

class RealtimeHub : public QObject {
    Q_OBJECT
public:
    RealtimeHub(const CallerResolver& resolver, CatalogStore& catalog, DbPool& pool, QObject* parent = nullptr);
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
    struct Event {
        QString topic;
        QString table;
        QString type;
        QString commitTimestamp;
        QString rowId;
        QList<Binding> bindings;
        Caller caller;
    };
    struct Client {
        QWebSocket* socket = nullptr;
        Caller socketCaller;
        QHash<QString, Channel> channels;
        QElapsedTimer lastSeen;
        QList<Event> queue;
        bool busy = false;
    };

    void onMessage(QWebSocket* socket, const QString& text);
    void join(Client& client, const QString& topic, const QJsonValue& ref, const QJsonObject& payload);
    void send(Client& client, const QString& topic, const QString& event, const QJsonObject& payload, const QJsonValue& ref);
    void reply(Client& client, const QString& topic, const QJsonValue& ref, const QString& status, const QJsonObject& response);
    void pump(QWebSocket* socket);
    void sweep();
    Client* find(QWebSocket* socket);

    const CallerResolver& resolver_;
    CatalogStore& catalog_;
    DbPool& pool_;
    std::map<QWebSocket*, std::unique_ptr<Client>> clients_;
    QTimer sweeper_;
};

}  // namespace korvanta::gateway
