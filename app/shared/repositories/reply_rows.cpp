/*
 * Checks the shape of backend replies: a list first, then each row an object, each failure named
 * by the caller's text.
 */
#include "shared/repositories/reply_rows.h"

#include "platform/supabase/supabase_client.h"

#include <utility>

namespace korvanta {

QJsonArray replyRows(const QJsonValue& reply, const QString& procedure) {
    if (!reply.isArray()) {
        throw FormatException(QStringLiteral("The reply of %1 is not a list").arg(procedure));
    }
    return reply.toArray();
}

QList<QJsonObject> objectRows(const QJsonArray& rows, const QString& notObject) {
    // The reader hands each object back unchanged, so only the object check applies.
    return readRows(rows, notObject, [](const QJsonObject& row) { return row; });
}

Task<QList<QJsonObject>> rpcObjectRows(BackendSession session, QString procedure,
                                       platform::supabase::OrderedJsonObject params, QString notObject) {
    const QJsonValue reply = co_await session.client().rpc(procedure, std::move(params));
    // The list check runs first and uses the procedure's name. Only then is each row checked,
    // against the caller's own text.
    co_return objectRows(replyRows(reply, procedure), notObject);
}

}  // namespace korvanta
