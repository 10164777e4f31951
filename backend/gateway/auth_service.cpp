/*
 * Serves the auth endpoints: sign-in by emailed one-time code, refresh-token rotation, logout, and
 * reading or patching the current user. handle answers health and settings directly and queues
 * every other request on the database pool. There, execute dispatches on path and method to a
 * helper that runs one transaction on the pooled connection. Helpers report refusals by throwing
 * AuthFailure. execute rolls back, turns that failure or a DbError into an auth-shaped reply, and
 * the reply is sent from the callback on the connection's thread. A successful verification or
 * refresh returns a signed access token, the user object and a new refresh token.
 */
#include "backend/gateway/auth_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include "backend/gateway/api_error.h"
#include "backend/gateway/db_pool.h"
#include "backend/gateway/otp_mailer.h"
#include "backend/gateway/secrets.h"
#include "backend/gateway/sign_in_addresses.h"

namespace korvanta::gateway {

namespace {

// The user object as the auth service returns it.
const QByteArray kUserJson =
    "json_build_object('id', u.id, 'aud', 'authenticated', 'role', 'authenticated', 'email', u.email, "
    "'email_confirmed_at', u.email_confirmed_at, 'phone', coalesce(u.phone::text, ''), "
    "'confirmed_at', u.email_confirmed_at, 'last_sign_in_at', u.last_sign_in_at, "
    "'app_metadata', json_build_object('provider', 'email', 'providers', json_build_array('email')), "
    "'user_metadata', coalesce(u.raw_user_meta_data, '{}'::jsonb), 'identities', '[]'::json, "
    "'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', false)::text";

// Thrown by the request helpers and caught only in execute, which rolls back and builds the reply
// through failureReply.
class AuthFailure : public std::exception {
public:
    // The default of -1 means the reply carries no wait at all.
    AuthFailure(int s, QString c, QString m, int retryAfter = -1)
        : status(s), code(std::move(c)), message(std::move(m)), retryAfterSeconds(retryAfter) {}
    const char* what() const noexcept override { return "auth failure"; }
    int status;
    QString code;
    QString message;
    // >= 0: when the request may succeed (Retry-After, and retry_after in the body); 0: at once.
    int retryAfterSeconds;
};

// The failure's reply, with the wait it names in the header and the body.
HttpReply failureReply(const HttpRequest& req, const AuthFailure& f) {
    // replies::auth already built the body in one of its two shapes. It is parsed back here so
    // retry_after can be added to either shape. A wait of 0 still adds the header and the field.
    HttpReply r = replies::auth(req, f.status, f.code, f.message);
    if (f.retryAfterSeconds >= 0) {
        QJsonObject body = QJsonDocument::fromJson(r.body).object();
        body.insert(QStringLiteral("retry_after"), f.retryAfterSeconds);
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        r.addHeader("Retry-After", QByteArray::number(f.retryAfterSeconds));
    }
    return r;
}

// A blank body yields an empty object, so missing fields then fail each endpoint's own validation.
// Valid JSON that is not an object, such as an array, is refused like malformed text.
QJsonObject parseObject(const QByteArray& body) {
    if (body.trimmed().isEmpty()) return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        throw AuthFailure(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
    }
    return doc.object();
}

// Access-token claims are taken from the user JSON built by kUserJson. For example, with now at
// 1000 and a lifetime of 3600, exp and expires_at are 4600 and expires_in is 3600. Numbers go in
// as double because that is what QJsonValue holds.
QJsonObject sessionJson(const GatewayConfig& config, const QByteArray& userText, const QString& sessionId,
                        const QByteArray& refreshToken) {
    const QJsonObject user = QJsonDocument::fromJson(userText).object();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 exp = now + config.accessTokenLifetimeSeconds;
    QJsonObject claims{
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("exp"), double(exp)},
        {QStringLiteral("iat"), double(now)},
        {QStringLiteral("iss"), config.publicUrl() + QStringLiteral("/auth/v1")},
        {QStringLiteral("sub"), user.value(QLatin1String("id"))},
        {QStringLiteral("email"), user.value(QLatin1String("email"))},
        {QStringLiteral("phone"), user.value(QLatin1String("phone"))},
        {QStringLiteral("app_metadata"), user.value(QLatin1String("app_metadata"))},
        {QStringLiteral("user_metadata"), user.value(QLatin1String("user_metadata"))},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("aal"), QStringLiteral("aal1")},
        {QStringLiteral("amr"), QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("otp")},
                                                       {QStringLiteral("timestamp"), double(now)}}}},
        {QStringLiteral("session_id"), sessionId},
        {QStringLiteral("is_anonymous"), false}};
    return QJsonObject{{QStringLiteral("access_token"), QString::fromLatin1(Jwt::sign(claims, config.jwtSecret))},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), config.accessTokenLifetimeSeconds},
                       {QStringLiteral("expires_at"), double(exp)},
                       {QStringLiteral("refresh_token"), QString::fromLatin1(refreshToken)},
                       {QStringLiteral("user"), user}};
}

