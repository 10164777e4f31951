/*
 * Reads and writes TrustedContact leniently. fromJson turns absent or null texts into empty ones
 * and throws only on a wrong kind. toJson writes id, name and phone in that order.
 * trustedContactsFromJson silently skips array elements that are not objects.
 */
#include "shared/models/trusted_contact.h"

#include <QJsonArray>
#include <QJsonValue>

namespace korvanta {

namespace {

std::optional<QString> optionalText(const QJsonObject& json, const QString& key) {
    // The message names the failing key through its %1.
    return optionalJsonText(json, key, QStringLiteral("TrustedContact: \"%1\" must be a text"));
}

}  // namespace

TrustedContact TrustedContact::fromJson(const QJsonObject& json) {
    TrustedContact contact;
    contact.id = optionalText(json, QStringLiteral("id")).value_or(QString());
    contact.name = optionalText(json, QStringLiteral("name")).value_or(QString());
    contact.phone = optionalText(json, QStringLiteral("phone")).value_or(QString());
    contact.note = optionalText(json, QStringLiteral("note"));
    return contact;
}

OrderedJson TrustedContact::toJson() const {
    OrderedJson json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("phone"), phone);
    // An empty note is dropped: a contact read with note "" writes without it and reads back with
    // none, so it does not compare equal.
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
