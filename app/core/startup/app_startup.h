// The application's start-up sequence: from nothing to a running view tree, one awaited step
// after the other, each with its own failure rule and log entry, and finally the push
// permission request on a later turn of the event loop.
#pragma once

#include "core/startup/startup_environment.h"
#include "platform/async/task.h"

namespace korvanta {

// Log texts of the steps (the error's text follows each prefix).
inline constexpr char kTranslationsFailedLog[] = "Translation layer initialization failed: ";
inline constexpr char kConfigMissingLog[] = "public.env missing from assets: ";
inline constexpr char kBackendFailedLog[] = "Supabase init failed: ";
inline constexpr char kPushSkippedLog[] = "Firebase initialize skipped: ";
inline constexpr char kBoxStoreFailedLog[] = "Box store initialization failed: ";
inline constexpr char kOrientationFailedLog[] = "Orientation setup failed: ";
inline constexpr char kStartupReachedViewLog[] = "Start-up complete, running the app";
inline constexpr char kNativePermissionLog[] = "Native notification permission status: ";
inline constexpr char kPushPermissionFailedLog[] = "Push permission request failed: ";
inline constexpr char kMissingBackendKeysMessage[] =
    "SUPABASE_URL / SUPABASE_ANON_KEY are required in .env";

// Runs the start-up steps once. A missing configuration or a failed backend initialisation is
// logged and thrown: no view is shown. Every other failure is logged and start-up goes on.
// Each function of the environment must be set.
Task<void> appMain(StartupEnvironment environment);

// Asks for notification permission: through push messaging when it was initialised, else
// through the system's notification permission (its status is logged). Never fails.
Task<void> requestInitialPushPermission(bool pushMessagingReady, StartupEnvironment environment);

// The process's own start-up: builds the services once and runs appMain with the desktop
// environment. Defined beside the exported entry, in the application library only.
Task<void> appMain();

}  // namespace korvanta
