#include "core/public_config.h"

#include "platform/config/env_config.h"

namespace korvanta {

QString publicConfigValue(const QString& key, const QString& fallback, const QString& path) {
    try {
        return platform::config::EnvConfig::load(path).value(key, fallback);
    } catch (...) {
        return fallback;
    }
}

}  // namespace korvanta
