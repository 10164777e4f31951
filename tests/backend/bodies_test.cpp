// What clients hold of the running gateway's shared budgets, on the wire: request bodies a crowd of
// addresses leaves unfinished (a newcomer's request is still taken, room being made by cutting a
// body of whoever holds most), and the disk a user's replaced objects keep through downloads that
// never finish (bounded per user, the longest-replaced ending first). Sizes follow the settings the
// gateway was started with; every client comes from a loopback address of its own (127.x.y.z).
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "backend/gateway/gateway_config.h"
#include "tests/backend/backend_client.h"
#include "tests/backend/backend_test.h"
#include "tests/backend/raw_clients.h"
#include "tests/support/event_wait.h"
#include "tests/support/removed_files.h"

using korvanta::gateway::GatewayConfig;
using korvanta::testing::BackendClient;
using korvanta::testing::BackendEnv;
using korvanta::testing::HttpResult;
using korvanta::testing::RawConnection;
using korvanta::testing::Session;
using korvanta::testing::privateLoopback;
using korvanta::testing::loadGatewayConfig;
using korvanta::test::kEventWaitMs;

namespace {

const QString kRoomMoscow = QStringLiteral("c1000000-0000-4000-8000-000000000004");

// The backend's state folder (it holds the outbox, the stored objects and the gateway's pid).
QString stateDir(const BackendEnv& env) { return QFileInfo(QDir(env.outboxDir).absolutePath()).absolutePath(); }

QString gatewayPid(const BackendEnv& env) {
    QFile pid(stateDir(env) + QStringLiteral("/gateway.pid"));
    return pid.open(QIODevice::ReadOnly) ? QString::fromLatin1(pid.readAll().trimmed()) : QString();
}

bool retryAfter(const HttpResult& r) { return r.header("retry-after").toInt() > 0; }

class BodiesTest : public korvanta::testing::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config_));
    }
    GatewayConfig config_;
};

// One connection of the crowd: a request body started and never sent.
struct Unfinished {
    std::unique_ptr<RawConnection> connection;
    QString from;
    bool answered = false;
};

