/*
 * Keeps one auth session in memory, mirrors it into a secret store and tells listeners of each
 * change. Sign-in, refresh and sign-out all go through setSession, which bumps a generation
 * counter, schedules a write to the store and broadcasts the new AuthState both as a Qt signal and
 * to callback listeners. Writes run in one coroutine loop that always stores the newest session.
 * Refreshes are shared: every caller of refreshSession waits on one RefreshRun and is woken by
 * refreshEnded. start loads the stored session and announces InitialSession; a timer then checks
 * expiry on each tick and launches a retrying background refresh.
 */
#include "platform/supabase/auth_client.h"

#include "platform/async/signal_awaiter.h"
#include "platform/async/sleep.h"
#include "platform/core/exception.h"
#include "platform/supabase/http_transport.h"
#include "platform/supabase/network_exception.h"
#include "platform/supabase/secret_store.h"
#include "platform/supabase/supabase_log.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace korvanta::platform::supabase {

// The record is held both by the client's listeners_ and by the subscription; clearing active only
// marks it, and emitState drops it from listeners_ on its next pass.
struct AuthSubscription::Listener {
    AuthClient::Listener callback;
    bool active = true;
    // Set until the listener has had its first call (the latest event or a newer one).
    bool awaitingFirst = true;
};

AuthSubscription::AuthSubscription(std::shared_ptr<Listener> listener)
    : listener_(std::move(listener)) {}

AuthSubscription::AuthSubscription(AuthSubscription&& other) noexcept
    : listener_(std::move(other.listener_)) {}

AuthSubscription& AuthSubscription::operator=(AuthSubscription&& other) noexcept {
    if (this != &other) {
        cancel();
        listener_ = std::move(other.listener_);
    }
    return *this;
}

AuthSubscription::~AuthSubscription() {
    cancel();
}

// Clears the callback as well as the flag, so whatever it captured is released at once even though
// listeners_ keeps the record until the next emitState.
void AuthSubscription::cancel() noexcept {
    if (listener_) {
        listener_->active = false;
        listener_->callback = nullptr;
        listener_.reset();
    }
}

bool AuthSubscription::active() const noexcept {
    return listener_ && listener_->active;
}

// The outcome of one token exchange, shared by every waiter: once done is set, either error or
// session holds the result.
struct AuthClient::RefreshRun {
    bool done = false;
    std::exception_ptr error;
    std::optional<Session> session;
};

