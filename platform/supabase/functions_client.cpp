/*
 * Sends a server function call as a JSON POST through the SupabaseClient's authorized send. It
 * builds a FunctionResponse that keeps the status, Content-Type and raw body, and chooses data by
 * media type. Any reply outside 2xx is thrown as FunctionException carrying that data and the
 * status's reason phrase.
 */
#include "platform/supabase/functions_client.h"

#include "platform/core/exception.h"
#include "platform/supabase/http_transport.h"
#include "platform/supabase/postgrest_query.h"
#include "platform/supabase/supabase_client.h"

namespace korvanta::platform::supabase {

namespace {

// Compares only the media type, lower-cased and without parameters: "Application/Problem+JSON;
// charset=utf-8" gives "application/problem+json" and counts as JSON.
bool isJsonType(const QByteArray& contentType) {
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "application/json" || type.endsWith("+json");
}

} // namespace

// Goes through a static coroutine that holds a QPointer, so a SupabaseClient deleted before the
// body runs shows up as null and is reported as StateError.
Task<FunctionResponse> FunctionsClient::invoke(QString name, OrderedJsonObject body) const {
    return run(QPointer<SupabaseClient>(client_), std::move(name), std::move(body));
}

Task<FunctionResponse> FunctionsClient::run(QPointer<SupabaseClient> client, QString name,
                                            OrderedJsonObject body) {
    if (!client) {
        throw StateError(QStringLiteral("Supabase is not initialized"));
    }
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        throw FormatException(QStringLiteral("Invalid function name"));
    }
    HttpRequest request;
    request.method = "POST";
    request.path = "/functions/v1/" + HttpTransport::encodePathSegment(name);
    request.headers.emplace_back(QByteArrayLiteral("Content-Type"),
                                 QByteArrayLiteral("application/json"));
    request.body = body.toJson();
    const NetworkResult result =
        co_await client->sendAuthorized(request, QStringLiteral("functions"));

    FunctionResponse response;
    response.status = result.status;
    response.contentType = result.header("Content-Type");
    response.body = result.body;
    const bool success = result.status >= 200 && result.status < 300;
    const QByteArray type = response.contentType.split(';').first().trimmed().toLower();
    if (isJsonType(response.contentType)) {
        if (result.body.trimmed().isEmpty()) {
            response.data = QString();
        } else if (success) {
            response.data = decodeJsonBody(result.body, QStringLiteral("functions"));
        } else {
            try {
                response.data = decodeJsonBody(result.body, QStringLiteral("functions"));
            } catch (const FormatException&) {
                response.data = bodySnippet(result.body);
            }
        }
    } else if (type != "application/octet-stream") {
        response.data = success ? QString::fromUtf8(result.body) : bodySnippet(result.body);
    }
    if (!success) {
        throw FunctionException(result.status, response.data, reasonPhrase(result.status));
    }
    co_return response;
}

} // namespace korvanta::platform::supabase
