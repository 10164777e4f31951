/*
 * MapScreenState holds the map screen's fields and signals and coordinates four helpers made in
 * the constructor (camera publisher, weather, road overlays, location flow), each holding a
 * reference back to it. start() runs once: it loads preferences, favourites and shipped stations
 * and watches backend health, then, after the current event, applies the offline region or default
 * viewport and any pending focus, starts the location bootstrap and reads board prices. Camera
 * moves feed the zoom, the weather and overlay debounces, the intent hint and the publisher.
 * Counts, empty-state texts and the offline notice are derived from providers each time they are
 * asked for. Many public methods only forward to a helper.
 */
#include "features/map/presentation/state/map_screen_state.h"

#include "core/channels/preferences_store.h"
#include "shared/data/russian_cities.h"
#include "core/backend_session.h"
#include "core/service_providers.h"
#include "shared/providers/map_layer_providers.h"
#include "features/map/presentation/utils/map_clusters.h"
#include "features/map/presentation/utils/map_viewport.h"
#include "features/map/presentation/state/map_camera_publisher.h"
#include "features/map/presentation/state/map_location_flow.h"
#include "features/map/presentation/state/map_weather.h"
#include "platform/async/signal_awaiter.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"
#include "shared/providers/app_settings_providers.h"
#include "shared/providers/bundled_stations_provider.h"
#include "features/offline_regions/presentation/providers/offline_region_providers.h"
#include "shared/repositories/business_repository.h"

#include <QPointer>

#include <cmath>

namespace korvanta {

using platform::tilemap::LatLng;
using platform::tilemap::MapCamera;

// One shared preferences store per container, read through preferences() for the theme mode and
// the favourites.
const Provider<std::shared_ptr<const PreferencesStore>> mapPreferencesStoreProvider(
    [](Ref&) { return std::make_shared<const PreferencesStore>(); });

namespace {

QString trKey(const QString& key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(key, args);
}

// Store and ids are taken by value, so the coroutine frame keeps its own copies after the toggle
// returns; a failed save is only logged.
Task<void> persistFavorites(std::shared_ptr<const PreferencesStore> store, QStringList ids) {
    try {
        co_await store->setStringList(QString::fromLatin1(MapScreenState::kFavoritesKey), ids);
    } catch (...) {
        AppLogger::warning(QStringLiteral("Map favourites could not be saved"), std::current_exception());
    }
}

}  // namespace

MapScreenState::MapScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), mapController(new platform::tilemap::MapController(this)), container_(container) {
    mapController->move(userPosition, kDefaultZoom);
    viewportDebounce.setSingleShot(true);
    viewportDebounce.setInterval(kViewportDebounceMs);
    weatherDebounce.setSingleShot(true);
    weatherDebounce.setInterval(kWeatherDebounceMs);
    overlayDebounce.setSingleShot(true);
    overlayDebounce.setInterval(kOverlayDebounceMs);
    clockTimer.setInterval(1000);
    offlineRetry_.setInterval(kOfflineRetryMs);
    connect(&offlineRetry_, &QTimer::timeout, this, &MapScreenState::retryNow);
    camera_ = std::make_unique<MapCameraPublisher>(*this);
    weather_ = std::make_unique<MapWeather>(*this);
    roads_ = std::make_unique<MapRoadOverlays>(*this);
    location_ = std::make_unique<MapLocationFlow>(*this);
    // The camera callback is installed last, so camera events reach onCameraChanged only once all
    // four helpers exist.
    mapController->setOnPositionChanged(
        [this](const MapCamera& camera, bool hasGesture) { onCameraChanged(camera, hasGesture); });
}

MapScreenState::~MapScreenState() {
    // Removed first, so a camera event during teardown no longer calls into a half-destroyed
    // state.
    mapController->setOnPositionChanged({});
    viewportDebounce.stop();
    weatherDebounce.stop();
    overlayDebounce.stop();
    clockTimer.stop();
    offlineRetry_.stop();
}

