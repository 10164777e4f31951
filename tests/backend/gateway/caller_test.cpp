// Caller resolution with remembered tokens: a verified token answers the same caller until its
// expiry and is refused as expired from that second on, exactly as verifying it again would.
#include <gtest/gtest.h>

#include "backend/gateway/caller.h"
#include "backend/gateway/jwt.h"

using korvanta::gateway::CallerCheck;
using korvanta::gateway::CallerResolver;
using korvanta::gateway::Jwt;

namespace {

// The same secret signs the tokens and builds the resolvers, so only the forged token, whose
// signature is altered, fails to verify.
const QByteArray kSecret = "unit-test-secret-unit-test-secret-0001";

// The expiry is a double so a fractional second can be tested; a subject is only added when one is
// given.
QByteArray token(const QString& role, double exp, const QString& sub = {}) {
    QJsonObject claims{{QStringLiteral("role"), role}, {QStringLiteral("exp"), exp}};
    if (!sub.isEmpty()) claims.insert(QStringLiteral("sub"), sub);
    return Jwt::sign(claims, kSecret);
}

TEST(CallerResolverTest, RememberedTokensEndAtTheirExpiryLikeVerifiedOnes) {
    qint64 now = 1000;
    // The clock lambda reads `now` by reference, so setting `now` in each step moves the
    // resolver's clock.
    const CallerResolver resolver(kSecret, [&now] { return now; });
    const QByteArray user = token(QStringLiteral("authenticated"), 2000, QStringLiteral("u-1"));
    const QByteArray fractional = token(QStringLiteral("anon"), 1500.5);
    // The last two characters of the signature are replaced with "xx", leaving the claims intact
    // but the signature wrong.
    const QByteArray forged = token(QStringLiteral("anon"), 2000).chopped(2) + "xx";
    struct Step {
        qint64 now;
        QByteArray token;
        CallerCheck::Problem problem;
    };
    // Steps run in order against one resolver, so later steps meet tokens remembered from earlier
    // ones. The fractional expiry 1500.5 still passes at 1500 and is expired at 1501.
    const QList<Step> steps = {
        {1000, user, CallerCheck::Problem::None},
        {1999, user, CallerCheck::Problem::None},  // remembered
        {2000, user, CallerCheck::Problem::ExpiredToken},
        {1999, user, CallerCheck::Problem::None},  // a clock set back verifies it afresh
        {1000, fractional, CallerCheck::Problem::None},
        {1500, fractional, CallerCheck::Problem::None},
        {1501, fractional, CallerCheck::Problem::ExpiredToken},
        {1000, forged, CallerCheck::Problem::BadToken},
        {1001, forged, CallerCheck::Problem::BadToken},  // a refused token is never remembered
    };
    for (const Step& step : steps) {
        now = step.now;
        const CallerCheck check = resolver.fromToken(step.token);
        EXPECT_EQ(check.problem, step.problem) << step.now;
        // Only the user token carries a subject, so the caller's fields are checked for it alone.
        if (check.ok() && step.token == user) {
            EXPECT_EQ(check.caller.userId, QStringLiteral("u-1"));
            EXPECT_EQ(check.caller.role, QStringLiteral("authenticated"));
        }
    }
}

TEST(CallerResolverTest, ManyDistinctTokensStayCorrectPastTheCacheSize) {
    const CallerResolver resolver(kSecret, [] { return qint64(1000); });
    // Each token has its own subject, so a caller answered for the wrong token would fail the
    // userId check even past the cache size.
    for (int i = 0; i < CallerResolver::kCachedTokens + 10; ++i) {
        const QByteArray t = token(QStringLiteral("authenticated"), 5000, QStringLiteral("u-%1").arg(i));
        const CallerCheck check = resolver.fromToken(t);
        ASSERT_TRUE(check.ok());
        ASSERT_EQ(check.caller.userId, QStringLiteral("u-%1").arg(i));
    }
}

}  // namespace
