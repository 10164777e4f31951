/*
 * Reads and changes chat rooms and messages through backend procedures, and opens realtime
 * channels that carry a room's new messages. getChatRooms and getMessages call their procedure
 * first. Only when the lowered error text matches a fallback rule do they read the chat_rooms or
 * chat_messages table instead; any other failure is logged and rethrown. The write calls each send
 * one procedure with parameters taken partly from the session, and log their failures;
 * markRoomRead alone swallows them. Channels are handed out as ChatRoomChannel handles and closed
 * through unsubscribeFromRoom, or in the background through releaseRoomChannel's task scope.
 */
#include "shared/repositories/chat_repository.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/supabase_client.h"
#include "shared/models/json_fields.h"
#include "shared/repositories/reply_rows.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <exception>

namespace korvanta {

using platform::supabase::OrderedJsonObject;
using platform::supabase::PostgresChangeEvent;
using platform::supabase::PostgresChangeFilter;

namespace {

// The rooms procedure's name also serves as fallback text: any failure that mentions it takes the
// table path.
const QString kRoomsProcedure = QStringLiteral("bot_get_chat_rooms_meta");
const QString kMessagesProcedure = QStringLiteral("bot_get_room_messages");

// The failure's text in lower case, for the fallback rules. A transport failure names the
// request's address (and so the procedure) in its text, but it is no refusal: it counts as
// having no text.
QString lowerErrorText(std::exception_ptr error) {
    // The exception is rethrown only to detect the network type; every other type falls through to
    // the generic text below.
    try {
        std::rethrow_exception(error);
    } catch (const platform::supabase::NetworkException&) {
        return {};
    } catch (...) {
    }
    return errorText(error).toLower();
}

// A procedure refusal or a missing procedure: the room list is read from the table instead.
bool roomsFallbackApplies(const QString& lowerText) {
    // Any one of three markers picks the table read: "permission denied", "42501", or the
    // procedure's own name appearing anywhere in the text.
    return lowerText.contains(QLatin1String("permission denied")) ||
           lowerText.contains(QLatin1String("42501")) || lowerText.contains(kRoomsProcedure);
}

// The message procedure is missing, or wants a session the client does not have.
bool messagesFallbackApplies(const QString& lowerText) {
    // auth_required is enough on its own; otherwise the text must name the message procedure and
    // also say that it could not be found or does not exist.
    if (lowerText.contains(QLatin1String("auth_required"))) {
        return true;
    }
    return lowerText.contains(kMessagesProcedure) &&
           (lowerText.contains(QLatin1String("could not find")) ||
            lowerText.contains(QLatin1String("does not exist")));
}

QJsonArray requireList(const QJsonValue& reply, const QString& what) {
    // A reply of the wrong shape fails as a FormatException whose text begins with `what`.
    if (!reply.isArray()) {
        throw FormatException(what + QStringLiteral(": the reply is not a list"));
    }
    return reply.toArray();
}

QJsonObject requireObject(const QJsonValue& reply, const QString& what) {
    if (!reply.isObject()) {
        throw FormatException(what + QStringLiteral(": the reply is not an object"));
    }
    return reply.toObject();
}

// A preview or count that is null or missing keeps the item's default; any other type fails the
// whole row, and with it the list.
ChatRoomListItem roomItemFromJson(const QJsonObject& row) {
    ChatRoomListItem item;
    item.room = ChatRoom::fromJson(row);
    const QJsonValue preview = row.value(QLatin1String("last_message_preview"));
    if (preview.isString()) {
        item.lastMessagePreview = preview.toString().trimmed();
    } else if (!preview.isNull() && !preview.isUndefined()) {
        throw FormatException(QStringLiteral("last_message_preview is not a text"));
    }
    const QJsonValue unread = row.value(QLatin1String("unread_count"));
    if (unread.isDouble()) {
        const double value = unread.toDouble();
        // Fractions are cut toward zero, so 3.9 gives 3; infinity or NaN gives 0.
        item.unreadCount = std::isfinite(value) ? static_cast<qint64>(std::trunc(value)) : 0;
    } else if (!unread.isNull() && !unread.isUndefined()) {
        throw FormatException(QStringLiteral("unread_count is not a number"));
    }
    return item;
}

// A table row carries its author under "users"; the message reader wants flat keys.
QJsonObject flattenAuthor(const QJsonObject& row) {
    // Rows without a nested users object pass through unchanged.
    const QJsonValue users = row.value(QLatin1String("users"));
    if (!users.isObject()) {
        return row;
    }
    const QJsonObject author = users.toObject();
    QJsonObject flat = row;
    // A key the author lacks is written as null, so every flat key exists after the copy.
    const auto copy = [&](const char* flatKey, const char* innerKey) {
        flat.insert(QLatin1String(flatKey), author.value(QLatin1String(innerKey)).isUndefined()
                                                ? QJsonValue(QJsonValue::Null)
                                                : author.value(QLatin1String(innerKey)));
    };
    copy("user_display_name", "display_name");
    copy("user_avatar_url", "avatar_url");
    copy("user_role", "role");
    copy("user_is_verified", "is_verified");
    copy("user_fuel_hero_badge", "fuel_hero_badge");
    return flat;
}

}  // namespace

ChatRepository::ChatRepository(BackendSession session) : BackendRepository(session) {}

ChatRepository::~ChatRepository() = default;

QString ChatRepository::signedInUserId() const { return session().userId().value_or(QString()); }

bool ChatRepository::isValidRoomId(const QString& roomId) {
    // Only the 8-4-4-4-12 hexadecimal form passes, in either letter case; the anchors reject any
    // surrounding text.
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return uuid.match(roomId).hasMatch();
}

QString ChatRepository::roomFilterValue(const QString& roomId) {
    if (!isValidRoomId(roomId)) {
        throw FormatException(QStringLiteral("Invalid chat room id"));
    }
    // A valid id holds only hex digits and hyphens, which percent-encoding leaves as they are, so
    // the filter value equals the id.
    return QString::fromLatin1(QUrl::toPercentEncoding(roomId));
}

// ----------------------------------------------------------------------------- rooms ---

Task<QList<ChatRoomListItem>> ChatRepository::getChatRooms() {
    // The failure is kept outside the handler because co_await cannot appear inside a catch block,
    // and the fallback has to await.
    std::exception_ptr failure;
    try {
        const QJsonValue reply = co_await session().client().rpc(kRoomsProcedure);
        co_return readRows(requireList(reply, QStringLiteral("Chat rooms")),
                           QStringLiteral("Chat rooms: a row is not an object"), roomItemFromJson);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!roomsFallbackApplies(lowerErrorText(failure))) {
        AppLogger::error(QStringLiteral("getChatRooms failed"), failure);
        std::rethrow_exception(failure);
    }
    AppLogger::info(QStringLiteral("Chat rooms procedure unavailable, reading chat_rooms: ") +
                    errorText(failure));
    // Failures of the table read are not caught here; they reach the caller directly, without this
    // method's log line.
    co_return co_await readRoomsTable();
}

Task<QList<ChatRoomListItem>> ChatRepository::readRoomsTable() {
    const QJsonArray rows = (co_await session().client()
                                 .from(QStringLiteral("chat_rooms"))
                                 .select()
                                 .order(QStringLiteral("last_message_at"), false, false)
                                 .execute())
                                .rows();
    QList<ChatRoomListItem> items;
    items.reserve(rows.size());
    // Table rows carry no preview or unread count, so those fields keep their defaults.
    for (const QJsonValue& row : rows) {
        ChatRoomListItem item;
        item.room = ChatRoom::fromJson(row.toObject());
        items.append(std::move(item));
    }
    co_return items;
}

Task<DirectRoomOpenResult> ChatRepository::openDirectRoom(QString otherUserId) {
    try {
        OrderedJsonObject params;
        params.insert(QStringLiteral("p_other_user_id"), otherUserId);
        const QJsonObject reply = requireObject(
            co_await session().client().rpc(QStringLiteral("bot_open_direct_room"), std::move(params)),
            QStringLiteral("bot_open_direct_room"));
        const QJsonValue id = reply.value(QLatin1String("id"));
        // An id that is empty or not text fails as a plain Exception; a blank name falls back to
        // "Chat".
        if (!id.isString() || id.toString().isEmpty()) {
            throw Exception(QStringLiteral("Direct room id is missing"));
        }
        QString name = reply.value(QLatin1String("name")).toString().trimmed();
        if (name.isEmpty()) {
            name = QStringLiteral("Chat");
        }
        co_return DirectRoomOpenResult{id.toString(), name};
    } catch (...) {
        AppLogger::error(QStringLiteral("openDirectRoom failed"), std::current_exception());
        throw;
    }
}

// -------------------------------------------------------------------------- messages ---

Task<QList<ChatMessage>> ChatRepository::getMessages(QString roomId) {
    // Checked before any request, so a malformed id reaches neither the procedure nor the table,
    // and this failure is not logged.
    if (!isValidRoomId(roomId)) {
        throw FormatException(QStringLiteral("Invalid chat room id"));
    }
    std::exception_ptr failure;
    try {
        OrderedJsonObject params;
        params.insert(QStringLiteral("p_room_id"), roomId);
        // Only the first page is read: offset 0 and kMessagePageSize rows.
        params.insert(QStringLiteral("p_limit"), kMessagePageSize);
        params.insert(QStringLiteral("p_offset"), 0);
        const QJsonValue reply = co_await session().client().rpc(kMessagesProcedure, std::move(params));
        QList<ChatMessage> messages;
        for (const QJsonValue& row : requireList(reply, QStringLiteral("Room messages"))) {
            messages.append(ChatMessage::fromJson(row.toObject()));
        }
        co_return messages;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!messagesFallbackApplies(lowerErrorText(failure))) {
        AppLogger::error(QStringLiteral("getMessages failed"), failure);
        std::rethrow_exception(failure);
    }
    co_return co_await readMessagesTable(roomId);
}

Task<QList<ChatMessage>> ChatRepository::readMessagesTable(QString roomId) {
    // The range is inclusive, so 0 to kMessagePageSize - 1 is exactly one page, the same size as
    // the procedure's. The !inner embed leaves out messages that have no matching users row.
    const QJsonArray rows =
        (co_await session().client()
             .from(QStringLiteral("chat_messages"))
             .select(QStringLiteral(
                 "*, users!inner(display_name, avatar_url, role, is_verified, fuel_hero_badge)"))
             .eq(QStringLiteral("room_id"), roomId)
             .order(QStringLiteral("created_at"), false, false)
             .range(0, kMessagePageSize - 1)
             .execute())
            .rows();
    QList<ChatMessage> messages;
    messages.reserve(rows.size());
    for (const QJsonValue& row : rows) {
        // The nested author is flattened into the keys that ChatMessage::fromJson reads.
        messages.append(ChatMessage::fromJson(flattenAuthor(row.toObject())));
    }
    co_return messages;
}

Task<ChatMessage> ChatRepository::sendMessage(QString roomId, QString content) {
    try {
        OrderedJsonObject params;
        params.insert(QStringLiteral("p_room_id"), roomId);
        params.insert(QStringLiteral("p_content"), content);
        // The reply-to parameter is always sent as null.
        params.insert(QStringLiteral("p_reply_to_id"), QJsonValue(QJsonValue::Null));
        const QJsonObject reply = requireObject(
            co_await session().client().rpc(QStringLiteral("bot_send_message_guarded"), std::move(params)),
            QStringLiteral("bot_send_message_guarded"));
        AppLogger::info(QStringLiteral("Message sent in room ") + roomId);
        co_return ChatMessage::fromJson(reply);
    } catch (...) {
        AppLogger::error(QStringLiteral("sendMessage failed"), std::current_exception());
        throw;
    }
}

Task<void> ChatRepository::markRoomRead(QString roomId, std::optional<QString> lastReadMessageId) {
    try {
        OrderedJsonObject params;
        params.insert(QStringLiteral("p_room_id"), roomId);
        params.insert(QStringLiteral("p_last_read_message_id"), jsonOrNull(lastReadMessageId));
        co_await session().client().rpc(QStringLiteral("bot_mark_room_read"), std::move(params));
    } catch (...) {
        // Failures are logged and swallowed, so a missed read mark never reaches the caller.
        AppLogger::error(QStringLiteral("markRoomRead failed"), std::current_exception());
    }
}

Task<void> ChatRepository::deleteMessage(QString messageId) {
    try {
        OrderedJsonObject params;
        params.insert(QStringLiteral("p_message_id"), messageId);
        co_await session().client().rpc(QStringLiteral("bot_delete_message"), std::move(params));
    } catch (...) {
        AppLogger::error(QStringLiteral("deleteMessage failed"), std::current_exception());
        throw;
    }
}

Task<void> ChatRepository::blockUserInRoom(QString roomId, QString userId) {
    // requireUserId runs before the try, so a signed-out call fails without this method's log
    // line.
    const QString bannedBy = session().requireUserId();
    try {
        OrderedJsonObject params;
        params.insert(QStringLiteral("p_user_id"), userId);
        params.insert(QStringLiteral("p_room_id"), roomId);
        params.insert(QStringLiteral("p_banned_by"), bannedBy);
        params.insert(QStringLiteral("p_reason"), QStringLiteral("abuse"));
        // Every block is sent with the fixed reason "abuse" and duration "7d".
        params.insert(QStringLiteral("p_duration"), QStringLiteral("7d"));
        co_await session().client().rpc(QStringLiteral("bot_ban_user"), std::move(params));
    } catch (...) {
        AppLogger::error(QStringLiteral("blockUserInRoom failed"), std::current_exception());
        throw;
    }
}

Task<void> ChatRepository::reportMessage(QString messageId, QString reason,
                                         std::optional<QString> details) {
    // As in blockUserInRoom, a signed-out call fails here, unlogged, before anything is sent.
    const QString reporterId = session().requireUserId();
    try {
        OrderedJsonObject params;
        params.insert(QStringLiteral("p_reporter_id"), reporterId);
        params.insert(QStringLiteral("p_message_id"), messageId);
        params.insert(QStringLiteral("p_reason"), reason);
        params.insert(QStringLiteral("p_details"), jsonOrNull(details));
        const QJsonValue reply =
            co_await session().client().rpc(QStringLiteral("bot_report_message"), std::move(params));
        // A reply reporting already_reported becomes an Exception with that text and is logged
        // like any other failure.
        if (reply.isObject() &&
            reply.toObject().value(QLatin1String("error")) == QJsonValue(QStringLiteral("already_reported"))) {
            throw Exception(QStringLiteral("already_reported"));
        }
    } catch (...) {
        AppLogger::error(QStringLiteral("reportMessage failed"), std::current_exception());
        throw;
    }
}

// ------------------------------------------------------------------------ live room ---

namespace {

void deliverChange(const QJsonObject& change, const ChatRepository::MessageCallback& onMessage) {
    try {
        // A change without a "new" object reaches fromJson as an empty object; any throw is logged
        // and the message is dropped, so nothing escapes into the realtime callback.
        onMessage(ChatMessage::fromJson(change.value(QLatin1String("new")).toObject()));
    } catch (...) {
        AppLogger::error(QStringLiteral("Live chat message dropped"), std::current_exception());
    }
}

}  // namespace

std::shared_ptr<ChatRoomChannel> ChatRepository::subscribeToRoom(QString roomId, MessageCallback onMessage) {
    // Runs first, so an invalid id throws before any channel is created.
    const QString filterValue = roomFilterValue(roomId);
    auto handle = std::make_shared<ChatRoomChannel>();
    handle->roomId = roomId;
    // The topic is "chat:" followed by the room id; only inserts into public.chat_messages whose
    // room_id equals the filter value are delivered.
    auto* channel = session().client().channel(QStringLiteral("chat:") + roomId);
    handle->channel = channel;
    channel
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"),
                            QStringLiteral("chat_messages"),
                            PostgresChangeFilter{QStringLiteral("room_id"), filterValue},
                            [onMessage = std::move(onMessage)](const QJsonObject& change) {
                                deliverChange(change, onMessage);
                            })
        .subscribe();
    return handle;
}

