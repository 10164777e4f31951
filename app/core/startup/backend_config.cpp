#include "core/startup/backend_config.h"

#include "platform/core/exception.h"
#include "platform/supabase/supabase_client.h"

#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QUrl>

namespace korvanta {

namespace {

const QString kUrlKey = QString::fromLatin1(kBackendUrlKey);
const QString kAnonKey = QString::fromLatin1(kBackendAnonKeyKey);

// Lays `layer`'s two backend values over `config`, noting where each came from.
void layer(platform::config::EnvConfig& config, QHash<QString, QString>& sources,
           const platform::config::EnvConfig& over, const QString& source) {
    for (const QString& key : {kUrlKey, kAnonKey}) {
        if (const std::optional<QString> value = over.get(key)) {
            config.set(key, *value);
            sources.insert(key, source);
        } else if (over.keys().contains(key)) {
            throw Exception(QStringLiteral("%1 in %2 is empty").arg(key, source));
        }
    }
}

}  // namespace

QString userConfigurationFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/public.env");
}

platform::config::EnvConfig loadLayeredConfiguration(const QString& builtInPath, const QString& userFile,
                                                     const QProcessEnvironment& environment) {
    platform::config::EnvConfig config = platform::config::EnvConfig::load(builtInPath);
    QHash<QString, QString> sources{{kUrlKey, QStringLiteral("the built-in configuration")},
                                    {kAnonKey, QStringLiteral("the built-in configuration")}};

    if (!userFile.isEmpty() && QFileInfo::exists(userFile)) {
        platform::config::EnvConfig own;
        try {
            own = platform::config::EnvConfig::load(userFile);
        } catch (const Exception& error) {
            throw Exception(QStringLiteral("The configuration file %1 cannot be used: %2").arg(userFile, error.message()));
        }
        layer(config, sources, own, userFile);
    }

    for (const auto& [key, variable] : {std::pair{kUrlKey, QString::fromLatin1(kBackendUrlVariable)},
                                        std::pair{kAnonKey, QString::fromLatin1(kBackendKeyVariable)}}) {
        if (!environment.contains(variable)) {
            continue;
        }
        const QString value = environment.value(variable).trimmed();
        if (value.isEmpty()) {
            throw Exception(QStringLiteral("The environment variable %1 is set but empty").arg(variable));
        }
        config.set(key, value);
        sources.insert(key, QStringLiteral("the environment variable ") + variable);
    }

    if (const std::optional<QString> url = config.get(kUrlKey)) {
        try {
            platform::supabase::checkedBackendUrl(*url);
        } catch (const StateError&) {
            throw Exception(QStringLiteral("The backend address from %1 is not an http(s) address: %2")
                                .arg(sources.value(kUrlKey), *url));
        }
    }
    return config;
}

}  // namespace korvanta