// Issues a refresh token for the session (stored as its hash) and answers the clear token.
QByteArray issueRefreshToken(DbConnection& conn, const QByteArray& userId, const QByteArray& sessionId,
                             const DbParam& parentHash) {
    // Only the SHA-256 hex of the token is stored, so the clear token exists only in this reply.
    // parentHash is null for a session's first token and the previous token's hash on rotation.
    const QByteArray token = secrets::randomToken(32);
    conn.exec("INSERT INTO auth.refresh_tokens (token_hash, user_id, session_id, created_at, revoked, parent_hash) "
              "VALUES ($1, $2, $3, now(), false, $4)",
              {secrets::sha256Hex(token), userId, sessionId, parentHash});
    return token;
}

HttpReply requestCode(const HttpRequest& req, DbConnection& conn, const GatewayConfig& config) {
    const QJsonObject body = parseObject(req.body);
    // A non-empty phone is refused before the email is examined, even when an email is also
    // present.
    if (body.contains(QLatin1String("phone")) && !body.value(QLatin1String("phone")).toString().isEmpty()) {
        throw AuthFailure(400, QStringLiteral("phone_provider_disabled"), QStringLiteral("Unsupported phone provider"));
    }
    const QJsonValue email = body.value(QLatin1String("email"));
    if (!email.isString()) {
        throw AuthFailure(400, QStringLiteral("validation_failed"), QStringLiteral("An email address or phone number is required"));
    }
    // A missing create_user defaults to true.
    const bool createUser = body.value(QLatin1String("create_user")).toBool(true);
    const OtpMailer::Result r = OtpMailer::issue(conn, config, email.toString(), req.peer, createUser);
    switch (r.status) {
        // Each status other than Sent throws. The return after the switch is reached only for a
        // status the switch does not list.
        case OtpMailer::Result::Status::Sent: return HttpReply::json(200, QJsonObject());
        case OtpMailer::Result::Status::InvalidEmail:
            throw AuthFailure(400, QStringLiteral("validation_failed"),
                              QStringLiteral("Unable to validate email address: invalid format"));
        case OtpMailer::Result::Status::SignupsDisabled:
            throw AuthFailure(422, QStringLiteral("otp_disabled"), QStringLiteral("Signups not allowed for otp"));
        case OtpMailer::Result::Status::RateLimited:
            throw AuthFailure(429, QStringLiteral("over_email_send_rate_limit"),
                              QStringLiteral("For security purposes, you can only request this after %1 seconds.")
                                  .arg(r.retryAfterSeconds));
    }
    return HttpReply::json(200, QJsonObject());
}

