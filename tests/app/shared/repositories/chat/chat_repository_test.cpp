// ChatRepository against recorded backend replies: exact procedure names and parameter order
// (explicit nulls included), the reading of replies, the fallback reads and when they apply,
// the signed-out refusals, and the live room channel (join filter, delivery, dropped rows).
#include "shared/repositories/chat_repository.h"

#include "platform/async/wait_for.h"
#include "platform/log/log_capture.h"
#include "tests/platform/supabase/supabase_test_support.h"

#include <QJsonArray>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using platform::supabase::QueryItems;
using namespace platform::supabase::testing;

// A well-formed room id. The tests append "x" to it to get an id the repository refuses.
const QString kRoom = QStringLiteral("6f1c2a9e-0b4d-4c1e-9a63-2f5d8e7b1c40");

// A minimal room row the repository can read. It includes created_at, because a row without it
// fails.
QJsonObject roomRow(const QString& id, const QString& type = QStringLiteral("country")) {
    return {{"id", id}, {"name", "Russia"}, {"room_type", type}, {"country_code", "RU"},
            {"members_count", 3}, {"created_at", "2025-01-02T10:00:00Z"}};
}

// A message row in kRoom from "u-2", without the joined users object.
QJsonObject messageRow(const QString& id, const QString& content = QStringLiteral("hi")) {
    return {{"id", id}, {"room_id", kRoom}, {"user_id", "u-2"}, {"content", content},
            {"created_at", "2025-01-02T10:00:00Z"}};
}

// An error reply body with a code, a message, and null details and hint. The status is chosen per
// case.
CannedResponse postgrestError(int status, const QString& code, const QString& message) {
    return CannedResponse::json(
        status, compact(QJsonObject{{"code", code}, {"message", message}, {"details", QJsonValue::Null},
                                 {"hint", QJsonValue::Null}}));
}

class ChatRepositoryTest : public RepositoryTest<ChatRepository> {
protected:
    // The body of the only request sent, as text (keys in the order sent).
    QByteArray onlyBody(const QByteArray& path) {
        // Takes the recorded requests, so later checks start from none. EXPECT rather than ASSERT
        // is used, so an empty body is returned when nothing was sent.
        const auto requests = server.takeRequests();
        EXPECT_EQ(requests.size(), 1);
        if (requests.isEmpty()) return {};
        EXPECT_EQ(requests[0].path(), path);
        return requests[0].body;
    }
};

// unread_count 2.7 is read as 2. The preview "  hello  " is trimmed to "hello". A preview of
// spaces becomes an empty string, not none. A missing preview becomes none, and a missing count
// becomes 0. The procedure is called with the body "{}".
TEST_F(ChatRepositoryTest, RoomsAreReadWithPreviewsAndUnreadCounts) {
    QJsonObject withCounts = roomRow("a");
    withCounts.insert("unread_count", 2.7);
    withCounts.insert("last_message_preview", "  hello  ");
    QJsonObject blank = roomRow("b");
    blank.insert("last_message_preview", "   ");
    const QJsonObject bare = roomRow("c", "global");
    server.enqueue(CannedResponse::json(200, compact(QJsonArray{withCounts, blank, bare})));

    const auto items = waitFor(repository->getChatRooms());
    EXPECT_EQ(onlyBody("/rest/v1/rpc/bot_get_chat_rooms_meta"), "{}");
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].room.id, "a");
    EXPECT_EQ(items[0].unreadCount, 2);
    EXPECT_EQ(items[0].lastMessagePreview, std::optional<QString>("hello"));
    EXPECT_EQ(items[1].lastMessagePreview, std::optional<QString>(""));
    EXPECT_EQ(items[2].lastMessagePreview, std::nullopt);
    EXPECT_EQ(items[2].unreadCount, 0);
    EXPECT_EQ(items[2].room.roomType, "global");
}

