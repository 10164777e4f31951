/*
 * Keeps one WebSocket for all channels and speaks Phoenix JSON messages with topic, event,
 * payload, ref and join_ref, taking refs from a per-client counter. ensureConnected() and
 * openSocket() create the socket. onSocketConnected() starts the heartbeat and joins every channel
 * that wants it. onTextMessage() routes each incoming message to channels by topic and ref.
 * onSocketDisconnected() drops the socket, marks channels Errored and schedules a reconnect with
 * back-off from reconnectDelays. removeChannel() is a coroutine that sends phx_leave and waits for
 * the channel's left signal or the push timeout.
 */
#include "platform/supabase/realtime_client.h"

#include "platform/async/signal_awaiter.h"
#include "platform/supabase/ordered_json.h"
#include "platform/supabase/supabase_log.h"

#include <QJsonDocument>
#include <QWebSocket>

namespace korvanta::platform::supabase {

namespace {

// Heartbeats go to this topic and their replies come back on it, apart from every channel topic.
const QString kPhoenixTopic = QStringLiteral("phoenix");

// The server may echo a ref as a string or a number. Anything else gives an empty string, which
// callers never treat as a match.
QString refText(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        return QString::number(static_cast<qint64>(value.toDouble()));
    }
    return {};
}

} // namespace

RealtimeClient::RealtimeClient(QUrl endpoint, QString accessToken, RealtimeOptions options,
                               QObject* parent)
    : QObject(parent), endpoint_(std::move(endpoint)), accessToken_(std::move(accessToken)),
      options_(std::move(options)) {
    // Guarantees at least one delay, so size() - 1 is a valid index in scheduleReconnect() and
    // scheduleRejoin().
    if (options_.reconnectDelays.isEmpty()) {
        options_.reconnectDelays = {std::chrono::milliseconds(1000)};
    }
    heartbeatTimer_.setInterval(options_.heartbeatInterval);
    connect(&heartbeatTimer_, &QTimer::timeout, this, &RealtimeClient::onHeartbeatTick);
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &RealtimeClient::openSocket);
}

// Signals are detached before abort() so onSocketDisconnected() cannot run against a client that
// is being destroyed.
RealtimeClient::~RealtimeClient() {
    heartbeatTimer_.stop();
    reconnectTimer_.stop();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        delete socket_;
        socket_ = nullptr;
    }
}

// The channel is created with this client as its parent and stays in channels_ until
// removeChannel(); creating it sends nothing.
RealtimeChannel* RealtimeClient::channel(const QString& name) {
    auto* channel = new RealtimeChannel(this, name);
    channels_.append(channel);
    return channel;
}

bool RealtimeClient::isConnected() const {
    return socket_ && open_;
}

// Pre-increment makes the first ref "1". Refs keep rising across reconnects, so a reply meant for
// an older push never equals a newer ref.
QString RealtimeClient::makeRef() {
    return QString::number(++ref_);
}

// Does nothing while a socket exists, whether connecting or open, or while a reconnect is pending.
// This keeps a subscribe() from cutting the back-off short.
void RealtimeClient::ensureConnected() {
    if (socket_ || reconnectTimer_.isActive()) {
        return;
    }
    openSocket();
}

// open_ stays false until connected, so push() drops messages while the handshake is still
// running. Both size limits use maxMessageBytes.
void RealtimeClient::openSocket() {
    if (socket_) {
        return;
    }
    closing_ = false;
    open_ = false;
    socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket_->setMaxAllowedIncomingMessageSize(static_cast<quint64>(options_.maxMessageBytes));
    socket_->setMaxAllowedIncomingFrameSize(static_cast<quint64>(options_.maxMessageBytes));
    connect(socket_, &QWebSocket::connected, this, &RealtimeClient::onSocketConnected);
    connect(socket_, &QWebSocket::disconnected, this, &RealtimeClient::onSocketDisconnected);
    connect(socket_, &QWebSocket::textMessageReceived, this, &RealtimeClient::onTextMessage);
    socket_->open(endpoint_);
}

