// Settings of one backend client. The defaults are the production values; tests shorten the
// intervals so that refreshes, heartbeats and reconnects happen within milliseconds.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace korvanta::platform::supabase {

class SecretStore;

using namespace std::chrono_literals;

struct RealtimeOptions {
    // Phoenix heartbeat; an unanswered heartbeat at the next tick closes and reconnects.
    std::chrono::milliseconds heartbeatInterval = 25s;
    // How long a join or leave waits for its reply.
    std::chrono::milliseconds pushTimeout = 10s;
    // Delays before reconnect attempt 1, 2, ...; the last one repeats.
    QList<std::chrono::milliseconds> reconnectDelays = {1s, 2s, 4s, 8s, 10s};
    // Largest text frame accepted from the server; larger frames are dropped.
    qint64 maxMessageBytes = 8 * 1024 * 1024;
};

struct SupabaseOptions {
    // Not owned; it must outlive the client. Null: the client makes its own.
    QNetworkAccessManager* networkManager = nullptr;
    // Where the session is kept across runs. Null: the system keyring, or memory only when no
    // keyring answers.
    std::shared_ptr<SecretStore> secretStore;
    // Service name of the keyring entry (the entry's key is sb-<project>-auth-token).
    QString keyringService = QStringLiteral("korvanta");
    // Used with the keyring only: a file where the client remembers that the keyring holds no
    // session, so that a signed-out start does not wait for the keyring (empty: none; see
    // AbsenceMemoSecretStore).
    QString keyringAbsenceFile;

    // Background refresh: a tick at this interval refreshes the session once fewer than
    // autoRefreshThresholdTicks whole ticks are left before it expires.
    bool autoRefreshToken = true;
    std::chrono::milliseconds autoRefreshTick = 10s;
    int autoRefreshThresholdTicks = 3;
    // Before each table, procedure, storage or function request the session is refreshed when
    // it expires within this margin.
    std::chrono::milliseconds expiryMargin = 30s;
    // Back-off of a refresh that failed for a network or server reason: base * 2^n, at most max.
    std::chrono::milliseconds refreshRetryBase = 200ms;
    std::chrono::milliseconds refreshRetryMax = 30s;
    // How long start-up waits for the keyring before it goes on without a stored session.
    std::chrono::milliseconds secretStoreTimeout = 10s;

    // Every HTTP request is aborted after this long without progress.
    std::chrono::milliseconds requestTimeout = 60s;
    // ... and after this long in all, however it progresses (zero: no overall limit).
    std::chrono::milliseconds requestDeadline = 90s;
    // Larger reply bodies are refused (the transfer is aborted).
    qint64 maxReplyBytes = 64 * 1024 * 1024;

    // Value of the X-Client-Info header.
    QString clientInfo = QStringLiteral("korvanta-supabase/1.0");

    RealtimeOptions realtime;
};

} // namespace korvanta::platform::supabase
