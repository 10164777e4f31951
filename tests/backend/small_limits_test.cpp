// The rows a signed-in user may write in a minute, on the wire: a write of more rows than a
// minute's is refused whole, what a user's procedures insert counts like what the user inserts,
// and the application's own actions stay far below the rate. Also the ETag of stored objects,
// another for every version stored.
#include "tests/support/backend_required.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "backend/gateway/caller.h"
#include "backend/gateway/db_connection.h"
#include "backend/gateway/gateway_config.h"
#include "backend/gateway/jwt.h"
#include "tests/backend/backend_client.h"
#include "tests/backend/backend_test.h"
#include "tests/backend/raw_clients.h"

using korvanta::gateway::Caller;
using korvanta::gateway::DbConnection;
using korvanta::gateway::GatewayConfig;
using korvanta::gateway::Jwt;
using korvanta::testing::HttpResult;
using korvanta::testing::RawConnection;
using korvanta::testing::Session;
using korvanta::testing::privateLoopback;
using korvanta::testing::loadGatewayConfig;

namespace {

const QString kRoomMoscow = QStringLiteral("c1000000-0000-4000-8000-000000000004");
// The rows the session has inserted and not yet reported to the statistics: within one
// transaction, what a statement inserted is the difference before and after it.
const QByteArray kRowsInserted = "SELECT coalesce(sum(n_tup_ins), 0) FROM pg_catalog.pg_stat_xact_user_tables";

class SmallLimitsTest : public korvanta::testing::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config_));
        perMinute_ = config_.rowsPerUserPerMinute;
    }

    static QJsonArray notes(const Session& s, int n) {
        QJsonArray rows;
        for (int i = 0; i < n; ++i) {
            rows.append(QJsonObject{{QStringLiteral("user_id"), s.userId},
                                    {QStringLiteral("type"), QStringLiteral("system")},
                                    {QStringLiteral("title"), QStringLiteral("t%1").arg(i)}});
        }
        return rows;
    }

    int notesOf(const Session& s) {
        const HttpResult r = client_->request("HEAD", QStringLiteral("/rest/v1/notifications?select=id&user_id=eq.%1").arg(s.userId), {},
                                              s.accessToken, {{"Prefer", "count=exact"}});
        return r.header("Content-Range").split('/').value(1).toInt();
    }

    // The stations a user's confirmations are stored for.
    QSet<QString> confirmedBy(const Session& s) {
        const HttpResult r = client_->get(
            QStringLiteral("/rest/v1/station_confirmations?select=station_id&user_id=eq.%1&limit=1000").arg(s.userId), s.accessToken);
        QSet<QString> ids;
        for (const QJsonValue& v : r.array()) ids.insert(v.toObject().value(QLatin1String("station_id")).toString());
        return ids;
    }

    // The rows refilled in a user's bucket over `ms`, rounded up.
    qint64 refilledIn(qint64 ms) const { return (ms * perMinute_ + 59999) / 60000; }

    GatewayConfig config_;
    int perMinute_ = 0;
};

// One signed-in user writing rows as fast as the machine takes them is stopped at the rows a user
// may write in a minute (a bulk insert counting each row), told when to try again; another user
// writes on.
TEST_F(SmallLimitsTest, RowsOfOneUserAreRateLimited) {
    const int perMinute = perMinute_;
    ASSERT_LE(perMinute, 20000) << "a minute's rows do not fit one request body";
    const Session writer = signIn(QStringLiteral("hard-rows-writer"));
    const Session other = signIn(QStringLiteral("hard-rows-other"));
    // A write the database refuses (a row of another user) takes nothing from the rate.
    EXPECT_EQ(client_->post(QStringLiteral("/rest/v1/notifications"), notes(other, perMinute), writer.accessToken).status, 403);
    // A minute's rows at once are taken; half a minute's more right after are refused.
    const HttpResult full = client_->post(QStringLiteral("/rest/v1/notifications"), notes(writer, perMinute), writer.accessToken);
    EXPECT_EQ(full.status, 201) << full.body.left(300).constData();
    const int more = std::max(2, perMinute / 2);
    const HttpResult refused = client_->post(QStringLiteral("/rest/v1/notifications"), notes(writer, more), writer.accessToken);
    EXPECT_EQ(refused.status, 429) << refused.body.left(300).constData();
    const int retryAfter = refused.header("Retry-After").toInt();
    EXPECT_GE(retryAfter, 1) << refused.header("Retry-After").constData();
    EXPECT_LE(retryAfter, 60);
    EXPECT_EQ(notesOf(writer), perMinute);
    // Another user is unaffected.
    EXPECT_EQ(client_->post(QStringLiteral("/rest/v1/notifications"), notes(other, more), other.accessToken).status, 201);
    EXPECT_EQ(notesOf(other), more);
}

