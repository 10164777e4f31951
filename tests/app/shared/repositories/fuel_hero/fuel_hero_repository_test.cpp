// FuelHeroRepository against recorded backend replies: the dashboard's numbers and progress
// targets, the proof row's keys and order, the history, materials and leaderboard requests with
// their neutral answers, and the readers' defaults.
#include "shared/repositories/fuel_hero_repository.h"

#include "platform/async/wait_for.h"
#include "tests/platform/supabase/supabase_test_support.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using platform::supabase::QueryItems;
using namespace platform::supabase::testing;

class FuelHeroRepositoryTest : public RepositoryTest<FuelHeroRepository> {
protected:
    std::unique_ptr<FuelHeroRepository> makeRepository(platform::supabase::SupabaseClient* backend) override {
        return std::make_unique<FuelHeroRepository>(backend, QStringLiteral("https://korvanta.app"));
    }
};

// The targets step through 10, 25, 50, 100 and 200, and anything past 200 keeps 200. Progress is
// points divided by the target, clamped to 0..1. For example, 10 points gives 10/25 = 0.4, 25
// gives 25/50 = 0.5 (not measured from the previous target), 250 gives 1.0, and -3 gives 0.0.
TEST(FuelHeroDashboardTest, ProgressAndTargets) {
    struct Case {
        qint64 points;
        qint64 target;
        double progress;
    };
    for (const Case& c : {Case{0, 10, 0.0}, Case{5, 10, 0.5}, Case{10, 25, 0.4}, Case{24, 25, 0.96}, Case{25, 50, 0.5},
                          Case{99, 100, 0.99}, Case{150, 200, 0.75}, Case{250, 200, 1.0}, Case{-3, 10, 0.0}}) {
        // The other two fields are zero; progress depends on the points alone.
        const FuelHeroDashboard dashboard{c.points, 0, 0};
        EXPECT_EQ(FuelHeroDashboard::nextTarget(c.points), c.target) << c.points;
        EXPECT_DOUBLE_EQ(dashboard.progress(), c.progress) << c.points;
    }
}

// Missing fields take defaults: status "pending", points 0, display name "User", and empty text
// for materials. A fractional 7.9 is truncated to 7, a number as a name becomes its text "42", and
// null points become 0. A non-numeric points value throws FormatException instead of defaulting.
TEST(FuelHeroRecordsTest, ReadersTakeDefaultsAndTextForms) {
    EXPECT_EQ(FuelHeroProof::fromJson({}), (FuelHeroProof{QString(), "pending", 0}));
    EXPECT_EQ(FuelHeroProof::fromJson({{"proof_type", "x"}, {"status", "approved"}, {"points_awarded", 7.9}}),
              (FuelHeroProof{"x", "approved", 7}));
    EXPECT_EQ(FuelHeroLeaderboardEntry::fromJson({{"hero_points", 12}}), (FuelHeroLeaderboardEntry{"User", 12}));
    EXPECT_EQ(FuelHeroLeaderboardEntry::fromJson({{"display_name", 42}, {"hero_points", QJsonValue::Null}}),
              (FuelHeroLeaderboardEntry{"42", 0}));
    EXPECT_EQ(FuelHeroMaterial::fromJson({{"title", "T"}}), (FuelHeroMaterial{QString(), "T", QString(), QString()}));
    EXPECT_THROW(FuelHeroProof::fromJson({{"points_awarded", "many"}}), FormatException);
}

