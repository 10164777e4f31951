// NotificationPermission: asks whether the application may show notifications, for the alert
// switches of the settings page. The desktop shows notifications without a permission, so the
// system's answer (DevicePermissions) is "granted"; tests put a refusing double in its place.
#pragma once

#include "platform/async/task.h"
#include "platform/state/state.h"

#include <memory>

namespace korvanta {

class NotificationPermission {
public:
    virtual ~NotificationPermission() = default;
    // True when granted (or provisional); a failing request reaches the caller.
    virtual Task<bool> request();
};

extern const Provider<std::shared_ptr<NotificationPermission>> notificationPermissionProvider;

}  // namespace korvanta
