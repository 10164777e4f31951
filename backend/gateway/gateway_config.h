// The gateway's settings: read from the backend's KEY=VALUE config file, each key overridable by
// an environment variable named KORVANTA_<KEY>, plus the state folder and database address that
// the start script passes on the command line.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include "backend/gateway/subscription_budget.h"

namespace korvanta::gateway {

struct GatewayConfig {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 54321;
    // Signs and verifies every JWT (HS256). The committed value is a development default only.
    QByteArray jwtSecret;
    // The public client key: a JWT with role "anon" signed with jwtSecret.
    QByteArray anonKey;
    int accessTokenLifetimeSeconds = 3600;
    int sessionLifetimeDays = 30;
    // Counted from the code's newest mail.
    int codeLifetimeSeconds = 600;
    // Between two mails to one address, and two requests of one client address for it.
    int codeRateLimitSeconds = 60;
    // Wrong guesses of one client address at one code since it last asked for it; that address
    // may then guess no more at it until it asks again.
    int codeMaxAttempts = 5;
    // Wrong guesses at one code from all addresses together; past it the addresses the account
    // has not signed in from may guess no more at it.
    int codeMaxTotalAttempts = 100;
    // The same over a day for all codes of one account: bounds a brute force from any number of
    // addresses.
    int codeAccountMaxFailures = 200;
    // Wrong guesses at one account's codes in a day from one address it signed in from; these
    // addresses are held to this instead of the two bounds above, so strangers never keep the
    // owner out on a machine it used before.
    int codeKnownAddressMaxFailures = 50;
    // Mails to one address in a day since its last sign-in (besides the codeRateLimitSeconds
    // between two); past it requests succeed unmailed and the newest mail's code stays good.
    int codeAccountDailyLimit = 30;
    // Codes one client address may have asked for within a code's lifetime that have signed
    // nobody in.
    int codeClientMaxPending = 20;
    qint64 bodyLimitBytes = 1024 * 1024;
    qint64 storageBodyLimitBytes = 10 * 1024 * 1024;
    // Bytes of one user's replaced or deleted objects that unfinished downloads may still hold on
    // disk (past it the downloads of the longest-replaced ones end); never less than one object of
    // storageBodyLimitBytes.
    qint64 storageReplacedBytesPerUser = 32 * 1024 * 1024;
    int maxRows = 1000;
    int dbPoolSize = 16;
    int statementTimeoutMs = 10000;
    // Longest statement of an anonymous caller and of a table read (an expensive filter must
    // not hold a pooled connection for long).
    int readStatementTimeoutMs = 2000;
    // Most database requests one caller (a user, else a client address) runs at once.
    int callerConcurrency = 12;
    // Requests with pattern filters one caller may have waiting for their turn (more are refused).
    int patternWaitingPerCaller = 4;
    // Rows one signed-in user may write (insert or upsert) through the table API in a minute.
    int rowsPerUserPerMinute = 600;
    // Wrong sign-in codes one client address may send in a minute (over all addresses).
    int codeClientMaxFailures = 20;
    // Realtime: channels on one socket, sockets from one client address.
    int realtimeChannelsPerSocket = 20;
    int realtimeSocketsPerClient = 50;
    // Realtime: channels and sockets of one signed-in user, whatever tokens they join with.
    int realtimeChannelsPerUser = 50;
    int realtimeSocketsPerUser = 10;
    // Realtime: unsent bytes one socket may hold (past it the socket is closed) and all sockets
    // together, and the waiting changes' bytes.
    qint64 realtimeSocketUnsentBytes = 4 * 1024 * 1024;
    qint64 realtimeUnsentBytes = 256 * 1024 * 1024;
    qint64 realtimeQueueBytes = 64 * 1024 * 1024;
    // Realtime: the subscriptions of one table (each 1 plus its filter's values) over all
    // channels, what one caller (a signed-in user, an anonymous client address) holds of them,
    // and what all anonymous callers hold together.
    SubscriptionBudgetLimits realtimeSubscriptions;
    // Largest profile metadata a user can store, in bytes of JSON (it travels in every token).
    int userMetadataLimitBytes = 4096;
    // Connections (WebSockets included) open at once from one client address.
    int connectionsPerClient = 256;
    // Request bodies one client address's connections hold at once (being read, or read and not
    // yet answered), and its replies waiting for the client to take them.
    qint64 bodyBytesPerClient = 64 * 1024 * 1024;
    qint64 unsentBytesPerClient = 32 * 1024 * 1024;
    // Request bodies all client addresses hold together; past it room is made by cutting the
    // stalest body of the address holding most (answered 503), or the body that would make its
    // address hold most is refused (503).
    qint64 bodyBytesTotal = 512 * 1024 * 1024;
    // Event-loop threads serving HTTP; 0: one per processor core, at most eight.
    int httpThreads = 0;
    // httpThreads with 0 resolved.
    int effectiveHttpThreads() const;
    // Where the gateway keeps stored objects and the outbox; given by the start script.
    QString stateDir;
    // libpq connection string of the gateway's login role.
    QByteArray dbConnInfo;
    // The address clients use, for token issuers and the outbox text.
    QString publicUrl() const;
    QString outboxDir() const;
    QString storageDir() const;

    // Parses a KEY=VALUE file (blank lines and # comments ignored, values may be quoted) and
    // applies KORVANTA_<KEY> environment overrides. Answers false with a reason on a bad file
    // or a bad value; a missing file is an error too.
    static bool load(const QString& path, GatewayConfig* out, QString* error);
    // The same parser for any KEY=VALUE text (used for the state env file in tests as well).
    static QHash<QString, QString> parseEnv(const QByteArray& text);
};

}  // namespace korvanta::gateway
