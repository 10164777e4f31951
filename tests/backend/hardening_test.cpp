// Abuse of the local backend by an outsider or a careless client: flooding, slow requests, socket
// storms, forged or oversized input. Every case here once got through; the backend must now
// refuse it (or stay fast) while ordinary requests keep their replies. Raw sockets bound to a
// loopback address of their own (127.x.y.z) stand for "another client", so per-client limits hit
// only this test, never a test running beside it from 127.0.0.1.
#include "tests/support/backend_required.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "backend/gateway/db_connection.h"
#include "backend/gateway/gateway_config.h"
#include "backend/gateway/jwt.h"
#include "tests/backend/backend_client.h"
#include "tests/backend/backend_test.h"
#include "tests/backend/raw_clients.h"
#include "tests/support/raw_http_reply.h"

using korvanta::gateway::DbConnection;
using korvanta::gateway::GatewayConfig;
using korvanta::gateway::Jwt;
using korvanta::testing::BackendClient;
using korvanta::testing::BackendEnv;
using korvanta::testing::HttpResult;
using korvanta::testing::RawConnection;
using korvanta::testing::RawRealtime;
using korvanta::testing::RealtimeProbe;
using korvanta::testing::privateLoopback;
using korvanta::testing::Session;

namespace {

const QString kRoomMoscow = QStringLiteral("c1000000-0000-4000-8000-000000000004");

class HardeningTest : public korvanta::testing::BackendTest {
protected:
    HttpResult verify(const QString& email, const QString& code) {
        return client_->post(QStringLiteral("/auth/v1/verify"),
                             QJsonObject{{QStringLiteral("email"), email},
                                         {QStringLiteral("token"), code},
                                         {QStringLiteral("type"), QStringLiteral("email")}},
                             {}, {{"x-supabase-api-version", "2024-01-01"}});
    }

    HttpResult sendCode(const QString& email) {
        return client_->post(QStringLiteral("/functions/v1/send-email-otp"), QJsonObject{{QStringLiteral("email"), email}});
    }

