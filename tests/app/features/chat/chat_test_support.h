// For the chat pages: small record builders and the pages' container with the fake repository
// (tests/support/fake_chat_repository.h).
#pragma once

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/state/provider_container.h"
#include "platform/supabase/network_exception.h"
#include "shared/repositories/chat_repository.h"
#include "tests/support/fake_chat_repository.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvanta::testing {

// Builds a ChatRoom from the given fields; only the country code and last message time are
// optional, and the creation time defaults to noon UTC on one fixed day, so rooms built without it
// share the same creation time.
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

// Wraps a room into a list item; by default it has no preview line and zero unread messages.
inline ChatRoomListItem makeItem(ChatRoom room, std::optional<QString> preview = std::nullopt, qint64 unread = 0) {
    return ChatRoomListItem{std::move(room), std::move(preview), unread};
}

inline ChatMessage makeMessage(const QString& id, const QString& userId, const QString& content,
                               DateTime created = DateTime::utc(2025, 1, 1, 12),
                               std::optional<QString> name = std::nullopt) {
    ChatMessage message;
    message.id = id;
    // Every message built here gets this same room id whatever the other arguments are, so a test
    // that needs messages from different rooms must overwrite roomId afterwards.
    message.roomId = QStringLiteral("6f1c2a9e-0b4d-4c1e-9a63-2f5d8e7b1c40");
    message.userId = userId;
    message.content = content;
    message.createdAt = created;
    message.userDisplayName = std::move(name);
    return message;
}

// The pages' container: the fake repository and the given box store (none for the room page).
inline std::unique_ptr<ProviderContainer> containerWith(std::shared_ptr<FakeChatRepository> repository,
                                                        platform::boxes::BoxStore* store) {
    // The cast makes the provider share ownership of the caller's fake, so the test can keep its
    // own pointer to script and inspect it; the box store is passed as a raw pointer, so the
    // caller must keep it alive while the container is used.
    return std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
        chatRepositoryProvider.overrideWithValue(std::static_pointer_cast<ChatRepository>(repository)),
        boxStoreProvider.overrideWithValue(store),
    });
}

}  // namespace korvanta::testing
