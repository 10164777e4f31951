// RealtimeChannel: one Phoenix channel ("realtime:<name>") of the client's realtime socket,
// with its postgres_changes subscriptions. Channels belong to the RealtimeClient; callers keep
// the pointer and hand it back to removeChannel().
//
//   auto* channel = client.channel("chat:" + roomId);
//   channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "chat_messages",
//                              PostgresChangeFilter{"room_id", roomId},
//                              [](const QJsonObject& change) { use(change["new"]); })
//       .subscribe();
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace korvanta::platform::supabase {

class RealtimeClient;

enum class PostgresChangeEvent { All, Insert, Update, Delete };

// "column=eq.value". The realtime service splits filters at commas, so a value holding a comma
// cannot be expressed and is refused.
struct PostgresChangeFilter {
    QString column;
    QJsonValue value;
};

enum class RealtimeSubscribeStatus { Subscribed, ChannelError, TimedOut, Closed };

class RealtimeChannel : public QObject {
    Q_OBJECT

public:
    // Gets {"schema", "table", "commit_timestamp", "eventType", "new", "old", "errors"}; the
    // inserted or updated row is under "new".
    using ChangeCallback = std::function<void(const QJsonObject& change)>;
    using StatusCallback = std::function<void(RealtimeSubscribeStatus status, const QString& error)>;

    enum class State { Closed, Joining, Joined, Errored, Leaving };
    Q_ENUM(State)

    const QString& name() const noexcept { return name_; }
    QString topic() const { return QStringLiteral("realtime:") + name_; }
    State state() const noexcept { return state_; }

    // Adds a subscription; call before subscribe(). Throws FormatException for a filter the
    // service cannot express.
    RealtimeChannel& onPostgresChanges(PostgresChangeEvent event, const QString& schema,
                                       const QString& table,
                                       std::optional<PostgresChangeFilter> filter,
                                       ChangeCallback callback);
    // Joins the channel (connecting the socket when needed); it is joined again after every
    // reconnect until it is removed.
    RealtimeChannel& subscribe(StatusCallback callback = {});

signals:
    void stateChanged(korvanta::platform::supabase::RealtimeChannel::State state);
    // The server confirmed a leave (or the leave could not be sent).
    void left();

private:
    friend class RealtimeClient;

    struct Binding {
        QString event;
        QString schema;
        QString table;
        QString filter;
        ChangeCallback callback;
        std::optional<qint64> serverId;
    };

    RealtimeChannel(RealtimeClient* client, QString name);
    void setState(State state);
    QJsonObject joinPayload(const QString& accessToken) const;
    void handleJoinReply(const QJsonObject& payload);
    void handleChange(const QJsonObject& payload);
    void report(RealtimeSubscribeStatus status, const QString& error);

    RealtimeClient* client_;
    QString name_;
    State state_ = State::Closed;
    bool wantsJoin_ = false;
    QString joinRef_;
    QString leaveRef_;
    int rejoinAttempt_ = 0;
    QList<Binding> bindings_;
    StatusCallback statusCallback_;
    QTimer joinTimer_;
    QTimer rejoinTimer_;
};

} // namespace korvanta::platform::supabase
