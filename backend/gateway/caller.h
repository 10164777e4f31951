// Who makes a request: the role and claims of the verified JWT. Every database statement made on
// a caller's behalf runs with this role and these claims, so the row rules decide.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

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
    explicit CallerResolver(QByteArray secret) : secret_(std::move(secret)) {}

    // The API key (header apikey or query apikey) must be a valid anon or service_role key;
    // the Bearer token (or the key when there is none) names the caller.
    CallerCheck resolve(const HttpRequest& request) const;
    // Verifies one token and builds the caller from it (also used by realtime joins).
    CallerCheck fromToken(const QByteArray& token) const;
    static QByteArray bearerToken(const HttpRequest& request);

private:
    QByteArray secret_;
};

}  // namespace korvanta::gateway
