/*
 * Reads and writes the permission flags and trusted contacts in the signed-in user's users row.
 * loadRemote selects four columns of that row and builds a snapshot, keeping a flag only when its
 * column holds a JSON boolean. saveTrustedContacts sends the whole list to a procedure and prefers
 * the list that the reply says was stored. Both take the user id from the session and skip the
 * backend entirely when there is none.
 */
#include "shared/repositories/app_permissions_repository.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonObject>

namespace korvanta {

using platform::supabase::OrderedJsonObject;

namespace {

std::optional<bool> flag(const QJsonObject& row, const QString& column) {
    // Only a real boolean counts: null, a missing column or a number such as 1 all give unknown.
    const QJsonValue value = row.value(column);
    if (value.isBool()) {
        return value.toBool();
    }
    return std::nullopt;
}

}  // namespace

AppPermissionsRepository::AppPermissionsRepository(BackendSession session) : BackendRepository(session) {}

AppPermissionsRepository::~AppPermissionsRepository() = default;

Task<AppPermissionsSnapshot> AppPermissionsRepository::loadRemote() {
    const std::optional<QString> id = session().userId();
    if (!id) {
        // Signed out, no request is made at all.
        co_return AppPermissionsSnapshot::empty();
    }
    const std::optional<QJsonObject> row =
        (co_await session().client()
             .from(QStringLiteral("users"))
             .select(QStringLiteral("location_permission_granted, camera_permission_granted, "
                                    "contacts_permission_granted, trusted_contacts"))
             .eq(QStringLiteral("id"), *id)
             .maybeSingle()
             .execute())
            .maybeObject();
    // No row for this id gives the same empty snapshot as being signed out.
    if (!row) {
        co_return AppPermissionsSnapshot::empty();
    }
    AppPermissionsSnapshot snapshot;
    snapshot.locationPermissionGranted = flag(*row, QStringLiteral("location_permission_granted"));
    snapshot.cameraPermissionGranted = flag(*row, QStringLiteral("camera_permission_granted"));
    snapshot.contactsPermissionGranted = flag(*row, QStringLiteral("contacts_permission_granted"));
    snapshot.trustedContacts = trustedContactsFromJson(row->value(QStringLiteral("trusted_contacts")));
    co_return snapshot;
}

Task<QList<TrustedContact>> AppPermissionsRepository::saveTrustedContacts(QList<TrustedContact> contacts) {
    if (!session().userId()) {
        // Signed out, the caller's list comes back unchanged and nothing is sent.
        co_return contacts;
    }
    QJsonArray written;
    for (const TrustedContact& contact : contacts) {
        // Each contact is serialised in list order, so the stored order matches the caller's.
        written.append(contact.toJson().toObject());
    }
    OrderedJsonObject params;
    params.insert(QStringLiteral("p_contacts"), written);
    const QJsonValue reply = co_await session().client().rpc(QStringLiteral("rpc_save_trusted_contacts"), std::move(params));
    // A reply that is not an object holding a trusted_contacts array falls back to the list as it
    // was sent.
    if (reply.isObject()) {
        const QJsonValue stored = reply.toObject().value(QStringLiteral("trusted_contacts"));
        if (stored.isArray()) {
            co_return trustedContactsFromJson(stored);
        }
    }
    co_return contacts;
}

const Provider<std::shared_ptr<AppPermissionsRepository>> appPermissionsRepositoryProvider([](Ref& ref) {
    // required() fails when the session has no client, so building the provider, and every read
    // through it, throws then.
    return std::make_shared<AppPermissionsRepository>(ref.watch(backendSessionProvider).required());
});

}  // namespace korvanta
