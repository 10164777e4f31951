// The current user: how the profile row follows the session (stored session, signed out,
// sign-in, token refresh, sign-out), failures as the error state, and loads overtaken by newer
// ones or by a sign-out never publishing.
#include "platform/async/sleep.h"
#include "platform/async/wait_for.h"
#include "platform/state/state.h"
#include "shared/providers/current_user_provider.h"
#include "shared/services/supabase_service.h"
#include "tests/app/shared/providers/backend_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using platform::async::waitFor;
using testing::BackendFixture;
using testing::userRow;

enum class Shown { Loading, NoUser, User, Error };

struct Observed {
    Shown kind;
    QString name;  // display name of a shown user
};

Observed observe(const CurrentUserState& state) {
    if (state.kind() == CurrentUserState::Kind::Error) {
        return {Shown::Error, state.errorText()};
    }
    if (state.isLoading()) {
        return {Shown::Loading, {}};
    }
    const std::optional<AppUser>& user = state.value();
    return user ? Observed{Shown::User, user->displayName.value_or(QString())}
                : Observed{Shown::NoUser, {}};
}

class CurrentUserTest : public ::testing::Test {
protected:
    // Reads the provider and records every state the container settles on from then on.
    void watch() {
        history.push_back(observe(container().read(currentUserProvider)));
        subscription = container().listen(currentUserProvider, [this](const CurrentUserState& s) {
            history.push_back(observe(s));
        });
    }
    // Runs the event loop until the state is settled (not loading) and no read is pending.
    Observed settle(std::chrono::milliseconds extra = 50ms) {
        for (int i = 0; i < 200 && container().read(currentUserProvider).isLoading(); ++i) {
            testing::spin(10ms);
        }
        testing::spin(extra);
        return observe(container().read(currentUserProvider));
    }
    platform::state::ProviderContainer& container() {
        if (!container_) {
            container_ = std::make_unique<platform::state::ProviderContainer>(
                std::vector<platform::state::Override>{BackendFixture::clientOverride()});
        }
        return *container_;
    }
    // Anna, signed in on an earlier run, read and shown.
    void startWithAnnaShown() {
        backend.rows.insert("user-1", userRow("user-1", "Anna"));
        backend.storeSession("user-1");
        backend.start();
        watch();
        ASSERT_EQ(settle(100ms).kind, Shown::User);
    }
    CurrentUserNotifier& notifier() { return container().read(currentUserProvider.notifier()); }
    bool historyShows(Shown kind) const {
        for (const Observed& o : history) {
            if (o.kind == kind) {
                return true;
            }
        }
        return false;
    }

    BackendFixture backend;
    std::vector<Observed> history;
    platform::state::ProviderSubscription subscription;
    std::unique_ptr<platform::state::ProviderContainer> container_;
};

TEST_F(CurrentUserTest, StoredSessionGoesFromLoadingToTheUser) {
    backend.rows.insert("user-1", userRow("user-1", "Anna"));
    backend.storeSession("user-1");
    backend.start();

    watch();
    EXPECT_EQ(history.front().kind, Shown::Loading);
    const Observed settled = settle();
    EXPECT_EQ(settled.kind, Shown::User);
    EXPECT_EQ(settled.name, "Anna");
    // The first auth event reloads the row once more; nothing else reads it.
    EXPECT_GE(backend.userReads(), 1);
    EXPECT_LE(backend.userReads(), 2);
    EXPECT_FALSE(historyShows(Shown::Error));
}

TEST_F(CurrentUserTest, SignedOutIsNoUserWithoutAnyQuery) {
    backend.rows.insert("user-1", userRow("user-1", "Anna"));
    backend.start();

    watch();
    EXPECT_EQ(history.front().kind, Shown::NoUser);
    EXPECT_EQ(settle().kind, Shown::NoUser);
    EXPECT_EQ(backend.userReads(), 0);
}

TEST_F(CurrentUserTest, WithoutABackendTheUserIsNone) {
    watch();
    EXPECT_EQ(history.front().kind, Shown::NoUser);
    EXPECT_EQ(settle().kind, Shown::NoUser);
    // A reload asked for without a backend is the error of the missing user.
    waitFor(notifier().loadUser());
    const Observed failed = observe(container().read(currentUserProvider));
    EXPECT_EQ(failed.kind, Shown::Error);
    EXPECT_EQ(failed.name, "Exception: User not authenticated");
}

