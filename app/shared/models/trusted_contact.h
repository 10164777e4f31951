// TrustedContact: a person the driver shares the location with (id, name, phone, optional
// note). Its JSON form is an element of the users row's "trusted_contacts" array and of the
// argument of "rpc_save_trusted_contacts".
#pragma once

#include "shared/models/json_fields.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace korvanta {

struct TrustedContact {
    QString id;
    QString name;
    QString phone;
    std::optional<QString> note;

    // "id", "name" and "phone": texts, absent or null read as ""; "note": a text kept as read
    // (an empty text stays empty) or none when absent or null. A value of any other type throws
    // FormatException naming the key.
    static TrustedContact fromJson(const QJsonObject& json);
    // "id", "name", "phone" always; "note" only when present and not empty.
    OrderedJson toJson() const;

    bool operator==(const TrustedContact&) const = default;
};

// The elements of a "trusted_contacts" value: every object element read with fromJson, other
// elements skipped; anything but an array gives an empty list.
QList<TrustedContact> trustedContactsFromJson(const QJsonValue& value);

}  // namespace korvanta