// Signed out, or with no client at all, the dashboard fails with "User not authenticated" before
// any request is sent.
TEST_F(FuelHeroRepositoryTest, DashboardNeedsAUserAndReadsThePoints) {
    try {
        waitFor(repository->getDashboard());
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "User not authenticated");
    }
    // Without a client the missing user is still the reason.
    FuelHeroRepository detached(nullptr, QStringLiteral("https://korvanta.app"));
    // The inner catch checks the message, then rethrows so EXPECT_THROW still sees the exception.
    EXPECT_THROW(
        {
            try {
                waitFor(detached.getDashboard());
            } catch (const Exception& e) {
                EXPECT_EQ(e.message(), "User not authenticated");
                throw;
            }
        },
        Exception);
    EXPECT_TRUE(server.requests().isEmpty());

    signInDriver();
    struct Case {
        QJsonObject row;
        FuelHeroDashboard expected;
    };
    // The fields are points, weekly streak and weekly reports. hero_points is used first; a null
    // hero_points falls back to fuel_hero_points (40). Missing numbers are 0, and 12.9 truncates
    // to 12.
    const QList<Case> cases{
        {{{"id", "user-1"}, {"hero_points", 7}, {"fuel_hero_points", 40}, {"weekly_streak", 2}, {"weekly_reports_count", 4}},
         {7, 2, 4}},
        {{{"id", "user-1"}, {"hero_points", QJsonValue::Null}, {"fuel_hero_points", 40}}, {40, 0, 0}},
        {{{"id", "user-1"}}, {0, 0, 0}},
        {{{"id", "user-1"}, {"hero_points", 12.9}}, {12, 0, 0}},
    };
    for (const Case& c : cases) {
        server.enqueue(CannedResponse::json(200, compact(c.row)));
        EXPECT_EQ(waitFor(repository->getDashboard()), c.expected);
        const auto requests = server.takeRequests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].path(), "/rest/v1/users");
        EXPECT_EQ(queryOf(requests[0]), (QueryItems{{"select", "*"}, {"id", "eq.user-1"}}));
    }
    // No row: all zero.
    server.enqueue(CannedResponse::json(200, "[]"));
    EXPECT_EQ(waitFor(repository->getDashboard()), FuelHeroDashboard{});
    // A backend failure reaches the caller.
    server.enqueue(CannedResponse::json(500, R"({"message":"boom","code":"XX000"})"));
    EXPECT_THROW(waitFor(repository->getDashboard()), Exception);
}