// Only three replies switch to reading the chat_rooms table: "permission denied" in any letter
// case, code 42501, or PGRST202 naming the procedure. Every other failure throws and is logged.
// That includes malformed replies such as a non-list or a row without created_at.
TEST_F(ChatRepositoryTest, RoomsFallBackToTheTableOnlyForRefusalsAndAMissingProcedure) {
    struct Case {
        const char* name;
        CannedResponse failure;
        bool fallsBack;
    };
    const QList<Case> cases{
        {"permission denied, any case", postgrestError(403, "XX000", "PERMISSION DENIED for function"), true},
        {"code 42501", postgrestError(401, "42501", "not allowed"), true},
        {"procedure named", postgrestError(404, "PGRST202", "Could not find the function public.bot_get_chat_rooms_meta"), true},
        {"server error", postgrestError(500, "XX000", "boom"), false},
        {"network failure", CannedResponse::drop(), false},
        {"reply not a list", CannedResponse::json(200, R"({"id":"a"})"), false},
        {"row without created_at", CannedResponse::json(200, R"([{"id":"a","name":"n","room_type":"global"}])"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture per case, so each log check sees only that case's messages.
        platform::log::LogCapture log;
        server.enqueue(c.failure);
        if (c.fallsBack) {
            server.enqueue(CannedResponse::json(200, compact(QJsonArray{roomRow("t1"), roomRow("t2")})));
            const auto items = waitFor(repository->getChatRooms());
            ASSERT_EQ(items.size(), 2);
            EXPECT_EQ(items[1].room.id, "t2");
            // Rows read from the table carry no counts or previews, so each one gets unread 0 and
            // no preview.
            EXPECT_EQ(items[1].unreadCount, 0);
            EXPECT_EQ(items[1].lastMessagePreview, std::nullopt);
            const auto requests = server.takeRequests();
            ASSERT_EQ(requests.size(), 2);
            EXPECT_EQ(requests[1].path(), "/rest/v1/chat_rooms");
            // The table read selects all columns, newest last_message_at first, with null times
            // last.
            EXPECT_EQ(queryOf(requests[1]), (QueryItems{
                                                {"select", "*"}, {"order", "last_message_at.desc.nullslast"}}));
            // A successful fallback is not logged as a failure.
            EXPECT_FALSE(log.contains(QStringLiteral("getChatRooms failed")));
        } else {
            EXPECT_ANY_THROW(waitFor(repository->getChatRooms()));
            // (the network stack may send a dropped request twice; the table is never read)
            for (const auto& request : server.takeRequests()) {
                EXPECT_EQ(request.path(), "/rest/v1/rpc/bot_get_chat_rooms_meta");
            }
            EXPECT_TRUE(log.contains(QStringLiteral("getChatRooms failed")));
        }
    }
}

// The id is kept untrimmed (" d1 "), while the name is trimmed. A blank or absent name becomes
// "Chat". An empty or absent id fails with "Direct room id is missing" and is logged.
TEST_F(ChatRepositoryTest, DirectRoomReply) {
    struct Case {
        QByteArray reply;
        std::optional<DirectRoomOpenResult> expected;  // none: "Direct room id is missing"
    };
    const QList<Case> cases{
        {R"({"id":" d1 ","name":"  Ivan  "})", DirectRoomOpenResult{" d1 ", "Ivan"}},
        {R"({"id":"d2","name":"   "})", DirectRoomOpenResult{"d2", "Chat"}},
        {R"({"id":"d3"})", DirectRoomOpenResult{"d3", "Chat"}},
        {R"({"id":"","name":"Ivan"})", std::nullopt},
        {R"({"name":"Ivan"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        server.enqueue(CannedResponse::json(200, c.reply));
        if (c.expected) {
            EXPECT_EQ(waitFor(repository->openDirectRoom("other-1")), *c.expected);
        } else {
            platform::log::LogCapture log;
            try {
                waitFor(repository->openDirectRoom("other-1"));
                ADD_FAILURE() << "no failure";
            } catch (const Exception& e) {
                EXPECT_EQ(e.toString(), "Exception: Direct room id is missing");
            }
            EXPECT_TRUE(log.contains(QStringLiteral("openDirectRoom failed")));
        }
        // Every case, success or failure, sends exactly one request with the other user's id.
        EXPECT_EQ(onlyBody("/rest/v1/rpc/bot_open_direct_room"), R"({"p_other_user_id":"other-1"})");
    }
    // A refusal reaches the caller with the backend's code in its text.
    server.enqueue(postgrestError(400, "P0001", "invalid_target_user"));
    try {
        waitFor(repository->openDirectRoom("me"));
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.toString().contains("invalid_target_user"));
    }
    // The refusal's request is taken and not checked.
    server.takeRequests();
}

// The table read is used only when the message says the function is missing or contains
// auth_required. "could not find the function" and "does not exist" both count, matching the
// procedure name in any case. Naming the procedure with another failure, or "could not find"
// without it, throws after one request.
TEST_F(ChatRepositoryTest, MessagesFallBackOnlyWhenTheProcedureIsMissingOrWantsASession) {
    struct Case {
        const char* name;
        QString message;
        bool fallsBack;
    };
    const QList<Case> cases{
        {"missing, could not find", "Could not find the function public.bot_get_room_messages", true},
        {"missing, does not exist", "function BOT_GET_ROOM_MESSAGES(text) does not exist", true},
        {"auth_required alone", "auth_required", true},
        {"procedure named, other failure", "bot_get_room_messages: timeout", false},
        {"unrelated", "could not find anything", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::log::LogCapture log;
        server.enqueue(postgrestError(400, "P0001", c.message));
        if (!c.fallsBack) {
            EXPECT_ANY_THROW(waitFor(repository->getMessages(kRoom)));
            EXPECT_EQ(server.takeRequests().size(), 1);
            EXPECT_TRUE(log.contains(QStringLiteral("getMessages failed")));
            continue;
        }
        // The joined users object gives the display name, role and verification. A missing
        // avatar_url stays none, and a row without users has no display name.
        QJsonObject joined = messageRow("m1");
        joined.insert("users", QJsonObject{{"display_name", "Anna"}, {"role", "business"}, {"is_verified", true}});
        server.enqueue(CannedResponse::json(200, compact(QJsonArray{joined, messageRow("m0")})));
        const auto messages = waitFor(repository->getMessages(kRoom));
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(messages[0].userDisplayName, std::optional<QString>("Anna"));
        EXPECT_EQ(messages[0].userRole, std::optional<QString>("business"));
        EXPECT_TRUE(messages[0].userIsVerified);
        EXPECT_EQ(messages[0].userAvatarUrl, std::nullopt);
        EXPECT_EQ(messages[1].userDisplayName, std::nullopt);
        const auto requests = server.takeRequests();
        ASSERT_EQ(requests.size(), 2);
        // The procedure gets room, limit 100 and offset 0 in that order. The table read then uses
        // the same offset and limit, newest first.
        EXPECT_EQ(requests[0].body, R"({"p_room_id":")" + kRoom.toUtf8() + R"(","p_limit":100,"p_offset":0})");
        EXPECT_EQ(requests[1].path(), "/rest/v1/chat_messages");
        EXPECT_EQ(queryOf(requests[1]),
                  (QueryItems{
                      {"select", "*,users!inner(display_name,avatar_url,role,is_verified,fuel_hero_badge)"},
                      {"room_id", "eq." + kRoom},
                      {"order", "created_at.desc.nullslast"},
                      {"offset", "0"},
                      {"limit", "100"}}));
    }
}

// The ids tried are a filter injection, an empty id, a path, and a valid id with an extra
// character. Each is refused with FormatException before any HTTP request or realtime channel is
// made.
TEST_F(ChatRepositoryTest, AnInvalidRoomIdIsRefusedBeforeAnyRequest) {
    for (const QString& bad : {QStringLiteral("42,room_id=eq.1"), QStringLiteral(""),
                               QStringLiteral("../rooms"), kRoom + "x"}) {
        EXPECT_THROW(waitFor(repository->getMessages(bad)), FormatException) << bad.toStdString();
        EXPECT_THROW(repository->subscribeToRoom(bad, [](const ChatMessage&) {}), FormatException);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(client->realtime().channels().isEmpty());
}

TEST_F(ChatRepositoryTest, WritesSendExactParameters) {
    // Signing in makes "user-1" the id that appears as p_banned_by and p_reporter_id.
    signInDriver();
    struct Case {
        const char* name;
        std::function<Task<void>()> call;
        QByteArray path;
        QByteArray body;
    };
    ChatRepository* repo = repository.get();
    // Unset optional parameters are sent as explicit nulls. Blocking always sends reason "abuse"
    // and duration "7d".
    const QList<Case> cases{
        {"send", [repo]() -> Task<void> { co_await repo->sendMessage(kRoom, "Привет"); },
         "/rest/v1/rpc/bot_send_message_guarded",
         R"({"p_room_id":")" + kRoom.toUtf8() + R"(","p_content":"Привет","p_reply_to_id":null})"},
        {"mark read, no id", [repo]() { return repo->markRoomRead(kRoom, std::nullopt); },
         "/rest/v1/rpc/bot_mark_room_read",
         R"({"p_room_id":")" + kRoom.toUtf8() + R"(","p_last_read_message_id":null})"},
        {"mark read", [repo]() { return repo->markRoomRead(kRoom, QStringLiteral("m9")); },
         "/rest/v1/rpc/bot_mark_room_read",
         R"({"p_room_id":")" + kRoom.toUtf8() + R"(","p_last_read_message_id":"m9"})"},
        {"delete", [repo]() { return repo->deleteMessage("m1"); }, "/rest/v1/rpc/bot_delete_message",
         R"({"p_message_id":"m1"})"},
        {"block", [repo]() { return repo->blockUserInRoom(kRoom, "u-2"); }, "/rest/v1/rpc/bot_ban_user",
         R"({"p_user_id":"u-2","p_room_id":")" + kRoom.toUtf8() +
             R"(","p_banned_by":"user-1","p_reason":"abuse","p_duration":"7d"})"},
        {"report", [repo]() { return repo->reportMessage("m1", "other"); }, "/rest/v1/rpc/bot_report_message",
         R"({"p_reporter_id":"user-1","p_message_id":"m1","p_reason":"other","p_details":null})"},
        {"report with details",
         [repo]() { return repo->reportMessage("m1", "abuse", QStringLiteral("User blocked from chat by recipient")); },
         "/rest/v1/rpc/bot_report_message",
         R"({"p_reporter_id":"user-1","p_message_id":"m1","p_reason":"abuse","p_details":"User blocked from chat by recipient"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a stored-message reply, the reply a send needs.
        server.enqueue(CannedResponse::json(200, compact(messageRow("m5"))));
        waitFor(c.call());
        EXPECT_EQ(onlyBody(c.path), c.body);
    }
}

TEST_F(ChatRepositoryTest, ReplyRulesOfWrites) {
    signInDriver();
    // A send answers the stored message.
    server.enqueue(CannedResponse::json(200, compact(messageRow("m7", "stored"))));
    EXPECT_EQ(waitFor(repository->sendMessage(kRoom, "stored")).id, "m7");
    // A refusal keeps the backend's code in its text.
    server.enqueue(postgrestError(400, "P0001", "flood"));
    try {
        waitFor(repository->sendMessage(kRoom, "x"));
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.toString().contains("flood"));
    }
    // A repeated report fails with "already_reported"; any other error text is a success.
    server.enqueue(CannedResponse::json(200, R"({"error":"already_reported"})"));
    try {
        waitFor(repository->reportMessage("m1", "other"));
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "already_reported");
    }
    server.enqueue(CannedResponse::json(200, R"({"error":"something_else"})"));
    EXPECT_NO_THROW(waitFor(repository->reportMessage("m1", "other")));
    // A "null" reply also counts as a successful report.
    server.enqueue(CannedResponse::json(200, "null"));
    EXPECT_NO_THROW(waitFor(repository->reportMessage("m1", "other")));
    // Marking read never fails.
    server.enqueue(postgrestError(403, "42501", "permission denied"));
    EXPECT_NO_THROW(waitFor(repository->markRoomRead(kRoom, std::nullopt)));
    server.takeRequests();
}

// Both report and block need a signed-in user. Without one they fail with "No authenticated user",
// send no request, and log nothing containing "failed".
TEST_F(ChatRepositoryTest, SignedOutReportAndBlockSendNothing) {
    platform::log::LogCapture log;
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0) {
                waitFor(repository->reportMessage("m1", "other"));
            } else {
                waitFor(repository->blockUserInRoom(kRoom, "u-2"));
            }
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "No authenticated user");
        }
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("failed")));
}