namespace {

// Sent as the x-supabase-api-version header on every auth request.
const QByteArray kApiVersion = QByteArrayLiteral("2024-01-01");

// A wait in seconds as a reply states it: a whole number, at most a month (anything else is
// no wait the client can use).
std::optional<int> waitSeconds(const QString& text) {
    // toInt rejects fractions and non-numbers, so " 30 " gives 30 while "1.5", "-5" or an
    // HTTP-date Retry-After give no wait.
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    if (!ok || seconds < 0 || seconds > 31 * 24 * 3600) {
        return std::nullopt;
    }
    return seconds;
}

// The error of an auth reply: message = msg ?? message ?? error_description ?? error,
// code = code (when text) ?? error_code ?? the x-sb-error-code header, the wait = the
// Retry-After header's seconds ?? retry_after.
AuthException authError(const NetworkResult& result) {
    // AuthException carries the status as text; isRetryable parses it back with toInt.
    const QString status = QString::number(result.status);
    QString message;
    QString code;
    std::optional<int> retryAfter = waitSeconds(QString::fromLatin1(result.header("retry-after")));
    if (const std::optional<QJsonObject> reply = jsonObjectBody(result.body)) {
        const QJsonObject& body = *reply;
        // The body's retry_after counts only when the header gave no usable wait; it is rounded to
        // whole seconds first, so 2.6 becomes "3" and then 3.
        if (const QJsonValue wait = body.value(QLatin1String("retry_after")); !retryAfter && wait.isDouble()) {
            retryAfter = waitSeconds(QString::number(wait.toDouble(), 'f', 0));
        }
        // The first non-empty string wins: {"msg": "", "message": "x"} gives "x".
        for (const char* key : {"msg", "message", "error_description", "error"}) {
            const QJsonValue value = body.value(QLatin1String(key));
            if (value.isString() && !value.toString().isEmpty()) {
                message = value.toString();
                break;
            }
        }
        // A "code" that is not a string (a number, say) is passed over and error_code is tried.
        const QJsonValue codeValue = body.value(QLatin1String("code"));
        if (codeValue.isString()) {
            code = codeValue.toString();
        } else if (body.value(QLatin1String("error_code")).isString()) {
            code = body.value(QLatin1String("error_code")).toString();
        }
    } else if (!result.body.trimmed().isEmpty()) {
        message = bodySnippet(result.body);
    }
    // The header is consulted only when the body supplied no code.
    if (code.isEmpty()) {
        code = QString::fromUtf8(result.header("x-sb-error-code"));
    }
    if (message.isEmpty()) {
        message = reasonPhrase(result.status);
    }
    // Reached when the body gave no message and reasonPhrase gives nothing for this status either.
    if (message.isEmpty()) {
        message = QStringLiteral("Auth request failed");
    }
    return AuthException(message, status, code, retryAfter);
}

// apikey is always the anon key; the bearer is the anon key for client calls and the user's access
// token for user calls. Content-Type is added only for requests with a JSON body.
HeaderList authHeaders(const QString& anonKey, const QString& bearer, const QString& clientInfo,
                       bool json) {
    HeaderList headers;
    headers.emplace_back(QByteArrayLiteral("apikey"), anonKey.toUtf8());
    headers.emplace_back(QByteArrayLiteral("Authorization"), "Bearer " + bearer.toUtf8());
    if (json) {
        headers.emplace_back(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    }
    headers.emplace_back(QByteArrayLiteral("x-supabase-api-version"), kApiVersion);
    headers.emplace_back(QByteArrayLiteral("X-Client-Info"), clientInfo.toUtf8());
    return headers;
}

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

// Network failures, rate limits and server errors keep the session; anything else ends it.
bool isRetryable(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException&) {
        return true;
    } catch (const AuthException& e) {
        const int status = e.status().toInt();
        return status == 0 || status == 429 || status >= 500;
    } catch (...) {
        return false;
    }
}

// Throws FormatException naming the kind of reply, so the caller learns which reply could not be
// read.
QJsonObject parseObject(const QByteArray& body, const QString& what) {
    std::optional<QJsonObject> object = jsonObjectBody(body);
    if (!object) {
        throw FormatException(QStringLiteral("The auth service sent an unreadable %1").arg(what));
    }
    return *std::move(object);
}

} // namespace

AuthClient::AuthClient(HttpTransport& transport, QString anonKey, QString storageKey,
                       std::shared_ptr<SecretStore> store, const SupabaseOptions& options,
                       QObject* parent)
    : QObject(parent), transport_(transport), anonKey_(std::move(anonKey)),
      storageKey_(std::move(storageKey)), store_(std::move(store)), options_(options) {
    // latest_ starts as InitialSession with no session, so a listener that subscribes before start
    // receives that.
    latest_.event = AuthChangeEvent::InitialSession;
    ticker_.setInterval(options_.autoRefreshTick);
    // The timer is only connected here; it runs once start (with autoRefreshToken) or
    // startAutoRefresh starts it.
    connect(&ticker_, &QTimer::timeout, this, &AuthClient::onTick);
}

AuthClient::~AuthClient() {
    // Stopping the timer and cancelling scope_ ends the write loop and any refresh or retry task
    // launched on it before the members they use are destroyed.
    ticker_.stop();
    scope_.cancelAll();
}

qint64 AuthClient::nowSeconds() const {
    return QDateTime::currentSecsSinceEpoch();
}

std::optional<User> AuthClient::currentUser() const {
    if (!session_) {
        return std::nullopt;
    }
    return session_->user;
}

