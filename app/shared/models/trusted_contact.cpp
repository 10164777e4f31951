#include "shared/models/trusted_contact.h"

#include <QJsonArray>
#include <QJsonValue>

namespace korvanta {

TrustedContact TrustedContact::fromJson(const QJsonObject& json) {
    const JsonFieldReader fields(json, QStringLiteral("TrustedContact"));
    TrustedContact contact;
    contact.id = fields.optionalText(QStringLiteral("id")).value_or(QString());
    contact.name = fields.optionalText(QStringLiteral("name")).value_or(QString());
    contact.phone = fields.optionalText(QStringLiteral("phone")).value_or(QString());
    contact.note = fields.optionalText(QStringLiteral("note"));
    return contact;
}

OrderedJson TrustedContact::toJson() const {
    OrderedJson json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("phone"), phone);
    if (note && !note->isEmpty()) {
        json.insert(QStringLiteral("note"), *note);
    }
    return json;
}

QList<TrustedContact> trustedContactsFromJson(const QJsonValue& value) {
    QList<TrustedContact> contacts;
    if (!value.isArray()) {
        return contacts;
    }
    for (const QJsonValue& element : value.toArray()) {
        if (element.isObject()) {
            contacts.append(TrustedContact::fromJson(element.toObject()));
        }
    }
    return contacts;
}

}  // namespace korvanta
