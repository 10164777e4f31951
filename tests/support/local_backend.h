// The running local backend for tests (label "backend"): its address and keys from the env file
// named by KORVANTA_BACKEND_ENV, the one-time code read from the backend's outbox, a fresh client
// of one's own, a unique address per run, fresh drivers signed in with a mailed code, and the demo
// administrator signed in with a token made here (a fixed address may ask for a code only once a
// minute). Without a backend a test skips, or fails where the test command requires one (see
// backend_required.h):
//
//     const auto backend = localBackend();
//     if (!backend) KORVANTA_SKIP_WITHOUT_BACKEND(kNoLocalBackend);
//
// or a fixture derived from LocalBackendTest (LocalBackendClientTest with a client) does it in SetUp.
#pragma once

#include "tests/support/backend_required.h"


#include "platform/async/wait_for.h"
#include "platform/config/env_config.h"
#include "platform/supabase/secret_store.h"
#include "platform/supabase/supabase_client.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace korvanta::testing {

using platform::async::waitFor;
using platform::supabase::OrderedJsonObject;
using platform::supabase::SupabaseClient;

inline constexpr const char* kNoLocalBackend = "KORVANTA_BACKEND_ENV is not set: no local backend";

struct LocalBackend {
    QString url;
    QString anonKey;
    QString outbox;
    QByteArray jwtSecret;
    platform::config::EnvConfig env;  // the whole file, for what only one test reads (PGHOST...)
};

// The backend named by KORVANTA_BACKEND_ENV; nullopt when it is unset, unreadable or names no
// address and key.
inline std::optional<LocalBackend> localBackend() {
    const QString path = qEnvironmentVariable("KORVANTA_BACKEND_ENV");
    if (path.isEmpty()) {
        return std::nullopt;
    }
    try {
        auto env = platform::config::EnvConfig::load(path);
        LocalBackend backend{env.value("SUPABASE_URL"), env.value("SUPABASE_ANON_KEY"), env.value("OUTBOX_DIR"),
                             env.value("JWT_SECRET").toUtf8(), env};
        if (backend.outbox.isEmpty()) {
            backend.outbox = env.value("STATE_DIR") + QStringLiteral("/outbox");
        }
        if (backend.url.isEmpty() || backend.anonKey.isEmpty()) {
            return std::nullopt;
        }
        return backend;
    } catch (...) {
        return std::nullopt;
    }
}

