// The state behind the feed tab: the chosen filter, the station the station filter is set to,
// the authors hidden for this run, the viewer's position, the filtered list of posts and the
// realtime subscription that refreshes that list while the feed is shown. The feed screen, its
// sheets and dialogs, and the post form read and change them.
#pragma once

#include "core/channels/device_position.h"
#include "platform/state/state.h"
#include "shared/models/fuel_post.h"

#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

namespace korvanta {

enum class FeedFilter { allRussia, nearby, region, station };
inline constexpr std::array kFeedFilters{FeedFilter::allRussia, FeedFilter::nearby, FeedFilter::region,
                                         FeedFilter::station};
// "feed.all_russia", "feed.nearby", "feed.region", "feed.station".
QString feedFilterLabelKey(FeedFilter filter);

// The station the station filter is set to.
struct FeedStationChoice {
    QString id;
    QString name;
    bool operator==(const FeedStationChoice&) const = default;
};

// The nearby filter's radius, inclusive.
inline constexpr double kFeedNearbyRadiusMeters = 30000.0;
// How long the position provider waits for a fresh fix.
inline constexpr int kFeedPositionTimeLimitMs = 12000;

extern const StateProvider<FeedFilter> feedFilterProvider;
extern const StateProvider<std::optional<FeedStationChoice>> feedSelectedStationProvider;
extern const StateProvider<QSet<QString>> blockedFeedUsersProvider;
// The viewer's position, or none; never an error.
extern const FutureProvider<std::optional<DevicePosition>> feedViewerPositionProvider;
// The posts the feed shows, newest first.
extern const FutureProvider<QList<FuelPost>> liveFeedPostsProvider;
// Holds the realtime subscription to new posts while something watches it; every insert
// invalidates liveFeedPostsProvider. When the channel joins again after it lost its link (the
// backend was down or restarted), or joins while the list has failed, the list is fetched
// again: posts published meanwhile reach no channel.
extern const Provider<bool> feedRealtimeProvider;
// Whether the feed's channel has lost its link to the backend and not joined again.
extern const StateProvider<bool> feedLinkLostProvider;

// The country a feed read asks for: the user's code as stored under the region filter.
std::optional<QString> feedRequestCountry(FeedFilter filter, const std::optional<QString>& userCountryCode);
// Steps 4 and 5 of the list: drops hidden authors, then filters by the chosen filter.
QList<FuelPost> filterFeedPosts(const QList<FuelPost>& posts, FeedFilter filter, const QSet<QString>& blocked,
                                const std::optional<DevicePosition>& viewer,
                                const std::optional<FeedStationChoice>& station);
// The viewer's distance to a point (haversine on a sphere of radius 6378137 m).
double feedDistanceMeters(const DevicePosition& viewer, double latitude, double longitude);

}  // namespace korvanta
