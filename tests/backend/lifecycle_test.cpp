// The backend's life cycle under traffic: the database killed during writes, and the start
// command run again on a backend that serves requests. Each test runs against a backend of its
// own, started by backend/scripts/start.sh in a temporary folder on a free port, so killing its
// database disturbs no other test.
#include "tests/support/backend_required.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/gateway/db_connection.h"
#include "backend/gateway/jwt.h"
#include "tests/backend/backend_client.h"
#include "tests/backend/raw_clients.h"
#include "tests/support/raw_http_reply.h"

using korvanta::gateway::DbConnection;
using korvanta::gateway::Jwt;
using korvanta::testing::BackendEnv;
using korvanta::testing::RawRealtime;

namespace {

const QString kScripts = QStringLiteral(KORVANTA_SOURCE_DIR "/backend/scripts/");
const QString kDriver = QStringLiteral("a1000000-0000-4000-8000-000000000002");
const QString kRoomMoscow = QStringLiteral("c1000000-0000-4000-8000-000000000004");

struct ScriptRun {
    int exitCode = -1;
    QByteArray output;
};

// A backend in a temporary folder, started and stopped with the project's own scripts. It gets
// the committed settings, whatever the environment of the test run overrides.
class PrivateBackend {
public:
    // gatewayEnv: settings the gateway is started with on top of the committed ones.
    explicit PrivateBackend(QStringList gatewayEnv) : gatewayEnv_(std::move(gatewayEnv)) {
        // As root the database runs as the user "postgres", who must be able to enter the folder.
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
        const ScriptRun port = bash(QStringLiteral(". \"$0common.sh\" && korvanta_free_port 127.0.0.1"), {kScripts});
        port_ = port.output.trimmed();
    }
    ~PrivateBackend() { bash(QStringLiteral("bash \"$0stop.sh\" \"$1\""), {kScripts, state()}); }
    PrivateBackend(const PrivateBackend&) = delete;
    PrivateBackend& operator=(const PrivateBackend&) = delete;

    QString state() const { return dir_.filePath(QStringLiteral("backend")); }

    ScriptRun start(const QStringList& extraEnv = {}) {
        return bash(QStringLiteral("bash \"$0start.sh\" \"$1\" \"$2\""), {kScripts, state(), QStringLiteral(KORVANTA_BUILD_DIR)},
                    QStringList{QStringLiteral("KORVANTA_PORT=") + QString::fromLatin1(port_)} + gatewayEnv_ + extraEnv);
    }
    std::optional<BackendEnv> env() const { return BackendEnv::fromFile(state() + QStringLiteral("/backend.env")); }

    // Runs SQL as the database's superuser over the cluster's socket; answers psql's output.
    ScriptRun superuserSql(const QString& sql) {
        return bash(QStringLiteral(". \"$0common.sh\" && korvanta_as_pg psql -X -q -At -v ON_ERROR_STOP=1 -h \"$1/run\" "
                                   "-p \"$KORVANTA_PG_PORT\" -U postgres -d korvanta -c \"$2\""),
                    {kScripts, state(), sql});
    }

    // The postmaster and every process it started, killed at once with SIGKILL.
    bool killDatabase() {
        QFile pidFile(state() + QStringLiteral("/pgdata/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly)) return false;
        const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
        if (postmaster <= 0) return false;
        std::vector<pid_t> victims{postmaster};
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numeric = false;
            const pid_t pid = pid_t(entry.toInt(&numeric));
            if (!numeric) continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            // "pid (name) state ppid ...": the name may hold spaces, so read after the last ')'.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (rest.size() > 1 && rest[1].toInt() == postmaster) victims.push_back(pid);
        }
        for (const pid_t pid : victims) ::kill(pid, SIGKILL);
        return true;
    }

private:
    static ScriptRun bash(const QString& script, const QStringList& args, const QStringList& extraEnv = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* key : {"KORVANTA_DURABLE_WRITES", "KORVANTA_SQL_REAPPLY", "KORVANTA_PORT", "KORVANTA_PG_PORT",
                                "KORVANTA_READ_STATEMENT_TIMEOUT_MS", "KORVANTA_STATEMENT_TIMEOUT_MS"}) {
            env.remove(QString::fromLatin1(key));
        }
        for (const QString& kv : extraEnv) env.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), script} + args);
        ScriptRun run;
        if (!p.waitForFinished(240000)) {
            p.kill();
            p.waitForFinished();
            run.output = "timed out: " + p.readAll();
            return run;
        }
        run.output = p.readAll();
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return run;
    }

    QTemporaryDir dir_;
    QStringList gatewayEnv_;
    QByteArray port_;
};

