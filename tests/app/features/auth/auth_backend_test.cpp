// The sign-in and user repositories against the running local backend (label "backend"): a
// real code request through "send-email-otp", the code read from the backend's outbox, its
// verification, the rate limit of a second request, the last activity and the platform
// counts, and an account request that signs the user out. Skipped unless
// KORVANTA_BACKEND_ENV names the env file that backend/scripts/start.sh writes.
#include "tests/support/local_backend.h"

#include "features/auth/data/auth_repository.h"
#include "platform/async/wait_for.h"
#include "platform/supabase/supabase_client.h"
#include "shared/repositories/user_repository.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace korvanta::testing;

class AuthBackendTest : public LocalBackendClientTest {};

TEST_F(AuthBackendTest, SignInRecordActivityCountAndWithdraw) {
    AuthRepository auth(client.get(), QStringLiteral("support@korvanta.app"));
    UserRepository users(client.get());

    const QString email = uniqueEmail(QStringLiteral("auth-test"));
    const EmailOtpRequestResult sent = waitFor(auth.signInWithEmail(QStringLiteral("  ") + email));
    EXPECT_EQ(sent.email, email);
    EXPECT_EQ(sent.verificationType, QStringLiteral("email"));
    EXPECT_FALSE(sent.maskedEmail.isEmpty());
    EXPECT_NE(sent.maskedEmail, email);

    // A second request at once is rate-limited.
    try {
        waitFor(auth.signInWithEmail(email));
        ADD_FAILURE() << "no rate limit";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("auth.otp_rate_limit"));
    }

    // A wrong code fails; the mailed one signs in.
    const QString code = codeFromOutbox(*backend, email);
    ASSERT_EQ(code.size(), 8) << "no code in the outbox";
    const QString wrong = code == QStringLiteral("00000000") ? QStringLiteral("11111111") : QStringLiteral("00000000");
    EXPECT_THROW(waitFor(auth.verifyEmailOtp(email, wrong, sent.verificationType)), AuthException);
    EXPECT_FALSE(auth.currentUser().has_value());
    waitFor(auth.verifyEmailOtp(email, code, sent.verificationType));
    ASSERT_TRUE(auth.currentUser().has_value());
    EXPECT_EQ(auth.currentUser()->email, email);

    // Activity now counts the user as online.
    waitFor(users.updateLastActive());
    const PlatformStats stats = waitFor(users.getPlatformStats());
    EXPECT_GE(stats.totalUsers, 1);
    EXPECT_GE(stats.onlineUsers, 1);
    EXPECT_LE(stats.onlineUsers, stats.totalUsers);
    if (const auto profile = waitFor(users.getCurrentUserProfile())) {
        EXPECT_EQ(profile->id, auth.currentUser()->id);
        ASSERT_TRUE(profile->lastActiveAt.has_value());
        EXPECT_LT(std::abs((DateTime::nowUtc() - *profile->lastActiveAt).count()), 120'000'000LL);
    }

    // The consent withdrawal files its rows and signs out.
    waitFor(auth.withdrawConsent(QStringLiteral("ru")));
    EXPECT_FALSE(auth.currentUser().has_value());
    try {
        waitFor(auth.deleteAccount(QStringLiteral("ru")));
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No authenticated user"));
    }
}

}  // namespace
}  // namespace korvanta
