// The chat and notification repositories and the moderation page's backend access against the
// running local backend (label "backend"): rooms with previews and unread counts, a direct
// room (and the refusal for oneself), a message sent by one user arriving live at another
// within a second, the flood and link refusals mapped to their notices, a repeated report, a
// ban, the notification count and marking read, and the reports readable and resolvable only
// by an administrator. Skipped unless KORVANTA_BACKEND_ENV names the backend's env file.
#include "tests/support/local_backend.h"
#include "tests/support/thrown_text.h"

#include "features/admin/data/moderation_backend.h"
#include "features/chat/presentation/state/chat_room_screen_state.h"
#include "platform/async/wait_for.h"
#include "platform/supabase/supabase_client.h"
#include "shared/repositories/chat_repository.h"
#include "shared/repositories/notification_repository.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using namespace korvanta::testing;
using platform::supabase::OrderedJsonObject;

class ChatBackendTest : public LocalBackendTest {
protected:
    void setUpWithBackend() override {
        anna = signIn(*backend, &manager, uniqueEmail(QStringLiteral("chat-anna")));
        boris = signIn(*backend, &manager, uniqueEmail(QStringLiteral("chat-boris")));
    }

    Driver anna;
    Driver boris;
};

TEST_F(ChatBackendTest, RoomsDirectRoomLiveMessagesRefusalsReportsAndBan) {
    ChatRepository annaChat(anna.client.get());
    ChatRepository borisChat(boris.client.get());

    // The room list: the global room among them, with previews and unread counts read.
    const QList<ChatRoomListItem> rooms = waitFor(annaChat.getChatRooms());
    ASSERT_FALSE(rooms.isEmpty());
    const auto global = std::find_if(rooms.cbegin(), rooms.cend(),
                                     [](const ChatRoomListItem& item) { return item.room.roomType == "global"; });
    ASSERT_NE(global, rooms.cend());
    EXPECT_TRUE(std::any_of(rooms.cbegin(), rooms.cend(),
                            [](const ChatRoomListItem& item) { return item.lastMessagePreview.has_value(); }));

    // A direct room with Boris; none with oneself.
    const DirectRoomOpenResult direct = waitFor(annaChat.openDirectRoom(boris.id));
    EXPECT_TRUE(ChatRepository::isValidRoomId(direct.id));
    EXPECT_FALSE(direct.name.isEmpty());
    EXPECT_EQ(waitFor(borisChat.openDirectRoom(anna.id)).id, direct.id);
    EXPECT_TRUE(thrownText([&] { waitFor(annaChat.openDirectRoom(anna.id)); }).contains("invalid_target_user"));

    // Boris listens; Anna's message arrives at once. (It is pushed to him, not read again later: a
    // second is the goal; a busy machine may take a few, a message that is not pushed never comes.)
    QList<ChatMessage> received;
    const auto channel = borisChat.subscribeToRoom(direct.id, [&](const ChatMessage& m) { received.append(m); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return channel->channel && channel->channel->state() == platform::supabase::RealtimeChannel::State::Joined; },
        5000));
    QElapsedTimer clock;
    clock.start();
    const ChatMessage sent = waitFor(annaChat.sendMessage(direct.id, QStringLiteral("Привет, на М-4 есть дизель?")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 30000)) << "the message was not pushed";
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(received.first().id, sent.id);
    EXPECT_EQ(received.first().userId, anna.id);

    // The room now has an unread message for Boris, and reading marks it read.
    const auto unreadFor = [](ChatRepository& repo, const QString& roomId) {
        for (const ChatRoomListItem& item : waitFor(repo.getChatRooms())) {
            if (item.room.id == roomId) return item.unreadCount;
        }
        return qint64(-1);
    };
    EXPECT_EQ(unreadFor(borisChat, direct.id), 1);
    waitFor(borisChat.markRoomRead(direct.id, sent.id));
    EXPECT_EQ(unreadFor(borisChat, direct.id), 0);
    const QList<ChatMessage> messages = waitFor(borisChat.getMessages(direct.id));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.first().id, sent.id);

    // Refusals keep their codes and map to the page's notices.
    const QString links = thrownText([&] { waitFor(annaChat.sendMessage(direct.id, "смотри www.example.com")); });
    EXPECT_EQ(ChatRoomScreenState::sendErrorKey(links), "chat.error_links") << links.toStdString();
    QString flood;
    for (int i = 0; i < 6 && flood.isEmpty(); ++i) {
        flood = thrownText([&] { waitFor(annaChat.sendMessage(direct.id, QStringLiteral("сообщение %1").arg(i))); });
    }
    EXPECT_EQ(ChatRoomScreenState::sendErrorKey(flood), "chat.error_flood") << flood.toStdString();

    // A second report of the same message is refused.
    waitFor(borisChat.reportMessage(sent.id, QStringLiteral("other")));
    EXPECT_EQ(thrownText([&] { waitFor(borisChat.reportMessage(sent.id, QStringLiteral("other"))); }),
              "Exception: already_reported");

    // Boris bans Anna from their direct room: her next message is refused as banned.
    waitFor(borisChat.blockUserInRoom(direct.id, anna.id));
    QTest::qWait(50);
    const QString banned = thrownText([&] { waitFor(annaChat.sendMessage(direct.id, QStringLiteral("ещё одно"))); });
    EXPECT_EQ(ChatRoomScreenState::sendErrorKey(banned), "chat.error_banned") << banned.toStdString();

    waitFor(borisChat.unsubscribeFromRoom(channel));
}