// One keep-alive HTTP/1.1 connection used by one thread, blocking.
class WireClient {
public:
    explicit WireClient(const BackendEnv& env) : env_(env), url_(env.url) {}

    korvanta::test::RawHttpReply send(const QByteArray& method, const QByteArray& target, const QByteArray& token,
                                      const QByteArray& body = {}, const QByteArray& extraHeaders = {}) {
        if (socket_.state() != QAbstractSocket::ConnectedState) {
            socket_.abort();
            buffer_.clear();
            socket_.connectToHost(url_.host(), quint16(url_.port()));
            if (!socket_.waitForConnected(3000)) return {};
        }
        QByteArray r = method + ' ' + target + " HTTP/1.1\r\nHost: " + url_.host().toUtf8() + "\r\napikey: " + env_.anonKey +
                       "\r\nAuthorization: Bearer " + token + "\r\n" + extraHeaders;
        if (!body.isEmpty()) r += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        socket_.write(r + "\r\n" + body);
        socket_.flush();
        korvanta::test::RawHttpReply reply = korvanta::test::readRawHttpReply(socket_, buffer_, 15000);
        if (reply.status == 0) socket_.abort();
        return reply;
    }

private:
    BackendEnv env_;
    QUrl url_;
    QTcpSocket socket_;
    QByteArray buffer_;
};

QByteArray token(const BackendEnv& env, const QString& role, const QString& sub = {}) {
    QJsonObject claims{{QStringLiteral("role"), role},
                       {QStringLiteral("exp"), double(QDateTime::currentSecsSinceEpoch() + 3600)}};
    if (!sub.isEmpty()) claims.insert(QStringLiteral("sub"), sub);
    return Jwt::sign(claims, env.jwtSecret);
}

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BackendEnv::load()) KORVANTA_SKIP_WITHOUT_BACKEND("KORVANTA_BACKEND_ENV is not set: no local backend to test against");
        // Requests that meet a start command's apply wait for its commit. On a loaded machine that
        // wait can outlast the gateway's statement limits, which answer 504 by design; these tests
        // look for answers that are wrong, not slow, so their gateway's limits are generous.
        backend_ = std::make_unique<PrivateBackend>(QStringList{QStringLiteral("KORVANTA_READ_STATEMENT_TIMEOUT_MS=60000"),
                                                                QStringLiteral("KORVANTA_STATEMENT_TIMEOUT_MS=60000")});
        const ScriptRun started = backend_->start();
        ASSERT_EQ(started.exitCode, 0) << started.output.constData();
        env_ = backend_->env();
        ASSERT_TRUE(env_.has_value());
    }

    std::unique_ptr<PrivateBackend> backend_;
    std::optional<BackendEnv> env_;
};