    static QString wrongCode(const QString& code) {
        return code == QStringLiteral("00000000") ? QStringLiteral("11111111") : QStringLiteral("00000000");
    }
};

// Small refusals, one request each; the ordinary form of each request still works.
TEST_F(HardeningTest, RefusesMalformedAndOversizedInput) {
    const Session s = signIn(QStringLiteral("hard-input"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray notYet = Jwt::sign({{QStringLiteral("sub"), s.userId},
                                         {QStringLiteral("role"), QStringLiteral("authenticated")},
                                         {QStringLiteral("exp"), double(now + 3600)},
                                         {QStringLiteral("nbf"), double(now + 1800)}},
                                        env_->jwtSecret);
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        QByteArray body;
        QByteArray token;
        int status;
        QString code;  // "code" or "error_code" of the reply, when it matters
    };
    const QString bigValue(20000, u'x');
    const QList<Case> cases = {
        {"GET of a writing procedure is read-only", "GET",
         QStringLiteral("/rest/v1/rpc/bot_mark_room_read?p_room_id=%1").arg(kRoomMoscow), {}, s.accessToken, 405,
         QStringLiteral("25006")},
        {"HEAD of a writing procedure is read-only", "HEAD",
         QStringLiteral("/rest/v1/rpc/bot_mark_room_read?p_room_id=%1").arg(kRoomMoscow), {}, s.accessToken, 405, {}},
        {"POST of the same procedure writes", "POST", QStringLiteral("/rest/v1/rpc/bot_mark_room_read"),
         QJsonDocument(QJsonObject{{QStringLiteral("p_room_id"), kRoomMoscow}}).toJson(QJsonDocument::Compact), s.accessToken,
         200, {}},
        {"NUL in user metadata", "PUT", QStringLiteral("/auth/v1/user"), R"({"data":{"bio":"a\u0000b"}})", s.accessToken, 400,
         QStringLiteral("validation_failed")},
        {"oversized user metadata", "PUT", QStringLiteral("/auth/v1/user"),
         QJsonDocument(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("blob"), bigValue}}}}).toJson(QJsonDocument::Compact),
         s.accessToken, 400, QStringLiteral("validation_failed")},
        {"ordinary user metadata", "PUT", QStringLiteral("/auth/v1/user"), R"({"data":{"preferred_locale":"ru"}})",
         s.accessToken, 200, {}},
        {"token valid only later", "GET", QStringLiteral("/rest/v1/stations?select=id&limit=1"), {}, notYet, 401,
         QStringLiteral("PGRST301")},
        {"regular expression too long", "GET",
         QStringLiteral("/rest/v1/stations?select=id&name=match.") + QString(150, u'a'), {}, {}, 400, QStringLiteral("PGRST100")},
        {"regular expression with many repetitions", "GET",
         QStringLiteral("/rest/v1/stations?select=id&name=imatch.(a*)*(b%2B)%2B(c*)*(d%2B)%2B"), {}, {}, 400, QStringLiteral("PGRST100")},
        {"like with many wildcards", "GET",
         QStringLiteral("/rest/v1/stations?select=id&name=like.*a*b*c*d*e*f*g*h*i*j*k*"), {}, {}, 400, QStringLiteral("PGRST100")},
        {"a search pattern", "GET", QStringLiteral("/rest/v1/stations?select=id&name=ilike.*лук*&limit=1"), {}, {}, 200, {}},
    };
    for (const Case& c : cases) {
        const HttpResult r = client_->request(c.method, c.path, c.body, c.token,
                                              {{"x-supabase-api-version", "2024-01-01"}});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body.left(300).constData();
        if (!c.code.isEmpty()) {
            EXPECT_EQ(r.object().value(QLatin1String("code")).toString(), c.code) << c.name;
        }
    }
    // After the refused metadata the user can still sign in with their tokens.
    EXPECT_EQ(client_->get(QStringLiteral("/auth/v1/user"), s.accessToken).status, 200);

    // not.or and not.and negate their whole tree.
    const int all = client_->get(QStringLiteral("/rest/v1/stations?select=id&country_code=eq.RU")).array().size();
    const int moscow = client_->get(QStringLiteral("/rest/v1/stations?select=id&country_code=eq.RU&or=(city.eq.Москва,city.eq.Казань)")).array().size();
    const HttpResult notOr = client_->get(QStringLiteral("/rest/v1/stations?select=id&country_code=eq.RU&not.or=(city.eq.Москва,city.eq.Казань)"));
    ASSERT_EQ(notOr.status, 200) << notOr.body.constData();
    EXPECT_GT(moscow, 0);
    EXPECT_EQ(notOr.array().size(), all - moscow);
    const HttpResult notAnd = client_->get(QStringLiteral("/rest/v1/stations?select=id&country_code=eq.RU&not.and=(city.eq.Москва,country_code.eq.RU)"));
    ASSERT_EQ(notAnd.status, 200) << notAnd.body.constData();
    EXPECT_EQ(notAnd.array().size(), all - client_->get(QStringLiteral("/rest/v1/stations?select=id&country_code=eq.RU&city=eq.Москва")).array().size());
}