// Clears any heartbeat left from the old socket before the timer starts. The loop walks a copy
// because setState() emits stateChanged, whose handlers may change channels_.
void RealtimeClient::onSocketConnected() {
    open_ = true;
    reconnectAttempt_ = 0;
    pendingHeartbeatRef_.clear();
    heartbeatTimer_.start();
    logInfo(QStringLiteral("Realtime connected"));
    emit connected();
    const QList<RealtimeChannel*> channels = channels_;
    for (RealtimeChannel* channel : channels) {
        if (channel->wantsJoin_) {
            // Stops a pending rejoin so the channel is not joined twice.
            channel->rejoinTimer_.stop();
            sendJoin(channel);
        }
    }
}

void RealtimeClient::onSocketDisconnected() {
    // A disconnected signal from a socket that was already replaced is ignored. socket_ is cleared
    // before any signal is emitted, so handlers see isConnected() false.
    QWebSocket* socket = socket_;
    if (!socket || sender() != socket) {
        return;
    }
    socket_ = nullptr;
    open_ = false;
    heartbeatTimer_.stop();
    pendingHeartbeatRef_.clear();
    socket->disconnect(this);
    // deleteLater because this slot runs inside the socket's own signal.
    socket->deleteLater();
    // Leaves can no longer be answered, so each pending removeChannel() is released through
    // left().
    for (const QPointer<RealtimeChannel>& channel : std::as_const(leaving_)) {
        if (channel) {
            emit channel->left();
        }
    }
    for (RealtimeChannel* channel : std::as_const(channels_)) {
        channel->joinTimer_.stop();
        channel->rejoinTimer_.stop();
        if (channel->state_ == RealtimeChannel::State::Leaving) {
            emit channel->left();
        } else if (channel->wantsJoin_) {
            channel->setState(RealtimeChannel::State::Errored);
        }
    }
    emit disconnected();
    // wanted is computed after the signals above, because their handlers may subscribe or remove
    // channels.
    bool wanted = false;
    for (RealtimeChannel* channel : std::as_const(channels_)) {
        wanted = wanted || channel->wantsJoin_;
    }
    // closing_ marks a close requested by disconnectSocket(), which reconnects without back-off
    // and only when some channel still wants a join.
    if (closing_) {
        closing_ = false;
        // A channel subscribed while we were closing: open a fresh socket for it.
        if (wanted) {
            openSocket();
        }
        return;
    }
    if (wanted) {
        scheduleReconnect();
    }
}

// The delay index stops at the last entry. For example, with delays {1s, 2s, 5s}, attempts 0, 1, 2
// and 3 wait 1s, 2s, 5s and 5s. onSocketConnected() resets the count.
void RealtimeClient::scheduleReconnect() {
    const qsizetype index = std::min<qsizetype>(reconnectAttempt_, options_.reconnectDelays.size() - 1);
    ++reconnectAttempt_;
    const auto delay = options_.reconnectDelays.at(index);
    logWarning(QStringLiteral("Realtime connection lost; reconnecting in %1 ms").arg(delay.count()));
    reconnectTimer_.start(delay);
}

// Stops both timers first so that neither a heartbeat nor a pending reconnect reopens the socket
// after the close.
void RealtimeClient::disconnectSocket() {
    reconnectTimer_.stop();
    heartbeatTimer_.stop();
    if (socket_) {
        closing_ = true;
        socket_->close(QWebSocketProtocol::CloseCodeNormal);
    }
}

// At most one heartbeat is outstanding. A reply clears pendingHeartbeatRef_ in onTextMessage(),
// and if it is still set at the next tick the socket is closed. closing_ is not set for that
// close, so onSocketDisconnected() schedules a back-off reconnect.
void RealtimeClient::onHeartbeatTick() {
    if (!isConnected()) {
        return;
    }
    if (!pendingHeartbeatRef_.isEmpty()) {
        // The last heartbeat went unanswered: the connection is dead even if TCP has not noticed.
        logWarning(QStringLiteral("Realtime heartbeat timeout; reconnecting"));
        pendingHeartbeatRef_.clear();
        socket_->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("heartbeat timeout"));
        return;
    }
    pendingHeartbeatRef_ = makeRef();
    push(kPhoenixTopic, QStringLiteral("heartbeat"), QJsonObject(), pendingHeartbeatRef_, QString());
}

