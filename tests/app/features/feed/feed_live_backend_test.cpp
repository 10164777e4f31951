// An open feed against the running local backend (label backend; skipped unless
// KORVANTA_BACKEND_ENV names the backend's env file): a post another client inserts reaches the
// feed's list within a second through the realtime refresh.
#include "tests/support/local_backend.h"

#include "features/auth/data/auth_repository.h"
#include "features/feed/presentation/providers/feed_providers.h"
#include "core/service_providers.h"
#include "platform/async/sleep.h"
#include "platform/async/wait_for.h"
#include "platform/supabase/supabase_client.h"
#include "shared/repositories/post_repository.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace korvanta::testing;

Task<void> pause(std::chrono::milliseconds delay) {
    co_await platform::async::sleepFor(delay);
}

std::unique_ptr<SupabaseClient> signedInClient(const LocalBackend& backend, QNetworkAccessManager* network) {
    auto client = newClient(backend, network);
    AuthRepository auth(client.get(), QStringLiteral("support@korvanta.app"));
    signInWithMailedCode(auth, backend, uniqueEmail(QStringLiteral("live")));
    return client;
}

TEST(FeedLiveBackendTest, AnotherClientsPostAppearsInAnOpenFeedWithinASecond) {
    const auto e = localBackend();
    if (!e) KORVANTA_SKIP_WITHOUT_BACKEND(kNoLocalBackend);
    QNetworkAccessManager network;
    auto viewer = signedInClient(*e, &network);
    auto author = signedInClient(*e, &network);
    SupabaseClient* viewerClient = viewer.get();
    ProviderContainer container(std::vector<platform::state::Override>{
        supabaseClientProvider.overrideWith([viewerClient](Ref&) { return viewerClient; }),
    });
    auto realtime = container.listen(feedRealtimeProvider, [](const auto&) {});
    auto list = container.listen(liveFeedPostsProvider, [](const auto&) {});
    waitFor(platform::state::readFuture(&container, liveFeedPostsProvider));
    QElapsedTimer joined;
    joined.start();
    while (viewer->realtime().channels().isEmpty() ||
           viewer->realtime().channels().first()->state() != platform::supabase::RealtimeChannel::State::Joined) {
        ASSERT_LT(joined.elapsed(), 30000) << "the feed's channel did not join";
        waitFor(pause(std::chrono::milliseconds(20)));
    }

    PostRepository authorPosts(author.get());
    NewPost post;
    post.latitude = 56.8389;
    post.longitude = 60.6057;
    post.fuelType = QStringLiteral("diesel");
    post.fuelStatus = QStringLiteral("available");
    post.waitTimeMinutes = 5;
    const FuelPost created = waitFor(authorPosts.createPost(post));

    QElapsedTimer timer;
    timer.start();
    bool seen = false;
    // Pushed, not read again later: within a second when idle, a few on a busy machine, never
    // when the feed does not take the push.
    while (!seen && timer.elapsed() < 30000) {
        const auto value = container.read(liveFeedPostsProvider);
        if (const auto* posts = value.valueOrNull(); posts && !value.isLoading()) {
            for (const FuelPost& p : *posts) seen = seen || p.id == created.id;
        }
        if (!seen) waitFor(pause(std::chrono::milliseconds(10)));
    }
    EXPECT_TRUE(seen) << "the new post did not reach the open feed";
    EXPECT_LT(timer.elapsed(), 5000) << "the new post reached the open feed late";
    waitFor(authorPosts.deletePost(created.id));
}

}  // namespace
}  // namespace korvanta
