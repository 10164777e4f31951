// AppPermissionsRepository: the permission flags and trusted contacts kept in the signed-in
// user's "users" row. Reads the row's three permission columns and "trusted_contacts"; saves
// the whole contact list through the procedure "rpc_save_trusted_contacts". Signed out, reads
// answer the empty snapshot and saves send nothing. Backend failures reach the caller.
#pragma once


#include "platform/async/task.h"
#include "platform/state/state.h"
#include "shared/models/trusted_contact.h"
#include "shared/repositories/backend_repository.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

namespace korvanta {


// What the users row holds about permissions: each flag yes, no, or unknown (none) when the
// column is null or absent; and the trusted contacts.
struct AppPermissionsSnapshot {
    std::optional<bool> locationPermissionGranted;
    std::optional<bool> cameraPermissionGranted;
    std::optional<bool> contactsPermissionGranted;
    QList<TrustedContact> trustedContacts;

    // Three unknowns and no contacts.
    static AppPermissionsSnapshot empty() { return {}; }
    bool operator==(const AppPermissionsSnapshot&) const = default;
};

class AppPermissionsRepository : public BackendRepository {
public:
    explicit AppPermissionsRepository(BackendSession session);
    virtual ~AppPermissionsRepository();

    // The signed-in user's snapshot; the empty one when signed out or without a row. A
    // contact element of the wrong shape fails the read (FormatException) rather than being
    // dropped, so a later save cannot lose it.
    virtual Task<AppPermissionsSnapshot> loadRemote();
    // Stores the whole list (in its order) and answers the stored list from the reply's
    // "trusted_contacts", or the given list when the reply holds none. Signed out: the given
    // list, nothing sent.
    virtual Task<QList<TrustedContact>> saveTrustedContacts(QList<TrustedContact> contacts);

protected:
    // For test doubles that answer every call themselves.
    AppPermissionsRepository() = default;
};

// The one repository of the run, over the process-wide backend client; building it (and so
// every read) fails with "Supabase is not initialized" without one.
extern const Provider<std::shared_ptr<AppPermissionsRepository>> appPermissionsRepositoryProvider;

}  // namespace korvanta