// The record joins listeners_ at once, and a queued call hands it the latest state on a later
// event-loop turn, unless it was cancelled or an emitState reached it first.
AuthSubscription AuthClient::onAuthStateChange(Listener listener) {
    auto record = std::make_shared<AuthSubscription::Listener>();
    record->callback = std::move(listener);
    listeners_.push_back(record);
    std::weak_ptr<AuthSubscription::Listener> weak = record;
    QMetaObject::invokeMethod(
        this,
        [this, weak] {
            const auto listener = weak.lock();
            if (!listener || !listener->active || !listener->awaitingFirst) {
                return;
            }
            listener->awaitingFirst = false;
            // latest_ is read when the queued call runs, not when the listener subscribed, so the
            // first call carries the state current at that moment.
            const AuthState state = latest_;
            // A throwing listener is logged and does not reach the event loop or the other
            // listeners.
            try {
                listener->callback(state);
            } catch (...) {
                logWarning(QStringLiteral("An auth-state listener failed: %1")
                               .arg(errorText(std::current_exception())));
            }
        },
        Qt::QueuedConnection);
    return AuthSubscription(record);
}

void AuthClient::emitState(AuthChangeEvent event) {
    latest_.event = event;
    latest_.session = session_;
    const AuthState state = latest_;
    logInfo(QStringLiteral("Auth state: %1").arg(authChangeEventName(event)));
    emit authStateChanged(state);
    // Listeners may subscribe or cancel while being called: walk a copy.
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [](const auto& listener) { return !listener->active; }),
                     listeners_.end());
    const auto listeners = listeners_;
    for (const auto& listener : listeners) {
        // A listener cancelled by an earlier one during this same pass is skipped, since cancel
        // clears both its flag and its callback.
        if (!listener->active || !listener->callback) {
            continue;
        }
        // Clearing awaitingFirst stops the queued first delivery from calling the listener again
        // afterwards.
        listener->awaitingFirst = false;
        try {
            listener->callback(state);
        } catch (...) {
            logWarning(QStringLiteral("An auth-state listener failed: %1")
                           .arg(errorText(std::current_exception())));
        }
    }
}

// Every change bumps generation_, which lets runRefresh see that the session it started from has
// been replaced. The write is scheduled before listeners run.
void AuthClient::setSession(std::optional<Session> session, AuthChangeEvent event) {
    session_ = std::move(session);
    ++generation_;
    schedulePersist();
    emitState(event);
}

// The dirty flag coalesces requests: while the loop is running it takes the newest session on its
// next pass, so a sign-in followed by a sign-out during a pending write ends in a removal.
void AuthClient::schedulePersist() {
    persistDirty_ = true;
    if (!persistRunning_) {
        persistRunning_ = true;
        scope_.launch(persistLoop());
    }
}

Task<void> AuthClient::persistLoop() {
    // One writer at a time, always writing the newest state, so a removal can never be
    // overtaken by an older write.
    while (persistDirty_) {
        persistDirty_ = false;
        // A snapshot taken before the await; any change made during the write sets persistDirty_
        // again and causes one more pass.
        const std::optional<Session> session = session_;
        try {
            if (session) {
                co_await store_->write(storageKey_,
                                       QJsonDocument(session->toJson()).toJson(QJsonDocument::Compact));
            } else {
                co_await store_->remove(storageKey_);
            }
        } catch (...) {
            logWarning(QStringLiteral("The session could not be stored: %1")
                           .arg(errorText(std::current_exception())));
        }
    }
    persistRunning_ = false;
    // Wakes any flushStorage waiters.
    emit storageIdle();
}

Task<void> AuthClient::flushStorage() {
    // Re-checked after each wake, because a new write loop may have started by the time the wait
    // resumes.
    while (persistRunning_) {
        co_await qSignal(this, &AuthClient::storageIdle);
    }
}

