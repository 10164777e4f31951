/*
 * Signs and verifies HS256 tokens. verify() checks from the outside in: a size cap, three
 * dot-separated parts, strict base64url decoding, a JSON header naming HS256, and a JSON payload.
 * Then it checks the HMAC over the first two parts as received, and only after that the exp and
 * nbf claims. Anything that fails before the signature check keeps the default Malformed; claims
 * are filled in only once the signature matches.
 */
#include "backend/gateway/jwt.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace korvanta::gateway {

namespace {

// Oversized tokens are refused before any splitting or decoding work.
constexpr qsizetype kMaxTokenSize = 16 * 1024;

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    // Only a length mismatch ends the comparison early; every byte pair is XORed into diff with no
    // early exit.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

QByteArray Jwt::base64Url(const QByteArray& data) {
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool Jwt::fromBase64Url(const QByteArray& text, QByteArray* out) {
    for (char c : text) {
        // Rejects '=' padding and the standard alphabet's '+' and '/': "ab+c" answers false before
        // Qt decodes anything.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    auto result = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return false;
    *out = *result;
    return true;
}

QByteArray Jwt::sign(const QJsonObject& claims, const QByteArray& secret) {
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray input = header + '.' + payload;
    const QByteArray mac = QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256);
    return input + '.' + base64Url(mac);
}

Jwt::Verified Jwt::verify(const QByteArray& token, const QByteArray& secret, qint64 nowSeconds) {
    Verified v;
    if (token.isEmpty() || token.size() > kMaxTokenSize) return v;
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3) return v;
    QByteArray headerJson, payloadJson, signature;
    if (!fromBase64Url(parts[0], &headerJson) || !fromBase64Url(parts[1], &payloadJson) ||
        !fromBase64Url(parts[2], &signature)) {
        return v;
    }
    QJsonParseError err{};
    const QJsonDocument header = QJsonDocument::fromJson(headerJson, &err);
    if (err.error != QJsonParseError::NoError || !header.isObject()) return v;
    // Only HS256: a token may not choose a weaker algorithm ("none") or another key type.
    if (header.object().value(QLatin1String("alg")).toString() != QLatin1String("HS256")) return v;
    const QJsonDocument payload = QJsonDocument::fromJson(payloadJson, &err);
    if (err.error != QJsonParseError::NoError || !payload.isObject()) return v;

    // The MAC covers the two encoded parts exactly as sent, not a re-encoding of the parsed JSON,
    // so any changed byte fails here.
    const QByteArray expected = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], secret,
                                                                 QCryptographicHash::Sha256);
    // Checked before the claims, so a forged token reports BadSignature, never Expired.
    if (!constantTimeEquals(expected, signature)) {
        v.failure = Failure::BadSignature;
        return v;
    }
    v.claims = payload.object();
    const QJsonValue exp = v.claims.value(QLatin1String("exp"));
    if (!exp.isDouble()) {
        v.failure = Failure::MissingExpiry;
        return v;
    }
    // An exp equal to now counts as expired: exp 1000 at now 1000 fails.
    if (exp.toDouble() <= double(nowSeconds)) {
        v.failure = Failure::Expired;
        return v;
    }
    // "Not before": a token whose validity has not begun is refused like an invalid one.
    const QJsonValue nbf = v.claims.value(QLatin1String("nbf"));
    // An absent nbf passes; a present one that is not a number, or lies after now, fails.
    if (!nbf.isUndefined() && (!nbf.isDouble() || nbf.toDouble() > double(nowSeconds))) {
        v.failure = Failure::NotYetValid;
        return v;
    }
    v.failure = Failure::None;
    return v;
}

QString Jwt::describe(Failure failure) {
    switch (failure) {
        case Failure::None: return QStringLiteral("ok");
        case Failure::Malformed: return QStringLiteral("token is malformed");
        case Failure::BadSignature: return QStringLiteral("signature is invalid");
        case Failure::Expired: return QStringLiteral("token is expired");
        case Failure::MissingExpiry: return QStringLiteral("token has no expiry");
        case Failure::NotYetValid: return QStringLiteral("token is not valid yet");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

}  // namespace korvanta::gateway
