// DevicePermissions: the system permissions the application asks for outside any plug-in.
// Only notifications so far: Linux desktops show notifications without a permission, so the
// default answers "granted". A class with virtual calls so start-up and tests can inject
// another answer.
#pragma once

#include "platform/async/task.h"

#include <QString>

namespace korvanta {

enum class PermissionStatus { denied, granted, restricted, limited, permanentlyDenied, provisional };

// "PermissionStatus." followed by the value's name ("PermissionStatus.granted").
QString permissionStatusText(PermissionStatus status);

class DevicePermissions {
public:
    virtual ~DevicePermissions() = default;

    // Asks for the system's notification permission and answers its status.
    virtual Task<PermissionStatus> requestNotification();
};

}  // namespace korvanta