Task<void> AuthClient::start() {
    // A failed read is logged and treated as having no stored session.
    std::optional<QByteArray> stored;
    try {
        stored = co_await store_->read(storageKey_);
    } catch (...) {
        logWarning(QStringLiteral("The stored session could not be read: %1")
                       .arg(errorText(std::current_exception())));
    }
    std::optional<Session> session;
    if (stored) {
        try {
            session = Session::fromJson(parseObject(*stored, QStringLiteral("stored session")),
                                        nowSeconds());
        } catch (...) {
            logWarning(QStringLiteral("The stored session is unreadable and was discarded"));
        }
    }
    // Unreadable stored data is removed from the store; a valid stored session is not rewritten,
    // since this path bypasses setSession.
    const bool discard = stored.has_value() && !session.has_value();
    session_ = std::move(session);
    ++generation_;
    if (discard) {
        schedulePersist();
    }
    emitState(AuthChangeEvent::InitialSession);
    // expiryMargin is in milliseconds and is turned into seconds (30000 ms gives 30 s). The flag
    // is set before launching so that onTick does not start a second loop.
    if (session_ && session_->expiresWithin(nowSeconds(), options_.expiryMargin.count() / 1000)) {
        autoRefreshRunning_ = true;
        scope_.launch(autoRefresh());
    }
    if (options_.autoRefreshToken) {
        startAutoRefresh();
    }
}

void AuthClient::startAutoRefresh() {
    ticker_.start();
}

void AuthClient::stopAutoRefresh() {
    ticker_.stop();
}

void AuthClient::onTick() {
    // No tick work while signed out, while a refresh loop is running or while a shared refresh is
    // in flight.
    if (!session_ || autoRefreshRunning_ || currentRefresh_) {
        return;
    }
    // The tick length is clamped to at least 1 ms so that the division cannot be by zero.
    const qint64 tickMs = std::max<qint64>(1, options_.autoRefreshTick.count());
    const qint64 remainingMs = session_->expiresAt * 1000 - QDateTime::currentMSecsSinceEpoch();
    // An example: 95000 ms left with a 30000 ms tick gives 3 ticks left; an already expired
    // session counts as -1.
    const qint64 ticksLeft = remainingMs < 0 ? -1 : remainingMs / tickMs;
    if (ticksLeft <= options_.autoRefreshThresholdTicks) {
        autoRefreshRunning_ = true;
        scope_.launch(autoRefresh());
    }
}

// The loop ends on success, on a non-retryable failure, or when the session has gone (it is
// checked again after each wait).
Task<void> AuthClient::autoRefresh() {
    for (int attempt = 0;; ++attempt) {
        if (!session_) {
            break;
        }
        bool retry = false;
        QString failure;
        try {
            co_await refreshSession();
            break;
        } catch (...) {
            retry = isRetryable(std::current_exception());
            failure = errorText(std::current_exception());
        }
        if (!retry) {
            logWarning(QStringLiteral("The session could not be refreshed: %1").arg(failure));
            break;
        }
        // The backoff is base times 2^attempt, with the exponent capped at 30, and is then limited
        // by refreshRetryMax: with a base of 200 ms the waits are 200, 400, 800 ms and so on.
        const double factor = std::pow(2.0, std::min(attempt, 30));
        const auto delay = std::min<std::chrono::milliseconds>(
            options_.refreshRetryMax,
            std::chrono::milliseconds(
                static_cast<qint64>(static_cast<double>(options_.refreshRetryBase.count()) * factor)));
        logWarning(QStringLiteral("Session refresh failed, retrying in %1 ms: %2")
                       .arg(delay.count())
                       .arg(failure));
        co_await sleepFor(delay);
    }
    autoRefreshRunning_ = false;
}

// Joins the refresh in flight or starts one; with no session and nothing in flight it throws
// session_not_found.
Task<Session> AuthClient::refreshSession() {
    std::shared_ptr<RefreshRun> run = currentRefresh_;
    if (!run) {
        if (!session_) {
            throw AuthException(QStringLiteral("Auth session missing!"), QStringLiteral("400"),
                                QStringLiteral("session_not_found"));
        }
        run = std::make_shared<RefreshRun>();
        currentRefresh_ = run;
        // The exchange runs in our own scope: a caller that gives up waiting must not abandon
        // a single-use refresh token half-way.
        scope_.launch(runRefresh(run, session_->refreshToken, generation_));
    }
    // refreshEnded is emitted for every run, so each waiter re-checks its own run's flag.
    while (!run->done) {
        co_await qSignal(this, &AuthClient::refreshEnded);
    }
    if (run->error) {
        std::rethrow_exception(run->error);
    }
    co_return *run->session;
}

