#include "backend/gateway/gateway_config.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace korvanta::gateway {

int GatewayConfig::effectiveHttpThreads() const {
    if (httpThreads > 0) return httpThreads;
    return qBound(1, QThread::idealThreadCount(), 8);
}

QString GatewayConfig::publicUrl() const {
    return QStringLiteral("http://%1:%2").arg(host).arg(port);
}

QString GatewayConfig::outboxDir() const { return QDir(stateDir).filePath(QStringLiteral("outbox")); }

QString GatewayConfig::storageDir() const { return QDir(stateDir).filePath(QStringLiteral("storage")); }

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
        if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')) &&
            value.endsWith(value.front())) {
            value = value.mid(1, value.size() - 2);
        }
        values.insert(key, value);
    }
    return values;
}

namespace {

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

}  // namespace

bool GatewayConfig::load(const QString& path, GatewayConfig* out, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read config file %1").arg(path);
        return false;
    }
    QHash<QString, QString> v = parseEnv(file.read(1024 * 1024));
    // Environment overrides: KORVANTA_JWT_SECRET beats JWT_SECRET in the file, and so on. A bare
    // PORT or HOST in the environment is deliberately not used: shells often carry those.
    const QStringList keys = {QStringLiteral("PORT"),
                              QStringLiteral("HOST"),
                              QStringLiteral("JWT_SECRET"),
                              QStringLiteral("ANON_KEY"),
                              QStringLiteral("ACCESS_TOKEN_LIFETIME_SECONDS"),
                              QStringLiteral("SESSION_LIFETIME_DAYS"),
                              QStringLiteral("CODE_LIFETIME_SECONDS"),
                              QStringLiteral("CODE_RATE_LIMIT_SECONDS"),
                              QStringLiteral("CODE_MAX_ATTEMPTS"),
                              QStringLiteral("CODE_MAX_TOTAL_ATTEMPTS"),
                              QStringLiteral("CODE_ACCOUNT_MAX_FAILURES"),
                              QStringLiteral("CODE_ACCOUNT_DAILY_LIMIT"),
                              QStringLiteral("CODE_CLIENT_MAX_PENDING"),
                              QStringLiteral("BODY_LIMIT_BYTES"),
                              QStringLiteral("STORAGE_BODY_LIMIT_BYTES"),
                              QStringLiteral("MAX_ROWS"),
                              QStringLiteral("DB_POOL_SIZE"),
                              QStringLiteral("STATEMENT_TIMEOUT_MS"),
                              QStringLiteral("READ_STATEMENT_TIMEOUT_MS"),
                              QStringLiteral("CALLER_CONCURRENCY"),
                              QStringLiteral("CODE_CLIENT_MAX_FAILURES"),
                              QStringLiteral("REALTIME_CHANNELS_PER_SOCKET"),
                              QStringLiteral("REALTIME_SOCKETS_PER_CLIENT"),
                              QStringLiteral("REALTIME_CHANNELS_PER_USER"),
                              QStringLiteral("REALTIME_SOCKETS_PER_USER"),
                              QStringLiteral("USER_METADATA_LIMIT_BYTES"),
                              QStringLiteral("HTTP_THREADS"),
                              QStringLiteral("CONNECTIONS_PER_CLIENT"),
                              QStringLiteral("BODY_BYTES_PER_CLIENT"),
                              QStringLiteral("UNSENT_BYTES_PER_CLIENT"),
                              QStringLiteral("PATTERN_WAITING_PER_CALLER"),
                              QStringLiteral("REALTIME_SOCKET_UNSENT_BYTES"),
                              QStringLiteral("REALTIME_UNSENT_BYTES"),
                              QStringLiteral("REALTIME_QUEUE_BYTES"),
                              QStringLiteral("REALTIME_FILTERS_PER_TABLE")};
    for (const QString& key : keys) {
        const QByteArray envName = "KORVANTA_" + key.toLatin1();
        if (qEnvironmentVariableIsSet(envName.constData())) {
            v.insert(key, qEnvironmentVariable(envName.constData()));
        }
    }

    GatewayConfig c;
    qint64 n = 0;
    if (v.contains(QStringLiteral("HOST"))) c.host = v.value(QStringLiteral("HOST"));
    n = c.port;
    if (!readInt(v, "PORT", 1, 65535, &n, error)) return false;
    c.port = quint16(n);
    c.jwtSecret = v.value(QStringLiteral("JWT_SECRET")).toUtf8();
    c.anonKey = v.value(QStringLiteral("ANON_KEY")).toUtf8();
    // HS256 with a short secret is guessable offline from any token; refuse to run with one.
    if (c.jwtSecret.size() < 32) {
        *error = QStringLiteral("JWT_SECRET must be at least 32 characters");
        return false;
    }
    n = c.accessTokenLifetimeSeconds;
    if (!readInt(v, "ACCESS_TOKEN_LIFETIME_SECONDS", 10, 7 * 86400, &n, error)) return false;
    c.accessTokenLifetimeSeconds = int(n);
    n = c.sessionLifetimeDays;
    if (!readInt(v, "SESSION_LIFETIME_DAYS", 1, 3650, &n, error)) return false;
    c.sessionLifetimeDays = int(n);
    n = c.codeLifetimeSeconds;
    if (!readInt(v, "CODE_LIFETIME_SECONDS", 10, 86400, &n, error)) return false;
    c.codeLifetimeSeconds = int(n);
    n = c.codeRateLimitSeconds;
    if (!readInt(v, "CODE_RATE_LIMIT_SECONDS", 0, 86400, &n, error)) return false;
    c.codeRateLimitSeconds = int(n);
    n = c.codeMaxAttempts;
    if (!readInt(v, "CODE_MAX_ATTEMPTS", 1, 100, &n, error)) return false;
    c.codeMaxAttempts = int(n);
    n = c.codeMaxTotalAttempts;
    if (!readInt(v, "CODE_MAX_TOTAL_ATTEMPTS", 1, 10000, &n, error)) return false;
    c.codeMaxTotalAttempts = int(n);
    n = c.codeAccountMaxFailures;
    if (!readInt(v, "CODE_ACCOUNT_MAX_FAILURES", 1, 100000, &n, error)) return false;
    c.codeAccountMaxFailures = int(n);
    n = c.codeAccountDailyLimit;
    if (!readInt(v, "CODE_ACCOUNT_DAILY_LIMIT", 1, 100000, &n, error)) return false;
    c.codeAccountDailyLimit = int(n);
    n = c.codeClientMaxPending;
    if (!readInt(v, "CODE_CLIENT_MAX_PENDING", 1, 100000, &n, error)) return false;
    c.codeClientMaxPending = int(n);
    n = c.bodyLimitBytes;
    if (!readInt(v, "BODY_LIMIT_BYTES", 1024, 64 * 1024 * 1024, &n, error)) return false;
    c.bodyLimitBytes = n;
    n = c.storageBodyLimitBytes;
    if (!readInt(v, "STORAGE_BODY_LIMIT_BYTES", 1024, 256 * 1024 * 1024, &n, error)) return false;
    c.storageBodyLimitBytes = n;
    n = c.maxRows;
    if (!readInt(v, "MAX_ROWS", 1, 1000000, &n, error)) return false;
    c.maxRows = int(n);
    n = c.dbPoolSize;
    if (!readInt(v, "DB_POOL_SIZE", 1, 64, &n, error)) return false;
    c.dbPoolSize = int(n);
    n = c.statementTimeoutMs;
    if (!readInt(v, "STATEMENT_TIMEOUT_MS", 100, 600000, &n, error)) return false;
    c.statementTimeoutMs = int(n);
    n = c.readStatementTimeoutMs;
    if (!readInt(v, "READ_STATEMENT_TIMEOUT_MS", 100, 600000, &n, error)) return false;
    c.readStatementTimeoutMs = int(n);
    n = c.callerConcurrency;
    if (!readInt(v, "CALLER_CONCURRENCY", 1, 1000, &n, error)) return false;
    c.callerConcurrency = int(n);
    n = c.patternWaitingPerCaller;
    if (!readInt(v, "PATTERN_WAITING_PER_CALLER", 0, 256, &n, error)) return false;
    c.patternWaitingPerCaller = int(n);
    n = c.codeClientMaxFailures;
    if (!readInt(v, "CODE_CLIENT_MAX_FAILURES", 1, 100000, &n, error)) return false;
    c.codeClientMaxFailures = int(n);
    n = c.realtimeChannelsPerSocket;
    if (!readInt(v, "REALTIME_CHANNELS_PER_SOCKET", 1, 10000, &n, error)) return false;
    c.realtimeChannelsPerSocket = int(n);
    n = c.realtimeSocketsPerClient;
    if (!readInt(v, "REALTIME_SOCKETS_PER_CLIENT", 1, 100000, &n, error)) return false;
    c.realtimeSocketsPerClient = int(n);
    n = c.realtimeChannelsPerUser;
    if (!readInt(v, "REALTIME_CHANNELS_PER_USER", 1, 100000, &n, error)) return false;
    c.realtimeChannelsPerUser = int(n);
    n = c.realtimeSocketsPerUser;
    if (!readInt(v, "REALTIME_SOCKETS_PER_USER", 1, 100000, &n, error)) return false;
    c.realtimeSocketsPerUser = int(n);
    n = c.realtimeSocketUnsentBytes;
    if (!readInt(v, "REALTIME_SOCKET_UNSENT_BYTES", 64 * 1024, qint64(4) * 1024 * 1024 * 1024, &n, error)) return false;
    c.realtimeSocketUnsentBytes = n;
    n = c.realtimeUnsentBytes;
    if (!readInt(v, "REALTIME_UNSENT_BYTES", 64 * 1024, qint64(64) * 1024 * 1024 * 1024, &n, error)) return false;
    c.realtimeUnsentBytes = n;
    n = c.realtimeQueueBytes;
    if (!readInt(v, "REALTIME_QUEUE_BYTES", 64 * 1024, qint64(64) * 1024 * 1024 * 1024, &n, error)) return false;
    c.realtimeQueueBytes = n;
    n = c.realtimeFiltersPerTable;
    if (!readInt(v, "REALTIME_FILTERS_PER_TABLE", 1, 10000000, &n, error)) return false;
    c.realtimeFiltersPerTable = int(n);
    n = c.userMetadataLimitBytes;
    if (!readInt(v, "USER_METADATA_LIMIT_BYTES", 256, 16384, &n, error)) return false;
    c.userMetadataLimitBytes = int(n);
    n = c.httpThreads;
    if (!readInt(v, "HTTP_THREADS", 0, 64, &n, error)) return false;
    c.httpThreads = int(n);
    n = c.connectionsPerClient;
    if (!readInt(v, "CONNECTIONS_PER_CLIENT", 1, 100000, &n, error)) return false;
    c.connectionsPerClient = int(n);
    n = c.bodyBytesPerClient;
    if (!readInt(v, "BODY_BYTES_PER_CLIENT", 1024, qint64(16) * 1024 * 1024 * 1024, &n, error)) return false;
    c.bodyBytesPerClient = n;
    n = c.unsentBytesPerClient;
    if (!readInt(v, "UNSENT_BYTES_PER_CLIENT", 64 * 1024, qint64(16) * 1024 * 1024 * 1024, &n, error)) return false;
    c.unsentBytesPerClient = n;
    c.stateDir = out->stateDir;
    c.dbConnInfo = out->dbConnInfo;
    *out = c;
    return true;
}

}  // namespace korvanta::gateway