TEST_F(HardeningTest, AvatarsTakeOnlyRasterPictures) {
    const Session s = signIn(QStringLiteral("hard-avatar"));
    const QString path = QStringLiteral("/storage/v1/object/avatars/%1/avatar.png").arg(s.userId);
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');
    struct Case {
        const char* name;
        QByteArray contentType;
        QByteArray body;
        bool accepted;
    };
    const QList<Case> cases = {
        {"HTML page", "text/html", "<html><script>alert(1)</script></html>", false},
        {"SVG picture", "image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>", false},
        {"HTML declared as PNG", "image/png", "<html><script>alert(1)</script></html>", false},
        {"PNG declared as HTML", "text/html", png, false},
        {"PNG", "image/png", png, true},
        {"PNG without a declared type", "application/octet-stream", png, true},
    };
    for (const Case& c : cases) {
        const HttpResult r = client_->request("POST", path, c.body, s.accessToken,
                                              {{"Content-Type", c.contentType}, {"x-upsert", "true"}});
        if (c.accepted) {
            EXPECT_EQ(r.status, 200) << c.name << ": " << r.body.constData();
        } else {
            EXPECT_EQ(r.status, 400) << c.name << ": " << r.body.constData();
            EXPECT_EQ(r.object().value(QLatin1String("statusCode")).toString(), QStringLiteral("415")) << c.name;
        }
    }
    const HttpResult pub = client_->request("GET", QStringLiteral("/storage/v1/object/public/avatars/%1/avatar.png").arg(s.userId), {}, {}, {}, false);
    ASSERT_EQ(pub.status, 200);
    EXPECT_EQ(pub.body, png);
    EXPECT_EQ(pub.header("Content-Type"), QByteArray("image/png"));
    EXPECT_EQ(pub.header("X-Content-Type-Options"), QByteArray("nosniff"));
}

// Spending someone's code attempts ends that code but never blocks a new one; one client cannot
// go on guessing across addresses.
TEST_F(HardeningTest, LockoutEndsTheCodeButNotTheAddress) {
    const QString email = BackendClient::uniqueEmail(QStringLiteral("hard-lockout")).toLower();
    ASSERT_EQ(sendCode(email).status, 200);
    const QString first = client_->codeFromOutbox(email);
    ASSERT_EQ(first.size(), 8);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(verify(email, wrongCode(first)).status, 403);
    EXPECT_EQ(verify(email, first).status, 403) << "the locked-out code still worked";
    // At once, not after the minute: a new code, and it signs in.
    const HttpResult again = sendCode(email);
    ASSERT_EQ(again.status, 200) << again.body.constData();
    const QString second = client_->codeFromOutbox(email);
    ASSERT_EQ(second.size(), 8);
    EXPECT_EQ(verify(email, second).status, 200);
    // Without a lockout the minute between codes still holds.
    EXPECT_EQ(sendCode(email).status, 429);

    // 20 wrong guesses from one client address in a minute (over four addresses), then that
    // client is turned away, even with a right code; another client is not.
    const QHostAddress source = privateLoopback();
    RawConnection guesser(*env_, source);
    ASSERT_TRUE(guesser.connected());
    QString lastEmail, lastCode;
    for (int a = 0; a < 4; ++a) {
        lastEmail = BackendClient::uniqueEmail(QStringLiteral("hard-guess")).toLower();
        ASSERT_EQ(sendCode(lastEmail).status, 200);
        lastCode = client_->codeFromOutbox(lastEmail);
        for (int i = 0; i < 5; ++i) {
            const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), lastEmail},
                                                              {QStringLiteral("token"), wrongCode(lastCode)},
                                                              {QStringLiteral("type"), QStringLiteral("email")}})
                                        .toJson(QJsonDocument::Compact);
            guesser.write(RawConnection::requestBytes("POST", "/auth/v1/verify", guesser.host(), env_->anonKey, {}, body));
            EXPECT_EQ(guesser.readReply(10000).status, 403);
        }
    }
    ASSERT_EQ(sendCode(lastEmail).status, 200);
    lastCode = client_->codeFromOutbox(lastEmail);
    const QByteArray right = QJsonDocument(QJsonObject{{QStringLiteral("email"), lastEmail},
                                                       {QStringLiteral("token"), lastCode},
                                                       {QStringLiteral("type"), QStringLiteral("email")}})
                                 .toJson(QJsonDocument::Compact);
    guesser.write(RawConnection::requestBytes("POST", "/auth/v1/verify", guesser.host(), env_->anonKey, {}, right));
    EXPECT_EQ(guesser.readReply(10000).status, 429);
    EXPECT_EQ(verify(lastEmail, lastCode).status, 200) << "the address's owner is locked out";
}

