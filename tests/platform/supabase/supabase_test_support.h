// Shared pieces of the backend client tests: a fixture with a recording server, a client with
// short intervals and an in-memory secret store (and one with a repository over that client),
// token and session builders, readers of the requests sent, and a log capture.
#pragma once

#include "platform/async/wait_for.h"
#include "platform/supabase/http_transport.h"
#include "platform/supabase/secret_store.h"
#include "platform/supabase/supabase_client.h"
#include "tests/support/recording_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <type_traits>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// Same as the QString overload: gtest prints the bytes quoted instead of as raw data.
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}

namespace korvanta::platform::supabase::testing {

using korvanta::test::CannedResponse;
using korvanta::test::RecordedRequest;
using korvanta::test::RecordingServer;
using namespace std::chrono_literals;

// Sent as the apikey on every request and as the bearer token whenever no user is signed in.
inline const QString kAnonKey = QStringLiteral("anon-key-123");

// A JWT-shaped token (unsigned; the client reads only its exp claim).
inline QString makeJwt(qint64 exp, const QString& subject = QStringLiteral("user-1"),
                       const QString& salt = {}) {
    // Base64url without "=" padding, as the JWT format encodes its parts.
    const auto encode = [](const QJsonObject& object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const QByteArray header = encode({{"alg", "HS256"}, {"typ", "JWT"}});
    const QByteArray payload = encode({{"sub", subject},
                                       {"role", "authenticated"},
                                       {"aud", "authenticated"},
                                       {"exp", static_cast<double>(exp)},
                                       {"salt", salt}});
    // The third part is a fixed placeholder, never a real signature.
    return QString::fromLatin1(header + '.' + payload + ".signature");
}

inline qint64 nowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

inline QJsonObject userJson(const QString& id = QStringLiteral("user-1")) {
    return {{"id", id},
            {"aud", "authenticated"},
            {"role", "authenticated"},
            {"email", "driver@example.com"},
            {"phone", ""},
            {"app_metadata", QJsonObject{{"provider", "email"}}},
            {"user_metadata", QJsonObject{{"preferred_locale", "ru"}}}};
}

inline QJsonObject sessionJson(const QString& accessToken, const QString& refreshToken,
                               qint64 expiresIn = 3600) {
    // expires_at is now plus expiresIn, so the default session runs for an hour from the moment it
    // is built.
    return {{"access_token", accessToken},
            {"token_type", "bearer"},
            {"expires_in", static_cast<double>(expiresIn)},
            {"expires_at", static_cast<double>(nowSeconds() + expiresIn)},
            {"refresh_token", refreshToken},
            {"user", userJson()}};
}

inline QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
inline QByteArray compact(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The decoded query of a request, in order.
inline QueryItems queryOf(const RecordedRequest& request) {
    // The raw query is decoded fully, so "%20" comes back as a space, and items keep the order
    // they were sent in.
    return QUrlQuery(QString::fromUtf8(request.rawQuery())).queryItems(QUrl::FullyDecoded);
}

inline QJsonObject bodyObject(const RecordedRequest& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// Records every Qt log message while it lives.
class CapturedLog {
public:
    // Only one capture can be active, because the handler finds it through a single static
    // pointer; the pointer is set before the handler is installed so no message slips through.
    CapturedLog() {
        current() = this;
        previous_ = qInstallMessageHandler(&CapturedLog::handle);
    }
    ~CapturedLog() {
        // Puts back whatever handler was installed before this capture.
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Returns a copy taken under the lock, since Qt may call the handler from other threads.
    QStringList lines() const {
        QMutexLocker lock(&mutex_);
        return lines_;
    }
    bool contains(const QString& text) const {
        for (const QString& line : lines()) {
            if (line.contains(text)) {
                return true;
            }
        }
        return false;
    }

private:
    // A function-local static, so the pointer exists before the first capture without a separate
    // definition.
    static CapturedLog*& current() {
        static CapturedLog* capture = nullptr;
        return capture;
    }
    // Each line is the category followed by the text, with an empty category when none is given;
    // captured messages are not handed on to the previous handler.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (CapturedLog* capture = current()) {
            QMutexLocker lock(&capture->mutex_);
            capture->lines_.append(QString::fromUtf8(context.category ? context.category : "") +
                                   QLatin1Char(' ') + text);
        }
    }

    mutable QMutex mutex_;
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

inline SupabaseOptions fastOptions(QNetworkAccessManager* manager,
                                   std::shared_ptr<SecretStore> store) {
    SupabaseOptions options;
    options.networkManager = manager;
    options.secretStore = std::move(store);
    // Refresh is not automatic, so the tests decide when a refresh happens.
    options.autoRefreshToken = false;
    options.autoRefreshTick = 50ms;
    options.refreshRetryBase = 20ms;
    options.refreshRetryMax = 100ms;
    options.requestTimeout = 5s;
    options.clientInfo = QStringLiteral("korvanta-tests/1.0");
    // Short heartbeat, push and reconnect timings let realtime tests see heartbeats, timeouts and
    // reconnects within a few hundred milliseconds.
    options.realtime.heartbeatInterval = 200ms;
    options.realtime.pushTimeout = 1s;
    // The first retry waits 50 ms and the next 100 ms.
    options.realtime.reconnectDelays = {50ms, 100ms};
    return options;
}

class SupabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own listening server and a fresh, empty secret store.
        ASSERT_TRUE(server.listen());
        store = std::make_shared<MemorySecretStore>();
    }

    void TearDown() override {
        // The client goes first, while the server and network manager it uses still exist.
        client.reset();
    }

    SupabaseOptions options() { return fastOptions(&manager, store); }

    // A started client (the stored session, if any, restored).
    SupabaseClient& startClient(SupabaseOptions clientOptions) {
        // The client talks to the recording server's base URL with the fixed anon key.
        client = std::make_unique<SupabaseClient>(server.baseUrl().toString(), kAnonKey,
                                                  std::move(clientOptions));
        // Blocks until start has finished, including restoring any session already in the store.
        platform::async::waitFor(client->start());
        return *client;
    }
    SupabaseClient& startClient() { return startClient(options()); }

    // Stores a session as an earlier run would have left it.
    void storeSession(const QJsonObject& session) {
        // Writes the session under the key the client reads its stored session from at start.
        platform::async::waitFor(
            store->write(QStringLiteral("sb-127-auth-token"), compact(session)));
    }

    // Signs in through a canned verify reply and forgets the request.
    void signIn(const QString& accessToken, const QString& refreshToken, qint64 expiresIn = 3600) {
        // The next request, the OTP verification, gets a session built from these tokens.
        server.enqueue(CannedResponse::json(200, compact(sessionJson(accessToken, refreshToken,
                                                                     expiresIn))));
        platform::async::waitFor(client->auth().verifyEmailOtp(
            QStringLiteral("driver@example.com"), QStringLiteral("12345678")));
        // Clears the recorded sign-in request, so later checks see only the test's own requests.
        server.takeRequests();
    }
    // Signs in a driver whose session runs for an hour.
    void signInDriver() { signIn(makeJwt(nowSeconds() + 3600), QStringLiteral("r1")); }

    // Members are destroyed in reverse order: client, store, manager, then server.
    RecordingServer server;
    QNetworkAccessManager manager;
    std::shared_ptr<MemorySecretStore> store;
    std::unique_ptr<SupabaseClient> client;
};

// A client started before each test.
class StartedClientTest : public SupabaseTest {
protected:
    void SetUp() override {
        SupabaseTest::SetUp();
        startClient();
    }
};

// A started client and one repository over it; the repository goes before the client it reads.
// Repositories that take more than the client override makeRepository.
template <typename Repository>
class RepositoryTest : public StartedClientTest {
protected:
    void SetUp() override {
        StartedClientTest::SetUp();
        // Built in SetUp rather than in the constructor, so an override of makeRepository in a
        // derived fixture is the one called.
        repository = makeRepository(client.get());
    }
    void TearDown() override {
        // The repository is destroyed before the client it reads from.
        repository.reset();
        StartedClientTest::TearDown();
    }
    virtual std::unique_ptr<Repository> makeRepository(SupabaseClient* backend) {
        // Checked at compile time, so a repository that needs more than the client still compiles
        // here and only fails when its fixture does not override this.
        if constexpr (std::is_constructible_v<Repository, SupabaseClient*>) {
            return std::make_unique<Repository>(backend);
        } else {
            ADD_FAILURE() << "the fixture does not say how to build its repository";
            // Returning null leaves repository empty; the failure was already reported above.
            return nullptr;
        }
    }

    std::unique_ptr<Repository> repository;
};

} // namespace korvanta::platform::supabase::testing
