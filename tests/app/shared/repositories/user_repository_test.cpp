// UserRepository against recorded backend replies: the exact requests (tables, filters,
// bodies), the replies' decoding and the failure rules; and platformStatsProvider's states.
#include "shared/repositories/user_repository.h"

#include "platform/async/wait_for.h"
#include "platform/log/log_capture.h"
#include "tests/platform/supabase/supabase_test_support.h"
#include "tests/support/fake_user_repository.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using platform::supabase::QueryItems;
using namespace platform::supabase::testing;

// Builds a compact JSON array of `count` rows that carry only an id, made from the prefix and the
// row index. For example, rowsJson(3, "m") gives ids m0, m1 and m2. Tests use it where the
// repository only counts the rows, as in the message count and the platform stats.
QByteArray rowsJson(int count, const QString& prefix = QStringLiteral("u")) {
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{{"id", QStringLiteral("%1%2").arg(prefix).arg(i)}});
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// Returns one JSON object rather than an array, so these tests also show that the repository
// accepts a single-object reply as the user row.
QByteArray userRow(const QString& id, int postsCount) {
    return QJsonDocument(QJsonObject{{"id", id},
                                     {"display_name", "Driver"},
                                     {"posts_count", postsCount},
                                     {"created_at", "2024-05-01T10:00:00Z"}})
        .toJson(QJsonDocument::Compact);
}

using UserRepositoryTest = RepositoryTest<UserRepository>;

// An empty array decodes to an empty optional. Only one request goes out, so the chat_messages
// read is skipped when no user row comes back.
TEST_F(UserRepositoryTest, UnknownIdAnswersNothingAndReadsNoMessages) {
    server.enqueue(CannedResponse::json(200, "[]"));
    EXPECT_FALSE(waitFor(repository->getUserById(QStringLiteral("nobody"))).has_value());
    const auto requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path(), "/rest/v1/users");
    EXPECT_EQ(queryOf(requests[0]), (QueryItems{{"select", "*"}, {"id", "eq.nobody"}}));
}

// postsCount becomes the larger of the stored count and the visible message count. With 2 stored
// and 5 messages it is 5, with 7 stored it stays 7, and with 3 and 3 it is 3.
TEST_F(UserRepositoryTest, PostsCountIsRaisedToVisibleMessages) {
    struct Case {
        int stored;
        int messages;
        qint64 expected;
    };
    // Replies are queued in the order the repository reads: the user row first, then the message
    // rows.
    for (const Case& c : {Case{2, 5, 5}, Case{7, 5, 7}, Case{3, 3, 3}}) {
        server.enqueue(CannedResponse::json(200, userRow("u1", c.stored)));
        server.enqueue(CannedResponse::json(200, rowsJson(c.messages, "m")));
        const auto user = waitFor(repository->getUserById(QStringLiteral("u1")));
        ASSERT_TRUE(user.has_value());
        EXPECT_EQ(user->postsCount, c.expected) << c.stored << " stored, " << c.messages << " messages";
        EXPECT_EQ(user->displayName, QStringLiteral("Driver"));
        // takeRequests drains the log, so each loop pass checks only its own two requests.
        const auto requests = server.takeRequests();
        ASSERT_EQ(requests.size(), 2);
        EXPECT_EQ(requests[1].path(), "/rest/v1/chat_messages");
        // Only the user's messages that are not hidden are counted, and only their ids are
        // selected.
        EXPECT_EQ(queryOf(requests[1]), (QueryItems{
                                            {"select", "id"}, {"user_id", "eq.u1"}, {"is_hidden", "eq.false"}}));
    }
}

// The row has no id, so decoding throws FormatException. The failure is logged under the method's
// name and then passed on to the caller, not turned into an empty optional.
TEST_F(UserRepositoryTest, BadRowIsLoggedAndRethrown) {
    platform::log::LogCapture log;
    server.enqueue(CannedResponse::json(200, R"({"display_name":"no id"})"));
    EXPECT_THROW(waitFor(repository->getUserById(QStringLiteral("u1"))), FormatException);
    EXPECT_TRUE(log.contains(QStringLiteral("getUserById failed")));
}

