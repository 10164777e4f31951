// The device permissions of this desktop.
#include "core/channels/device_permissions.h"

namespace korvanta {

QString permissionStatusText(PermissionStatus status) {
    switch (status) {
    case PermissionStatus::denied:
        return QStringLiteral("PermissionStatus.denied");
    case PermissionStatus::granted:
        return QStringLiteral("PermissionStatus.granted");
    case PermissionStatus::restricted:
        return QStringLiteral("PermissionStatus.restricted");
    case PermissionStatus::limited:
        return QStringLiteral("PermissionStatus.limited");
    case PermissionStatus::permanentlyDenied:
        return QStringLiteral("PermissionStatus.permanentlyDenied");
    case PermissionStatus::provisional:
        return QStringLiteral("PermissionStatus.provisional");
    }
    return QStringLiteral("PermissionStatus.denied");
}

Task<PermissionStatus> DevicePermissions::requestNotification() {
    // Desktop notifications need no permission here.
    co_return PermissionStatus::granted;
}

}  // namespace korvanta
