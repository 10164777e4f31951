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
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "backend/gateway/db_connection.h"
#include "backend/gateway/gateway_config.h"
#include "backend/gateway/jwt.h"
#include "backend/gateway/otp_mailer.h"
#include "tests/backend/backend_client.h"
#include "tests/backend/backend_test.h"
#include "tests/backend/pattern_reads.h"
#include "tests/backend/raw_clients.h"
#include "tests/backend/sign_in_time.h"
#include "tests/support/event_wait.h"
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
using korvanta::testing::stationSearch;
using korvanta::testing::stationSearchTarget;
using korvanta::testing::chatChange;
using korvanta::testing::joinPayload;
using korvanta::testing::newUuid;
using korvanta::testing::notQueuedBound;
using korvanta::testing::uuidList;
using korvanta::testing::timeBound;
using korvanta::testing::loadGatewayConfig;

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

    // The same verification sent on a raw connection (from its address); answers the status.
    int verifyOn(RawConnection& from, const QString& email, const QString& code) {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email},
                                                          {QStringLiteral("token"), code},
                                                          {QStringLiteral("type"), QStringLiteral("email")}})
                                    .toJson(QJsonDocument::Compact);
        from.write(RawConnection::requestBytes("POST", "/auth/v1/verify", from.host(), env_->anonKey, {}, body));
        return from.readReply(10000).status;
    }

    static QString wrongCode(const QString& code) {
        return code == QStringLiteral("00000000") ? QStringLiteral("11111111") : QStringLiteral("00000000");
    }

    // A code request sent on a raw connection (from its address).
    HttpResult sendCodeOn(RawConnection& from, const QString& email) {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email}}).toJson(QJsonDocument::Compact);
        from.write(RawConnection::requestBytes("POST", "/functions/v1/send-email-otp", from.host(), env_->anonKey, {}, body));
        return from.readReply(10000);
    }

    // Mails in the development mailbox's log for `email`.
    qsizetype mailsTo(const QString& email) const {
        QFile log(QDir(env_->outboxDir).filePath(QStringLiteral("outbox.log")));
        if (!log.open(QIODevice::ReadOnly)) return 0;
        return log.readAll().count(("To: " + email + '\n').toUtf8());
    }

    // Moves all the backend keeps on `email`'s codes, mails and guesses `seconds` into the past,
    // as if that much time had gone by for that address alone.
    void letTimePass(const QString& email, int seconds) { korvanta::testing::letSignInTimePass(*env_, email, seconds); }
};

