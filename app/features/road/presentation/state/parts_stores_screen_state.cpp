/*
 * Parts-page state: search text is kept in pending_ and applied by a single-shot timer that
 * restarts on each keystroke. Enter, clear and flush stop the timer and apply at once. Every
 * applied change writes to a provider and then reloads only the stores list.
 */
#include "features/road/presentation/state/parts_stores_screen_state.h"

#include "features/road/presentation/providers/road_providers.h"
#include "shared/providers/map_layer_providers.h"

namespace korvanta {

namespace {

void reloadStores(ProviderContainer& container) {
    container.invalidate(partsStoresProvider);
}

}  // namespace

PartsStoresScreenState::PartsStoresScreenState(ProviderContainer& container, QObject* parent)
    : RoadSearchState(container, &reloadPartsStores, &reloadStores, mapShowPartsStoresLayerProvider, parent) {
    debounce_.setSingleShot(true);
    debounce_.setInterval(kSearchPauseMs);
    // The timer applies pending_ as it stands when it fires, so only the last text typed before
    // the pause counts.
    connect(&debounce_, &QTimer::timeout, this, [this] { applySearch(pending_); });
}

void PartsStoresScreenState::setSearchText(const QString& text) {
    pending_ = text;
    // start() restarts a running timer: typing "a", "ab", "abc" 100 ms apart applies just "abc",
    // 400 ms after the last key.
    debounce_.start();
}

void PartsStoresScreenState::submitSearch(const QString& text) {
    // Stopping first keeps a later timeout from applying an older pending_ after the submitted
    // text.
    debounce_.stop();
    applySearch(text);
}

void PartsStoresScreenState::clearSearch() {
    debounce_.stop();
    pending_.clear();
    applySearch(QString());
}

void PartsStoresScreenState::flushPendingSearch() {
    // Acts only while the timer runs; with nothing pending it does nothing.
    if (debounce_.isActive()) {
        debounce_.stop();
        applySearch(pending_);
    }
}

void PartsStoresScreenState::applySearch(const QString& text) {
    const QString trimmed = text.trimmed();
    // The comparison is on the trimmed text, so "brake " typed after "brake" reloads nothing.
    if (container_.read(partsSearchQueryProvider) == trimmed) {
        return;  // the same search: the list already shows it
    }
    container_.set(partsSearchQueryProvider, trimmed);
    reloadList();
}

void PartsStoresScreenState::selectChain(std::optional<QString> chainCode) {
    container_.set(partsChainFilterProvider, std::move(chainCode));
    reloadList();
}

void PartsStoresScreenState::setSameDay(bool sameDay) {
    container_.read(roadQueryProvider.notifier()).setSameDayParts(sameDay);
    reloadList();
}

void PartsStoresScreenState::resetFilters() {
    container_.set(partsChainFilterProvider, std::optional<QString>());
    container_.read(roadQueryProvider.notifier()).setSameDayParts(false);
    reloadList();
}

void PartsStoresScreenState::openOnMap(const PartsStore& store) {
    focusPartsStoreOnMap(container_, store);
    goToMap();
}

}  // namespace korvanta