// A crowd as it came: addresses at their own share of unfinished 1 MiB (JSON-sized) bodies and
// many addresses holding one each, together holding every byte the gateway lets bodies hold; two
// more bodies from elsewhere make it full to the byte. Then a newcomer's everyday request (asking
// for a sign-in code, a chat message, a small upload) must be taken, with a body of an address
// holding the most cut to make room (answered 503 with Retry-After, and closed); every other body
// is cut only for the two that came past the total, the same way. Round after round the crowd
// comes again in full: what the cut and the dropped bodies held was all given back.
TEST_F(BodiesTest, ACrowdHoldingTheWholeBodyBudgetStillLetsEveryNewcomerIn) {
    const qint64 body = config_.bodyLimitBytes;
    const qint64 total = qMax(config_.bodyBytesTotal, config_.storageBodyLimitBytes);
    const qint64 perAddress = qMax(config_.bodyBytesPerClient, config_.storageBodyLimitBytes) / body;
    const int bodies = int(total / body);
    ASSERT_EQ(total % body, 0) << "the test fills the total with bodies of the JSON limit";
    ASSERT_GE(perAddress, 4);
    // As many addresses holding one body each as the last eighth takes; the rest at their share.
    const int singles = int(total / 8 / body);
    std::vector<int> layout;
    for (int left = bodies - singles; left > 0; left -= int(perAddress)) layout.push_back(int(qMin<qint64>(left, perAddress)));
    layout.insert(layout.end(), size_t(singles) + 2, 1);
    const Session s = signIn(QStringLiteral("bodies-crowd"));
    struct Newcomer {
        const char* name;
        QByteArray target;
        QByteArray token;
        QByteArray contentType;
        QByteArray body;
    };
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(1024, 'n');
    const auto json = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    const std::vector<Newcomer> newcomers = {
        {"a sign-in code request", "/functions/v1/send-email-otp", {}, "application/json",
         json({{QStringLiteral("email"), BackendClient::uniqueEmail(QStringLiteral("bodies-newcomer"))},
               {QStringLiteral("preferred_locale"), QStringLiteral("ru")}})},
        {"a chat message", "/rest/v1/rpc/bot_send_message_guarded", s.accessToken, "application/json",
         json({{QStringLiteral("p_room_id"), kRoomMoscow}, {QStringLiteral("p_content"), QStringLiteral("пока все грузят")}})},
        {"a small upload", "/storage/v1/object/avatars/" + s.userId.toUtf8() + "/avatar.png", s.accessToken, "image/png", picture},
        {"another sign-in code request", "/functions/v1/send-email-otp", {}, "application/json",
         json({{QStringLiteral("email"), BackendClient::uniqueEmail(QStringLiteral("bodies-newcomer"))},
               {QStringLiteral("preferred_locale"), QStringLiteral("ru")}})},
    };
    for (const Newcomer& newcomer : newcomers) {
        SCOPED_TRACE(newcomer.name);
        std::vector<Unfinished> crowd;
        std::map<QString, int> holding;  // bodies of each address not cut
        for (const int count : layout) {
            const QHostAddress from = privateLoopback();
            for (int i = 0; i < count; ++i) {
                Unfinished u{std::make_unique<RawConnection>(*env_, from), from.toString()};
                ASSERT_TRUE(u.connection->connected());
                QByteArray head = RawConnection::requestBytes("POST", "/rest/v1/notifications", u.connection->host(),
                                                              env_->anonKey, {}, "{}");
                head.replace("Content-Length: 2\r\n", "Content-Length: " + QByteArray::number(body) + "\r\n");
                head.chop(2);  // the "{}": nothing of the body is sent
                u.connection->write(head);
                crowd.push_back(std::move(u));
                ++holding[from.toString()];
            }
        }
        // The crowd's bodies that are cut, each checked as it comes: 503 with Retry-After, the
        // connection closed, and of an address holding the most (as counted here) when cut.
        int cuts = 0;
        const auto waitForCuts = [&](int wanted) {
            QDeadlineTimer deadline(kEventWaitMs);
            while (cuts < wanted && !deadline.hasExpired()) {
                for (Unfinished& u : crowd) {
                    if (cuts >= wanted) break;
                    if (u.answered) continue;
                    const HttpResult r = u.connection->readReply(0);
                    if (r.status == 0) continue;
                    u.answered = true;
                    ++cuts;
                    EXPECT_EQ(r.status, 503) << r.body.left(200).constData();
                    EXPECT_TRUE(retryAfter(r)) << "a cut body's answer without Retry-After";
                    const int most = std::max_element(holding.begin(), holding.end(), [](const auto& a, const auto& b) {
                                         return a.second < b.second;
                                     })->second;
                    EXPECT_EQ(holding[u.from], most) << "a body of an address holding " << holding[u.from]
                                                     << " was cut while another held " << most;
                    --holding[u.from];
                    if (u.connection->connected()) u.connection->socket().waitForDisconnected(kEventWaitMs);
                    EXPECT_FALSE(u.connection->connected()) << "a cut body's connection stayed open";
                }
            }
            return cuts >= wanted;
        };
        // The last two went past the total: once two bodies are cut, every one is counted.
        ASSERT_TRUE(waitForCuts(2)) << "the crowd's bodies past the total cut nothing (" << cuts << " cut)";

        RawConnection c(*env_, privateLoopback());
        QByteArray request = RawConnection::requestBytes("POST", newcomer.target, c.host(), env_->anonKey, newcomer.token,
                                                         newcomer.body, newcomer.contentType);
        c.write(request.replace("Content-Type: image/png\r\n", "Content-Type: image/png\r\nx-upsert: true\r\n"));
        const HttpResult answer = c.readReply(kEventWaitMs);
        EXPECT_EQ(answer.status, 200) << "a full body budget turned a newcomer away: " << answer.body.left(300).constData();
        EXPECT_TRUE(waitForCuts(3)) << "no body of the crowd made room for the newcomer";
        crowd.clear();
    }
    // Nothing stays counted: a body of the largest size from one address is taken as a whole.
    RawConnection last(*env_, privateLoopback());
    QByteArray upload = RawConnection::requestBytes("POST", "/storage/v1/object/avatars/" + s.userId.toUtf8() + "/avatar.png",
                                                    last.host(), env_->anonKey, s.accessToken,
                                                    QByteArray("\x89PNG\r\n\x1a\n", 8) +
                                                        QByteArray(config_.storageBodyLimitBytes - 8, 'l'),
                                                    "image/png");
    last.write(upload.replace("Content-Type: image/png\r\n", "Content-Type: image/png\r\nx-upsert: true\r\n"));
    EXPECT_EQ(last.readReply(kEventWaitMs).status, 200) << "the bodies of the rounds stayed counted";
}

