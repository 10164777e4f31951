/*
 * Builds the JSON error replies for each client protocol and maps database SQLSTATE codes to HTTP
 * statuses. postgrestFromDb handles database failures: it takes the status from
 * postgrestStatusFor, fills the PostgREST body from the DbError, and passes connection losses to
 * retryLater, which forces 503 and adds Retry-After. The other builders are independent and each
 * returns a finished HttpReply.
 */
#include "backend/gateway/api_error.h"

#include <QJsonObject>

#include "backend/gateway/caller.h"
#include "backend/gateway/db_connection.h"

namespace korvanta::gateway::replies {

HttpReply postgrest(int status, const QString& code, const QString& message, const QJsonValue& details,
                    const QJsonValue& hint) {
    // All four keys are always present; details and hint are JSON null unless the caller supplies
    // them.
    QJsonObject o{{QStringLiteral("code"), code},
                  {QStringLiteral("message"), message},
                  {QStringLiteral("details"), details},
                  {QStringLiteral("hint"), hint}};
    return HttpReply::json(status, o);
}

// The first match wins, so exact codes come before the prefix classes that contain them: 25006
// before 25, 57014 before 57, and P0001 before P0. Anything left unmatched is 400.
int postgrestStatusFor(const QByteArray& s, bool anonymous) {
    if (s == "42501") return anonymous ? 401 : 403;
    if (s == "23503" || s == "23505") return 409;
    if (s == "25006") return 405;
    if (s == "42883" || s == "42P01") return 404;
    if (s == "P0001") return 400;
    // A PT code carries its own status. PT404 gives 404, while PT099 or PTabc fail the range or
    // number check, fall through, and end at 400.
    if (s.startsWith("PT") && s.size() == 5) {
        bool ok = false;
        const int code = s.mid(2).toInt(&ok);
        if (ok && code >= 100 && code <= 599) return code;
    }
    if (isConnectionLoss(s) || s.startsWith("53")) return 503;
    if (s.startsWith("54")) return 413;
    if (s == "57014") return 504;  // statement timeout
    if (s.startsWith("0L") || s.startsWith("0P") || s.startsWith("28")) return 403;
    if (s.startsWith("09") || s.startsWith("25") || s.startsWith("2D") || s.startsWith("38") ||
        s.startsWith("39") || s.startsWith("3B") || s.startsWith("40") || s.startsWith("55") ||
        s.startsWith("57") || s.startsWith("58") || s.startsWith("F0") || s.startsWith("HV") ||
        s.startsWith("P0") || s.startsWith("XX")) {
        return 500;
    }
    return 400;
}

HttpReply postgrestFromDb(const DbError& e, const Caller& caller) {
    // Only the role text anon counts as anonymous, which turns a permission error into 401 instead
    // of 403.
    const bool anonymous = caller.role == QLatin1String("anon");
    int status = postgrestStatusFor(e.sqlState, anonymous);
    // Empty detail or hint texts become JSON null rather than empty strings.
    HttpReply r = postgrest(status, QString::fromUtf8(e.sqlState), e.message,
                            e.detail.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(e.detail),
                            e.hint.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(e.hint));
    // This replaces whatever status the mapping chose with 503 and adds the header.
    if (isConnectionLoss(e.sqlState)) retryLater(r);
    return r;
}

HttpReply& retryLater(HttpReply& reply) {
    reply.status = 503;
    reply.addHeader("Retry-After", "1");
    return reply;
}

HttpReply auth(const HttpRequest& request, int status, const QString& errorCode, const QString& message) {
    const QByteArray version = request.header("x-supabase-api-version");
    HttpReply r;
    // The presence of the version header alone selects the newer shape; its value is not checked.
    if (!version.isEmpty()) {
        r = HttpReply::json(status, {{QStringLiteral("code"), errorCode}, {QStringLiteral("message"), message}});
        r.addHeader("x-supabase-api-version", "2024-01-01");
    } else {
        // In the older shape, code holds the numeric HTTP status and error_code holds the text
        // code.
        r = HttpReply::json(status, {{QStringLiteral("code"), status},
                                     {QStringLiteral("error_code"), errorCode},
                                     {QStringLiteral("msg"), message}});
    }
    r.addHeader("x-sb-error-code", errorCode.toUtf8());
    return r;
}

HttpReply storage(int httpStatus, const QString& statusCode, const QString& error, const QString& message) {
    return HttpReply::json(httpStatus, {{QStringLiteral("statusCode"), statusCode},
                                        {QStringLiteral("error"), error},
                                        {QStringLiteral("message"), message}});
}

HttpReply gateway(int status, const QString& message, const QString& hint) {
    QJsonObject o{{QStringLiteral("message"), message}};
    // An empty hint is omitted rather than sent as an empty string.
    if (!hint.isEmpty()) o.insert(QStringLiteral("hint"), hint);
    return HttpReply::json(status, o);
}

HttpReply internal(const QString& message) {
    // XX000 is a code that postgrestStatusFor maps to 500, so the body and the status agree.
    return HttpReply::json(500, {{QStringLiteral("code"), QStringLiteral("XX000")},
                                 {QStringLiteral("message"), message},
                                 {QStringLiteral("details"), QJsonValue::Null},
                                 {QStringLiteral("hint"), QJsonValue::Null}});
}

}  // namespace korvanta::gateway::replies
