/*
 * Decides, per permission kind, whether the application may use a device facility, and sends the
 * user to the matching privacy pane when it may not. ensureGranted hands each kind to the location
 * plug-in, to the host's permissions channel, or straight to openSystemPreferences, and
 * ensureDrivingAssistantPermissions chains three of those calls. Every platform call goes through
 * messenger(), and requireMessenger stops a vanished messenger before it reaches a client. The
 * trusted-contact methods only forward to the repository.
 */
#include "shared/services/app_permissions_service.h"

#include "core/channels/platform_channel.h"
#include "core/runtime_context.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "shared/repositories/app_permissions_repository.h"

namespace korvanta {

// The text is used in log lines; a value outside the enumeration falls through to an empty string.
QString appPermissionKindText(AppPermissionKind kind) {
    switch (kind) {
    case AppPermissionKind::location: return QStringLiteral("AppPermissionKind.location");
    case AppPermissionKind::camera: return QStringLiteral("AppPermissionKind.camera");
    case AppPermissionKind::contacts: return QStringLiteral("AppPermissionKind.contacts");
    case AppPermissionKind::microphone: return QStringLiteral("AppPermissionKind.microphone");
    case AppPermissionKind::bluetooth: return QStringLiteral("AppPermissionKind.bluetooth");
    }
    return {};
}

// openSystemPreferences passes this name to UrlLauncher::privacySettingsUrl; a value outside the
// enumeration gives an empty name.
QString privacyPaneName(AppPermissionKind kind) {
    switch (kind) {
    case AppPermissionKind::location: return QStringLiteral("LocationServices");
    case AppPermissionKind::camera: return QStringLiteral("Camera");
    case AppPermissionKind::contacts: return QStringLiteral("Contacts");
    case AppPermissionKind::microphone: return QStringLiteral("Microphone");
    case AppPermissionKind::bluetooth: return QStringLiteral("Bluetooth");
    }
    return {};
}

// useRuntime_ is fixed here: only a null messenger at construction makes every later call read the
// runtime's messenger.
AppPermissionsService::AppPermissionsService(std::shared_ptr<AppPermissionsRepository> repository,
                                             runtime::BinaryMessenger* messenger)
    : repository_(std::move(repository)), messenger_(messenger), useRuntime_(messenger == nullptr) {}

AppPermissionsService::~AppPermissionsService() = default;

runtime::BinaryMessenger* AppPermissionsService::messenger() const {
    // A given messenger that is gone stays gone (calls answer "unimplemented"); only the
    // default follows the runtime.
    return useRuntime_ ? RuntimeContext::messenger() : messenger_.data();
}

// Each case returns from inside the switch, so the final false is reached only for a value outside
// the enumeration.
Task<bool> AppPermissionsService::ensureGranted(AppPermissionKind kind) {
    switch (kind) {
    case AppPermissionKind::location:
        co_return co_await ensureLocation();
    case AppPermissionKind::contacts:
    case AppPermissionKind::microphone:
        co_return co_await ensureThroughHost(kind);
    case AppPermissionKind::camera:
    case AppPermissionKind::bluetooth:
        // Not read by the application: the user is shown where to grant it, and we go on.
        co_await openSystemPreferences(kind);
        co_return true;
    }
    co_return false;
}

namespace {

// The clients take null for the runtime's messenger, so a given messenger that is gone must
// not reach them as null.
runtime::BinaryMessenger* requireMessenger(runtime::BinaryMessenger* messenger, bool useRuntime) {
    // A QPointer that went null after construction arrives here with useRuntime_ false, so it
    // throws the unimplemented code instead of passing null on.
    if (!useRuntime && !messenger) {
        throw PlatformException(QString::fromLatin1(PlatformException::kUnimplementedCode),
                                QStringLiteral("The messenger is gone"));
    }
    return messenger;
}

}  // namespace

Task<bool> AppPermissionsService::ensureLocation() {
    // requireMessenger runs before any await, so a vanished messenger throws out to the caller; a
    // failing checkPermission or requestPermission does the same.
    const DeviceLocation location(requireMessenger(messenger(), useRuntime_));
    const LocationPermission current = co_await location.checkPermission();
    if (current == LocationPermission::always || current == LocationPermission::whileInUse) {
        co_return true;
    }
    if (current == LocationPermission::denied) {
        const LocationPermission asked = co_await location.requestPermission();
        co_return asked == LocationPermission::always || asked == LocationPermission::whileInUse;
    }
    co_await openSystemPreferences(AppPermissionKind::location);
    co_return false;
}

Task<bool> AppPermissionsService::ensureThroughHost(AppPermissionKind kind) {
    const bool contacts = kind == AppPermissionKind::contacts;
    const QString check = contacts ? QStringLiteral("checkContacts") : QStringLiteral("checkMicrophone");
    const QString request = contacts ? QStringLiteral("requestContacts") : QStringLiteral("requestMicrophone");
    // The outcome leaves the try through these flags because co_await may not appear inside a
    // catch handler, so the pane can only be opened after the try ends.
    bool failed = false;
    bool openPane = false;
    bool granted = false;
    try {
        const QVariant status = co_await callPlatformMethod(messenger(), QString::fromLatin1(kChannelName), check);
        // A status that is not a string becomes empty text and, like any unknown answer, leads to
        // the request.
        const QString text = status.typeId() == QMetaType::QString ? status.toString() : QString();
        if (text == QLatin1String("granted")) {
            granted = true;
        } else if (text == QLatin1String("denied")) {
            openPane = true;
        } else {
            const QVariant answer = co_await callPlatformMethod(messenger(), QString::fromLatin1(kChannelName), request);
            // Only a plain yes counts; none, or anything else the host might send, is no.
            granted = answer.typeId() == QMetaType::Bool && answer.toBool();
        }
    } catch (...) {
        // After logging, the failure turns into a pane and a no instead of propagating.
        AppLogger::warning(QStringLiteral("Permission channel call failed for ") + appPermissionKindText(kind) +
                           QStringLiteral(": ") + errorText(std::current_exception()));
        failed = true;
    }
    if (failed || openPane) {
        co_await openSystemPreferences(kind);
        co_return false;
    }
    co_return granted;
}

Task<bool> AppPermissionsService::openHostPermissionSettings() {
    try {
        const QVariant shown =
            co_await callPlatformMethod(messenger(), QString::fromLatin1(kChannelName), QString::fromUtf8("openSettings"));
        // Any exception is logged and becomes false, so openSystemPreferences falls back to the
        // system pane instead of failing.
        co_return shown.typeId() == QMetaType::Bool && shown.toBool();
    } catch (...) {
        AppLogger::warning(QString::fromUtf8("The host's permission settings are not available: ") +
                           errorText(std::current_exception()));
    }
    co_return false;
}

Task<void> AppPermissionsService::openSystemPreferences(AppPermissionKind kind) {
    // Contacts and microphone answers are the host's own: its window stands in for the pane.
    if ((kind == AppPermissionKind::contacts || kind == AppPermissionKind::microphone) &&
        co_await openHostPermissionSettings()) {
        co_return;
    }
    // Unlike the channel calls, failures here (a vanished messenger or the launcher) are not
    // caught and reach the caller of ensureGranted.
    const UrlLauncher launcher(requireMessenger(messenger(), useRuntime_));
    co_await launcher.launch(UrlLauncher::privacySettingsUrl(privacyPaneName(kind)));
}

Task<std::map<AppPermissionKind, bool>> AppPermissionsService::ensureDrivingAssistantPermissions() {
    // std::map orders its keys by enumerator, so contacts comes before microphone in the result
    // even though microphone is asked first.
    std::map<AppPermissionKind, bool> answers;
    answers[AppPermissionKind::location] = co_await ensureGranted(AppPermissionKind::location);
    answers[AppPermissionKind::microphone] = co_await ensureGranted(AppPermissionKind::microphone);
    answers[AppPermissionKind::contacts] = co_await ensureGranted(AppPermissionKind::contacts);
    co_return answers;
}

Task<QList<TrustedContact>> AppPermissionsService::loadTrustedContacts() {
    // The local copy keeps the repository alive for the whole await, apart from the member.
    const std::shared_ptr<AppPermissionsRepository> repository = repository_;
    co_return (co_await repository->loadRemote()).trustedContacts;
}

Task<QList<TrustedContact>> AppPermissionsService::saveTrustedContacts(QList<TrustedContact> contacts) {
    const std::shared_ptr<AppPermissionsRepository> repository = repository_;
    co_return co_await repository->saveTrustedContacts(std::move(contacts));
}

// No messenger is passed, so the service follows the runtime's messenger at every call.
const Provider<std::shared_ptr<AppPermissionsService>> appPermissionsServiceProvider([](Ref& ref) {
    return std::make_shared<AppPermissionsService>(ref.watch(appPermissionsRepositoryProvider));
});

}  // namespace korvanta