TEST_F(CurrentUserTest, SignedInUserWithoutARowIsNoUser) {
    backend.storeSession("user-1");
    backend.start();
    watch();
    EXPECT_EQ(settle().kind, Shown::NoUser);
    EXPECT_GE(backend.userReads(), 1);
}

TEST_F(CurrentUserTest, AnUnreadableRowIsTheErrorState) {
    QJsonObject broken = userRow("user-1", "Anna");
    broken.remove("created_at");
    backend.rows.insert("user-1", broken);
    backend.storeSession("user-1");
    backend.start();
    watch();
    const Observed settled = settle();
    EXPECT_EQ(settled.kind, Shown::Error);
    EXPECT_TRUE(settled.name.contains("created_at")) << settled.name.toStdString();
}

TEST_F(CurrentUserTest, SignInLoadsTheNewUsersRow) {
    backend.rows.insert("user-2", userRow("user-2", "Boris"));
    backend.start();
    watch();
    EXPECT_EQ(settle().kind, Shown::NoUser);

    backend.nextSessionUser = "user-2";
    waitFor(SupabaseService::auth().verifyEmailOtp("user-2@example.com", "12345678"));
    const Observed settled = settle(100ms);
    EXPECT_EQ(settled.kind, Shown::User);
    EXPECT_EQ(settled.name, "Boris");
}

TEST_F(CurrentUserTest, TokenRefreshReloadsAndReadersSeeNoUserMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(startWithAnnaShown());
    const int readsBefore = backend.userReads();

    backend.rows.insert("user-1", userRow("user-1", "Anna K."));
    backend.userReadDelays = {300};
    waitFor(SupabaseService::auth().refreshSession());
    ASSERT_TRUE(backend.server.waitForRequests(backend.server.requests().size() + 1));
    // The reload is under way: the current value holds no user.
    const CurrentUserState during = container().read(currentUserProvider);
    EXPECT_TRUE(during.isLoading());
    EXPECT_EQ(during.valueOrNull(), nullptr);

    const Observed settled = settle();
    EXPECT_EQ(settled.kind, Shown::User);
    EXPECT_EQ(settled.name, "Anna K.");
    EXPECT_EQ(backend.userReads(), readsBefore + 1);
}

TEST_F(CurrentUserTest, AnOverTakenLoadDoesNotOverwriteTheNewerOne) {
    backend.rows.insert("user-1", userRow("user-1", "Old"));
    backend.storeSession("user-1");
    backend.start();
    watch();
    ASSERT_EQ(settle(100ms).kind, Shown::User);

    // The first reload is slow and answers the old row; the second is quick and new.
    backend.userReadDelays = {400, 0};
    TaskScope scope;
    scope.launch(notifier().loadUser());
    ASSERT_TRUE(backend.server.waitForRequests(backend.server.requests().size() + 1));
    backend.rows.insert("user-1", userRow("user-1", "New"));
    scope.launch(notifier().loadUser());
    Observed settled = settle();
    EXPECT_EQ(settled.name, "New");
    // Once the slow answer is in, the newer state still stands.
    testing::spin(500ms);
    settled = observe(container().read(currentUserProvider));
    EXPECT_EQ(settled.kind, Shown::User);
    EXPECT_EQ(settled.name, "New");
    EXPECT_EQ(scope.activeCount(), 0u);
}

TEST_F(CurrentUserTest, SignOutDuringALoadNeverShowsTheUser) {
    backend.rows.insert("user-1", userRow("user-1", "Anna"));
    backend.storeSession("user-1");
    backend.userReadDelays = {300, 300, 300};
    backend.start();
    watch();
    // The loads of start-up are on their way when the user signs out.
    ASSERT_TRUE(backend.server.waitForRequests(1));
    waitFor(SupabaseService::auth().signOut());
    testing::spin(800ms);
    EXPECT_EQ(observe(container().read(currentUserProvider)).kind, Shown::NoUser);
    EXPECT_FALSE(historyShows(Shown::User));
    EXPECT_FALSE(historyShows(Shown::Error));
}

TEST_F(CurrentUserTest, SignOutEventClearsTheUserAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startWithAnnaShown());
    const int reads = backend.userReads();
    waitFor(SupabaseService::auth().signOut());
    EXPECT_EQ(settle().kind, Shown::NoUser);
    EXPECT_EQ(backend.userReads(), reads);  // no query for a sign-out
}

}  // namespace
}  // namespace korvanta
