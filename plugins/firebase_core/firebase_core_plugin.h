// Plug-in on the channel "korvanta/firebase_core": Firebase core, the shared
// initialisation of the Firebase services. This desktop build carries no
// push-messaging project, so every method answers the error "not-configured";
// the application then takes its own notification path.
#pragma once

#include "plugins/common/unavailable_service_plugin.h"

namespace korvanta::plugins {

using FirebaseCorePlugin =
    NotConfiguredPlugin<runtime::channels::kFirebaseCore, "Firebase is not configured on this platform">;

}  // namespace korvanta::plugins
