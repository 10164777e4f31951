/*
 * Turns the signed-in user into the profile tab's header and menu through static functions that
 * take the user and the time as arguments, so they can run without an instance. The instance only
 * uses the provider container, to reload or invalidate the current user. header() and
 * menuEntries() build fresh values on each call, so the page can call them again on every
 * changed().
 */
#include "features/profile/presentation/state/profile_screen_state.h"

#include "platform/i18n/date_format.h"
#include "core/localization/i18n_text.h"
#include "platform/i18n/translator.h"
#include "shared/navigation/app_routes.h"
#include "shared/providers/current_user_provider.h"

namespace korvanta {



ProfileScreenState::ProfileScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {}

ProfileScreenState::~ProfileScreenState() = default;

void ProfileScreenState::reloadUser() {
    CurrentUserNotifier& notifier = container_.read(currentUserProvider.notifier());
    // The load runs in scope_, which is declared last so it is destroyed before container_;
    // nothing here awaits it or reads its result.
    scope_.launch(notifier.loadUser());
}

void ProfileScreenState::retry() {
    container_.invalidate(currentUserProvider);
}

bool ProfileScreenState::isOnline(const std::optional<DateTime>& lastActive, const DateTime& now) {
    if (!lastActive) {
        return false;
    }
    // The difference is counted in microseconds, so dividing by 60,000,000 gives whole minutes.
    // Five minutes 59 seconds gives 5 (online), six minutes gives 6 (not online), and a future
    // time gives a negative count (online).
    const qint64 minutes = now.difference(*lastActive).count() / (60LL * 1000 * 1000);  // toward zero
    return minutes <= 5;
}

QString ProfileScreenState::formatLastSeen(const std::optional<DateTime>& lastActive, const DateTime& now) {
    if (!lastActive) {
        return i18n(QStringLiteral("profile.last_seen_never"));
    }
    if (isOnline(lastActive, now)) {
        return i18n(QStringLiteral("profile.online_now"));
    }
    // The time is converted to local time and always formatted with the "ru" locale, whatever the
    // app's language.
    const QString time = platform::i18n::formatDate(lastActive->toLocal(), QStringLiteral("dd MMM, HH:mm"),
                                                    QStringLiteral("ru"));
    return i18n(QStringLiteral("profile.last_seen"), {{QStringLiteral("time"), time}});
}

QString ProfileScreenState::shortId(const QString& id) {
    return id.section(QLatin1Char('-'), 0, 0);
}

QString ProfileScreenState::formatRating(double rating) {
    return QString::number(rating, 'f', 1);
}

ProfileHeader ProfileScreenState::header(const std::optional<AppUser>& user, const DateTime& now) {
    ProfileHeader h;
    // A displayName that is present but empty is kept as an empty name; the fallback is used only
    // without a user or without a displayName.
    h.name = user && user->displayName ? *user->displayName : i18n(QStringLiteral("profile.driver_fallback"));
    // The no-user header shows the "never" text; with a user it is replaced below.
    h.lastSeen = formatLastSeen(std::nullopt, now);
    if (!user) {
        return h;
    }
    // Assigning through the base reference replaces only the ProfileFacts part, so name and
    // lastSeen set above stay as they are.
    static_cast<ProfileFacts&>(h) = ProfileFacts::of(*user);
    h.shortId = shortId(user->id);
    h.online = isOnline(user->lastActiveAt, now);
    h.lastSeen = formatLastSeen(user->lastActiveAt, now);
    return h;
}

QList<ProfileMenuEntry> ProfileScreenState::menuEntries(const std::optional<AppUser>& user,
                                                        const std::optional<QString>& regionName) {
    using K = ProfileMenuIconKind;
    std::optional<QString> posts;
    if (user) {
        // header() is called here only for its name, which does not depend on the time passed.
        const QString name = header(user, DateTime::now()).name;
        // The name travels also when it is empty: the public profile then shows it as it is.
        posts = name.isEmpty() ? AppRoutes::userProfileLocation(user->id, name) + QStringLiteral("?name=")
                               : AppRoutes::userProfileLocation(user->id, name);
    }
    // The rows keep this order. Only the map row has a subtitle. Without a user, the posts row has
    // no location.
    QList<ProfileMenuEntry> entries{
        {K::posts, i18n(QStringLiteral("profile.my_posts")), {}, posts},
        {K::saved, i18n(QStringLiteral("profile.saved")), {}, AppRoutes::feed},
        {K::badges, i18n(QStringLiteral("profile.badges")), {}, AppRoutes::badges},
        {K::loyalty, i18n(QStringLiteral("loyalty.title")), {}, AppRoutes::loyalty},
        {K::road, i18n(QStringLiteral("road.title")), {}, AppRoutes::road},
        {K::parts, i18n(QStringLiteral("road.parts_title")), {}, AppRoutes::parts},
        {K::obd, i18n(QStringLiteral("obd.title")), {}, AppRoutes::obd},
        {K::vehicle, i18n(QStringLiteral("vehicle.title")), {}, AppRoutes::vehicle},
        {K::notifications, i18n(QStringLiteral("notifications.title")), {}, AppRoutes::notifications},
        {K::mapCountry, i18n(QStringLiteral("profile.map_country")),
         regionName ? *regionName : i18n(QStringLiteral("profile.country_ru")), AppRoutes::offlineMaps},
        {K::settings, i18n(QStringLiteral("settings.title")), {}, AppRoutes::settings},
    };
    // The moderation row is appended last, so it is the twelfth row and only administrators get
    // it.
    if (user && user->isAdmin) {
        entries.append({K::admin, i18n(QStringLiteral("admin.moderation")), {}, AppRoutes::moderation});
    }
    return entries;
}

}  // namespace korvanta
