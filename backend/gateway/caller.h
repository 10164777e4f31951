// Who makes a request: the role and claims of the verified JWT. Every database statement made on
// a caller's behalf runs with this role and these claims, so the row rules decide.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <functional>

#include "backend/gateway/http_types.h"
#include "backend/gateway/jwt.h"

namespace korvanta::gateway {

struct Caller {
    QString role;    // "anon", "authenticated" or "service_role"
    QString userId;  // the sub claim; empty for the anon key
    QString email;
    QString sessionId;
    QJsonObject claims;
    QByteArray claimsJson;  // compact JSON handed to the database as request.jwt.claims
    qint64 expiresAt = 0;

    bool isUser() const { return role == QLatin1String("authenticated") && !userId.isEmpty(); }
    bool isService() const { return role == QLatin1String("service_role"); }
};

// The outcome of reading a request's credentials.
struct CallerCheck {
    enum class Problem { None, NoApiKey, BadApiKey, BadToken, ExpiredToken, BadRole };
    Problem problem = Problem::None;
    Caller caller;
    QString detail;
    bool ok() const { return problem == Problem::None; }
};

class CallerResolver {
public:
    using Clock = std::function<qint64()>;  // seconds since the epoch
    // Tokens that verify are remembered until they expire (at most kCachedTokens of them), so a
    // client's key and token are checked by signature once, not on every request.
    static constexpr int kCachedTokens = 4096;

    explicit CallerResolver(QByteArray secret, Clock now = {});

    // The API key (header apikey or query apikey) must be a valid anon or service_role key;
    // the Bearer token (or the key when there is none) names the caller.
    CallerCheck resolve(const HttpRequest& request) const;
    // Verifies one token and builds the caller from it (also used by realtime joins).
    CallerCheck fromToken(const QByteArray& token) const;
    static QByteArray bearerToken(const HttpRequest& request);

private:
    CallerCheck verify(const QByteArray& token, qint64 now) const;

    QByteArray secret_;
    Clock now_;
    mutable QMutex mutex_;
    mutable QHash<QByteArray, CallerCheck> verified_;
};

}  // namespace korvanta::gateway
