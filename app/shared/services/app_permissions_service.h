// AppPermissionsService: whether the application may use a device facility now, asking the
// user where the system still can. Location goes through the location plug-in; contacts and
// the microphone through the host's permissions channel "com.korvanta/macos_permissions";
// camera and Bluetooth are only pointed at (their privacy pane opens and the answer is yes).
// A lasting refusal, or a failed channel call, opens the kind's privacy pane and answers no.
// The service also loads and saves the driver's trusted contacts (AppPermissionsRepository).
// Nothing is cached: every call asks again.
#pragma once

#include "core/channels/device_location.h"
#include "core/channels/url_launcher.h"
#include "platform/async/task.h"
#include "platform/state/state.h"
#include "runtime/binary_messenger.h"
#include "runtime/plugin_channels.h"
#include "shared/models/trusted_contact.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>

namespace korvanta {

class AppPermissionsRepository;

enum class AppPermissionKind { location, camera, contacts, microphone, bluetooth };

// "AppPermissionKind." followed by the value's name.
QString appPermissionKindText(AppPermissionKind kind);
// The system privacy pane of a kind: "LocationServices", "Camera", "Contacts", "Microphone",
// "Bluetooth".
QString privacyPaneName(AppPermissionKind kind);

class AppPermissionsService {
public:
    static constexpr const auto& kChannelName = runtime::channels::kPermissions;

    // A null messenger means the runtime's messenger, read at every call.
    explicit AppPermissionsService(std::shared_ptr<AppPermissionsRepository> repository,
                                   runtime::BinaryMessenger* messenger = nullptr);
    virtual ~AppPermissionsService();
    AppPermissionsService(const AppPermissionsService&) = delete;
    AppPermissionsService& operator=(const AppPermissionsService&) = delete;

    // Location: granted always or while in use -> yes; denied (not for good) -> asks once and
    // answers whether it is granted then, without a pane; any other state -> opens the pane,
    // no. A failure of the location service reaches the caller.
    // Contacts, microphone: the host's "granted" -> yes; "denied" -> pane, no; anything else ->
    // the request's answer (none counts as no). A failed call -> pane, no.
    // Camera, Bluetooth: pane, yes.
    // Only a failure of the pane opener itself reaches the caller for these four.
    // Callers: this can fail (location service, pane opener). Every caller treats a failure as
    // "not granted" (catch, log, go on as refused); none may let it end its screen's work.
    virtual Task<bool> ensureGranted(AppPermissionKind kind);
    // Location, then microphone, then contacts, one after the other (one system dialog at a
    // time); a failure of a step ends the call with it.
    virtual Task<std::map<AppPermissionKind, bool>> ensureDrivingAssistantPermissions();
    // Shows the host's own settings of the contacts and microphone answers (the desktop has
    // no system pane for them); false when the host cannot show them.
    virtual Task<bool> openHostPermissionSettings();
    virtual Task<QList<TrustedContact>> loadTrustedContacts();
    virtual Task<QList<TrustedContact>> saveTrustedContacts(QList<TrustedContact> contacts);

protected:
    // For test doubles that answer every call themselves.
    AppPermissionsService() = default;

private:
    Task<bool> ensureLocation();
    Task<bool> ensureThroughHost(AppPermissionKind kind);
    // Opens the kind's privacy pane in another application; its answer is not used.
    Task<void> openSystemPreferences(AppPermissionKind kind);
    runtime::BinaryMessenger* messenger() const;

    std::shared_ptr<AppPermissionsRepository> repository_;
    QPointer<runtime::BinaryMessenger> messenger_;
    bool useRuntime_ = true;
};

// The one service of the run, over appPermissionsRepositoryProvider (so reading it fails with
// "Supabase is not initialized" without a backend).
extern const Provider<std::shared_ptr<AppPermissionsService>> appPermissionsServiceProvider;

}  // namespace korvanta
