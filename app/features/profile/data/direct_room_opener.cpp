/*
 * Opens or fetches the direct room with another user through one backend remote procedure call and
 * turns the reply into an id and a display name. Any exception raised inside the body is logged
 * once and rethrown unchanged, so callers still see the original error.
 */
#include "features/profile/data/direct_room_opener.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonObject>

#include <exception>

namespace korvanta {

DirectRoomOpener::DirectRoomOpener(platform::supabase::SupabaseClient* client) : client_(client) {}

DirectRoomOpener::~DirectRoomOpener() = default;

Task<DirectRoomOpening> DirectRoomOpener::openDirectRoom(QString otherUserId) {
    try {
        // client_ is a QPointer, so a client that has been destroyed also reads as null here.
        if (!client_) {
            throwSupabaseNotInitialized();
        }
        platform::supabase::OrderedJsonObject params;
        params.insert(QString::fromUtf8("p_other_user_id"), otherUserId);
        const QJsonValue reply = co_await client_->rpc(QString::fromUtf8("bot_open_direct_room"), params);
        const QJsonObject room = reply.toObject();
        const QJsonValue id = room.value(QString::fromUtf8("id"));
        // Only a JSON string counts; a numeric or null id becomes empty and fails just below.
        const QString roomId = id.isString() ? id.toString() : QString();
        if (roomId.isEmpty()) {
            throw Exception(QString::fromUtf8("Direct room id is missing"));
        }
        QString name = room.value(QString::fromUtf8("name")).toString().trimmed();
        if (name.isEmpty()) {
            name = QString::fromUtf8("Chat");
        }
        co_return DirectRoomOpening{roomId, name};
    } catch (...) {
        AppLogger::error(QString::fromUtf8("openDirectRoom failed"), std::current_exception());
        throw;
    }
}

const Provider<std::shared_ptr<DirectRoomOpener>> directRoomOpenerProvider(
    [](Ref& ref) { return std::make_shared<DirectRoomOpener>(watchSupabaseClientOrNull(ref)); });

}  // namespace korvanta
