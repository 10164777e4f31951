// The notification repository and the moderation page's backend access against recorded
// replies: exact tables, selects, filters, orders, limits and bodies, and their failure rules.
#include "features/admin/data/moderation_backend.h"
#include "platform/async/wait_for.h"
#include "platform/log/log_capture.h"
#include "shared/repositories/notification_repository.h"
#include "tests/platform/supabase/supabase_test_support.h"


#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using platform::supabase::QueryItems;
using namespace platform::supabase::testing;

using CommunityRequestsTest = StartedClientTest;

// Signed out, the list throws "No authenticated user", the count answers 0, and marking returns
// quietly. None of the three sends a request.
TEST_F(CommunityRequestsTest, NotificationsSignedOut) {
    NotificationRepository repository(client.get());
    try {
        waitFor(repository.getNotifications());
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "No authenticated user");
    }
    EXPECT_EQ(waitFor(repository.getUnreadCount()), 0);
    waitFor(repository.markAllAsRead());
    EXPECT_TRUE(server.requests().isEmpty());
}

// signInDriver signs in as "user-1", the id seen in every filter below. The canned replies are
// consumed in the order they were enqueued, one per call. The list asks for the first page: offset
// 0, limit 50.
TEST_F(CommunityRequestsTest, NotificationRequests) {
    signInDriver();
    NotificationRepository repository(client.get());
    server.enqueue(CannedResponse::json(200, R"([{"id":"n1","type":"system"},{"id":"n2"}])"));
    EXPECT_EQ(waitFor(repository.getNotifications()).size(), 2);
    CannedResponse counted = CannedResponse::empty(200);
    counted.headers.append(std::pair<QByteArray, QByteArray>("Content-Range", "*/7"));
    server.enqueue(counted);
    EXPECT_EQ(waitFor(repository.getUnreadCount()), 7);
    server.enqueue(CannedResponse::empty(204));
    waitFor(repository.markAllAsRead());
    const auto requests = server.takeRequests();
    // ASSERT stops the test before indexing if fewer than three requests were recorded.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].path(), "/rest/v1/notifications");
    EXPECT_EQ(queryOf(requests[0]), (QueryItems{{"select", "*"}, {"user_id", "eq.user-1"},
                                          {"order", "created_at.desc.nullslast"}, {"offset", "0"}, {"limit", "50"}}));
    EXPECT_EQ(requests[1].method, "HEAD");
    EXPECT_EQ(queryOf(requests[1]), (QueryItems{{"select", "id"}, {"user_id", "eq.user-1"}, {"is_read", "eq.false"}}));
    EXPECT_TRUE(requests[1].header("Prefer").contains("count=exact"));
    EXPECT_EQ(requests[2].method, "PATCH");
    EXPECT_EQ(queryOf(requests[2]), (QueryItems{{"user_id", "eq.user-1"}, {"is_read", "eq.false"}}));
    EXPECT_EQ(requests[2].body, R"({"is_read":true})");

    // Failures: the list and marking rethrow (logged); the count is 0 with a warning.
    platform::log::LogCapture log;
    server.enqueue(CannedResponse::json(500, R"({"message":"boom","code":"XX000"})"));
    EXPECT_ANY_THROW(waitFor(repository.getNotifications()));
    server.enqueue(CannedResponse::json(500, R"({"message":"boom","code":"XX000"})"));
    EXPECT_EQ(waitFor(repository.getUnreadCount()), 0);
    EXPECT_TRUE(log.contains("Get unread count error: "));
    server.enqueue(CannedResponse::json(500, R"({"message":"boom","code":"XX000"})"));
    EXPECT_ANY_THROW(waitFor(repository.markAllAsRead()));
    // Drains the three failed requests so they are not left recorded; their contents are not
    // checked.
    server.takeRequests();
}