// Writers insert rows through the gateway while the database is killed with SIGKILL; after the
// start command brings it back, every row the gateway answered 201 is there, and the gateway,
// which stayed up, answers every request and sends live events again.
TEST_F(LifecycleTest, AcknowledgedInsertsSurviveKillingTheDatabase) {
    const QByteArray service = token(*env_, QStringLiteral("service_role"));
    const QString run = QString::number(QRandomGenerator::global()->generate(), 16);
    std::atomic<bool> stop{false};
    std::atomic<int> acknowledged{0};
    std::atomic<int> failed{0};
    std::mutex mutex;
    QSet<QString> titles;
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
        writers.emplace_back([&, w] {
            WireClient client(*env_);
            for (int n = 0; !stop.load(); ++n) {
                const QString title = QStringLiteral("durable %1 %2 %3").arg(run).arg(w).arg(n);
                const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("user_id"), kDriver},
                                                                  {QStringLiteral("type"), QStringLiteral("system")},
                                                                  {QStringLiteral("title"), title},
                                                                  {QStringLiteral("body"), QStringLiteral("x")}})
                                            .toJson(QJsonDocument::Compact);
                const auto reply = client.send("POST", "/rest/v1/notifications", service, body, "Prefer: return=minimal\r\n");
                if (reply.status == 201) {
                    const std::lock_guard lock(mutex);
                    titles.insert(title);
                    ++acknowledged;
                } else {
                    ++failed;
                }
            }
        });
    }
    auto waitUntil = [](const std::function<bool()>& done, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired()) QThread::msleep(5);
        return done();
    };
    const bool writing = waitUntil([&] { return acknowledged.load() >= 400; }, 60000);
    const bool killed = writing && backend_->killDatabase();
    // The writers go on until the dead database turns them away.
    const bool refused = killed && waitUntil([&] { return failed.load() >= 8; }, 30000);
    stop = true;
    for (std::thread& t : writers) t.join();
    ASSERT_TRUE(writing) << "the inserts did not get going: " << acknowledged.load() << " acknowledged, " << failed.load() << " failed";
    ASSERT_TRUE(killed);
    EXPECT_TRUE(refused) << "writes still succeeded after the database was killed";

    // While the database is down every service answers 503 with a time to retry after, and no
    // word of where the database is (its socket's path, libpq's own text).
    {
        WireClient client(*env_);
        struct Probe {
            const char* name;
            QByteArray method, target, body;
        };
        const QList<Probe> probes = {
            {"a table read", "GET", "/rest/v1/stations?select=id&limit=1", {}},
            {"a stored object", "GET", "/storage/v1/object/public/avatars/" + kDriver.toUtf8() + "/avatar.png", {}},
            {"a sign-in code", "POST", "/auth/v1/verify", R"({"email":"driver1@korvanta.local","token":"12345678","type":"email"})"},
            {"a server function", "POST", "/functions/v1/send-email-otp", R"({"email":"driver1@korvanta.local"})"},
        };
        for (const Probe& p : probes) {
            const auto reply = client.send(p.method, p.target, env_->anonKey, p.body);
            EXPECT_EQ(reply.status, 503) << p.name << ": " << reply.body.constData();
            bool retryAfter = false;
            for (const auto& [name, value] : reply.headers) retryAfter = retryAfter || name.toLower() == "retry-after";
            EXPECT_TRUE(retryAfter) << p.name;
            EXPECT_FALSE(reply.body.contains("socket") || reply.body.contains("/run") || reply.body.contains(".s.PGSQL"))
                << p.name << ": " << reply.body.constData();
        }
    }

    // The start command starts the database again (its dying processes may hold it a moment).
    ScriptRun restarted;
    for (int attempt = 0; attempt < 10 && restarted.exitCode != 0; ++attempt) {
        if (attempt > 0) QThread::msleep(500);
        restarted = backend_->start();
    }
    ASSERT_EQ(restarted.exitCode, 0) << restarted.output.constData();

    DbConnection db(env_->gatewayConnInfo());
    db.begin();
    db.exec("SELECT set_config('role', 'service_role', true)");
    const auto stored = db.exec("SELECT title FROM public.notifications WHERE title LIKE $1", {("durable " + run + " %").toUtf8()});
    db.commit();
    QSet<QString> present;
    for (int i = 0; i < stored.rows(); ++i) present.insert(stored.text(i, 0));
    int lost = 0;
    for (const QString& title : std::as_const(titles)) {
        if (!present.contains(title)) ++lost;
    }
    EXPECT_EQ(lost, 0) << lost << " of " << titles.size() << " rows answered 201 are gone after the restart";

    // The gateway stayed up through all that. Its pooled connections died with the database:
    // each is replaced when taken, so no request fails on one.
    std::atomic<int> refusedAfter{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 8; ++r) {
        readers.emplace_back([&] {
            WireClient client(*env_);
            for (int i = 0; i < 3; ++i) {
                if (client.send("GET", "/rest/v1/stations?select=id&limit=1", env_->anonKey).status != 200) ++refusedAfter;
            }
        });
    }
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(refusedAfter.load(), 0) << "requests failed on connections the restart had ended";

    // It listens for changes again, and a new message reaches a subscriber of its room.
    const bool listening = waitUntil(
        [&] {
            return backend_->superuserSql(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                                                         "'korvanta_listener' AND query LIKE 'LISTEN%'"))
                       .output.trimmed() == "1";
        },
        30000);
    ASSERT_TRUE(listening) << "the gateway does not listen for changes again";
    RawRealtime subscriber(*env_, QHostAddress::LocalHost);
    ASSERT_TRUE(subscriber.accepted(5000));
    subscriber.join(QStringLiteral("realtime:chat:") + kRoomMoscow, QStringLiteral("1"), QStringLiteral("room_id=eq.") + kRoomMoscow);
    const auto waitForFrame = [&](const std::function<bool(const QJsonObject&)>& wanted, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            subscriber.socket().waitForReadyRead(20);
            for (const QJsonObject& f : subscriber.drain()) {
                if (wanted(f)) return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitForFrame([](const QJsonObject& f) { return f.value(QLatin1String("event")).toString() == QLatin1String("system"); },
                             10000))
        << "the room's channel was not joined";
    const QString text = QStringLiteral("после перезапуска %1").arg(run);
    WireClient author(*env_);
    const auto sent = author.send("POST", "/rest/v1/rpc/bot_send_message_guarded", token(*env_, QStringLiteral("authenticated"), kDriver),
                                  QJsonDocument(QJsonObject{{QStringLiteral("p_room_id"), kRoomMoscow},
                                                            {QStringLiteral("p_content"), text}})
                                      .toJson(QJsonDocument::Compact));
    ASSERT_EQ(sent.status, 200) << sent.body.constData();
    EXPECT_TRUE(waitForFrame(
        [&](const QJsonObject& f) {
            return f.value(QLatin1String("event")).toString() == QLatin1String("postgres_changes") &&
                   f.value(QLatin1String("payload")).toObject().value(QLatin1String("data")).toObject()
                           .value(QLatin1String("record")).toObject().value(QLatin1String("content")).toString() == text;
        },
        10000))
        << "a message sent after the restart reached no subscriber";
}

