// The start-up environment of the desktop application: the real translation layer,
// configuration asset, backend client, push messaging (not configured on Linux), box store,
// root view and runtime, all taken from the composition root's services.
#pragma once

#include "core/public_config.h"
#include "core/startup/startup_environment.h"

namespace korvanta {

class AppServices;

// The configuration asset start-up reads.

// The system's notification permission through the device-permission layer, answered by the
// status's name ("granted": Linux desktops need no permission for notifications).
Task<QString> requestSystemNotificationPermission();

// `services` must outlive start-up and the view tree (it owns the permission request too).
StartupEnvironment desktopStartupEnvironment(AppServices& services);

}  // namespace korvanta