// loadReports sends three reads in a fixed order: chat reports, post reports, station reports.
// Each reply lands in the list for its position, so the one-row reply fills chatReports, the
// two-row reply fills postReports, and the empty one leaves stationReports empty.
TEST_F(CommunityRequestsTest, ModerationReadsThreeListsInOrder) {
    signInDriver();
    ModerationBackend backend(client.get());
    server.enqueue(CannedResponse::json(200, R"([{"id":"c1"}])"));
    server.enqueue(CannedResponse::json(200, R"([{"id":"p1"},{"id":"p2"}])"));
    server.enqueue(CannedResponse::json(200, R"([])"));
    const ModerationReports reports = waitFor(backend.loadReports());
    EXPECT_EQ(reports.chatReports.size(), 1);
    EXPECT_EQ(reports.postReports.size(), 2);
    EXPECT_TRUE(reports.stationReports.isEmpty());
    const auto requests = server.takeRequests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].path(), "/rest/v1/chat_reports");
    EXPECT_EQ(queryOf(requests[0]),
              (QueryItems{{"select", "*,chat_messages!inner(content,user_id,room_id,users!inner(display_name)),"
                                "reporter:users!chat_reports_reporter_id_fkey(display_name)"},
                     {"status", "eq.pending"}, {"order", "created_at.desc.nullslast"}, {"limit", "50"}}));
    EXPECT_EQ(requests[1].path(), "/rest/v1/reports");
    EXPECT_EQ(queryOf(requests[1]),
              (QueryItems{{"select", "*,reported_post:posts!reports_reported_post_id_fkey(id,description,user_id,fuel_status,"
                                "station_name),reporter:users!reports_reporter_id_fkey(display_name)"},
                     {"status", "eq.pending"}, {"reported_post_id", "not.is.null"},
                     {"order", "created_at.desc.nullslast"}, {"limit", "50"}}));
    // Only the third request's third query item is checked, the filter after select and status
    // that keeps reports naming a station.
    EXPECT_EQ(queryOf(requests[2]).value(2), (std::pair<QString, QString>{"reported_station_id", "not.is.null"}));
}

// Each case enqueues one 204 per expected request and compares each request's method, path and
// body in order. The ban RPC appears only in the case with status "resolved" plus both an author
// and a room. reviewed_by and p_banned_by carry the signed-in user's id, while the post report
// body holds the status alone.
TEST_F(CommunityRequestsTest, ModerationResolutions) {
    signInDriver();
    ModerationBackend backend(client.get());
    struct Case {
        const char* name;
        std::function<Task<void>()> call;
        QList<QByteArray> targets;  // method and path of each request
        QList<QByteArray> bodies;
    };
    const QList<Case> cases{
        {"chat ban", [&] { return backend.resolveChatReport("r1", "resolved", QStringLiteral("u9"), QStringLiteral("room7")); },
         {"PATCH /rest/v1/chat_reports", "POST /rest/v1/rpc/bot_ban_user"},
         {R"({"status":"resolved","reviewed_by":"user-1"})",
          R"({"p_user_id":"u9","p_room_id":"room7","p_banned_by":"user-1","p_reason":"moderation_action","p_duration":"7d"})"}},
        {"chat hide, no ban", [&] { return backend.resolveChatReport("r1", "resolved", std::nullopt, std::nullopt); },
         {"PATCH /rest/v1/chat_reports"}, {R"({"status":"resolved","reviewed_by":"user-1"})"}},
        {"chat dismiss with an author: no ban", [&] { return backend.resolveChatReport("r1", "dismissed", QStringLiteral("u9"), std::nullopt); },
         {"PATCH /rest/v1/chat_reports"}, {R"({"status":"dismissed","reviewed_by":"user-1"})"}},
        {"station or post", [&] { return backend.resolvePostReport("r2", "dismissed"); },
         {"PATCH /rest/v1/reports"}, {R"({"status":"dismissed"})"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.targets.size(); ++i) server.enqueue(CannedResponse::empty(204));
        waitFor(c.call());
        const auto requests = server.takeRequests();
        ASSERT_EQ(requests.size(), c.targets.size());
        for (int i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].method + ' ' + requests[i].path(), c.targets[i]);
            EXPECT_EQ(requests[i].body, c.bodies[i]);
        }
        // Every resolution's first request is filtered by the report id as its first query item.
        EXPECT_EQ(queryOf(requests[0]).value(0).first, "id");
    }
    // A failed update attempts no ban.
    server.enqueue(CannedResponse::json(403, R"({"message":"permission denied","code":"42501"})"));
    EXPECT_ANY_THROW(waitFor(backend.resolveChatReport("r1", "resolved", QStringLiteral("u9"), QStringLiteral("room7"))));
    // Only the PATCH was recorded: its 403 makes the call throw before the ban RPC is sent.
    EXPECT_EQ(server.takeRequests().size(), 1);
}

}  // namespace
}  // namespace korvanta