// One download of an object: its head read, its body left to come as the client reads.
struct Download {
    Download(const BackendEnv& env, const QByteArray& target) : connection(env, privateLoopback(), 16 * 1024) {
        connection.write(RawConnection::requestBytes("GET", target, connection.host(), env.anonKey, {}, {}));
        QDeadlineTimer deadline(kEventWaitMs);
        while (!deadline.hasExpired()) {
            const qsizetype end = buffered.indexOf("\r\n\r\n");
            if (end >= 0) {
                head = buffered.left(end);
                buffered.remove(0, end + 4);
                for (const QByteArray& line : head.split('\n')) {
                    if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
                }
                return;
            }
            connection.socket().waitForReadyRead(20);
            buffered += connection.socket().read(16 * 1024);
        }
    }
    // The body as far as it comes before the gateway ends the connection or sends it all.
    QByteArray rest() {
        connection.socket().setReadBufferSize(0);
        QDeadlineTimer deadline(kEventWaitMs);
        while (buffered.size() < length && !deadline.hasExpired()) {
            if (!connection.socket().waitForReadyRead(50) && !connection.connected()) break;
            buffered += connection.socket().readAll();
        }
        buffered += connection.socket().readAll();
        return buffered;
    }
    RawConnection connection;
    QByteArray head;
    QByteArray buffered;
    qint64 length = -1;
};

// One signed-in user replaces its avatar again and again, asking each time for the picture and
// reading nothing. The replaced pictures its unfinished downloads keep on disk stay within the
// user's bound: the downloads of the longest-replaced end (the bytes they got fall short of their
// length), the others still send the exact bytes they promised. Once the downloads go, nothing
// replaced is held, and the next rounds are bounded the same way.
TEST_F(BodiesTest, ReplacedObjectsThatDownloadsHoldCountAgainstTheirOwner) {
    const qint64 bound = qMax(config_.storageReplacedBytesPerUser, config_.storageBodyLimitBytes);
    const qint64 size = qMin<qint64>(8 * 1024 * 1024, config_.storageBodyLimitBytes);
    const int kept = int(bound / size);
    const int versions = kept + 3;
    const QString pid = gatewayPid(*env_);
    ASSERT_FALSE(pid.isEmpty());
    const Session s = signIn(QStringLiteral("bodies-replaced"));
    const QString name = s.userId + QStringLiteral("/avatar.png");
    const QByteArray target = "/storage/v1/object/public/avatars/" + name.toUtf8();
    auto picture = [size](int v) { return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(size - 8, char('A' + v)); };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<Download>> downloads;
        QString id;
        for (int v = 0; v < versions; ++v) {
            const HttpResult up = client_->request("POST", QStringLiteral("/storage/v1/object/avatars/") + name, picture(v),
                                                   s.accessToken, {{"Content-Type", "image/png"}, {"x-upsert", "true"}});
            ASSERT_EQ(up.status, 200) << up.body.constData();
            id = up.object().value(QLatin1String("Id")).toString();
            downloads.push_back(std::make_unique<Download>(*env_, target));
            ASSERT_EQ(downloads.back()->length, size) << downloads.back()->head.constData();
        }
        // The picture's earlier files the gateway holds open (each stored under the object's id).
        const QString folder = stateDir(*env_) + QStringLiteral("/storage/avatars");
        const auto heldOfObject = [&] { return korvanta::test::removedFilesHeld(folder, pid, id); };
        const korvanta::test::RemovedFiles held = heldOfObject();
        EXPECT_LE(held.bytes, bound) << held.count << " replaced pictures held open for one user";
        // The longest-replaced ended short; the rest and the current one come whole and exact.
        const int ended = versions - 1 - kept;
        for (int v = 0; v < versions; ++v) {
            const QByteArray got = downloads[size_t(v)]->rest();
            if (v < ended) {
                EXPECT_LT(got.size(), size) << "the download of version " << v << " went on";
                EXPECT_TRUE(picture(v).startsWith(got)) << "version " << v << " sent bytes not its own";
            } else {
                EXPECT_EQ(got.size(), size) << "version " << v;
                EXPECT_TRUE(got == picture(v)) << "version " << v << " did not send the bytes it promised";
            }
        }
        downloads.clear();
        QDeadlineTimer deadline(kEventWaitMs);
        while (heldOfObject().count > 0 && !deadline.hasExpired()) QThread::msleep(20);
        EXPECT_EQ(heldOfObject().count, 0) << "replaced pictures stayed open after their downloads went";
    }
}

}  // namespace
