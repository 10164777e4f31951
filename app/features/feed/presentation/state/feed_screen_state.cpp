/*
 * Implements the feed logic. Each action is launched as a coroutine in one of four TaskScopes
 * (filter, link, SOS, action), and results reach the screen through signals: notices, pushes, the
 * station picker and the SOS dialog. Changes become visible by invalidating liveFeedPostsProvider
 * or by setting feedFilterProvider and blockedFeedUsersProvider, which the screen renders from.
 * openUrl and shareText default to the plug-in wrappers below and can be replaced before any link
 * or share action runs.
 */
#include "features/feed/presentation/state/feed_screen_state.h"

#include "core/channels/device_location.h"
#include "core/channels/share_client.h"
#include "core/backend_session.h"
#include "core/channels/url_launcher.h"
#include "core/service_providers.h"
#include "core/utils/flag_emoji.h"
#include "core/utils/time_ago.h"
#include "features/feed/presentation/utils/feed_format.h"
#include "features/feed/presentation/utils/feed_links.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/supabase_client.h"
#include "shared/navigation/app_routes.h"
#include "shared/providers/current_user_provider.h"
#include "shared/providers/user_location_provider.h"
#include "shared/repositories/chat_repository.h"
#include "shared/repositories/post_repository.h"

namespace korvanta {

using feed_format::text;

namespace {

// Each call builds a fresh launcher; the url parameter is a value, so it lives in the coroutine
// frame across the await.
Task<bool> launchWithPlugin(QString url) {
    co_return co_await UrlLauncher().launch(url);
}

Task<void> shareWithPlugin(QString text) {
    co_await ShareClient().share(text);
}

}  // namespace

FeedScreenState::FeedScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), openUrl(&launchWithPlugin), shareText(&shareWithPlugin), container_(container) {}

FeedScreenState::~FeedScreenState() = default;

// The session's id wins. The current-user row is used only when valueOrNull yields a user with a
// non-empty id; otherwise the result is none.
std::optional<QString> FeedScreenState::currentUserId() const {
    // Without a backend client the profile row below is all there is.
    if (std::optional<QString> id = container_.read(backendSessionProvider).userId()) {
        return id;
    }
    const CurrentUserState user = container_.read(currentUserProvider);
    if (const auto* value = user.valueOrNull(); value && *value && !(*value)->id.isEmpty()) {
        return (*value)->id;
    }
    return std::nullopt;
}

QString FeedScreenState::filterHint() const {
    switch (container_.read(feedFilterProvider)) {
    case FeedFilter::allRussia:
        return text(QStringLiteral("feed.hint_all_russia"));
    case FeedFilter::nearby:
        return text(QStringLiteral("feed.hint_nearby"));
    case FeedFilter::region:
        return text(QStringLiteral("feed.hint_region"));
    case FeedFilter::station:
        // The station filter with no chosen station shows the picker hint instead of a name.
        if (const auto station = container_.read(feedSelectedStationProvider)) {
            return QStringLiteral("⛽ ") + station->name;
        }
        return text(QStringLiteral("feed.station_picker_hint"));
    }
    // Reached only for a value outside the four cases; the hint is then empty.
    return {};
}

// Fills only the display values: "Driver" and "novice" stand in for a missing name or badge, a
// distance appears only when the viewer's position is known, and the first photo becomes the
// image.
FuelPostCardData FeedScreenState::cardValues(const FuelPost& post, const std::optional<DevicePosition>& viewer) const {
    FuelPostCardData data;
    data.authorName = post.userDisplayName.value_or(QStringLiteral("Driver"));
    data.authorBadge = post.userFuelHeroBadge.value_or(QStringLiteral("novice"));
    // Measured against the current time at each call, so a rebuilt card shows an updated age.
    data.timeAgo = shortTimeAgo(post.createdAt, DateTime::now());
    data.stationLabel = feed_format::stationLabel(post);
    data.city = post.city;
    data.countryCode = feed_format::displayCountryCode(post);
    data.countryFlag = flagEmoji(data.countryCode);
    if (viewer) {
        data.distanceLabel =
            feed_format::distanceLabelMeters(feedDistanceMeters(*viewer, post.latitude, post.longitude));
    }
    data.fuelType = post.fuelType;
    data.status = post.status();
    data.waitMinutes = post.waitTimeMinutes;
    data.description = post.description;
    data.helpfulCount = post.helpfulCount;
    data.commentsCount = post.commentsCount;
    data.isVerified = post.isVerified;
    if (!post.photoUrls.isEmpty()) {
        data.imageUrl = post.photoUrls.first();
    }
    return data;
}

