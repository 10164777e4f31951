/*
 * Reads deployment values from the configuration asset, falling back to the values the caller
 * already holds when loading fails.
 */
#include "core/public_config.h"

#include "platform/config/env_config.h"

namespace korvanta {

QString publicConfigValue(const QString& key, const QString& fallback, const QString& path) {
    // An exception of any type yields the fallback; the asset is loaded again on every call.
    try {
        return platform::config::EnvConfig::load(path).value(key, fallback);
    } catch (...) {
        return fallback;
    }
}

void readPublicConfig(const QString& path, std::initializer_list<std::pair<const char*, QString*>> fields) {
    try {
        // The file is loaded once for all the fields, and a failure to load it leaves every field
        // untouched.
        const auto config = platform::config::EnvConfig::load(path);
        for (const auto& [key, field] : fields) {
            *field = config.value(QString::fromLatin1(key), *field);
        }
    } catch (...) {
        // No configuration: the built-in values serve.
    }
}

}  // namespace korvanta