// Small refusals, one request each; the ordinary form of each request still works.
TEST_F(HardeningTest, RefusesMalformedAndOversizedInput) {
    const Session s = signIn(QStringLiteral("hard-input"));
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
    const auto json = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    const QString me = QStringLiteral("/rest/v1/users?id=eq.") + s.userId;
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
        // Every text and JSON value a user writes has a size; the links they store are https.
        {"notification data without bound", "POST", QStringLiteral("/rest/v1/notifications"),
         json({{QStringLiteral("user_id"), s.userId}, {QStringLiteral("type"), QStringLiteral("system")},
               {QStringLiteral("data"), QJsonObject{{QStringLiteral("blob"), bigValue}}}}),
         s.accessToken, 400, QStringLiteral("23514")},
        {"a notification type without bound", "POST", QStringLiteral("/rest/v1/notifications"),
         json({{QStringLiteral("user_id"), s.userId}, {QStringLiteral("type"), QString(100, u't')}}), s.accessToken, 400,
         QStringLiteral("23514")},
        {"an ordinary notification", "POST", QStringLiteral("/rest/v1/notifications"),
         json({{QStringLiteral("user_id"), s.userId}, {QStringLiteral("type"), QStringLiteral("system")},
               {QStringLiteral("title"), QStringLiteral("Запрос получен")}, {QStringLiteral("data"), QJsonObject{{QStringLiteral("k"), 1}}}}),
         s.accessToken, 201, {}},
        {"a push token without bound", "PATCH", me, json({{QStringLiteral("fcm_token"), QString(2000, u'f')}}), s.accessToken, 400,
         QStringLiteral("23514")},
        {"a script link as the avatar", "PATCH", me, json({{QStringLiteral("avatar_url"), QStringLiteral("javascript:alert(1)")}}),
         s.accessToken, 400, QStringLiteral("23514")},
        {"a file link as the avatar", "PATCH", me, json({{QStringLiteral("avatar_url"), QStringLiteral("file:///etc/passwd")}}),
         s.accessToken, 400, QStringLiteral("23514")},
        {"a data link as the avatar", "PATCH", me,
         json({{QStringLiteral("avatar_url"), QStringLiteral("data:image/png;base64,iVBORw0KGgo=")}}), s.accessToken, 400,
         QStringLiteral("23514")},
        {"plain http as the avatar", "PATCH", me, json({{QStringLiteral("avatar_url"), QStringLiteral("http://cdn.example.com/a.png")}}),
         s.accessToken, 400, QStringLiteral("23514")},
        {"an https avatar", "PATCH", me, json({{QStringLiteral("avatar_url"), QStringLiteral("https://cdn.example.com/a.png")}}),
         s.accessToken, 204, {}},
        {"the local backend's own stored avatar", "PATCH", me,
         json({{QStringLiteral("avatar_url"), env_->url + QStringLiteral("/storage/v1/object/public/avatars/%1/avatar.png").arg(s.userId)}}),
         s.accessToken, 204, {}},
        {"a file link as a proof", "POST", QStringLiteral("/rest/v1/fuel_hero_proofs"),
         json({{QStringLiteral("user_id"), s.userId}, {QStringLiteral("proof_type"), QStringLiteral("other")},
               {QStringLiteral("file_url"), QStringLiteral("file:///etc/shadow")}}),
         s.accessToken, 400, QStringLiteral("23514")},
        {"an https proof", "POST", QStringLiteral("/rest/v1/fuel_hero_proofs"),
         json({{QStringLiteral("user_id"), s.userId}, {QStringLiteral("proof_type"), QStringLiteral("other")},
               {QStringLiteral("file_url"), QStringLiteral("https://t.me/c/1")}, {QStringLiteral("external_url"), QStringLiteral("https://t.me/c/1")}}),
         s.accessToken, 201, {}},
        // Storage: an upload past its bound is refused before it is read, and so is an object name.
        {"an upload past the storage limit", "POST", QStringLiteral("/storage/v1/object/avatars/%1/avatar.png").arg(s.userId),
         QByteArray(config.storageBodyLimitBytes + 1, 'x'), s.accessToken, 413, {}},
        {"an object name past its bound", "POST", QStringLiteral("/storage/v1/object/avatars/%1/").arg(s.userId) + QString(1100, u'n'),
         QByteArray("\x89PNG\r\n\x1a\n", 8), s.accessToken, 400, {}},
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

// Wrong guesses lock the guessing address out of a code, never the code's owner. One client
// cannot go on guessing across addresses either.
TEST_F(HardeningTest, GuessesLockOutTheGuessingAddressNotTheCode) {
    const QString email = BackendClient::uniqueEmail(QStringLiteral("hard-lockout")).toLower();
    ASSERT_EQ(sendCode(email).status, 200);
    const QString code = client_->codeFromOutbox(email);
    ASSERT_EQ(code.size(), 8);
    RawConnection first(*env_, privateLoopback());
    RawConnection second(*env_, privateLoopback());
    ASSERT_TRUE(first.connected() && second.connected());
    struct Step {
        const char* name;
        RawConnection* from;  // nullptr: the owner, from the usual address
        bool right;
        int status;
    };
    const QList<Step> steps = {
        {"a wrong guess", &first, false, 403},
        {"a wrong guess", &first, false, 403},
        {"a wrong guess", &first, false, 403},
        {"a wrong guess", &first, false, 403},
        {"the last wrong guess this address may make", &first, false, 403},
        {"the right code from the locked-out address", &first, true, 429},
        {"a wrong guess from another address", &second, false, 403},
        {"the owner with the right code", nullptr, true, 200},
    };
    for (const Step& step : steps) {
        const QString token = step.right ? code : wrongCode(code);
        const int status = step.from ? verifyOn(*step.from, email, token) : verify(email, token).status;
        EXPECT_EQ(status, step.status) << step.name;
    }

    // 20 wrong guesses from one client address in a minute (over four addresses), then that
    // client is turned away, even with a right code; another client is not.
    const QHostAddress source = privateLoopback();
    RawConnection guesser(*env_, source);
    ASSERT_TRUE(guesser.connected());
    QList<std::pair<QString, QString>> guessedAt;  // address, code
    for (int a = 0; a < 4; ++a) {
        const QString target = BackendClient::uniqueEmail(QStringLiteral("hard-guess")).toLower();
        ASSERT_EQ(sendCode(target).status, 200);
        guessedAt.append({target, client_->codeFromOutbox(target)});
        for (int i = 0; i < 5; ++i) EXPECT_EQ(verifyOn(guesser, target, wrongCode(guessedAt.last().second)), 403);
    }
    EXPECT_EQ(verifyOn(guesser, guessedAt.last().first, guessedAt.last().second), 429);
    // Every owner still signs in with their code.
    for (const auto& [target, targetCode] : std::as_const(guessedAt)) {
        EXPECT_EQ(verify(target, targetCode).status, 200) << "the address's owner is locked out";
    }

    // Guesses that are never compared cost the guesser all the same: at an address with no code,
    // and at a code this address may no longer guess at.
    RawConnection idle(*env_, privateLoopback());
    ASSERT_TRUE(idle.connected());
    const QString nobody = BackendClient::uniqueEmail(QStringLiteral("hard-no-code")).toLower();
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
    for (int i = 0; i < config.codeClientMaxFailures; ++i) ASSERT_EQ(verifyOn(idle, nobody, QStringLiteral("12345678")), 403);
    EXPECT_EQ(verifyOn(idle, nobody, QStringLiteral("12345678")), 429) << "guesses with no live code cost nothing";
}

// 40 addresses guess at one user's code, each as often as it may and more: the user, on the
// machine it signed in from before, still signs in with it, the strangers' guesses stay within
// the code's budget (past it even the right code is refused to them, 429), and asking for codes
// from all of them mails the user no further code.
TEST_F(HardeningTest, ManyAddressesNeitherTakeAUsersCodeNorMailThemMore) {
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
    constexpr int kAddresses = 40;
    ASSERT_GT(kAddresses * config.codeMaxAttempts, config.codeMaxTotalAttempts) << "the strangers would not reach the bound";
    const QString email = BackendClient::uniqueEmail(QStringLiteral("hard-many")).toLower();
    ASSERT_FALSE(client_->signIn(email).accessToken.isEmpty());
    letTimePass(email, config.codeRateLimitSeconds + 1);
    ASSERT_EQ(sendCode(email).status, 200);
    const QString code = client_->codeFromOutbox(email);
    ASSERT_EQ(code.size(), 8);
    const qsizetype mails = mailsTo(email);
    std::vector<std::unique_ptr<RawConnection>> strangers;
    for (int a = 0; a < kAddresses; ++a) {
        strangers.push_back(std::make_unique<RawConnection>(*env_, privateLoopback()));
        ASSERT_TRUE(strangers.back()->connected());
        for (int i = 0; i <= config.codeMaxAttempts; ++i) {
            const int status = verifyOn(*strangers.back(), email, wrongCode(code));
            ASSERT_TRUE(status == 403 || status == 429) << status;
        }
    }
    // The right code from a stranger past the budget is not even compared.
    RawConnection late(*env_, privateLoopback());
    ASSERT_TRUE(late.connected());
    EXPECT_EQ(verifyOn(late, email, code), 429) << "a stranger's guess was compared past the code's budget";
    // Every stranger asks for a new code for the user within the minute: none is mailed, and
    // the code stays the one the user holds.
    for (auto& s : strangers) {
        const HttpResult r = sendCodeOn(*s, email);
        EXPECT_TRUE(r.status == 200 || r.status == 429) << r.status << ' ' << r.body.constData();
    }
    EXPECT_EQ(client_->codeFromOutbox(email), code);
    EXPECT_EQ(mailsTo(email), mails) << "the strangers' lockouts lifted the limit on mailing the user";
    const HttpResult owner = verify(email, code);
    EXPECT_EQ(owner.status, 200) << "the strangers took the user's code: " << owner.body.constData();
}

// Strangers ask for a user's code from ever new addresses, once a minute and more, for longer
// than a day's mails last. The mailbox gets at most one mail a minute and the day's number, and
// the user, asking from their own address whenever they like, signs in with the newest mail's
// code: at once, and after that code's lifetime too. Time passes by moving the address's rows.
TEST_F(HardeningTest, StrangersAskingForAUsersCodeNeitherLockThemOutNorFloodTheirMailbox) {
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
    ASSERT_GT(config.codeRateLimitSeconds, 0);
    const QString email = BackendClient::uniqueEmail(QStringLiteral("hard-ask-flood")).toLower();
    const int minutes = config.codeAccountDailyLimit + 5;
    for (int minute = 0; minute < minutes; ++minute) {
        for (int asker = 0; asker < 2; ++asker) {
            RawConnection stranger(*env_, privateLoopback());
            ASSERT_TRUE(stranger.connected());
            const HttpResult r = sendCodeOn(stranger, email);
            ASSERT_TRUE(r.status == 200 || r.status == 429) << "minute " << minute << ": " << r.body.constData();
            ASSERT_EQ(mailsTo(email), qMin(minute + 1, config.codeAccountDailyLimit)) << "minute " << minute;
        }
        letTimePass(email, config.codeRateLimitSeconds + 1);
    }
    const QString flooded = client_->codeFromOutbox(email);
    struct Step {
        const char* name;
        int secondsBefore;  // time that passes first
        int mails;          // mails to the address afterwards
        bool signIn;        // the owner then signs in with the newest mail's code
    };
    const QList<Step> steps = {
        {"the owner asks after the strangers", 0, config.codeAccountDailyLimit, false},
        {"the owner asks after the newest mail's code expired", config.codeLifetimeSeconds + 1,
         config.codeAccountDailyLimit, true},
        // A sign-in shows the mails reach their owner: the day's count starts again.
        {"the owner asks after signing in", config.codeRateLimitSeconds + 1, config.codeAccountDailyLimit + 1, true},
    };
    for (const Step& step : steps) {
        letTimePass(email, step.secondsBefore);
        const HttpResult asked = sendCode(email);
        ASSERT_EQ(asked.status, 200) << step.name << ": " << asked.body.constData();
        EXPECT_EQ(mailsTo(email), step.mails) << step.name;
        if (step.signIn) {
            const HttpResult signedIn = verify(email, client_->codeFromOutbox(email));
            EXPECT_EQ(signedIn.status, 200) << step.name << ": " << signedIn.body.constData();
        }
    }
    EXPECT_NE(client_->codeFromOutbox(email), flooded) << "a used code was mailed again";
    // Asking again at once from the same address is refused for the rest of that address's minute.
    const HttpResult again = sendCode(email);
    EXPECT_EQ(again.status, 429);
    EXPECT_EQ(again.object().value(QLatin1String("error_code")).toString(), QStringLiteral("otp_rate_limit"));
    const int wait = again.header("Retry-After").toInt();
    EXPECT_TRUE(wait > 0 && wait <= config.codeRateLimitSeconds) << wait;
}

// A stranger asks for a user's code and many other addresses guess at it, past the budget they
// share: the user, asking for a code within the same minute from the machine it signed in from
// before, gets a fresh code (the strangers guessed at the other) and signs in with it.
TEST_F(HardeningTest, GuessesAtACodeAStrangerAskedForLeaveItToTheUser) {
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
    const QString email = BackendClient::uniqueEmail(QStringLiteral("hard-asked-guessed")).toLower();
    ASSERT_FALSE(client_->signIn(email).accessToken.isEmpty());
    letTimePass(email, config.codeRateLimitSeconds + 1);
    RawConnection asker(*env_, privateLoopback());
    ASSERT_TRUE(asker.connected());
    ASSERT_EQ(sendCodeOn(asker, email).status, 200);
    const QString code = client_->codeFromOutbox(email);
    ASSERT_EQ(code.size(), 8);
    const int guessers = (config.codeMaxTotalAttempts + config.codeMaxAttempts - 1) / config.codeMaxAttempts;
    for (int g = 0; g < guessers; ++g) {
        RawConnection guesser(*env_, privateLoopback());
        ASSERT_TRUE(guesser.connected());
        for (int i = 0; i < config.codeMaxAttempts; ++i) ASSERT_EQ(verifyOn(guesser, email, wrongCode(code)), 403);
    }
    RawConnection late(*env_, privateLoopback());
    ASSERT_TRUE(late.connected());
    ASSERT_EQ(verifyOn(late, email, code), 429) << "the strangers' budget was not spent";
    const qsizetype mails = mailsTo(email);
    const HttpResult asked = sendCode(email);
    EXPECT_EQ(asked.status, 200) << asked.body.constData();
    EXPECT_EQ(mailsTo(email), mails + 1);
    const QString fresh = client_->codeFromOutbox(email);
    EXPECT_NE(fresh, code);
    const HttpResult owner = verify(email, fresh);
    EXPECT_EQ(owner.status, 200) << "the strangers' guesses took the code from its owner: " << owner.body.constData();
}

// A user mistypes their code as often as an address may: the code is closed to their address
// until they ask again (a minute later), and then the same code, mailed again, signs them in.
TEST_F(HardeningTest, AUsersOwnWrongCodesLastUntilTheyAskAgain) {
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
    const QString email = BackendClient::uniqueEmail(QStringLiteral("hard-own-typos")).toLower();
    RawConnection user(*env_, privateLoopback());
    ASSERT_TRUE(user.connected());
    ASSERT_EQ(sendCodeOn(user, email).status, 200);
    const QString code = client_->codeFromOutbox(email);
    ASSERT_EQ(code.size(), 8);
    for (int i = 0; i < config.codeMaxAttempts; ++i) ASSERT_EQ(verifyOn(user, email, wrongCode(code)), 403);
    EXPECT_EQ(verifyOn(user, email, code), 429) << "the right code was compared past the address's guesses";
    EXPECT_EQ(sendCodeOn(user, email).status, 429) << "asked again within the address's minute";
    letTimePass(email, config.codeRateLimitSeconds + 1);
    ASSERT_EQ(sendCodeOn(user, email).status, 200);
    EXPECT_EQ(mailsTo(email), 2);
    EXPECT_EQ(client_->codeFromOutbox(email), code) << "asking again ended the code for whoever else holds it";
    EXPECT_EQ(verifyOn(user, email, code), 200) << "the user's own wrong codes locked them out of the code";
}

// Codes asked for from one client address for ever new e-mail addresses: past the client's
// bound of unused codes it is refused, while another client still gets its code.
TEST_F(HardeningTest, CodeRequestsAreBoundedPerClientAddress) {
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
    RawConnection flooder(*env_, privateLoopback());
    ASSERT_TRUE(flooder.connected());
    auto ask = [this](RawConnection& from, const QString& email) {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email}}).toJson(QJsonDocument::Compact);
        from.write(RawConnection::requestBytes("POST", "/functions/v1/send-email-otp", from.host(), env_->anonKey, {}, body));
        return from.readReply(10000);
    };
    for (int i = 0; i < config.codeClientMaxPending; ++i) {
        ASSERT_EQ(ask(flooder, BackendClient::uniqueEmail(QStringLiteral("hard-flood-new"))).status, 200) << i;
    }
    const HttpResult refused = ask(flooder, BackendClient::uniqueEmail(QStringLiteral("hard-flood-new")));
    EXPECT_EQ(refused.status, 429) << "codes for new addresses are not limited per client";
    EXPECT_EQ(refused.object().value(QLatin1String("error_code")).toString(), QStringLiteral("otp_rate_limit"));
    const int wait = refused.header("Retry-After").toInt();
    EXPECT_TRUE(wait > 0 && wait <= config.codeLifetimeSeconds) << wait;
    RawConnection other(*env_, privateLoopback());
    ASSERT_TRUE(other.connected());
    EXPECT_EQ(ask(other, BackendClient::uniqueEmail(QStringLiteral("hard-flood-other"))).status, 200);
}

