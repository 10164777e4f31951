// The gateway's connection places on the wire: fitted to the descriptors the process may open, and
// shared by a crowd of addresses so that a newcomer always gets one. Each test runs a gateway of
// its own (the build's, beside the running backend: the same database and settings, a state folder
// and port of its own) under a limit on open files set before it starts, so that the places are
// few and a crowd from a few hundred loopback addresses (127.x.y.z) can take them all.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend/gateway/http_server.h"
#include "tests/backend/backend_test.h"
#include "tests/backend/raw_clients.h"
#include "tests/support/event_wait.h"

using korvanta::test::kEventWaitMs;
using korvanta::testing::BackendEnv;
using korvanta::testing::HttpResult;
using korvanta::testing::RawConnection;
using korvanta::testing::RawRealtime;
using korvanta::testing::privateLoopback;

namespace {

// A gateway of the test's own, started from this build with the running backend's database and
// settings, and a limit on open files (soft and hard: it cannot raise it) set before it starts.
class PrivateGateway {
public:
    PrivateGateway(const BackendEnv& shared, rlim_t openFiles, const QStringList& settings) {
        // A free port: taken and let go at once (another program taking it meanwhile fails the start).
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) return;
        const quint16 port = probe.serverPort();
        probe.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KORVANTA_PORT"), QString::number(port));
        environment.insert(QStringLiteral("KORVANTA_HOST"), QStringLiteral("127.0.0.1"));
        for (const QString& setting : settings) {
            environment.insert(QStringLiteral("KORVANTA_") + setting.section(u'=', 0, 0), setting.section(u'=', 1));
        }
        const QList<QByteArray> arguments = {QByteArray(KORVANTA_BUILD_DIR "/bin/korvanta_gateway"),
                                             QByteArray("--config"), QByteArray(KORVANTA_BACKEND_CONFIG),
                                             QByteArray("--state"), state_.path().toUtf8(), QByteArray("--db"),
                                             shared.gatewayConnInfo()};
        QList<QByteArray> variables;
        for (const QString& entry : environment.toStringList()) variables.append(entry.toUtf8());
        if (!start(arguments, variables, openFiles)) return;
        QDeadlineTimer deadline(kEventWaitMs);
        while (!output_.contains("listening on") && !deadline.hasExpired() && running()) readSome(100);
        if (!output_.contains("listening on")) return;
        env_ = shared;
        env_->url = QStringLiteral("http://127.0.0.1:%1").arg(port);
        const QRegularExpressionMatch places =
            QRegularExpression(QStringLiteral("connection places: (\\d+) of")).match(QString::fromUtf8(output_));
        if (places.hasMatch()) places_ = places.captured(1).toInt();
    }
    ~PrivateGateway() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            if (!exited(kEventWaitMs)) {
                ::kill(pid_, SIGKILL);
                exited(kEventWaitMs);
            }
        }
    }
    PrivateGateway(const PrivateGateway&) = delete;
    PrivateGateway& operator=(const PrivateGateway&) = delete;

    // Its address and keys; none when it did not start.
    const std::optional<BackendEnv>& env() const { return env_; }
    // The places it says it fitted within its descriptors (0: it said nothing of them).
    int places() const { return places_; }
    bool running() { return pid_ > 0 && !exited(0); }
    // What it wrote so far.
    QByteArray output() {
        readSome(0);
        return output_;
    }
    // The processor time it has used, in milliseconds.
    qint64 cpuMs() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
        if (!stat.open(QIODevice::ReadOnly)) return -1;
        // "pid (name) state ...": utime and stime are the 12th and 13th fields after the name.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) return -1;
        return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK);
    }

