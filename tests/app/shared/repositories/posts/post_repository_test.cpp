// The post repository against a recording backend: the feed read with its embeds and the
// folding of author and station, votes, comments, deletion, reports, publishing with its fixed
// key order, and the station confirmation; every write checks the signed-in user first.
#include "../stations/fake_backend.h"

#include "platform/core/exception.h"
#include "platform/log/log_capture.h"
#include "shared/repositories/post_repository.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using namespace korvanta::testing;

// A fixed user id in UUID form; start() signs in as it, and the vote and publish tests splice its
// bytes into the exact request bodies they expect.
const QString kUser = QStringLiteral("11111111-1111-4111-8111-111111111111");

// Builds a minimal post row with the fields the feed reader needs. Each key in extra is inserted
// afterwards, so extra can add embeds or replace a default such as user_id.
QJsonObject postRow(const QString& id, QJsonObject extra = {}) {
    QJsonObject row{{"id", id},          {"user_id", "u-author"},      {"latitude", 55.75},
                    {"longitude", 37.6}, {"fuel_type", "petrol_95"},   {"fuel_status", "available"},
                    {"created_at", "2025-06-01T10:00:00Z"}};
    // QJsonObject::insert replaces an existing key, so an extra key wins over the default of the
    // same name.
    for (auto it = extra.begin(); it != extra.end(); ++it) row.insert(it.key(), it.value());
    return row;
}

// Each test registers its handlers on backend first, then calls start(); the repository only
// exists after start().
class PostRepositoryTest : public ::testing::Test {
protected:
    // start(false) passes an empty id, which FakeBackend::start treats as signed out. The
    // repository is built after the client exists because it takes backend.client.get(), which is
    // null before start().
    void start(bool signedIn = true) {
        backend.start(signedIn ? kUser : QString());
        repository = std::make_unique<PostRepository>(backend.client.get());
    }
    // Returns the recorded requests whose path is exactly "/rest/v1/<table>", whatever their query
    // string.
    QList<RecordedRequest> tableCalls(const QString& table) const {
        return backend.requestsTo("/rest/v1/" + table);
    }

    // Declared before repository, so the repository is destroyed first, while the client it points
    // to still lives.
    FakeBackend backend;
    std::unique_ptr<PostRepository> repository;
};

// ---- feed read ---------------------------------------------------------------------------

TEST_F(PostRepositoryTest, FeedReadAsksForEmbedsOrderAndTheNewestSeventy) {
    // Both reads answer an empty array, so the test looks only at what was sent, not at any rows.
    backend.onTable("posts", [](const RecordedRequest&) { return jsonReply(QJsonArray{}); });
    // Signed out on purpose: the feed read needs no session and still carries the anon key
    // (checked below).
    start(false);
    waitFor(repository->getFeedPosts(std::nullopt));
    // The country text holds a comma and a space, to show how it is passed on and encoded.
    waitFor(repository->getFeedPosts(QStringLiteral("ru, x")));

    const auto calls = tableCalls("posts");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].method, "GET");
    EXPECT_EQ(queryValue(calls[0], "select"),
              "*,users!inner(display_name,avatar_url,fuel_hero_badge),stations(name,brand,city,country_code)");
    EXPECT_EQ(queryValue(calls[0], "order"), "created_at.desc.nullslast");
    // Offset 0 and limit 70 are the first and only page the repository asks for.
    EXPECT_EQ(queryValue(calls[0], "offset"), "0");
    EXPECT_EQ(queryValue(calls[0], "limit"), "70");
    // queryValue answers an empty string when the item is absent, so a nullopt country sends no
    // country_code filter at all.
    EXPECT_EQ(queryValue(calls[0], "country_code"), "");
    // The country goes as written (not trimmed, not upper-cased), encoded in the query.
    EXPECT_EQ(queryValue(calls[1], "country_code"), "eq.ru, x");
    // The raw query holds no literal space: the space in the country is percent-encoded, and
    // queryValue above decodes it back.
    EXPECT_FALSE(calls[1].rawQuery().contains(' '));
    EXPECT_EQ(calls[0].header("Accept-Profile"), "public");
    EXPECT_EQ(calls[0].header("apikey"), "anon-key");
}

