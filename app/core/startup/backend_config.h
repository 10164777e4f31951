// The configuration start-up reads, in layers: the asset built into the application, then the
// user's own file (public.env in the application's config folder), then the environment
// variables KORVANTA_<KEY> (KORVANTA_SUPABASE_URL, KORVANTA_MAP_TILES_RU_HOST, ...). Each later
// layer replaces the values it sets, so one build can point at a hosted project or at a local
// backend on another port, and at tile hosts of the deployment's choice. Only the keys below are
// layered; every other key of the asset is the build's own. The backend address must pass the
// backend client's own check, the public key must not be empty and a tile host must be a bare
// host name; a refusal names where the value came from (the key itself is never shown).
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

// The hosts the map's raster tiles come from (none is built in). Written as a host name, a host
// and port, or either after "http://" or "https://" (https when no scheme is given); the style
// host's first label may be the subdomain placeholder "{s}". The loaded configuration holds
// each as its origin ("https://tiles.example.org"), ready for a URL template.
inline constexpr char kMapTilesRuHostKey[] = "MAP_TILES_RU_HOST";
inline constexpr char kMapTilesStyleHostKey[] = "MAP_TILES_STYLE_HOST";

// `builtInPath` must be readable (a missing asset fails as EnvConfig::load does); `userFile`
// is read when it exists (an unreadable or empty one is a failure naming it). Throws
// korvanta::Exception for a refused value.
platform::config::EnvConfig loadLayeredConfiguration(const QString& builtInPath, const QString& userFile,
                                                     const QProcessEnvironment& environment);

// The built-in asset alone, checked as every layer is.
platform::config::EnvConfig builtInConfiguration();

// <the application's config folder>/public.env.
QString userConfigurationFile();

}  // namespace korvanta
