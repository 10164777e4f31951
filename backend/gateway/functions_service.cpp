/*
 * Serves the two endpoints under /functions/v1. handle() runs on an HTTP thread and sends the
 * refusals that need no database itself. Everything else it queues on the database pool, where
 * execute() runs the chosen function and the result goes back through the reply handle. execute()
 * picks the function from the end of the path. It turns any exception into a 500 JSON reply after
 * rolling back. Both functions answer errors in the {ok, error_code, error} shape built by fail().
 */
#include "backend/gateway/functions_service.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include "backend/gateway/api_error.h"
#include "backend/gateway/db_pool.h"
#include "backend/gateway/otp_mailer.h"

namespace korvanta::gateway {

namespace {

// Error body shared by both functions: ok is false, error_code carries the machine-readable code
// and error the human text.
HttpReply fail(int status, const QString& code, const QString& message) {
    return HttpReply::json(status, {{QStringLiteral("ok"), false},
                                    {QStringLiteral("error_code"), code},
                                    {QStringLiteral("error"), message}});
}

// Succeeds only when the body parses cleanly and its top level is an object; an empty body, an
// array or a bare value gives false and leaves out untouched.
bool parseObject(const QByteArray& body, QJsonObject* out) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    *out = doc.object();
    return true;
}

// Checks only that email is a JSON string; the address itself is judged by OtpMailer::issue, whose
// status picks the reply.
HttpReply sendEmailOtp(const HttpRequest& req, DbConnection& conn, const GatewayConfig& config) {
    QJsonObject body;
    if (!parseObject(req.body, &body)) return fail(400, QStringLiteral("invalid_request"), QStringLiteral("The body must be a JSON object"));
    const QJsonValue email = body.value(QLatin1String("email"));
    if (!email.isString()) return fail(400, QStringLiteral("invalid_email"), QStringLiteral("An e-mail address is required"));
    QString locale = body.value(QLatin1String("preferred_locale")).toString();
    // A missing, empty or over-16-character preferred_locale falls back to "ru"; the locale is
    // only echoed in the reply and is not passed to the mailer.
    if (locale.isEmpty() || locale.size() > 16) locale = QStringLiteral("ru");
    const OtpMailer::Result r = OtpMailer::issue(conn, config, email.toString(), req.peer);
    switch (r.status) {
        // An invalid address and disabled sign-ups give the identical 400 reply, so the client
        // cannot tell the two cases apart.
        case OtpMailer::Result::Status::InvalidEmail:
        case OtpMailer::Result::Status::SignupsDisabled:
            return fail(400, QStringLiteral("invalid_email"), QStringLiteral("The e-mail address is not valid"));
        case OtpMailer::Result::Status::RateLimited: {
            // The wait is given twice, as retry_after in the body and as the Retry-After header,
            // both taken from r.retryAfterSeconds.
            HttpReply reply = HttpReply::json(429, {{QStringLiteral("ok"), false},
                                                    {QStringLiteral("error_code"), QStringLiteral("otp_rate_limit")},
                                                    {QStringLiteral("error"), QStringLiteral("A code was sent recently; try again later")},
                                                    {QStringLiteral("retry_after"), r.retryAfterSeconds}});
            reply.addHeader("Retry-After", QByteArray::number(r.retryAfterSeconds));
            return reply;
        }
        case OtpMailer::Result::Status::Sent: break;
    }
    // Echoes the address as the mailer returned it in r.email, not the raw input, plus a masked
    // copy of it.
    return HttpReply::json(200, {{QStringLiteral("ok"), true},
                                 {QStringLiteral("data"), QJsonObject{{QStringLiteral("email"), r.email},
                                                                      {QStringLiteral("locale"), locale},
                                                                      {QStringLiteral("verification_type"), QStringLiteral("email")},
                                                                      {QStringLiteral("masked_email"), OtpMailer::maskEmail(r.email)}}}});
}

HttpReply loyaltySync(const HttpRequest& req, const Caller& caller, DbConnection& conn) {
    // Only a signed-in user may sync, and only for itself: the body's user_id must equal the id
    // from the verified token, else 403.
    if (!caller.isUser()) return fail(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in first"));
    QJsonObject body;
    if (!parseObject(req.body, &body)) return fail(400, QStringLiteral("invalid_request"), QStringLiteral("The body must be a JSON object"));
    const QString userId = body.value(QLatin1String("user_id")).toString();
    if (userId != caller.userId) {
        return fail(403, QStringLiteral("forbidden"), QStringLiteral("Cards can only be synchronised for the signed-in user"));
    }
    // The database's loyalty_sync does the work for the verified user only; it runs with the
    // service role because it stamps columns the user may not write.
    Caller service;
    service.role = QStringLiteral("service_role");
    service.userId = caller.userId;
    // The claims carry role service_role and sub set to the user, so the statement runs with the
    // service role while still naming the user it acts for.
    service.claimsJson = QJsonDocument(QJsonObject{{QStringLiteral("role"), QStringLiteral("service_role")},
                                                   {QStringLiteral("sub"), caller.userId}})
                             .toJson(QJsonDocument::Compact);
    conn.begin();
    // actAs() is called after begin(), inside the transaction that the statement and commit() then
    // close.
    conn.actAs(service);
    // The result is cast to text so the JSON arrives in the first cell; userId is bound as a
    // parameter, not spliced into the SQL.
    const DbResult r = conn.exec("SELECT internal.loyalty_sync($1::uuid)::text", {userId.toUtf8()});
    conn.commit();
    // A cell that is not a JSON object yields an empty object that still gets ok: true; an ok set
    // by the database function is kept, while user_id and synced_at are always overwritten.
    QJsonObject result = QJsonDocument::fromJson(r.value(0, 0)).object();
    if (!result.contains(QLatin1String("ok"))) result.insert(QStringLiteral("ok"), true);
    result.insert(QStringLiteral("user_id"), userId);
    result.insert(QStringLiteral("synced_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    return HttpReply::json(200, result);
}

}  // namespace

FunctionsService::FunctionsService(const GatewayConfig& config, DbPool& pool, QObject* parent)
    : QObject(parent), config_(config), pool_(pool) {}

void FunctionsService::handle(const HttpRequest& request, const CallerCheck& check, const ReplyHandle& reply) {
    // Refusals are checked in the order token, function name, method, so an unknown name answers
    // 404 even for a GET; these use the {code, message} shape, not fail()'s.
    if (!check.ok()) {
        reply.send(HttpReply::json(401, {{QStringLiteral("code"), 401}, {QStringLiteral("message"), QStringLiteral("Invalid JWT")}}));
        return;
    }
    // The name is everything after the prefix, so a deeper path such as send-email-otp/x matches
    // neither function and gets 404.
    const QString name = request.path.mid(QStringLiteral("/functions/v1/").size());
    if (name != QLatin1String("send-email-otp") && name != QLatin1String("loyalty-sync")) {
        reply.send(HttpReply::json(404, {{QStringLiteral("code"), QStringLiteral("NOT_FOUND")},
                                         {QStringLiteral("message"), QStringLiteral("Requested function was not found")}}));
        return;
    }
    if (request.method != "POST") {
        reply.send(HttpReply::json(405, {{QStringLiteral("code"), 405}, {QStringLiteral("message"), QStringLiteral("Method not allowed")}}));
        return;
    }
    // The config is captured by pointer, so it must outlive every queued job; request and caller
    // are copied because the job runs after handle() returns.
    const GatewayConfig* config = &config_;
    const Caller caller = check.caller;
    // The reply is written on the connection's thread, where the request was read.
    const bool queued = pool_.submit<HttpReply>(
        reply.context(), [request, caller, config](DbConnection& conn) { return execute(request, caller, conn, *config); },
        [reply](HttpReply r) { reply.send(r); });
    // False from submit() means the job was not queued and its reply callback will not run, so 503
    // is sent here at once.
    if (!queued) reply.send(fail(503, QStringLiteral("busy"), QStringLiteral("The server is busy")));
}

HttpReply FunctionsService::execute(const HttpRequest& req, const Caller& caller, DbConnection& conn,
                                    const GatewayConfig& config) {
    try {
        // Anything not ending in send-email-otp goes to loyaltySync, which relies on handle()
        // having already limited the name to the two functions.
        if (req.path.endsWith(QLatin1String("/send-email-otp"))) return sendEmailOtp(req, conn, config);
        return loyaltySync(req, caller, conn);
    } catch (const DbError& e) {
        // Rolls back any transaction left open by the failed statement before the connection goes
        // back to the pool; a lost connection is passed through replies::retryLater.
        conn.rollbackQuietly();
        HttpReply r = fail(500, QStringLiteral("internal_error"), e.message);
        return isConnectionLoss(e.sqlState) ? replies::retryLater(r) : r;
    } catch (const std::exception& e) {
        conn.rollbackQuietly();
        return fail(500, QStringLiteral("internal_error"), QString::fromUtf8(e.what()));
    }
}

}  // namespace korvanta::gateway
