/*
 * Sends a report of one record through a backend procedure, with the reporter, the record, the
 * reason and the details as its parameters. A reply naming an error is turned into a thrown
 * Exception.
 */
#include "shared/repositories/record_report.h"

#include "platform/core/exception.h"
#include "platform/supabase/ordered_json.h"
#include "platform/supabase/supabase_client.h"
#include "shared/models/json_fields.h"

#include <QJsonObject>
#include <QJsonValue>

#include <utility>

namespace korvanta {

Task<void> sendRecordReport(BackendSession session, QString procedure, QString recordParameter, QString recordId,
                            QString reason, std::optional<QString> details) {
    // The reporter id is read before any request, so a signed-out user fails without calling the
    // backend.
    const QString reporterId = session.required().requireUserId();
    platform::supabase::OrderedJsonObject params{{QStringLiteral("p_reporter_id"), reporterId},
                                                 {recordParameter, recordId},
                                                 {QStringLiteral("p_reason"), reason},
                                                 {QStringLiteral("p_details"), jsonOrNull(details)}};
    // A reply that is not an object is accepted without further checks.
    const QJsonValue reply = co_await session.client().rpc(procedure, std::move(params));
    if (reply.isObject()) {
        const QJsonValue error = reply.toObject().value(QStringLiteral("error"));
        // Any present, non-null "error" fails the call. For example, {"error":"already reported"}
        // throws Exception("already reported"), while {"error":null} succeeds.
        if (!error.isNull() && !error.isUndefined()) {
            throw Exception(jsonText(error));
        }
    }
}

}  // namespace korvanta