// One folding case: the input row, the keys whose values must match after folding, and the keys
// that must end up missing or null.
struct FoldCase {
    const char* name;
    QJsonObject row;
    // Only the listed keys are compared; other keys of the folded row are not checked.
    QJsonObject expected;  // keys that must hold these values
    QStringList absent;    // keys that must be missing or null
};

// foldFeedRow is static, so these cases run without a backend or fixture.
TEST(PostFeedFolding, FoldsAuthorAndFillsOnlyMissingStationValues) {
    const FoldCase cases[] = {
        {"author overwrites own display keys; missing author keys become null",
         QJsonObject{{"user_display_name", "old"}, {"users", QJsonObject{{"display_name", "Анна"}}}},
         QJsonObject{{"user_display_name", "Анна"}},
         {"user_avatar_url", "user_fuel_hero_badge", "users"}},
        {"station name trimmed into a null name",
         QJsonObject{{"station_name", QJsonValue::Null}, {"stations", QJsonObject{{"name", "  Лукойл 7 "}}}},
         QJsonObject{{"station_name", "Лукойл 7"}},
         {"stations"}},
        {"an empty own name is kept",
         QJsonObject{{"station_name", ""}, {"stations", QJsonObject{{"name", "Лукойл"}}}},
         QJsonObject{{"station_name", ""}},
         {}},
        {"country code trimmed and upper-cased, city trimmed",
         QJsonObject{{"stations", QJsonObject{{"country_code", " kz"}, {"city", " Алматы "}}}},
         QJsonObject{{"country_code", "KZ"}, {"city", "Алматы"}},
         {}},
        {"blank station values fill nothing; own values stay",
         QJsonObject{{"city", "Тверь"}, {"stations", QJsonObject{{"city", "Москва"}, {"name", "  "}, {"country_code", 7}}}},
         QJsonObject{{"city", "Тверь"}},
         {"station_name", "country_code"}},
        {"no station keeps own values",
         QJsonObject{{"station_name", "Своя"}, {"stations", QJsonValue::Null}},
         QJsonObject{{"station_name", "Своя"}},
         {"stations"}},
    };
    // Every case also checks below that both embeds, "users" and "stations", are gone after
    // folding.
    for (const FoldCase& c : cases) {
        const QJsonObject folded = PostRepository::foldFeedRow(c.row);
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
            // The case name is streamed into the failure message so a failing case can be told
            // apart.
            EXPECT_EQ(folded.value(it.key()), it.value()) << c.name << ": " << it.key().toStdString();
        }
        for (const QString& key : c.absent) {
            // value() of a missing key is Undefined, not Null, so both count as absent.
            EXPECT_TRUE(folded.value(key).isNull() || folded.value(key).isUndefined())
                << c.name << ": " << key.toStdString();
        }
        // Checked for every case, including those whose embed was null.
        EXPECT_FALSE(folded.contains("users")) << c.name;
        EXPECT_FALSE(folded.contains("stations")) << c.name;
    }
}

