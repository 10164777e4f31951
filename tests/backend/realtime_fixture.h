// The fixtures of the realtime wire tests: frames read from raw sockets, a room's listener, and
// crowds of client addresses joining channels whose load on a table's subscription budget is known.
#pragma once

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "backend/gateway/gateway_config.h"
#include "backend/gateway/jwt.h"
#include "tests/backend/backend_client.h"
#include "tests/backend/backend_test.h"
#include "tests/backend/raw_clients.h"

namespace korvanta::testing {

inline const QString kRoomMoscow = QStringLiteral("c1000000-0000-4000-8000-000000000004");

inline void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline QString eventOf(const QJsonObject& f) { return f.value(QLatin1String("event")).toString(); }
inline QJsonObject payloadOf(const QJsonObject& f) { return f.value(QLatin1String("payload")).toObject(); }
inline QJsonObject recordOf(const QJsonObject& f) {
    return payloadOf(f).value(QLatin1String("data")).toObject().value(QLatin1String("record")).toObject();
}
inline bool isSubscribed(const QJsonObject& f) {
    return eventOf(f) == QLatin1String("system") &&
           payloadOf(f).value(QLatin1String("message")).toString() == QLatin1String("Subscribed to PostgreSQL");
}

// Reads every socket's frames as they come until done() or the deadline.
inline void pollAll(std::vector<std::unique_ptr<RawRealtime>>& sockets, const std::function<void(int, const QJsonObject&)>& onFrame,
             const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        spin(2);
        for (size_t i = 0; i < sockets.size(); ++i) {
            for (const QJsonObject& f : sockets[i]->drain()) onFrame(int(i), f);
        }
    }
}

class RealtimeTest : public BackendTest {
protected:
    // An access token for a user, as the auth service signs them; each call is another token
    // (another session), as a client refreshing its session gets.
    QByteArray userToken(const QString& userId) const {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        return gateway::Jwt::sign({{QStringLiteral("sub"), userId},
                          {QStringLiteral("role"), QStringLiteral("authenticated")},
                          {QStringLiteral("aud"), QStringLiteral("authenticated")},
                          {QStringLiteral("email"), userId.left(8) + QStringLiteral("@example.com")},
                          {QStringLiteral("session_id"), newUuid()},
                          {QStringLiteral("iat"), double(now)},
                          {QStringLiteral("exp"), double(now + 3600)}},
                         env_->jwtSecret);
    }

    // The cluster's superuser, over its private socket (the development cluster trusts it).
    QByteArray superuserConnInfo() const {
        QByteArray info = env_->gatewayConnInfo();
        return info.replace("user=korvanta_gateway", "user=postgres");
    }

    HttpResult say(const Session& author, const QString& room, const QString& text) {
        return client_->post(QStringLiteral("/rest/v1/rpc/bot_send_message_guarded"),
                             QJsonObject{{QStringLiteral("p_room_id"), room}, {QStringLiteral("p_content"), text}},
                             author.accessToken);
    }

    // The outcome of a join: the "system" message's status ("ok", "error"), or the reply's
    // status when the join itself was refused.
    static QString joinOutcome(RawRealtime& socket, const QString& topic, int timeoutMs) {
        QString outcome;
        QDeadlineTimer deadline(timeoutMs);
        while (outcome.isEmpty() && !deadline.hasExpired()) {
            spin(2);
            for (const QJsonObject& f : socket.drain()) {
                if (f.value(QLatin1String("topic")).toString() != topic) continue;
                const QString status = payloadOf(f).value(QLatin1String("status")).toString();
                if (eventOf(f) == QLatin1String("system") || status == QLatin1String("error")) outcome = status;
            }
        }
        return outcome;
    }

    static std::unique_ptr<RealtimeProbe> listen(const BackendEnv& env, const QString& room,
                                                 const QByteArray& token = {}) {
        auto probe = std::make_unique<RealtimeProbe>(env);
        if (!probe->connected()) return nullptr;
        probe->push(QStringLiteral("realtime:chat:") + room, QStringLiteral("phx_join"),
                    joinPayload({chatChange(QStringLiteral("room_id=eq.") + room)}, token), QStringLiteral("1"),
                    QStringLiteral("1"));
        if (!probe->waitFor(isSubscribed, 10000)) return nullptr;
        return probe;
    }