// ---- filters ----------------------------------------------------------------------------

void FeedScreenState::selectFilter(FeedFilter filter) {
    filterScope_.launch(runSelectFilter(filter));
}

// Location is checked before the filter changes, so a refused nearby choice leaves the previous
// filter and list untouched. For the station filter the picker is requested only after the filter
// is already set.
Task<void> FeedScreenState::runSelectFilter(FeedFilter filter) {
    if (filter == FeedFilter::nearby) {
        // A separate statement: GCC 12 miscompiles co_await inside a && condition.
        const bool allowed = co_await ensureNearbyAccess();
        if (!allowed) {
            co_return;
        }
    }
    container_.set(feedFilterProvider, filter);
    container_.invalidate(liveFeedPostsProvider);
    if (filter == FeedFilter::station) {
        emit stationPickerRequested();
    }
}

// Gives true only when the service is on and permission is neither denied nor deniedForever, after
// at most one request. Service off gets its own notice; every other refusal, including a thrown
// error, falls through to the access-denied notice.
Task<bool> FeedScreenState::ensureNearbyAccess() {
    try {
        const std::shared_ptr<const DeviceLocation> location = container_.read(deviceLocationProvider);
        const bool enabled = co_await location->isLocationServiceEnabled();
        if (!enabled) {
            emit noticeRequested(text(QStringLiteral("map.enable_location_in_settings")));
            co_return false;
        }
        LocationPermission permission = co_await location->checkPermission();
        if (permission == LocationPermission::denied) {
            permission = co_await location->requestPermission();
        }
        if (permission != LocationPermission::denied && permission != LocationPermission::deniedForever) {
            co_return true;
        }
    } catch (...) {
        AppLogger::warning(QStringLiteral("Nearby access check failed"), std::current_exception());
    }
    emit noticeRequested(text(QStringLiteral("map.location_access_denied")));
    co_return false;
}

void FeedScreenState::refresh() {
    container_.invalidate(liveFeedPostsProvider);
}

// ---- card actions ------------------------------------------------------------------------

void FeedScreenState::vote(const FuelPost& post, const QString& voteType) {
    actionScope_.launch(runVote(post.id, voteType));
}

// Takes the id and vote type by value, since the post reference may not outlive the suspension. A
// success reloads the feed; a failure becomes a notice.
Task<void> FeedScreenState::runVote(QString postId, QString voteType) {
    try {
        co_await container_.read(postRepositoryProvider)->vote(postId, voteType);
        container_.invalidate(liveFeedPostsProvider);
    } catch (...) {
        emit noticeRequested(feed_format::errorMessage(std::current_exception()));
    }
}

void FeedScreenState::deletePost(const FuelPost& post) {
    actionScope_.launch(runDelete(post.id));
}

Task<void> FeedScreenState::runDelete(QString postId) {
    try {
        co_await container_.read(postRepositoryProvider)->deletePost(postId);
        container_.invalidate(liveFeedPostsProvider);
    } catch (...) {
        emit noticeRequested(feed_format::errorMessage(std::current_exception()));
    }
}

void FeedScreenState::blockAuthor(const FuelPost& post) {
    actionScope_.launch(runBlock(post.id, post.userId));
}

// The block goes ahead even when the report fails. The author's id is added to the hidden set (a
// repeated insert changes nothing), and the feed reloads so their posts disappear.
Task<void> FeedScreenState::runBlock(QString postId, QString userId) {
    try {
        co_await container_.read(postRepositoryProvider)
            ->reportPost(postId, QStringLiteral("abuse"), QStringLiteral("User blocked from feed by recipient"));
    } catch (...) {
        // The author is hidden all the same.
    }
    QSet<QString> blocked = container_.read(blockedFeedUsersProvider);
    blocked.insert(userId);
    container_.set(blockedFeedUsersProvider, blocked);
    container_.invalidate(liveFeedPostsProvider);
    emit noticeRequested(text(QStringLiteral("common.user_blocked")));
}