// The order is: validate the body, open a transaction, check the per-client minute limit, lock the
// address, find its live code, check the guess bounds, and only then compare the guess. The bound
// checks commit their refusal before throwing, so the counters survive execute's rollback.
HttpReply verifyCode(const HttpRequest& req, DbConnection& conn, const GatewayConfig& config) {
    const QJsonObject body = parseObject(req.body);
    static const QStringList emailTypes = {QStringLiteral("email"),   QStringLiteral("signup"),
                                           QStringLiteral("magiclink"), QStringLiteral("recovery"),
                                           QStringLiteral("invite"),  QStringLiteral("email_change")};
    const QString type = body.value(QLatin1String("type")).toString();
    const QString token = body.value(QLatin1String("token")).toString().trimmed();
    // One answer is shared by every unguessable case, so a client cannot tell an unknown address,
    // a missing code and a wrong code apart.
    const AuthFailure invalid(403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
    if (!body.value(QLatin1String("phone")).toString().isEmpty() || type == QLatin1String("sms") ||
        type == QLatin1String("phone_change")) {
        throw invalid;  // no text messages locally, so no phone code can be valid
    }
    if (!emailTypes.contains(type)) {
        throw AuthFailure(400, QStringLiteral("validation_failed"), QStringLiteral("Verify requires a verification type"));
    }
    // Requests by token_hash are always answered as invalid.
    if (!body.value(QLatin1String("token_hash")).toString().isEmpty()) throw invalid;
    const QString email = OtpMailer::normaliseEmail(body.value(QLatin1String("email")).toString());
    // The 64-character cap bounds the text that gets hashed.
    if (email.isEmpty() || token.isEmpty() || token.size() > 64) {
        throw AuthFailure(400, QStringLiteral("validation_failed"), QStringLiteral("Verify requires an email and a token"));
    }
    const QByteArray e = email.toUtf8();
    const QByteArray client = req.peer.toUtf8();
    conn.begin();
    // A client that sent too many wrong codes (to any address) is turned away before its guess
    // can use up anyone's code.
    const DbResult failures = conn.exec(
        "SELECT count(*) FROM auth.code_failures WHERE client = $1 AND failed_at > now() - interval '1 minute'",
        {client});
    // The row written by refuseGuess has no code_id, so that refusal counts only here and never
    // toward the per-code or per-account bounds, which filter on code_id.
    if (failures.value(0, 0).toInt() >= config.codeClientMaxFailures) {
        conn.rollbackQuietly();
        throw AuthFailure(429, QStringLiteral("over_request_rate_limit"),
                          QStringLiteral("Too many wrong codes from this client; try again later"));
    }
    // A guess that is not tried (no live code, or none left to this address) still costs the
    // guesser: it counts towards the client's limit above.
    auto refuseGuess = [&](const AuthFailure& answer) -> AuthFailure {
        conn.exec("INSERT INTO auth.code_failures (client) VALUES ($1)", {client});
        conn.commit();
        return answer;
    };
    // This transaction-scoped lock on a hash of the address serialises concurrent verifications
    // for one address, so counting and recording failures cannot interleave. It is released at
    // commit or rollback.
    conn.exec("SELECT pg_advisory_xact_lock(hashtext('korvanta-otp:' || $1))", {e});
    // This takes the newest unconsumed, unexpired code and locks its row. The third column is its
    // remaining life in seconds, rounded up.
    const DbResult code = conn.exec(
        "SELECT c.id, c.code_hash, ceil(extract(epoch FROM (c.expires_at - now())))::int "
        "FROM auth.one_time_codes c WHERE c.email = $1 AND c.consumed_at IS NULL "
        "AND c.expires_at > now() ORDER BY c.created_at DESC LIMIT 1 FOR UPDATE OF c",
        {e});
    if (code.rows() == 0) throw refuseGuess(invalid);
    const QByteArray codeId = code.value(0, 0);
    // Every wrong guess at the account's codes counts towards its bounds, whoever made it and
    // whether or not it asked for the code: asking gives no guesses beyond them, so a crowd of
    // addresses asking for the code cannot guess on without bound. Addresses the account signed
    // in from lately are held to bounds of their own instead, so that strangers spending the
    // account's guesses never keep its owner out on a machine it used before. Each address also
    // has a few guesses at a code, counted from its last request for it: asking again (once a
    // minute at most) gives it a few more without ending the code for whoever else holds it.
    const bool known = SignInAddresses::known(conn, e, client);
    // The four counts are: column 0, this client's failures at this code since its last request
    // for it, or all of them if it never requested it ('-infinity'); column 1, all failures at
    // this code; column 2, the account's code failures in the last day; column 3, this client's
    // share of those.
    const DbResult counts = conn.exec(
        "SELECT (SELECT count(*) FROM auth.code_failures f WHERE f.code_id = $1 AND f.client = $2 "
        "AND f.failed_at > coalesce((SELECT r.last_at FROM auth.code_requests r WHERE r.code_id = $1 AND r.client = $2), "
        "'-infinity')), "
        "(SELECT count(*) FROM auth.code_failures WHERE code_id = $1), "
        "(SELECT count(*) FROM auth.code_failures WHERE email = $3 AND code_id IS NOT NULL "
        "AND failed_at > now() - interval '1 day'), "
        "(SELECT count(*) FROM auth.code_failures WHERE email = $3 AND client = $2 AND code_id IS NOT NULL "
        "AND failed_at > now() - interval '1 day')",
        {codeId, client, e});
    // An address that used its guesses is told so, and when it may ask for the code again: its
    // minute between requests, and for a known address past its day's wrong codes, that day.
    auto ownGuessesUsed = [&](bool dayUsed) -> AuthFailure {
        // Column 0 is the seconds until this client may request again (its last request plus
        // codeRateLimitSeconds). Column 1 is the seconds until its Nth newest failure of the day
        // ages out, where N is codeKnownAddressMaxFailures. A missing row gives NULL, which
        // greatest turns into 0.
        const DbResult waits = conn.exec(
            "SELECT greatest(0, ceil(extract(epoch FROM ((SELECT max(last_at) FROM auth.code_requests "
            "WHERE email = $1 AND client = $2) + make_interval(secs => $3::int) - now()))))::int, "
            "greatest(0, ceil(extract(epoch FROM ((SELECT failed_at FROM auth.code_failures WHERE email = $1 AND client = $2 "
            "AND code_id IS NOT NULL AND failed_at > now() - interval '1 day' ORDER BY failed_at DESC "
            "OFFSET $4::int - 1 LIMIT 1) + interval '1 day' - now()))))::int",
            {e, client, QByteArray::number(config.codeRateLimitSeconds),
             QByteArray::number(config.codeKnownAddressMaxFailures)});
        // Example: with a 60-second rate limit and a last request 20 s ago, column 0 is 40. If
        // dayUsed is set and the counted failure is 23 h old, column 1 is 3600, so the wait is
        // 3600.
        const int wait = qMax(waits.value(0, 0).toInt(), dayUsed ? waits.value(0, 1).toInt() : 0);
        return refuseGuess(AuthFailure(
            429, QStringLiteral("otp_attempts_exceeded"),
            QStringLiteral("Too many wrong codes from this client for this code; request a new code"), wait));
    };
    const int ownAtCode = counts.value(0, 0).toInt();
    // A known address is held only to its own day's failures. The code-wide and account-wide
    // totals do not apply to it.
    if (known) {
        if (counts.value(0, 3).toInt() >= config.codeKnownAddressMaxFailures) throw ownGuessesUsed(true);
    } else {
        const bool codeSpent = counts.value(0, 1).toInt() >= config.codeMaxTotalAttempts;
        const bool daySpent = counts.value(0, 2).toInt() >= config.codeAccountMaxFailures;
        if (codeSpent || daySpent) {
            // When the bound that holds may free: the code ends (no stranger's request keeps a
            // code whose guesses are spent alive) and the day's oldest counted guess ages out.
            int wait = codeSpent ? code.value(0, 2).toInt() : 0;
            if (daySpent) {
                // This is the failure whose ageing past one day brings the count back under
                // codeAccountMaxFailures. For example, with a bound of 10 and the 10th newest
                // failure 22 h old, the wait is 7200.
                const DbResult oldest = conn.exec(
                    "SELECT ceil(extract(epoch FROM (failed_at + interval '1 day' - now())))::int FROM auth.code_failures "
                    "WHERE email = $1 AND code_id IS NOT NULL AND failed_at > now() - interval '1 day' "
                    "ORDER BY failed_at DESC OFFSET $2::int - 1 LIMIT 1",
                    {e, QByteArray::number(config.codeAccountMaxFailures)});
                if (oldest.rows() > 0) wait = qMax(wait, oldest.value(0, 0).toInt());
            }
            throw refuseGuess(AuthFailure(
                429, QStringLiteral("otp_account_attempts_exceeded"),
                QStringLiteral("Too many wrong codes for this account from clients it has not signed in from; "
                               "sign in from a client used before, or try again later"),
                qMax(1, wait)));
        }
    }
    // The per-address bound is checked last, for known and unknown addresses alike.
    if (ownAtCode >= config.codeMaxAttempts) throw ownGuessesUsed(false);
    // Both sides are hex SHA-256 digests, compared in constant time.
    if (!secrets::constantTimeEquals(secrets::sha256Hex(token.toUtf8()), code.value(0, 1))) {
        // A wrong guess never ends the code: it counts for the guessing address and the account.
        conn.exec("UPDATE auth.one_time_codes SET attempts = attempts + 1 WHERE id = $1", {codeId});
        // The known flag records which bound regime the address was under when it failed.
        conn.exec("INSERT INTO auth.code_failures (client, code_id, email, known) VALUES ($1, $2, $3, $4)",
                  {client, codeId, e, known ? QByteArray("true") : QByteArray("false")});
        // This prunes failures older than a day, which no count above looks at any more.
        conn.exec("DELETE FROM auth.code_failures WHERE failed_at < now() - interval '1 day'");
        // The failure is committed before throwing, so execute's rollback cannot undo it.
        conn.commit();
        throw invalid;
    }
    // The address becomes known for this account before the sign-in completes, within the same
    // transaction.
    SignInAddresses::remember(conn, e, client);
    conn.exec("UPDATE auth.one_time_codes SET used_at = now() WHERE id = $1", {codeId});
    // Once one code succeeds, every other outstanding code for the address is consumed, so none of
    // them can be used later.
    conn.exec("UPDATE auth.one_time_codes SET consumed_at = now() WHERE email = $1 AND consumed_at IS NULL", {e});
    // This upsert creates the user on first sign-in or updates it otherwise. email_confirmed_at
    // keeps its first value. Column 0 is the id and column 1 is the user JSON.
    const DbResult user = conn.exec(
        "WITH u AS (INSERT INTO auth.users AS x (id, email, email_confirmed_at, raw_user_meta_data, created_at, "
        "updated_at, last_sign_in_at) VALUES (gen_random_uuid(), $1, now(), '{}'::jsonb, now(), now(), now()) "
        "ON CONFLICT (email) DO UPDATE SET last_sign_in_at = now(), updated_at = now(), "
        "email_confirmed_at = coalesce(x.email_confirmed_at, now()) RETURNING x.*) "
        "SELECT u.id::text, " + kUserJson + " FROM u",
        {e});
    const QByteArray userId = user.value(0, 0);
    // The session expires sessionLifetimeDays after creation. Refresh checks that expiry through
    // not_after.
    const DbResult session = conn.exec(
        "INSERT INTO auth.sessions (id, user_id, created_at, not_after) "
        "VALUES (gen_random_uuid(), $1, now(), now() + make_interval(days => $2::int)) RETURNING id::text",
        {userId, QByteArray::number(config.sessionLifetimeDays)});
    const QByteArray sessionId = session.value(0, 0);
    const QByteArray refresh = issueRefreshToken(conn, userId, sessionId, std::nullopt);
    conn.commit();
    return HttpReply::json(200, sessionJson(config, user.value(0, 1), QString::fromLatin1(sessionId), refresh));
}

// Rotates a refresh token. The old one is revoked and a child is issued whose parent_hash is the
// old hash. Presenting a revoked token again ends its whole session.
HttpReply refreshSession(const HttpRequest& req, DbConnection& conn, const GatewayConfig& config) {
    const QString grant = req.queryValue(QStringLiteral("grant_type"));
    if (grant != QLatin1String("refresh_token")) {
        throw AuthFailure(400, QStringLiteral("unsupported_grant_type"),
                          QStringLiteral("Only the refresh_token grant is supported"));
    }
    const QJsonObject body = parseObject(req.body);
    const QString token = body.value(QLatin1String("refresh_token")).toString();
    // 512 characters is the limit on the token text before hashing.
    if (token.isEmpty() || token.size() > 512) {
        throw AuthFailure(400, QStringLiteral("validation_failed"), QStringLiteral("A refresh_token is required"));
    }
    const QByteArray hash = secrets::sha256Hex(token.toUtf8());
    conn.begin();
    // The row lock makes concurrent refreshes with the same token take turns, so only the first
    // one sees revoked as false. Column 3 is true only if the session exists and has not passed
    // not_after. Booleans come back as the text t or f.
    const DbResult row = conn.exec(
        "SELECT rt.user_id::text, rt.session_id::text, rt.revoked, "
        "(s.id IS NOT NULL AND (s.not_after IS NULL OR s.not_after > now())) "
        "FROM auth.refresh_tokens rt LEFT JOIN auth.sessions s ON s.id = rt.session_id "
        "WHERE rt.token_hash = $1 FOR UPDATE OF rt",
        {hash});
    if (row.rows() == 0) {
        conn.rollbackQuietly();
        throw AuthFailure(400, QStringLiteral("refresh_token_not_found"),
                          QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    }
    const QByteArray userId = row.value(0, 0);
    const QByteArray sessionId = row.value(0, 1);
    // An expired session is refused before the reuse check and without revoking anything.
    if (row.value(0, 3) != "t") {
        conn.rollbackQuietly();
        throw AuthFailure(400, QStringLiteral("session_expired"), QStringLiteral("Invalid Refresh Token: Session Expired"));
    }
    if (row.value(0, 2) == "t") {
        // A used token came back: someone holds a copy. End the whole session.
        conn.exec("UPDATE auth.refresh_tokens SET revoked = true WHERE session_id = $1", {sessionId});
        conn.exec("UPDATE auth.sessions SET not_after = now() WHERE id = $1", {sessionId});
        // The revocation is committed before throwing, so it survives execute's rollback.
        conn.commit();
        throw AuthFailure(400, QStringLiteral("refresh_token_already_used"),
                          QStringLiteral("Invalid Refresh Token: Already Used"));
    }
    conn.exec("UPDATE auth.refresh_tokens SET revoked = true WHERE token_hash = $1", {hash});
    const DbResult user = conn.exec("SELECT " + kUserJson + " FROM auth.users u WHERE u.id = $1", {userId});
    // Rolling back here leaves the presented token unrevoked.
    if (user.rows() == 0) {
        conn.rollbackQuietly();
        throw AuthFailure(400, QStringLiteral("user_not_found"), QStringLiteral("User not found"));
    }
    const QByteArray fresh = issueRefreshToken(conn, userId, sessionId, hash);
    conn.commit();
    return HttpReply::json(200, sessionJson(config, user.value(0, 0), QString::fromLatin1(sessionId), fresh));
}

void requireUser(const CallerCheck& check) {
    // A token that fails to verify gives 403 with the check's detail appended. A well-formed
    // caller that isUser rejects gives 401.
    if (check.problem == CallerCheck::Problem::BadToken || check.problem == CallerCheck::Problem::ExpiredToken ||
        check.problem == CallerCheck::Problem::BadRole) {
        throw AuthFailure(403, QStringLiteral("bad_jwt"),
                          QStringLiteral("invalid JWT: unable to parse or verify signature, ") + check.detail);
    }
    if (!check.caller.isUser()) {
        throw AuthFailure(401, QStringLiteral("no_authorization"),
                          QStringLiteral("This endpoint requires a valid Bearer token"));
    }
}

HttpReply logout(const HttpRequest& req, const CallerCheck& check, DbConnection& conn) {
    requireUser(check);
    const Caller& c = check.caller;
    QString scope = req.queryValue(QStringLiteral("scope"));
    // A missing scope means global.
    if (scope.isEmpty()) scope = QStringLiteral("global");
    if (scope != QLatin1String("global") && scope != QLatin1String("local") && scope != QLatin1String("others")) {
        throw AuthFailure(400, QStringLiteral("validation_failed"),
                          QStringLiteral("Parameter scope must be one of global, local, others"));
    }
    conn.begin();
    const QByteArray user = c.userId.toUtf8();
    const QByteArray session = c.sessionId.toUtf8();
    // The WHERE clause is chosen only from fixed texts, and the ids travel as parameters. The same
    // clause selects the sessions whose tokens are revoked and the sessions that are ended. An
    // empty session id matches no session, so local then changes nothing.
    QByteArray which;
    DbParams params;
    if (scope == QLatin1String("local")) {
        which = "id::text = $1";
        params = {session};
    } else if (scope == QLatin1String("others")) {
        which = "user_id::text = $1 AND id::text <> $2";
        params = {user, session};
    } else {
        which = "user_id::text = $1";
        params = {user};
    }
    conn.exec("UPDATE auth.refresh_tokens SET revoked = true WHERE session_id IN (SELECT id FROM auth.sessions WHERE " +
                  which + ")",
              params);
    conn.exec("UPDATE auth.sessions SET not_after = now() WHERE " + which, params);
    conn.commit();
    // Logout answers 204 with no body.
    return HttpReply::empty(204);
}

HttpReply currentUser(const HttpRequest& req, const CallerCheck& check, DbConnection& conn, const GatewayConfig& config) {
    requireUser(check);
    const Caller& c = check.caller;
    const QByteArray id = c.userId.toUtf8();
    conn.begin();
    // The session is checked only when the token carries a session_id.
    if (!c.sessionId.isEmpty()) {
        const DbResult s = conn.exec(
            "SELECT 1 FROM auth.sessions WHERE id::text = $1 AND (not_after IS NULL OR not_after > now())",
            {c.sessionId.toUtf8()});
        if (s.rows() == 0) {
            conn.rollbackQuietly();
            throw AuthFailure(403, QStringLiteral("session_not_found"),
                              QStringLiteral("Session from session_id claim in JWT does not exist"));
        }
    }
    DbResult user;
    if (req.method == "PUT") {
        const QJsonObject body = parseObject(req.body);
        // Any of these keys refuses the whole update, whatever its value.
        for (const char* key : {"email", "phone", "password", "nonce"}) {
            if (body.contains(QLatin1String(key))) {
                conn.rollbackQuietly();
                throw AuthFailure(422, QStringLiteral("validation_failed"),
                                  QStringLiteral("Changing the e-mail address, phone or password is not supported by "
                                                 "the local backend"));
            }
        }
        const QJsonValue data = body.value(QLatin1String("data"));
        if (!data.isUndefined() && !data.isObject()) {
            conn.rollbackQuietly();
            throw AuthFailure(400, QStringLiteral("validation_failed"), QStringLiteral("data must be an object"));
        }
        // A missing data field becomes an empty object. Merging it changes no metadata but still
        // updates updated_at.
        const QByteArray patch = QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact);
        // The metadata travels in every access token; a large one would make the tokens too big
        // for request headers and lock the user out.
        const DbResult size = conn.exec(
            "SELECT octet_length((coalesce(x.raw_user_meta_data, '{}'::jsonb) || $2::jsonb)::text) FROM auth.users x "
            "WHERE x.id::text = $1",
            {id, patch});
        if (size.rows() > 0 && size.value(0, 0).toLongLong() > config.userMetadataLimitBytes) {
            conn.rollbackQuietly();
            throw AuthFailure(400, QStringLiteral("validation_failed"),
                              QStringLiteral("User metadata is too large (at most %1 bytes)").arg(config.userMetadataLimitBytes));
        }
        user = conn.exec("WITH u AS (UPDATE auth.users x SET raw_user_meta_data = coalesce(x.raw_user_meta_data, "
                         "'{}'::jsonb) || $2::jsonb, updated_at = now() WHERE x.id::text = $1 RETURNING x.*) SELECT " +
                             kUserJson + " FROM u",
                         {id, patch});
    } else {
        user = conn.exec("SELECT " + kUserJson + " FROM auth.users u WHERE u.id::text = $1", {id});
    }
    // The commit comes before the row check, so a missing user yields 404 without any change
    // having been made.
    conn.commit();
    if (user.rows() == 0) {
        throw AuthFailure(404, QStringLiteral("user_not_found"), QStringLiteral("User from sub claim in JWT does not exist"));
    }
    // The user JSON text from the database is sent as the body unchanged.
    return HttpReply::jsonBytes(200, user.value(0, 0));
}

}  // namespace

