#include "features/road/presentation/state/parts_stores_screen_state.h"

#include "features/road/presentation/providers/road_providers.h"
#include "shared/providers/map_layer_providers.h"

namespace korvanta {

PartsStoresScreenState::PartsStoresScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {
    debounce_.setSingleShot(true);
    debounce_.setInterval(kSearchPauseMs);
    connect(&debounce_, &QTimer::timeout, this, [this] { applySearch(pending_); });
}

PartsStoresScreenState::~PartsStoresScreenState() = default;

Task<void> PartsStoresScreenState::runRefresh(ProviderContainer* container) {
    const UserLocationState state = co_await refreshRoadUserLocation(*container);
    if (state.status == UserLocationStatus::ready && state.position) {
        container->read(roadQueryProvider.notifier()).syncFromPosition(*state.position);
    }
    reloadPartsStores(*container);
}

void PartsStoresScreenState::bootstrapLocation() {
    scope_.launch(runRefresh(&container_));
}

Task<void> PartsStoresScreenState::refresh() {
    return runRefresh(&container_);
}

void PartsStoresScreenState::setSearchText(const QString& text) {
    pending_ = text;
    debounce_.start();
}

void PartsStoresScreenState::submitSearch(const QString& text) {
    debounce_.stop();
    applySearch(text);
}

void PartsStoresScreenState::clearSearch() {
    debounce_.stop();
    pending_.clear();
    applySearch(QString());
}

void PartsStoresScreenState::flushPendingSearch() {
    if (debounce_.isActive()) {
        debounce_.stop();
        applySearch(pending_);
    }
}

void PartsStoresScreenState::applySearch(const QString& text) {
    const QString trimmed = text.trimmed();
    if (container_.read(partsSearchQueryProvider) == trimmed) {
        return;  // the same search: the list already shows it
    }
    container_.set(partsSearchQueryProvider, trimmed);
    container_.invalidate(partsStoresProvider);
}

void PartsStoresScreenState::selectChain(std::optional<QString> chainCode) {
    container_.set(partsChainFilterProvider, std::move(chainCode));
    container_.invalidate(partsStoresProvider);
}

void PartsStoresScreenState::setSameDay(bool sameDay) {
    container_.read(roadQueryProvider.notifier()).setSameDayParts(sameDay);
    container_.invalidate(partsStoresProvider);
}

void PartsStoresScreenState::expandRadius() {
    container_.read(roadQueryProvider.notifier()).setRadiusKm(80);
    container_.invalidate(partsStoresProvider);
}

void PartsStoresScreenState::resetFilters() {
    container_.set(partsChainFilterProvider, std::optional<QString>());
    container_.read(roadQueryProvider.notifier()).setSameDayParts(false);
    container_.invalidate(partsStoresProvider);
}

void PartsStoresScreenState::openOnMap(const PartsStore& store) {
    focusPartsStoreOnMap(container_, store);
    emit navigateRequested(QStringLiteral("/map"));
}

void PartsStoresScreenState::showLayerOnMap() {
    container_.set(mapShowPartsStoresLayerProvider, true);
    emit navigateRequested(QStringLiteral("/map"));
}

}  // namespace korvanta