// Rate guards count parallel requests exactly.
TEST_F(HardeningTest, ParallelChatSendsAreCountedExactly) {
    const Session s = signIn(QStringLiteral("hard-flood"));
    const QHostAddress source = privateLoopback();
    std::vector<std::unique_ptr<RawConnection>> conns;
    for (int i = 0; i < 20; ++i) {
        conns.push_back(std::make_unique<RawConnection>(*env_, source));
        ASSERT_TRUE(conns.back()->connected());
    }
    for (int i = 0; i < 20; ++i) {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("p_room_id"), kRoomMoscow},
                                                          {QStringLiteral("p_content"), QStringLiteral("параллельно %1").arg(i)}})
                                    .toJson(QJsonDocument::Compact);
        conns[size_t(i)]->write(RawConnection::requestBytes("POST", "/rest/v1/rpc/bot_send_message_guarded", conns[size_t(i)]->host(),
                                                            env_->anonKey, s.accessToken, body));
    }
    int stored = 0, flood = 0;
    for (auto& c : conns) {
        const HttpResult r = c->readReply(20000);
        if (r.status == 200) ++stored;
        if (r.status == 400 && r.object().value(QLatin1String("message")).toString() == QLatin1String("flood")) ++flood;
    }
    EXPECT_EQ(stored, 5);
    EXPECT_EQ(flood, 15);
    const HttpResult mine = client_->get(QStringLiteral("/rest/v1/chat_messages?select=id&user_id=eq.%1").arg(s.userId), s.accessToken);
    EXPECT_EQ(mine.array().size(), 5);
}

// Expensive pattern reads of one anonymous client must not slow another client down.
TEST_F(HardeningTest, PatternFloodLeavesOtherClientsFast) {
    const Session s = signIn(QStringLiteral("hard-pattern"));
    const QHostAddress source = privateLoopback();
    std::vector<std::unique_ptr<RawConnection>> conns;
    // Requests asking for hundreds of regular expressions per row (seconds of work each), and
    // requests at the allowed number of pattern filters.
    auto patternTarget = [](int count) {
        QStringList items;
        for (int i = 0; i < count; ++i) items << QStringLiteral("name.imatch.(.*)*(.*)*[0-9]{%1}x").arg(i % 50 + 1);
        return "/rest/v1/stations?select=id&or=" + QUrl::toPercentEncoding(u'(' + items.join(u',') + u')') + "&limit=1000";
    };
    for (int i = 0; i < 64; ++i) {
        conns.push_back(std::make_unique<RawConnection>(*env_, source));
        ASSERT_TRUE(conns.back()->connected());
        conns.back()->write(RawConnection::requestBytes("GET", patternTarget(i % 2 == 0 ? 400 : 16), conns.back()->host(),
                                                        env_->anonKey, {}, {}));
    }
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const HttpResult r = client_->get(QStringLiteral("/rest/v1/users?select=id&id=eq.%1").arg(s.userId), s.accessToken);
        EXPECT_EQ(r.status, 200);
        EXPECT_LT(t.elapsed(), 200) << "a trivial read waited behind another client's pattern filters";
    }
    for (auto& c : conns) {
        const HttpResult r = c->readReply(30000);
        EXPECT_TRUE(r.status == 200 || r.status == 400 || r.status == 504) << r.status << ' ' << r.body.left(200).constData();
    }
}

