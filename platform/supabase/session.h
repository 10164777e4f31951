// The auth records: the signed-in user, the session (tokens and expiry), the auth-state events
// and the one-time-code kinds. A session holds secrets: it has no debug or text form, and its
// JSON form is written only to the secret store.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace korvanta::platform::supabase {

struct User {
    QString id;
    QString aud;
    QString role;
    QString email;
    QString phone;
    QJsonObject appMetadata;
    QJsonObject userMetadata;
    // The whole object as the auth service sent it, for fields not listed above.
    QJsonObject raw;

    // Throws FormatException when `id` is missing or not a non-empty text.
    static User fromJson(const QJsonObject& json);
    QJsonObject toJson() const { return raw; }

    bool operator==(const User& other) const { return raw == other.raw; }
};

struct Session {
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    qint64 expiresIn = 0;
    // Seconds since the epoch: the access token's `exp` claim, else the reply's `expires_at`,
    // else the time of reading plus `expires_in`.
    qint64 expiresAt = 0;
    User user;

    // Reads a session reply of the auth service (or a stored session). Throws FormatException
    // when the access or refresh token or the user is missing; the message never carries the
    // reply's text.
    static Session fromJson(const QJsonObject& json, qint64 nowSeconds);
    // The stored form: access_token, token_type, expires_in, expires_at, refresh_token, user.
    QJsonObject toJson() const;

    // True when the token expires within `marginSeconds` of `nowSeconds` (or has expired).
    bool expiresWithin(qint64 nowSeconds, qint64 marginSeconds) const noexcept {
        return expiresAt - marginSeconds <= nowSeconds;
    }

    bool operator==(const Session& other) const = default;
};

enum class AuthChangeEvent {
    InitialSession,
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated,
    PasswordRecovery,
};

// "initialSession", "signedIn", ... (for log lines and tests).
QString authChangeEventName(AuthChangeEvent event);

struct AuthState {
    AuthChangeEvent event = AuthChangeEvent::InitialSession;
    std::optional<Session> session;
};

// The `type` of a code verification, as the auth service names it.
enum class OtpType {
    Sms,
    PhoneChange,
    Signup,
    Invite,
    MagicLink,
    Recovery,
    EmailChange,
    Email,
};

// "sms", "phone_change", "signup", "invite", "magiclink", "recovery", "email_change", "email".
QString otpTypeName(OtpType type);
// The reverse; std::nullopt for any other text.
std::optional<OtpType> otpTypeFromName(const QString& name);

// The `exp` claim of a JWT (seconds since the epoch), or std::nullopt when the token is not a
// readable JWT. The signature is not checked: the token is only our own copy of what the auth
// service issued, and the claim serves to schedule its refresh.
std::optional<qint64> jwtExpiry(const QString& token);

} // namespace korvanta::platform::supabase