// Feeds real rows through getFeedPosts: p1 has both embeds and p2 has none, so the fold is checked
// on the record level as well.
TEST_F(PostRepositoryTest, FeedRowsBecomeRecordsAndBadRowsFail) {
    QJsonArray rows{postRow("p1", {{"users", QJsonObject{{"display_name", "Олег"}, {"fuel_hero_badge", "expert"}}},
                                   {"stations", QJsonObject{{"name", "АЗС 1"}, {"country_code", "ru"}}}}),
                    postRow("p2")};
    // rows is captured by reference, so reassigning it below changes what the next read answers
    // without a new handler.
    backend.onTable("posts", [&rows](const RecordedRequest&) { return jsonReply(rows); });
    start();
    const QList<FuelPost> posts = waitFor(repository->getFeedPosts(std::nullopt));
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].userDisplayName, "Олег");
    EXPECT_EQ(posts[0].userFuelHeroBadge, "expert");
    EXPECT_EQ(posts[0].stationName, "АЗС 1");
    // The embedded "ru" comes out as "RU": folding upper-cases the station's country code.
    EXPECT_EQ(posts[0].countryCode, "RU");
    EXPECT_EQ(posts[1].id, "p2");

    // The capture must exist before the failing call, or the failure's log line would be missed.
    platform::log::LogCapture log;
    // A row with only an id lacks the fields the record reader requires, so the whole read fails
    // rather than skipping the row.
    rows = QJsonArray{QJsonObject{{"id", "broken"}}};
    EXPECT_THROW(waitFor(repository->getFeedPosts(std::nullopt)), FormatException);
    // The failure is logged under the method's name.
    EXPECT_TRUE(log.contains("getFeedPosts"));
}

// ---- writes ------------------------------------------------------------------------------

TEST_F(PostRepositoryTest, VoteUpsertsOneRowPerUserAndPost) {
    // A 201 with no body; the vote only needs the write to succeed.
    backend.onTable("votes", [](const RecordedRequest&) { return CannedResponse::empty(201); });
    start();
    platform::log::LogCapture log;
    waitFor(repository->vote("p1", "not_helpful"));
    const auto calls = tableCalls("votes");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].method, "POST");
    // on_conflict and the merge-duplicates Prefer make this an upsert, so voting again on the same
    // post replaces the user's earlier row.
    EXPECT_EQ(queryValue(calls[0], "on_conflict"), "user_id,post_id");
    EXPECT_TRUE(calls[0].header("Prefer").contains("resolution=merge-duplicates"));
    // The exact bytes fix both the key order (user_id, post_id, vote_type) and the compact form
    // with no spaces.
    EXPECT_EQ(calls[0].body, QByteArray(R"({"user_id":")" + kUser.toLatin1() +
                                        R"(","post_id":"p1","vote_type":"not_helpful"})"));
    EXPECT_TRUE(log.contains("Voted not_helpful on post p1"));
}

TEST_F(PostRepositoryTest, CommentsReadNewestHundredAndWriteTrimmed) {
    // One handler serves both calls, telling the read from the write by method.
    backend.onTable("comments", [](const RecordedRequest& request) {
        if (request.method == "GET") {
            // A null "users" embed, to check that comments are answered as raw objects without
            // folding.
            return jsonReply(QJsonArray{QJsonObject{{"id", "c1"}, {"content", "x"}, {"users", QJsonValue::Null}}});
        }
        return CannedResponse::empty(201);
    });
    start();
    // A post id with a space and an ampersand: it must travel encoded inside the filter, and
    // queryValue decodes it back to "eq.p 1&x" below.
    const auto comments = waitFor(repository->getPostComments("p 1&x"));
    ASSERT_EQ(comments.size(), 1);
    EXPECT_TRUE(comments[0].value("users").isNull());
    // Content comes first and the post id second; the surrounding spaces are trimmed before
    // sending (checked below).
    waitFor(repository->addPostComment("  привет  ", "p1"));

    const auto calls = tableCalls("comments");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(queryValue(calls[0], "select"),
              "id,post_id,user_id,content,created_at,users(display_name,fuel_hero_badge)");
    EXPECT_EQ(queryValue(calls[0], "post_id"), "eq.p 1&x");
    EXPECT_EQ(queryValue(calls[0], "order"), "created_at.desc.nullslast");
    EXPECT_EQ(queryValue(calls[0], "limit"), "100");
    // Exactly three keys in this order: the signed-in user's id is added by the repository.
    EXPECT_EQ(bodyKeys(calls[1]), (QStringList{"post_id", "user_id", "content"}));
    EXPECT_EQ(bodyObject(calls[1]).value("content").toString(), "привет");
}