private:
    // A plain fork and exec: QProcess starts its child sharing this process's memory until the
    // exec, which a sanitized test process takes for a fork it cannot follow. The child only sets
    // its limit on open files (soft and hard), points its output at a file and becomes the gateway.
    bool start(const QList<QByteArray>& arguments, const QList<QByteArray>& variables, rlim_t openFiles) {
        std::vector<char*> argv, envp;
        for (const QByteArray& a : arguments) argv.push_back(const_cast<char*>(a.constData()));
        argv.push_back(nullptr);
        for (const QByteArray& v : variables) envp.push_back(const_cast<char*>(v.constData()));
        envp.push_back(nullptr);
        // Its output goes to a file (a pipe nobody read would stop the gateway when it filled).
        const int log = ::open(QFile::encodeName(logPath()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log < 0) return false;
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(log);
            return false;
        }
        if (pid == 0) {
            const rlimit limit{openFiles, openFiles};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0) ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(log);
        pid_ = pid;
        return true;
    }
    QString logPath() const { return state_.filePath(QStringLiteral("output.log")); }
    // What the gateway wrote so far; with waitMs, waits up to that long for something more.
    void readSome(int waitMs) {
        QFile log(logPath());
        QDeadlineTimer deadline(waitMs);
        for (;;) {
            if (log.open(QIODevice::ReadOnly) && log.size() > output_.size()) {
                log.seek(output_.size());
                output_ += log.readAll();
                return;
            }
            log.close();
            if (deadline.hasExpired()) return;
            // Nothing to wait on but the file itself: look again shortly.
            QThread::msleep(20);
        }
    }
    // Whether the gateway has ended (reaped), waiting up to waitMs for it.
    bool exited(int waitMs) {
        if (ended_) return true;
        QDeadlineTimer deadline(waitMs);
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return true;
            }
            if (deadline.hasExpired()) return false;
            QThread::msleep(20);
        }
    }

    QTemporaryDir state_;
    pid_t pid_ = -1;
    bool ended_ = false;
    QByteArray output_;
    std::optional<BackendEnv> env_;
    int places_ = 0;
};

using Crowd = std::vector<std::unique_ptr<RawConnection>>;

// Keep-alive connections from `addresses` addresses of their own, `each` from every one (in
// turn), each asking for /health once; answers the ones the gateway answered and keeps open.
Crowd keepAliveCrowd(const BackendEnv& env, int addresses, int each) {
    Crowd tried;
    for (int a = 0; a < addresses; ++a) {
        const QHostAddress source = privateLoopback();
        for (int i = 0; i < each; ++i) {
            tried.push_back(std::make_unique<RawConnection>(env, source));
            tried.back()->write(RawConnection::requestBytes("GET", "/health", tried.back()->host(), env.anonKey, {}, {}));
        }
    }
    // Each reply read in turn, until every connection has one or has been closed.
    std::vector<int> status(tried.size(), -1);
    size_t waiting = tried.size();
    QDeadlineTimer deadline(kEventWaitMs);
    while (waiting > 0 && !deadline.hasExpired()) {
        for (size_t i = 0; i < tried.size(); ++i) {
            if (status[i] >= 0) continue;
            const int got = tried[i]->readReply(0).status;
            if (got == 0 && tried[i]->connected()) continue;
            status[i] = got;
            --waiting;
        }
    }
    Crowd kept;
    for (size_t i = 0; i < tried.size(); ++i) {
        if (status[i] == 200) kept.push_back(std::move(tried[i]));
    }
    return kept;
}

// How many of the connections (plain ones or WebSockets) are still open, once the gateway has
// closed the ones it takes places from (waiting until no more than `atMost` are open, or the event
// wait ends). What they received is left for them.
template <class Connection>
int openOf(std::vector<std::unique_ptr<Connection>>& crowd, int atMost) {
    QDeadlineTimer deadline(kEventWaitMs);
    for (;;) {
        int open = 0;
        for (auto& c : crowd) {
            c->socket().waitForReadyRead(0);
            open += c->socket().state() == QAbstractSocket::ConnectedState ? 1 : 0;
        }
        if (open <= atMost || deadline.hasExpired()) return open;
    }
}

using Sockets = std::vector<std::unique_ptr<RawRealtime>>;

// Realtime sockets from `addresses` addresses of their own, `each` from every one, each beating
// its heart once it is accepted; answers the accepted ones and counts the refusals (a 503).
Sockets socketCrowd(const BackendEnv& env, int addresses, int each, int* refused) {
    Sockets accepted;
    *refused = 0;
    for (int a = 0; a < addresses; ++a) {
        const QHostAddress source = privateLoopback();
        for (int i = 0; i < each; ++i) {
            auto socket = std::make_unique<RawRealtime>(env, source);
            if (socket->accepted(kEventWaitMs)) {
                socket->sendText(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"hb"})");
                accepted.push_back(std::move(socket));
            } else {
                ++*refused;
            }
        }
    }
    return accepted;
}

