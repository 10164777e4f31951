// Live change events under load and under attack: every signed-in subscriber of a busy room gets
// every message in time over a large table; joins with filters the database cannot read, too many
// values or too many channels are refused without costing anyone else their events; and a lost
// database connection costs no event. All traffic stays on loopback; raw sockets bound to
// 127.x.y.z addresses of their own stand for other clients.
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "backend/gateway/db_connection.h"
#include "backend/gateway/gateway_config.h"
#include "backend/gateway/jwt.h"
#include "tests/backend/backend_client.h"
#include "tests/backend/backend_test.h"
#include "tests/backend/raw_clients.h"

using korvanta::gateway::DbConnection;
using korvanta::gateway::GatewayConfig;
using korvanta::gateway::Jwt;
using korvanta::testing::HttpResult;
using korvanta::testing::notQueuedBound;
using korvanta::testing::timeBound;
using korvanta::testing::privateLoopback;
using korvanta::testing::RawRealtime;
using korvanta::testing::RealtimeProbe;
using korvanta::testing::Session;
using korvanta::testing::chatChange;
using korvanta::testing::joinPayload;
using korvanta::testing::newUuid;
using korvanta::testing::uuidList;

namespace {

const QString kRoomMoscow = QStringLiteral("c1000000-0000-4000-8000-000000000004");
// The load test's own room, so its history does not crowd the rooms other tests read.
const QString kLoadRoom = QStringLiteral("5e0ad000-0000-4000-8000-000000000001");
constexpr int kTableRows = 100000;
// The 99th percentile of delivery latency the load test allows, at the least: an AddressSanitizer
// build (the test command's) spends most of the gateway's time in its allocator, so there the
// bound only catches a hub that falls behind without limit; other builds hold the real goal of a
// second. On a slow or busy machine the bound is several times one message's delivery to every
// viewer measured before the load, so it still catches a hub whose queue grows with every message
// (its latency then grows by the spacing's shortfall with each of them) but not the machine's speed.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kLatencyBoundMs = 5000;
#else
constexpr qint64 kLatencyBoundMs = 1000;
#endif
constexpr qint64 kLatencyTimesUnloaded = 4;

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString eventOf(const QJsonObject& f) { return f.value(QLatin1String("event")).toString(); }
QJsonObject payloadOf(const QJsonObject& f) { return f.value(QLatin1String("payload")).toObject(); }
QJsonObject recordOf(const QJsonObject& f) {
    return payloadOf(f).value(QLatin1String("data")).toObject().value(QLatin1String("record")).toObject();
}
bool isSubscribed(const QJsonObject& f) {
    return eventOf(f) == QLatin1String("system") &&
           payloadOf(f).value(QLatin1String("message")).toString() == QLatin1String("Subscribed to PostgreSQL");
}

// "2025-01-02T03:04:05.123456+00:00" (the database's UTC text) in milliseconds since the epoch.
qint64 utcMillis(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return 0;
    QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    t.setTimeSpec(Qt::UTC);
    return t.toMSecsSinceEpoch() + (m.captured(2) + QStringLiteral("000")).left(3).toInt();
}

// Reads every socket's frames as they come until done() or the deadline.
void pollAll(std::vector<std::unique_ptr<RawRealtime>>& sockets, const std::function<void(int, const QJsonObject&)>& onFrame,
             const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        spin(2);
        for (size_t i = 0; i < sockets.size(); ++i) {
            for (const QJsonObject& f : sockets[i]->drain()) onFrame(int(i), f);
        }
    }
}

