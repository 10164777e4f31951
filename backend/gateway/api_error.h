// Error replies in the shapes the clients parse: PostgREST {"code","message","details","hint"},
// auth {"code","message"} / {"code","error_code","msg"}, storage {"statusCode","error","message"},
// and the API gateway's {"message","hint"}.
#pragma once

#include <QJsonValue>
#include <QString>

#include <exception>

#include "backend/gateway/http_types.h"

namespace korvanta::gateway {

class DbError;
struct Caller;

// Thrown by request parsing; carries the finished reply.
class ApiError : public std::exception {
public:
    explicit ApiError(HttpReply r) : reply(std::move(r)) {}
    const char* what() const noexcept override { return "api error"; }
    HttpReply reply;
};

namespace replies {

HttpReply postgrest(int status, const QString& code, const QString& message,
                    const QJsonValue& details = QJsonValue::Null, const QJsonValue& hint = QJsonValue::Null);
// A database failure as PostgREST reports it, with its status mapping.
HttpReply postgrestFromDb(const DbError& error, const Caller& caller);
int postgrestStatusFor(const QByteArray& sqlState, bool anonymous);

// Auth errors: the 2024-01-01 shape when the client sent that API version, else the older one.
HttpReply auth(const HttpRequest& request, int status, const QString& errorCode, const QString& message);

// A reply to a request the database could not take because its connection was lost or could not
// be made (isConnectionLoss): 503, with a Retry-After the clients' retries may follow.
HttpReply& retryLater(HttpReply& reply);

// Storage errors: HTTP status and the statusCode text in the body may differ, as the service does.
HttpReply storage(int httpStatus, const QString& statusCode, const QString& error, const QString& message);

// The API gateway's own answers (missing or invalid API key, no route).
HttpReply gateway(int status, const QString& message, const QString& hint = {});

HttpReply internal(const QString& message);

}  // namespace replies
}  // namespace korvanta::gateway
