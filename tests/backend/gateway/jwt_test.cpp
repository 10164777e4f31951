// HS256 tokens: what verification accepts and what it refuses.
#include <gtest/gtest.h>

#include "backend/gateway/jwt.h"

using korvanta::gateway::Jwt;

namespace {

// One secret signs and verifies every token below; the "other secret" case signs with a different
// key, so its token must fail the check against this one.
const QByteArray kSecret = "unit-test-secret-unit-test-secret-0001";

TEST(JwtTest, SignedTokensVerifyAndCarryTheirClaims) {
    // exp is given as a number (2000.0), and verify takes the current time as its third argument,
    // so expiry is tested with fixed clocks.
    const QByteArray token = Jwt::sign({{QStringLiteral("role"), QStringLiteral("anon")}, {QStringLiteral("exp"), 2000.0}}, kSecret);
    // A compact token is three base64url parts (header, payload, signature) joined by exactly two
    // dots.
    EXPECT_EQ(token.count('.'), 2);
    const auto v = Jwt::verify(token, kSecret, 1000);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v.claims.value(QLatin1String("role")).toString(), QStringLiteral("anon"));
    // At now equal to exp (2000) the token is already Expired, so it is valid only while now <
    // exp.
    EXPECT_EQ(Jwt::verify(token, kSecret, 2000).failure, Jwt::Failure::Expired);
    // nbf equal to now (1000) is accepted, so a token is valid from its not-before time itself;
    // the "not before later" case refuses nbf 1500 at now 1000.
    const QByteArray begun = Jwt::sign({{QStringLiteral("exp"), 2000.0}, {QStringLiteral("nbf"), 1000.0}}, kSecret);
    EXPECT_TRUE(Jwt::verify(begun, kSecret, 1000).ok());
}

TEST(JwtTest, RefusesAlteredForeignUnsignedAndMalformedTokens) {
    const QByteArray token = Jwt::sign({{QStringLiteral("role"), QStringLiteral("anon")}, {QStringLiteral("exp"), 2000.0}}, kSecret);
    const QList<QByteArray> parts = token.split('.');
    // Same claims with role changed, placed between the original header and signature, so the old
    // signature no longer matches this payload.
    const QByteArray elevated = Jwt::base64Url(R"({"role":"service_role","exp":2000})");
    // A header naming alg none with an empty signature part is reported as Malformed rather than
    // BadSignature.
    const QByteArray noneHeader = Jwt::base64Url(R"({"alg":"none","typ":"JWT"})");
    // Correctly signed but without exp: verify refuses it with MissingExpiry.
    const QByteArray noExp = Jwt::sign({{QStringLiteral("role"), QStringLiteral("anon")}}, kSecret);
    struct Case {
        const char* name;
        QByteArray token;
        Jwt::Failure failure;
    };
    // Each token must fail at now = 1000 with exactly this Failure. A '=' padding character, an
    // empty input and a 20000-byte blob all count as Malformed, and an nbf given as the string "0"
    // is NotYetValid.
    const QList<Case> cases = {
        {"altered payload", parts[0] + '.' + elevated + '.' + parts[2], Jwt::Failure::BadSignature},
        {"other secret", Jwt::sign({{QStringLiteral("exp"), 2000.0}}, "another-secret-another-secret-000"), Jwt::Failure::BadSignature},
        {"alg none", noneHeader + '.' + elevated + '.', Jwt::Failure::Malformed},
        {"two parts", parts[0] + '.' + parts[1], Jwt::Failure::Malformed},
        {"bad base64", parts[0] + ".!!!." + parts[2], Jwt::Failure::Malformed},
        {"padding", parts[0] + "=." + parts[1] + '.' + parts[2], Jwt::Failure::Malformed},
        {"empty", QByteArray(), Jwt::Failure::Malformed},
        {"huge", QByteArray(20000, 'a'), Jwt::Failure::Malformed},
        {"no expiry", noExp, Jwt::Failure::MissingExpiry},
        {"not before later", Jwt::sign({{QStringLiteral("exp"), 2000.0}, {QStringLiteral("nbf"), 1500.0}}, kSecret),
         Jwt::Failure::NotYetValid},
        {"not before as text", Jwt::sign({{QStringLiteral("exp"), 2000.0}, {QStringLiteral("nbf"), QStringLiteral("0")}}, kSecret),
         Jwt::Failure::NotYetValid},
    };
    // The case name goes into the failure message, so a mismatch names the token that broke.
    for (const Case& c : cases) EXPECT_EQ(Jwt::verify(c.token, kSecret, 1000).failure, c.failure) << c.name;
}

}  // namespace