// Signed out on purpose: deletion sends the id filter without requiring a session.
TEST_F(PostRepositoryTest, DeleteSendsTheIdFilterWithoutLookingAtTheSession) {
    backend.onTable("posts", [](const RecordedRequest&) { return CannedResponse::empty(204); });
    start(false);
    waitFor(repository->deletePost("p9"));
    const auto calls = tableCalls("posts");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].method, "DELETE");
    EXPECT_EQ(queryValue(calls[0], "id"), "eq.p9");
}

TEST_F(PostRepositoryTest, ReportSendsAllFourParametersAndReadsTheErrorMember) {
    // Captured by reference so each later assignment changes the procedure's next reply.
    QJsonValue reply = QJsonObject{{"ok", true}, {"error", QJsonValue::Null}};
    backend.onRpc("bot_report_post", [&reply](const RecordedRequest&) { return jsonReply(reply); });
    start();
    // A nullopt details argument is sent as an explicit null, not dropped (checked below).
    waitFor(repository->reportPost("p1", "spam", std::nullopt));
    auto calls = backend.rpcCalls("bot_report_post");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(bodyKeys(calls[0]), (QStringList{"p_reporter_id", "p_post_id", "p_reason", "p_details"}));
    EXPECT_TRUE(bodyObject(calls[0]).value("p_details").isNull());

    // A string "error" member turns the reply into a failure whose text is that member.
    reply = QJsonObject{{"error", "already_reported"}};
    try {
        waitFor(repository->reportPost("p1", "spam", QStringLiteral("d")));
        // ADD_FAILURE is not fatal, so the last call below still runs if this one wrongly
        // succeeds.
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.toString(), "Exception: already_reported");
    }
    // A default QJsonValue is Undefined; this reply must not be taken for an error.
    reply = QJsonValue();  // an empty reply counts as success
    waitFor(repository->reportPost("p1", "spam", std::nullopt));
}

