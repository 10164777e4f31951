// UserRepository: data access for user profiles in the backend table "users": reading a
// profile (with its posts count raised to the user's visible chat messages), editing the
// signed-in user's profile, uploading avatar pictures to the storage bucket "avatars",
// recording the signed-in user's last activity, and the two platform counts of the welcome
// page. One instance serves the run (userRepositoryProvider); it keeps no cache.
//
// Every written "last_active_at" is the current moment in UTC as ISO-8601 text ending in "Z",
// and the online count compares the column with a bound in the same form.
#pragma once


#include "platform/async/task.h"
#include "platform/core/date_time.h"
#include "platform/state/state.h"
#include "shared/models/app_user.h"
#include "shared/repositories/backend_repository.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace korvanta {


// The two counts of the welcome page.
struct PlatformStats {
    qint64 totalUsers = 0;   // users rows that are not demonstration accounts
    qint64 onlineUsers = 0;  // of those, the ones active in the last 5 minutes

    bool operator==(const PlatformStats&) const = default;
};

// The columns updateProfile may change; an absent field leaves its column untouched, an empty
// text is written as it is.
struct ProfileUpdate {
    std::optional<QString> displayName = std::nullopt;
    std::optional<QString> username = std::nullopt;
    std::optional<QString> bio = std::nullopt;
    std::optional<QString> avatarUrl = std::nullopt;
};

class UserRepository : public BackendRepository {
public:
    // How far back an activity still counts as online.
    static constexpr qint64 kOnlineWindowSeconds = 5 * 60;

    explicit UserRepository(BackendSession session);
    virtual ~UserRepository();

    // The user of that id with the posts count raised to the number of the user's visible chat
    // messages when that is larger; nothing when there is no such row.
    virtual Task<std::optional<AppUser>> getUserById(QString userId);
    // The signed-in user's row; nothing when nobody is signed in (no request) or no row.
    virtual Task<std::optional<AppUser>> getCurrentUserProfile();
    // Updates the signed-in user's row and answers it. Fails with "No authenticated user" when
    // nobody is signed in, and with "User profile not found" when nothing was given and no row
    // can be read.
    virtual Task<AppUser> updateProfile(ProfileUpdate update);
    // Stores the picture at "<userId>/avatar.<extension>" in "avatars" (replacing the object)
    // and answers its public address.
    virtual Task<QString> uploadAvatar(QString userId, QByteArray bytes, QString extension);
    // Sets the signed-in user's "last_active_at" to now. Never fails: a failure is logged.
    virtual Task<void> updateLastActive();
    virtual Task<PlatformStats> getPlatformStats();

    // The current moment as the repository writes it: UTC, ISO-8601, ending in "Z".
    static QString lastActiveText(const DateTime& moment = DateTime::nowUtc());

protected:
    // For test doubles that answer every call themselves.
    UserRepository() = default;
};

// The one repository of the run, over the process-wide backend client (reading it fails when
// the backend was never initialised).
extern const Provider<std::shared_ptr<UserRepository>> userRepositoryProvider;

// The welcome page's counts: fetched on first watch and again after every invalidation; while
// it loads again the previous counts stay; a failure is its error state.
extern const FutureProvider<PlatformStats> platformStatsProvider;

}  // namespace korvanta
