// SupabaseClient: our client of the backend service. One instance serves the application
// (initialize() / instance()); tests build their own with an injected network manager and
// secret store. It holds the auth client (session and its refresh), the realtime socket, and
// hands out table queries, procedure calls, storage buckets and function calls, each sent with
// the standard headers: apikey, Authorization (the session's access token, or the anon key
// when signed out) and X-Client-Info.
#pragma once

#include "platform/async/network_reply.h"
#include "platform/async/task.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/functions_client.h"
#include "platform/supabase/http_transport.h"
#include "platform/supabase/network_exception.h"
#include "platform/supabase/ordered_json.h"
#include "platform/supabase/postgrest_query.h"
#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/storage_client.h"
#include "platform/supabase/supabase_options.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace korvanta::platform::supabase {

class SecretStore;

// The backend address as the client uses it: trimmed, without trailing slashes. An http(s)
// address with a host and no query, fragment or user part; else StateError. The one check of
// the address, for the client and for whoever reads it from configuration first.
QUrl checkedBackendUrl(const QString& text);

class SupabaseClient : public QObject {
    Q_OBJECT

public:
    // Throws StateError when the URL is not an http(s) address with a host or the key is empty.
    SupabaseClient(const QString& url, const QString& anonKey, SupabaseOptions options = {},
                   QObject* parent = nullptr);
    ~SupabaseClient() override;

    // Builds the process-wide client and awaits the stored session: once this returns, a
    // session from an earlier run is current (its refresh goes on in the background). Throws
    // StateError when already initialised or for a bad URL or key.
    static Task<SupabaseClient*> initialize(QString url, QString anonKey,
                                            SupabaseOptions options = {});
    // The process-wide client, or nullptr before initialize() (never throws).
    static SupabaseClient* instance() noexcept;
    // Deletes the process-wide client (tests; an orderly shutdown).
    static void disposeInstance();

    // Restores the stored session and starts the background refresh; initialize() calls it.
    Task<void> start();

    AuthClient& auth() noexcept { return *auth_; }
    RealtimeClient& realtime() noexcept { return *realtime_; }

    // A query of the table (GET/POST/PATCH/DELETE /rest/v1/<table>).
    PostgrestQuery from(const QString& table);

    // POST /rest/v1/rpc/<name> with the parameters in the given order. Answers the decoded
    // reply: an object, a list, a plain value, or null for an empty (204) reply. Throws
    // PostgrestException for an error reply, FormatException for a reply that is not JSON.
    Task<QJsonValue> rpc(QString name, OrderedJsonObject params = {});

    StorageClient storage() { return StorageClient(this); }
    FunctionsClient functions() { return FunctionsClient(this); }

    // A realtime channel "realtime:<name>"; see RealtimeChannel.
    RealtimeChannel* channel(const QString& name);
    Task<void> removeChannel(RealtimeChannel* channel);

    // The project address (no trailing slash) and the public key.
    const QUrl& url() const noexcept { return url_; }
    const QString& anonKey() const noexcept { return anonKey_; }
    // sb-<first label of the host>-auth-token: the key of the stored session.
    const QString& storageKey() const noexcept { return storageKey_; }

    // Sends a request with apikey, Authorization and X-Client-Info added (the token refreshed
    // first when it expires soon). Used by the query, storage and function clients.
    Task<NetworkResult> sendAuthorized(HttpRequest request, QString service);

private:
    void onAuthState(const AuthState& state);
    static Task<QJsonValue> runRpc(QPointer<SupabaseClient> client, QString name,
                                   OrderedJsonObject params);

    QUrl url_;
    QString anonKey_;
    QString storageKey_;
    SupabaseOptions options_;
    std::unique_ptr<HttpTransport> transport_;
    std::shared_ptr<SecretStore> store_;
    std::unique_ptr<AuthClient> auth_;
    std::unique_ptr<RealtimeClient> realtime_;
};

} // namespace korvanta::platform::supabase
