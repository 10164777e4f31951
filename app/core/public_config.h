// The deployment settings shipped in the configuration asset (backend address and key, service
// hosts, the service's links): where the asset is, and values read from it.
#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

namespace korvanta {

inline constexpr char kPublicEnvAsset[] = ":/assets/config/public.env";

// The value of `key` in the configuration asset at `path`; `fallback` when the asset cannot be
// read or has no such key (the built-in value serves).
QString publicConfigValue(const QString& key, const QString& fallback,
                          const QString& path = QString::fromLatin1(kPublicEnvAsset));

// Overrides each field with the value of its key in the configuration file at `path`; a field
// whose key is absent, or every field when the file cannot be read, keeps the value it holds.
void readPublicConfig(const QString& path, std::initializer_list<std::pair<const char*, QString*>> fields);

}  // namespace korvanta
