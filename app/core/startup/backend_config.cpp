/*
 * Loads the configuration in layers: the built-in asset, then an optional user file, then
 * KORVANTA_-prefixed environment variables, each later layer overriding only the four layered
 * keys. A hash records which layer last set each key, so a refusal can name where the value came
 * from. After layering, the backend address must pass the backend client's check, and each tile
 * host is reduced to its origin, which replaces the raw value. Any refused value throws Exception.
 * builtInConfiguration runs the same path with no user file and an empty environment.
 */
#include "core/startup/backend_config.h"

#include "core/public_config.h"
#include "platform/core/exception.h"
#include "platform/supabase/supabase_client.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <optional>

namespace korvanta {

namespace {

// QString forms of the header's key names, built once so each layer compares and sets keys without
// converting again.
const QString kUrlKey = QString::fromLatin1(kBackendUrlKey);
const QString kAnonKey = QString::fromLatin1(kBackendAnonKeyKey);
const QString kRuTilesKey = QString::fromLatin1(kMapTilesRuHostKey);
const QString kStyleTilesKey = QString::fromLatin1(kMapTilesStyleHostKey);

// The keys a user's file or the environment may set.
const QStringList& layeredKeys() {
    // This order is the order in which keys are layered and checked, so it decides which bad key
    // is reported first.
    static const QStringList keys{kUrlKey, kAnonKey, kRuTilesKey, kStyleTilesKey};
    return keys;
}

QString variableFor(const QString& key) {
    // For example, "SUPABASE_URL" becomes "KORVANTA_SUPABASE_URL".
    return QStringLiteral("KORVANTA_") + key;
}

// Lays `over`'s layered values over `config`, noting where each came from.
void layer(platform::config::EnvConfig& config, QHash<QString, QString>& sources,
           const platform::config::EnvConfig& over, const QString& source) {
    // Only the layered keys are copied; any other key in `over` is ignored.
    for (const QString& key : layeredKeys()) {
        if (const std::optional<QString> value = over.get(key)) {
            config.set(key, *value);
            sources.insert(key, source);
        } else if (over.keys().contains(key)) {
            throw Exception(QStringLiteral("%1 in %2 is empty").arg(key, source));
        }
    }
}

// The origin ("https://host[:port]") of a tile host setting, or nothing when the value is more
// than a host: a tile URL is this origin and a fixed path, so a value never adds a path, a
// query, a user part or a scheme other than http(s). `placeholder`: the first label may be "{s}".
std::optional<QString> tileHostOrigin(const QString& value, bool placeholder) {
    // Compiled once. Group 1 is the optional scheme, group 2 the host (an optional "{s}." label,
    // then labels of 1 to 63 letters, digits or inner hyphens), group 3 an optional port of up to
    // five digits. The \z anchor makes any path, query or user part fail the match.
    static const QRegularExpression form(
        QStringLiteral("^(?:(https?)://)?"
                       "((?:\\{s\\}\\.)?[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?(?:\\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)*)"
                       "(?::([0-9]{1,5}))?\\z"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString host = match.captured(2).toLower();
    // 253 is the longest host name allowed. A "{s}" label passes the pattern for both keys, so it
    // is refused here unless `placeholder` allows it.
    if (host.size() > 253 || (!placeholder && host.startsWith(QLatin1String("{s}")))) {
        return std::nullopt;
    }
    QString origin = (match.captured(1).isEmpty() ? QStringLiteral("https") : match.captured(1).toLower()) +
                     QStringLiteral("://") + host;
    if (const QString port = match.captured(3); !port.isEmpty()) {
        // Five digits still allow 0 and values up to 99999, so the range is checked here.
        const int number = port.toInt();
        if (number < 1 || number > 65535) {
            return std::nullopt;
        }
        origin += u':' + QString::number(number);
    }
    return origin;
}

}  // namespace

platform::config::EnvConfig builtInConfiguration() {
    // Empty user-file path and empty environment: only the asset is read, but it is still checked
    // like every layer.
    return loadLayeredConfiguration(QString::fromLatin1(kPublicEnvAsset), QString(), QProcessEnvironment());
}

QString userConfigurationFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/public.env");
}

platform::config::EnvConfig loadLayeredConfiguration(const QString& builtInPath, const QString& userFile,
                                                     const QProcessEnvironment& environment) {
    platform::config::EnvConfig config = platform::config::EnvConfig::load(builtInPath);
    QHash<QString, QString> sources;
    // Every layered key starts out attributed to the asset, even one the asset lacks.
    for (const QString& key : layeredKeys()) {
        sources.insert(key, QStringLiteral("the built-in configuration"));
    }

    // A user file that does not exist is skipped silently. One that exists but fails to load is
    // reported under its own path.
    if (!userFile.isEmpty() && QFileInfo::exists(userFile)) {
        platform::config::EnvConfig own;
        try {
            own = platform::config::EnvConfig::load(userFile);
        } catch (const Exception& error) {
            throw Exception(QStringLiteral("The configuration file %1 cannot be used: %2").arg(userFile, error.message()));
        }
        layer(config, sources, own, userFile);
    }

    for (const QString& key : layeredKeys()) {
        const QString variable = variableFor(key);
        if (!environment.contains(variable)) {
            continue;
        }
        // A whitespace-only value trims to empty and is refused. An unset variable is skipped.
        const QString value = environment.value(variable).trimmed();
        if (value.isEmpty()) {
            throw Exception(QStringLiteral("The environment variable %1 is set but empty").arg(variable));
        }
        config.set(key, value);
        sources.insert(key, QStringLiteral("the environment variable ") + variable);
    }

    // The address is checked only when some layer set it. The client's StateError is rethrown as
    // Exception so callers catch one type.
    if (const std::optional<QString> url = config.get(kUrlKey)) {
        try {
            platform::supabase::checkedBackendUrl(*url);
        } catch (const StateError&) {
            throw Exception(QStringLiteral("The backend address from %1 is not an http(s) address: %2")
                                .arg(sources.value(kUrlKey), *url));
        }
    }
    // Only the style host may carry the "{s}" placeholder.
    for (const auto& [key, placeholder] : {std::pair{kRuTilesKey, false}, std::pair{kStyleTilesKey, true}}) {
        const std::optional<QString> host = config.get(key);
        if (!host) {
            continue;
        }
        const std::optional<QString> origin = tileHostOrigin(*host, placeholder);
        if (!origin) {
            throw Exception(QStringLiteral("%1 from %2 is not a map tile host (a host name, optionally with a "
                                           "port and http:// or https:// before it%3): %4")
                                .arg(key, sources.value(key),
                                     placeholder ? QStringLiteral(", whose first label may be {s}") : QString(),
                                     *host));
        }
        // The stored value becomes the normalised origin, ready to be prefixed to a tile path.
        config.set(key, *origin);
    }
    return config;
}

}  // namespace korvanta