std::shared_ptr<const PreferencesStore> MapScreenState::preferences() const {
    return container_.read(mapPreferencesStoreProvider);
}

void MapScreenState::setRoadQueryAccess(MapRoadQueryAccess access) {
    roads_->setQueryAccess(std::move(access));
}

void MapScreenState::setWeatherRequest(std::function<void(LatLng, bool)> request) {
    weather_->setRequest(std::move(request));
}

void MapScreenState::setRoadPoiLink(std::function<QString(const RoadsidePoi&)> link) {
    roads_->setPoiLink(std::move(link));
}

void MapScreenState::showNotice(const QString& text, int durationMs) {
    if (prompts_) prompts_->showNotice(text, durationMs);
}

// ---- start-up ---------------------------------------------------------------------------------

void MapScreenState::start() {
    // Idempotent: a second start() does nothing.
    if (started_) return;
    started_ = true;
    clockTimer.start();
    scope_.launch(loadMapPreferences());
    scope_.launch(loadFavoriteStations());
    startScope_.launch(loadBundledStations());
    watchBackendHealth();
    roads_->watchFocus();
    // After the first frame.
    QTimer::singleShot(0, this, [this] {
        applyActiveOfflineRegionViewport();
        applyMapFocus();  // a focus set before the map opened
        location_->startBootstrap();
        scope_.launch(loadPublicBoardPrices());
    });
}

void MapScreenState::watchBackendHealth() {
    // While the status requests fail, ask again now and then and as soon as the realtime socket
    // reconnects; the first answer brings the statuses back and ends the notice. A run that
    // heard from the backend is also the moment to read board prices that failed before: the
    // ticker fills while the map stays open.
    healthSubscription_ = container_.listen(
        mapLiveStatusHealthProvider,
        [this](const MapLiveStatusHealth& health) {
            // A health report that is no longer offline is also a moment to retry a failed
            // board-price read; the retry timer is rechecked on every report.
            if (!health.offline) retryBoardPricesIfFailed();
            updateRetryTimer();
            emit changed();
        },
        true);
    // Without a backend client the retry timer alone.
    if (platform::supabase::SupabaseClient* client = container_.read(backendSessionProvider).clientOrNull()) {
        // Each reconnect of the realtime socket triggers an immediate retry.
        connect(&client->realtime(), &platform::supabase::RealtimeClient::connected, this, &MapScreenState::retryNow);
    }
}

void MapScreenState::retryNow() {
    // Stations are reloaded only while the live statuses are offline; board prices are retried
    // only if their read failed.
    if (container_.read(mapLiveStatusHealthProvider).offline) container_.invalidate(mapStationsProvider);
    retryBoardPricesIfFailed();
}

void MapScreenState::retryBoardPricesIfFailed() {
    if (boardPricesRead_ == BoardPricesRead::failed) scope_.launch(loadPublicBoardPrices());
}

void MapScreenState::updateRetryTimer() {
    const bool needed =
        container_.read(mapLiveStatusHealthProvider).offline || boardPricesRead_ == BoardPricesRead::failed;
    // Starting only when inactive keeps a running interval from being reset on every health
    // report.
    if (needed && !offlineRetry_.isActive()) offlineRetry_.start();
    if (!needed) offlineRetry_.stop();
}

Task<void> MapScreenState::loadBundledStations() {
    BundledStationsService* bundled = nullptr;
    try {
        bundled = container_.read(bundledStationsServiceProvider);
    } catch (...) {
        co_return;
    }
    if (!bundled) co_return;
    try {
        co_await bundled->load();
    } catch (...) {
        AppLogger::warning(QStringLiteral("Shipped stations could not be loaded"), std::current_exception());
    }
    // Invalidated even when the load threw, so the station feed is read again in either case.
    container_.invalidate(mapStationsProvider);
}

Task<void> MapScreenState::loadMapPreferences() {
    try {
        const std::optional<QString> stored = co_await preferences()->getString(QString::fromLatin1(kThemeModeKey));
        mapThemeMode = readMapThemeMode(stored);
        emit changed();
        container_.set(mapThemeModeProvider, mapThemeMode);
    } catch (...) {
        // The initial "night" stays.
    }
}

