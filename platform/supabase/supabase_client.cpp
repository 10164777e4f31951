/*
 * Builds and owns the backend client. It checks the backend URL and key, then assembles the
 * secret-store chain, HTTP transport, auth client and realtime socket, and keeps one process-wide
 * instance. initialize constructs the client, awaits the auth client's start, and only then
 * publishes the instance. Every procedure and storage request goes through sendAuthorized, which
 * waits for the auth client's bearer token and places the apikey, Authorization and client-info
 * headers ahead of the request's own. Auth events keep the realtime socket's token in step with
 * the session, using the anon key when there is none.
 */
#include "platform/supabase/supabase_client.h"

#include "platform/core/exception.h"
#include "platform/supabase/keychain_secret_store.h"
#include "platform/supabase/secret_store.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrlQuery>

namespace korvanta::platform::supabase {

namespace {

// A function-local QPointer, so instance() reads null once the client is deleted by anyone,
// including its parent, the application object.
QPointer<SupabaseClient>& instancePointer() {
    static QPointer<SupabaseClient> pointer;
    return pointer;
}

} // namespace

QUrl checkedBackendUrl(const QString& text) {
    QString trimmed = text.trimmed();
    while (trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        throw StateError(QStringLiteral("The backend URL is not a valid http(s) address"));
    }
    return url;
}

SupabaseClient::SupabaseClient(const QString& url, const QString& anonKey,
                               SupabaseOptions options, QObject* parent)
    : QObject(parent), url_(checkedBackendUrl(url)), anonKey_(anonKey.trimmed()),
      options_(std::move(options)) {
    if (anonKey_.isEmpty()) {
        throw StateError(QStringLiteral("The backend key is empty"));
    }
    // The key uses only the host's first label: host "abc.example.com" gives "sb-abc-auth-token".
    storageKey_ = QStringLiteral("sb-%1-auth-token").arg(url_.host().section(QLatin1Char('.'), 0, 0));
    transport_ = std::make_unique<HttpTransport>(url_, options_.networkManager, options_);
    // A store given in the options is used as is. Otherwise the keyring is wrapped in the absence
    // memo when a memo file is named, and the result in a FallbackSecretStore, so a quick "not
    // stored" answer from the memo arrives within the fallback's timeout.
    store_ = options_.secretStore;
    if (!store_) {
        std::unique_ptr<SecretStore> keyring = std::make_unique<KeychainSecretStore>(options_.keyringService);
        if (!options_.keyringAbsenceFile.isEmpty()) {
            keyring = std::make_unique<AbsenceMemoSecretStore>(std::move(keyring), options_.keyringAbsenceFile);
        }
        store_ = std::make_shared<FallbackSecretStore>(std::move(keyring), options_.secretStoreTimeout);
    }
    // The same store_ is shared with the auth client, which reads and writes the session under
    // storageKey_.
    auth_ = std::make_unique<AuthClient>(*transport_, anonKey_, storageKey_, store_, options_);

    QUrl endpoint = url_;
    endpoint.setScheme(url_.scheme().toLower() == QLatin1String("https") ? QStringLiteral("wss")
                                                                         : QStringLiteral("ws"));
    endpoint.setPath(url_.path() + QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"),
                       QString::fromLatin1(QUrl::toPercentEncoding(anonKey_)));
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    endpoint.setQuery(query);
    realtime_ = std::make_unique<RealtimeClient>(endpoint, anonKey_, options_.realtime);

    // Connected last, after realtime_ exists, because onAuthState calls into it.
    connect(auth_.get(), &AuthClient::authStateChanged, this, &SupabaseClient::onAuthState);
}

SupabaseClient::~SupabaseClient() {
    // The realtime socket and the auth work go before the transport they use.
    realtime_.reset();
    auth_.reset();
}

Task<SupabaseClient*> SupabaseClient::initialize(QString url, QString anonKey,
                                                 SupabaseOptions options) {
    // Checked again after start, because another initialize may finish while this one awaits. On
    // that second failure the unique_ptr deletes this client.
    if (instancePointer()) {
        throw StateError(QStringLiteral("Supabase is already initialized"));
    }
    auto client = std::make_unique<SupabaseClient>(url, anonKey, std::move(options));
    QPointer<SupabaseClient> guard(client.get());
    co_await client->start();
    if (instancePointer()) {
        throw StateError(QStringLiteral("Supabase is already initialized"));
    }
    // Owned by the application object, so it goes before Qt shuts down.
    client->setParent(QCoreApplication::instance());
    instancePointer() = client.release();
    co_return instancePointer().data();
}

SupabaseClient* SupabaseClient::instance() noexcept {
    return instancePointer().data();
}

void SupabaseClient::disposeInstance() {
    // Works when no instance exists, since deleting a null pointer does nothing.
    delete instancePointer().data();
    instancePointer().clear();
}

Task<void> SupabaseClient::start() {
    co_await auth_->start();
}

void SupabaseClient::onAuthState(const AuthState& state) {
    switch (state.event) {
    case AuthChangeEvent::InitialSession:
    case AuthChangeEvent::SignedIn:
    case AuthChangeEvent::TokenRefreshed:
        // An InitialSession event without a session also falls back to the anon key.
        realtime_->setAccessToken(state.session ? state.session->accessToken : anonKey_);
        break;
    case AuthChangeEvent::SignedOut:
        realtime_->setAccessToken(anonKey_);
        break;
    case AuthChangeEvent::UserUpdated:
    // These events leave the realtime token unchanged.
    case AuthChangeEvent::PasswordRecovery:
        break;
    }
}

PostgrestQuery SupabaseClient::from(const QString& table) {
    return PostgrestQuery(this, table);
}

Task<QJsonValue> SupabaseClient::rpc(QString name, OrderedJsonObject params) {
    // this is passed as a QPointer, so runRpc can detect a client destroyed before it runs.
    return runRpc(QPointer<SupabaseClient>(this), std::move(name), std::move(params));
}

Task<QJsonValue> SupabaseClient::runRpc(QPointer<SupabaseClient> client, QString name,
                                        OrderedJsonObject params) {
    if (!client) {
        throw StateError(QStringLiteral("Supabase is not initialized"));
    }
    // A name made only of whitespace is rejected, like an empty one.
    if (name.trimmed().isEmpty()) {
        throw FormatException(QStringLiteral("A procedure call needs a name"));
    }
    HttpRequest request;
    request.method = "POST";
    request.path = "/rest/v1/rpc/" + HttpTransport::encodePathSegment(name);
    request.headers.emplace_back(QByteArrayLiteral("Content-Profile"), QByteArrayLiteral("public"));
    request.headers.emplace_back(QByteArrayLiteral("Content-Type"),
                                 QByteArrayLiteral("application/json"));
    request.headers.emplace_back(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    request.body = params.toJson();
    const NetworkResult result = co_await client->sendAuthorized(request, QStringLiteral("rest"));
    if (result.status < 200 || result.status >= 300) {
        throw postgrestError(result);
    }
    co_return decodeJsonBody(result.body, QStringLiteral("rest"));
}

RealtimeChannel* SupabaseClient::channel(const QString& name) {
    return realtime_->channel(name);
}

Task<void> SupabaseClient::removeChannel(RealtimeChannel* channel) {
    return realtime_->removeChannel(channel);
}

// bearerToken may suspend, possibly to refresh the session. The QPointer taken beforehand lets the
// check below throw if the client was destroyed meanwhile, before any member is read.
Task<NetworkResult> SupabaseClient::sendAuthorized(HttpRequest request, QString service) {
    QPointer<SupabaseClient> self(this);
    const QString token = co_await auth_->bearerToken();
    if (!self) {
        throw StateError(QStringLiteral("Supabase is not initialized"));
    }
    HeaderList headers;
    headers.emplace_back(QByteArrayLiteral("apikey"), anonKey_.toUtf8());
    headers.emplace_back(QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8());
    headers.emplace_back(QByteArrayLiteral("X-Client-Info"), options_.clientInfo.toUtf8());
    // The request's own headers follow the fixed ones rather than replacing them, so a repeated
    // name is sent twice.
    headers.append(request.headers);
    request.headers = headers;
    co_return co_await transport_->send(request, service);
}

} // namespace korvanta::platform::supabase
