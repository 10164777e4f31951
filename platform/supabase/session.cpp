/*
 * Turns the auth service's JSON replies into User and Session records and back, and maps the
 * auth-event and one-time-code enums to their names. Reading is lenient field by field: textField
 * and integerField turn a missing or wrongly typed field into an empty text or no number. Only a
 * missing user id, a missing access or refresh token, or a missing user object makes a parse
 * throw. A session's expiry comes first from the access token's own exp claim (via jwtExpiry),
 * then from the reply, then from the caller's clock. toJson writes exactly the keys that fromJson
 * reads back.
 */
#include "platform/supabase/session.h"

#include "platform/core/exception.h"

#include <QJsonDocument>
#include <QStringList>

#include <cmath>

namespace korvanta::platform::supabase {

namespace {

// Gives an empty QString both for a missing key and for any non-text value (number, null, object),
// so callers only test isEmpty.
QString textField(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// JSON numbers arrive as doubles. A non-number gives std::nullopt rather than 0, so callers can
// tell an absent field from a zero one.
std::optional<qint64> integerField(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // Beyond ±2^53 (and NaN) a double is no trustworthy second count.
    if (!std::isfinite(number) || std::fabs(number) > 9007199254740992.0) {
        return std::nullopt;
    }
    // The cast truncates toward zero: 3600.9 becomes 3600 and -1.5 becomes -1.
    return static_cast<qint64>(number);
}

} // namespace

User User::fromJson(const QJsonObject& json) {
    User user;
    user.id = textField(json, "id");
    // Only the id is required. Other text fields become empty when missing, and metadata that is
    // not an object becomes an empty QJsonObject.
    if (user.id.isEmpty()) {
        throw FormatException(QStringLiteral("The auth service sent a user without an id"));
    }
    user.aud = textField(json, "aud");
    user.role = textField(json, "role");
    user.email = textField(json, "email");
    user.phone = textField(json, "phone");
    user.appMetadata = json.value(QLatin1String("app_metadata")).toObject();
    user.userMetadata = json.value(QLatin1String("user_metadata")).toObject();
    // toJson and operator== work from raw, not from the fields above, so a user read here and
    // written back keeps every field the service sent.
    user.raw = json;
    return user;
}

Session Session::fromJson(const QJsonObject& json, qint64 nowSeconds) {
    Session session;
    session.accessToken = textField(json, "access_token");
    session.refreshToken = textField(json, "refresh_token");
    // Both tokens are checked before the user, so a reply missing a token throws this message even
    // when the user is also missing.
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty()) {
        throw FormatException(QStringLiteral("The session has no access or refresh token"));
    }
    session.tokenType = textField(json, "token_type");
    if (session.tokenType.isEmpty()) {
        session.tokenType = QStringLiteral("bearer");
    }
    // A missing expires_in counts as 0. It only matters when neither the token nor the reply gives
    // an absolute expiry.
    session.expiresIn = integerField(json, "expires_in").value_or(0);
    // The token's claim wins even when the reply's expires_at differs. Example: no readable exp,
    // no expires_at, expires_in 3600, nowSeconds 1000 gives expiresAt 4600.
    if (const auto exp = jwtExpiry(session.accessToken)) {
        session.expiresAt = *exp;
    } else if (const auto at = integerField(json, "expires_at")) {
        session.expiresAt = *at;
    } else {
        session.expiresAt = nowSeconds + session.expiresIn;
    }
    const QJsonValue user = json.value(QLatin1String("user"));
    // A null, text or array user throws here. An object without an id throws inside User::fromJson
    // instead.
    if (!user.isObject()) {
        throw FormatException(QStringLiteral("The session has no user"));
    }
    session.user = User::fromJson(user.toObject());
    return session;
}

QJsonObject Session::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("access_token"), accessToken);
    json.insert(QStringLiteral("token_type"), tokenType);
    json.insert(QStringLiteral("expires_in"), static_cast<double>(expiresIn));
    json.insert(QStringLiteral("expires_at"), static_cast<double>(expiresAt));
    json.insert(QStringLiteral("refresh_token"), refreshToken);
    json.insert(QStringLiteral("user"), user.toJson());
    return json;
}

QString authChangeEventName(AuthChangeEvent event) {
    switch (event) {
    case AuthChangeEvent::InitialSession:
        return QStringLiteral("initialSession");
    case AuthChangeEvent::SignedIn:
        return QStringLiteral("signedIn");
    case AuthChangeEvent::SignedOut:
        return QStringLiteral("signedOut");
    case AuthChangeEvent::TokenRefreshed:
        return QStringLiteral("tokenRefreshed");
    case AuthChangeEvent::UserUpdated:
        return QStringLiteral("userUpdated");
    case AuthChangeEvent::PasswordRecovery:
        return QStringLiteral("passwordRecovery");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("unknown");
}

QString otpTypeName(OtpType type) {
    switch (type) {
    case OtpType::Sms:
        return QStringLiteral("sms");
    case OtpType::PhoneChange:
        return QStringLiteral("phone_change");
    case OtpType::Signup:
        return QStringLiteral("signup");
    case OtpType::Invite:
        return QStringLiteral("invite");
    case OtpType::MagicLink:
        return QStringLiteral("magiclink");
    case OtpType::Recovery:
        return QStringLiteral("recovery");
    case OtpType::EmailChange:
        return QStringLiteral("email_change");
    case OtpType::Email:
        return QStringLiteral("email");
    }
    // An out-of-range value falls back to "email".
    return QStringLiteral("email");
}

// Tries each kind in turn against its exact name, so the match is case-sensitive: "SMS" or
// "magic_link" gives std::nullopt.
std::optional<OtpType> otpTypeFromName(const QString& name) {
    for (OtpType type : {OtpType::Sms, OtpType::PhoneChange, OtpType::Signup, OtpType::Invite,
                         OtpType::MagicLink, OtpType::Recovery, OtpType::EmailChange,
                         OtpType::Email}) {
        if (otpTypeName(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

std::optional<qint64> jwtExpiry(const QString& token) {
    // Tokens are a few hundred bytes; anything far larger is not one of ours.
    if (token.size() > 16 * 1024) {
        return std::nullopt;
    }
    // Only the middle of three dot-separated parts (the claims) is read. "a.b" or "a.b.c.d" gives
    // std::nullopt.
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The claims part is decoded as base64url. A part that fails to decode gives std::nullopt
    // instead of throwing.
    if (!decoded) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    // The decoded claims must be a JSON object. Valid JSON such as an array is rejected too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    // exp passes the same checks as reply numbers. A missing, non-numeric or oversized exp gives
    // std::nullopt, and Session::fromJson then uses expires_at.
    return integerField(document.object(), "exp");
}

} // namespace korvanta::platform::supabase
