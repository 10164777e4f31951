/*
 * Loads the gateway's settings from an env-style file plus KORVANTA_-prefixed environment
 * variables. parseEnv turns the file into a key/value table and the environment overrides the
 * known keys in it. load() then fills a fresh GatewayConfig: host and secrets directly, numbers
 * through the kNumberSettings table, each range-checked by readInt. The table ties every key to a
 * member pointer or accessor, so that one generic readNumber serves fields of different integer
 * types. stateDir and dbConnInfo are not read from the file; load() carries them over from what
 * *out held before the call.
 */
#include "backend/gateway/gateway_config.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <span>
#include <type_traits>
#include <variant>

namespace korvanta::gateway {

int GatewayConfig::effectiveHttpThreads() const {
    // A positive httpThreads wins; 0, which HTTP_THREADS's 0..64 range allows, means the core
    // count clamped to 1..8, so 12 cores give 8 threads.
    if (httpThreads > 0) return httpThreads;
    return qBound(1, QThread::idealThreadCount(), 8);
}

QString GatewayConfig::publicUrl() const {
    return QStringLiteral("http://%1:%2").arg(host).arg(port);
}

// Both directories sit under stateDir; Gateway::start() creates them with mkpath.
QString GatewayConfig::outboxDir() const { return QDir(stateDir).filePath(QStringLiteral("outbox")); }

QString GatewayConfig::storageDir() const { return QDir(stateDir).filePath(QStringLiteral("storage")); }

// Works line by line: blank lines and # comments are skipped, a line with no = or starting with =
// is ignored, an export prefix is dropped, and later duplicates overwrite earlier ones. Example:
// export KEY = "a b" gives KEY mapped to a b. No escapes are interpreted, and a # after a value
// stays part of it.
QHash<QString, QString> GatewayConfig::parseEnv(const QByteArray& text) {
    QHash<QString, QString> values;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        QString key = QString::fromUtf8(line.left(eq)).trimmed();
        if (key.startsWith(QLatin1String("export "))) key = key.mid(7).trimmed();
        QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        // One pair of outer quotes is stripped only when the first and last characters are the
        // same quote mark; "abc' is kept as it stands.
        if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')) &&
            value.endsWith(value.front())) {
            value = value.mid(1, value.size() - 2);
        }
        values.insert(key, value);
    }
    return values;
}