Task<void> MapScreenState::updateMapThemeMode(QString mode) {
    // Any mode other than "night" is stored as "auto". The provider gets it before the save; if
    // the save fails, the screen field keeps its old mode.
    const QString value = mode == QLatin1String("night") ? QStringLiteral("night") : QStringLiteral("auto");
    container_.set(mapThemeModeProvider, value);
    try {
        co_await preferences()->setString(QString::fromLatin1(kThemeModeKey), value);
    } catch (...) {
        co_return;  // the provider already holds the new mode; the screen keeps its own
    }
    mapThemeMode = value;
    emit changed();
}

Task<void> MapScreenState::loadFavoriteStations() {
    try {
        const std::optional<QStringList> stored =
            co_await preferences()->getStringList(QString::fromLatin1(kFavoritesKey));
        QStringList ids;
        // Duplicates are dropped and first occurrences keep their order; a missing entry gives an
        // empty list.
        for (const QString& id : stored.value_or(QStringList{})) {
            if (!ids.contains(id)) ids.append(id);
        }
        favoriteStationIds = ids;
        emit changed();
    } catch (...) {
    }
}

void MapScreenState::toggleFavoriteStation(const QString& stationId) {
    // removeOne returns false when the id is absent, so the same call adds or removes. The save
    // gets a snapshot of the list as it is now.
    if (!favoriteStationIds.removeOne(stationId)) {
        favoriteStationIds.append(stationId);
    }
    emit changed();
    try {
        scope_.launch(persistFavorites(preferences(), favoriteStationIds));
    } catch (...) {
    }
}

Task<void> MapScreenState::loadPublicBoardPrices() {
    // A read already running or answered is not repeated; the initial and failed states allow one.
    // No repository ends in answered, so the retry timer never waits for it.
    if (boardPricesRead_ == BoardPricesRead::running || boardPricesRead_ == BoardPricesRead::answered) co_return;
    boardPricesRead_ = BoardPricesRead::running;
    std::shared_ptr<BusinessRepository> repository;
    try {
        repository = container_.read(businessRepositoryProvider);
    } catch (...) {
        repository.reset();
    }
    if (!repository) {
        boardPricesRead_ = BoardPricesRead::answered;  // nothing to read, nothing to retry
        co_return;
    }
    QList<QJsonObject> rows;
    try {
        rows = co_await repository->getPublicBoardPrices();
    } catch (...) {
        // The repository logged it; the next read that can answer tries again.
        boardPricesRead_ = BoardPricesRead::failed;
        // Failed keeps the retry timer running until a later read answers.
        updateRetryTimer();
        co_return;
    }
    boardPricesRead_ = BoardPricesRead::answered;
    boardPrices = rows;
    updateRetryTimer();
    emit changed();
}

void MapScreenState::applyDefaultRussiaViewport() {
    camera_->showArea(defaultRussiaBounds(), {kMoscowLatitude, kMoscowLongitude}, kDefaultZoom);
    emit changed();
}

void MapScreenState::applyActiveOfflineRegionViewport() {
    std::optional<OfflineRegionDefinition> region;
    try {
        region = container_.read(activeOfflineRegionProvider);
    } catch (...) {
        region.reset();
    }
    // Without an active offline region, or when reading it throws, the default Russia view is
    // shown.
    if (!region) {
        applyDefaultRussiaViewport();
        return;
    }
    applyRegionViewport(*region);
    loadOfflinePackParts(region->id);
}

void MapScreenState::applyRegionViewport(const OfflineRegionDefinition& region) {
    camera_->showArea(MapViewportBounds{region.minLat, region.minLng, region.maxLat, region.maxLng},
                      {region.latitude, region.longitude}, region.zoom);
    // After showing the region, the overlays are refreshed for its centre.
    roads_->launchRefresh();
    emit changed();
}

void MapScreenState::loadOfflinePackParts(const QString& regionId) {
    roads_->loadOfflinePackParts(regionId);
}

