// The contact-picker client.
#include "core/channels/contact_picker.h"

namespace korvanta {

// Not a coroutine: it returns the task that callForBool builds for this method name, so the reply
// is turned into a bool there.
Task<bool> ContactPicker::requestPermission() const {
    return callForBool(QStringLiteral("requestPermission"));
}

Task<std::optional<QString>> ContactPicker::openPicker() const {
    const QVariant reply = co_await call(QStringLiteral("openPicker"));
    co_return optionalStringReply(reply, QStringLiteral("openPicker"));
}

// The id is taken by value, so the coroutine frame owns its copy across the suspension at the
// call.
Task<std::optional<PickedContact>> ContactPicker::getContact(QString id) const {
    const QVariantMap arguments{{QStringLiteral("id"), id}};
    const QVariant reply = co_await call(QStringLiteral("getContact"), arguments);
    // A missing or null reply means the plug-in found no contact with that id, so the answer is
    // std::nullopt rather than an error.
    if (!reply.isValid() || reply.isNull()) {
        co_return std::nullopt;
    }
    const QVariantMap map = mapReply(reply, QStringLiteral("getContact"));
    PickedContact contact;
    contact.id = map.value(QStringLiteral("id")).toString();
    contact.displayName = map.value(QStringLiteral("displayName")).toString();
    // When optionalStringListReply gives no list, value_or leaves the phones empty, so a contact
    // without numbers still comes back.
    contact.phones = optionalStringListReply(map.value(QStringLiteral("phones")), QStringLiteral("getContact phones"))
                         .value_or(QStringList());
    co_return contact;
}

}  // namespace korvanta
