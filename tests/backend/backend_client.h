// Test helper: talks to a running local backend over plain HTTP and WebSocket. The backend's
// address, public key, JWT secret and outbox folder come from the env file named by the
// environment variable KORVANTA_BACKEND_ENV (written by backend/scripts/start.sh).
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QWebSocket>

#include <functional>
#include <optional>

namespace korvanta::testing {

struct BackendEnv {
    QString url;
    QByteArray anonKey;
    QByteArray jwtSecret;
    QString outboxDir;
    // The database the gateway uses (unix socket folder, port, name); empty when not given.
    QByteArray pgHost;
    QByteArray pgPort;
    QByteArray pgDatabase;
    // A libpq connection string of the gateway's login role, for tests that look at the database.
    QByteArray gatewayConnInfo() const;
    static std::optional<BackendEnv> load();
    // The same from a backend.env file of the given path.
    static std::optional<BackendEnv> fromFile(const QString& path);
};

struct HttpResult {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const;
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    QJsonObject object() const { return json().object(); }
    QJsonArray array() const { return json().array(); }
    bool isJson() const;
};

struct Session {
    QByteArray accessToken;
    QByteArray refreshToken;
    QString userId;
    QString email;
};

class BackendClient {
public:
    explicit BackendClient(BackendEnv env) : env_(std::move(env)) {}

    const BackendEnv& env() const { return env_; }

    // One request; token empty means the anon key. Extra headers override the defaults.
    HttpResult request(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                       const QByteArray& token = {}, const QList<QPair<QByteArray, QByteArray>>& headers = {},
                       bool withApiKey = true);
    HttpResult get(const QString& path, const QByteArray& token = {}) { return request("GET", path, {}, token); }
    HttpResult post(const QString& path, const QJsonValue& body, const QByteArray& token = {},
                    const QList<QPair<QByteArray, QByteArray>>& headers = {});

    static QString uniqueEmail(const QString& prefix);
    // The newest 8-digit code mailed to the address, read from the outbox folder.
    QString codeFromOutbox(const QString& email) const;
    // Requests a code through "send-email-otp", reads it from the outbox and verifies it.
    Session signIn(const QString& email);

private:
    BackendEnv env_;
    QNetworkAccessManager nam_;
};

// A realtime connection that records every frame it receives.
class RealtimeProbe {
public:
    explicit RealtimeProbe(const BackendEnv& env);
    bool connected() const { return connected_; }
    void push(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref,
              const QString& joinRef = {});
    // Waits until a frame satisfies the predicate; answers it, or nothing after timeoutMs.
    std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject&)>& match, int timeoutMs);
    QList<QJsonObject> frames() const { return frames_; }

private:
    QWebSocket socket_;
    bool connected_ = false;
    QList<QJsonObject> frames_;
};

}  // namespace korvanta::testing