AuthService::AuthService(const GatewayConfig& config, DbPool& pool, QObject* parent)
    : QObject(parent), config_(config), pool_(pool) {}

void AuthService::handle(const HttpRequest& request, const CallerCheck& check, const ReplyHandle& reply) {
    const QString path = request.path;
    // Health and settings are answered without touching the database.
    if (path == QLatin1String("/auth/v1/health")) {
        reply.send(HttpReply::json(200, {{QStringLiteral("name"), QStringLiteral("korvanta-local-auth")},
                                         {QStringLiteral("version"), QStringLiteral("local")},
                                         {QStringLiteral("description"), QStringLiteral("Local development auth")}}));
        return;
    }
    if (path == QLatin1String("/auth/v1/settings")) {
        reply.send(HttpReply::json(
            200, {{QStringLiteral("external"), QJsonObject{{QStringLiteral("email"), true}, {QStringLiteral("phone"), false}}},
                  {QStringLiteral("disable_signup"), false},
                  {QStringLiteral("mailer_autoconfirm"), false},
                  {QStringLiteral("phone_autoconfirm"), false},
                  {QStringLiteral("sms_provider"), QString()}}));
        return;
    }
    // The job captures a pointer to the config rather than a copy, so the AuthService must outlive
    // queued jobs. The request and the check are captured by value.
    const GatewayConfig* config = &config_;
    // The reply is written on the connection's thread, where the request was read.
    const bool queued = pool_.submit<HttpReply>(
        reply.context(), [request, check, config](DbConnection& conn) { return execute(request, check, conn, *config); },
        [reply](HttpReply r) { reply.send(r); });
    // When the pool refuses the job, the client gets 503 straight away.
    if (!queued) reply.send(replies::auth(request, 503, QStringLiteral("unexpected_failure"), QStringLiteral("The server is busy")));
}

