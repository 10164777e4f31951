// Pieces of a whole-application test that runs without a backend: a user repository that
// answers at once with no profile and small counts, a sign-in with no user, the container overrides that put
// them in place, and the folder a run's pictures go to.
#pragma once

#include "core/service_providers.h"
#include "features/auth/data/auth_repository.h"
#include "platform/state/provider_container.h"
#include "routing/app_router.h"
#include "shared/repositories/user_repository.h"
#include "tests/support/fake_user_repository.h"

#include <QDir>
#include <QGuiApplication>

#include <memory>
#include <optional>
#include <vector>

namespace korvanta::testing {

// Answers at once: no signed-in profile, and counts of one.
inline std::shared_ptr<FakeUserRepository> quietUserRepository() {
    auto users = std::make_shared<FakeUserRepository>();
    users->stats = PlatformStats{1, 1};
    return users;
}

class SignedOutAuthRepository : public AuthRepository {
public:
    std::optional<platform::supabase::User> currentUser() const override { return std::nullopt; }
};

// The router past the welcome pages (signed in and the terms accepted, as far as it asks) and the
// two quiet repositories above; a test appends the overrides of what it exercises.
inline std::vector<platform::state::Override> signedOutAppOverrides() {
    return {
        routerSessionProvider.overrideWithValue(RouterSession{[] { return true; }, [] { return true; }}),
        userRepositoryProvider.overrideWithValue(std::static_pointer_cast<UserRepository>(quietUserRepository())),
        authRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<AuthRepository>(std::make_shared<SignedOutAuthRepository>())),
    };
}

// <KORVANTA_TEST_TMP or the temporary folder>/<name>_<platform>, made if missing: one folder per
// platform, so the offscreen and the X server runs may go at once.
inline QString picturesFolder(const QString& name) {
    const QString dir = qEnvironmentVariable("KORVANTA_TEST_TMP", QDir::tempPath()) + QLatin1Char('/') + name +
                        QLatin1Char('_') + QGuiApplication::platformName();
    QDir().mkpath(dir);
    return dir;
}

}  // namespace korvanta::testing