// Always answers no country, so a locate never changes the selected map country.
Task<std::optional<QString>> MapScreenState::detectIsoCountry() {
    // Reverse geocoding is not available on this platform.
    co_return std::nullopt;
}

void MapScreenState::maybeShowMapIntentHint(bool hasGesture, double cameraZoom) {
    // Shown at most once per state, only for a gesture at or below the hint's zoom limit and only
    // when prompts exist.
    if (!hasGesture || intentHintShown || cameraZoom > kIntentHintMaxZoom || !prompts_) return;
    intentHintShown = true;
    // The notice action may run after this state is gone; the QPointer turns it into a no-op then.
    const QPointer<MapScreenState> self(this);
    prompts_->showNotice(trKey(QStringLiteral("map.intent_hint_compact")), kIntentHintMs,
                         trKey(QStringLiteral("map.intent_hint_action")), [self] {
                             if (self) self->setFilter(QStringLiteral("favorites"));
                         });
}

// ---- derived values ---------------------------------------------------------------------------

QList<FuelStation> MapScreenState::currentStations(bool* loading) {
    const platform::state::AsyncValue<QList<FuelStation>> value = container_.read(mapStationsProvider);
    // The last loaded list is kept while a reload runs, so the map does not blank during it;
    // *loading reports the reload.
    if (const QList<FuelStation>* stations = value.valueOrNull(); stations && !value.isLoading()) {
        lastStations = *stations;
    }
    if (loading) *loading = value.isLoading();
    return lastStations;
}

MapFilterInput MapScreenState::filterInput() const {
    MapFilterInput input;
    input.searchQuery = searchQuery;
    input.filter = filter;
    if (hasUserPosition) {
        input.userLatitude = userPosition.latitude;
        input.userLongitude = userPosition.longitude;
    }
    input.zoom = zoom;
    // The list becomes a set for the filter's lookups; the position is filled in only after a fix.
    input.favoriteStationIds = QSet<QString>(favoriteStationIds.begin(), favoriteStationIds.end());
    input.displayTexts = displayTexts_;
    return input;
}

MapStationSelection MapScreenState::filteredStations(const QList<FuelStation>& stations) const {
    // Goes through filterMemo_, which is handed the current input on each call.
    return filterMemo_.filtered(stations, filterInput());
}

int MapScreenState::effectiveStationCount(qsizetype listSize) const {
    return korvanta::effectiveStationCount(listSize, container_.read(selectedMapCountryProvider));
}

bool MapScreenState::isMapNight(bool themeIsDark) const {
    return korvanta::isMapNight(mapThemeMode, hasUserPosition, weatherIsDay, themeIsDark);
}

std::optional<QDateTime> MapScreenState::currentWeatherLocalTime() const {
    return weather_->localTime();
}

namespace {

// True when the published box spans the feed limit or more in latitude or longitude; no published
// box counts as not too wide.
bool tooWideToDraw(const std::optional<MapViewportBounds>& published) {
    return published && (std::abs(published->maxLat - published->minLat) >= kMapFeedMaxSpanDegrees ||
                         std::abs(published->maxLng - published->minLng) >= kMapFeedMaxSpanDegrees);
}

}  // namespace

// Example: nothing passes the filter but 12 stations loaded gives 0, since the empty-state line
// explains it. With nothing loaded, a view that is not too wide and a live backend, the count
// comes from effectiveStationCount(0) for the selected country.
int MapScreenState::stationCount(qsizetype unfilteredCount, qsizetype filteredCount) const {
    if (filteredCount > 0) return int(filteredCount);
    // An empty map that a line explains counts 0.
    if (unfilteredCount > 0 || tooWideToDraw(container_.read(mapViewportBoundsProvider)) ||
        container_.read(mapLiveStatusHealthProvider).offline) {
        return 0;
    }
    return effectiveStationCount(0);
}

QString MapScreenState::stationCountText(qsizetype unfilteredCount, qsizetype filteredCount) const {
    return QString::number(stationCount(unfilteredCount, filteredCount)) + QLatin1Char(' ') +
           trKey(QStringLiteral("map.stations"));
}