// The newest one-time code mailed to `email` (the last in its outbox file); empty when none.
inline QString codeFromOutbox(const LocalBackend& backend, const QString& email) {
    QFile file(QDir(backend.outbox).filePath(email + QStringLiteral(".txt")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QRegularExpression eightDigits(QStringLiteral("\\b(\\d{8})\\b"));
    QString code;
    auto matches = eightDigits.globalMatch(QString::fromUtf8(file.readAll()));
    while (matches.hasNext()) {
        code = matches.next().captured(1);
    }
    return code;
}

inline QString uniqueEmail(const QString& prefix) {
    return QStringLiteral("%1-%2@example.com").arg(prefix).arg(QRandomGenerator::global()->generate64(), 0, 16);
}

// A started client of its own (its session kept in memory, never refreshed on a timer), not
// signed in; without a `manager` the client makes its own.
inline std::unique_ptr<SupabaseClient> newClient(const LocalBackend& backend, QNetworkAccessManager* manager) {
    platform::supabase::SupabaseOptions options;
    options.networkManager = manager;
    options.secretStore = std::make_shared<platform::supabase::MemorySecretStore>();
    options.autoRefreshToken = false;
    auto client = std::make_unique<SupabaseClient>(backend.url, backend.anonKey, options);
    waitFor(client->start());
    return client;
}

// Signs `auth` (the app's AuthRepository) in as `email` through its own sign-in: asks for a code,
// reads it from the outbox and verifies it. Fails the test fatally when there is no code or no
// user afterwards (call it under ASSERT_NO_FATAL_FAILURE). A template, so that this header needs
// nothing of the app.
template <typename Auth>
void signInWithMailedCode(Auth& auth, const LocalBackend& backend, const QString& email) {
    const auto sent = waitFor(auth.signInWithEmail(email));
    const QString code = codeFromOutbox(backend, email);
    ASSERT_EQ(code.size(), 8) << "no code in the outbox";
    waitFor(auth.verifyEmailOtp(email, code, sent.verificationType));
    ASSERT_TRUE(auth.currentUser().has_value());
}

// One signed-in user with a client of its own.
struct Driver {
    std::unique_ptr<SupabaseClient> client;
    QString id;
};

inline Driver signIn(const LocalBackend& backend, QNetworkAccessManager* manager, const QString& email) {
    Driver driver;
    driver.client = newClient(backend, manager);
    OrderedJsonObject body;
    body.insert(QStringLiteral("email"), email);
    waitFor(driver.client->functions().invoke(QStringLiteral("send-email-otp"), body));
    const QString code = codeFromOutbox(backend, email);
    EXPECT_EQ(code.size(), 8) << email.toStdString();
    waitFor(driver.client->auth().verifyEmailOtp(email, code));
    driver.id = driver.client->auth().currentUser()->id;
    return driver;
}

// The demo administrator, signed in with a token made here (the one-time code of a fixed
// address may be asked for only once a minute).
inline const QString kAdminId = QStringLiteral("a1000000-0000-4000-8000-000000000001");

inline Driver adminDriver(const LocalBackend& backend, QNetworkAccessManager* manager) {
    const auto encode = [](const QJsonObject& object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding |
                                                                             QByteArray::OmitTrailingEquals);
    };
    const qint64 expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
    const QByteArray unsignedToken =
        encode({{"alg", "HS256"}, {"typ", "JWT"}}) + '.' +
        encode({{"sub", kAdminId}, {"role", "authenticated"}, {"aud", "authenticated"},
                {"email", "admin@korvanta.local"}, {"exp", double(expiresAt)}});
    const QByteArray signature = QMessageAuthenticationCode::hash(unsignedToken, backend.jwtSecret, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QJsonObject session{{"access_token", QString::fromLatin1(unsignedToken + '.' + signature)},
                              {"token_type", "bearer"},
                              {"expires_in", 3600},
                              {"expires_at", double(expiresAt)},
                              {"refresh_token", "unused"},
                              {"user", QJsonObject{{"id", kAdminId}, {"aud", "authenticated"}, {"role", "authenticated"},
                                                   {"email", "admin@korvanta.local"}}}};
    platform::supabase::SupabaseOptions options;
    options.networkManager = manager;
    auto store = std::make_shared<platform::supabase::MemorySecretStore>();
    options.secretStore = store;
    options.autoRefreshToken = false;
    Driver driver;
    driver.client = std::make_unique<SupabaseClient>(backend.url, backend.anonKey, options);
    waitFor(store->write(driver.client->storageKey(), QJsonDocument(session).toJson(QJsonDocument::Compact)));
    waitFor(driver.client->start());
    driver.id = kAdminId;
    return driver;
}

// A test against the running backend: SetUp skips it (or fails it where the test command requires
// a backend) when none runs, else leaves the backend and a network manager for the test's clients
// and calls setUpWithBackend(), a fixture's own set-up.
class LocalBackendTest : public ::testing::Test {
protected:
    void SetUp() final {
        backend = localBackend();
        if (!backend) {
            KORVANTA_SKIP_WITHOUT_BACKEND(kNoLocalBackend);
        }
        setUpWithBackend();
    }
    virtual void setUpWithBackend() {}

    std::optional<LocalBackend> backend;
    QNetworkAccessManager manager;
};

// The same with a started client of the test's own over that manager, not signed in; a fixture's
// own set-up goes in setUpWithClient().
class LocalBackendClientTest : public LocalBackendTest {
protected:
    void setUpWithBackend() final {
        client = newClient(*backend, &manager);
        setUpWithClient();
    }
    virtual void setUpWithClient() {}

    std::unique_ptr<SupabaseClient> client;
};

}  // namespace korvanta::testing