// While signed out, the call answers empty without sending anything. After sign-in, the session's
// user id ("user-1") becomes the id filter.
TEST_F(UserRepositoryTest, CurrentProfileNeedsSession) {
    EXPECT_FALSE(waitFor(repository->getCurrentUserProfile()).has_value());
    EXPECT_TRUE(server.requests().isEmpty());
    signInDriver();
    server.enqueue(CannedResponse::json(200, userRow("user-1", 4)));
    const auto user = waitFor(repository->getCurrentUserProfile());
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->id, QStringLiteral("user-1"));
    // requests() reads without draining, and index 0 is this read because the signed-out call sent
    // nothing.
    EXPECT_EQ(queryOf(server.requests().at(0)),
              (QueryItems{{"select", "*"}, {"id", "eq.user-1"}}));
}

TEST_F(UserRepositoryTest, UpdateProfileRules) {
    // Signed out: nothing is sent.
    try {
        waitFor(repository->updateProfile({.displayName = QStringLiteral("x")}));
        FAIL() << "no failure";
    } catch (const Exception& e) {
        // toString puts an "Exception: " prefix in front of the message.
        EXPECT_EQ(e.toString(), QStringLiteral("Exception: No authenticated user"));
    }
    EXPECT_TRUE(server.requests().isEmpty());

    signInDriver();

    // Nothing given: the stored profile, no write, no last_active_at.
    server.enqueue(CannedResponse::json(200, userRow("user-1", 1)));
    // An update with no fields acts as a plain read: it sends one GET and no PATCH.
    EXPECT_EQ(waitFor(repository->updateProfile({})).id, QStringLiteral("user-1"));
    auto requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");

    // Nothing given and no row.
    server.enqueue(CannedResponse::json(200, "[]"));
    try {
        waitFor(repository->updateProfile({}));
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("User profile not found"));
    }
    // Drains the failed read's request so the next block counts requests from zero.
    server.takeRequests();

    // Only the avatar: exactly avatar_url and last_active_at, in that order, the time in UTC.
    server.enqueue(CannedResponse::json(200, userRow("user-1", 1)));
    waitFor(repository->updateProfile({.avatarUrl = QStringLiteral("https://x/a.png")}));
    requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "PATCH");
    // The id filter comes first, then select=*, so the PATCH answers with the updated row.
    EXPECT_EQ(queryOf(requests[0]), (QueryItems{{"id", "eq.user-1"}, {"select", "*"}}));
    const QByteArray body = requests[0].body;
    // Key order is checked on the raw bytes because QJsonObject keeps keys sorted and would hide
    // the order the repository wrote them in.
    EXPECT_TRUE(body.startsWith(R"({"avatar_url":"https://x/a.png","last_active_at":")")) << body.constData();
    const QString written = QJsonDocument::fromJson(body).object().value("last_active_at").toString();
    EXPECT_TRUE(written.endsWith(QLatin1Char('Z'))) << written.toStdString();
    // DateTime differences count microseconds, since the stats test divides by 1'000'000 to get
    // seconds. So 60'000'000 allows one minute between the write and this check.
    EXPECT_LE(std::abs((DateTime::parse(written) - DateTime::nowUtc()).count()), 60'000'000);

    // An empty display name is written as it is.
    server.enqueue(CannedResponse::json(200, userRow("user-1", 1)));
    // A field that is set counts even when its string is null. Whether a field is present decides
    // what gets written, and a null QString goes out as "".
    waitFor(repository->updateProfile({.displayName = QString()}));
    EXPECT_EQ(QJsonDocument::fromJson(server.takeRequests().at(0).body).object().value("display_name"),
              QJsonValue(QString()));
}

TEST_F(UserRepositoryTest, LastActiveNeverFails) {
    // Signed out, the call returns quietly and sends nothing.
    waitFor(repository->updateLastActive());
    EXPECT_TRUE(server.requests().isEmpty()) << "signed out: no request";

    signInDriver();
    // An empty 204 reply is accepted. This PATCH has no select, so no row is expected back.
    server.enqueue(CannedResponse::empty(204));
    waitFor(repository->updateLastActive());
    auto requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "PATCH");
    EXPECT_EQ(queryOf(requests[0]), (QueryItems{{"id", "eq.user-1"}}));
    const QJsonObject body = QJsonDocument::fromJson(requests[0].body).object();
    // Only last_active_at is written, with no other profile fields.
    EXPECT_EQ(body.keys(), QStringList{"last_active_at"});
    EXPECT_TRUE(body.value("last_active_at").toString().endsWith(QLatin1Char('Z')));

    platform::log::LogCapture log;
    // The connection is dropped. The error is logged with this prefix and swallowed, so the future
    // still completes normally.
    server.enqueue(CannedResponse::drop());
    EXPECT_NO_THROW(waitFor(repository->updateLastActive()));
    EXPECT_TRUE(log.contains(QStringLiteral("Update last active error: ")));
}

