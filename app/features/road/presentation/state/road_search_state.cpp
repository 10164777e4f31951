/*
 * Shared search-state logic: runRefresh awaits a fresh user location and moves the query there
 * only when the fix is ready and has a position. After that it calls the page's reloadLists in
 * every case. bootstrapLocation runs the task in the object's own scope, while refresh hands it to
 * the caller to await.
 */
#include "features/road/presentation/state/road_search_state.h"

#include "features/road/presentation/providers/road_providers.h"

namespace korvanta {

RoadSearchState::RoadSearchState(ProviderContainer& container, Reload reloadLists, Reload reloadList,
                                 const StateProvider<bool>& layer, QObject* parent)
    : QObject(parent), container_(container), reloadLists_(reloadLists), reloadList_(reloadList), layer_(&layer) {}

RoadSearchState::~RoadSearchState() = default;

// Static: the coroutine frame holds the container pointer and the reload function, not this.
Task<void> RoadSearchState::runRefresh(ProviderContainer* container, Reload reloadLists) {
    const UserLocationState state = co_await refreshRoadUserLocation(*container);
    if (state.status == UserLocationStatus::ready && state.position) {
        container->read(roadQueryProvider.notifier()).syncFromPosition(*state.position);
    }
    reloadLists(*container);
}

void RoadSearchState::bootstrapLocation() {
    scope_.launch(runRefresh(&container_, reloadLists_));
}

Task<void> RoadSearchState::refresh() {
    return runRefresh(&container_, reloadLists_);
}

void RoadSearchState::expandRadius() {
    // Sets 80 km whatever the radius was, then reloads only the page's own list.
    container_.read(roadQueryProvider.notifier()).setRadiusKm(80);
    reloadList();
}

void RoadSearchState::showLayerOnMap() {
    container_.set(*layer_, true);
    goToMap();
}

void RoadSearchState::goToMap() {
    emit navigateRequested(QStringLiteral("/map"));
}

}  // namespace korvanta