    static bool heard(RealtimeProbe& probe, const QString& text, int timeoutMs) {
        return probe.waitFor([text](const QJsonObject& f) {
            return eventOf(f) == QLatin1String("postgres_changes") &&
                   recordOf(f).value(QLatin1String("content")).toString() == text;
        }, timeoutMs).has_value();
    }
};

// Realtime subscriptions share a table's budget: a load on a table, the way the gateway counts
// it (1 per subscription plus its filter's values).
struct Subscriptions {
    QJsonArray changes;
    int load = 0;
};

// count subscriptions to inserts into table, each with one `id`-like column equal to a fresh id.
inline Subscriptions eqSubscriptions(const QString& table, const QString& column, int count) {
    Subscriptions s;
    for (int i = 0; i < count; ++i) {
        s.changes.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("INSERT")},
                                     {QStringLiteral("schema"), QStringLiteral("public")},
                                     {QStringLiteral("table"), table},
                                     {QStringLiteral("filter"), column + QStringLiteral("=eq.") + newUuid()}});
        s.load += 2;
    }
    return s;
}

// One client address with its realtime sockets; its channels are spread over them as the
// per-socket cap requires.
struct Address {
    QHostAddress host;
    std::vector<std::unique_ptr<RawRealtime>> sockets;
    int joined = 0;  // channels sent so far, for their topics and sockets
};

// The outcome of a realtime join: its system message's status, or the reply's when the join
// itself was refused.
inline QString outcomeOf(const QJsonObject& f) {
    const QString status = payloadOf(f).value(QLatin1String("status")).toString();
    if (eventOf(f) == QLatin1String("system") || status == QLatin1String("error")) return status;
    return {};
}

class RealtimeShareTest : public RealtimeTest {
protected:
    void SetUp() override {
        RealtimeTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config_));
    }

    std::unique_ptr<Address> connectAddress(int sockets) {
        auto a = std::make_unique<Address>();
        a->host = privateLoopback();
        for (int i = 0; i < sockets; ++i) {
            a->sockets.push_back(std::make_unique<RawRealtime>(*env_, a->host));
            if (!a->sockets.back()->accepted(5000)) return nullptr;
        }
        return a;
    }

    // Joins one channel per entry on the address (its next topics; each socket takes as many as
    // one socket may) and waits for every outcome: the load of the ones subscribed.
    int joinAll(Address& a, const QList<Subscriptions>& channels, const QByteArray& token = {}) {
        QHash<QString, int> loadOf;  // per socket and topic
        for (const Subscriptions& c : channels) {
            const int n = a.joined++;
            const size_t socket = size_t(n / config_.realtimeChannelsPerSocket);
            EXPECT_LT(socket, a.sockets.size()) << "the address has too few sockets for its channels";
            if (socket >= a.sockets.size()) return 0;
            const QString ref = QString::number(n + 1);
            const QString topic = QStringLiteral("realtime:share:") + ref;
            a.sockets[socket]->joinWith(topic, ref, joinPayload(c.changes, token));
            loadOf.insert(QString::number(socket) + u'\n' + topic, c.load);
        }
        int subscribed = 0;
        QDeadlineTimer deadline(timeBound(60000));
        while (!loadOf.isEmpty() && !deadline.hasExpired()) {
            spin(2);
            for (size_t i = 0; i < a.sockets.size(); ++i) {
                for (const QJsonObject& f : a.sockets[i]->drain()) {
                    const QString key = QString::number(i) + u'\n' + f.value(QLatin1String("topic")).toString();
                    const QString outcome = outcomeOf(f);
                    if (outcome.isEmpty() || !loadOf.contains(key)) continue;
                    if (outcome == QLatin1String("ok")) subscribed += loadOf.value(key);
                    loadOf.remove(key);
                }
            }
        }
        EXPECT_TRUE(loadOf.isEmpty()) << loadOf.size() << " joins got no answer";
        return subscribed;
    }

    gateway::GatewayConfig config_;
};

}  // namespace korvanta::testing