class RealtimeTest : public korvanta::testing::BackendTest {
protected:
    // An access token for a user, as the auth service signs them; each call is another token
    // (another session), as a client refreshing its session gets.
    QByteArray userToken(const QString& userId) const {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        return Jwt::sign({{QStringLiteral("sub"), userId},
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

    static std::unique_ptr<RealtimeProbe> listen(const korvanta::testing::BackendEnv& env, const QString& room,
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

// 100 signed-in viewers of one room, five senders at the rate the chat guard allows, 100,000
// messages in the table: every message reaches every viewer, within a second at the 99th
// percentile (measured from the row's creation to its arrival on the socket).
TEST_F(RealtimeTest, EveryMessageReachesEverySignedInViewerInTime) {
    constexpr int kViewers = 100;
    constexpr int kSenders = 5;
    constexpr int kMessagesEach = 5;  // the guard allows five in ten seconds
    constexpr int kSpacingMs = 2100;
    if (env_->pgHost.isEmpty()) GTEST_SKIP() << "backend.env names no database";

    // The table holds kTableRows messages (seeded once per cluster, in the room of this test,
    // with the triggers off: no events, no counters).
    DbConnection admin(superuserConnInfo());
    admin.exec("INSERT INTO public.chat_rooms (id, name, room_type) VALUES ($1, 'Нагрузка', 'local') "
               "ON CONFLICT (id) DO NOTHING",
               {kLoadRoom.toUtf8()});
    const qint64 rows = admin.exec("SELECT count(*) FROM public.chat_messages").value(0, 0).toLongLong();
    if (rows < kTableRows) {
        QElapsedTimer seeding;
        seeding.start();
        admin.begin();
        admin.exec("SET LOCAL session_replication_role = replica");
        admin.exec("INSERT INTO public.chat_messages (room_id, user_id, content, created_at) "
                   "SELECT $1, (SELECT id FROM public.users ORDER BY created_at LIMIT 1), 'история ' || g, "
                   "now() - interval '30 days' + g * interval '1 second' FROM generate_series(1, $2::int) AS g",
                   {kLoadRoom.toUtf8(), QByteArray::number(kTableRows - rows)});
        admin.commit();
        admin.exec("ANALYZE public.chat_messages");
        std::printf("realtime load: seeded %lld messages in %lld ms\n", kTableRows - rows, seeding.elapsed());
    }
    const qint64 tableRows = admin.exec("SELECT count(*) FROM public.chat_messages").value(0, 0).toLongLong();
    ASSERT_GE(tableRows, kTableRows);

    std::vector<Session> senders;
    for (int i = 0; i < kSenders; ++i) senders.push_back(signIn(QStringLiteral("rt-load-sender")));
    const Session warmUpSender = signIn(QStringLiteral("rt-load-warm-up"));
    // The viewers come from four addresses (the per-address socket limit stays far away).
    std::vector<std::unique_ptr<RawRealtime>> viewers;
    QList<QHostAddress> sources;
    for (int i = 0; i < 4; ++i) sources << privateLoopback();
    for (int i = 0; i < kViewers; ++i) {
        viewers.push_back(std::make_unique<RawRealtime>(*env_, sources[i % sources.size()]));
        ASSERT_TRUE(viewers.back()->accepted(5000)) << "viewer " << i;
    }
    const QString topic = QStringLiteral("realtime:chat:") + kLoadRoom;
    for (auto& v : viewers) v->join(topic, QStringLiteral("1"), QStringLiteral("room_id=eq.") + kLoadRoom, userToken(newUuid()));
    int subscribed = 0;
    pollAll(viewers, [&](int, const QJsonObject& f) { subscribed += isSubscribed(f) ? 1 : 0; },
            [&] { return subscribed == kViewers; }, 20000);
    ASSERT_EQ(subscribed, kViewers);

    // One message alone, before the load: its slowest delivery is what the hub takes on this
    // machine now.
    const QString run = QString::number(QRandomGenerator::global()->generate(), 16);
    qint64 unloaded = 0;
    {
        const QString text = QStringLiteral("разминка %1").arg(run);
        ASSERT_EQ(say(warmUpSender, kLoadRoom, text).status, 200);
        QSet<int> reached;
        pollAll(viewers,
                [&](int viewer, const QJsonObject& f) {
                    const QJsonObject record = recordOf(f);
                    if (eventOf(f) != QLatin1String("postgres_changes") || record.value(QLatin1String("content")).toString() != text) {
                        return;
                    }
                    reached.insert(viewer);
                    unloaded = std::max(unloaded, QDateTime::currentMSecsSinceEpoch() -
                                                      utcMillis(record.value(QLatin1String("created_at")).toString()));
                },
                [&] { return reached.size() == kViewers; }, 60000);
        ASSERT_EQ(reached.size(), kViewers) << "the message before the load did not reach every viewer";
    }
    const qint64 latencyBound = std::max(kLatencyBoundMs, kLatencyTimesUnloaded * unloaded);

    // Sender s sends its k-th message at k * spacing + s * spacing / senders.
    struct Planned {
        int sender;
        qint64 atMs;
        QString text;
    };
    std::vector<Planned> plan;
    for (int k = 0; k < kMessagesEach; ++k) {
        for (int s = 0; s < kSenders; ++s) {
            plan.push_back({s, qint64(k) * kSpacingMs + qint64(s) * kSpacingMs / kSenders,
                            QStringLiteral("нагрузка %1 %2 %3").arg(run).arg(s).arg(k)});
        }
    }
    QHash<QString, QSet<int>> received;  // text -> viewers who got it
    std::vector<qint64> latencies;
    QElapsedTimer clock;
    clock.start();
    size_t next = 0;
    QDeadlineTimer deadline(kMessagesEach * kSpacingMs + 20000);
    const auto onFrame = [&](int viewer, const QJsonObject& f) {
        if (eventOf(f) != QLatin1String("postgres_changes")) return;
        const QJsonObject record = recordOf(f);
        const QString text = record.value(QLatin1String("content")).toString();
        if (!text.startsWith(QStringLiteral("нагрузка ") + run)) return;
        if (!received[text].contains(viewer)) {
            received[text].insert(viewer);
            latencies.push_back(QDateTime::currentMSecsSinceEpoch() -
                                utcMillis(record.value(QLatin1String("created_at")).toString()));
        }
    };
    while (!deadline.hasExpired()) {
        if (next < plan.size() && clock.elapsed() >= plan[next].atMs) {
            const HttpResult r = say(senders[size_t(plan[next].sender)], kLoadRoom, plan[next].text);
            ASSERT_EQ(r.status, 200) << r.body.constData();
            ++next;
        }
        if (next == plan.size() && latencies.size() == plan.size() * kViewers) break;
        spin(2);
        for (size_t i = 0; i < viewers.size(); ++i) {
            for (const QJsonObject& f : viewers[i]->drain()) onFrame(int(i), f);
        }
    }
    ASSERT_EQ(next, plan.size());
    int missing = 0;
    for (const Planned& p : plan) missing += kViewers - int(received.value(p.text).size());
    EXPECT_EQ(missing, 0) << "deliveries missing";
    ASSERT_FALSE(latencies.empty());
    std::sort(latencies.begin(), latencies.end());
    const qint64 p50 = latencies[latencies.size() / 2];
    const qint64 p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    std::printf("realtime load: %d signed-in viewers, %d senders, %zu messages, %lld rows in the table: "
                "%zu deliveries, latency p50 %lld ms, p99 %lld ms, max %lld ms (one message alone: %lld ms)\n",
                kViewers, kSenders, plan.size(), tableRows, latencies.size(), p50, p99, latencies.back(), unloaded);
    RecordProperty("latency_p99_ms", int(p99));
    EXPECT_LE(p99, latencyBound) << "the 99th percentile of delivery latency (one message alone: " << unloaded << " ms)";
}

// Joins whose filters the database cannot read (impossible dates, text for a uuid), or with too
// many values, are refused at the join; the anonymous subscribers they share their reads with
// keep getting every event.
TEST_F(RealtimeTest, HostileJoinsLeaveOtherAnonymousSubscribersEventsFlowing) {
    const Session author = signIn(QStringLiteral("rt-hostile-author"));
    auto victim = listen(*env_, kRoomMoscow);
    ASSERT_TRUE(victim) << "the victim could not subscribe";

    struct Case {
        const char* name;
        QJsonArray changes;
        bool accepted;
    };
    const QList<Case> cases = {
        {"a month that does not exist", {chatChange(QStringLiteral("created_at=gt.2024-13-45"))}, false},
        {"the 30th of February", {chatChange(QStringLiteral("created_at=gt.2024-02-30"))}, false},
        {"an hour that does not exist", {chatChange(QStringLiteral("created_at=lt.2024-01-01T25:00:00Z"))}, false},
        {"text for a uuid", {chatChange(QStringLiteral("room_id=eq.not-a-uuid"))}, false},
        {"one bad value in a list", {chatChange(QStringLiteral("room_id=in.(") + kRoomMoscow + QStringLiteral(",nope)"))}, false},
        {"a word for a boolean", {chatChange(QStringLiteral("is_hidden=eq.perhaps"))}, false},
        {"an in list past the cap", {chatChange(QStringLiteral("user_id=in.") + uuidList(101))}, false},
        {"a filter past the cap in all",
         {chatChange(QStringLiteral("user_id=in.") + uuidList(60) + QStringLiteral(",room_id=in.") + uuidList(60))}, false},
        {"a channel past the cap in all",
         {chatChange(QStringLiteral("user_id=in.") + uuidList(100)), chatChange(QStringLiteral("room_id=in.") + uuidList(100)),
          chatChange(QStringLiteral("reply_to_id=in.") + uuidList(1))},
         false},
        // What PostgreSQL reads, the join takes, however it is written.
        {"the 29th of February of a leap year", {chatChange(QStringLiteral("created_at=gt.2024-02-29"))}, true},
        {"a time with a zone name", {chatChange(QStringLiteral("created_at=gt.2024-01-01 12:00 Europe/Moscow"))}, true},
        {"a boolean as yes", {chatChange(QStringLiteral("is_hidden=neq.yes"))}, true},
    };
    RawRealtime hostile(*env_, privateLoopback());
    ASSERT_TRUE(hostile.accepted(5000));
    int n = 0;
    for (const Case& c : cases) {
        const QString ref = QString::number(++n);
        const QString topic = QStringLiteral("realtime:hostile:") + ref;
        hostile.joinWith(topic, ref, joinPayload(c.changes));
        EXPECT_EQ(joinOutcome(hostile, topic, 10000), c.accepted ? QStringLiteral("ok") : QStringLiteral("error")) << c.name;
    }

    // Filters within every limit of a socket and an address, from many addresses, with more values
    // over all anonymous channels than the table's budget: the joins past it are refused (a
    // system error, as for a filter the database refuses), and the rest cost nobody their events.
    GatewayConfig config;
    QString error;
    ASSERT_TRUE(GatewayConfig::load(QStringLiteral(KORVANTA_BACKEND_CONFIG), &config, &error)) << qPrintable(error);
    std::vector<std::unique_ptr<RawRealtime>> crowd;
    constexpr int kCrowdSockets = 20, kCrowdChannels = 20;
    for (int i = 0; i < kCrowdSockets; ++i) {
        crowd.push_back(std::make_unique<RawRealtime>(*env_, privateLoopback()));
        ASSERT_TRUE(crowd.back()->accepted(5000));
        for (int c = 0; c < kCrowdChannels; ++c) {
            const QString ref = QString::number(c + 1);
            crowd.back()->joinWith(QStringLiteral("realtime:crowd:") + ref, ref,
                                   joinPayload({chatChange(QStringLiteral("user_id=in.") + uuidList(100)),
                                                chatChange(QStringLiteral("reply_to_id=in.") + uuidList(100))}));
        }
    }
    int crowdSubscribed = 0, crowdRefused = 0;
    pollAll(crowd, [&](int, const QJsonObject& f) {
                if (eventOf(f) != QLatin1String("system")) return;
                (payloadOf(f).value(QLatin1String("status")).toString() == QLatin1String("ok") ? crowdSubscribed : crowdRefused)++;
            },
            [&] { return crowdSubscribed + crowdRefused == kCrowdSockets * kCrowdChannels; }, 30000);
    ASSERT_EQ(crowdSubscribed + crowdRefused, kCrowdSockets * kCrowdChannels);
    EXPECT_GT(crowdSubscribed, 0);
    EXPECT_LE(crowdSubscribed * 202, config.realtimeFiltersPerTable) << "joins past the table's budget were taken";

    for (int i = 0; i < 3; ++i) {
        const QString text = QStringLiteral("после атаки %1 %2").arg(i).arg(QRandomGenerator::global()->generate(), 0, 16);
        ASSERT_EQ(say(author, kRoomMoscow, text).status, 200);
        EXPECT_TRUE(heard(*victim, text, int(timeBound(10000)))) << "an anonymous subscriber missed " << qPrintable(text);
    }
}

// One user holding fifteen tokens (as a client refreshing its session does) on fifteen sockets
// from fifteen addresses, joining 150 channels on each with the longest filters allowed, gets only
// the channels one user may hold, and subscriptions on them up to the user's share of the table;
// another user's event still arrives, and a plain read is answered, without waiting behind that
// user's channels.
TEST_F(RealtimeTest, OneUserWithManyTokensCannotDelayOthersEvents) {
    GatewayConfig config;
    QString error;
    ASSERT_TRUE(GatewayConfig::load(QStringLiteral(KORVANTA_BACKEND_CONFIG), &config, &error)) << qPrintable(error);
    const Session hostileUser = signIn(QStringLiteral("rt-many-tokens"));
    const Session author = signIn(QStringLiteral("rt-many-author"));
    const Session viewer = signIn(QStringLiteral("rt-many-viewer"));
    constexpr int kTokens = 15;
    constexpr int kChannels = 150;

    // Another user's event and a plain read before the flood: the slowest of three of each.
    auto probe = listen(*env_, kRoomMoscow, viewer.accessToken);
    ASSERT_TRUE(probe);
    // The time from sending another user's message to hearing it, and of a plain read after it.
    // (The chat guard allows an author five messages in ten seconds: the ones before the flood
    // have an author of their own.)
    const Session earlyAuthor = signIn(QStringLiteral("rt-many-early-author"));
    const auto deliveryAndRead = [&](const Session& from, const QString& what, int i) -> std::pair<qint64, qint64> {
        const QString text = QStringLiteral("%1 %2 %3").arg(what).arg(i).arg(QRandomGenerator::global()->generate(), 0, 16);
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(say(from, kRoomMoscow, text).status, 200);
        EXPECT_TRUE(heard(*probe, text, int(timeBound(30000)))) << "another user's event was missed: " << qPrintable(text);
        const qint64 delivery = t.elapsed();
        t.restart();
        EXPECT_EQ(client_->get(QStringLiteral("/rest/v1/stations?select=id&limit=1")).status, 200);
        return {delivery, t.elapsed()};
    };
    qint64 unloadedDelivery = 0, unloadedRead = 0;
    for (int i = 0; i < 3; ++i) {
        const auto [delivery, read] = deliveryAndRead(earlyAuthor, QStringLiteral("до потопа"), i);
        unloadedDelivery = std::max(unloadedDelivery, delivery);
        unloadedRead = std::max(unloadedRead, read);
    }

    std::vector<std::unique_ptr<RawRealtime>> sockets;
    for (int i = 0; i < kTokens; ++i) {
        sockets.push_back(std::make_unique<RawRealtime>(*env_, privateLoopback()));
        ASSERT_TRUE(sockets.back()->accepted(5000));
    }
    for (int i = 0; i < kTokens; ++i) {
        const QByteArray token = userToken(hostileUser.userId);
        for (int c = 0; c < kChannels; ++c) {
            const QString ref = QString::number(c + 1);
            sockets[size_t(i)]->joinWith(QStringLiteral("realtime:flood:") + ref, ref,
                                         joinPayload({chatChange(QStringLiteral("room_id=in.") + uuidList(100)),
                                                      chatChange(QStringLiteral("user_id=in.") + uuidList(100))},
                                                     token));
        }
    }
    // A channel past the user's cap is refused at its join (an error reply); one within it gets
    // an ok reply, and then a system message: subscribed while the user's subscriptions hold no
    // more than their share of the table, else an error.
    int replies = 0, held = 0, answered = 0, subscribed = 0;
    QSet<int> socketsHolding;
    pollAll(
        sockets,
        [&](int socket, const QJsonObject& f) {
            if (eventOf(f) == QLatin1String("phx_reply")) {
                ++replies;
                if (payloadOf(f).value(QLatin1String("status")).toString() == QLatin1String("ok")) {
                    ++held;
                    socketsHolding.insert(socket);
                }
            }
            if (eventOf(f) == QLatin1String("system")) ++answered;
            if (isSubscribed(f)) ++subscribed;
        },
        [&] { return replies == kTokens * kChannels && answered == held; }, 60000);
    EXPECT_EQ(replies, kTokens * kChannels);
    EXPECT_EQ(held, config.realtimeChannelsPerUser) << "one user's channels are not capped over their tokens";
    EXPECT_EQ(answered, held);
    EXPECT_EQ(subscribed, std::min(config.realtimeChannelsPerUser, config.realtimeFiltersPerTableShare / 202))
        << "one user's subscriptions are not held to their share of the table over their tokens";
    EXPECT_LE(socketsHolding.size(), config.realtimeSocketsPerUser);

    for (int i = 0; i < 3; ++i) {
        for (auto& s : sockets) s->drain();
        const auto [delivery, read] = deliveryAndRead(author, QStringLiteral("мимо потопа"), i);
        EXPECT_LT(delivery, notQueuedBound(unloadedDelivery))
            << "another user's event waited behind the flood (" << unloadedDelivery << " ms before it)";
        EXPECT_LT(read, notQueuedBound(unloadedRead)) << "a plain read waited behind the flood (" << unloadedRead << " ms before it)";
    }
}

// Realtime subscriptions share a table's budget: a load on a table, the way the gateway counts
// it (1 per subscription plus its filter's values).
struct Subscriptions {
    QJsonArray changes;
    int load = 0;
};

// count subscriptions to inserts into table, each with one `id`-like column equal to a fresh id.
Subscriptions eqSubscriptions(const QString& table, const QString& column, int count) {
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
QString outcomeOf(const QJsonObject& f) {
    const QString status = payloadOf(f).value(QLatin1String("status")).toString();
    if (eventOf(f) == QLatin1String("system") || status == QLatin1String("error")) return status;
    return {};
}

class RealtimeShareTest : public RealtimeTest {
protected:
    void SetUp() override {
        RealtimeTest::SetUp();
        if (IsSkipped()) return;
        QString error;
        ASSERT_TRUE(GatewayConfig::load(QStringLiteral(KORVANTA_BACKEND_CONFIG), &config_, &error)) << qPrintable(error);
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

    GatewayConfig config_;
};

// The attack as it was run: two anonymous addresses at their channel caps, each channel with 100
// `eq` subscriptions on chat_messages, would hold the table's whole budget. Each gets no more than
// its share, and a newcomer (anonymous or signed in) still joins a room and hears its message.
TEST_F(RealtimeShareTest, TwoAddressesAtTheirCapsLeaveTheLiveChatToNewcomers) {
    const int channels = config_.realtimeChannelsPerUser;
    const int sockets = (channels + config_.realtimeChannelsPerSocket - 1) / config_.realtimeChannelsPerSocket;
    ASSERT_LE(sockets, config_.realtimeSocketsPerUser);
    std::vector<std::unique_ptr<Address>> attackers;
    for (int i = 0; i < 2; ++i) {
        attackers.push_back(connectAddress(sockets));
        ASSERT_TRUE(attackers.back()) << "attacker " << i << " could not connect";
    }
    QList<Subscriptions> plan;
    for (int c = 0; c < channels; ++c) plan.append(eqSubscriptions(QStringLiteral("chat_messages"), QStringLiteral("room_id"), 100));
    ASSERT_GE(channels * plan.first().load, config_.realtimeFiltersPerTable / 2) << "the caps no longer let two addresses fill the table";
    for (auto& a : attackers) {
        const int held = joinAll(*a, plan);
        EXPECT_GT(held, 0);
        EXPECT_LE(held, config_.realtimeFiltersPerTableShare) << "an address took more than its share of the table";
    }

    const Session author = signIn(QStringLiteral("rt-share-author"));
    const Session member = signIn(QStringLiteral("rt-share-member"));
    auto anonymous = listen(*env_, kRoomMoscow);
    ASSERT_TRUE(anonymous) << "an anonymous newcomer could not join the room";
    auto signedIn = listen(*env_, kRoomMoscow, member.accessToken);
    ASSERT_TRUE(signedIn) << "a signed-in newcomer could not join the room";
    const QString text = QStringLiteral("мимо захвата %1").arg(QRandomGenerator::global()->generate(), 0, 16);
    ASSERT_EQ(say(author, kRoomMoscow, text).status, 200);
    EXPECT_TRUE(heard(*anonymous, text, int(timeBound(10000)))) << "the anonymous newcomer missed the message";
    EXPECT_TRUE(heard(*signedIn, text, int(timeBound(10000)))) << "the signed-in newcomer missed the message";
}

// A crowd of addresses, each taking its whole share of a table no client of the application uses,
// fills the table up to its reserve, which then goes only to callers holding few: the crowd's
// last addresses get a few places from it, a newcomer (anonymous or signed in) gets in. Then the
// crowd leaves its channels, closes its sockets or is cut off for a bad frame, and everything it
// held comes back exactly: the same joins again get exactly the same places.
TEST_F(RealtimeShareTest, ACrowdLeavesTheReserveToNewcomersAndGivesItsShareBack) {
    const QString table = QStringLiteral("roadside_poi");
    const int share = config_.realtimeFiltersPerTableShare;
    const int open = config_.realtimeFiltersPerTable - config_.realtimeFiltersPerTableReserve;
    const int few = config_.realtimeFewFiltersPerTable;
    // An address's share in channels of 100 subscriptions, the rest in channels of one, and one
    // more of each it should not get.
    const int big = eqSubscriptions(table, QStringLiteral("id"), 100).load;
    const int bigChannels = share / big + 1;
    const int smallChannels = (share % big) / 2 + 1;
    const int channels = bigChannels + smallChannels + 1;
    const int sockets = (channels + config_.realtimeChannelsPerSocket - 1) / config_.realtimeChannelsPerSocket;
    ASSERT_LE(channels, config_.realtimeChannelsPerUser);
    ASSERT_LE(sockets, config_.realtimeSocketsPerUser);
    ASSERT_GT(open, 0);
    const int addresses = open / share + 3;
    ASSERT_LE(addresses * sockets, 200) << "the crowd would be too large for this test";

    std::vector<std::unique_ptr<Address>> crowd;
    for (int i = 0; i < addresses; ++i) {
        crowd.push_back(connectAddress(sockets));
        ASSERT_TRUE(crowd.back()) << "address " << i << " could not connect";
    }
    // One address after another, so that which of them find the table full is the same each time;
    // the ones before `from` keep what they hold.
    const auto fill = [&](const char* round, int from, QList<int> held) {
        for (int i = from; i < addresses; ++i) {
            Address* a = crowd[size_t(i)].get();
            a->joined = 0;
            QList<Subscriptions> bigs, smalls;
            for (int c = 0; c < bigChannels; ++c) bigs.append(eqSubscriptions(table, QStringLiteral("id"), 100));
            for (int c = 0; c < smallChannels; ++c) smalls.append(eqSubscriptions(table, QStringLiteral("id"), 1));
            held.append(joinAll(*a, bigs) + joinAll(*a, smalls));
        }
        int many = 0, fromReserve = 0;
        for (int h : held) {
            EXPECT_LE(h, share) << round << ": an address took more than its share";
            (h > few ? many : fromReserve) += h;
        }
        EXPECT_LE(many, open) << round << ": addresses holding many took the table's reserve";
        EXPECT_GE(many, open - 1) << round << ": the table was not filled up to its reserve";
        EXPECT_GT(fromReserve, 0) << round << ": the last addresses got nothing of the reserve";
        return held;
    };
    const QList<int> first = fill("first round", 0, {});

    // Nobody holding many gets another place, however small; a newcomer does.
    for (auto& a : crowd) {
        EXPECT_EQ(joinAll(*a, {eqSubscriptions(table, QStringLiteral("id"), 1)}), 0) << "a crowd address took a place of the reserve";
    }
    const Session member = signIn(QStringLiteral("rt-share-newcomer"));
    std::vector<std::unique_ptr<Address>> newcomers;
    for (const QByteArray& token : {QByteArray(), userToken(member.userId)}) {
        newcomers.push_back(connectAddress(1));
        ASSERT_TRUE(newcomers.back());
        EXPECT_EQ(joinAll(*newcomers.back(), {eqSubscriptions(table, QStringLiteral("id"), 1)}, token), 2)
            << (token.isEmpty() ? "an anonymous" : "a signed-in") << " newcomer did not get in";
    }

    // Every way a channel ends gives back what it held, once: the first address stays, and what it
    // holds still counts when the others come back.
    const auto closeSocket = [](RawRealtime& socket) {
        socket.sendFrame(0x8, QByteArray("\x03\xe8", 2), true);
        return socket.closedByServer(int(timeBound(5000)));
    };
    for (auto& n : newcomers) ASSERT_TRUE(closeSocket(*n->sockets.front()));
    for (int i = 1; i < addresses; ++i) {
        Address& a = *crowd[size_t(i)];
        if (i % 3 == 0) {
            // Leaves each channel, on sockets that stay open.
            int closed = 0;
            for (int n = 0; n < a.joined; ++n) {
                const QString topic = QStringLiteral("realtime:share:") + QString::number(n + 1);
                a.sockets[size_t(n / config_.realtimeChannelsPerSocket)]->sendText(
                    QJsonDocument(QJsonObject{{QStringLiteral("topic"), topic},
                                              {QStringLiteral("event"), QStringLiteral("phx_leave")},
                                              {QStringLiteral("payload"), QJsonObject()},
                                              {QStringLiteral("ref"), QStringLiteral("leave")}})
                        .toJson(QJsonDocument::Compact));
            }
            QDeadlineTimer deadline(timeBound(10000));
            while (closed < a.joined && !deadline.hasExpired()) {
                spin(2);
                for (auto& s : a.sockets) {
                    for (const QJsonObject& f : s->drain()) closed += eventOf(f) == QLatin1String("phx_close") ? 1 : 0;
                }
            }
            ASSERT_EQ(closed, a.joined) << "address " << i << " could not leave its channels";
        } else {
            for (auto& s : a.sockets) {
                if (i % 3 == 1) {
                    ASSERT_TRUE(closeSocket(*s)) << "address " << i << " could not close its socket";
                } else {
                    // A frame a client must not send (unmasked): the server cuts the socket off.
                    s->sendFrame(0x1, R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1"})", false);
                    ASSERT_TRUE(s->closedByServer(int(timeBound(5000)))) << "address " << i << " was not cut off";
                }
            }
            a.sockets.clear();
            for (int k = 0; k < sockets; ++k) {
                a.sockets.push_back(std::make_unique<RawRealtime>(*env_, a.host));
                ASSERT_TRUE(a.sockets.back()->accepted(5000));
            }
        }
    }
    EXPECT_EQ(fill("second round", 1, first.mid(0, 1)), first) << "what the crowd held did not come back exactly";
}

// The hub's database connections are cut (as by a restart of the database): the next change is
// re-read on a fresh connection and reaches its subscriber.
TEST_F(RealtimeTest, EventsSurviveLostDatabaseConnections) {
    if (env_->pgHost.isEmpty()) GTEST_SKIP() << "backend.env names no database";
    const Session author = signIn(QStringLiteral("rt-lost-author"));
    auto probe = listen(*env_, kRoomMoscow);
    ASSERT_TRUE(probe);
    // Every connection has been used (two joins are tried while a change is read).
    ASSERT_EQ(say(author, kRoomMoscow, QStringLiteral("разогрев %1").arg(QRandomGenerator::global()->generate(), 0, 16)).status, 200);
    DbConnection admin(superuserConnInfo());
    for (int round = 0; round < 2; ++round) {
        const int cut = admin.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                   "WHERE application_name = 'korvanta_realtime'")
                            .rows();
        ASSERT_GE(cut, 1) << "no realtime connection to cut";
        QDeadlineTimer gone(5000);
        while (admin.exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'korvanta_realtime'")
                       .value(0, 0) != "0" &&
               !gone.hasExpired()) {
            spin(20);
        }
        const QString text = QStringLiteral("после обрыва %1 %2").arg(round).arg(QRandomGenerator::global()->generate(), 0, 16);
        ASSERT_EQ(say(author, kRoomMoscow, text).status, 200);
        EXPECT_TRUE(heard(*probe, text, 10000)) << "the event after a lost connection was missed (round " << round << ')';
    }
}

// RFC 6455: a server closes the connection when a client frame is not masked (1002). Qt's
// WebSocket reads a frame's mask as optional; the gateway checks the raw bytes before it reads them.
TEST_F(RealtimeTest, UnmaskedClientFrameClosesWithProtocolError) {
    RawRealtime socket(*env_, privateLoopback());
    ASSERT_TRUE(socket.accepted(5000));
    const QByteArray heartbeat = R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1"})";
    socket.sendFrame(0x1, heartbeat, true);
    QDeadlineTimer answered(5000);
    bool replied = false;
    while (!replied && !answered.hasExpired()) {
        spin(5);
        for (const QJsonObject& f : socket.drain()) replied = replied || eventOf(f) == QLatin1String("phx_reply");
    }
    ASSERT_TRUE(replied) << "a masked heartbeat got no reply";
    socket.sendFrame(0x1, heartbeat, false);
    QDeadlineTimer closed(5000);
    while (socket.closeCode() == 0 && !closed.hasExpired()) {
        spin(5);
        socket.drain();
    }
    EXPECT_EQ(socket.closeCode(), 1002);
    EXPECT_TRUE(socket.closedByServer(5000));
}

// A client may send its first frames in the same packet as the upgrade request: they are
// answered like any later frame.
TEST_F(RealtimeTest, FramesSentWithTheUpgradeAreHandled) {
    const QByteArray heartbeat = R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"7"})";
    RawRealtime socket(*env_, privateLoopback(), 0, RawRealtime::frame(0x1, heartbeat, true));
    ASSERT_TRUE(socket.accepted(5000));
    QDeadlineTimer answered(5000);
    bool replied = false;
    while (!replied && !answered.hasExpired()) {
        spin(5);
        for (const QJsonObject& f : socket.drain()) {
            replied = replied || (eventOf(f) == QLatin1String("phx_reply") && f.value(QLatin1String("ref")).toString() == QLatin1String("7"));
        }
    }
    EXPECT_TRUE(replied) << "a heartbeat sent with the upgrade request got no reply";
}

}  // namespace