// The mailing limits of one address and of one client, as the gateway applies them, with small
// bounds and no minute between mails: past the day's mails a request still succeeds but mails
// nothing, and a client's unused codes hold it back until they expire or sign someone in.
TEST_F(HardeningTest, MailingLimitsOfAnAddressAndOfAClient) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    GatewayConfig config;
    config.stateDir = state.path();
    config.codeRateLimitSeconds = 0;
    config.codeAccountDailyLimit = 3;
    config.codeClientMaxPending = 2;
    DbConnection conn(env_->gatewayConnInfo());
    using Status = korvanta::gateway::OtpMailer::Result::Status;
    const QString client = privateLoopback().toString();
    const QString other = privateLoopback().toString();
    const QString email = BackendClient::uniqueEmail(QStringLiteral("hard-daily")).toLower();
    const QString fresh = BackendClient::uniqueEmail(QStringLiteral("hard-daily-fresh")).toLower();
    const QString third = BackendClient::uniqueEmail(QStringLiteral("hard-daily-third")).toLower();
    struct Step {
        const char* name;
        QString email;
        QString client;
        Status status;
        bool mailed;
        int minWait;  // retry after at least this many seconds when refused
    };
    const QList<Step> steps = {
        {"the first mail", email, client, Status::Sent, true, 0},
        {"the same code again, asked for by the same client", email, client, Status::Sent, true, 0},
        {"the third mail, asked for by another client", email, other, Status::Sent, true, 0},
        {"past the day's mails: nothing mailed, still no refusal", email, other, Status::Sent, false, 0},
        {"another address from the client: its second unused code", fresh, client, Status::Sent, true, 0},
        {"a third address from the client that holds two unused codes", third, client, Status::RateLimited, false, 1},
    };
    for (const Step& step : steps) {
        const auto r = korvanta::gateway::OtpMailer::issue(conn, config, step.email, step.client);
        EXPECT_EQ(int(r.status), int(step.status)) << step.name;
        EXPECT_EQ(r.mailed, step.mailed) << step.name;
        if (step.status == Status::RateLimited) {
            EXPECT_GE(r.retryAfterSeconds, step.minWait) << step.name;
            EXPECT_LE(r.retryAfterSeconds, config.codeLifetimeSeconds) << step.name;
        }
    }
    // A code that signs its user in no longer holds its client back.
    conn.exec("UPDATE auth.one_time_codes SET used_at = now() WHERE email = $1 AND requested_by = $2",
              {email.toUtf8(), client.toUtf8()});
    EXPECT_EQ(int(korvanta::gateway::OtpMailer::issue(conn, config, third, client).status), int(Status::Sent));
}

// The database session under a request ends (pg_terminate_backend, a restart of the database): a
// read is tried again on a new connection; a write, which may or may not have been done, answers
// 503 with a time to retry after. Neither answers 500.
TEST_F(HardeningTest, RequestsWhoseDatabaseSessionEndsAreRetriedOrAnswered503) {
    if (env_->pgHost.isEmpty()) GTEST_SKIP() << "backend.env names no database";
    const Session s = signIn(QStringLiteral("hard-terminated"));
    QByteArray superuser = env_->gatewayConnInfo();
    superuser.replace("user=korvanta_gateway", "user=postgres");
    DbConnection holder(superuser);
    DbConnection killer(superuser);
    // Ends the gateway's session that waits for a lock the test holds, named by its statement.
    auto endWaitingSession = [&killer](const QByteArray& statement) {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            const korvanta::gateway::DbResult r = killer.exec(
                "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'korvanta_gateway' "
                "AND wait_event_type IN ('Lock') AND strpos(query, $1) > 0",
                {statement});
            if (r.rows() > 0) return true;
            QThread::msleep(5);
        }
        return false;
    };

    holder.begin();
    holder.exec("LOCK TABLE public.fuel_hero_materials IN ACCESS EXCLUSIVE MODE");
    RawConnection reader(*env_, privateLoopback());
    ASSERT_TRUE(reader.connected());
    reader.write(RawConnection::requestBytes("GET", "/rest/v1/fuel_hero_materials?select=id&limit=1", reader.host(), env_->anonKey, {}, {}));
    const bool readEnded = endWaitingSession("fuel_hero_materials");
    holder.rollbackQuietly();
    ASSERT_TRUE(readEnded) << "the read never waited for the table";
    const HttpResult read = reader.readReply(10000);
    EXPECT_EQ(read.status, 200) << read.body.constData();

    const QByteArray lock = "SELECT pg_advisory_lock(hashtext('korvanta-avatar:' || $1))";
    holder.exec(lock, {s.userId.toUtf8()});
    RawConnection writer(*env_, privateLoopback());
    ASSERT_TRUE(writer.connected());
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');
    writer.write(RawConnection::requestBytes("POST", "/storage/v1/object/avatars/" + s.userId.toUtf8() + "/avatar.png", writer.host(),
                                             env_->anonKey, s.accessToken, png, "image/png"));
    const bool writeEnded = endWaitingSession("korvanta-avatar");
    holder.exec("SELECT pg_advisory_unlock(hashtext('korvanta-avatar:' || $1))", {s.userId.toUtf8()});
    ASSERT_TRUE(writeEnded) << "the upload never waited for the user's turn";
    const HttpResult write = writer.readReply(10000);
    EXPECT_EQ(write.status, 503) << write.body.constData();
    EXPECT_FALSE(write.header("Retry-After").isEmpty());
    EXPECT_EQ(client_->request("POST", QStringLiteral("/storage/v1/object/avatars/%1/avatar.png").arg(s.userId), png, s.accessToken,
                               {{"Content-Type", "image/png"}})
                  .status,
              200)
        << "the upload failed when tried again";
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
    const QString trivialRead = QStringLiteral("/rest/v1/users?select=id&id=eq.%1").arg(s.userId);
    // The trivial read before the flood, the slowest of three.
    qint64 unloaded = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(client_->get(trivialRead, s.accessToken).status, 200);
        unloaded = std::max(unloaded, t.elapsed());
    }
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
        const HttpResult r = client_->get(trivialRead, s.accessToken);
        EXPECT_EQ(r.status, 200);
        EXPECT_LT(t.elapsed(), notQueuedBound(unloaded))
            << "a trivial read waited behind another client's pattern filters (" << unloaded << " ms without them)";
    }
    for (auto& c : conns) {
        const HttpResult r = c->readReply(30000);
        // 429: past the client's own share of waiting places.
        EXPECT_TRUE(r.status == 200 || r.status == 400 || r.status == 429 || r.status == 504) << r.status << ' ' << r.body.left(200).constData();
    }
}

// The gateway reads requests on several threads; one caller's requests arriving on all of them
// still share one concurrency limit. Updates of a row the test holds locked wait in the database,
// so the statements the gateway lets run at once can be counted there.
TEST_F(HardeningTest, CallerLimitHoldsAcrossHttpThreads) {
    const QByteArray connInfo = env_->gatewayConnInfo();
    if (connInfo.isEmpty()) GTEST_SKIP() << "backend.env names no database";
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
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
    // The REST read of the storm's end, before the storm: the slowest of three.
    qint64 unloaded = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(client_->get(QStringLiteral("/rest/v1/stations?select=id&limit=1")).status, 200);
        unloaded = std::max(unloaded, t.elapsed());
    }
    const QHostAddress source = privateLoopback();
    std::vector<std::unique_ptr<RawRealtime>> storm;
    for (int i = 0; i < 60; ++i) {
        storm.push_back(std::make_unique<RawRealtime>(*env_, source));
        ASSERT_TRUE(storm.back()->accepted(int(timeBound(5000))));
    }
    // The sockets past the cap are closed by the server right after the handshake.
    QDeadlineTimer capDeadline(timeBound(30000));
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
    const auto joinAll = [](RawRealtime& socket) {
        for (int c = 0; c < 25; ++c) {
            socket.join(QStringLiteral("realtime:storm:%1").arg(c), QString::number(c + 1), QStringLiteral("room_id=eq.") + kRoomMoscow);
        }
    };
    // The joins past the channel cap are refused on a socket. (Its answers come before the other
    // sockets join: the address's own cap over all its sockets is reached by whichever joins
    // the gateway takes first, and on a busy machine that may be any socket's.)
    RawRealtime& first = *storm.front();
    joinAll(first);
    int refused = 0, joined = 0;
    QDeadlineTimer joinDeadline(timeBound(30000));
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
    for (auto& socket : storm) {
        if (socket.get() != &first) joinAll(*socket);
    }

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
        EXPECT_LT(t.elapsed(), notQueuedBound(unloaded))
            << "a REST read waited behind realtime fan-out (" << unloaded << " ms before the storm)";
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
    // Used, so that it does not count among this client's unused codes.
    EXPECT_EQ(verify(email, client_->codeFromOutbox(email)).status, 200);
}