// The gateway reads requests on several threads; one caller's requests arriving on all of them
// still share one concurrency limit. Updates of a row the test holds locked wait in the database,
// so the statements the gateway lets run at once can be counted there.
TEST_F(HardeningTest, CallerLimitHoldsAcrossHttpThreads) {
    const QByteArray connInfo = env_->gatewayConnInfo();
    if (connInfo.isEmpty()) GTEST_SKIP() << "backend.env names no database";
    GatewayConfig config;
    QString error;
    ASSERT_TRUE(GatewayConfig::load(QStringLiteral(KORVANTA_BACKEND_CONFIG), &config, &error)) << qPrintable(error);
    const int expected = qMin(config.callerConcurrency, config.dbPoolSize);
    if (config.callerConcurrency >= config.dbPoolSize) GTEST_SKIP() << "the pool is not larger than the caller limit";
    const int requests = config.dbPoolSize + 4;
    const Session s = signIn(QStringLiteral("hard-threads"));

    DbConnection blocker(connInfo);
    blocker.begin();
    blocker.exec("SELECT set_config('role', 'service_role', true)");
    ASSERT_EQ(blocker.exec("SELECT 1 FROM public.users WHERE id = $1 FOR UPDATE", {s.userId.toUtf8()}).rows(), 1);

    // One connection per request: they are spread over every HTTP thread.
    std::vector<std::unique_ptr<RawConnection>> conns;
    for (int i = 0; i < requests; ++i) {
        conns.push_back(std::make_unique<RawConnection>(*env_, privateLoopback()));
        ASSERT_TRUE(conns.back()->connected());
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("bio"), QStringLiteral("поток %1").arg(i)}})
                                    .toJson(QJsonDocument::Compact);
        conns.back()->write(RawConnection::requestBytes("PATCH", "/rest/v1/users?id=eq." + s.userId.toUtf8(),
                                                        conns.back()->host(), env_->anonKey, s.accessToken, body));
    }

    // Counts the gateway's statements waiting for the locked row until the count has held for a
    // while at what the limit allows (or time runs out).
    DbConnection watcher(connInfo);
    const QByteArray count =
        "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND pid <> $1::int "
        "AND query LIKE '%UPDATE %users%'";
    const QByteArray blockerPid = blocker.exec("SELECT pg_backend_pid()").value(0, 0);
    int peak = 0, steady = 0;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && steady < 20) {
        const int waiting = watcher.exec(count, {blockerPid}).value(0, 0).toInt();
        peak = qMax(peak, waiting);
        steady = waiting == expected ? steady + 1 : 0;
        QThread::msleep(50);
    }
    EXPECT_EQ(peak, expected) << "statements of one caller running at once";

    // Released, every request is answered: those that waited in the gateway run after the others.
    blocker.commit();
    for (auto& c : conns) {
        const HttpResult r = c->readReply(30000);
        EXPECT_TRUE(r.status == 200 || r.status == 204) << r.status << ' ' << r.body.left(200).constData();
    }
}

