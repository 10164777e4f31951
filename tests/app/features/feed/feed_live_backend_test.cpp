// An open feed against the running local backend (label backend; skipped unless
// KORVANTA_BACKEND_ENV names the backend's env file): a post another client inserts reaches the
// feed's list within a second through the realtime refresh.
#include "features/auth/data/auth_repository.h"
#include "features/feed/presentation/providers/feed_providers.h"
#include "core/service_providers.h"
#include "platform/async/sleep.h"
#include "platform/async/wait_for.h"
#include "platform/config/env_config.h"
#include "platform/supabase/secret_store.h"
#include "platform/supabase/supabase_client.h"
#include "shared/repositories/post_repository.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using platform::supabase::SupabaseClient;

struct Env {
    QString url, key, outbox;
};

std::optional<Env> env() {
    const QString path = qEnvironmentVariable("KORVANTA_BACKEND_ENV");
    if (path.isEmpty()) return std::nullopt;
    try {
        const auto values = platform::config::EnvConfig::load(path);
        Env e{values.value("SUPABASE_URL"), values.value("SUPABASE_ANON_KEY"), values.value("OUTBOX_DIR")};
        if (e.outbox.isEmpty()) e.outbox = values.value("STATE_DIR") + "/outbox";
        return e.url.isEmpty() ? std::nullopt : std::optional<Env>(e);
    } catch (...) {
        return std::nullopt;
    }
}

Task<void> pause(std::chrono::milliseconds delay) {
    co_await platform::async::sleepFor(delay);
}

std::unique_ptr<SupabaseClient> signedInClient(const Env& e, QNetworkAccessManager* network) {
    platform::supabase::SupabaseOptions options;
    options.networkManager = network;
    options.secretStore = std::make_shared<platform::supabase::MemorySecretStore>();
    options.autoRefreshToken = false;
    auto client = std::make_unique<SupabaseClient>(e.url, e.key, options);
    waitFor(client->start());
    AuthRepository auth(client.get(), QStringLiteral("support@korvanta.app"));
    const QString email = QStringLiteral("live-%1@example.com").arg(QRandomGenerator::global()->generate64(), 0, 16);
    const auto sent = waitFor(auth.signInWithEmail(email));
    QFile mail(QDir(e.outbox).filePath(email + ".txt"));
    EXPECT_TRUE(mail.open(QIODevice::ReadOnly));
    static const QRegularExpression digits(QStringLiteral("\\b(\\d{8})\\b"));
    QString code;
    auto matches = digits.globalMatch(QString::fromUtf8(mail.readAll()));
    while (matches.hasNext()) code = matches.next().captured(1);
    waitFor(auth.verifyEmailOtp(email, code, sent.verificationType));
    return client;
}

TEST(FeedLiveBackendTest, AnotherClientsPostAppearsInAnOpenFeedWithinASecond) {
    const auto e = env();
    if (!e) GTEST_SKIP() << "KORVANTA_BACKEND_ENV is not set: no local backend";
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
        ASSERT_LT(joined.elapsed(), 5000) << "the feed's channel did not join";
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
    while (!seen && timer.elapsed() < 1000) {
        const auto value = container.read(liveFeedPostsProvider);
        if (const auto* posts = value.valueOrNull(); posts && !value.isLoading()) {
            for (const FuelPost& p : *posts) seen = seen || p.id == created.id;
        }
        if (!seen) waitFor(pause(std::chrono::milliseconds(10)));
    }
    EXPECT_TRUE(seen) << "the new post did not reach the open feed within a second";
    waitFor(authorPosts.deletePost(created.id));
}

}  // namespace
}  // namespace korvanta
