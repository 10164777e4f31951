// DirectRoomOpener: how the public profile's write button reaches a direct chat room with the
// driver it shows. The opener calls the backend procedure "bot_open_direct_room" the way the
// chat repository does (the room of the signed-in user and the other user, created when new),
// so the profile depends on one small operation rather than on the whole chat data layer.
#pragma once

#include "platform/async/task.h"
#include "platform/state/state.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace korvanta {

namespace platform::supabase {
class SupabaseClient;
}

// The room that was opened: its id and display name.
struct DirectRoomOpening {
    QString id;
    QString name;
    bool operator==(const DirectRoomOpening&) const = default;
};

class DirectRoomOpener {
public:
    explicit DirectRoomOpener(platform::supabase::SupabaseClient* client);
    virtual ~DirectRoomOpener();
    DirectRoomOpener(const DirectRoomOpener&) = delete;
    DirectRoomOpener& operator=(const DirectRoomOpener&) = delete;

    // The room with that user. Fails with "Direct room id is missing" when the reply has no
    // id; the name is the reply's trimmed "name", "Chat" when it has none. Backend refusals
    // (their text carries codes such as invalid_target_user) are logged and passed on.
    virtual Task<DirectRoomOpening> openDirectRoom(QString otherUserId);

protected:
    DirectRoomOpener() = default;

private:
    QPointer<platform::supabase::SupabaseClient> client_;
};

extern const Provider<std::shared_ptr<DirectRoomOpener>> directRoomOpenerProvider;

}  // namespace korvanta
