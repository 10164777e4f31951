// Fakes for the chat pages: a chat repository that records its calls, answers from values the
// test sets and lets the test deliver live messages; and small record builders.
#pragma once

#include "platform/core/exception.h"
#include "platform/supabase/network_exception.h"
#include "shared/repositories/chat_repository.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvanta::testing {

inline ChatRoom makeRoom(const QString& id, const QString& type, std::optional<QString> country = std::nullopt,
                         const QString& name = QStringLiteral("Room"), qint64 members = 3,
                         std::optional<DateTime> last = std::nullopt,
                         DateTime created = DateTime::utc(2025, 1, 1, 12)) {
    ChatRoom room;
    room.id = id;
    room.name = name;
    room.roomType = type;
    room.countryCode = std::move(country);
    room.membersCount = members;
    room.lastMessageAt = last;
    room.createdAt = created;
    return room;
}

inline ChatRoomListItem makeItem(ChatRoom room, std::optional<QString> preview = std::nullopt, qint64 unread = 0) {
    return ChatRoomListItem{std::move(room), std::move(preview), unread};
}

inline ChatMessage makeMessage(const QString& id, const QString& userId, const QString& content,
                               DateTime created = DateTime::utc(2025, 1, 1, 12),
                               std::optional<QString> name = std::nullopt) {
    ChatMessage message;
    message.id = id;
    message.roomId = QStringLiteral("6f1c2a9e-0b4d-4c1e-9a63-2f5d8e7b1c40");
    message.userId = userId;
    message.content = content;
    message.createdAt = created;
    message.userDisplayName = std::move(name);
    return message;
}

class FakeChatRepository : public ChatRepository {
public:
    QList<ChatRoomListItem> rooms;
    QList<ChatMessage> messages;
    QString me = QStringLiteral("me");
    std::optional<QString> sendFailure;
    std::optional<QString> reportFailure;
    std::optional<QString> blockFailure;
    std::optional<QString> deleteFailure;
    std::optional<QString> loadFailure;
    // Reads get no answer at all, as while the backend is stopped.
    bool backendDown = false;
    // The link events of the room channel and of the room list (what the realtime client
    // reports when the backend drops and when the channel joins again).
    LiveLinkCallback roomLink;
    LiveLinkCallback listLink;

    QStringList calls;
    QList<std::optional<QString>> readMarks;
    MessageCallback live;
    int unsubscribed = 0;

    QString signedInUserId() const override { return me; }
    Task<QList<ChatRoomListItem>> getChatRooms() override {
        calls << QStringLiteral("rooms");
        if (backendDown) throw platform::supabase::NetworkException(QStringLiteral("Connection refused"), QStringLiteral("rest"));
        co_return rooms;
    }
    Task<DirectRoomOpenResult> openDirectRoom(QString other) override {
        calls << QStringLiteral("direct ") + other;
        co_return DirectRoomOpenResult{QStringLiteral("d1"), QStringLiteral("Chat")};
    }
    Task<QList<ChatMessage>> getMessages(QString roomId) override {
        calls << QStringLiteral("messages ") + roomId;
        if (loadFailure) throw Exception(*loadFailure);
        if (backendDown) throw platform::supabase::NetworkException(QStringLiteral("Connection refused"), QStringLiteral("rest"));
        co_return messages;
    }
    Task<ChatMessage> sendMessage(QString, QString content) override {
        calls << QStringLiteral("send ") + content;
        if (sendFailure) throw Exception(*sendFailure);
        co_return ChatMessage{};
    }
    Task<void> markRoomRead(QString, std::optional<QString> id) override {
        readMarks.append(id);
        co_return;
    }
    Task<void> deleteMessage(QString id) override {
        calls << QStringLiteral("delete ") + id;
        if (deleteFailure) throw Exception(*deleteFailure);
        co_return;
    }
    Task<void> blockUserInRoom(QString, QString userId) override {
        calls << QStringLiteral("block ") + userId;
        if (blockFailure) throw Exception(*blockFailure);
        co_return;
    }
    Task<void> reportMessage(QString id, QString reason, std::optional<QString> details) override {
        calls << QStringLiteral("report ") + id + u' ' + reason + (details ? u' ' + *details : QString());
        if (reportFailure) throw Exception(*reportFailure);
        co_return;
    }
    std::shared_ptr<ChatRoomChannel> subscribeToRoom(QString roomId, MessageCallback onMessage) override {
        roomFilterValue(roomId);  // refuses what the real one refuses
        calls << QStringLiteral("subscribe ") + roomId;
        live = std::move(onMessage);
        auto handle = std::make_shared<ChatRoomChannel>();
        handle->roomId = roomId;
        return handle;
    }
    void watchRoomLink(const std::shared_ptr<ChatRoomChannel>&, LiveLinkCallback onLink) override {
        roomLink = std::move(onLink);
    }
    std::shared_ptr<ChatRoomChannel> watchRoomListLink(LiveLinkCallback onLink) override {
        listLink = std::move(onLink);
        return std::make_shared<ChatRoomChannel>();
    }
    Task<void> unsubscribeFromRoom(std::shared_ptr<ChatRoomChannel> channel) override {
        ++unsubscribed;
        if (channel && !channel->roomId.isEmpty()) {
            live = nullptr;
            roomLink = nullptr;
        } else {
            listLink = nullptr;
        }
        co_return;
    }
};

}  // namespace korvanta::testing