// Messages are dropped without notice while not connected. Joins and rejoins after a reconnect
// carry the state forward instead.
void RealtimeClient::push(const QString& topic, const QString& event, const QJsonObject& payload,
                          const QString& ref, const QString& joinRef) {
    if (!isConnected()) {
        return;
    }
    OrderedJsonObject message{{QStringLiteral("topic"), topic},
                              {QStringLiteral("event"), event},
                              {QStringLiteral("payload"), payload},
                              {QStringLiteral("ref"), ref}};
    // join_ref is sent only for channel messages; heartbeats pass an empty one.
    if (!joinRef.isEmpty()) {
        message.insert(QStringLiteral("join_ref"), joinRef);
    }
    socket_->sendTextMessage(QString::fromUtf8(message.toJson()));
}

// Without a connection, the channel is only marked Joining and the socket is opened;
// onSocketConnected() then sends the join.
void RealtimeClient::sendJoin(RealtimeChannel* channel) {
    if (!isConnected()) {
        channel->setState(RealtimeChannel::State::Joining);
        ensureConnected();
        return;
    }
    // Each attempt gets a new ref, so a late reply to an earlier join fails the ref check in
    // onTextMessage().
    channel->joinRef_ = makeRef();
    channel->setState(RealtimeChannel::State::Joining);
    push(channel->topic(), QStringLiteral("phx_join"), channel->joinPayload(accessToken_),
         channel->joinRef_, channel->joinRef_);
    channel->joinTimer_.start(options_.pushTimeout);
}

void RealtimeClient::scheduleRejoin(RealtimeChannel* channel) {
    // Rejoins are spaced per channel with the same delays as reconnects. While disconnected,
    // nothing is scheduled because the reconnect joins the channel.
    if (!channel->wantsJoin_ || !isConnected()) {
        return;
    }
    const qsizetype index =
        std::min<qsizetype>(channel->rejoinAttempt_, options_.reconnectDelays.size() - 1);
    ++channel->rejoinAttempt_;
    channel->rejoinTimer_.start(options_.reconnectDelays.at(index));
}

void RealtimeClient::setAccessToken(const QString& token) {
    if (token == accessToken_) {
        return;
    }
    accessToken_ = token;
    // Only Joined channels get the push. Channels that are joining or waiting carry the new token
    // in their next join payload.
    for (RealtimeChannel* channel : std::as_const(channels_)) {
        if (channel->state_ == RealtimeChannel::State::Joined) {
            push(channel->topic(), QStringLiteral("access_token"),
                 QJsonObject{{QStringLiteral("access_token"), token}}, makeRef(),
                 channel->joinRef_);
        }
    }
}

