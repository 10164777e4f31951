#include "shared/repositories/reply_rows.h"

namespace korvanta {

QJsonArray replyRows(const QJsonValue& reply, const QString& procedure) {
    if (!reply.isArray()) {
        throw FormatException(QStringLiteral("The reply of %1 is not a list").arg(procedure));
    }
    return reply.toArray();
}

QList<QJsonObject> objectRows(const QJsonArray& rows, const QString& notObject) {
    return readRows(rows, notObject, [](const QJsonObject& row) { return row; });
}

}  // namespace korvanta
