// A local stand-in for the backend in application tests: a recording server answering the
// auth endpoints (refresh, sign-out, code verification) and reads of the "users" table from
// rows the test sets, with adjustable delays; the process-wide backend client pointed at it,
// with an in-memory session store (optionally holding a session from an "earlier run").
#pragma once

#include "core/service_providers.h"
#include "platform/async/sleep.h"
#include "platform/async/wait_for.h"
#include "platform/supabase/secret_store.h"
#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "shared/services/supabase_service.h"
#include "tests/support/test_environment.h"
#include "tests/support/recording_server.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace korvanta::testing {

// Runs the event loop for a while.
inline platform::async::Task<void> pauseTask(std::chrono::milliseconds delay) {
    co_await platform::async::sleepFor(delay);
}
inline void spin(std::chrono::milliseconds delay) {
    platform::async::waitFor(pauseTask(delay));
}

using korvanta::test::CannedResponse;
using korvanta::test::RecordedRequest;
using korvanta::test::RecordingServer;

inline QString fakeJwt(const QString& subject, qint64 expiresAt) {
    const auto encode = [](const QJsonObject& object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(encode({{"alg", "HS256"}, {"typ", "JWT"}}) + '.' +
                               encode({{"sub", subject}, {"exp", double(expiresAt)}}) +
                               ".signature");
}

inline QJsonObject sessionReply(const QString& userId, const QString& refreshToken) {
    const qint64 expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
    return {{"access_token", fakeJwt(userId, expiresAt)},
            {"token_type", "bearer"},
            {"expires_in", 3600},
            {"expires_at", double(expiresAt)},
            {"refresh_token", refreshToken},
            {"user", QJsonObject{{"id", userId}, {"aud", "authenticated"},
                                 {"role", "authenticated"}, {"email", userId + "@example.com"}}}};
}

// A row of "users" that the record reader accepts.
inline QJsonObject userRow(const QString& id, const QString& displayName) {
    return {{"id", id},
            {"display_name", displayName},
            {"role", "user"},
            {"fuel_hero_badge", "novice"},
            {"created_at", "2024-05-01T10:00:00Z"}};
}

class BackendFixture {
public:
    BackendFixture()
        : store(std::make_shared<platform::supabase::MemorySecretStore>()),
          facade(std::make_unique<platform::state::ProviderContainer>(
              std::vector<platform::state::Override>{clientOverride()})) {
        EXPECT_TRUE(server.listen());
        server.setHandler([this](const RecordedRequest& request) { return answer(request); });
        env.useBackendContainer(facade.get());
    }
    // The facade's container goes after the client (members: env, then facade).
    ~BackendFixture() { platform::supabase::SupabaseClient::disposeInstance(); }

    // Serves the process-wide client of start() as the composition root serves its client.
    static platform::state::Override clientOverride() {
        return supabaseClientProvider.overrideWith(
            [](platform::state::Ref&) -> platform::supabase::SupabaseClient* {
                if (auto* client = platform::supabase::SupabaseClient::instance()) {
                    return client;
                }
                throwSupabaseNotInitialized();
            });
    }

    // A session kept from an earlier run, current once the client starts.
    void storeSession(const QString& userId) {
        platform::async::waitFor(store->write(
            QStringLiteral("sb-127-auth-token"),
            QJsonDocument(sessionReply(userId, "refresh-0")).toJson(QJsonDocument::Compact)));
    }

    // Initialises the process-wide client against the server.
    void start() {
        platform::supabase::SupabaseOptions options;
        options.secretStore = store;
        options.autoRefreshToken = false;
        if (requestDeadline) {
            options.requestDeadline = *requestDeadline;
        }
        platform::async::waitFor(platform::supabase::SupabaseClient::initialize(
            server.baseUrl().toString(), QStringLiteral("anon-key"), options));
        facade->invalidate(supabaseClientProvider);
    }

    platform::supabase::SupabaseClient& client() {
        return *platform::supabase::SupabaseClient::instance();
    }

    // Reads of "users" so far.
    int userReads() const {
        int count = 0;
        for (const RecordedRequest& request : server.requests()) {
            count += request.path() == "/rest/v1/users" ? 1 : 0;
        }
        return count;
    }

    RecordingServer server;
    std::shared_ptr<platform::supabase::MemorySecretStore> store;
    // The container SupabaseService reads while the fixture lives.
    std::unique_ptr<platform::state::ProviderContainer> facade;
    TestEnvironment env;  // after the facade's container: uninstalls it first
    // The rows of "users" by id; a read answers the row of the id asked for, or no row.
    QHash<QString, QJsonObject> rows;
    // Delays of the next reads of "users", in order (then none).
    QList<int> userReadDelays;
    // The user id the next refresh and code verification sign in.
    QString nextSessionUser = QStringLiteral("user-1");
    // The client's overall request deadline (set before start()); none: the client's own.
    std::optional<std::chrono::milliseconds> requestDeadline;
    // When positive, reads of "users" send their body one byte at a time, this far apart.
    int userReadTrickleMs = 0;

private:
    CannedResponse answer(const RecordedRequest& request) {
        const QByteArray path = request.path();
        if (path == "/rest/v1/users") {
            const QUrlQuery query(QString::fromLatin1(request.rawQuery()));
            QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
            id.remove(0, 3);  // "eq."
            QJsonArray result;
            if (rows.contains(id)) {
                result.append(rows.value(id));
            }
            CannedResponse response =
                CannedResponse::json(200, QJsonDocument(result).toJson(QJsonDocument::Compact));
            if (!userReadDelays.isEmpty()) {
                response.delayMs = userReadDelays.takeFirst();
            }
            response.trickleMs = userReadTrickleMs;
            return response;
        }
        if (path == "/auth/v1/token" || path == "/auth/v1/verify") {
            return CannedResponse::json(
                200, QJsonDocument(sessionReply(nextSessionUser, "refresh-next"))
                         .toJson(QJsonDocument::Compact));
        }
        if (path == "/auth/v1/logout") {
            return CannedResponse::empty(204);
        }
        return CannedResponse::json(404, R"({"message":"not found"})");
    }
};

}  // namespace korvanta::testing
