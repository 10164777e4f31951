// ProfileScreenState: what the profile tab shows, without widgets: the header values derived
// from the signed-in user (name, rank, counters, presence, short id), the menu rows with their
// destinations, and the reload of the user when the tab's page is built. The page
// (ProfileScreen) renders it on changed().
#pragma once

#include "features/profile/presentation/state/profile_facts.h"
#include "features/profile/presentation/widgets/profile_menu_icon.h"
#include "platform/async/task_scope.h"
#include "platform/core/date_time.h"
#include "platform/state/state.h"
#include "shared/models/app_user.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace korvanta {

// One row of the menu: its icon kind, translated title, optional subtitle and the location a
// tap pushes (none: the tap does nothing).
struct ProfileMenuEntry {
    ProfileMenuIconKind kind;
    QString title;
    QString subtitle;
    std::optional<QString> location;
};

// The header's values for a user (or none).
struct ProfileHeader : ProfileFacts {
    QString name;
    std::optional<QString> shortId;  // only with a user
    bool online = false;
    QString lastSeen;
};

class ProfileScreenState : public QObject {
    Q_OBJECT
public:
    explicit ProfileScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~ProfileScreenState() override;

    // Asks the current-user notifier to load the row again (not awaited).
    void reloadUser();
    // Invalidates the current user (the failure view's retry).
    void retry();

    // Whether the whole minutes (counted toward zero) from `lastActive` to `now` are at most 5;
    // a time in the future counts as online.
    static bool isOnline(const std::optional<DateTime>& lastActive, const DateTime& now);
    // "profile.last_seen_never", "profile.online_now" or "profile.last_seen" with the local
    // time as "dd MMM, HH:mm".
    static QString formatLastSeen(const std::optional<DateTime>& lastActive, const DateTime& now);
    // The part of the id before its first "-" (the whole id without one).
    static QString shortId(const QString& id);
    // The rating with exactly one digit after the point.
    static QString formatRating(double rating);
    static ProfileHeader header(const std::optional<AppUser>& user, const DateTime& now);
    // The eleven rows, twelve for administrators; `regionName` is the active offline region's.
    static QList<ProfileMenuEntry> menuEntries(const std::optional<AppUser>& user,
                                               const std::optional<QString>& regionName);

signals:
    void changed();

private:
    ProviderContainer& container_;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta
