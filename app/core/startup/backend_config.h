// The configuration start-up reads, in layers: the asset built into the application, then the
// user's own file (public.env in the application's config folder), then the environment
// variables KORVANTA_SUPABASE_URL and KORVANTA_SUPABASE_ANON_KEY. Each later layer replaces
// the values it sets, so one build can point at a hosted project or at a local backend on
// another port. The backend address must pass the backend client's own check and the public key
// must not be empty; a refusal names where the value came from (the key itself is never shown).
#pragma once

#include "platform/config/env_config.h"

#include <QProcessEnvironment>
#include <QString>

namespace korvanta {

// The two keys of the configuration the backend client is made from.
inline constexpr char kBackendUrlKey[] = "SUPABASE_URL";
inline constexpr char kBackendAnonKeyKey[] = "SUPABASE_ANON_KEY";

inline constexpr char kBackendUrlVariable[] = "KORVANTA_SUPABASE_URL";
inline constexpr char kBackendKeyVariable[] = "KORVANTA_SUPABASE_ANON_KEY";

// `builtInPath` must be readable (a missing asset fails as EnvConfig::load does); `userFile`
// is read when it exists (an unreadable or empty one is a failure naming it). Throws
// korvanta::Exception for a refused value.
platform::config::EnvConfig loadLayeredConfiguration(const QString& builtInPath, const QString& userFile,
                                                     const QProcessEnvironment& environment);

// <the application's config folder>/public.env.
QString userConfigurationFile();

}  // namespace korvanta