// Signed out, the submission throws without a request. Signed in, the body keeps its key order:
// user_id, proof_type, file_url, external_url, note, status. An absent note is sent as an explicit
// null, and the status is "pending".
TEST_F(FuelHeroRepositoryTest, ProofIsInsertedPendingWithItsKeysInOrder) {
    EXPECT_THROW(waitFor(repository->submitProof("video_short", std::nullopt, std::nullopt, std::nullopt)), Exception);
    EXPECT_TRUE(server.requests().isEmpty());
    signInDriver();
    server.enqueue(CannedResponse::empty(201));
    waitFor(repository->submitProof("public_post_large", QStringLiteral("https://t.me/p/1"), QStringLiteral("https://t.me/p/1"),
                                    std::nullopt));
    const auto requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path(), "/rest/v1/fuel_hero_proofs");
    EXPECT_EQ(requests[0].body, QByteArray(R"({"user_id":"user-1","proof_type":"public_post_large","file_url":"https://t.me/p/1",)"
                                           R"("external_url":"https://t.me/p/1","note":null,"status":"pending"})"));
}

// Signed out, the history is empty without a request. Otherwise it asks for the user's latest 30
// rows, newest first, and parses each row with the reader defaults.
TEST_F(FuelHeroRepositoryTest, HistoryIsTheLatestThirtyNewestFirstAndEmptyOnFailure) {
    EXPECT_TRUE(waitFor(repository->getProofHistory()).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty()) << "signed out: no request";
    signInDriver();
    server.enqueue(CannedResponse::json(
        200, compact(QJsonArray{QJsonObject{{"proof_type", "video_short"}, {"status", "approved"}, {"points_awarded", 5}},
                             QJsonObject{{"proof_type", "odd"}}})));
    EXPECT_EQ(waitFor(repository->getProofHistory()),
              (QList<FuelHeroProof>{{"video_short", "approved", 5}, {"odd", "pending", 0}}));
    const auto requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(queryOf(requests[0]), (QueryItems{{"select", "id,proof_type,file_url,external_url,status,points_awarded,created_at"},
                                           {"user_id", "eq.user-1"},
                                           {"order", "created_at.desc.nullslast"},
                                           {"limit", "30"}}));
    // One unreadable row empties the whole result rather than dropping just that row; a dropped
    // connection likewise gives an empty list instead of an error.
    server.enqueue(CannedResponse::json(200, R"([{"points_awarded":"lots"}])"));
    EXPECT_TRUE(waitFor(repository->getProofHistory()).isEmpty());
    server.enqueue(CannedResponse::drop());
    EXPECT_TRUE(waitFor(repository->getProofHistory()).isEmpty());
}

// The locale is cut to its language before the query: "en-US" becomes "en" and "de_DE" becomes
// "de". An empty answer or any failure gives the built-in pack: a Russian title for "ru" and the
// English title for the other two cases shown. The pack's link is the site base plus
// "/fuel-hero?lang=" and the language.
TEST_F(FuelHeroRepositoryTest, MaterialsByLanguageWithTheBuiltInFallback) {
    struct Case {
        QString locale;
        QString language;
        CannedResponse reply;
        QString title;  // of the first answer
        QString link;
    };
    const QList<Case> cases{
        {"ru", "ru",
         CannedResponse::json(200, compact(QJsonArray{QJsonObject{{"material_type", "poster_a4"}, {"title", "Плакат"},
                                                               {"file_url", "https://x/p.png"}}})),
         "Плакат", "https://x/p.png"},
        {"ru", "ru", CannedResponse::json(200, "[]"), "Пакет постов для соцсетей", "https://korvanta.app/fuel-hero?lang=ru"},
        {"en-US", "en", CannedResponse::json(500, R"({"message":"down"})"), "Social Post Pack",
         "https://korvanta.app/fuel-hero?lang=en"},
        {"de_DE", "de", CannedResponse::json(502, R"({"message":"bad gateway"})"), "Social Post Pack", "https://korvanta.app/fuel-hero?lang=de"},
    };
    for (const Case& c : cases) {
        server.enqueue(c.reply);
        const QList<FuelHeroMaterial> materials = waitFor(repository->getMaterials(c.locale));
        ASSERT_FALSE(materials.isEmpty()) << c.locale.toStdString();
        EXPECT_EQ(materials.first().title, c.title) << c.locale.toStdString();
        EXPECT_EQ(materials.first().fileUrl, c.link) << c.locale.toStdString();
        const auto requests = server.takeRequests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(queryOf(requests[0]), (QueryItems{{"select", "id,material_type,title,description,file_url"},
                                               {"lang_code", "eq." + c.language},
                                               {"is_active", "eq.true"},
                                               {"order", "created_at.desc.nullslast"}}));
    }
    EXPECT_EQ(FuelHeroRepository::languageOf(""), "");
    // Without a client: the built-in pack at once.
    FuelHeroRepository detached(nullptr, QStringLiteral("https://site"));
    EXPECT_EQ(waitFor(detached.getMaterials("ru")).first().materialType, "social_post");
}

// Rows keep the backend's order, and a missing name reads as "User". The query takes the ten
// highest non-null point totals. A 401 gives an empty list instead of an exception.
TEST_F(FuelHeroRepositoryTest, LeaderboardTopTenInTheBackendsOrder) {
    server.enqueue(CannedResponse::json(
        200, compact(QJsonArray{QJsonObject{{"display_name", "Анна"}, {"hero_points", 120}}, QJsonObject{{"hero_points", 80}}})));
    EXPECT_EQ(waitFor(repository->getPublicLeaderboard()),
              (QList<FuelHeroLeaderboardEntry>{{"Анна", 120}, {"User", 80}}));
    const auto requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(queryOf(requests[0]), (QueryItems{{"select", "id,display_name,fuel_hero_badge,hero_points"},
                                           {"hero_points", "not.is.null"},
                                           {"order", "hero_points.desc.nullslast"},
                                           {"limit", "10"}}));
    server.enqueue(CannedResponse::json(401, R"({"message":"no"})"));
    EXPECT_TRUE(waitFor(repository->getPublicLeaderboard()).isEmpty());
}

}  // namespace
}  // namespace korvanta