TEST_F(UserRepositoryTest, PlatformStatsCountsRowsOfTwoReads) {
    // The first reply is counted as total users (12) and the second as active users (3).
    // PlatformStats keeps them in that order.
    server.enqueue(CannedResponse::json(200, rowsJson(12)));
    server.enqueue(CannedResponse::json(200, rowsJson(3)));
    const DateTime before = DateTime::nowUtc();
    EXPECT_EQ(waitFor(repository->getPlatformStats()), (PlatformStats{12, 3}));
    const auto requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 2);
    // Both reads leave out system demo users with neq.true.
    EXPECT_EQ(queryOf(requests[0]),
              (QueryItems{{"select", "id"}, {"is_system_demo", "neq.true"}}));
    const auto second = queryOf(requests[1]);
    // The second query has three items. Only the demo filter and the activity bound at indices 1
    // and 2 are checked here.
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second[1], (std::pair<QString, QString>{"is_system_demo", "neq.true"}));
    EXPECT_EQ(second[2].first, QStringLiteral("last_active_at"));
    ASSERT_TRUE(second[2].second.startsWith(QLatin1String("gte."))) << second[2].second.toStdString();
    const QString bound = second[2].second.mid(4);
    EXPECT_TRUE(bound.endsWith(QLatin1Char('Z')));
    // The bound should be five minutes before the call. `before` is taken ahead of the call and
    // integer division drops fractions, so 299 to 301 seconds absorbs rounding and test runtime.
    const qint64 secondsBack = (before - DateTime::parse(bound)).count() / 1'000'000;
    EXPECT_GE(secondsBack, 299);
    EXPECT_LE(secondsBack, 301);
}

TEST_F(UserRepositoryTest, PlatformStatsFailureIsRethrown) {
    platform::log::LogCapture log;
    // A 500 reply with a PostgREST error body surfaces as PostgrestException. Only one reply is
    // queued, so the failure of the first read ends the whole call.
    server.enqueue(CannedResponse::json(500, R"({"message":"boom","code":"XX000"})"));
    EXPECT_THROW(waitFor(repository->getPlatformStats()), PostgrestException);
    EXPECT_TRUE(log.contains(QStringLiteral("getPlatformStats failed")));
}

TEST_F(UserRepositoryTest, AvatarUploadReplacesTheObjectAndAnswersItsPublicAddress) {
    server.enqueue(CannedResponse::json(200, R"({"Key":"avatars/u1/avatar.png"})"));
    // The object path is the avatars bucket, then the user id, then avatar with the given
    // extension. The content type follows the extension.
    const QString url = waitFor(repository->uploadAvatar(QStringLiteral("u1"), QByteArray("png-bytes"), QStringLiteral("png")));
    EXPECT_TRUE(url.endsWith(QLatin1String("/object/public/avatars/u1/avatar.png"))) << url.toStdString();
    const auto requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path(), "/storage/v1/object/avatars/u1/avatar.png");
    EXPECT_EQ(requests[0].header("content-type"), "image/png");
    // x-upsert makes the upload replace an existing avatar at the same path instead of failing.
    EXPECT_EQ(requests[0].header("x-upsert"), "true");
    EXPECT_EQ(requests[0].body, "png-bytes");
}