// ------------------------------------------------------------------------ live room ---

QJsonObject parse(const QString& message) { return QJsonDocument::fromJson(message.toUtf8()).object(); }

// Serialises a realtime frame as compact JSON text, the form the fake socket sends.
QString frame(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An INSERT change frame for chat_messages. Its ids entry of 1000 matches the id phoenix() gives
// the joined change.
QString insertFrame(const QString& topic, const QJsonObject& record) {
    return frame({{"topic", topic},
                  {"event", "postgres_changes"},
                  {"ref", QJsonValue::Null},
                  {"payload", QJsonObject{{"ids", QJsonArray{1000}},
                                          {"data", QJsonObject{{"schema", "public"},
                                                               {"table", "chat_messages"},
                                                               {"commit_timestamp", "2025-11-19T00:22:40.877Z"},
                                                               {"type", "INSERT"},
                                                               {"columns", QJsonArray{}},
                                                               {"record", record},
                                                               {"errors", QJsonValue::Null}}}}}});
}

// Joins get the id 1000; leaves are answered and closed.
void phoenix(QWebSocket* peer, const QString& text) {
    // The fake realtime server. A join is answered with its first requested change, tagged with id
    // 1000. A leave gets an ok reply and then phx_close. A heartbeat gets an ok reply. Other
    // events are not answered.
    const QJsonObject message = parse(text);
    const QString event = message.value("event").toString();
    const QString topic = message.value("topic").toString();
    // Every reply echoes the request's ref.
    const auto reply = [&](const QJsonObject& response) {
        peer->sendTextMessage(frame({{"topic", topic}, {"event", "phx_reply"}, {"ref", message.value("ref")},
                                     {"payload", QJsonObject{{"status", "ok"}, {"response", response}}}}));
    };
    if (event == "phx_join") {
        QJsonObject change = message.value("payload").toObject().value("config").toObject()
                                 .value("postgres_changes").toArray().at(0).toObject();
        change.insert("id", 1000);
        reply({{"postgres_changes", QJsonArray{change}}});
    } else if (event == "phx_leave") {
        reply({});
        peer->sendTextMessage(frame({{"topic", topic}, {"event", "phx_close"}, {"ref", QJsonValue::Null},
                                     {"payload", QJsonObject()}}));
    } else if (event == "heartbeat") {
        reply({});
    }
}

// Three inserts are sent in order. The row without created_at and the one whose callback throws
// are both dropped and logged. Only m1 is delivered. Because m1 comes last, its arrival means the
// first two have already been handled.
TEST_F(ChatRepositoryTest, RoomChannelDeliversInsertsAndDropsBadRows) {
    server.setWebSocketHandler(&phoenix);
    platform::log::LogCapture log;
    QList<ChatMessage> received;
    const auto handle = repository->subscribeToRoom(kRoom, [&](const ChatMessage& message) {
        // Throwing from the callback checks that the channel survives a failing subscriber.
        if (message.content == "throw") throw Exception("callback failed");
        received.append(message);
    });
    ASSERT_TRUE(handle && handle->channel);
    const QString topic = "realtime:chat:" + kRoom;
    // Searches the socket messages from index 0 for up to 5000 ms. The index of the join frame is
    // returned, or a negative value if it never arrives.
    const qsizetype join = server.waitForMessage(
        [](const QString& text) { return parse(text).value("event").toString() == "phx_join"; }, 0, 5000);
    ASSERT_GE(join, 0);
    const QJsonObject joinMessage = parse(server.webSocketMessages().at(join));
    EXPECT_EQ(joinMessage.value("topic").toString(), topic);
    // The subscription asks only for INSERTs on chat_messages filtered to this room.
    const QJsonArray expectedChanges{QJsonObject{
        {"event", "INSERT"}, {"schema", "public"}, {"table", "chat_messages"}, {"filter", "room_id=eq." + kRoom}}};
    EXPECT_EQ(joinMessage.value("payload").toObject().value("config").toObject().value("postgres_changes"),
              QJsonValue(expectedChanges));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return handle->channel->state() == platform::supabase::RealtimeChannel::State::Joined; }));

    QJsonObject noTime = messageRow("bad");
    noTime.remove("created_at");
    server.sendToAll(insertFrame(topic, noTime));
    server.sendToAll(insertFrame(topic, messageRow("t", "throw")));
    server.sendToAll(insertFrame(topic, messageRow("m1", "live")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].id, "m1");
    // Live rows carry no joined user fields, so there is no display name and the message is not
    // verified.
    EXPECT_EQ(received[0].userDisplayName, std::nullopt);
    EXPECT_FALSE(received[0].userIsVerified);
    qsizetype dropped = 0;
    for (const auto& entry : log.messages()) dropped += entry.text.contains("Live chat message dropped") ? 1 : 0;
    EXPECT_EQ(dropped, 2);

    waitFor(repository->unsubscribeFromRoom(handle));
    EXPECT_TRUE(client->realtime().channels().isEmpty());
    // After unsubscribing, an insert on the same topic must not reach the callback within 30 ms.
    server.sendToAll(insertFrame(topic, messageRow("m2", "late")));
    QTest::qWait(30);
    EXPECT_EQ(received.size(), 1);
}

