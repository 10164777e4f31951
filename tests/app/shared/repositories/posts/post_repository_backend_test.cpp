// The post repository against the running local backend (label backend; skipped unless
// KORVANTA_BACKEND_ENV names the env file backend/scripts/start.sh writes): the feed read with
// its embeds, a vote given twice, a comment, a report given twice, publishing and confirming,
// deleting one's own post and the refused deletion of another's, and a post inserted by a
// second client reaching an open subscription.
#include "tests/support/local_backend.h"

#include "features/auth/data/auth_repository.h"
#include "platform/async/sleep.h"
#include "platform/async/wait_for.h"
#include "platform/supabase/supabase_client.h"
#include "shared/repositories/post_repository.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>

#include <algorithm>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace korvanta::testing;

Task<void> pause(std::chrono::milliseconds delay) {
    co_await platform::async::sleepFor(delay);
}

// One signed-in driver: a client of its own and the repository over it.
struct Driver {
    explicit Driver(const LocalBackend& backend) {
        client = newClient(backend, &network);
        AuthRepository auth(client.get(), QStringLiteral("support@korvanta.app"));
        const QString email = uniqueEmail(QStringLiteral("feed"));
        const auto sent = waitFor(auth.signInWithEmail(email));
        waitFor(auth.verifyEmailOtp(email, codeFromOutbox(backend, email), sent.verificationType));
        userId = client->auth().currentUser().value().id;
        posts = std::make_unique<PostRepository>(client.get());
    }
    ~Driver() { posts.reset(); }

    NewPost report(double latitude, double longitude) const {
        NewPost post;
        post.latitude = latitude;
        post.longitude = longitude;
        post.fuelType = QStringLiteral("petrol_95");
        post.fuelStatus = QStringLiteral("queue");
        post.waitTimeMinutes = 10;
        post.description = QStringLiteral("feed test");
        return post;
    }

    QNetworkAccessManager network;
    std::unique_ptr<SupabaseClient> client;
    std::unique_ptr<PostRepository> posts;
    QString userId;
};

class PostRepositoryBackendTest : public LocalBackendTest {};

TEST_F(PostRepositoryBackendTest, ReadVoteCommentReportCreateConfirmAndDelete) {
    Driver author(*backend);
    Driver reader(*backend);

    // The seed's posts come with their authors folded in, newest first.
    const QList<FuelPost> feed = waitFor(reader.posts->getFeedPosts(std::nullopt));
    ASSERT_FALSE(feed.isEmpty());
    EXPECT_LE(feed.size(), 70);
    for (qsizetype i = 1; i < feed.size(); ++i) EXPECT_GE(feed[i - 1].createdAt, feed[i].createdAt);
    EXPECT_TRUE(feed.first().userDisplayName.has_value());
    for (const FuelPost& post : waitFor(reader.posts->getFeedPosts(QStringLiteral("RU")))) {
        EXPECT_EQ(post.countryCode, "RU");
    }

    // Publish next to a seeded station: the backend fills the station's fields.
    const FuelPost created = waitFor(author.posts->createPost(author.report(55.7558, 37.6173)));
    EXPECT_EQ(created.userId, author.userId);
    EXPECT_EQ(created.fuelStatus, "queue");
    EXPECT_EQ(created.waitTimeMinutes, 10);

    // Two votes by one reader leave one row, with the later type.
    waitFor(reader.posts->vote(created.id, "helpful"));
    waitFor(reader.posts->vote(created.id, "not_helpful"));
    const auto votes = (waitFor(reader.client->from("votes").select().eq("post_id", created.id).execute())).rows();
    ASSERT_EQ(votes.size(), 1);
    EXPECT_EQ(votes[0].toObject().value("vote_type").toString(), "not_helpful");

    waitFor(reader.posts->addPostComment("  Спасибо за отчёт  ", created.id));
    const auto comments = waitFor(reader.posts->getPostComments(created.id));
    ASSERT_EQ(comments.size(), 1);
    EXPECT_EQ(comments[0].value("content").toString(), "Спасибо за отчёт");
    EXPECT_TRUE(comments[0].value("users").isObject());

    waitFor(reader.posts->reportPost(created.id, "spam", std::nullopt));
    try {
        waitFor(reader.posts->reportPost(created.id, "spam", QStringLiteral("again")));
        ADD_FAILURE() << "a second report went through";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.toString().contains("already_reported")) << e.toString().toStdString();
    }

    // Confirming a seeded station's status answers the count.
    const auto station = (waitFor(reader.client->from("stations").select("id").limit(1).execute())).rows();
    ASSERT_EQ(station.size(), 1);
    const QJsonObject confirmed =
        waitFor(reader.posts->confirmStationStatus(station[0].toObject().value("id").toString()));
    EXPECT_TRUE(confirmed.value("confirmation_count").isDouble());
    EXPECT_TRUE(confirmed.contains("status_confidence"));

    // Deleting another's post changes nothing and is no error; the author's own delete removes it.
    waitFor(reader.posts->deletePost(created.id));
    auto stillThere = (waitFor(reader.client->from("posts").select("id").eq("id", created.id).execute())).rows();
    EXPECT_EQ(stillThere.size(), 1);
    waitFor(author.posts->deletePost(created.id));
    stillThere = (waitFor(reader.client->from("posts").select("id").eq("id", created.id).execute())).rows();
    EXPECT_TRUE(stillThere.isEmpty());
}

TEST_F(PostRepositoryBackendTest, AnotherClientsPostReachesAnOpenSubscription) {
    Driver viewer(*backend);
    Driver author(*backend);
    QList<QJsonObject> received;
    auto subscription = viewer.posts->subscribeToNewPosts([&received](const QJsonObject& row) { received.append(row); });
    // Let the join complete before the insert.
    QElapsedTimer joined;
    joined.start();
    while (viewer.client->realtime().channels().isEmpty() ||
           viewer.client->realtime().channels().first()->state() !=
               platform::supabase::RealtimeChannel::State::Joined) {
        ASSERT_LT(joined.elapsed(), 30000) << "the channel did not join";
        waitFor(pause(std::chrono::milliseconds(20)));
    }

    const FuelPost created = waitFor(author.posts->createPost(author.report(59.93, 30.31)));
    // Other tests publish to the same feed at the same time: look for this post among what arrives.
    const auto arrived = [&received, &created] {
        return std::any_of(received.cbegin(), received.cend(),
                           [&created](const QJsonObject& row) { return row.value("id").toString() == created.id; });
    };
    QElapsedTimer timer;
    timer.start();
    while (!arrived() && timer.elapsed() < 30000) waitFor(pause(std::chrono::milliseconds(10)));
    ASSERT_TRUE(arrived()) << "the post did not arrive (waited 30 s; it arrives within a second when idle)";

    // After the subscription ends, nothing more arrives.
    subscription.reset();
    waitFor(pause(std::chrono::milliseconds(200)));
    received.clear();
    waitFor(author.posts->createPost(author.report(59.94, 30.32)));
    waitFor(pause(std::chrono::milliseconds(500)));
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(viewer.client->realtime().channels().isEmpty());
}

}  // namespace
}  // namespace korvanta
