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
#include "tests/backend/realtime_fixture.h"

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
using korvanta::testing::Address;
using korvanta::testing::eqSubscriptions;
using korvanta::testing::eventOf;
using korvanta::testing::isSubscribed;
using korvanta::testing::kRoomMoscow;
using korvanta::testing::payloadOf;
using korvanta::testing::pollAll;
using korvanta::testing::RealtimeShareTest;
using korvanta::testing::RealtimeTest;
using korvanta::testing::recordOf;
using korvanta::testing::spin;
using korvanta::testing::Subscriptions;
using korvanta::testing::loadGatewayConfig;

namespace {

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

// "2025-01-02T03:04:05.123456+00:00" (the database's UTC text) in milliseconds since the epoch.
qint64 utcMillis(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return 0;
    QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    t.setTimeSpec(Qt::UTC);
    return t.toMSecsSinceEpoch() + (m.captured(2) + QStringLiteral("000")).left(3).toInt();
}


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
    // over all anonymous channels than their part of the table's budget: past it a join takes the
    // place of a channel of the address holding most, which gets a system error (as for a filter
    // the database refuses), so the crowd never holds more than that part, and it costs nobody
    // their events.
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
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
    // Per socket and topic: "ok" (subscribed), "error" (refused), "taken" (subscribed, then its
    // place went to another join).
    QHash<QString, QString> channels;
    const auto onFrame = [&channels](int socket, const QJsonObject& f) {
        if (eventOf(f) != QLatin1String("system")) return;
        const QString key = QString::number(socket) + u'\n' + f.value(QLatin1String("topic")).toString();
        const bool ok = payloadOf(f).value(QLatin1String("status")).toString() == QLatin1String("ok");
        const auto known = channels.find(key);
        if (known == channels.end()) {
            channels.insert(key, ok ? QStringLiteral("ok") : QStringLiteral("error"));
        } else if (*known == QLatin1String("ok") && !ok) {
            *known = QStringLiteral("taken");
        }
    };
    pollAll(crowd, onFrame, [&] { return channels.size() == kCrowdSockets * kCrowdChannels; }, 30000);
    ASSERT_EQ(channels.size(), kCrowdSockets * kCrowdChannels);
    EXPECT_GT(channels.values().count(QStringLiteral("ok")), 0);

    for (int i = 0; i < 3; ++i) {
        const QString text = QStringLiteral("после атаки %1 %2").arg(i).arg(QRandomGenerator::global()->generate(), 0, 16);
        ASSERT_EQ(say(author, kRoomMoscow, text).status, 200);
        EXPECT_TRUE(heard(*victim, text, int(timeBound(10000)))) << "an anonymous subscriber missed " << qPrintable(text);
    }
    // Every channel that gave its place has been told by now.
    pollAll(crowd, onFrame, [] { return false; }, 200);
    EXPECT_LE(channels.values().count(QStringLiteral("ok")) * 202, config.realtimeSubscriptions.anonymous)
        << "the anonymous channels hold more than their part of the table";
}

// One user holding fifteen tokens (as a client refreshing its session does) on fifteen sockets
// from fifteen addresses, joining 150 channels on each with the longest filters allowed, gets only
// the channels one user may hold, and subscriptions on them up to the user's share of the table;
// another user's event still arrives, and a plain read is answered, without waiting behind that
// user's channels.
TEST_F(RealtimeTest, OneUserWithManyTokensCannotDelayOthersEvents) {
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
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
    EXPECT_EQ(subscribed, std::min(config.realtimeChannelsPerUser, config.realtimeSubscriptions.perCaller / 202))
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
    ASSERT_GE(channels * plan.first().load, config_.realtimeSubscriptions.perTable / 2) << "the caps no longer let two addresses fill the table";
    for (auto& a : attackers) {
        const int held = joinAll(*a, plan);
        EXPECT_GT(held, 0);
        EXPECT_LE(held, config_.realtimeSubscriptions.perCaller) << "an address took more than its share of the table";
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