std::optional<QString> MapScreenState::emptyStateText(qsizetype unfilteredCount, qsizetype filteredCount,
                                                      bool loading) const {
    // Checked in order: loaded but filtered away (search, then favourites, then other filters),
    // then too wide, then loading. The first match picks the line.
    if (filteredCount > 0) return std::nullopt;
    if (unfilteredCount > 0) {
        if (!searchQuery.isEmpty()) return trKey(QStringLiteral("map.empty_search"));
        if (filter == QLatin1String("favorites")) return trKey(QStringLiteral("map.empty_favorites"));
        return trKey(QStringLiteral("map.empty_filter"));
    }
    if (tooWideToDraw(container_.read(mapViewportBoundsProvider))) {
        const int hint = effectiveStationCount(0);
        return hint > 0 ? trKey(QStringLiteral("map.empty_zoom_in_count"), {{QStringLiteral("count"), QString::number(hint)}})
                        : trKey(QStringLiteral("map.empty_zoom_in"));
    }
    // While the backend is away the notice says why the map is empty, also during a retry.
    if (loading && !container_.read(mapLiveStatusHealthProvider).offline) return trKey(QStringLiteral("map.loading_stations"));
    return std::nullopt;  // a place without stations (the count says it), or the offline notice says why
}

std::optional<QString> MapScreenState::offlineNoticeText() const {
    const MapLiveStatusHealth health = container_.read(mapLiveStatusHealthProvider);
    if (!health.offline) return std::nullopt;
    // With no live status ever received, a plain notice; otherwise the last live time in local
    // HH:mm.
    if (!health.lastLiveUtc) return trKey(QStringLiteral("map.offline_no_statuses"));
    return trKey(QStringLiteral("map.offline_statuses_from"),
                 {{QStringLiteral("time"), health.lastLiveUtc->toLocalTime().toString(QStringLiteral("HH:mm"))}});
}

bool MapScreenState::showWideBanner(qsizetype unfilteredCount) const {
    // Shown until dismissed, only without a fix and above the station threshold.
    return !bannerDismissed && !hasUserPosition && unfilteredCount > kWideBannerMinStations;
}

// ---- camera -----------------------------------------------------------------------------------

void MapScreenState::onCameraChanged(const MapCamera& camera, bool hasGesture) {
    // The zoom field changes only past the redraw step, which limits redraws; the other steps get
    // every camera change.
    if (std::abs(camera.zoom - zoom) > kZoomRedrawStep) {
        zoom = camera.zoom;
        emit changed();
    }
    scheduleWeatherRefresh(camera.center);
    scheduleOverlayRefresh();
    maybeShowMapIntentHint(hasGesture, camera.zoom);
    camera_->cameraChanged(camera, hasGesture);
}

void MapScreenState::scheduleWeatherRefresh(LatLng point) {
    weather_->schedule(point);
}

void MapScreenState::scheduleOverlayRefresh() {
    roads_->schedule();
}

// ---- map input --------------------------------------------------------------------------------

void MapScreenState::tapMap() {
    selectedStation.reset();
    listCollapsed = true;
    emit changed();
}

void MapScreenState::tapCluster(LatLng center) {
    camera_->moveCamera(center, clusterTapZoom(zoom));
}

void MapScreenState::tapStation(const FuelStation& station, LatLng center) {
    selectedStation = station;
    emit changed();
    camera_->moveCamera(center, pinTapZoom(zoom));
}

void MapScreenState::selectStationFromList(const FuelStation& station) {
    listCollapsed = true;
    selectedStation = station;
    emit changed();
    camera_->moveCamera({station.latitude, station.longitude}, 14.5);
}

void MapScreenState::closeStation() {
    selectedStation.reset();
    listCollapsed = true;
    emit changed();
}

void MapScreenState::setSearchQuery(const QString& text) {
    // An unchanged value emits nothing, so typing the same text causes no redraw.
    if (text == searchQuery) return;
    searchQuery = text;
    emit changed();
}