void RealtimeClient::onTextMessage(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Invalid JSON or a non-object is logged and dropped; the connection stays open.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        logWarning(QStringLiteral("Realtime: an unreadable message was dropped"));
        return;
    }
    const QJsonObject message = document.object();
    const QString topic = message.value(QLatin1String("topic")).toString();
    const QString event = message.value(QLatin1String("event")).toString();
    const QJsonObject payload = message.value(QLatin1String("payload")).toObject();
    const QString ref = refText(message.value(QLatin1String("ref")));

    // The phoenix topic only carries heartbeat replies. A reply clears the pending ref only when
    // it answers the latest heartbeat.
    if (topic == kPhoenixTopic) {
        if (event == QLatin1String("phx_reply") && !ref.isEmpty() && ref == pendingHeartbeatRef_) {
            pendingHeartbeatRef_.clear();
        }
        return;
    }
    // Removed channels are no longer in channels_ and are settled here: phx_close settles them on
    // any ref, a reply only on their leave ref.
    if (event == QLatin1String("phx_reply") || event == QLatin1String("phx_close")) {
        for (const QPointer<RealtimeChannel>& channel : std::as_const(leaving_)) {
            if (channel && channel->topic() == topic &&
                (event == QLatin1String("phx_close") || ref == channel->leaveRef_)) {
                channel->setState(RealtimeChannel::State::Closed);
                emit channel->left();
            }
        }
    }
    // Handlers may remove channels: walk a copy and skip the ones gone meanwhile.
    const QList<QPointer<RealtimeChannel>> channels(channels_.begin(), channels_.end());
    for (const QPointer<RealtimeChannel>& channel : channels) {
        // Besides the topic check, a channel removed by an earlier handler in this same message is
        // skipped.
        if (!channel || channel->topic() != topic || !channels_.contains(channel.data())) {
            continue;
        }
        if (event == QLatin1String("phx_reply")) {
            // A join reply counts only for the current join ref and only while still Joining.
            // Replies to timed-out or superseded joins are ignored.
            if (!ref.isEmpty() && ref == channel->joinRef_ &&
                channel->state_ == RealtimeChannel::State::Joining) {
                channel->handleJoinReply(payload);
            } else if (!ref.isEmpty() && ref == channel->leaveRef_) {
                channel->setState(RealtimeChannel::State::Closed);
                emit channel->left();
            }
        } else if (event == QLatin1String("postgres_changes")) {
            // Changes that arrive before the join is confirmed, or after leaving, are dropped.
            if (channel->state_ == RealtimeChannel::State::Joined) {
                channel->handleChange(payload);
            }
        } else if (event == QLatin1String("phx_error")) {
            // A server-side channel error on a wanted channel starts the per-channel back-off
            // rejoin.
            if (channel->wantsJoin_) {
                logWarning(QStringLiteral("Realtime channel failed: %1").arg(channel->name_));
                channel->setState(RealtimeChannel::State::Errored);
                channel->report(RealtimeSubscribeStatus::ChannelError,
                                QStringLiteral("channel error"));
                scheduleRejoin(channel);
            }
        } else if (event == QLatin1String("phx_close")) {
            if (channel->state_ == RealtimeChannel::State::Leaving) {
                channel->setState(RealtimeChannel::State::Closed);
                emit channel->left();
            } else if (channel->wantsJoin_) {
                channel->setState(RealtimeChannel::State::Closed);
                channel->report(RealtimeSubscribeStatus::Closed, {});
            }
        } else if (event == QLatin1String("system")) {
            // A system error is reported to the status callback without changing the channel's
            // state.
            if (payload.value(QLatin1String("status")).toString() == QLatin1String("error")) {
                const QString reason = payload.value(QLatin1String("message")).toString();
                logWarning(QStringLiteral("Realtime subscription failed for %1: %2")
                               .arg(channel->name_, reason));
                channel->report(RealtimeSubscribeStatus::ChannelError, reason);
            }
        }
    }
}

Task<void> RealtimeClient::removeChannel(RealtimeChannel* channel) {
    // A null pointer or a channel not in channels_, such as one already removed, returns at once.
    if (!channel || !channels_.contains(channel)) {
        co_return;
    }
    // Either object may be deleted while the coroutine waits, so both are reached only through
    // QPointer after the co_await.
    QPointer<RealtimeClient> self(this);
    QPointer<RealtimeChannel> guard(channel);
    // Callbacks, wishes and timers are cleared before any await, so no callback runs for this
    // channel from here on, even while the leave is pending.
    channel->wantsJoin_ = false;
    channel->bindings_.clear();
    channel->statusCallback_ = nullptr;
    channel->joinTimer_.stop();
    channel->rejoinTimer_.stop();
    channels_.removeOne(channel);
    // A leave is sent only if the server may hold the channel. A Closed or Errored channel, or a
    // disconnected socket, is deleted at once.
    const bool joined = channel->state_ == RealtimeChannel::State::Joined ||
                        channel->state_ == RealtimeChannel::State::Joining;
    if (joined && isConnected()) {
        channel->leaveRef_ = makeRef();
        channel->setState(RealtimeChannel::State::Leaving);
        push(channel->topic(), QStringLiteral("phx_leave"), QJsonObject(), channel->leaveRef_,
             channel->joinRef_);
        leaving_.append(channel);
        // Returns on left(), which comes from the reply, a phx_close or a disconnect, or after
        // pushTimeout, whichever comes first.
        co_await qSignal(channel, &RealtimeChannel::left, options_.pushTimeout);
        if (self) {
            self->leaving_.removeAll(guard);
            self->leaving_.removeAll(nullptr);
        }
    }
    if (guard) {
        guard->setState(RealtimeChannel::State::Closed);
        guard->deleteLater();
    }
    // The socket is closed once the last channel is gone; closing_ then keeps it from
    // reconnecting.
    if (self && self->channels_.isEmpty()) {
        self->disconnectSocket();
    }
}

} // namespace korvanta::platform::supabase