// A socket storm from one client is capped, stays off the REST path, and normal subscribers
// still get every event.
TEST_F(HardeningTest, RealtimeStormIsBoundedAndEventsStillArrive) {
    const Session author = signIn(QStringLiteral("hard-storm-author"));
    const Session reader = signIn(QStringLiteral("hard-storm-reader"));
    const QHostAddress source = privateLoopback();
    std::vector<std::unique_ptr<RawRealtime>> storm;
    for (int i = 0; i < 60; ++i) {
        storm.push_back(std::make_unique<RawRealtime>(*env_, source));
        ASSERT_TRUE(storm.back()->accepted(5000));
    }
    // The sockets past the cap are closed by the server right after the handshake.
    QDeadlineTimer capDeadline(10000);
    auto openCount = [&storm] {
        return std::count_if(storm.begin(), storm.end(), [](const auto& s) {
            return s->socket().state() == QAbstractSocket::ConnectedState;
        });
    };
    while (openCount() > 50 && !capDeadline.hasExpired()) {
        for (auto& socket : storm) {
            socket->socket().waitForReadyRead(5);
            socket->drain();
        }
    }
    EXPECT_EQ(openCount(), 50) << "sockets from one client address are not capped";
    storm.erase(std::remove_if(storm.begin(), storm.end(),
                               [](const auto& s) { return s->socket().state() != QAbstractSocket::ConnectedState; }),
                storm.end());
    ASSERT_FALSE(storm.empty());
    for (auto& socket : storm) {
        for (int c = 0; c < 25; ++c) {
            socket->join(QStringLiteral("realtime:storm:%1").arg(c), QString::number(c + 1), QStringLiteral("room_id=eq.") + kRoomMoscow);
        }
    }
    // The joins past the channel cap are refused on every socket.
    RawRealtime& first = *storm.front();
    int refused = 0, joined = 0;
    QDeadlineTimer joinDeadline(10000);
    while (joined + refused < 25 && !joinDeadline.hasExpired()) {
        first.socket().waitForReadyRead(20);
        for (const QJsonObject& f : first.drain()) {
            if (f.value(QLatin1String("event")).toString() != QLatin1String("phx_reply")) continue;
            const QString status = f.value(QLatin1String("payload")).toObject().value(QLatin1String("status")).toString();
            (status == QLatin1String("ok") ? joined : refused)++;
        }
    }
    EXPECT_EQ(joined, 20);
    EXPECT_EQ(refused, 5);

    RealtimeProbe listener(*env_);
    ASSERT_TRUE(listener.connected());
    listener.push(QStringLiteral("realtime:chat:") + kRoomMoscow, QStringLiteral("phx_join"),
                  QJsonObject{{QStringLiteral("config"),
                               QJsonObject{{QStringLiteral("postgres_changes"),
                                            QJsonArray{QJsonObject{{QStringLiteral("event"), QStringLiteral("INSERT")},
                                                                   {QStringLiteral("schema"), QStringLiteral("public")},
                                                                   {QStringLiteral("table"), QStringLiteral("chat_messages")},
                                                                   {QStringLiteral("filter"), QStringLiteral("room_id=eq.") + kRoomMoscow}}}}}},
                              {QStringLiteral("access_token"), QString::fromUtf8(reader.accessToken)}},
                  QStringLiteral("1"), QStringLiteral("1"));
    ASSERT_TRUE(listener.waitFor([](const QJsonObject& f) {
        return f.value(QLatin1String("payload")).toObject().value(QLatin1String("message")).toString() ==
               QLatin1String("Subscribed to PostgreSQL");
    }, 10000).has_value());

    QStringList sent;
    for (int i = 0; i < 3; ++i) {
        const QString text = QStringLiteral("буря %1 %2").arg(i).arg(QRandomGenerator::global()->generate(), 0, 16);
        const HttpResult r = client_->post(QStringLiteral("/rest/v1/rpc/bot_send_message_guarded"),
                                           QJsonObject{{QStringLiteral("p_room_id"), kRoomMoscow}, {QStringLiteral("p_content"), text}},
                                           author.accessToken);
        ASSERT_EQ(r.status, 200) << r.body.constData();
        sent << text;
    }
    // While the storm's events go out, REST reads stay fast.
    for (int i = 0; i < 10; ++i) {
        for (auto& socket : storm) socket->drain();
        QElapsedTimer t;
        t.start();
        const HttpResult r = client_->get(QStringLiteral("/rest/v1/stations?select=id&limit=1"));
        EXPECT_EQ(r.status, 200);
        EXPECT_LT(t.elapsed(), 200) << "a REST read waited behind realtime fan-out";
    }
    for (const QString& text : sent) {
        EXPECT_TRUE(listener.waitFor([text](const QJsonObject& f) {
            return f.value(QLatin1String("event")).toString() == QLatin1String("postgres_changes") &&
                   f.value(QLatin1String("payload")).toObject().value(QLatin1String("data")).toObject()
                           .value(QLatin1String("record")).toObject().value(QLatin1String("content")).toString() == text;
        }, 30000).has_value()) << "a subscriber missed " << qPrintable(text);
    }
}

