// The start-up environment of the desktop application: the real translation layer,
// configuration asset, backend client, push messaging (not configured on Linux), box store,
// root view and runtime, all taken from the composition root's services.
#pragma once

#include "core/public_config.h"
#include "core/startup/startup_environment.h"
#include "platform/state/provider_container.h"

#include <functional>

namespace korvanta {

class AppServices;


// The system's notification permission through the device-permission layer, answered by the
// status's name ("granted": Linux desktops need no permission for notifications).
Task<QString> requestSystemNotificationPermission();

// Builds the root view over the services' container (the composition root names the view).
using RootViewFactory = std::function<QWidget*(platform::state::ProviderContainer& container)>;

// Where the backend client remembers that the keyring holds no session (beside the boxes).
QString keyringAbsenceFile(const AppServices& services);

// `services` must outlive start-up and the view tree (it owns the permission request too).
StartupEnvironment desktopStartupEnvironment(AppServices& services, RootViewFactory rootView);

}  // namespace korvanta