// The start command on a backend that serves requests: readers never get a wrong answer, whether
// the SQL is unchanged (nothing is applied) or applied again.
TEST_F(LifecycleTest, StartOnALiveBackendNeverShowsAHalfAppliedSchema) {
    const QByteArray anon = env_->anonKey;
    const QByteArray driver = token(*env_, QStringLiteral("authenticated"), kDriver);
    struct Read {
        const char* name;
        QByteArray method;
        QByteArray target;
        QByteArray token;
        QByteArray body;
        int minRows;
    };
    const QList<Read> reads = {
        {"anonymous station list", "GET", "/rest/v1/stations?select=id&limit=3", anon, {}, 3},
        {"anonymous room messages", "GET", "/rest/v1/chat_messages?select=id&room_id=eq." + kRoomMoscow.toUtf8() + "&limit=2",
         anon, {}, 2},
        {"own notifications", "GET", "/rest/v1/notifications?select=id&limit=1", driver, {}, 1},
        {"posts with their authors", "GET", "/rest/v1/posts?select=id,users(display_name)&limit=2", driver, {}, 2},
        {"room list procedure", "POST", "/rest/v1/rpc/bot_get_chat_rooms_meta", driver, "{}", 2},
    };
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::mutex mutex;
    QStringList wrong;
    std::vector<std::thread> readers;
    for (int r = 0; r < 2 * int(reads.size()); ++r) {
        const Read read = reads[r % reads.size()];
        readers.emplace_back([&, read] {
            WireClient client(*env_);
            while (!stop.load()) {
                const auto reply = client.send(read.method, read.target, read.token, read.body);
                const QJsonArray rows = QJsonDocument::fromJson(reply.body).array();
                if (reply.status != 200 || rows.size() < read.minRows) {
                    const std::lock_guard lock(mutex);
                    wrong << QStringLiteral("%1: %2 %3").arg(QLatin1String(read.name)).arg(reply.status)
                                 .arg(QString::fromUtf8(reply.body.left(160)));
                }
                ++answered;
            }
        });
    }

    // Unchanged SQL: nothing is applied.
    const ScriptRun unchanged = backend_->start();
    EXPECT_EQ(unchanged.exitCode, 0) << unchanged.output.constData();
    EXPECT_FALSE(unchanged.output.contains("applied backend/sql")) << unchanged.output.constData();
    // Changed SQL (the stored hash no longer matches), then applying anyway, twice.
    const ScriptRun tampered = backend_->superuserSql(QStringLiteral("UPDATE internal.applied_sql SET sql_hash = 'older'"));
    EXPECT_EQ(tampered.exitCode, 0) << tampered.output.constData();
    const int before = answered.load();
    const ScriptRun changed = backend_->start();
    EXPECT_EQ(changed.exitCode, 0) << changed.output.constData();
    EXPECT_TRUE(changed.output.contains("applied backend/sql")) << changed.output.constData();
    for (int i = 0; i < 2; ++i) {
        const ScriptRun forced = backend_->start({QStringLiteral("KORVANTA_SQL_REAPPLY=1")});
        EXPECT_EQ(forced.exitCode, 0) << forced.output.constData();
        EXPECT_TRUE(forced.output.contains("applied backend/sql")) << forced.output.constData();
    }
    const int during = answered.load() - before;
    stop = true;
    for (std::thread& t : readers) t.join();

    EXPECT_GT(during, 100) << "too few reads ran while the SQL was applied to tell anything";
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " wrong answers, first: " << qPrintable(wrong.mid(0, 5).join(u'\n'));
    // The hash is stored again.
    const ScriptRun stored = backend_->superuserSql(QStringLiteral("SELECT sql_hash <> 'older' FROM internal.applied_sql"));
    EXPECT_EQ(stored.output.trimmed(), QByteArray("t")) << stored.output.constData();
}

}  // namespace
