/*
 * Provides the station panel's two seams as functions. One confirms a station's status through the
 * post repository and returns the JSON reply as a variant map. The other builds a
 * StationPriceForYouLabel.
 */
#include "features/map/data/station_status_confirmation.h"

#include "features/loyalty/presentation/widgets/station_price_for_you.h"
#include "shared/repositories/post_repository.h"

#include <QJsonObject>

namespace korvanta {

namespace {

Task<QVariantMap> confirmThroughPosts(std::shared_ptr<PostRepository> posts, QString stationId) {
    const QJsonObject reply = co_await posts->confirmStationStatus(std::move(stationId));
    co_return reply.toVariantMap();
}

}  // namespace

const Provider<ConfirmStationStatusFn> confirmStationStatusProvider([](Ref& ref) -> ConfirmStationStatusFn {
    std::shared_ptr<PostRepository> posts = ref.watch(postRepositoryProvider);
    // The function holds the repository by shared pointer, so the repository stays alive as long
    // as the function is kept.
    return [posts](QString stationId) { return confirmThroughPosts(posts, std::move(stationId)); };
});

const Provider<StationPriceForYouFactory> stationPriceForYouFactoryProvider([](Ref&) -> StationPriceForYouFactory {
    return [](ProviderContainer& container, QString stationId, QString fuelType, bool compact) -> QWidget* {
        // The label is made with no parent, so the caller must give it one or delete it.
        return new StationPriceForYouLabel(container, std::move(stationId), std::move(fuelType), compact);
    };
});

}  // namespace korvanta