void ChatRepository::watchRoomLink(const std::shared_ptr<ChatRoomChannel>& channel, LiveLinkCallback onLink) {
    // A null handle or an empty channel pointer is ignored.
    if (channel && channel->channel) {
        watchLiveLink(channel->channel.data(), std::move(onLink));
    }
}

std::shared_ptr<ChatRoomChannel> ChatRepository::watchRoomListLink(LiveLinkCallback onLink) {
    // Each list has a topic of its own, so that closing one leaves no other without its channel.
    static quint64 lists = 0;
    auto handle = std::make_shared<ChatRoomChannel>();
    auto* channel = session().client().channel(QStringLiteral("rooms:") + QString::number(++lists));
    handle->channel = channel;
    watchLiveLink(channel, std::move(onLink));
    channel->subscribe();
    return handle;
}

Task<void> ChatRepository::unsubscribeFromRoom(std::shared_ptr<ChatRoomChannel> channel) {
    if (!channel || !channel->channel || !session().hasClient()) {
        co_return;  // nothing open, or the client (and its channels) already gone
    }
    co_await session().client().removeChannel(channel->channel.data());
}

void ChatRepository::releaseRoomChannel(std::shared_ptr<ChatRoomChannel> channel) {
    // Runs in the repository's own task scope, so a caller can drop the handle without awaiting
    // the removal.
    releases_.launch(unsubscribeFromRoom(std::move(channel)));
}

// ------------------------------------------------------------------------- providers ---

const Provider<std::shared_ptr<ChatRepository>> chatRepositoryProvider([](Ref& ref) {
    // As with the permissions repository, required() makes building fail when the session has no
    // client.
    return std::make_shared<ChatRepository>(ref.watch(backendSessionProvider).required());
});

// readFrom keeps the repository alive until getChatRooms answers.
const FutureProvider<QList<ChatRoomListItem>> chatRoomsProvider(
    [](Ref& ref) { return readFrom(ref.watch(chatRepositoryProvider), &ChatRepository::getChatRooms); });

}  // namespace korvanta
