// FunctionsClient: calls the backend's server functions.
//
//   const FunctionResponse reply = co_await client.functions().invoke(
//       "send-email-otp", OrderedJsonObject{{"email", email}, {"preferred_locale", "ru"}});
#pragma once

#include "platform/async/task.h"
#include "platform/supabase/ordered_json.h"

#include <QByteArray>
#include <QJsonValue>
#include <QPointer>
#include <QString>

namespace korvanta::platform::supabase {

class SupabaseClient;

struct FunctionResponse {
    int status = 0;
    // By the reply's Content-Type: application/json → the decoded value (an empty body is
    // ""), any other type → the body as text. application/octet-stream leaves data null.
    QJsonValue data;
    QByteArray contentType;
    // The raw body (for binary replies).
    QByteArray body;
};

class FunctionsClient {
public:
    explicit FunctionsClient(SupabaseClient* client) : client_(client) {}

    // POST /functions/v1/<name> with the object as JSON. A status outside 200..299 throws
    // FunctionException(status, decoded body, reason); a 2xx JSON reply that is not JSON
    // throws FormatException.
    Task<FunctionResponse> invoke(QString name, OrderedJsonObject body = {}) const;

private:
    static Task<FunctionResponse> run(QPointer<SupabaseClient> client, QString name,
                                      OrderedJsonObject body);

    SupabaseClient* client_;
};

} // namespace korvanta::platform::supabase
