#include "features/auth/data/email_otp_request_result.h"

#include "shared/models/json_fields.h"

#include <optional>

namespace korvanta {

namespace {

// The key's text; nothing for an absent or null key; FormatException for another kind.
std::optional<QString> optionalText(const QJsonObject& json, const QString& key) {
    return optionalJsonText(json, key, QStringLiteral("type error: \"%1\" of the e-mail code reply is not a text"));
}

}  // namespace

EmailOtpRequestResult EmailOtpRequestResult::fromJson(const QJsonObject& json) {
    const std::optional<QString> email = optionalText(json, QStringLiteral("email"));
    const std::optional<QString> locale = optionalText(json, QStringLiteral("locale"));
    const std::optional<QString> type = optionalText(json, QStringLiteral("verification_type"));
    const std::optional<QString> masked = optionalText(json, QStringLiteral("masked_email"));

    EmailOtpRequestResult result;
    result.email = email.value_or(QString()).trimmed();
    result.locale = locale.value_or(QStringLiteral("ru"));
    result.verificationType = type.value_or(QStringLiteral("email"));
    // Without a masked form the reply's own address stands in, unmasked.
    result.maskedEmail = masked ? masked->trimmed() : email.value_or(QString()).trimmed();
    return result;
}

EmailOtpRequestResult EmailOtpRequestResult::withFallbackEmail(const QString& requestedEmail) const {
    const QString requested = requestedEmail.trimmed();
    if (requested.isEmpty() || !email.isEmpty()) {
        return *this;
    }
    EmailOtpRequestResult completed = *this;
    completed.email = requested;
    completed.maskedEmail = maskedEmail.isEmpty() ? maskEmailStatic(requested) : maskedEmail;
    return completed;
}

QString EmailOtpRequestResult::maskEmailStatic(const QString& email) {
    const QString text = email.trimmed();
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 0 || at <= 1 || at == text.size() - 1) {
        return text;
    }
    // The first character whole: a letter outside the basic plane takes two code units.
    const qsizetype firstLength = text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate() ? 2 : 1;
    return text.left(firstLength) + QStringLiteral("***@") + text.mid(at + 1);
}

}  // namespace korvanta
