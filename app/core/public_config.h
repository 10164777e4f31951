// The deployment settings shipped in the configuration asset (backend address and key, service
// hosts, the service's links): where the asset is, and one value read from it.
#pragma once

#include <QString>

namespace korvanta {

inline constexpr char kPublicEnvAsset[] = ":/assets/config/public.env";

// The value of `key` in the configuration asset at `path`; `fallback` when the asset cannot be
// read or has no such key (the built-in value serves).
QString publicConfigValue(const QString& key, const QString& fallback,
                          const QString& path = QString::fromLatin1(kPublicEnvAsset));

}  // namespace korvanta