namespace {

// An absent key succeeds without touching out, which keeps the default; a present one must parse
// as a whole number within [min, max] inclusive, else error names the key and its bounds. An empty
// value counts as present and fails the parse.
bool readInt(const QHash<QString, QString>& v, const char* key, qint64 min, qint64 max, qint64* out,
             QString* error) {
    const QString name = QString::fromLatin1(key);
    if (!v.contains(name)) return true;
    bool ok = false;
    const qint64 n = v.value(name).toLongLong(&ok);
    if (!ok || n < min || n > max) {
        *error = QStringLiteral("%1 must be a whole number from %2 to %3").arg(name).arg(min).arg(max);
        return false;
    }
    *out = n;
    return true;
}

// The numeric settings: each one's key, its bounds and its field. Each may also come from the
// environment as KORVANTA_<key>.
struct NumberSetting {
    const char* key;
    // Inclusive bounds, applied before the value is narrowed to the field's type, so max must fit
    // that type, as PORT's 65535 fits quint16.
    qint64 min;
    qint64 max;
    // A field of a settings group inside the config is reached through a function.
    std::variant<quint16 GatewayConfig::*, int GatewayConfig::*, qint64 GatewayConfig::*, int& (*)(GatewayConfig&)> field;
};

// Two overloads give readNumber's visitor an lvalue reference to the target, whether the variant
// holds a member pointer or an accessor function.
template <typename T>
T& fieldOf(GatewayConfig& c, T GatewayConfig::*field) {
    return c.*field;
}
int& fieldOf(GatewayConfig& c, int& (*field)(GatewayConfig&)) { return field(c); }

// PORT must stay first, because load() reads the first entry before checking JWT_SECRET and the
// rest after it. The REALTIME_FILTERS entries use unary + to turn capture-less lambdas into the
// variant's function-pointer alternative.
const NumberSetting kNumberSettings[] = {
    {"PORT", 1, 65535, &GatewayConfig::port},
    {"ACCESS_TOKEN_LIFETIME_SECONDS", 10, 7 * 86400, &GatewayConfig::accessTokenLifetimeSeconds},
    {"SESSION_LIFETIME_DAYS", 1, 3650, &GatewayConfig::sessionLifetimeDays},
    {"CODE_LIFETIME_SECONDS", 10, 86400, &GatewayConfig::codeLifetimeSeconds},
    {"CODE_RATE_LIMIT_SECONDS", 0, 86400, &GatewayConfig::codeRateLimitSeconds},
    {"CODE_MAX_ATTEMPTS", 1, 100, &GatewayConfig::codeMaxAttempts},
    {"CODE_MAX_TOTAL_ATTEMPTS", 1, 10000, &GatewayConfig::codeMaxTotalAttempts},
    {"CODE_ACCOUNT_MAX_FAILURES", 1, 100000, &GatewayConfig::codeAccountMaxFailures},
    {"CODE_KNOWN_ADDRESS_MAX_FAILURES", 1, 100000, &GatewayConfig::codeKnownAddressMaxFailures},
    {"CODE_ACCOUNT_DAILY_LIMIT", 1, 100000, &GatewayConfig::codeAccountDailyLimit},
    {"CODE_CLIENT_MAX_PENDING", 1, 100000, &GatewayConfig::codeClientMaxPending},
    {"BODY_LIMIT_BYTES", 1024, 64 * 1024 * 1024, &GatewayConfig::bodyLimitBytes},
    {"STORAGE_BODY_LIMIT_BYTES", 1024, 256 * 1024 * 1024, &GatewayConfig::storageBodyLimitBytes},
    {"STORAGE_REPLACED_BYTES_PER_USER", 0, qint64(1024) * 1024 * 1024 * 1024, &GatewayConfig::storageReplacedBytesPerUser},
    {"MAX_ROWS", 1, 1000000, &GatewayConfig::maxRows},
    {"DB_POOL_SIZE", 1, 64, &GatewayConfig::dbPoolSize},
    {"STATEMENT_TIMEOUT_MS", 100, 600000, &GatewayConfig::statementTimeoutMs},
    {"READ_STATEMENT_TIMEOUT_MS", 100, 600000, &GatewayConfig::readStatementTimeoutMs},
    {"CALLER_CONCURRENCY", 1, 1000, &GatewayConfig::callerConcurrency},
    {"PATTERN_WAITING_PER_CALLER", 0, 256, &GatewayConfig::patternWaitingPerCaller},
    {"ROWS_PER_USER_PER_MINUTE", 1, 100000000, &GatewayConfig::rowsPerUserPerMinute},
    {"CODE_CLIENT_MAX_FAILURES", 1, 100000, &GatewayConfig::codeClientMaxFailures},
    {"REALTIME_CHANNELS_PER_SOCKET", 1, 10000, &GatewayConfig::realtimeChannelsPerSocket},
    {"REALTIME_SOCKETS_PER_CLIENT", 1, 100000, &GatewayConfig::realtimeSocketsPerClient},
    {"REALTIME_CHANNELS_PER_USER", 1, 100000, &GatewayConfig::realtimeChannelsPerUser},
    {"REALTIME_SOCKETS_PER_USER", 1, 100000, &GatewayConfig::realtimeSocketsPerUser},
    {"REALTIME_SOCKET_UNSENT_BYTES", 64 * 1024, qint64(4) * 1024 * 1024 * 1024, &GatewayConfig::realtimeSocketUnsentBytes},
    {"REALTIME_UNSENT_BYTES", 64 * 1024, qint64(64) * 1024 * 1024 * 1024, &GatewayConfig::realtimeUnsentBytes},
    {"REALTIME_QUEUE_BYTES", 64 * 1024, qint64(64) * 1024 * 1024 * 1024, &GatewayConfig::realtimeQueueBytes},
    {"REALTIME_FILTERS_PER_TABLE", 1, 10000000,
     +[](GatewayConfig& c) -> int& { return c.realtimeSubscriptions.perTable; }},
    {"REALTIME_FILTERS_PER_TABLE_SHARE", 1, 10000000,
     +[](GatewayConfig& c) -> int& { return c.realtimeSubscriptions.perCaller; }},
    {"REALTIME_FILTERS_PER_TABLE_ANONYMOUS", 1, 10000000,
     +[](GatewayConfig& c) -> int& { return c.realtimeSubscriptions.anonymous; }},
    {"USER_METADATA_LIMIT_BYTES", 256, 16384, &GatewayConfig::userMetadataLimitBytes},
    {"HTTP_THREADS", 0, 64, &GatewayConfig::httpThreads},
    {"CONNECTIONS_PER_CLIENT", 1, 100000, &GatewayConfig::connectionsPerClient},
    {"BODY_BYTES_PER_CLIENT", 1024, qint64(16) * 1024 * 1024 * 1024, &GatewayConfig::bodyBytesPerClient},
    {"UNSENT_BYTES_PER_CLIENT", 64 * 1024, qint64(16) * 1024 * 1024 * 1024, &GatewayConfig::unsentBytesPerClient},
    {"BODY_BYTES_TOTAL", 1024 * 1024, qint64(64) * 1024 * 1024 * 1024, &GatewayConfig::bodyBytesTotal},
};

// Reads `setting` from `v` into `c`; a missing key keeps the field's default.
bool readNumber(const QHash<QString, QString>& v, const NumberSetting& setting, GatewayConfig& c, QString* error) {
    // std::visit instantiates the lambda once per variant alternative, so the same code handles
    // quint16, int and qint64 fields.
    return std::visit(
        [&](auto field) {
            auto& value = fieldOf(c, field);
            // Seeding n with the current value means an absent key writes the default back
            // unchanged; the cast below narrows to the field's own type, which the bounds keep
            // lossless.
            qint64 n = value;
            if (!readInt(v, setting.key, setting.min, setting.max, &n, error)) return false;
            value = static_cast<std::remove_reference_t<decltype(value)>>(n);
            return true;
        },
        setting.field);
}

}  // namespace

