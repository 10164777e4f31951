// EmailOtpRequestResult: what the server function "send-email-otp" answered for a code
// request, completed so that the one-time-code page always has an address to verify and an
// address to show.
#pragma once

#include <QJsonObject>
#include <QString>

namespace korvanta {

struct EmailOtpRequestResult {
    // The address the code was sent to, trimmed; empty only until withFallbackEmail completes
    // a reply that named none.
    QString email;
    // The language of the mail; "ru" when the reply does not say.
    QString locale = QStringLiteral("ru");
    // The auth service's kind of code ("email", "signup", ...); "email" when not said.
    QString verificationType = QStringLiteral("email");
    // The address as the user sees it; may be empty until completed.
    QString maskedEmail;

    // Reads the reply's `data` object. Each key may be absent or null (its default is taken)
    // or text; any other kind throws FormatException.
    static EmailOtpRequestResult fromJson(const QJsonObject& json);

    // This result, or, when it names no address and `requestedEmail` (trimmed) is not empty,
    // a copy with that address and its masked form (the result's own masked form wins).
    EmailOtpRequestResult withFallbackEmail(const QString& requestedEmail) const;

    // "d***@example.com" for "driver@example.com": the first character, "***@" and the domain.
    // The trimmed text unchanged when it has no "@", the "@" stands at position 0 or 1, or it
    // is the last character.
    static QString maskEmailStatic(const QString& email);

    bool operator==(const EmailOtpRequestResult&) const = default;
};

}  // namespace korvanta
