// A backend reply read into records the one way every repository reads it: the reply must be a
// list and each of its rows an object, read in order. Anything else throws FormatException with
// the caller's text, so each request still names itself in the failure.
#pragma once

#include "core/backend_session.h"
#include "platform/async/task.h"
#include "platform/core/exception.h"
#include "platform/supabase/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <type_traits>

namespace korvanta {

// The reply's rows; "The reply of <procedure> is not a list" for anything else.
QJsonArray replyRows(const QJsonValue& reply, const QString& procedure);

// Each row read by `read` (an object in, a record out), in order; the first row that is not an
// object throws FormatException(notObject).
template <typename Read>
auto readRows(const QJsonArray& rows, const QString& notObject, Read read)
    -> QList<std::decay_t<std::invoke_result_t<Read&, const QJsonObject&>>> {
    QList<std::decay_t<std::invoke_result_t<Read&, const QJsonObject&>>> records;
    records.reserve(rows.size());
    for (const QJsonValue& row : rows) {
        if (!row.isObject()) throw FormatException(notObject);
        records.append(read(row.toObject()));
    }
    return records;
}

// Each row read with Record::fromJson.
template <typename Record>
QList<Record> recordRows(const QJsonArray& rows, const QString& notObject) {
    return readRows(rows, notObject, &Record::fromJson);
}

// The rows as they are, each checked to be an object.
QList<QJsonObject> objectRows(const QJsonArray& rows, const QString& notObject);

// The rows `procedure` answers for `params`, each an object (else FormatException(notObject)).
Task<QList<QJsonObject>> rpcObjectRows(BackendSession session, QString procedure,
                                       platform::supabase::OrderedJsonObject params, QString notObject);

}  // namespace korvanta