void FeedScreenState::share(const FuelPost& post) {
    // The share text is built now, with the configured website, before the sharer runs in
    // linkScope_.
    linkScope_.launch(runShare(feed_format::shareText(post, container_.read(feedLinksProvider).website)));
}

Task<void> FeedScreenState::runShare(QString text) {
    try {
        co_await shareText(text);
    } catch (...) {
        // A platform without a share sheet reports nothing.
        AppLogger::warning(QStringLiteral("Share failed"), std::current_exception());
    }
}

void FeedScreenState::openAuthor(const FuelPost& post) {
    emit pushRequested(
        AppRoutes::userProfileLocation(post.userId, post.userDisplayName.value_or(QStringLiteral("Driver"))));
}

void FeedScreenState::openStation(const FuelPost& post) {
    // A missing or blank station id opens the post's coordinates in a web map instead of the
    // analytics page.
    if (post.stationId && !post.stationId->trimmed().isEmpty()) {
        emit pushRequested(AppRoutes::stationAnalyticsLocation(*post.stationId));
        return;
    }
    const QUrl url = feed_format::webMapSearchUrl(container_.read(feedLinksProvider).webMapSearchBase, post.latitude,
                                                  post.longitude);
    // Fully encoded, so the coordinates in the search address reach the opener escaped.
    linkScope_.launch(runOpen(url.toString(QUrl::FullyEncoded)));
}

void FeedScreenState::openLink(const QString& url) {
    linkScope_.launch(runOpen(url));
}

// The opener's answer is discarded; only a thrown error is logged.
Task<void> FeedScreenState::runOpen(QString url) {
    try {
        co_await openUrl(url);
    } catch (...) {
        AppLogger::warning(QStringLiteral("Opening a link failed"), std::current_exception());
    }
}

// ---- SOS ---------------------------------------------------------------------------------

void FeedScreenState::startSosRequest() {
    sosScope_.launch(runSos());
}

// The driver's country comes from the loaded profile, defaulting to RU, and is upper-cased before
// pickRegionalRoom matches it against the rooms.
Task<void> FeedScreenState::runSos() {
    QString country;
    const CurrentUserState user = container_.read(currentUserProvider);
    if (const auto* value = user.valueOrNull(); value && *value && (*value)->countryCode) {
        country = *(*value)->countryCode;
    } else {
        country = QStringLiteral("RU");
    }
    country = country.toUpper();
    QList<ChatRoom> rooms;
    try {
        const QList<ChatRoomListItem> items = co_await container_.read(chatRepositoryProvider)->getChatRooms();
        // Only the room part of each list item is needed for the choice.
        for (const ChatRoomListItem& item : items) {
            rooms.append(item.room);
        }
    } catch (...) {
        // The request ends without a dialog or a notice.
        AppLogger::warning(QStringLiteral("SOS rooms unavailable"), std::current_exception());
        co_return;
    }
    const std::optional<ChatRoom> room = feed_format::pickRegionalRoom(rooms, country);
    // No matching room gives a notice instead of the dialog, while a failed room read gives
    // neither.
    if (!room) {
        emit noticeRequested(text(QStringLiteral("feed.sos_no_room")));
        co_return;
    }
    emit sosDialogRequested(*room);
}

// Only navigates: the route carries the prepared SOS text for the chat room to prefill, and the
// notice tells the driver it is ready to send.
void FeedScreenState::sendSos(const ChatRoom& room, const QString& fuel, const QString& priority, const QString& note) {
    emit pushRequested(AppRoutes::chatRoomLocation(room.id, room.name, feed_format::sosMessage(priority, fuel, note)));
    emit noticeRequested(text(QStringLiteral("feed.sos_prefill_ready")));
}

}  // namespace korvanta
