// HS256 JSON Web Tokens: signing the tokens the gateway issues and verifying every token a
// client presents (API key, access token, realtime token).
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace korvanta::gateway {

class Jwt {
public:
    enum class Failure {
        None,
        Malformed,     // not three base64url parts of JSON, or a header other than HS256
        BadSignature,  // signed with another secret, or altered
        Expired,       // exp is in the past
        MissingExpiry,  // no numeric exp claim: every token we accept must end
        NotYetValid     // nbf (not before) is in the future or not a number
    };

    struct Verified {
        Failure failure = Failure::Malformed;
        QJsonObject claims;
        bool ok() const { return failure == Failure::None; }
    };

    static QByteArray sign(const QJsonObject& claims, const QByteArray& secret);
    static Verified verify(const QByteArray& token, const QByteArray& secret, qint64 nowSeconds);
    // A short text for error replies ("JWT expired", ...).
    static QString describe(Failure failure);

    static QByteArray base64Url(const QByteArray& data);
    // Strict base64url decoding; answers false on any character outside the alphabet.
    static bool fromBase64Url(const QByteArray& text, QByteArray* out);
};

}  // namespace korvanta::gateway
