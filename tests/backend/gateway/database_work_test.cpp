// The database work of a request, on the wire: a statement that fails, one that runs out of time
// and one whose client goes away must each end cleanly, answer (or not) only its own request and
// leave the pooled connection fit for the next one. The slow statements here wait for a table
// lock the test holds (on a table no other test reads).
#include "tests/support/backend_required.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include "backend/gateway/db_connection.h"
#include "backend/gateway/jwt.h"
#include "tests/backend/backend_client.h"
#include "tests/backend/backend_test.h"
#include "tests/backend/raw_clients.h"

using korvanta::gateway::DbConnection;
using korvanta::gateway::Jwt;
using korvanta::testing::BackendTest;
using korvanta::testing::HttpResult;
using korvanta::testing::privateLoopback;
using korvanta::testing::RawConnection;
using korvanta::testing::timeBound;

namespace {

const QByteArray kLockedTable = "public.fuel_hero_materials";
// The statement time-outs of the backend's configuration (backend/config/backend.env): a table
// read's, and that of the connection (the longest any statement runs, a trusted caller's too).
// The faults here end a statement at the connection's time-out instead of its own (or of its
// client's going away), so the bounds lie halfway between the two: a busy machine stays below,
// the fault lies well above.
constexpr qint64 kReadTimeoutMs = 2000;
constexpr qint64 kConnectionTimeoutMs = 10000;
constexpr qint64 kHalfwayMs = (kReadTimeoutMs + kConnectionTimeoutMs) / 2;

class DatabaseWorkTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped()) return;
        connInfo_ = env_->gatewayConnInfo();
        if (connInfo_.isEmpty()) GTEST_SKIP() << "backend.env names no database";
    }

    // Holds the table's strongest lock in a transaction of its own until unlock(): every read
    // of it waits.
    void lock() {
        locker_ = std::make_unique<DbConnection>(connInfo_);
        locker_->begin();
        locker_->exec("SELECT set_config('role', 'service_role', true)");
        locker_->exec("LOCK TABLE " + kLockedTable + " IN ACCESS EXCLUSIVE MODE");
    }
    void unlock() {
        if (locker_) locker_->rollbackQuietly();
        locker_.reset();
    }
    void TearDown() override { unlock(); }

    // Statements of the gateway's sessions waiting for the locked table (no other test reads it).
    int waitingReads() {
        DbConnection observer(connInfo_);
        return int(observer
                       .exec("SELECT count(*) FROM pg_stat_activity a WHERE a.state = 'active' AND a.pid <> pg_backend_pid() "
                             "AND strpos(a.query, 'fuel_hero_materials') > 0 "
                             "AND EXISTS (SELECT 1 FROM pg_locks l WHERE l.pid = a.pid AND NOT l.granted)")
                       .value(0, 0)
                       .toLongLong());
    }

    bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (done()) return true;
            QThread::msleep(20);
        }
        return done();
    }

    QByteArray serviceToken() const {
        return Jwt::sign(QJsonObject{{QStringLiteral("role"), QStringLiteral("service_role")},
                                     {QStringLiteral("exp"), double(QDateTime::currentSecsSinceEpoch() + 600)}},
                         env_->jwtSecret);
    }

    QByteArray connInfo_;
    std::unique_ptr<DbConnection> locker_;
};

// Statements the database refuses come back as their errors, again and again on one keep-alive
// connection (more of them than the pool has connections), and a good read follows on it.
TEST_F(DatabaseWorkTest, FailedStatementsAnswerTheirErrorAndLeaveTheConnectionsFit) {
    RawConnection conn(*env_, privateLoopback());
    ASSERT_TRUE(conn.connected());
    struct Case {
        const char* name;
        QByteArray method;
        QByteArray target;
        int status;
        QString code;
    };
    const QList<Case> cases = {
        {"a value the column type refuses", "GET", "/rest/v1/stations?select=id&id=eq.not-a-uuid", 400,
         QStringLiteral("22P02")},
        {"a procedure refusing an anonymous caller", "GET",
         "/rest/v1/rpc/bot_mark_room_read?p_room_id=00000000-0000-0000-0000-000000000000", 401,
         QStringLiteral("42501")},
    };
    for (int round = 0; round < 24; ++round) {
        const Case& c = cases[round % cases.size()];
        conn.write(RawConnection::requestBytes(c.method, c.target, conn.host(), env_->anonKey, {}, {}));
        const HttpResult r = conn.readReply(10000);
        ASSERT_NE(r.status, 0) << c.name << ": no answer";
        EXPECT_EQ(r.status, c.status) << c.name << ' ' << r.body.constData();
        EXPECT_EQ(r.object().value(QLatin1String("code")).toString(), c.code) << c.name;
    }
    conn.write(RawConnection::requestBytes("GET", "/rest/v1/stations?select=id&limit=3", conn.host(), env_->anonKey, {}, {}));
    const HttpResult good = conn.readReply(10000);
    EXPECT_EQ(good.status, 200) << good.body.constData();
    EXPECT_EQ(good.array().size(), 3);
}

// A read that outlasts its statement time-out is answered 504, within the time-out and not the
// gateway's last-resort deadline, and the next read on the same connection is answered.
TEST_F(DatabaseWorkTest, ATimedOutReadIsAnswered504AndTheNextReadWorks) {
    lock();
    RawConnection conn(*env_, privateLoopback());
    ASSERT_TRUE(conn.connected());
    QElapsedTimer t;
    t.start();
    conn.write(RawConnection::requestBytes("GET", "/rest/v1/fuel_hero_materials?select=id", conn.host(), env_->anonKey, {}, {}));
    const HttpResult slow = conn.readReply(20000);
    EXPECT_EQ(slow.status, 504) << slow.body.constData();
    EXPECT_EQ(slow.object().value(QLatin1String("code")).toString(), QStringLiteral("57014"));
    EXPECT_LT(t.elapsed(), timeBound(kHalfwayMs)) << "the read was not ended by its statement time-out";
    unlock();
    conn.write(RawConnection::requestBytes("GET", "/rest/v1/fuel_hero_materials?select=id", conn.host(), env_->anonKey, {}, {}));
    const HttpResult after = conn.readReply(10000);
    EXPECT_EQ(after.status, 200) << after.body.constData();
}

// A client that goes away while its read waits in the database has the statement cancelled
// there at once (long before its statement time-out), and the gateway keeps serving.
TEST_F(DatabaseWorkTest, AClientGoingAwayCancelsItsStatement) {
    lock();
    {
        RawConnection conn(*env_, privateLoopback());
        ASSERT_TRUE(conn.connected());
        // Trusted server code: the connection's long time-out applies, not the short read one.
        conn.write(RawConnection::requestBytes("GET", "/rest/v1/fuel_hero_materials?select=id",
                                               conn.host(), env_->anonKey, serviceToken(), {}));
        ASSERT_TRUE(waitUntil([&] { return waitingReads() > 0; }, int(timeBound(kConnectionTimeoutMs / 2))))
            << "the read never reached the database";
        QElapsedTimer t;
        t.start();
        conn.socket().abort();
        EXPECT_TRUE(waitUntil([&] { return waitingReads() == 0; }, int(timeBound(kConnectionTimeoutMs / 2))))
            << "the statement still runs after its client went away";
        EXPECT_LT(t.elapsed(), timeBound(kConnectionTimeoutMs / 2));
    }
    unlock();
    const HttpResult after = client_->get(QStringLiteral("/rest/v1/fuel_hero_materials?select=id&limit=1"));
    EXPECT_EQ(after.status, 200) << after.body.constData();
}

}  // namespace