// Every field starts from GatewayConfig's defaults, not from *out, except stateDir and dbConnInfo,
// which *out must already hold. *out is written only on success, so a failure leaves it as it was.
bool GatewayConfig::load(const QString& path, GatewayConfig* out, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read config file %1").arg(path);
        return false;
    }
    // Only the first MiB of the file is read; anything past it is ignored.
    QHash<QString, QString> v = parseEnv(file.read(1024 * 1024));
    // Environment overrides: KORVANTA_JWT_SECRET beats JWT_SECRET in the file, and so on. A bare
    // PORT or HOST in the environment is deliberately not used: shells often carry those.
    QStringList keys = {QStringLiteral("HOST"), QStringLiteral("JWT_SECRET"), QStringLiteral("ANON_KEY")};
    for (const NumberSetting& setting : kNumberSettings) {
        keys.append(QString::fromLatin1(setting.key));
    }
    for (const QString& key : keys) {
        const QByteArray envName = "KORVANTA_" + key.toLatin1();
        // A variable that is set replaces the file's value even when it is empty; an empty numeric
        // value then fails readInt.
        if (qEnvironmentVariableIsSet(envName.constData())) {
            v.insert(key, qEnvironmentVariable(envName.constData()));
        }
    }

    GatewayConfig c;
    // HOST is taken as given; an absent one keeps the default.
    if (v.contains(QStringLiteral("HOST"))) c.host = v.value(QStringLiteral("HOST"));
    // The port is read before the secret is checked and the rest after, so that the first fault
    // in the file is the one reported.
    const std::span<const NumberSetting> numbers(kNumberSettings);
    if (!readNumber(v, numbers.front(), c, error)) return false;
    c.jwtSecret = v.value(QStringLiteral("JWT_SECRET")).toUtf8();
    // A missing key gives an empty byte array; the length check below counts UTF-8 bytes, and
    // ANON_KEY has no check here.
    c.anonKey = v.value(QStringLiteral("ANON_KEY")).toUtf8();
    // HS256 with a short secret is guessable offline from any token; refuse to run with one.
    if (c.jwtSecret.size() < 32) {
        *error = QStringLiteral("JWT_SECRET must be at least 32 characters");
        return false;
    }
    // Skips PORT, already read; the first setting that fails stops the load with its error.
    for (const NumberSetting& setting : numbers.subspan(1)) {
        if (!readNumber(v, setting, c, error)) return false;
    }
    // These two come from the caller, not the file, and replace c's defaults.
    c.stateDir = out->stateDir;
    c.dbConnInfo = out->dbConnInfo;
    *out = c;
    return true;
}

}  // namespace korvanta::gateway