void MapScreenState::setFilter(const QString& value) {
    if (value == filter) return;
    filter = value;
    emit changed();
}

void MapScreenState::setListCollapsed(bool collapsed) {
    if (collapsed == listCollapsed) return;
    listCollapsed = collapsed;
    emit changed();
}

void MapScreenState::dismissBanner() {
    bannerDismissed = true;
    emit changed();
}

void MapScreenState::closeDeniedBanner() {
    locationDenied = false;
    emit changed();
}

// Follows the same steps as a successful locate but for the city: the country is set to RU,
// userPosition is left untouched, and the camera always moves.
void MapScreenState::navigateToCity(const RussianCity& city) {
    const LatLng point{city.latitude, city.longitude};
    camera_->moveCamera(point, kLocateZoom);
    searchQuery.clear();
    emit changed();
    weather_->requestNow(point);
    container_.set(selectedMapCountryProvider, QStringLiteral("RU"));
    camera_->publishBounds(boxAround(city.latitude, city.longitude, kLocateHalfSpan), false);
    container_.invalidate(mapStationsProvider);
    roads_->launchRefresh();
}

// ---- location (MapLocationFlow) ------------------------------------------------------------

Task<void> MapScreenState::bootstrapLocationFlow() {
    // The location methods forward to MapLocationFlow; the start variants launch in its scope
    // rather than this object's.
    return location_->bootstrap();
}

Task<void> MapScreenState::openLocationAppSettings() {
    return location_->openAppSettings();
}

Task<void> MapScreenState::locateUser(bool userInitiated, bool showFeedback) {
    return location_->locateUser(userInitiated, showFeedback);
}

Task<void> MapScreenState::locateButtonFlow() {
    return location_->locateButtonFlow();
}

Task<void> MapScreenState::openDrivingAssistant() {
    return location_->openDrivingAssistant();
}

void MapScreenState::startLocate(bool userInitiated, bool showFeedback) {
    location_->startLocate(userInitiated, showFeedback);
}

void MapScreenState::startLocateButton() {
    location_->startLocateButton();
}

void MapScreenState::startDrivingAssistant() {
    location_->startDrivingAssistant();
}

void MapScreenState::startThemeMode(const QString& mode) {
    // The theme change runs in this object's scope.
    scope_.launch(updateMapThemeMode(mode));
}

void MapScreenState::startOpenLocationSettings() {
    location_->startOpenAppSettings();
}

void MapScreenState::geocodeAndNavigate(const QString& query) {
    // A blank query is ignored. An injected place search wins; otherwise the first matching city
    // is shown, and no match does nothing.
    if (query.trimmed().isEmpty()) return;
    if (placeSearch_) {
        placeSearch_(query);
        return;
    }
    const QList<RussianCity> cities = searchRussianCities(query);
    if (!cities.isEmpty()) {
        navigateToCity(cities.front());
    }
}

// ---- roadside overlays (MapRoadOverlays) -----------------------------------------------------

void MapScreenState::openRoadPoiLink(const RoadsidePoi& poi) {
    // The roadside methods forward to MapRoadOverlays, which owns the refresh generation and its
    // scope.
    roads_->openPoiLink(poi);
}

LatLng MapScreenState::mapOverlayCenter() const {
    return roads_->center();
}

Task<void> MapScreenState::refreshMapOverlays() {
    return roads_->refresh();
}

bool MapScreenState::isLayerAuthReady() const {
    return roads_->isLayerAuthReady();
}

void MapScreenState::toggleRoadLayer() {
    roads_->toggleRoadLayer();
}

void MapScreenState::togglePartsLayer() {
    roads_->togglePartsLayer();
}

Task<void> MapScreenState::setRoadLayer(bool enabled) {
    return roads_->setRoadLayer(enabled);
}

Task<void> MapScreenState::setPartsLayer(bool enabled) {
    return roads_->setPartsLayer(enabled);
}

void MapScreenState::applyMapFocus() {
    roads_->applyFocus();
}

}  // namespace korvanta