// A write of more rows than a user may write in a minute is never taken, not even into a full
// bucket: it is refused whole (nothing stored) with a message that says why, takes nothing from
// the rate, and so a whole minute's rows go through right after.
TEST_F(SmallLimitsTest, AWriteOfMoreRowsThanAMinuteIsRefusedWhole) {
    const Session s = signIn(QStringLiteral("small-rows-bulk"));
    struct Case {
        const char* name;
        int rows;
        QByteArray prefer;
    };
    const QList<Case> cases = {
        {"one row more than a minute's", perMinute_ + 1, {}},
        {"eight minutes' rows", perMinute_ * 8, {}},
        {"an upsert of one row more", perMinute_ + 1, "resolution=merge-duplicates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = QJsonDocument(notes(s, c.rows)).toJson(QJsonDocument::Compact);
        ASSERT_LE(body.size(), config_.bodyLimitBytes) << "the rows do not fit one request body";
        QList<QPair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/json"}};
        if (!c.prefer.isEmpty()) headers.append({"Prefer", c.prefer});
        const HttpResult r = client_->request("POST", QStringLiteral("/rest/v1/notifications"), body, s.accessToken, headers);
        EXPECT_EQ(r.status, 413) << r.body.left(300).constData();
        EXPECT_EQ(r.object().value(QLatin1String("message")).toString().toStdString(),
                  QStringLiteral("A write of %1 rows is more than the %2 rows a user may write in a minute")
                      .arg(c.rows)
                      .arg(perMinute_)
                      .toStdString());
        EXPECT_EQ(notesOf(s), 0);
    }
    const HttpResult whole = client_->post(QStringLiteral("/rest/v1/notifications"), notes(s, perMinute_), s.accessToken);
    EXPECT_EQ(whole.status, 201) << whole.body.left(300).constData();
    EXPECT_EQ(notesOf(s), perMinute_);
}

// The rows a user's procedures insert count against the same rate as the rows the user inserts:
// once a bulk insert has taken the minute's rows, the calls that would insert more are refused
// (429, Retry-After), their work undone, and only as many go through as the minute has refilled
// meanwhile. The calls come at once over several connections, as fast as the gateway takes them.
TEST_F(SmallLimitsTest, RowsAProcedureInsertsCountTowardTheUsersRate) {
    constexpr int kConnections = 12, kCallsEach = 5;
    const Session s = signIn(QStringLiteral("small-rows-rpc"));
    const HttpResult stations =
        client_->get(QStringLiteral("/rest/v1/stations?select=id&order=id&limit=%1").arg(kConnections * kCallsEach), s.accessToken);
    ASSERT_EQ(stations.array().size(), kConnections * kCallsEach) << stations.body.left(300).constData();

    QElapsedTimer since;
    since.start();
    const HttpResult drain = client_->post(QStringLiteral("/rest/v1/notifications"), notes(s, perMinute_), s.accessToken);
    ASSERT_EQ(drain.status, 201) << drain.body.left(300).constData();

    const QHostAddress source = privateLoopback();
    std::vector<std::unique_ptr<RawConnection>> conns;
    QStringList stationOf;
    for (int c = 0; c < kConnections; ++c) {
        conns.push_back(std::make_unique<RawConnection>(*env_, source));
        ASSERT_TRUE(conns.back()->connected());
        QByteArray requests;
        for (int i = 0; i < kCallsEach; ++i) {
            const QString station = stations.array().at(c * kCallsEach + i).toObject().value(QLatin1String("id")).toString();
            stationOf.append(station);
            const QByteArray body =
                QJsonDocument(QJsonObject{{QStringLiteral("p_station_id"), station}}).toJson(QJsonDocument::Compact);
            requests += RawConnection::requestBytes("POST", "/rest/v1/rpc/confirm_station_status", conns.back()->host(),
                                                    env_->anonKey, s.accessToken, body);
        }
        conns.back()->write(requests);
    }
    QSet<QString> answered;
    int refused = 0;
    for (int c = 0; c < kConnections; ++c) {
        for (int i = 0; i < kCallsEach; ++i) {
            const HttpResult r = conns[size_t(c)]->readReply(60000);
            const QString& station = stationOf.at(c * kCallsEach + i);
            if (r.status == 200) {
                answered.insert(station);
                continue;
            }
            ASSERT_EQ(r.status, 429) << station.toStdString() << ": " << r.body.left(300).constData();
            ++refused;
            const int retryAfter = r.header("Retry-After").toInt();
            EXPECT_GE(retryAfter, 1) << r.header("Retry-After").constData();
            EXPECT_LE(retryAfter, 60);
            EXPECT_TRUE(r.object().value(QLatin1String("message")).toString().startsWith(
                QStringLiteral("Too many rows written by this user")))
                << r.body.constData();
        }
    }
    const qint64 elapsed = since.elapsed();
    EXPECT_GT(refused, 0) << "every call inserted a row past the user's rate";
    EXPECT_LE(qint64(answered.size()), refilledIn(elapsed) + 1)
        << answered.size() << " calls went through while the minute refilled " << refilledIn(elapsed) << " rows";
    // Exactly the calls answered 200 left a confirmation: the refused ones kept nothing.
    EXPECT_EQ(confirmedBy(s), answered);
}

// Rows inserted by others on the database connection a call runs on are never the caller's: a
// trusted writer's bulk inserts between a user's calls take nothing from the user's rate.
TEST_F(SmallLimitsTest, OnlyTheCallersOwnRowsAreCounted) {
    constexpr int kRounds = 10;
    const Session caller = signIn(QStringLiteral("small-rows-own"));
    const Session other = signIn(QStringLiteral("small-rows-others"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray service = Jwt::sign({{QStringLiteral("role"), QStringLiteral("service_role")},
                                          {QStringLiteral("iat"), double(now)},
                                          {QStringLiteral("exp"), double(now + 3600)}},
                                         env_->jwtSecret);
    const HttpResult stations =
        client_->get(QStringLiteral("/rest/v1/stations?select=id&order=id.desc&limit=%1").arg(kRounds), caller.accessToken);
    ASSERT_EQ(stations.array().size(), kRounds);
    for (int i = 0; i < kRounds; ++i) {
        SCOPED_TRACE(i);
        const HttpResult bulk = client_->post(QStringLiteral("/rest/v1/notifications"), notes(other, perMinute_ + 1), service);
        ASSERT_EQ(bulk.status, 201) << bulk.body.left(300).constData();
        const QString station = stations.array().at(i).toObject().value(QLatin1String("id")).toString();
        const HttpResult call = client_->post(QStringLiteral("/rest/v1/rpc/confirm_station_status"),
                                              QJsonObject{{QStringLiteral("p_station_id"), station}}, caller.accessToken);
        EXPECT_EQ(call.status, 200) << call.body.left(300).constData();
    }
    EXPECT_EQ(confirmedBy(caller).size(), kRounds);
}

// What each of the application's procedures inserts, read the way the gateway reads it (in the
// call's own transaction, as the user, before and after the call): a row or two per action, so a user confirming stations and
// chatting as people do stays far below a minute's rows.
TEST_F(SmallLimitsTest, TheApplicationsActionsInsertAFewRowsEach) {
    if (env_->pgHost.isEmpty()) GTEST_SKIP() << "backend.env names no database";
    const Session s = signIn(QStringLiteral("small-rows-actions"));
    const HttpResult station = client_->get(QStringLiteral("/rest/v1/stations?select=id&order=id.desc&limit=1"), s.accessToken);
    ASSERT_EQ(station.array().size(), 1);
    const QByteArray stationId = station.array().first().toObject().value(QLatin1String("id")).toString().toUtf8();
    Caller caller;
    caller.role = QStringLiteral("authenticated");
    caller.userId = s.userId;
    caller.claimsJson = QJsonDocument(QJsonObject{{QStringLiteral("sub"), s.userId}, {QStringLiteral("role"), caller.role}})
                            .toJson(QJsonDocument::Compact);
    DbConnection conn(env_->gatewayConnInfo());
    struct Case {
        const char* name;
        QByteArray sql;
        QList<QByteArray> params;
        qint64 most;
    };
    const QList<Case> cases = {
        {"confirming a station", "SELECT public.confirm_station_status($1)", {stationId}, 1},
        {"sending a first message to a room", "SELECT public.bot_send_message_guarded($1, $2)",
         {kRoomMoscow.toUtf8(), QByteArrayLiteral("Заправился, всё в порядке")}, 2},
        {"reading a room", "SELECT public.bot_mark_room_read($1)", {kRoomMoscow.toUtf8()}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.begin();
        conn.actAs(caller);
        korvanta::gateway::DbParams params;
        for (const QByteArray& p : c.params) params.append(p);
        const qint64 before = conn.exec(kRowsInserted).value(0, 0).toLongLong();
        ASSERT_NO_THROW(conn.exec(c.sql, params));
        const qint64 inserted = conn.exec(kRowsInserted).value(0, 0).toLongLong() - before;
        conn.rollbackQuietly();
        EXPECT_GE(inserted, 1) << "nothing counted: the count does not see the procedure's rows";
        EXPECT_LE(inserted, c.most);
    }
}

// Every version of an object stored gets an ETag of its own, also versions stored within the same
// second and a version with the same bytes as the one before; GET and HEAD answer the same one,
// and it carries the SHA-256 of the bytes.
TEST_F(SmallLimitsTest, EveryStoredVersionHasAnETagOfItsOwn) {
    const Session s = signIn(QStringLiteral("small-etag"));
    const QString path = QStringLiteral("avatars/%1/avatar.png").arg(s.userId);
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8);
    const QList<QByteArray> versions = {png + QByteArray(64, 'a'), png + QByteArray(64, 'b'), png + QByteArray(64, 'b'),
                                        png + QByteArray(65, 'b')};
    QSet<QByteArray> seen;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        SCOPED_TRACE(i);
        const HttpResult up = client_->request("POST", QStringLiteral("/storage/v1/object/") + path, versions[i], s.accessToken,
                                               {{"Content-Type", "image/png"}, {"x-upsert", "true"}});
        ASSERT_EQ(up.status, 200) << up.body.constData();
        const HttpResult get =
            client_->request("GET", QStringLiteral("/storage/v1/object/public/") + path, {}, {}, {}, false);
        const HttpResult head =
            client_->request("HEAD", QStringLiteral("/storage/v1/object/public/") + path, {}, {}, {}, false);
        ASSERT_EQ(get.status, 200);
        ASSERT_EQ(head.status, 200);
        EXPECT_EQ(get.body, versions[i]);
        const QByteArray etag = get.header("ETag");
        EXPECT_EQ(head.header("ETag"), etag);
        const QByteArray digest = QCryptographicHash::hash(versions[i], QCryptographicHash::Sha256).toHex();
        EXPECT_TRUE(etag.startsWith('"' + digest + '-')) << etag.constData();
        EXPECT_FALSE(seen.contains(etag)) << "a version shares its ETag with an earlier one: " << etag.constData();
        seen.insert(etag);
    }
}

}  // namespace