// ---- platformStatsProvider -------------------------------------------------------------------

TEST(PlatformStatsProviderTest, LoadsKeepsPreviousWhileRefreshingAndFails) {
    // The fake's gate holds getPlatformStats while closed, which lets the test watch the provider
    // in its loading state.
    auto fake = std::make_shared<testing::FakeUserRepository>();
    fake->stats = {10, 2};
    fake->statsGate.close();
    // Overriding userRepositoryProvider makes platformStatsProvider build from the fake instead of
    // a backend.
    ProviderContainer container({userRepositoryProvider.overrideWithValue(std::static_pointer_cast<UserRepository>(fake))});
    EXPECT_TRUE(container.read(platformStatsProvider).isLoading());
    fake->statsGate.open();
    EXPECT_EQ(waitFor(platform::state::readFuture(&container, platformStatsProvider)), (PlatformStats{10, 2}));

    fake->stats = {11, 3};
    fake->statsGate.close();
    // Invalidating while the gate is closed starts a refetch that cannot finish yet.
    container.invalidate(platformStatsProvider);
    const AsyncValue<PlatformStats> refreshing = container.read(platformStatsProvider);
    EXPECT_TRUE(refreshing.isLoading());
    ASSERT_TRUE(refreshing.hasValue());
    // During the refresh the value reports loading but still carries the previous result, {10, 2}.
    EXPECT_EQ(*refreshing.valueOrNull(), (PlatformStats{10, 2}));
    fake->statsGate.open();
    EXPECT_EQ(waitFor(platform::state::readFuture(&container, platformStatsProvider)), (PlatformStats{11, 3}));

    // The third fetch throws. readFuture passes the error on and the provider's state becomes
    // Error.
    fake->failStats = true;
    container.invalidate(platformStatsProvider);
    EXPECT_THROW(waitFor(platform::state::readFuture(&container, platformStatsProvider)), Exception);
    EXPECT_EQ(container.read(platformStatsProvider).kind(), AsyncValue<PlatformStats>::Kind::Error);
    // Three calls means one fetch per build, so reading the container while it was loading started
    // no extra fetches.
    EXPECT_EQ(fake->statsCalls, 3);
}

// With no override and no initialized backend, the first read already answers Error, carrying the
// initialization message.
TEST(PlatformStatsProviderTest, WithoutBackendItIsAnError) {
    ProviderContainer container;
    const AsyncValue<PlatformStats> value = container.read(platformStatsProvider);
    EXPECT_EQ(value.kind(), AsyncValue<PlatformStats>::Kind::Error);
    EXPECT_TRUE(value.errorText().contains(QLatin1String("Supabase is not initialized")));
}

}  // namespace
}  // namespace korvanta

namespace korvanta {
namespace {

// A save with all four fields writes them in a fixed order before last_active_at. A null bio goes
// out as "", and the non-ASCII display name appears as raw UTF-8 rather than escaped.
TEST_F(UserRepositoryTest, EditorSaveWritesItsKeysInOrder) {
    signInDriver();
    server.enqueue(CannedResponse::json(200, userRow("user-1", 1)));
    ProfileUpdate update;
    update.displayName = QStringLiteral("Анна");
    update.username = QStringLiteral("anna");
    update.bio = QString();
    update.avatarUrl = QStringLiteral("https://x/a.png");
    waitFor(repository->updateProfile(update));
    const QByteArray body = server.takeRequests().at(0).body;
    EXPECT_TRUE(body.startsWith(QStringLiteral(R"({"display_name":"Анна","username":"anna","bio":"","avatar_url":"https://x/a.png","last_active_at":")")
                                    .toUtf8()))
        << body.constData();
}

}  // namespace
}  // namespace korvanta
