/*
 * Turns a request's apikey and Bearer token into a CallerCheck by verifying each JWT against the
 * gateway secret, checking its role and copying its claims into a Caller. Tokens that verify are
 * kept in a mutex-guarded hash keyed by the raw token, so a repeated token skips signature
 * checking until its exp passes. resolve first requires a key that is not a user token, then lets
 * the Bearer token, when present, name the caller.
 */
#include "backend/gateway/caller.h"

#include <QDateTime>
#include <QJsonDocument>

namespace korvanta::gateway {

QByteArray CallerResolver::bearerToken(const HttpRequest& request) {
    const QByteArray auth = request.header("authorization").trimmed();
    // The prefix is matched without regard to case and needs at least one byte after it; "Bearer"
    // alone yields an empty token, which resolve then rejects as a non-Bearer Authorization
    // header.
    if (auth.size() > 7 && auth.left(7).toLower() == "bearer ") return auth.mid(7).trimmed();
    return {};
}

CallerResolver::CallerResolver(QByteArray secret, Clock now)
    : secret_(std::move(secret)),
      now_(now ? std::move(now) : Clock([] { return QDateTime::currentSecsSinceEpoch(); })) {}

CallerCheck CallerResolver::fromToken(const QByteArray& token) const {
    const qint64 now = now_();
    {
        QMutexLocker lock(&mutex_);
        const auto found = verified_.constFind(token);
        if (found != verified_.cend()) {
            // The same rule as the verification: a token is good strictly before its exp.
            if (double(found->caller.expiresAt) > double(now)) return *found;
            // An expired entry is dropped and the token goes through full verification again, so
            // the failure is reported by Jwt::verify.
            verified_.erase(found);
        }
    }
    CallerCheck check = verify(token, now);
    // Only a token whose exp is a whole second is remembered: the check above compares it.
    const double exp = check.caller.claims.value(QLatin1String("exp")).toDouble();
    // Example: an exp of 100.5 gives expiresAt 100, the two differ, and such a token is verified
    // afresh on every call.
    if (check.ok() && exp == double(check.caller.expiresAt)) {
        QMutexLocker lock(&mutex_);
        // At the cap the whole hash is emptied rather than evicting single entries, so every
        // client's tokens are verified once more.
        if (verified_.size() >= kCachedTokens) verified_.clear();
        verified_.insert(token, check);
    }
    return check;
}

CallerCheck CallerResolver::verify(const QByteArray& token, qint64 now) const {
    CallerCheck check;
    const Jwt::Verified v = Jwt::verify(token, secret_, now);
    if (!v.ok()) {
        check.problem = v.failure == Jwt::Failure::Expired ? CallerCheck::Problem::ExpiredToken
                                                          : CallerCheck::Problem::BadToken;
        check.detail = Jwt::describe(v.failure);
        return check;
    }
    const QString role = v.claims.value(QLatin1String("role")).toString();
    // Only these three roles are accepted; the offending role is cut to 64 characters in the
    // detail.
    if (role != QLatin1String("anon") && role != QLatin1String("authenticated") &&
        role != QLatin1String("service_role")) {
        check.problem = CallerCheck::Problem::BadRole;
        check.detail = QStringLiteral("role \"%1\" is not allowed").arg(role.left(64));
        return check;
    }
    Caller& c = check.caller;
    c.role = role;
    c.userId = v.claims.value(QLatin1String("sub")).toString();
    // Only authenticated tokens must carry sub; anon and service_role keys may have none.
    if (role == QLatin1String("authenticated") && c.userId.isEmpty()) {
        check.problem = CallerCheck::Problem::BadToken;
        check.detail = QStringLiteral("token has no subject");
        return check;
    }
    c.email = v.claims.value(QLatin1String("email")).toString();
    c.sessionId = v.claims.value(QLatin1String("session_id")).toString();
    c.claims = v.claims;
    c.claimsJson = QJsonDocument(v.claims).toJson(QJsonDocument::Compact);
    // exp is truncated to whole seconds; a missing exp reads as 0.
    c.expiresAt = qint64(v.claims.value(QLatin1String("exp")).toDouble());
    return check;
}

CallerCheck CallerResolver::resolve(const HttpRequest& request) const {
    QByteArray key = request.header("apikey").trimmed();
    // The header takes precedence over the query parameter.
    if (key.isEmpty()) key = request.queryValue(QStringLiteral("apikey")).toUtf8().trimmed();
    if (key.isEmpty()) {
        CallerCheck check;
        check.problem = CallerCheck::Problem::NoApiKey;
        return check;
    }
    const CallerCheck keyCheck = fromToken(key);
    // A user's own access token is refused as an API key even when it verifies.
    if (!keyCheck.ok() || keyCheck.caller.role == QLatin1String("authenticated")) {
        CallerCheck check;
        check.problem = CallerCheck::Problem::BadApiKey;
        return check;
    }
    const QByteArray bearer = bearerToken(request);
    if (bearer.isEmpty()) {
        // An Authorization header that is not a Bearer token is a mistake, not "anonymous".
        if (!request.header("authorization").trimmed().isEmpty()) {
            CallerCheck check;
            check.problem = CallerCheck::Problem::BadToken;
            check.detail = QStringLiteral("authorization is not a Bearer token");
            return check;
        }
        // With no Authorization header the key itself, anon or service_role, is the caller.
        return keyCheck;
    }
    return fromToken(bearer);
}

}  // namespace korvanta::gateway
