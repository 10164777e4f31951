// FakeChatRepository: the chat repository without a backend, for the chat, feed and profile pages.
// It records its calls, answers the rooms, messages and direct room the test sets, fails where
// told to, and lets the test deliver live messages and the channels' link events.
#pragma once

#include "platform/core/exception.h"
#include "platform/supabase/network_exception.h"
#include "shared/repositories/chat_repository.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvanta::testing {

class FakeChatRepository : public ChatRepository {
public:
    QList<ChatRoomListItem> rooms;
    std::optional<QString> roomsFailure;
    // What opening a direct room answers, and the failure it throws instead when set.
    DirectRoomOpenResult directRoom{QStringLiteral("d1"), QStringLiteral("Chat")};
    std::optional<QString> directFailure;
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
    QStringList opened;  // the other users of the direct rooms asked for
    QList<std::optional<QString>> readMarks;
    MessageCallback live;
    int unsubscribed = 0;

    QString signedInUserId() const override { return me; }
    Task<QList<ChatRoomListItem>> getChatRooms() override {
        calls << QStringLiteral("rooms");
        if (roomsFailure) throw Exception(*roomsFailure);
        if (backendDown) throw platform::supabase::NetworkException(QStringLiteral("Connection refused"), QStringLiteral("rest"));
        co_return rooms;
    }
    Task<DirectRoomOpenResult> openDirectRoom(QString other) override {
        calls << QStringLiteral("direct ") + other;
        opened << other;
        if (directFailure) throw Exception(*directFailure);
        co_return directRoom;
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
