// Test support for the station and road repositories: a recording server standing in for the
// backend, answering each stored procedure and table read from a handler the test sets, and a
// backend client of its own pointed at it (optionally signed in); plus a box store in a
// temporary folder that BoxHelper uses while the fixture lives (TempBoxes, from temp_boxes.h).
#pragma once

#include "platform/async/wait_for.h"
#include "platform/boxes/box_helper.h"
#include "platform/boxes/box_store.h"
#include "platform/supabase/ordered_json.h"
#include "platform/supabase/secret_store.h"
#include "platform/supabase/supabase_client.h"
#include "tests/support/recording_server.h"

#include "tests/support/temp_boxes.h"
#include "tests/support/test_environment.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace korvanta::testing {

using korvanta::test::CannedResponse;
using korvanta::test::RecordedRequest;
using korvanta::test::RecordingServer;

// Every reply body is written by the same compact writer the client uses for its requests.
inline QByteArray compact(const QJsonValue& value) {
    return platform::supabase::compactJson(value);
}

// A JSON reply, 200 unless told otherwise; the publish test uses 201.
inline CannedResponse jsonReply(const QJsonValue& value, int status = 200) {
    return CannedResponse::json(status, compact(value));
}

// A 400 reply with a message and a code; the tests in this document expect the repositories to
// raise PostgrestException for it.
inline CannedResponse backendError(const QString& message = QStringLiteral("boom")) {
    return CannedResponse::json(400, compact(QJsonObject{{"message", message}, {"code", "P0001"}}));
}

// A station row that FuelStation::fromJson accepts.
inline QJsonObject stationRow(const QString& id, double latitude, double longitude,
                              const QString& name = QStringLiteral("Station")) {
    // Has only id, name, coordinates and creation time; the tests add no other station fields.
    return {{"id", id}, {"name", name}, {"latitude", latitude}, {"longitude", longitude},
            {"created_at", "2025-03-01T10:00:00Z"}};
}

// The parameters of a procedure call, in the order they were sent.
inline QStringList bodyKeys(const RecordedRequest& request) {
    // QJsonObject sorts keys, so read the order from the raw text.
    QStringList keys;
    // A small scanner over the raw body. A string counts as a key when it closes at depth 1 and is
    // followed directly by ':'. For {"a":{"b":1},"c":2} it answers a, c, since "b" sits at depth
    // 2. This relies on the compact form, with no space before a colon.
    const QString body = QString::fromUtf8(request.body);
    int depth = 0;
    bool inString = false;
    QString current;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (inString) {
            // After a backslash the next character is taken as it is, so an escaped quote does not
            // end the string.
            if (c == u'\\') { current += body[++i]; continue; }
            if (c == u'"') {
                inString = false;
                // Only top-level members count; keys of nested objects and strings inside arrays
                // are skipped.
                if (depth == 1 && i + 1 < body.size() && body[i + 1] == u':') keys.append(current);
                continue;
            }
            current += c;
            continue;
        }
        if (c == u'"') { inString = true; current.clear(); continue; }
        // Braces and brackets change the depth only outside strings, because string characters are
        // handled above and skipped.
        if (c == u'{' || c == u'[') ++depth;
        if (c == u'}' || c == u']') --depth;
    }
    return keys;
}

inline QJsonObject bodyObject(const RecordedRequest& request) {
    // A body that is not a JSON object yields an empty object, so value() then answers Undefined.
    return QJsonDocument::fromJson(request.body).object();
}

// The decoded query items of a table read.
inline QList<std::pair<QString, QString>> queryItems(const RecordedRequest& request) {
    QList<std::pair<QString, QString>> items;
    // The raw query is parsed and fully decoded, so percent escapes come back as the characters
    // the repository meant to send.
    const QUrlQuery query(QString::fromLatin1(request.rawQuery()));
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) items.append({item.first, item.second});
    return items;
}

// Answers the first item with that name. An absent item and an empty value both give an empty
// string, and the tests rely on that to mean "no such filter".
inline QString queryValue(const RecordedRequest& request, const QString& name) {
    for (const auto& item : queryItems(request)) {
        if (item.first == name) return item.second;
    }
    return {};
}