// A filter value the column cannot hold is refused at the join (it would fail every event).
TEST_F(HardeningTest, BadFilterValueIsRefusedAtJoin) {
    RealtimeProbe probe(*env_);
    ASSERT_TRUE(probe.connected());
    struct Case {
        const char* name;
        QString filter;
        bool ok;
    };
    const QList<Case> cases = {
        {"text in a uuid column", QStringLiteral("room_id=eq.not-a-uuid"), false},
        {"text in an in list of uuids", QStringLiteral("room_id=in.(") + kRoomMoscow + QStringLiteral(",nope)"), false},
        {"a word in a boolean column", QStringLiteral("is_hidden=eq.perhaps"), false},
        {"a uuid", QStringLiteral("room_id=eq.") + kRoomMoscow, true},
    };
    int ref = 1;
    for (const Case& c : cases) {
        const QString r = QString::number(ref++);
        const QString topic = QStringLiteral("realtime:bad:") + r;
        probe.push(topic, QStringLiteral("phx_join"),
                   QJsonObject{{QStringLiteral("config"),
                                QJsonObject{{QStringLiteral("postgres_changes"),
                                             QJsonArray{QJsonObject{{QStringLiteral("event"), QStringLiteral("INSERT")},
                                                                    {QStringLiteral("schema"), QStringLiteral("public")},
                                                                    {QStringLiteral("table"), QStringLiteral("chat_messages")},
                                                                    {QStringLiteral("filter"), c.filter}}}}}}},
                   r, r);
        const auto system = probe.waitFor([topic](const QJsonObject& f) {
            return f.value(QLatin1String("topic")).toString() == topic && f.value(QLatin1String("event")).toString() == QLatin1String("system");
        }, 5000);
        ASSERT_TRUE(system.has_value()) << c.name;
        EXPECT_EQ(system->value(QLatin1String("payload")).toObject().value(QLatin1String("status")).toString(),
                  c.ok ? QStringLiteral("ok") : QStringLiteral("error"))
            << c.name;
    }
}

TEST_F(HardeningTest, SlowRequestHeadIsCutOff) {
    RawConnection slow(*env_, privateLoopback());
    ASSERT_TRUE(slow.connected());
    slow.write("GET /health HTTP/1.1\r\n");
    QElapsedTimer t;
    t.start();
    // One header byte a second: never finishes on its own.
    bool closed = false;
    while (t.elapsed() < 25000) {
        slow.write("X");
        slow.socket().waitForReadyRead(1000);
        slow.socket().readAll();
        if (slow.socket().state() != QAbstractSocket::ConnectedState) {
            closed = true;
            break;
        }
    }
    EXPECT_TRUE(closed) << "a request head sent byte by byte kept the connection open";
    EXPECT_LT(t.elapsed(), 20000);
    // A normal request is not affected.
    EXPECT_EQ(client_->get(QStringLiteral("/health")).status, 200);
}

TEST_F(HardeningTest, SignInCodesAreReadableOnlyByTheOwner) {
    const QString email = BackendClient::uniqueEmail(QStringLiteral("hard-modes")).toLower();
    ASSERT_EQ(sendCode(email).status, 200);
    const QDir outbox(env_->outboxDir);
    const QString state = QFileInfo(outbox.absolutePath()).absolutePath();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString& path : {outbox.absolutePath(), outbox.filePath(email + QStringLiteral(".txt")),
                                outbox.filePath(QStringLiteral("outbox.log")), state + QStringLiteral("/gateway.log")}) {
        const QFileInfo info(path);
        ASSERT_TRUE(info.exists()) << qPrintable(path);
        EXPECT_EQ(info.permissions() & others, QFileDevice::Permissions()) << qPrintable(path) << " is readable by others";
    }
}

}  // namespace