// A plain read on a connection from an address of its own: its status.
int plainRead(RawConnection& c, const BackendEnv& env) {
    if (!c.connected()) return 0;
    c.write(RawConnection::requestBytes("GET", "/rest/v1/stations?select=id&limit=1", c.host(), env.anonKey, {}, {}));
    return c.readReply(kEventWaitMs).status;
}

class PlacesTest : public korvanta::testing::BackendTest {
protected:
    // The descriptors the test's gateway may open: a few hundred places.
    static constexpr rlim_t kOpenFiles = 400;

    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (env_->pgHost.isEmpty()) GTEST_SKIP() << "backend.env names no database";
        // The crowds below hold hundreds of connections of this process.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Whatever the test did, its gateway still runs and reported no race.
    void TearDown() override {
        if (!gateway_ || !gateway_->env()) return;
        EXPECT_TRUE(gateway_->running()) << gateway_->output().constData();
        EXPECT_FALSE(gateway_->output().contains("ThreadSanitizer")) << gateway_->output().constData();
    }

    // Starts the test's gateway (lighter than the shared one: four database connections, two HTTP
    // threads), which must say how many places it fitted.
    ::testing::AssertionResult startGateway() {
        gateway_ = std::make_unique<PrivateGateway>(*env_, kOpenFiles,
                                                    QStringList{QStringLiteral("DB_POOL_SIZE=4"), QStringLiteral("HTTP_THREADS=2")});
        if (!gateway_->env()) return ::testing::AssertionFailure() << "it did not start: " << gateway_->output().constData();
        if (gateway_->places() <= 0) {
            return ::testing::AssertionFailure() << "it did not say how many places it fitted: " << gateway_->output().constData();
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<PrivateGateway> gateway_;
};

// A gateway that may open 400 descriptors fits its places within them, and says how many. A crowd
// of five addresses, each asking for fewer connections than one address may hold, wants more
// than all of them: each gets about a fifth and the rest are refused, while the gateway keeps
// working (it used to run out of descriptors, leave every newcomer waiting and spin). A newcomer's
// read and WebSocket are served, the gateway's processor stays nearly idle while the places are
// full, and when the crowd goes every place comes back: a crowd as large again gets every one.
TEST_F(PlacesTest, PlacesFitTheDescriptorsAndACrowdLeavesRoomForANewcomer) {
    constexpr int kAddresses = 5;
    ASSERT_TRUE(startGateway());
    const BackendEnv& env = *gateway_->env();
    const int places = gateway_->places();
    EXPECT_LT(places, int(kOpenFiles)) << "more places than descriptors";
    // More than all the places, each address within what it may hold.
    const int each = places / kAddresses + 40;

    Crowd crowd = keepAliveCrowd(env, kAddresses, each);
    const int held = openOf(crowd, places);
    EXPECT_EQ(held, places) << "the crowd did not get every place, or got more";
    ASSERT_TRUE(gateway_->running()) << gateway_->output().constData();

    // While every place is held and nothing happens, the gateway does next to nothing.
    constexpr qint64 kQuietMs = 2000;
    const qint64 cpuBefore = gateway_->cpuMs();
    QElapsedTimer quiet;
    quiet.start();
    int closedMeanwhile = 0;
    while (quiet.elapsed() < kQuietMs) {
        for (auto& c : crowd) {
            if (!c->connected()) continue;
            c->socket().waitForReadyRead(1);
            closedMeanwhile += c->connected() ? 0 : 1;
        }
    }
    const qint64 cpuUsed = gateway_->cpuMs() - cpuBefore;
    std::printf("%d places within %d open files; the gateway used %lld ms of processor in %lld ms with all of them held\n",
                places, int(kOpenFiles), cpuUsed, quiet.elapsed());
    EXPECT_LT(cpuUsed * 10, quiet.elapsed()) << "the gateway used " << cpuUsed << " ms of processor in " << quiet.elapsed()
                                            << " ms with every place held";
    EXPECT_EQ(closedMeanwhile, 0) << "connections were closed while nobody wanted their places";

    RawConnection reader(env, privateLoopback());
    EXPECT_EQ(plainRead(reader, env), 200) << "a newcomer was not served while a crowd held every place";
    RawRealtime socket(env, privateLoopback());
    EXPECT_TRUE(socket.accepted(kEventWaitMs)) << "a newcomer's WebSocket was not accepted";
    EXPECT_EQ(openOf(crowd, places - 2), places - 2) << "the newcomers' places did not come from the crowd";

    crowd.clear();
    reader.socket().abort();
    socket.socket().abort();
    // (The first crowd's last connections may still be on their way out: their places come
    // back with them.)
    Crowd again = keepAliveCrowd(env, kAddresses, each);
    EXPECT_EQ(openOf(again, places), places) << "places were not given back when the crowd went";
}

// WebSockets of a crowd of addresses, each beating its heart, want more than their part of the
// places (half): each address gets about a share of that part and its further upgrades are
// refused, the rest of the places staying free for requests. A newcomer's WebSocket is accepted,
// the oldest socket of the address holding most closed with 1001 for it, and its join answered;
// its reads are served. When the crowd goes, a crowd as large again gets that part once more.
TEST_F(PlacesTest, WebSocketsHoldPartOfThePlacesAndANewcomerStillGetsOne) {
    constexpr int kAddresses = 20;
    ASSERT_TRUE(startGateway());
    const BackendEnv& env = *gateway_->env();
    const int part = gateway_->places() / 2;
    const int each = part / kAddresses + 4;

    int refused = 0;
    Sockets crowd = socketCrowd(env, kAddresses, each, &refused);
    EXPECT_EQ(openOf(crowd, part), part) << "the crowd did not get the WebSockets' part of the places, or got more";
    EXPECT_GT(refused, 0) << "the addresses holding the most got more WebSockets";
    // The crowd's sockets closed with 1001 so far (the later addresses' took places of the earlier ones').
    const auto goingAway = [&crowd] {
        int closed = 0;
        for (auto& socket : crowd) {
            socket->drain();
            closed += socket->closeCode() == 1001 ? 1 : 0;
        }
        return closed;
    };
    const int goneBefore = goingAway();

    RawConnection reader(env, privateLoopback());
    EXPECT_EQ(plainRead(reader, env), 200) << "WebSockets took the places of requests";
    RawRealtime newcomer(env, privateLoopback());
    ASSERT_TRUE(newcomer.accepted(kEventWaitMs)) << "a newcomer's WebSocket was not accepted";
    newcomer.join(QStringLiteral("realtime:chat:newcomer"), QStringLiteral("1"),
                  QStringLiteral("room_id=eq.c1000000-0000-4000-8000-000000000004"));
    bool subscribed = false;
    QDeadlineTimer deadline(kEventWaitMs);
    while (!subscribed && !deadline.hasExpired() && newcomer.socket().state() == QAbstractSocket::ConnectedState) {
        newcomer.socket().waitForReadyRead(20);
        for (const QJsonObject& f : newcomer.drain()) {
            subscribed = subscribed || (f.value(QLatin1String("event")).toString() == QLatin1String("system") &&
                                        f.value(QLatin1String("payload")).toObject().value(QLatin1String("status")).toString() ==
                                            QLatin1String("ok"));
        }
    }
    EXPECT_TRUE(subscribed) << "the newcomer's join was not answered";
    EXPECT_EQ(openOf(crowd, part - 1), part - 1) << "the newcomer's WebSocket did not take the place of one of the crowd's";
    EXPECT_EQ(goingAway() - goneBefore, 1) << "the crowd's socket that gave its place up was not closed with 1001";

    crowd.clear();
    reader.socket().abort();
    newcomer.socket().abort();
    Sockets again = socketCrowd(env, kAddresses, each, &refused);
    EXPECT_EQ(openOf(again, part), part) << "the WebSockets' places were not given back when the crowd went";
}

// A crowd of addresses sends request heads with one body byte and then a byte a second, opening a
// new request whenever one ends, so that every place is taken all along. Each such request is
// answered 408 a few seconds after its first byte, far from the minute a whole request may take
// (when the places run out, the slowest request of the address holding most goes even sooner),
// a newcomer's reads are served meanwhile, and when the crowd stops every place comes back.
TEST_F(PlacesTest, SlowRequestsHoldPlacesForSecondsAndANewcomerIsServed) {
    constexpr int kAddresses = 20;
    constexpr qint64 kCrowdMs = 20000;
    // A slow request's first seconds and as long again: far below the minute a whole request may
    // take, which is how long they used to hold their places.
    const qint64 slowestMs = 2 * qint64(korvanta::gateway::HttpLimits().requestRateGraceMs) + 2000;
    ASSERT_TRUE(startGateway());
    const BackendEnv& env = *gateway_->env();
    const int places = gateway_->places();
    // More than every place between them.
    const int each = places / kAddresses + 2;

    struct Slow {
        std::unique_ptr<RawConnection> connection;
        QElapsedTimer since;
        int address = 0;
    };
    std::vector<QHostAddress> sources;
    for (int a = 0; a < kAddresses; ++a) sources.push_back(privateLoopback());
    std::vector<Slow> crowd;
    const auto open = [&](int address) {
        Slow slow;
        slow.connection = std::make_unique<RawConnection>(env, sources[size_t(address)]);
        QByteArray head = RawConnection::requestBytes("POST", "/rest/v1/chat_messages", slow.connection->host(), env.anonKey, {}, {});
        head.replace("Content-Length: 0", "Content-Length: 1000");
        slow.connection->write(head + "x");
        slow.since.start();
        slow.address = address;
        return slow;
    };
    for (int a = 0; a < kAddresses; ++a) {
        for (int i = 0; i < each; ++i) crowd.push_back(open(a));
    }
    int ended = 0;
    int timedOut = 0;     // of them answered 408
    qint64 longestMs = 0;  // the longest one lasted
    QList<int> newcomers;
    RawConnection reader(env, privateLoopback());
    QElapsedTimer run;
    run.start();
    QElapsedTimer beat;
    beat.start();
    while (run.elapsed() < kCrowdMs) {
        const bool byte = beat.elapsed() >= 1000;
        if (byte) beat.restart();
        for (Slow& slow : crowd) {
            if (!slow.connection) {
                // A new one in the place of one that ended, with the next byte.
                if (byte) slow = open(slow.address);
                continue;
            }
            QTcpSocket& socket = slow.connection->socket();
            socket.waitForReadyRead(0);
            if (socket.state() == QAbstractSocket::ConnectedState) {
                if (byte) slow.connection->write("x");
                continue;
            }
            ++ended;
            timedOut += slow.connection->readReply(0).status == 408 ? 1 : 0;
            longestMs = std::max(longestMs, slow.since.elapsed());
            slow.connection.reset();
        }
        // Every few seconds a newcomer reads, on its own keep-alive connection.
        if (run.elapsed() > 2000 * (newcomers.size() + 1)) newcomers.append(plainRead(reader, env));
    }
    int stillOpen = 0;
    for (Slow& slow : crowd) {
        if (!slow.connection || !slow.connection->connected()) continue;
        ++stillOpen;
        longestMs = std::max(longestMs, slow.since.elapsed());
    }
    QStringList reads;
    for (const int status : newcomers) reads << QString::number(status);
    std::printf("slow requests over %lld ms: %d ended (%d of them answered 408), the longest lasted %lld ms; newcomers' reads %s\n",
                run.elapsed(), ended, timedOut, longestMs, qPrintable(reads.join(QLatin1Char(' '))));
    EXPECT_EQ(newcomers, QList<int>(newcomers.size(), 200)) << "a newcomer was not served while slow requests took every place";
    EXPECT_GE(newcomers.size(), 5);
    EXPECT_GT(ended, int(crowd.size())) << "slow requests held their places for the whole run";
    EXPECT_GT(timedOut, 0) << "no slow request was answered 408";
    EXPECT_LT(longestMs, slowestMs) << "a slow request held its place for longer than its first seconds allow";
    EXPECT_GT(stillOpen, 0);

    crowd.clear();
    reader.socket().abort();
    Crowd again = keepAliveCrowd(env, kAddresses / 4, places / (kAddresses / 4) + 20);
    EXPECT_EQ(openOf(again, places), places) << "places were not given back when the crowd went";
}

}  // namespace
