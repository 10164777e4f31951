/*
 * Talks to the backend about signing in and about the account, through the session's client.
 * E-mail codes go through a server function whose reply is decoded here. Every failure of that
 * path becomes an Exception carrying a translation key or a trimmed server text. SMS codes,
 * verification and sign-out pass errors through after logging them. Account requests write a
 * request row, then a notification, then sign out, stopping at the first failure. Addresses are
 * logged only in masked form.
 */
#include "features/auth/data/auth_repository.h"

#include "core/service_providers.h"
#include "features/auth/data/service_links.h"
#include "platform/core/exception.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <exception>

namespace korvanta {

namespace {

// An address as the log may show it: masked as the pages mask it, and never in full where that
// mask would keep it whole (a one-letter name, no "@").
QString loggableEmail(const QString& email) {
    const QString trimmed = email.trimmed();
    const QString masked = EmailOtpRequestResult::maskEmailStatic(trimmed);
    if (masked != trimmed) {
        return masked;
    }
    const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
    return at >= 0 ? QStringLiteral("***") + trimmed.mid(at) : QStringLiteral("***");
}

}  // namespace

using platform::supabase::AuthResponse;
using platform::supabase::OrderedJsonObject;
using platform::supabase::OtpType;
using platform::supabase::SupabaseClient;
using platform::supabase::User;

namespace {

// A key, not a text: the screens translate it.
const QString kServiceUnavailable = QStringLiteral("auth.email_service_unavailable");
// A server text longer than this is cut: it is shown in the form as it is.
constexpr qsizetype kMaxServerMessage = 300;

// Only strings count; anything else yields an empty text, which callers treat as absent. A long
// text is cut to 300 characters, re-trimmed, and given an ellipsis, so the result has at most 301
// characters.
QString nonBlankText(const QJsonValue& value) {
    if (!value.isString()) {
        return {};
    }
    QString text = value.toString().trimmed();
    if (text.size() > kMaxServerMessage) {
        text = text.left(kMaxServerMessage).trimmed() + QChar(0x2026);
    }
    return text;
}

}  // namespace

AuthRepository::AuthRepository(BackendSession session, QString supportEmail)
    : BackendRepository(session), supportEmail_(std::move(supportEmail)) {}

AuthRepository::~AuthRepository() = default;

std::optional<User> AuthRepository::currentUser() const {
    return session().currentUser();
}

// ---- e-mail codes -----------------------------------------------------------------------

Task<EmailOtpRequestResult> AuthRepository::signInWithEmail(QString email) {
    // A FunctionException carries the server's reply, which is mapped to a message. Any other
    // failure, including a malformed reply field, becomes the generic unavailable key. Both cases
    // are logged first.
    const QString address = email.trimmed();
    try {
        EmailOtpRequestResult result = co_await requestCustomEmailOtp(address);
        AppLogger::info(QStringLiteral("Custom email OTP sent to ") + loggableEmail(result.email));
        co_return result;
    } catch (const FunctionException& failure) {
        AppLogger::error(QString::fromUtf8("signInWithEmail failed"), std::current_exception());
        throw Exception(extractEmailOtpErrorMessage(failure.details()));
    } catch (...) {
        AppLogger::error(QString::fromUtf8("signInWithEmail failed"), std::current_exception());
        throw Exception(kServiceUnavailable);
    }
}

// The locale is fixed here rather than taken from a parameter. A missing body counts as success;
// ok == true yields a result; any other body, such as ok false, missing or not a bool, is thrown
// with its status.
Task<EmailOtpRequestResult> AuthRepository::requestCustomEmailOtp(QString email) {
    OrderedJsonObject body;
    body.insert(QStringLiteral("email"), email);
    // The mail's language is always Russian, whatever the stored preference says.
    body.insert(QStringLiteral("preferred_locale"), QStringLiteral("ru"));
    const auto reply = co_await session().client().functions().invoke(QStringLiteral("send-email-otp"), body);

    // An empty or unreadable body is taken as a delivered code, so sign-in continues with a
    // locally built result.
    const std::optional<QJsonObject> decoded = decodeFunctionBody(reply.data);
    if (!decoded) {
        AppLogger::warning(
            QStringLiteral("send-email-otp: empty/unparsed body, assuming delivery for ") + loggableEmail(email));
        co_return fallbackOtpResult(email);
    }
    const QJsonValue ok = decoded->value(QStringLiteral("ok"));
    if (ok.isBool() && ok.toBool()) {
        const QJsonValue data = decoded->value(QStringLiteral("data"));
        // When "data" is absent or not an object, an empty object is parsed instead, and the
        // requested address fills the gaps.
        const QJsonObject dataObject = data.isObject() ? data.toObject() : QJsonObject();
        co_return EmailOtpRequestResult::fromJson(dataObject).withFallbackEmail(email);
    }
    throw FunctionException(reply.status, *decoded);
}

// The function body may arrive as an object or as JSON text. A blank text, a parse error, or JSON
// that is not an object all give nothing.
std::optional<QJsonObject> AuthRepository::decodeFunctionBody(const QJsonValue& data) {
    if (data.isObject()) {
        return data.toObject();
    }
    if (!data.isString()) {
        return std::nullopt;
    }
    const QString text = data.toString().trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Mirrors fromJson's defaults ("ru", "email") and masks the address itself.
EmailOtpRequestResult AuthRepository::fallbackOtpResult(const QString& email) {
    EmailOtpRequestResult result;
    result.email = email.trimmed();
    result.locale = QStringLiteral("ru");
    result.verificationType = QStringLiteral("email");
    result.maskedEmail = EmailOtpRequestResult::maskEmailStatic(email);
    return result;
}

QString AuthRepository::waitText(int seconds) {
    // Rounds up to whole minutes: 61 s gives 2 min, 3600 s gives 60 min, which is "1 h", and 3900
    // s gives 65 min, which is "1 h 5 min".
    const int minutes = (seconds + 59) / 60;
    if (minutes < 60) {
        return platform::i18n::tr(QStringLiteral("auth.wait_minutes"), {{QStringLiteral("minutes"), QString::number(minutes)}});
    }
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (rest == 0) {
        return platform::i18n::tr(QStringLiteral("auth.wait_hours"), {{QStringLiteral("hours"), QString::number(hours)}});
    }
    return platform::i18n::tr(QStringLiteral("auth.wait_hours_minutes"),
                              {{QStringLiteral("hours"), QString::number(hours)}, {QStringLiteral("minutes"), QString::number(rest)}});
}

QString AuthRepository::extractEmailOtpErrorMessage(const QJsonValue& details) {
    // Checks run in order: a known error code first, then user_message, then error, then the
    // generic key.
    if (!details.isObject()) {
        return kServiceUnavailable;
    }
    const QJsonObject object = details.toObject();
    // "code" is consulted only when "error_code" is absent or null; an "error_code" of any other
    // kind is kept and is not a string.
    QJsonValue code = object.value(QStringLiteral("error_code"));
    if (code.isUndefined() || code.isNull()) {
        code = object.value(QStringLiteral("code"));
    }
    if (code.isString()) {
        const QString text = code.toString();
        if (text == QLatin1String("otp_rate_limit")) {
            // A wait of a minute or so reads "wait a little"; a longer one (the day's codes used
            // up, or many unused codes asked for from this device) says when.
            const int wait = object.value(QStringLiteral("retry_after")).toInt();
            if (wait <= kShortOtpWaitSeconds) {
                return QStringLiteral("auth.otp_rate_limit");
            }
            return platform::i18n::tr(QStringLiteral("auth.otp_rate_limit_until"),
                                      {{QStringLiteral("time"), waitText(wait)}});
        }
        if (text == QLatin1String("turnstile_required")) {
            return QStringLiteral("auth.turnstile_required");
        }
        if (text == QLatin1String("turnstile_failed")) {
            return QStringLiteral("auth.turnstile_failed");
        }
    }
    // An unrecognised code string, or a code that is not a string, ends up here.
    if (const QString userMessage = nonBlankText(object.value(QStringLiteral("user_message")));
        !userMessage.isEmpty()) {
        return userMessage;
    }
    if (const QString error = nonBlankText(object.value(QStringLiteral("error"))); !error.isEmpty()) {
        return error;
    }
    return kServiceUnavailable;
}

// ---- SMS codes and verification ------------------------------------------------------------

Task<void> AuthRepository::signInWithPhone(QString phone, QString preferredLocale) {
    // The locale goes to the auth service as user metadata.
    try {
        QJsonObject metadata;
        metadata.insert(QStringLiteral("preferred_locale"), preferredLocale);
        co_await session().client().auth().signInWithPhoneOtp(phone, metadata, true);
        AppLogger::info(QStringLiteral("OTP sent to ") + phone);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        AppLogger::error(QString::fromUtf8("signInWithPhone failed"), failure);
        // Only a disabled phone provider is turned into a readable message; every other failure is
        // rethrown unchanged.
        if (errorText(failure).contains(QLatin1String("phone_provider_disabled"))) {
            throw Exception(
                QString::fromUtf8("Phone sign-in is currently disabled. Please use Email sign-in."));
        }
        throw;
    }
}

// An empty or unknown type falls back to Email; all three e-mail-change variants map to
// EmailChange.
OtpType AuthRepository::mapEmailOtpType(const QString& type) {
    if (type == QLatin1String("signup")) return OtpType::Signup;
    if (type == QLatin1String("invite")) return OtpType::Invite;
    if (type == QLatin1String("magiclink")) return OtpType::MagicLink;
    if (type == QLatin1String("recovery")) return OtpType::Recovery;
    if (type == QLatin1String("email_change") || type == QLatin1String("email_change_current") ||
        type == QLatin1String("email_change_new")) {
        return OtpType::EmailChange;
    }
    return OtpType::Email;
}

Task<AuthResponse> AuthRepository::verifyEmailOtp(QString email, QString token,
                                                  QString verificationType) {
    try {
        AuthResponse response =
            co_await session().client().auth().verifyEmailOtp(email, token, mapEmailOtpType(verificationType));
        // Only the masked address reaches the log.
        AppLogger::info(QStringLiteral("Email OTP verified for ") + loggableEmail(email));
        co_return response;
    } catch (...) {
        AppLogger::error(QString::fromUtf8("verifyEmailOtp failed"), std::current_exception());
        throw;
    }
}

Task<AuthResponse> AuthRepository::verifyPhoneOtp(QString phone, QString token) {
    try {
        AuthResponse response = co_await session().client().auth().verifyPhoneOtp(phone, token, OtpType::Sms);
        AppLogger::info(QStringLiteral("Phone OTP verified for ") + phone);
        co_return response;
    } catch (...) {
        AppLogger::error(QString::fromUtf8("verifyPhoneOtp failed"), std::current_exception());
        throw;
    }
}

Task<void> AuthRepository::signOut() {
    try {
        // A failure is logged and rethrown, so callers still see it.
        co_await session().client().auth().signOut();
        AppLogger::info(QStringLiteral("User signed out"));
    } catch (...) {
        AppLogger::error(QString::fromUtf8("signOut failed"), std::current_exception());
        throw;
    }
}

// ---- account requests ----------------------------------------------------------------------

Task<void> AuthRepository::withdrawConsent(QString preferredLocale) {
    // Both account requests share one path and differ only in table, logged reason, and
    // notification title.
    return fileAccountRequest(QStringLiteral("consent_withdrawal_requests"),
                              QStringLiteral("User initiated consent withdrawal from mobile app settings"),
                              QStringLiteral("Запрос на отзыв согласия получен"), std::move(preferredLocale));
}

Task<void> AuthRepository::deleteAccount(QString preferredLocale) {
    return fileAccountRequest(QStringLiteral("account_deletion_requests"),
                              QStringLiteral("User initiated account deletion from mobile app settings"),
                              QStringLiteral("Запрос на удаление аккаунта получен"), std::move(preferredLocale));
}

Task<void> AuthRepository::fileAccountRequest(QString table, QString reason, QString title,
                                              QString locale) {
    // Checked before any write, so nobody signed in means nothing is written.
    const std::optional<User> user = currentUser();
    if (!user || user->id.isEmpty()) {
        throw Exception(QStringLiteral("No authenticated user"));
    }
    try {
        OrderedJsonObject request;
        request.insert(QStringLiteral("user_id"), user->id);
        // An empty address is stored as JSON null rather than as an empty string.
        request.insert(QStringLiteral("email"),
                       user->email.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(user->email));
        request.insert(QStringLiteral("preferred_locale"), locale);
        request.insert(QStringLiteral("reason"), reason);
        // If this insert fails, no notification is sent and the user stays signed in. If the
        // notification fails, the request row remains but sign-out is skipped.
        co_await session().client().from(table).insert(request).execute();

        OrderedJsonObject notification;
        notification.insert(QStringLiteral("user_id"), user->id);
        notification.insert(QStringLiteral("title"), title);
        notification.insert(QStringLiteral("body"), QStringLiteral("Мы получили ваш запрос. Напишите на ") +
                                                        supportEmail_ + QStringLiteral(", если нужна помощь."));
        notification.insert(QStringLiteral("type"), QStringLiteral("system"));
        co_await session().client().from(QStringLiteral("notifications")).insert(notification).execute();
    } catch (...) {
        AppLogger::error(QString::fromUtf8("Account request (%1) failed").arg(table), std::current_exception());
        throw;
    }
    // Sits outside the try, so a sign-out failure is logged as "signOut failed" and not as a
    // failed account request; "filed" is then not logged.
    co_await signOut();
    AppLogger::info(QStringLiteral("Account request filed: ") + table);
}

// ---- provider ------------------------------------------------------------------------------

const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider([](Ref& ref) {
    return std::make_shared<AuthRepository>(ref.watch(backendSessionProvider).required(), ref.read(serviceLinksProvider).supportEmail);
});

}  // namespace korvanta