// Set up in this order: construct, register handlers with onRpc or onTable, call start(), then
// read what was sent through requestsTo or rpcCalls.
class FakeBackend {
public:
    using Handler = std::function<CannedResponse(const RecordedRequest&)>;

    // The secret store is made in the initializer list and shared with the client through its
    // options, so start() can put a session there before the client is built.
    FakeBackend() : store(std::make_shared<platform::supabase::MemorySecretStore>()) {
        // Not fatal: a server that fails to listen lets the test go on and fail on its requests.
        EXPECT_TRUE(server.listen());
        // Handlers are looked up per request by exact path, so handlers registered or replaced
        // after start() apply to the next request. Any other path gets a 404.
        server.setHandler([this](const RecordedRequest& request) {
            const QString path = QString::fromLatin1(request.path());
            if (handlers.contains(path)) return handlers.value(path)(request);
            return CannedResponse::json(404, R"({"message":"not found"})");
        });
    }

    // Starts the client; with a user id, signed in as that user.
    void start(const QString& userId = {}) {
        // With no id, nothing is written to the store and the client starts signed out.
        if (!userId.isEmpty()) {
            // An expiry an hour ahead, so the session is not already expired when the client looks
            // at it.
            const qint64 expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
            // Base64url without padding, the encoding of a JWT's parts.
            const auto encode = [](const QJsonObject& object) {
                return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(
                    QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
            };
            // header.payload.signature, with a fixed text as the signature; the payload carries
            // the user id as "sub" and the expiry.
            const QString token = QString::fromLatin1(
                encode({{"alg", "HS256"}, {"typ", "JWT"}}) + '.' +
                encode({{"sub", userId}, {"exp", double(expiresAt)}}) + ".signature");
            const QJsonObject session{{"access_token", token}, {"token_type", "bearer"},
                                      {"expires_in", 3600}, {"expires_at", double(expiresAt)},
                                      {"refresh_token", "refresh-0"},
                                      {"user", QJsonObject{{"id", userId}, {"aud", "authenticated"},
                                                           {"role", "authenticated"}}}};
            // Written before the client is built, so a session is already in the store when
            // start() runs.
            platform::async::waitFor(store->write(QStringLiteral("sb-127-auth-token"),
                                                  QJsonDocument(session).toJson(QJsonDocument::Compact)));
        }
        platform::supabase::SupabaseOptions options;
        options.secretStore = store;
        // With auto-refresh off, the client makes no token refresh calls during a test.
        options.autoRefreshToken = false;
        client = std::make_unique<platform::supabase::SupabaseClient>(server.baseUrl().toString(),
                                                                      QStringLiteral("anon-key"), options);
        // Blocks until the client has started, so the repository can use it at once.
        platform::async::waitFor(client->start());
    }

    // Answers requests to "/rest/v1/rpc/<name>".
    void onRpc(const QString& name, Handler handler) {
        // Inserting for a name that already has a handler replaces it.
        handlers.insert(QStringLiteral("/rest/v1/rpc/") + name, std::move(handler));
    }
    // Answers requests to "/rest/v1/<table>".
    void onTable(const QString& table, Handler handler) {
        handlers.insert(QStringLiteral("/rest/v1/") + table, std::move(handler));
    }

    // Compares only the path, so all requests to one table are found whatever their query.
    QList<RecordedRequest> requestsTo(const QString& path) const {
        QList<RecordedRequest> found;
        for (const RecordedRequest& request : server.requests()) {
            if (QString::fromLatin1(request.path()) == path) found.append(request);
        }
        return found;
    }
    QList<RecordedRequest> rpcCalls(const QString& name) const {
        return requestsTo(QStringLiteral("/rest/v1/rpc/") + name);
    }

    // Declared first, so it is constructed before the constructor body uses it and destroyed after
    // the client.
    RecordingServer server;
    std::shared_ptr<platform::supabase::MemorySecretStore> store;
    QHash<QString, Handler> handlers;
    // Null until start().
    std::unique_ptr<platform::supabase::SupabaseClient> client;
};

}  // namespace korvanta::testing
