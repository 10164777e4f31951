/*
 * Asks DevicePermissions for notification permission and reduces the returned status to a bool;
 * the provider hands out a shared instance.
 */
#include "features/settings/data/notification_permission.h"

#include "core/channels/device_permissions.h"

namespace korvanta {

Task<bool> NotificationPermission::request() {
    DevicePermissions permissions;
    const PermissionStatus status = co_await permissions.requestNotification();
    // Both granted and provisional count as allowed, and every other status gives false.
    co_return status == PermissionStatus::granted || status == PermissionStatus::provisional;
}

const Provider<std::shared_ptr<NotificationPermission>> notificationPermissionProvider(
    [](Ref&) { return std::make_shared<NotificationPermission>(); });

}  // namespace korvanta
