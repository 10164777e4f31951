// Signing in to the running local backend for tests (label "backend"): the backend's address
// and keys from the env file named by KORVANTA_BACKEND_ENV, fresh drivers signed in with the
// one-time code from the backend's outbox, and the demo administrator signed in with a token
// made here (a fixed address may ask for a code only once a minute).
#pragma once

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

// Filled from the env file's SUPABASE_URL, SUPABASE_ANON_KEY, OUTBOX_DIR and JWT_SECRET values;
// localBackend() returns one only when url and anonKey are non-empty, so outbox and jwtSecret may
// still be empty.
struct LocalBackend {
    QString url;
    QString anonKey;
    QString outbox;
    QByteArray jwtSecret;
};

// Gives nullopt in three cases: KORVANTA_BACKEND_ENV is unset or empty, loading the env file
// throws, or the URL or anon key is empty.
inline std::optional<LocalBackend> localBackend() {
    const QString path = qEnvironmentVariable("KORVANTA_BACKEND_ENV");
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // The catch-all turns any exception from loading the file into nullopt, so a broken env file
    // counts the same as no backend.
    try {
        const auto env = platform::config::EnvConfig::load(path);
        LocalBackend backend{env.value("SUPABASE_URL"), env.value("SUPABASE_ANON_KEY"), env.value("OUTBOX_DIR"),
                             env.value("JWT_SECRET").toUtf8()};
        if (backend.url.isEmpty() || backend.anonKey.isEmpty()) {
            return std::nullopt;
        }
        return backend;
    } catch (...) {
        return std::nullopt;
    }
}

// Reads "<outbox>/<email>.txt" and returns the last standalone run of exactly eight digits in it.
// For example, text holding "12345678" and later "87654321" yields "87654321". A nine-digit run
// matches nothing because of the word boundaries. A file that cannot be opened, or holds no such
// run, yields an empty string.
inline QString codeFromOutbox(const LocalBackend& backend, const QString& email) {
    QFile file(QDir(backend.outbox).filePath(email + QStringLiteral(".txt")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression eightDigits(QStringLiteral("\\b(\\d{8})\\b"));
    QString code;
    auto matches = eightDigits.globalMatch(QString::fromUtf8(file.readAll()));
    while (matches.hasNext()) {
        code = matches.next().captured(1);
    }
    return code;
}

// One signed-in user with a client of its own.
struct Driver {
    // Owned by the driver, so the client lives exactly as long as the Driver value.
    std::unique_ptr<SupabaseClient> client;
    // The signed-in user's id, taken from the client's current user after sign-in, or the fixed
    // admin id in adminDriver.
    QString id;
};

// Signs in through the backend's own path: start the client, call the send-email-otp function,
// take the code from the outbox, then verify it. Each step is awaited before the next, because the
// outbox is read once with no retry, so the code must already be written when the function's reply
// arrives.
inline Driver signIn(const LocalBackend& backend, QNetworkAccessManager* manager, const QString& email) {
    platform::supabase::SupabaseOptions options;
    options.networkManager = manager;
    // A fresh in-memory store per driver keeps each driver's session apart from the others.
    options.secretStore = std::make_shared<platform::supabase::MemorySecretStore>();
    options.autoRefreshToken = false;
    Driver driver;
    driver.client = std::make_unique<SupabaseClient>(backend.url, backend.anonKey, options);
    waitFor(driver.client->start());
    OrderedJsonObject body;
    body.insert(QStringLiteral("email"), email);
    waitFor(driver.client->functions().invoke(QStringLiteral("send-email-otp"), body));
    const QString code = codeFromOutbox(backend, email);
    // EXPECT rather than ASSERT: a missing code is recorded and the verify call still runs with
    // whatever was read.
    EXPECT_EQ(code.size(), 8) << email.toStdString();
    waitFor(driver.client->auth().verifyEmailOtp(email, code));
    // Dereferences the current user that the verify call left signed in.
    driver.id = driver.client->auth().currentUser()->id;
    return driver;
}

// The demo administrator, signed in with a token made here (the one-time code of a fixed
// address may be asked for only once a minute).
inline const QString kAdminId = QStringLiteral("a1000000-0000-4000-8000-000000000001");

// Skips the one-time code entirely. It builds an HS256 token signed with the backend's JWT secret
// for kAdminId and wraps it in a session object. That session is written into the client's store
// under its storage key before start(), so the client starts already signed in. The token is
// accepted only if jwtSecret matches the backend's.
inline Driver adminDriver(const LocalBackend& backend, QNetworkAccessManager* manager) {
    // Each JWT segment is compact JSON in base64url with the trailing '=' padding removed.
    const auto encode = [](const QJsonObject& object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding |
                                                                             QByteArray::OmitTrailingEquals);
    };
    // One value serves both the exp claim and the session's expires_at, one hour ahead; expires_in
    // repeats the same 3600 seconds.
    const qint64 expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
    const QByteArray unsignedToken =
        encode({{"alg", "HS256"}, {"typ", "JWT"}}) + '.' +
        encode({{"sub", kAdminId}, {"role", "authenticated"}, {"aud", "authenticated"},
                {"email", "admin@korvanta.local"}, {"exp", double(expiresAt)}});
    // The signature is HMAC-SHA256 over the exact "header.payload" bytes, encoded like the other
    // segments; the token is then header.payload.signature.
    const QByteArray signature = QMessageAuthenticationCode::hash(unsignedToken, backend.jwtSecret, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The refresh token is a placeholder; autoRefreshToken is off below, so this client never asks
    // to refresh it.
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
    // Must happen before start(), which is where the client picks up a stored session.
    waitFor(store->write(driver.client->storageKey(), QJsonDocument(session).toJson(QJsonDocument::Compact)));
    waitFor(driver.client->start());
    driver.id = kAdminId;
    return driver;
}

inline QString uniqueEmail(const QString& prefix) {
    return QStringLiteral("%1-%2@example.com").arg(prefix).arg(QRandomGenerator::global()->generate64(), 0, 16);
}

}  // namespace korvanta::testing