// The room channel and the room list's channel report their link: joined, lost when the socket
// drops (the gateway restarted), joined again after the client reconnects; and each list has a
// topic of its own.
TEST_F(ChatRepositoryTest, ChannelsReportTheirLinkThroughADropAndARejoin) {
    // Both room and list channels report joined first. After the sockets drop, each reports lost
    // and then joined again: three events each.
    server.setWebSocketHandler(&phoenix);
    QList<LiveLinkEvent> room;
    QList<LiveLinkEvent> list;
    const auto handle = repository->subscribeToRoom(kRoom, [](const ChatMessage&) {});
    repository->watchRoomLink(handle, [&](LiveLinkEvent event) { room.append(event); });
    const auto first = repository->watchRoomListLink([&](LiveLinkEvent event) { list.append(event); });
    const auto second = repository->watchRoomListLink([](LiveLinkEvent) {});
    ASSERT_TRUE(first->channel && second->channel);
    // Two room-list watchers get distinct topics, so unsubscribing one leaves the other.
    EXPECT_NE(first->channel->name(), second->channel->name());
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.size() == 1 && list.size() == 1; }));
    EXPECT_EQ(room, QList<LiveLinkEvent>{LiveLinkEvent::joined});
    EXPECT_EQ(list, QList<LiveLinkEvent>{LiveLinkEvent::joined});

    server.dropWebSockets();
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.size() == 3 && list.size() == 3; }));
    EXPECT_EQ(room, (QList<LiveLinkEvent>{LiveLinkEvent::joined, LiveLinkEvent::lost, LiveLinkEvent::joined}));
    EXPECT_EQ(list, (QList<LiveLinkEvent>{LiveLinkEvent::joined, LiveLinkEvent::lost, LiveLinkEvent::joined}));

    waitFor(repository->unsubscribeFromRoom(handle));
    waitFor(repository->unsubscribeFromRoom(first));
    waitFor(repository->unsubscribeFromRoom(second));
    // Unsubscribing all three handles leaves no realtime channels.
    EXPECT_TRUE(client->realtime().channels().isEmpty());
}

}  // namespace
}  // namespace korvanta
