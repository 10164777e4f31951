/*
 * Declares the feed's providers and the plain functions they use. Filter, station choice and
 * blocked authors are simple state. loadFeedPosts watches them and the current user, fetches from
 * the post repository (narrowed by country only under the region filter), reads the viewer's
 * position only under the nearby filter, and passes everything through filterFeedPosts.
 * feedRealtimeProvider subscribes to new posts, invalidating liveFeedPostsProvider so it
 * refetches, and records in feedLinkLostProvider whether the channel's link is down.
 */
#include "features/feed/presentation/providers/feed_providers.h"

#include "core/channels/device_location.h"
#include "platform/log/app_logger.h"
#include "shared/providers/current_user_provider.h"
#include "shared/providers/user_location_provider.h"
#include "shared/repositories/post_repository.h"

#include <chrono>
#include <cmath>

namespace korvanta {

using platform::state::Lifetime;

// An enum value outside the four cases yields an empty key.
QString feedFilterLabelKey(FeedFilter filter) {
    switch (filter) {
    case FeedFilter::allRussia:
        return QStringLiteral("feed.all_russia");
    case FeedFilter::nearby:
        return QStringLiteral("feed.nearby");
    case FeedFilter::region:
        return QStringLiteral("feed.region");
    case FeedFilter::station:
        return QStringLiteral("feed.station");
    }
    return {};
}

double feedDistanceMeters(const DevicePosition& viewer, double latitude, double longitude) {
    return DeviceLocation::distanceBetween(viewer.latitude, viewer.longitude, latitude, longitude);
}

// Only the region filter with a known country narrows the request. Every other case, including
// region without a code, fetches posts from all countries.
std::optional<QString> feedRequestCountry(FeedFilter filter, const std::optional<QString>& userCountryCode) {
    if (filter == FeedFilter::region && userCountryCode) {
        return userCountryCode;
    }
    return std::nullopt;
}

// Keeps the posts' order. Hidden authors are dropped first, whatever the filter.
QList<FuelPost> filterFeedPosts(const QList<FuelPost>& posts, FeedFilter filter, const QSet<QString>& blocked,
                                const std::optional<DevicePosition>& viewer,
                                const std::optional<FeedStationChoice>& station) {
    QList<FuelPost> kept;
    for (const FuelPost& post : posts) {
        if (blocked.contains(post.userId)) {
            continue;
        }
        switch (filter) {
        case FeedFilter::allRussia:
        case FeedFilter::region:
            break;
        case FeedFilter::nearby: {
            // Without a position no post can be judged near, so the nearby filter yields an empty
            // list rather than an unfiltered one.
            if (!viewer) {
                return {};
            }
            const double distance = feedDistanceMeters(*viewer, post.latitude, post.longitude);
            // A distance that is not a number fails this test and drops the post.
            if (!(distance <= kFeedNearbyRadiusMeters)) {
                continue;
            }
            break;
        }
        case FeedFilter::station:
            // With a chosen station, only posts whose stationId equals its id pass; a post with no
            // stationId never matches. With no choice made, any post naming a station passes,
            // either by a non-empty id or by a name that is not blank.
            if (station) {
                if (post.stationId != station->id) {
                    continue;
                }
            } else {
                const bool hasId = post.stationId && !post.stationId->isEmpty();
                const bool hasName = post.stationName && !post.stationName->trimmed().isEmpty();
                if (!hasId && !hasName) {
                    continue;
                }
            }
            break;
        }
        kept.append(post);
    }
    return kept;
}

namespace {

using namespace std::chrono_literals;

// Gives up quietly at each step: location services off, or permission still refused after one
// request, yields no position. A last known fix is preferred; otherwise a fresh medium-accuracy
// fix is awaited for up to kFeedPositionTimeLimitMs (12 s). Any exception is logged and turned
// into no position, so this future never ends in error.
Task<std::optional<DevicePosition>> loadViewerPosition(Ref ref) {
    try {
        const std::shared_ptr<const DeviceLocation> location = ref.read(deviceLocationProvider);
        const bool enabled = co_await location->isLocationServiceEnabled();
        if (!enabled) {
            co_return std::nullopt;
        }
        LocationPermission permission = co_await location->checkPermission();
        if (permission == LocationPermission::denied) {
            permission = co_await location->requestPermission();
        }
        if (permission == LocationPermission::denied || permission == LocationPermission::deniedForever) {
            co_return std::nullopt;
        }
        std::optional<DevicePosition> last = co_await location->getLastKnownPosition();
        if (last) {
            co_return last;
        }
        co_return co_await location->getCurrentPosition(LocationAccuracy::medium,
                                                        std::chrono::milliseconds(kFeedPositionTimeLimitMs));
    } catch (...) {
        AppLogger::warning(QStringLiteral("Feed position unavailable"), std::current_exception());
        co_return std::nullopt;
    }
}

// Everything read by watch rebuilds this list when it changes. The station choice is watched only
// under the station filter, so picking a station does not refetch the other views.
Task<QList<FuelPost>> loadFeedPosts(Ref ref) {
    const std::shared_ptr<PostRepository> repository = ref.watch(postRepositoryProvider);
    const FeedFilter filter = ref.watch(feedFilterProvider);
    const QSet<QString> blocked = ref.watch(blockedFeedUsersProvider);
    const CurrentUserState user = ref.watch(currentUserProvider);
    std::optional<QString> userCountry;
    // Both the loaded state and the user inside it must be non-null. A signed-out or still-loading
    // user leaves the country unset.
    if (const auto* value = user.valueOrNull(); value && *value) {
        userCountry = (*value)->countryCode;
    }
    std::optional<FeedStationChoice> station;
    if (filter == FeedFilter::station) {
        station = ref.watch(feedSelectedStationProvider);
    }

    const QList<FuelPost> posts = co_await repository->getFeedPosts(feedRequestCountry(filter, userCountry));

    std::optional<DevicePosition> viewer;
    if (filter == FeedFilter::nearby) {
        try {
            // A failure reading the position leaves viewer empty, which makes filterFeedPosts
            // return no posts for the nearby filter.
            viewer = co_await platform::state::readFuture(&ref.container(), feedViewerPositionProvider);
        } catch (...) {
            viewer.reset();
        }
    }
    co_return filterFeedPosts(posts, filter, blocked, viewer, station);
}

// Returns false, with no subscription kept, when subscribing throws or the repository returns
// none. Otherwise the subscription lives until this provider is disposed, when onDispose drops the
// last reference held here.
bool subscribeFeedRealtime(Ref& ref) {
    const std::shared_ptr<PostRepository> repository = ref.read(postRepositoryProvider);
    platform::state::ProviderContainer* container = &ref.container();
    std::shared_ptr<PostSubscription> subscription;
    try {
        subscription = repository->subscribeToNewPosts(
            [container](const QJsonObject&) { container->invalidate(liveFeedPostsProvider); });
    } catch (...) {
        // Without a channel the list is refreshed by hand only.
        AppLogger::error(QStringLiteral("Feed realtime subscription failed"), std::current_exception());
        return false;
    }
    if (!subscription) {
        return false;  // nothing to hear (a repository without a realtime side)
    }
    subscription->watchLink([container](LiveLinkEvent event) {
        // The old flag is read before it is overwritten so that a join right after a loss can be
        // recognised. A list that failed earlier is also refetched on join.
        const bool wasLost = container->read(feedLinkLostProvider);
        container->set(feedLinkLostProvider, event == LiveLinkEvent::lost);
        if (event == LiveLinkEvent::joined && (wasLost || container->read(liveFeedPostsProvider).hasError())) {
            container->invalidate(liveFeedPostsProvider);
        }
    });
    ref.onDispose([subscription]() mutable { subscription.reset(); });
    return true;
}

}  // namespace

// The plain state providers keep their values for the whole run. The position, post list and
// realtime providers are auto-disposed, so a new watcher starts them fresh.
const StateProvider<FeedFilter> feedFilterProvider(FeedFilter::allRussia);
const StateProvider<std::optional<FeedStationChoice>> feedSelectedStationProvider(
    std::optional<FeedStationChoice>{});
const StateProvider<QSet<QString>> blockedFeedUsersProvider(QSet<QString>{});
const FutureProvider<std::optional<DevicePosition>> feedViewerPositionProvider(&loadViewerPosition,
                                                                               Lifetime::AutoDispose);
const FutureProvider<QList<FuelPost>> liveFeedPostsProvider(&loadFeedPosts, Lifetime::AutoDispose);
const StateProvider<bool> feedLinkLostProvider(false);
const Provider<bool> feedRealtimeProvider(&subscribeFeedRealtime, Lifetime::AutoDispose);

}  // namespace korvanta