TEST_F(ChatBackendTest, NotificationCountAndMarkRead) {
    NotificationRepository annaNotes(anna.client.get());
    EXPECT_EQ(waitFor(annaNotes.getUnreadCount()), 0);
    // Boris comments on Anna's report: Anna gets a notification.
    OrderedJsonObject post;
    post.insert(QStringLiteral("user_id"), anna.id);
    post.insert(QStringLiteral("latitude"), 55.75);
    post.insert(QStringLiteral("longitude"), 37.62);
    post.insert(QStringLiteral("fuel_type"), QStringLiteral("diesel"));
    post.insert(QStringLiteral("fuel_status"), QStringLiteral("available"));
    const QJsonObject row =
        waitFor(anna.client->from(QStringLiteral("posts")).insert(post).select().single().execute()).object();
    OrderedJsonObject comment;
    comment.insert(QStringLiteral("post_id"), row.value("id").toString());
    comment.insert(QStringLiteral("user_id"), boris.id);
    comment.insert(QStringLiteral("content"), QStringLiteral("Спасибо, подтверждаю"));
    waitFor(boris.client->from(QStringLiteral("comments")).insert(comment).execute());

    EXPECT_EQ(waitFor(annaNotes.getUnreadCount()), 1);
    const QList<QJsonObject> list = waitFor(annaNotes.getNotifications());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().value("type").toString(), "post_reply");
    EXPECT_EQ(list.first().value("is_read").toBool(), false);
    waitFor(annaNotes.markAllAsRead());
    EXPECT_EQ(waitFor(annaNotes.getUnreadCount()), 0);
    // Boris sees none of Anna's notifications.
    EXPECT_TRUE(waitFor(NotificationRepository(boris.client.get()).getNotifications()).isEmpty());
}

TEST_F(ChatBackendTest, OnlyAnAdministratorReadsAndResolvesReports) {
    ChatRepository annaChat(anna.client.get());
    ChatRepository borisChat(boris.client.get());
    const DirectRoomOpenResult direct = waitFor(annaChat.openDirectRoom(boris.id));
    const ChatMessage sent = waitFor(annaChat.sendMessage(direct.id, QStringLiteral("грубое сообщение")));
    waitFor(borisChat.reportMessage(sent.id, QStringLiteral("abuse")));

    // A driver sees no reports and cannot resolve them.
    ModerationBackend borisModeration(boris.client.get());
    const ModerationReports seen = waitFor(borisModeration.loadReports());
    EXPECT_TRUE(seen.chatReports.isEmpty());
    EXPECT_TRUE(seen.postReports.isEmpty());
    EXPECT_TRUE(seen.stationReports.isEmpty());

    // The administrator sees the report; the driver's attempt to resolve it changed nothing.
    const Driver admin = adminDriver(*backend, &manager);
    ASSERT_TRUE(admin.client->auth().currentUser().has_value());
    ModerationBackend adminModeration(admin.client.get());
    const auto findReport = [&]() -> std::optional<QJsonObject> {
        for (const QJsonObject& report : waitFor(adminModeration.loadReports()).chatReports) {
            if (report.value("message_id").toString() == sent.id) return report;
        }
        return std::nullopt;
    };
    const auto report = findReport();
    ASSERT_TRUE(report.has_value());
    const QString reportId = report->value("id").toString();
    waitFor(borisModeration.resolveChatReport(reportId, QStringLiteral("dismissed"), std::nullopt, std::nullopt));
    ASSERT_TRUE(findReport().has_value());

    // The administrator resolves it with a ban: the report leaves the list and Anna cannot write.
    waitFor(adminModeration.resolveChatReport(reportId, QStringLiteral("resolved"), anna.id, direct.id));
    EXPECT_FALSE(findReport().has_value());
    const QString banned = thrownText([&] { waitFor(annaChat.sendMessage(direct.id, QStringLiteral("снова я"))); });
    EXPECT_TRUE(banned.contains("banned")) << banned.toStdString();
}

}  // namespace
}  // namespace korvanta