// Runs on a pooled connection. Each catch rolls back before replying, so a helper's open
// transaction never outlives the request.
HttpReply AuthService::execute(const HttpRequest& req, const CallerCheck& check, DbConnection& conn,
                               const GatewayConfig& config) {
    try {
        const QString path = req.path;
        const bool post = req.method == "POST";
        if (path == QLatin1String("/auth/v1/otp") && post) return requestCode(req, conn, config);
        if (path == QLatin1String("/auth/v1/verify") && post) return verifyCode(req, conn, config);
        if (path == QLatin1String("/auth/v1/token") && post) return refreshSession(req, conn, config);
        if (path == QLatin1String("/auth/v1/logout") && post) return logout(req, check, conn);
        if (path == QLatin1String("/auth/v1/user") && (req.method == "GET" || req.method == "PUT")) {
            return currentUser(req, check, conn, config);
        }
        // An unknown path, or a known path with the wrong method, gives 404.
        return replies::auth(req, 404, QStringLiteral("not_found"), QStringLiteral("Not found"));
    } catch (const AuthFailure& f) {
        conn.rollbackQuietly();
        return failureReply(req, f);
    } catch (const DbError& e) {
        conn.rollbackQuietly();
        // SQLSTATE class 22 comes from a value the client supplied, so it is answered as 400
        // rather than 500.
        if (e.sqlState.startsWith("22")) {
            // A value the database cannot hold (a NUL character in text, ...) is the client's fault.
            return replies::auth(req, 400, QStringLiteral("validation_failed"), e.message);
        }
        HttpReply r = replies::auth(req, 500, QStringLiteral("unexpected_failure"), e.message);
        // A lost connection turns the 500 into 503 with Retry-After.
        return isConnectionLoss(e.sqlState) ? replies::retryLater(r) : r;
    } catch (const std::exception& e) {
        conn.rollbackQuietly();
        // Any other exception gives 500 with its what() text as the message.
        return replies::auth(req, 500, QStringLiteral("unexpected_failure"), QString::fromUtf8(e.what()));
    }
}

}  // namespace korvanta::gateway