// The refresh token and generation are captured at launch, so the result is matched against the
// session it came from.
Task<void> AuthClient::runRefresh(std::shared_ptr<RefreshRun> run, QString refreshToken,
                                  quint64 generation) {
    std::optional<Session> fresh;
    // Built before the co_await: GCC 12 rejects braced lists in a co_await's full expression.
    QueryItems query;
    query.emplace_back(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    OrderedJsonObject body;
    body.insert(QStringLiteral("refresh_token"), refreshToken);
    try {
        const QByteArray reply =
            co_await postAsClient(QByteArray("/auth/v1/token"), std::move(query), std::move(body));
        fresh = Session::fromJson(parseObject(reply, QStringLiteral("session")), nowSeconds());
    } catch (...) {
        run->error = std::current_exception();
    }
    // True only when no setSession happened since launch and a session still exists. An example:
    // launched at generation 5, the user signs out (generation 6), and the exchanged session is
    // discarded.
    const bool current = generation == generation_ && session_.has_value();
    if (fresh && current) {
        run->session = fresh;
        setSession(fresh, AuthChangeEvent::TokenRefreshed);
    } else if (fresh) {
        // Signed out or in again meanwhile: the exchanged session is not ours any more.
        run->error = std::make_exception_ptr(AuthException(
            QStringLiteral("Auth session missing!"), QStringLiteral("400"),
            QStringLiteral("session_not_found")));
    } else if (current && !isRetryable(run->error)) {
        logWarning(QStringLiteral("The refresh token was refused; signing out"));
        setSession(std::nullopt, AuthChangeEvent::SignedOut);
    }
    run->done = true;
    // Guarded so that it never clears a run other than this one.
    if (currentRefresh_ == run) {
        currentRefresh_.reset();
    }
    // Emitted after done is set, so every woken waiter sees the result.
    emit refreshEnded();
}

// Gives the anon key when signed out. Near expiry it refreshes first; a failed refresh is
// swallowed while the old token is still unexpired, and rethrown once it has expired or the
// session is gone.
Task<QString> AuthClient::bearerToken() {
    if (!session_) {
        co_return anonKey_;
    }
    if (session_->expiresWithin(nowSeconds(), options_.expiryMargin.count() / 1000)) {
        std::exception_ptr failure;
        try {
            co_await refreshSession();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && (!session_ || session_->expiresAt <= nowSeconds())) {
            std::rethrow_exception(failure);
        }
    }
    co_return session_ ? session_->accessToken : anonKey_;
}

// Client calls (token, otp, verify) carry the anon key both as apikey and as bearer; any non-2xx
// reply becomes an AuthException through authError.
Task<QByteArray> AuthClient::postAsClient(QByteArray path, QueryItems query,
                                          OrderedJsonObject body) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.query = std::move(query);
    request.headers = authHeaders(anonKey_, anonKey_, options_.clientInfo, true);
    request.body = body.toJson();
    const NetworkResult result = co_await transport_.send(request, QStringLiteral("auth"));
    if (!isSuccess(result.status)) {
        throw authError(result);
    }
    co_return result.body;
}

Task<void> AuthClient::requestOtp(QString addressField, QString address, QJsonObject data,
                                  bool shouldCreateUser, QString channel) {
    // OrderedJsonObject keeps these keys in the order written; channel is added only when one is
    // given, as the phone path does with "sms".
    OrderedJsonObject body{
        {addressField, address},
        {QStringLiteral("data"), data},
        {QStringLiteral("create_user"), shouldCreateUser},
        {QStringLiteral("gotrue_meta_security"),
         QJsonObject{{QStringLiteral("captcha_token"), QJsonValue::Null}}},
    };
    if (!channel.isEmpty()) {
        body.insert(QStringLiteral("channel"), channel);
    }
    co_await postAsClient(QByteArray("/auth/v1/otp"), QueryItems(), std::move(body));
}