TEST_F(PostRepositoryTest, SignedOutWritesFailBeforeAnyRequest) {
    start(false);
    platform::log::LogCapture log;
    const auto failure = [](auto task) {
        try {
            waitFor(std::move(task));
        } catch (const Exception& e) {
            return e.message();
        }
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(failure(repository->vote("p", "helpful")), "No authenticated user");
    EXPECT_EQ(failure(repository->addPostComment("hello", "p")), "No authenticated user");
    EXPECT_EQ(failure(repository->reportPost("p", "spam", std::nullopt)), "No authenticated user");
    EXPECT_EQ(failure(repository->createPost(NewPost{})), "No authenticated user");
    // No request reached the server at all, on any path: the session check comes before any
    // request is sent.
    EXPECT_TRUE(backend.server.requests().isEmpty());
    // Of these four writes, only createPost's failure is checked for a log line.
    EXPECT_TRUE(log.contains("createPost failed"));
}

// A repository with a null client fails every call with an Exception instead of dereferencing the
// client.
TEST_F(PostRepositoryTest, WithoutAClientEveryCallFails) {
    PostRepository orphan(nullptr);
    EXPECT_THROW(waitFor(orphan.getFeedPosts(std::nullopt)), Exception);
    // subscribeToNewPosts returns no task, so it fails at the call itself.
    EXPECT_THROW(orphan.subscribeToNewPosts({}), Exception);
    EXPECT_THROW(waitFor(orphan.confirmStationStatus("s1")), Exception);
}

// ---- publishing and confirmation ---------------------------------------------------------

TEST_F(PostRepositoryTest, CreatePostSendsKeysInTheirFixedOrderAndReadsTheRow) {
    // Echoes the sent description back in the created row, so the reply reflects what was posted.
    backend.onTable("posts", [](const RecordedRequest& request) {
        QJsonObject row = postRow("new-1");
        row.insert("description", bodyObject(request).value("description"));
        // A 201 with the row as a single object, matching the object Accept header checked below.
        return jsonReply(row, 201);
    });
    start();
    // Fields left unset go out as null, an empty photo list and tanker_arrived false, as the exact
    // body below shows.
    NewPost post;
    post.stationId = QStringLiteral("s1");
    post.latitude = 55.5;
    post.longitude = 37.25;
    post.fuelType = QStringLiteral("diesel");
    post.fuelStatus = QStringLiteral("queue");
    post.waitTimeMinutes = 15;
    const FuelPost created = waitFor(repository->createPost(post));
    EXPECT_EQ(created.id, "new-1");

    // Setting the limit adds fuel_limit_liters after all other keys; an unset limit sends no such
    // key.
    post.fuelLimitLiters = 20;
    post.description = QStringLiteral("очередь");
    waitFor(repository->createPost(post));

    const auto calls = tableCalls("posts");
    ASSERT_EQ(calls.size(), 2);
    // The thirteen keys every post is sent with, in their fixed order.
    const QStringList keys{"user_id",   "station_id", "station_name", "country_code",      "city",
                           "latitude",  "longitude",  "fuel_type",    "fuel_status",       "wait_time_minutes",
                           "description", "photo_urls", "tanker_arrived"};
    EXPECT_EQ(bodyKeys(calls[0]), keys);
    EXPECT_EQ(bodyKeys(calls[1]), keys + QStringList{"fuel_limit_liters"});
    // 55.5 and 37.25 are exact binary fractions, so their printed form is predictable byte for
    // byte.
    EXPECT_EQ(calls[0].body, QByteArray(R"({"user_id":")" + kUser.toLatin1() +
                                        R"(","station_id":"s1","station_name":null,"country_code":null,"city":null,)"
                                        R"("latitude":55.5,"longitude":37.25,"fuel_type":"diesel","fuel_status":"queue",)"
                                        R"("wait_time_minutes":15,"description":null,"photo_urls":[],"tanker_arrived":false})"));
    // select=* with return=representation and the single-object Accept header make the insert
    // answer the created row as one object.
    EXPECT_EQ(queryValue(calls[0], "select"), "*");
    EXPECT_TRUE(calls[0].header("Prefer").contains("return=representation"));
    EXPECT_EQ(calls[0].header("Accept"), "application/vnd.pgrst.object+json");
    EXPECT_EQ(bodyObject(calls[1]).value("fuel_limit_liters").toInt(), 20);
}

TEST_F(PostRepositoryTest, ConfirmationAnswersTheObjectAndRefusesOtherReplies) {
    // Captured by reference so the loop below can swap in bad replies.
    QJsonValue reply = QJsonObject{{"station_id", "s1"}, {"confirmation_count", 3}};
    backend.onRpc("confirm_station_status", [&reply](const RecordedRequest&) { return jsonReply(reply); });
    start();
    const QJsonObject answer = waitFor(repository->confirmStationStatus("s1"));
    EXPECT_EQ(answer.value("confirmation_count").toInt(), 3);
    // The answer is the reply object as it came, with no keys added to it.
    EXPECT_FALSE(answer.contains("status_confidence"));
    const auto calls = backend.rpcCalls("confirm_station_status");
    ASSERT_EQ(calls.size(), 1);
    // The station id is the only parameter.
    EXPECT_EQ(calls[0].body, R"({"p_station_id":"s1"})");

    platform::log::LogCapture log;
    // An Undefined reply, an array and a number are each refused, as anything other than an object
    // would be.
    for (const QJsonValue& bad : {QJsonValue(), QJsonValue(QJsonArray{1}), QJsonValue(3)}) {
        reply = bad;
        EXPECT_THROW(waitFor(repository->confirmStationStatus("s1")), FormatException);
    }
    // onRpc replaces the earlier handler for the same path.
    backend.onRpc("confirm_station_status", [](const RecordedRequest&) { return backendError("station_not_found"); });
    // A backend error reply surfaces as PostgrestException, not as a format failure.
    EXPECT_THROW(waitFor(repository->confirmStationStatus("s1")), PostgrestException);
    EXPECT_TRUE(log.contains("confirmStationStatus failed"));
}

}  // namespace
}  // namespace korvanta