// A plain anonymous read from an address of its own, and how long it took.
std::pair<int, qint64> plainRead(const BackendEnv& env) {
    QElapsedTimer t;
    t.start();
    RawConnection c(env, privateLoopback());
    if (!c.connected()) return {0, t.elapsed()};
    c.write(RawConnection::requestBytes("GET", "/rest/v1/stations?select=id&limit=1", c.host(), env.anonKey, {}, {}));
    const int status = c.readReply(10000).status;
    return {status, t.elapsed()};
}

// The slowest of three plain reads, in milliseconds: what one takes on this machine now.
qint64 slowestPlainRead(const BackendEnv& env) {
    qint64 slowest = 0;
    for (int i = 0; i < 3; ++i) {
        const auto [status, ms] = plainRead(env);
        EXPECT_EQ(status, 200);
        slowest = std::max(slowest, ms);
    }
    return slowest;
}

// The gateway's resident memory in bytes (its pid is in the state folder), or -1.
qint64 gatewayMemory(const BackendEnv& env) {
    const QString state = QFileInfo(QDir(env.outboxDir).absolutePath()).absolutePath();
    QFile pidFile(state + QStringLiteral("/gateway.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) return -1;
    QFile status(QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(pidFile.readAll().trimmed())));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// WebSocket upgrades the gateway refuses (a wrong key, an unserved protocol version) and ones
// their clients drop at once, from several threads: the gateway closes them itself while
// other connections come and go, and goes on serving.
TEST_F(HardeningTest, RefusedAndDroppedUpgradesFromSeveralThreadsLeaveTheGatewayServing) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 10;
    const BackendEnv env = *env_;
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&env, &refused] {
            const QHostAddress source = privateLoopback();
            const QUrl url(env.url);
            const QByteArray host = url.host().toUtf8() + ':' + QByteArray::number(url.port());
            for (int i = 0; i < kRounds; ++i) {
                const QList<QByteArray> queries = {"apikey=wrong&vsn=1.0.0", "apikey=" + env.anonKey + "&vsn=2.0.0",
                                                   "apikey=" + env.anonKey + "&vsn=1.0.0"};
                for (int q = 0; q < queries.size(); ++q) {
                    RawConnection c(env, source);
                    if (!c.connected()) continue;
                    c.write("GET /realtime/v1/websocket?" + queries[q] + " HTTP/1.1\r\nHost: " + host +
                            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                            "Sec-WebSocket-Version: 13\r\n\r\n");
                    // The last is accepted and dropped by the client at once; the others are
                    // closed by the gateway (waited for every other round).
                    if (q == queries.size() - 1 || i % 2 == 1) continue;
                    QDeadlineTimer deadline(5000);
                    while (!deadline.hasExpired() && c.socket().state() == QAbstractSocket::ConnectedState) {
                        c.socket().waitForReadyRead(20);
                        c.socket().readAll();
                    }
                    if (c.socket().state() != QAbstractSocket::ConnectedState) ++refused;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(refused.load(), kThreads * kRounds);
    const HttpResult r = client_->get(QStringLiteral("/rest/v1/stations?select=id&limit=1"));
    EXPECT_EQ(r.status, 200) << "the gateway stopped serving";
    EXPECT_EQ(r.array().size(), 1);
}

// Every realtime socket gives its connection place back however it ends: accepted and closed by
// the client (with a close frame, or by dropping the connection), refused for a wrong key or an
// unserved protocol version, or cut for a frame without a mask. After three hundred of each
// from one address, far more than the places it may hold at once, that address holds all its
// places again, and no more.
TEST_F(HardeningTest, EveryRealtimeSocketGivesItsConnectionPlaceBack) {
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
    constexpr int kEach = 300;
    const QHostAddress source = privateLoopback();
    const QByteArray key = env_->anonKey;
    enum Kind { ClientCloses, ClientDrops, WrongKey, OldProtocol, Unmasked, Kinds };
    const auto query = [&key](int kind) -> QByteArray {
        if (kind == WrongKey) return "apikey=wrong&vsn=1.0.0";
        if (kind == OldProtocol) return "apikey=" + key + "&vsn=2.0.0";
        return "apikey=" + key + "&vsn=1.0.0";
    };
    QList<int> ended(Kinds, 0);
    for (int i = 0; i < kEach; ++i) {
        for (int kind = 0; kind < Kinds; ++kind) {
            RawConnection c(*env_, source);
            ASSERT_TRUE(c.connected()) << "connection " << i << " of kind " << kind << " was refused";
            c.write("GET /realtime/v1/websocket?" + query(kind) + " HTTP/1.1\r\nHost: " + c.host() +
                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                    "Sec-WebSocket-Version: 13\r\n\r\n");
            QByteArray in;
            QDeadlineTimer deadline(korvanta::test::kEventWaitMs);
            while (!deadline.hasExpired() && !in.contains("\r\n\r\n") && c.connected()) {
                c.socket().waitForReadyRead(20);
                in += c.socket().readAll();
            }
            if (!in.startsWith("HTTP/1.1 101")) continue;
            if (kind == ClientDrops) {
                c.socket().abort();
                ++ended[kind];
                continue;
            }
            // A masked close frame (1000), or a text frame without a mask.
            if (kind == ClientCloses) c.write(QByteArray("\x88\x82\x01\x02\x03\x04\x02\xea", 8));
            if (kind == Unmasked) c.write(QByteArray("\x81\x02hi", 4));
            while (!deadline.hasExpired() && c.connected()) {
                c.socket().waitForReadyRead(20);
                c.socket().readAll();
            }
            if (!c.connected()) ++ended[kind];
        }
    }
    EXPECT_EQ(ended, QList<int>(Kinds, kEach)) << "sockets that were upgraded and ended, by kind";

    // The address fills its places with plain requests (the last ends may still be on their way
    // out of the gateway: the places are tried again until they come back).
    const int places = config.connectionsPerClient;
    std::vector<std::unique_ptr<RawConnection>> held;
    QDeadlineTimer deadline(korvanta::test::kEventWaitMs);
    while (int(held.size()) < places && !deadline.hasExpired()) {
        auto c = std::make_unique<RawConnection>(*env_, source);
        if (c->connected()) {
            c->write(RawConnection::requestBytes("GET", "/health", c->host(), key, {}, {}));
            if (c->readReply(10000).status == 200) {
                held.push_back(std::move(c));
                continue;
            }
        }
        QThread::msleep(50);
    }
    EXPECT_EQ(int(held.size()), places) << "the address holds fewer places than it may";
    // And no more than its places.
    RawConnection extra(*env_, source);
    if (extra.connected()) {
        extra.write(RawConnection::requestBytes("GET", "/health", extra.host(), key, {}, {}));
        EXPECT_EQ(extra.readReply(5000).status, 0) << "the address held more places than it may";
    }
    held.clear();
    const HttpResult r = client_->get(QStringLiteral("/rest/v1/stations?select=id&limit=1"));
    EXPECT_EQ(r.status, 200) << "the gateway stopped serving";
}

// A client pipelining downloads it never reads: the gateway holds a bounded part of them, others
// are served meanwhile, and the client still gets every reply when it reads.
TEST_F(HardeningTest, UnreadDownloadsAreNotHeldInMemory) {
    constexpr int kRequests = 80;
    constexpr int kBytes = 4 * 1024 * 1024;
    const Session s = signIn(QStringLiteral("hard-unread"));
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(kBytes - 8, 'p');
    const QString path = QStringLiteral("/storage/v1/object/avatars/%1/avatar.png").arg(s.userId);
    ASSERT_EQ(client_->request("POST", path, picture, s.accessToken, {{"Content-Type", "image/png"}, {"x-upsert", "true"}}).status, 200);
    const qint64 before = gatewayMemory(*env_);
    const qint64 unloaded = slowestPlainRead(*env_);

    RawConnection greedy(*env_, privateLoopback());
    ASSERT_TRUE(greedy.connected());
    const QByteArray target = "/storage/v1/object/public/avatars/" + s.userId.toUtf8() + "/avatar.png";
    QByteArray requests;
    for (int i = 0; i < kRequests; ++i) requests += RawConnection::requestBytes("GET", target, greedy.host(), env_->anonKey, {}, {});
    greedy.write(requests);
    // While the downloads wait, plain reads from elsewhere are answered quickly, and the
    // gateway's memory stays far below what the unread replies would take.
    qint64 peak = before;
    for (int i = 0; i < 10; ++i) {
        const auto [status, ms] = plainRead(*env_);
        EXPECT_EQ(status, 200);
        EXPECT_LT(ms, notQueuedBound(unloaded)) << "a plain read waited behind unread downloads (" << unloaded << " ms before them)";
        peak = qMax(peak, gatewayMemory(*env_));
    }
    if (before > 0) {
        EXPECT_LT(peak - before, qint64(kRequests) * kBytes / 2)
            << "the gateway grew by " << (peak - before) / (1024 * 1024) << " MiB";
    }
    int complete = 0;
    for (int i = 0; i < kRequests; ++i) {
        const HttpResult r = greedy.readReply(30000);
        if (r.status == 200 && r.body.size() == kBytes) ++complete;
    }
    EXPECT_EQ(complete, kRequests);
}

// Uploads from many addresses, each within its own share, are bounded together: past the total
// each further upload takes the room of one held by the address holding the most, which is
// answered 503 with a time to try again, while a small request from elsewhere is still read, and
// what the uploads held is given back when they end: their count, and (where the gateway runs on
// the C library's heap, not a sanitizer's) the memory.
TEST_F(HardeningTest, UploadsOfManyAddressesAreBoundedTogether) {
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
    // The bounds as the gateway applies them.
    const qint64 size = config.storageBodyLimitBytes;
    const qint64 total = qMax(config.bodyBytesTotal, size);
    const int fit = int(total / size);
    const int perAddress = int(qMax(config.bodyBytesPerClient, size) / size);
    const Session s = signIn(QStringLiteral("hard-bodies-total"));
    const QByteArray target = "/storage/v1/object/avatars/" + s.userId.toUtf8() + "/avatar.png";
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(size - 8, 'p');
    auto uploadHead = [&](const RawConnection& c) {
        QByteArray head = RawConnection::requestBytes("POST", target, c.host(), env_->anonKey, s.accessToken, {}, "image/png");
        head.replace("Content-Length: 0\r\n", "Content-Length: " + QByteArray::number(size) + "\r\nx-upsert: true\r\n");
        return head;
    };
    // Uploads from as many addresses as their shares ask, started and never sent (or sent but
    // for `sent` bytes of their bodies).
    auto startUploads = [&](int count, qint64 sent) {
        std::vector<std::unique_ptr<RawConnection>> uploads;
        QHostAddress source;
        for (int i = 0; i < count; ++i) {
            if (i % perAddress == 0) source = privateLoopback();
            uploads.push_back(std::make_unique<RawConnection>(*env_, source));
            uploads.back()->write(uploadHead(*uploads.back()) + picture.left(sent));
        }
        return uploads;
    };

    const int tried = fit + 4;
    std::vector<std::unique_ptr<RawConnection>> uploads = startUploads(tried, 0);
    // For each one past the total, one held is answered at once; the others wait for their bodies.
    std::vector<HttpResult> answers(uploads.size());
    int answered = 0;
    QDeadlineTimer deadline(korvanta::test::kEventWaitMs);
    while (answered < tried - fit && !deadline.hasExpired()) {
        for (size_t i = 0; i < uploads.size(); ++i) {
            if (answers[i].status != 0) continue;
            answers[i] = uploads[i]->readReply(5);
            answered += answers[i].status != 0 ? 1 : 0;
        }
    }
    EXPECT_GE(answered, tried - fit) << "uploads from " << (tried + perAddress - 1) / perAddress
                                     << " addresses were not bounded together";
    for (const HttpResult& r : answers) {
        if (r.status == 0) continue;
        EXPECT_EQ(r.status, 503) << r.body.left(200).constData();
        bool retryAfter = false;
        for (const auto& [name, value] : r.headers) retryAfter = retryAfter || (name.toLower() == "retry-after" && value.toInt() > 0);
        EXPECT_TRUE(retryAfter) << "a 503 without Retry-After";
    }
    // A small body from elsewhere is still read (whatever the service then makes of it).
    RawConnection small(*env_, privateLoopback());
    small.write(RawConnection::requestBytes("POST", "/rest/v1/notifications", small.host(), env_->anonKey, {}, "{}"));
    const int smallStatus = small.readReply(10000).status;
    EXPECT_NE(smallStatus, 0);
    EXPECT_NE(smallStatus, 503) << "a small request was refused while uploads held the rest";

    // Once they go, an upload of the largest size is taken again.
    uploads.clear();
    int later = 0;
    deadline = QDeadlineTimer(korvanta::test::kEventWaitMs);
    do {
        RawConnection c(*env_, privateLoopback());
        c.write(uploadHead(c) + picture);
        later = c.readReply(30000).status;
    } while (later == 503 && !deadline.hasExpired());
    EXPECT_EQ(later, 200) << "the bodies of closed uploads stayed counted";

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Bodies sent but for their last byte are held in memory; when their clients go, so is the
    // memory (a heap keeps what it frees unless asked to give it back).
    const qint64 before = gatewayMemory(*env_);
    ASSERT_GT(before, 0);
    const int heldCount = fit;
    uploads = startUploads(heldCount, size - 1);
    for (auto& u : uploads) u->socket().waitForBytesWritten(30000);
    const qint64 grown = heldCount * size / 2;
    qint64 peak = before;
    deadline = QDeadlineTimer(korvanta::test::kEventWaitMs);
    while (peak - before < grown && !deadline.hasExpired()) {
        for (auto& u : uploads) u->socket().waitForBytesWritten(5);
        peak = qMax(peak, gatewayMemory(*env_));
    }
    uploads.clear();
    constexpr qint64 kKept = 16 * 1024 * 1024;
    qint64 after = gatewayMemory(*env_);
    deadline = QDeadlineTimer(korvanta::test::kEventWaitMs);
    while (after - before > kKept && !deadline.hasExpired()) {
        QThread::msleep(50);
        after = gatewayMemory(*env_);
    }
    std::printf("gateway memory: %lld MiB before, %lld MiB with %d bodies held, %lld MiB after they went\n",
                before >> 20, peak >> 20, heldCount, after >> 20);
    EXPECT_GE(peak - before, grown) << "the bodies were not held (the check proves nothing)";
    EXPECT_LE(after - before, kKept) << "the memory of ended bodies was kept";
#endif
}

// Public downloads on many connections of one address, each asking twice and reading nothing: the
// gateway holds a piece of each reply, not the object, so it grows by far less than the replies
// would take and none of the connections is cut off as holding more than its address's share;
// when the clients read, every reply comes whole and exact.
TEST_F(HardeningTest, UnreadDownloadsOnManyConnectionsCostAPieceEach) {
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
    const qint64 objectBytes = std::min<qint64>(8 * 1024 * 1024, config.storageBodyLimitBytes);
    // Enough that the replies held in memory would be several times what one address may leave unread.
    const int connections = int(std::max<qint64>(8, 4 * config.unsentBytesPerClient / objectBytes));
    const qint64 asked = 2 * connections * objectBytes;
    const Session s = signIn(QStringLiteral("hard-unread-many"));
    QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(objectBytes - 8, Qt::Uninitialized);
    QRandomGenerator(52).fillRange(reinterpret_cast<quint32*>(picture.data() + 8), (objectBytes - 8) / 4);
    const QString path = QStringLiteral("/storage/v1/object/avatars/%1/avatar.png").arg(s.userId);
    ASSERT_EQ(client_->request("POST", path, picture, s.accessToken, {{"Content-Type", "image/png"}, {"x-upsert", "true"}}).status, 200);
    const qint64 before = gatewayMemory(*env_);

    const QHostAddress source = privateLoopback();
    const QByteArray target = "/storage/v1/object/public/avatars/" + s.userId.toUtf8() + "/avatar.png";
    std::vector<std::unique_ptr<RawConnection>> conns;
    for (int i = 0; i < connections; ++i) {
        conns.push_back(std::make_unique<RawConnection>(*env_, source, 4096));
        ASSERT_TRUE(conns.back()->connected());
        const QByteArray request = RawConnection::requestBytes("GET", target, conns.back()->host(), {}, {}, {});
        conns.back()->write(request + request);
    }
    // Each first reply's head arrives (the gateway has its replies under way) and the client takes
    // no more than its small buffer holds.
    qint64 peak = before;
    int started = 0;
    for (auto& c : conns) {
        QDeadlineTimer deadline(korvanta::test::kEventWaitMs);
        while (!deadline.hasExpired() && c->socket().state() == QAbstractSocket::ConnectedState &&
               !c->socket().peek(4096).contains("\r\n\r\n")) {
            c->socket().waitForReadyRead(20);
            peak = qMax(peak, gatewayMemory(*env_));
        }
        started += c->socket().peek(4096).contains("\r\n\r\n") ? 1 : 0;
    }
    EXPECT_EQ(started, connections);
    peak = qMax(peak, gatewayMemory(*env_));
    if (before > 0) {
        EXPECT_LT(peak - before, asked / 4) << "the gateway grew by " << (peak - before) / (1024 * 1024) << " MiB for "
                                            << asked / (1024 * 1024) << " MiB of unread replies";
    }
    int exact = 0;
    QStringList wrong;
    for (int i = 0; i < connections; ++i) {
        RawConnection& c = *conns[size_t(i)];
        c.socket().setReadBufferSize(0);
        for (int r = 0; r < 2; ++r) {
            QElapsedTimer took;
            took.start();
            const HttpResult reply = c.readReply(korvanta::test::kEventWaitMs);
            if (reply.status == 200 && reply.body == picture) {
                ++exact;
            } else {
                wrong << QStringLiteral("connection %1 reply %2: status %3, %4 bytes after %5 ms, socket %6")
                             .arg(i).arg(r).arg(reply.status).arg(reply.body.size()).arg(took.elapsed())
                             .arg(int(c.socket().state()));
            }
        }
    }
    EXPECT_EQ(exact, 2 * connections) << "downloads were cut off or came wrong: " << wrong.join(u"; ").toStdString();
}

// Costly pattern reads from several addresses at once take a bounded part of the database:
// a plain read from yet another address stays fast.
TEST_F(HardeningTest, PatternReadersOnSeveralAddressesLeaveOthersFast) {
    // Nested bounded repetitions over every row's JSON text: most of a second of the
    // database's time each, within the limits on pattern filters.
    auto patternTarget = [](int i) {
        const QString pattern = QStringLiteral("((.{1,20}){1,20}){1,%1}x").arg(20 - i % 4);
        return "/rest/v1/stations?select=id&source_meta=imatch." + QUrl::toPercentEncoding(pattern) + "&limit=1000";
    };
    const qint64 unloaded = slowestPlainRead(*env_);
    for (const int addresses : {2, 3}) {
        std::vector<std::unique_ptr<RawConnection>> conns;
        for (int a = 0; a < addresses; ++a) {
            const QHostAddress source = privateLoopback();
            for (int i = 0; i < 16; ++i) {
                conns.push_back(std::make_unique<RawConnection>(*env_, source));
                ASSERT_TRUE(conns.back()->connected());
                conns.back()->write(RawConnection::requestBytes("GET", patternTarget(i), conns.back()->host(), env_->anonKey, {}, {}));
            }
        }
        for (int i = 0; i < 5; ++i) {
            const auto [status, ms] = plainRead(*env_);
            EXPECT_EQ(status, 200) << addresses << " pattern readers";
            EXPECT_LT(ms, notQueuedBound(unloaded))
                << "a plain read waited behind " << addresses << " addresses' pattern reads (" << unloaded << " ms without them)";
        }
        for (auto& c : conns) {
            const HttpResult r = c->readReply(60000);
            EXPECT_TRUE(r.status == 200 || r.status == 429 || r.status == 503 || r.status == 504)
                << r.status << ' ' << r.body.left(200).constData();
        }
    }
}

// Many addresses keep every place for pattern reads busy, each with more waiting (a new read
// for each answer): the application's station search, itself a pattern read, gets the next free
// place instead of waiting a round of all those addresses' reads.
TEST_F(HardeningTest, StationSearchGoesBeforeManyAddressesPatternReads) {
    qint64 unloaded = 0;
    {
        const QHostAddress source = privateLoopback();
        for (int i = 0; i < 3; ++i) {
            const auto [status, ms] = stationSearch(*env_, source);
            EXPECT_EQ(status, 200);
            unloaded = std::max(unloaded, ms);
        }
    }
    // Nested bounded repetitions over every row's JSON text: most of a second each.
    auto costlyRead = [this](const RawConnection& c, int i) {
        const QString pattern = QStringLiteral("((.{1,20}){1,20}){1,%1}x").arg(20 - i % 4);
        return RawConnection::requestBytes(
            "GET", "/rest/v1/stations?select=id&source_meta=imatch." + QUrl::toPercentEncoding(pattern) + "&limit=1000", c.host(),
            env_->anonKey, {}, {});
    };
    constexpr int kAddresses = 40, kConnections = 2, kPipelined = 4;
    std::vector<std::unique_ptr<RawConnection>> conns;
    for (int a = 0; a < kAddresses; ++a) {
        const QHostAddress source = privateLoopback();
        for (int c = 0; c < kConnections; ++c) {
            conns.push_back(std::make_unique<RawConnection>(*env_, source));
            ASSERT_TRUE(conns.back()->connected());
            QByteArray requests;
            for (int r = 0; r < kPipelined; ++r) requests += costlyRead(*conns.back(), c * kPipelined + r);
            conns.back()->write(requests);
        }
    }
    // Each answer is followed by another read on its connection: the load stands.
    int sent = 0;
    QList<int> firstAnswered(kAddresses, 0);
    auto keepLoaded = [&] {
        for (size_t i = 0; i < conns.size(); ++i) {
            RawConnection& c = *conns[i];
            if (c.socket().bytesAvailable() == 0 && !c.socket().waitForReadyRead(1)) continue;
            for (HttpResult r = c.readReply(1); r.status != 0; r = c.readReply(1)) {
                firstAnswered[int(i) / kConnections] = 1;
                c.write(costlyRead(c, ++sent));
            }
        }
    };
    // Every address has had an answer: they have all used the places by now.
    QDeadlineTimer deadline(timeBound(120000));
    while (firstAnswered.count(1) < kAddresses && !deadline.hasExpired()) keepLoaded();
    ASSERT_EQ(firstAnswered.count(1), kAddresses) << "the pattern reads were not answered";

    // The searches run on a thread of their own (their sockets with them) while this one keeps
    // the load standing.
    const QHostAddress searcher = privateLoopback();
    std::atomic<bool> searched{false};
    QList<std::pair<int, qint64>> searches;
    std::thread search([&] {
        for (int i = 0; i < 3; ++i) searches.append(stationSearch(*env_, searcher));
        searched = true;
    });
    while (!searched) keepLoaded();
    search.join();
    for (const auto& [status, ms] : searches) {
        std::printf("station search under %d addresses' pattern reads: %d in %lld ms (%lld ms without them)\n", kAddresses,
                    status, ms, unloaded);
        EXPECT_EQ(status, 200);
        EXPECT_LT(ms, notQueuedBound(unloaded)) << "the station search waited behind " << kAddresses
                                                << " addresses' pattern reads (" << unloaded << " ms without them)";
    }
}

// A user keeps one picture, at the name the application uses: a new one under another
// extension replaces it, and nothing else is stored in the bucket.
TEST_F(HardeningTest, AvatarsKeepOnePicturePerUser) {
    const Session s = signIn(QStringLiteral("hard-one-avatar"));
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');
    const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(64, 'j');
    struct Case {
        const char* name;
        QString objectName;
        QByteArray body;
        int status;
    };
    const QString id = s.userId;
    const QList<Case> cases = {
        {"the application's name", id + QStringLiteral("/avatar.png"), png, 200},
        {"another extension", id + QStringLiteral("/avatar.jpg"), jpeg, 200},
        {"another name", id + QStringLiteral("/photo.png"), png, 400},
        {"a deeper folder", id + QStringLiteral("/more/avatar.png"), png, 400},
        {"a long extension", id + QStringLiteral("/avatar.pngpng"), png, 400},
        {"a second dot", id + QStringLiteral("/avatar.png.png"), png, 400},
    };
    for (const Case& c : cases) {
        const HttpResult r = client_->request("POST", QStringLiteral("/storage/v1/object/avatars/") + c.objectName, c.body,
                                              s.accessToken, {{"Content-Type", "application/octet-stream"}, {"x-upsert", "true"}});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body.constData();
    }
    auto publicStatus = [this](const QString& name) {
        const HttpResult r = client_->request("GET", QStringLiteral("/storage/v1/object/public/avatars/") + name, {}, {}, {}, false);
        return r.status == 200 ? 200 : r.object().value(QLatin1String("statusCode")).toString().toInt();
    };
    EXPECT_EQ(publicStatus(id + QStringLiteral("/avatar.jpg")), 200);
    EXPECT_EQ(publicStatus(id + QStringLiteral("/avatar.png")), 404) << "the replaced picture is still stored";
    // Uploading the same name again keeps one.
    EXPECT_EQ(client_->request("POST", QStringLiteral("/storage/v1/object/avatars/%1/avatar.jpg").arg(id), jpeg, s.accessToken,
                               {{"Content-Type", "image/jpeg"}, {"x-upsert", "true"}})
                  .status,
              200);
    EXPECT_EQ(publicStatus(id + QStringLiteral("/avatar.jpg")), 200);

    // Pictures under twelve extensions uploaded at once: one is left.
    constexpr int kParallel = 12;
    std::vector<std::unique_ptr<RawConnection>> conns;
    const QHostAddress source = privateLoopback();
    for (int i = 0; i < kParallel; ++i) {
        conns.push_back(std::make_unique<RawConnection>(*env_, source));
        ASSERT_TRUE(conns.back()->connected());
    }
    auto extension = [](int i) { return QStringLiteral("e%1").arg(i); };
    for (int i = 0; i < kParallel; ++i) {
        RawConnection& c = *conns[size_t(i)];
        QByteArray request = RawConnection::requestBytes(
            "POST", QStringLiteral("/storage/v1/object/avatars/%1/avatar.%2").arg(id, extension(i)).toUtf8(), c.host(), env_->anonKey,
            s.accessToken, png, "image/png");
        request.replace("\r\n\r\n", "\r\nx-upsert: true\r\n\r\n");
        c.write(request);
    }
    for (auto& c : conns) EXPECT_EQ(c->readReply(20000).status, 200);
    int kept = 0;
    for (int i = 0; i < kParallel; ++i) kept += publicStatus(id + QStringLiteral("/avatar.") + extension(i)) == 200 ? 1 : 0;
    EXPECT_EQ(kept, 1) << "parallel uploads under different extensions kept " << kept << " pictures";
}

// ---------------------------------------------------------------------------------------------
// Hostile clients, then a bystander. Each case loads the gateway as one kind of hostile client
// does (from addresses of its own), and while that load stands a bystander from yet other
// addresses joins a room, runs the application's station search and a plain read, and hears a
// live message: each within the case's bound, with the gateway's resident memory grown by at
// most the case's budget. Each case then checks what the hostile client itself got.

// A room of this table's own, where the hostile readers' flood of large messages goes.
const QString kSinkRoom = QStringLiteral("5e0ad000-0000-4000-8000-000000000002");

bool subscribedFrame(const QJsonObject& f) {
    return f.value(QLatin1String("event")).toString() == QLatin1String("system") &&
           f.value(QLatin1String("payload")).toObject().value(QLatin1String("message")).toString() ==
               QLatin1String("Subscribed to PostgreSQL");
}

// Waits on raw sockets (their frames go to onFrame) until done() or the time is up.
void pollFrames(std::vector<std::unique_ptr<RawRealtime>>& sockets, const std::function<void(const QJsonObject&)>& onFrame,
                const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        for (auto& socket : sockets) {
            socket->socket().waitForReadyRead(2);
            for (const QJsonObject& f : socket->drain()) onFrame(f);
        }
    }
}

struct BystanderOutcome {
    bool subscribed = false;
    qint64 joinMs = 0;
    int search = 0;
    qint64 searchMs = 0;
    int read = 0;
    qint64 readMs = 0;
    bool heard = false;
    qint64 heardMs = 0;
};

// The bystander: joins the room from an address of its own, searches stations as the
// application does and reads a table from two more, then hears a message said in the room.
BystanderOutcome bystand(const BackendEnv& env, DbConnection& admin, const QByteArray& authorId, int timeoutMs) {
    BystanderOutcome o;
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<RawRealtime>> listener;
    listener.push_back(std::make_unique<RawRealtime>(env, privateLoopback()));
    if (!listener.back()->accepted(timeoutMs)) return o;
    listener.back()->join(QStringLiteral("realtime:chat:") + kRoomMoscow, QStringLiteral("1"), QStringLiteral("room_id=eq.") + kRoomMoscow);
    pollFrames(listener, [&o](const QJsonObject& f) { o.subscribed = o.subscribed || subscribedFrame(f); },
               [&o] { return o.subscribed; }, timeoutMs);
    o.joinMs = t.elapsed();

    t.restart();
    RawConnection searcher(env, privateLoopback());
    searcher.write(RawConnection::requestBytes("GET", stationSearchTarget(), searcher.host(), env.anonKey, {}, {}));
    o.search = searcher.readReply(timeoutMs).status;
    o.searchMs = t.elapsed();

    const auto [status, ms] = plainRead(env);
    o.read = status;
    o.readMs = ms;

    const QString text = QStringLiteral("прохожий %1").arg(QRandomGenerator::global()->generate(), 0, 16);
    t.restart();
    admin.exec("INSERT INTO public.chat_messages (room_id, user_id, content) VALUES ($1, $2, $3)",
               {kRoomMoscow.toUtf8(), authorId, text.toUtf8()});
    pollFrames(listener, [&o, &text](const QJsonObject& f) {
                   o.heard = o.heard || (f.value(QLatin1String("event")).toString() == QLatin1String("postgres_changes") &&
                                         f.value(QLatin1String("payload")).toObject().value(QLatin1String("data")).toObject()
                                                 .value(QLatin1String("record")).toObject().value(QLatin1String("content"))
                                                 .toString() == text);
               },
               [&o] { return o.heard; }, timeoutMs);
    o.heardMs = t.elapsed();
    return o;
}

// How many of the connections the server has closed, waiting up to timeoutMs for `enough` of
// them (all, by default).
int closedCount(std::vector<std::unique_ptr<RawConnection>>& conns, int timeoutMs, int enough = -1) {
    if (enough < 0) enough = int(conns.size());
    QDeadlineTimer deadline(timeoutMs);
    int closed = 0;
    for (;;) {
        closed = 0;
        for (auto& c : conns) {
            if (c->socket().state() == QAbstractSocket::ConnectedState) c->socket().waitForReadyRead(1);
            closed += c->socket().state() != QAbstractSocket::ConnectedState ? 1 : 0;
        }
        if (closed >= enough || deadline.hasExpired()) return closed;
    }
}

class HostileThenBystanderTest : public HardeningTest {
protected:
    void SetUp() override {
        HardeningTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (env_->pgHost.isEmpty()) GTEST_SKIP() << "backend.env names no database";
        ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config_));
        QByteArray info = env_->gatewayConnInfo();
        admin_ = std::make_unique<DbConnection>(info.replace("user=korvanta_gateway", "user=postgres"));
        admin_->exec("INSERT INTO public.chat_rooms (id, name, room_type) VALUES ($1, 'Сток', 'local') ON CONFLICT (id) DO NOTHING",
                     {kSinkRoom.toUtf8()});
        author_ = admin_->exec("SELECT id FROM public.users ORDER BY created_at LIMIT 1").value(0, 0);
        ASSERT_FALSE(author_.isEmpty());
    }

    QByteArray userToken(const QString& userId) const {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        return Jwt::sign({{QStringLiteral("sub"), userId},
                          {QStringLiteral("role"), QStringLiteral("authenticated")},
                          {QStringLiteral("aud"), QStringLiteral("authenticated")},
                          {QStringLiteral("session_id"), newUuid()},
                          {QStringLiteral("iat"), double(now)},
                          {QStringLiteral("exp"), double(now + 3600)}},
                         env_->jwtSecret);
    }

    GatewayConfig config_;
    std::unique_ptr<DbConnection> admin_;
    QByteArray author_;
};

