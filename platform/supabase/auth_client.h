// AuthClient: sign-in by one-time codes, the current session and its refresh, sign-out, and
// the auth-state stream. The session is kept in a SecretStore (the system keyring) and nowhere
// else; it is never logged.
#pragma once

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/supabase/ordered_json.h"
#include "platform/supabase/session.h"
#include "platform/supabase/supabase_options.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace korvanta::platform::supabase {

class HttpTransport;
class SecretStore;
class AuthClient;

// The answer of a code verification.
struct AuthResponse {
    std::optional<Session> session;
    std::optional<User> user;
};

// Keeps an auth-state listener registered while it lives. Move-only; destroying or
// cancelling it stops every later call of the listener.
class AuthSubscription {
public:
    AuthSubscription() = default;
    AuthSubscription(AuthSubscription&& other) noexcept;
    AuthSubscription& operator=(AuthSubscription&& other) noexcept;
    AuthSubscription(const AuthSubscription&) = delete;
    AuthSubscription& operator=(const AuthSubscription&) = delete;
    ~AuthSubscription();

    void cancel() noexcept;
    bool active() const noexcept;

private:
    friend class AuthClient;
    struct Listener;
    explicit AuthSubscription(std::shared_ptr<Listener> listener);
    std::shared_ptr<Listener> listener_;
};

class AuthClient : public QObject {
    Q_OBJECT

public:
    using Listener = std::function<void(const AuthState&)>;

    // `storageKey` names the stored session (sb-<project>-auth-token).
    AuthClient(HttpTransport& transport, QString anonKey, QString storageKey,
               std::shared_ptr<SecretStore> store, const SupabaseOptions& options,
               QObject* parent = nullptr);
    ~AuthClient() override;

    // Reads the stored session (awaiting the store), makes it current and emits
    // initialSession; then recovers it in the background (refreshes it when it has expired or
    // expires soon) and starts the background refresh. Never throws: a store that cannot answer
    // or an unreadable stored session is logged and start-up goes on signed out.
    Task<void> start();

    std::optional<Session> currentSession() const { return session_; }
    std::optional<User> currentUser() const;
    // The latest event with the session it carried.
    AuthState latestState() const { return latest_; }

    // Registers a listener: on a later turn of the event loop it first gets the latest event,
    // then every later one, in order. When an event arrives before that first call, the
    // listener gets only the newer one (it is the latest then).
    [[nodiscard]] AuthSubscription onAuthStateChange(Listener listener);

    // POST /otp: asks for a code by SMS (`data` becomes the new user's metadata).
    Task<void> signInWithPhoneOtp(QString phone, QJsonObject data = {},
                                  bool shouldCreateUser = true);
    // POST /otp: asks for a code by e-mail.
    Task<void> signInWithEmailOtp(QString email, QJsonObject data = {},
                                  bool shouldCreateUser = true);

    // POST /verify. On success the session is current and stored, and signedIn
    // (passwordRecovery for OtpType::Recovery) is emitted.
    Task<AuthResponse> verifyPhoneOtp(QString phone, QString token, OtpType type = OtpType::Sms);
    Task<AuthResponse> verifyEmailOtp(QString email, QString token,
                                      OtpType type = OtpType::Email);

    // Drops the session locally (signedOut is emitted at once), then asks the server to end
    // it. The server's 401/403/404 are ignored (the session is gone there already); other
    // failures are thrown after the local sign-out.
    Task<void> signOut();

    // Exchanges the refresh token (single use) for a new session and emits tokenRefreshed.
    // Concurrent calls share one exchange. A 4xx answer (but 429) signs out and emits
    // signedOut; a network failure, 429 or 5xx keeps the session and is thrown.
    Task<Session> refreshSession();

    // GET /user with the session's token (the session is not changed).
    Task<User> getUser();

    // The bearer token for a table, procedure, storage or function request: the session's
    // access token, refreshed first when it expires within the margin; the anon key when
    // signed out. Throws the refresh's failure when the token has expired and could not be
    // refreshed.
    Task<QString> bearerToken();

    // Background refresh (on by default when the options ask for it).
    void startAutoRefresh();
    void stopAutoRefresh();

    // Waits until every pending write of the stored session has finished (for tests and for
    // an orderly shutdown).
    Task<void> flushStorage();

signals:
    // Every event, as it happens (the stream without the replay of the latest one).
    void authStateChanged(const korvanta::platform::supabase::AuthState& state);
    // Internal: a refresh exchange or a storage write ended.
    void refreshEnded();
    void storageIdle();

private:
    struct RefreshRun;

    // POSTs `body` to `path` (with the decoded `query` items) as the application, its anon key
    // as the bearer; the reply's body on success, else throws the error the reply tells.
    Task<QByteArray> postAsClient(QByteArray path, QList<std::pair<QString, QString>> query,
                                  OrderedJsonObject body);
    // POST /otp: sends a code to `address` (`addressField` names its kind: "phone" or "email"),
    // over `channel` when one is named.
    Task<void> requestOtp(QString addressField, QString address, QJsonObject data,
                          bool shouldCreateUser, QString channel);
    // POST /verify with the code sent to `address` (`addressField` names its kind: "phone"
    // or "email").
    Task<AuthResponse> verify(QString addressField, QString address, QString token, OtpType type);
    Task<void> runRefresh(std::shared_ptr<RefreshRun> run, QString refreshToken,
                          quint64 generation);
    Task<void> autoRefresh();
    Task<void> persistLoop();
    void onTick();
    // Sets (or clears) the session, schedules its storage and emits the event.
    void setSession(std::optional<Session> session, AuthChangeEvent event);
    void emitState(AuthChangeEvent event);
    void schedulePersist();
    qint64 nowSeconds() const;

    HttpTransport& transport_;
    QString anonKey_;
    QString storageKey_;
    std::shared_ptr<SecretStore> store_;
    SupabaseOptions options_;

    std::optional<Session> session_;
    // Grows with every change of the session, so a refresh that started before a sign-out or
    // sign-in never brings back the old session.
    quint64 generation_ = 0;
    AuthState latest_;
    std::vector<std::shared_ptr<AuthSubscription::Listener>> listeners_;

    std::shared_ptr<RefreshRun> currentRefresh_;
    bool autoRefreshRunning_ = false;
    bool persistRunning_ = false;
    bool persistDirty_ = false;

    QTimer ticker_;
    TaskScope scope_; // last: destroyed first
};

} // namespace korvanta::platform::supabase