Task<void> AuthClient::signInWithPhoneOtp(QString phone, QJsonObject data, bool shouldCreateUser) {
    return requestOtp(QStringLiteral("phone"), std::move(phone), std::move(data), shouldCreateUser,
                      QStringLiteral("sms"));
}

Task<void> AuthClient::signInWithEmailOtp(QString email, QJsonObject data, bool shouldCreateUser) {
    return requestOtp(QStringLiteral("email"), std::move(email), std::move(data), shouldCreateUser,
                      {});
}

Task<AuthResponse> AuthClient::verify(QString addressField, QString address, QString token,
                                      OtpType type) {
    const OrderedJsonObject body{
        {addressField, address},
        {QStringLiteral("token"), token},
        {QStringLiteral("type"), otpTypeName(type)},
        {QStringLiteral("redirect_to"), QJsonValue::Null},
        {QStringLiteral("gotrue_meta_security"),
         QJsonObject{{QStringLiteral("captchaToken"), QJsonValue::Null}}},
    };
    const QByteArray replyBody =
        co_await postAsClient(QByteArray("/auth/v1/verify"), QueryItems(), body);
    const QJsonObject reply = parseObject(replyBody, QStringLiteral("verification reply"));
    // A 2xx reply without a string access_token still counts as a failed verification.
    if (!reply.value(QLatin1String("access_token")).isString()) {
        throw AuthException(QStringLiteral("An error occurred on token verification."));
    }
    Session session = Session::fromJson(reply, nowSeconds());
    // The response is built before setSession takes the session by move.
    AuthResponse response{session, session.user};
    setSession(std::move(session), type == OtpType::Recovery ? AuthChangeEvent::PasswordRecovery
                                                             : AuthChangeEvent::SignedIn);
    co_return response;
}

Task<AuthResponse> AuthClient::verifyPhoneOtp(QString phone, QString token, OtpType type) {
    return verify(QStringLiteral("phone"), std::move(phone), std::move(token), type);
}

Task<AuthResponse> AuthClient::verifyEmailOtp(QString email, QString token, OtpType type) {
    return verify(QStringLiteral("email"), std::move(email), std::move(token), type);
}

Task<void> AuthClient::signOut() {
    const std::optional<Session> previous = session_;
    // Local state is cleared before the request, so the client is signed out even when the server
    // call then throws.
    setSession(std::nullopt, AuthChangeEvent::SignedOut);
    if (!previous) {
        co_return;
    }
    HttpRequest request;
    request.method = "POST";
    request.path = "/auth/v1/logout";
    request.query.emplace_back(QStringLiteral("scope"), QStringLiteral("local"));
    request.headers = authHeaders(anonKey_, previous->accessToken, options_.clientInfo, false);
    const NetworkResult result = co_await transport_.send(request, QStringLiteral("auth"));
    // 401, 403 and 404 end the sign-out quietly like a success; any other failure throws after the
    // local sign-out has already happened.
    if (isSuccess(result.status) || result.status == 401 || result.status == 403 ||
        result.status == 404) {
        co_return;
    }
    throw authError(result);
}

Task<User> AuthClient::getUser() {
    if (!session_) {
        throw AuthException(QStringLiteral("Auth session missing!"), QStringLiteral("400"),
                            QStringLiteral("session_not_found"));
    }
    // bearerToken may refresh the session before the request is sent.
    const QString token = co_await bearerToken();
    HttpRequest request;
    request.method = "GET";
    request.path = "/auth/v1/user";
    request.headers = authHeaders(anonKey_, token, options_.clientInfo, false);
    const NetworkResult result = co_await transport_.send(request, QStringLiteral("auth"));
    if (!isSuccess(result.status)) {
        throw authError(result);
    }
    co_return User::fromJson(parseObject(result.body, QStringLiteral("user")));
}

} // namespace korvanta::platform::supabase
