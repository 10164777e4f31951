// RealtimeClient: the one realtime WebSocket of a backend client, speaking the Phoenix v1 JSON
// protocol: joins and leaves channels, sends a heartbeat, reconnects with back-off and joins
// every channel again, and pushes a new access token to every joined channel.
#pragma once

#include "platform/async/task.h"
#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/supabase_options.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QWebSocket;

namespace korvanta::platform::supabase {

class RealtimeClient : public QObject {
    Q_OBJECT

public:
    // `endpoint` is the full socket address (ws(s)://…/realtime/v1/websocket?apikey=…&vsn=1.0.0);
    // `accessToken` the token joins carry until setAccessToken() changes it.
    RealtimeClient(QUrl endpoint, QString accessToken, RealtimeOptions options,
                   QObject* parent = nullptr);
    ~RealtimeClient() override;

    // A new channel named "realtime:<name>"; it joins on subscribe().
    RealtimeChannel* channel(const QString& name);
    // Leaves the channel (waiting for the server's reply, at most the push timeout) and deletes
    // it; its callbacks stop at once. The socket closes when no channel is left.
    Task<void> removeChannel(RealtimeChannel* channel);
    QList<RealtimeChannel*> channels() const { return channels_; }

    // The token for joins; joined channels get it at once.
    void setAccessToken(const QString& token);

    bool isConnected() const;
    // Closes the socket without reconnecting (channels stay and join on the next subscribe).
    void disconnectSocket();

signals:
    void connected();
    void disconnected();

private:
    friend class RealtimeChannel;

    void ensureConnected();
    void openSocket();
    void onSocketConnected();
    void onSocketDisconnected();
    void onTextMessage(const QString& text);
    void onHeartbeatTick();
    void scheduleReconnect();
    QString makeRef();
    void push(const QString& topic, const QString& event, const QJsonObject& payload,
              const QString& ref, const QString& joinRef);
    void sendJoin(RealtimeChannel* channel);
    void scheduleRejoin(RealtimeChannel* channel);

    QUrl endpoint_;
    QString accessToken_;
    RealtimeOptions options_;
    QList<RealtimeChannel*> channels_;
    // Removed channels waiting for the server to confirm their leave.
    QList<QPointer<RealtimeChannel>> leaving_;
    QWebSocket* socket_ = nullptr;
    bool open_ = false;
    bool closing_ = false;
    quint64 ref_ = 0;
    QString pendingHeartbeatRef_;
    int reconnectAttempt_ = 0;
    QTimer heartbeatTimer_;
    QTimer reconnectTimer_;
};

} // namespace korvanta::platform::supabase