TEST_F(HostileThenBystanderTest, EachHostileClientLeavesTheBystanderServed) {
    constexpr qint64 kMiB = 1024 * 1024;
    // The test command pairs each build of the tests with the same build of the gateway. An
    // AddressSanitizer build keeps up to 256 MiB of freed memory before it reuses any, so there
    // the gateway's size also counts what the hostile load made and let go.
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 kFreedKept = 256 * kMiB;
#else
    constexpr qint64 kFreedKept = 0;
#endif
    const BackendEnv env = *env_;
    struct Case {
        const char* name;
        // The bystander's bounds: joining and searching, a plain read, hearing the message.
        qint64 searchBoundMs;
        qint64 readBoundMs;
        qint64 liveBoundMs;
        // What the gateway may grow by while the hostile client and the bystander are served
        // (more in an AddressSanitizer build: see kFreedKept).
        qint64 memoryBudget;
        // Starts the hostile load; answers the check of what the hostile client got (run after
        // the bystander, while the load still stands).
        std::function<std::function<void()>()> attack;
    };
    const QList<Case> cases = {
        {"live readers that never read, beating their hearts", 5000, 1000, 5000, 128 * kMiB,
         [&]() -> std::function<void()> {
             auto sockets = std::make_shared<std::vector<std::unique_ptr<RawRealtime>>>();
             const QHostAddress source = privateLoopback();
             for (int i = 0; i < 2; ++i) {
                 // What the kernel and Qt take for the client stays small: the rest stays with the gateway.
                 sockets->push_back(std::make_unique<RawRealtime>(env, source, 4096));
                 EXPECT_TRUE(sockets->back()->accepted(5000));
                 for (int c = 0; c < 20; ++c) {
                     sockets->back()->join(QStringLiteral("realtime:sink:%1").arg(c), QString::number(c + 1),
                                           QStringLiteral("room_id=eq.") + kSinkRoom);
                 }
             }
             int subscribed = 0;
             pollFrames(*sockets, [&subscribed](const QJsonObject& f) { subscribed += subscribedFrame(f) ? 1 : 0; },
                        [&subscribed] { return subscribed == 40; }, 10000);
             EXPECT_EQ(subscribed, 40);
             // 300 messages of 2,000 characters: 20 frames of about 4 KiB each per socket.
             admin_->exec("INSERT INTO public.chat_messages (room_id, user_id, content) "
                          "SELECT $1, $2, repeat('ж', 1990) || g FROM generate_series(1, 300) AS g",
                          {kSinkRoom.toUtf8(), author_});
             for (auto& socket : *sockets) {
                 socket->sendText(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"hb"})");
             }
             return [sockets] {
                 // Read now: a socket the gateway cut off shows it at once; one it kept is still open
                 // when all it held has been read.
                 int closed = 0;
                 for (auto& socket : *sockets) closed += socket->closedByServer(int(timeBound(5000))) ? 1 : 0;
                 EXPECT_EQ(closed, int(sockets->size())) << "sockets that read nothing were kept open by their heartbeats";
             };
         }},
        {"one anonymous address with many sockets, and many accounts, at their caps", 5000, 1000, 1000, 128 * kMiB,
         [&]() -> std::function<void()> {
             // One address: 20 sockets of 20 channels each.
             auto crowd = std::make_shared<std::vector<std::unique_ptr<RawRealtime>>>();
             const QHostAddress source = privateLoopback();
             for (int i = 0; i < 20; ++i) {
                 crowd->push_back(std::make_unique<RawRealtime>(env, source));
                 EXPECT_TRUE(crowd->back()->accepted(5000));
                 for (int c = 0; c < 20; ++c) {
                     crowd->back()->join(QStringLiteral("realtime:crowd:%1").arg(c), QString::number(c + 1),
                                         QStringLiteral("room_id=eq.") + kSinkRoom);
                 }
             }
             // Twenty accounts, each at its cap of channels with the longest filters allowed, each
             // from an address of its own.
             auto accounts = std::make_shared<std::vector<std::unique_ptr<RawRealtime>>>();
             for (int a = 0; a < 20; ++a) {
                 accounts->push_back(std::make_unique<RawRealtime>(env, privateLoopback()));
                 EXPECT_TRUE(accounts->back()->accepted(5000));
                 const QByteArray token = userToken(newUuid());
                 for (int c = 0; c < config_.realtimeChannelsPerUser; ++c) {
                     accounts->back()->joinWith(QStringLiteral("realtime:account:%1").arg(c), QString::number(c + 1),
                                                joinPayload({chatChange(QStringLiteral("user_id=in.") + uuidList(100)),
                                                             chatChange(QStringLiteral("reply_to_id=in.") + uuidList(100))},
                                                            token));
                 }
             }
             // Each channel's answer counts once: its system message, or the reply refusing it. A
             // full table gives a newcomer's join the place of a channel of whoever holds the most,
             // which is told with a system error: the count of channels subscribed goes down again.
             auto crowdSubscribed = std::make_shared<int>(0);
             auto accountSubscribed = std::make_shared<int>(0);
             auto crowdAnswers = std::make_shared<int>(0);
             auto accountAnswers = std::make_shared<int>(0);
             auto count = [](std::shared_ptr<int> answers, std::shared_ptr<int> subscribed) {
                 return [answers, subscribed](const QJsonObject& f) {
                     const QString event = f.value(QLatin1String("event")).toString();
                     const QJsonObject payload = f.value(QLatin1String("payload")).toObject();
                     const QString status = payload.value(QLatin1String("status")).toString();
                     const bool ok = status == QLatin1String("ok");
                     if (event == QLatin1String("system")) {
                         *answers += ok ? 1 : 0;
                         *subscribed += ok ? 1 : -1;
                     } else if (event == QLatin1String("phx_reply") && !ok) {
                         ++*answers;
                     } else if (event == QLatin1String("phx_reply") &&
                                payload.value(QLatin1String("response")).toObject().value(QLatin1String("postgres_changes")).toArray().isEmpty()) {
                         // A subscription refused: its system error follows.
                         ++*answers;
                         ++*subscribed;
                     }
                 };
             };
             pollFrames(*crowd, count(crowdAnswers, crowdSubscribed), [crowdAnswers] { return *crowdAnswers == 400; }, 20000);
             const auto countAccounts = count(accountAnswers, accountSubscribed);
             pollFrames(*accounts, countAccounts,
                        [&] { return *accountAnswers == 20 * config_.realtimeChannelsPerUser; }, 60000);
             const int cap = config_.realtimeChannelsPerUser;
             const int budget = config_.realtimeSubscriptions.perTable;
             return [crowd, accounts, crowdSubscribed, accountSubscribed, countAccounts, cap, budget] {
                 EXPECT_LE(*crowdSubscribed, cap) << "one anonymous address held more channels than one caller may";
                 // Channels whose places went to later joins were told before a heartbeat sent now
                 // is answered.
                 for (auto& a : *accounts) a->sendText(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"last"})");
                 int beats = 0;
                 pollFrames(*accounts, [&beats, &countAccounts](const QJsonObject& f) {
                     if (f.value(QLatin1String("topic")).toString() == QLatin1String("phoenix")) {
                         ++beats;
                     } else {
                         countAccounts(f);
                     }
                 }, [&] { return beats == int(accounts->size()); }, int(timeBound(10000)));
                 EXPECT_EQ(beats, int(accounts->size()));
                 EXPECT_LE(*accountSubscribed * 202, budget) << "the accounts' subscriptions went past the table's budget";
             };
         }},
        {"connections that never send a byte", 5000, 1000, 5000, 128 * kMiB,
         [&]() -> std::function<void()> {
             auto silent = std::make_shared<std::vector<std::unique_ptr<RawConnection>>>();
             const QHostAddress source = privateLoopback();
             const int tried = config_.connectionsPerClient + 44;
             for (int i = 0; i < tried; ++i) silent->push_back(std::make_unique<RawConnection>(env, source));
             QElapsedTimer since;
             since.start();
             const int closedAtOnce = closedCount(*silent, 1000);
             EXPECT_GE(closedAtOnce, tried - config_.connectionsPerClient) << "one address held more connections than its share";
             return [silent, since] {
                 // A first head is due 10 s after the accept.
                 const int closed = closedCount(*silent, int(qMax<qint64>(0, 15000 - since.elapsed())));
                 EXPECT_EQ(closed, int(silent->size())) << "silent connections outlived the head deadline";
             };
         }},
        {"uploads cut one byte short", 5000, 1000, 5000, 192 * kMiB,
         [&]() -> std::function<void()> {
             const Session s = signIn(QStringLiteral("hard-hostile-bodies"));
             const QHostAddress source = privateLoopback();
             const QByteArray target = "/storage/v1/object/avatars/" + s.userId.toUtf8() + "/avatar.png";
             const qint64 size = config_.storageBodyLimitBytes;
             // Anonymous uploads are refused from their heads, before a byte of their body.
             auto anonymous = std::make_shared<std::vector<std::unique_ptr<RawConnection>>>();
             int refusedFromHead = 0;
             for (int i = 0; i < 10; ++i) {
                 anonymous->push_back(std::make_unique<RawConnection>(env, source));
                 QByteArray head = RawConnection::requestBytes("POST", target, anonymous->back()->host(), env.anonKey, {}, {},
                                                               "image/png");
                 head.replace("Content-Length: 0", "Content-Length: " + QByteArray::number(size));
                 anonymous->back()->write(head);
                 const int status = anonymous->back()->readReply(3000).status;
                 refusedFromHead += status == 400 ? 1 : 0;
             }
             EXPECT_EQ(refusedFromHead, 10) << "anonymous uploads were not answered from their heads";
             // Signed-in uploads, each a byte short of its length: one address holds a bounded part.
             auto uploads = std::make_shared<std::vector<std::unique_ptr<RawConnection>>>();
             const QByteArray body(size - 1, 'u');
             for (int i = 0; i < 24; ++i) {
                 uploads->push_back(std::make_unique<RawConnection>(env, source));
                 QByteArray head = RawConnection::requestBytes("POST", target, uploads->back()->host(), env.anonKey,
                                                               s.accessToken, {}, "image/png");
                 head.replace("Content-Length: 0", "Content-Length: " + QByteArray::number(size));
                 uploads->back()->write(head + body);
             }
             for (auto& u : *uploads) u->socket().waitForBytesWritten(200);
             return [uploads] {
                 int tooMany = 0;
                 for (auto& u : *uploads) tooMany += u->readReply(100).status == 429 ? 1 : 0;
                 EXPECT_GT(tooMany, 0) << "one address held every body it started";
             };
         }},
        // The downloads ask for 512 MiB; each costs the gateway a piece of the object at a time.
        {"downloads pipelined on many connections and never read", 5000, 1000, 5000, 64 * kMiB,
         [&]() -> std::function<void()> {
             const Session s = signIn(QStringLiteral("hard-hostile-downloads"));
             const QHostAddress source = privateLoopback();
             const QByteArray target = "/storage/v1/object/avatars/" + s.userId.toUtf8() + "/avatar.png";
             // Downloads pipelined on many connections and never read.
             const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(4 * kMiB - 8, 'p');
             const HttpResult stored = client_->request("POST", QString::fromUtf8(target), picture, s.accessToken,
                                                        {{"Content-Type", "image/png"}, {"x-upsert", "true"}});
             EXPECT_EQ(stored.status, 200) << stored.body.left(200).constData();
             auto downloads = std::make_shared<std::vector<std::unique_ptr<RawConnection>>>();
             const QByteArray publicTarget = "/storage/v1/object/public/avatars/" + s.userId.toUtf8() + "/avatar.png";
             for (int i = 0; i < 16; ++i) {
                 downloads->push_back(std::make_unique<RawConnection>(env, source, 4096));
                 QByteArray requests;
                 for (int r = 0; r < 8; ++r) requests += RawConnection::requestBytes("GET", publicTarget, downloads->back()->host(), env.anonKey, {}, {});
                 downloads->back()->write(requests);
             }
             return [downloads] {
                 // What was not read was held back, not piled up: so nothing was cut off as
                 // holding more than its address's share.
                 EXPECT_EQ(closedCount(*downloads, 0), 0) << "downloads holding little of the gateway were cut off";
             };
         }},
        {"slow pattern reads from many addresses", 20000, 1000, 5000, 128 * kMiB,
         [&]() -> std::function<void()> {
             auto conns = std::make_shared<std::vector<std::unique_ptr<RawConnection>>>();
             for (int a = 0; a < 30; ++a) {
                 const QHostAddress source = privateLoopback();
                 for (int c = 0; c < 3; ++c) {
                     conns->push_back(std::make_unique<RawConnection>(env, source));
                     QByteArray requests;
                     for (int r = 0; r < 4; ++r) {
                         const QString pattern = QStringLiteral("((.{1,20}){1,20}){1,%1}x").arg(20 - (c * 4 + r) % 4);
                         requests += RawConnection::requestBytes(
                             "GET", "/rest/v1/stations?select=id&source_meta=imatch." + QUrl::toPercentEncoding(pattern) + "&limit=1000",
                             conns->back()->host(), env.anonKey, {}, {});
                     }
                     conns->back()->write(requests);
                 }
             }
             return [conns] {
                 int tooMany = 0;
                 QMap<int, int> statuses;
                 for (auto& c : *conns) {
                     const HttpResult r = c->readReply(50);
                     tooMany += r.status == 429 ? 1 : 0;
                     ++statuses[r.status];
                 }
                 for (auto it = statuses.cbegin(); it != statuses.cend(); ++it) std::printf("  status %d: %d\n", it.key(), it.value());
                 EXPECT_GT(tooMany, 0) << "callers past their share of waiting places were not refused";
             };
         }},
    };
    // The bystander before any hostile load: each case's bounds are its own, or several times
    // these where a busy machine takes longer (see notQueuedBound).
    const BystanderOutcome calm = bystand(*env_, *admin_, author_, int(timeBound(30000)));
    ASSERT_TRUE(calm.subscribed && calm.heard) << "the bystander was not served without any hostile load";
    std::printf("bystander without hostile load: join %lld ms, search %lld ms, read %lld ms, message in %lld ms\n", calm.joinMs,
                calm.searchMs, calm.readMs, calm.heardMs);
    const auto bound = [](qint64 caseBoundMs, qint64 calmMs) { return std::max(timeBound(caseBoundMs), notQueuedBound(calmMs)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = gatewayMemory(*env_);
        QElapsedTimer attackTime;
        attackTime.start();
        const std::function<void()> hostileOutcome = c.attack();
        const qint64 attackMs = attackTime.elapsed();
        const BystanderOutcome b = bystand(*env_, *admin_, author_, int(timeBound(30000)));
        const qint64 after = gatewayMemory(*env_);
        std::printf("hostile case \"%s\": attack %lld ms; bystander join %lld ms, search %d in %lld ms, read %d in %lld ms, "
                    "message %s in %lld ms; gateway grew %lld MiB\n",
                    c.name, attackMs, b.joinMs, b.search, b.searchMs, b.read, b.readMs, b.heard ? "heard" : "missed",
                    b.heardMs, (after - before) / kMiB);
        EXPECT_TRUE(b.subscribed);
        EXPECT_LT(b.joinMs, bound(c.searchBoundMs, calm.joinMs)) << "the bystander's join";
        EXPECT_EQ(b.search, 200) << "the bystander's station search";
        EXPECT_LT(b.searchMs, bound(c.searchBoundMs, calm.searchMs)) << "the bystander's station search";
        EXPECT_EQ(b.read, 200) << "the bystander's read";
        EXPECT_LT(b.readMs, bound(c.readBoundMs, calm.readMs)) << "the bystander's read";
        EXPECT_TRUE(b.heard) << "the bystander's live message";
        EXPECT_LT(b.heardMs, bound(c.liveBoundMs, calm.heardMs)) << "the bystander's live message";
        if (before > 0 && after > 0) {
            EXPECT_LT(after - before, c.memoryBudget + kFreedKept) << "the gateway's growth";
        }
        hostileOutcome();
    }
}

}  // namespace
