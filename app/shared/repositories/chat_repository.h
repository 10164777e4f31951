// ChatRepository: the chat feature's only way to the backend. It reads the room list (with the
// newest message's preview and the unread count per room), opens direct rooms, reads, sends,
// deletes and reports messages, marks rooms read, bans a user from a room, and opens the live
// channel "chat:<room id>" of one room. It keeps no cache: every call goes to the backend, and
// the caller owns a room channel until it hands it back.
//
// Room ids are checked before they reach a request or a realtime filter: a text that is not a
// room id (a UUID) fails with FormatException instead of producing a broken filter.
#pragma once


#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/models/chat_message.h"
#include "shared/models/chat_room.h"
#include "shared/repositories/backend_repository.h"
#include "shared/repositories/live_link.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvanta {

namespace platform::supabase {
class RealtimeChannel;
}  // namespace platform::supabase

// One row of the chat list: the room, the newest message's text as the backend prepared it
// (trimmed; none when it sent none) and the messages the signed-in user has not read.
struct ChatRoomListItem {
    ChatRoom room;
    std::optional<QString> lastMessagePreview;
    qint64 unreadCount = 0;

    bool operator==(const ChatRoomListItem&) const = default;
};

// The direct room between the signed-in user and another user.
struct DirectRoomOpenResult {
    QString id;    // never empty
    QString name;  // never empty ("Chat" when the backend sent none)

    bool operator==(const DirectRoomOpenResult&) const = default;
};

// A live room channel: handed out by subscribeToRoom, handed back to unsubscribeFromRoom.
struct ChatRoomChannel {
    QString roomId;
    QPointer<platform::supabase::RealtimeChannel> channel;  // null for test doubles
};

class ChatRepository : public BackendRepository {
public:
    static constexpr int kMessagePageSize = 100;
    using MessageCallback = std::function<void(const ChatMessage& message)>;

    explicit ChatRepository(BackendSession session);
    virtual ~ChatRepository();

    // The rooms of "bot_get_chat_rooms_meta" in reply order; when the procedure is refused or
    // missing, the plain "chat_rooms" rows (no previews, no unread counts).
    virtual Task<QList<ChatRoomListItem>> getChatRooms();
    // The direct room with that user ("bot_open_direct_room").
    virtual Task<DirectRoomOpenResult> openDirectRoom(QString otherUserId);

    // The room's 100 newest messages, newest first.
    virtual Task<QList<ChatMessage>> getMessages(QString roomId);
    // Sends a message; answers the stored message. Refusals arrive as failures whose text
    // holds the backend's code ("flood", "duplicate", "links_not_allowed", ...).
    virtual Task<ChatMessage> sendMessage(QString roomId, QString content);
    // Never fails: a failure is logged.
    virtual Task<void> markRoomRead(QString roomId, std::optional<QString> lastReadMessageId);
    virtual Task<void> deleteMessage(QString messageId);
    // Bans the user from the room for seven days, by the signed-in user.
    virtual Task<void> blockUserInRoom(QString roomId, QString userId);
    // Reports a message as the signed-in user; fails with "already_reported" for a repeat.
    virtual Task<void> reportMessage(QString messageId, QString reason,
                                     std::optional<QString> details = std::nullopt);

    // Opens the room's live channel at once; `onMessage` gets every inserted message. A row the
    // reader rejects, or a callback that throws, is logged and dropped.
    virtual std::shared_ptr<ChatRoomChannel> subscribeToRoom(QString roomId, MessageCallback onMessage);
    // Reports the room channel's joins and losses (see live_link.h) while it is open.
    virtual void watchRoomLink(const std::shared_ptr<ChatRoomChannel>& channel, LiveLinkCallback onLink);
    // A channel without subscriptions that only tells the room list when the link to the backend
    // is lost and when it is back; handed back like a room channel.
    virtual std::shared_ptr<ChatRoomChannel> watchRoomListLink(LiveLinkCallback onLink);
    // Leaves and removes the channel; completes when the client has done so.
    virtual Task<void> unsubscribeFromRoom(std::shared_ptr<ChatRoomChannel> channel);
    // unsubscribeFromRoom without waiting: for a screen that is closing (the work outlives it).
    void releaseRoomChannel(std::shared_ptr<ChatRoomChannel> channel);

    // The signed-in user's id, or empty when nobody is signed in.
    virtual QString signedInUserId() const;

    // Whether the text is a room id (a UUID in its 36-character form).
    static bool isValidRoomId(const QString& roomId);
    // The realtime filter value of a room id: checked, then percent-encoded.
    static QString roomFilterValue(const QString& roomId);

protected:
    // For test doubles that answer every call themselves.
    ChatRepository() = default;

private:
    Task<QList<ChatRoomListItem>> readRoomsTable();
    Task<QList<ChatMessage>> readMessagesTable(QString roomId);

    // Channel removals started by closing screens.
    platform::async::TaskScope releases_;
};

// The one repository of the run (kept), over the container's backend client.
extern const Provider<std::shared_ptr<ChatRepository>> chatRepositoryProvider;

// The chat list's rooms: fetched on first watch, kept for the run, fetched again only after an
// invalidation (pull-to-refresh, retry, return from a room).
extern const FutureProvider<QList<ChatRoomListItem>> chatRoomsProvider;

}  // namespace korvanta
