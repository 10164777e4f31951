#include "features/map/presentation/state/map_screen_state.h"

#include "core/channels/preferences_store.h"
#include "core/channels/url_launcher.h"
#include "shared/data/russian_cities.h"
#include "core/backend_session.h"
#include "core/service_providers.h"
#include "shared/providers/map_layer_providers.h"
#include "features/map/presentation/utils/map_clusters.h"
#include "features/map/presentation/utils/map_viewport.h"
#include "features/road/data/road_repository.h"
#include "features/road/presentation/providers/road_providers.h"
#include "features/road/presentation/utils/road_poi_ui.h"
#include "platform/async/signal_awaiter.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"
#include "shared/providers/app_settings_providers.h"
#include "shared/providers/bundled_stations_provider.h"
#include "features/offline_regions/presentation/providers/offline_region_providers.h"
#include "shared/repositories/business_repository.h"
#include "features/offline_regions/data/offline_region_service.h"

#include <QPointer>

#include <cmath>

namespace korvanta {

using platform::state::Provider;
using platform::state::Ref;
using platform::tilemap::LatLng;
using platform::tilemap::MapCamera;

const Provider<std::shared_ptr<const PreferencesStore>> mapPreferencesStoreProvider(
    [](Ref&) { return std::make_shared<const PreferencesStore>(); });

namespace {

QString trKey(const QString& key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(key, args);
}

// Whether the visible box lies inside the published one: a pan that keeps it there needs no
// new stations.
bool inside(const MapViewportBounds& outer, const platform::tilemap::LatLngBounds& visible) {
    return visible.south >= outer.minLat && visible.north <= outer.maxLat && visible.west >= outer.minLng &&
           visible.east <= outer.maxLng;
}

bool spansChanged(const MapViewportBounds& previous, const MapViewportBounds& next, double fraction) {
    const double latSpan = std::abs(previous.maxLat - previous.minLat);
    const double lngSpan = std::abs(previous.maxLng - previous.minLng);
    return std::abs(std::abs(next.maxLat - next.minLat) - latSpan) > fraction * latSpan ||
           std::abs(std::abs(next.maxLng - next.minLng) - lngSpan) > fraction * lngSpan;
}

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
    connect(&clockTimer, &QTimer::timeout, this, [this] {
        if (weatherServerUtc && weatherFetchedUtc) emit clockTicked();
    });
    offlineRetry_.setInterval(kOfflineRetryMs);
    connect(&offlineRetry_, &QTimer::timeout, this, [this] { container_.invalidate(mapStationsProvider); });
    connect(&viewportDebounce, &QTimer::timeout, this, [this] {
        const platform::tilemap::LatLngBounds visible = pendingViewportCamera_.visibleBounds();
        const MapViewportBounds box = expandBounds(visible);
        if (!shouldRefreshViewport(viewportBounds, box, pendingViewportGesture_)) return;
        // A drag that keeps the view inside the published box at about the same scale needs no
        // new stations: the map only repaints.
        if (pendingViewportGesture_ && viewportBounds && inside(*viewportBounds, visible) &&
            !spansChanged(*viewportBounds, box, 0.08)) {
            return;
        }
        publishBounds(box, true);
    });
    connect(&weatherDebounce, &QTimer::timeout, this, [this] {
        if (weatherRequest_) weatherRequest_(pendingWeatherPoint_, false);
    });
    connect(&overlayDebounce, &QTimer::timeout, this, [this] { overlayScope_.launch(refreshMapOverlays()); });
    mapController->setOnPositionChanged(
        [this](const MapCamera& camera, bool hasGesture) { onCameraChanged(camera, hasGesture); });
}

MapScreenState::~MapScreenState() {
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

std::shared_ptr<const DeviceLocation> MapScreenState::deviceLocation() const {
    return container_.read(deviceLocationProvider);
}

RoadQuery MapScreenState::roadQuery() const {
    if (roadQuery_.read) return roadQuery_.read();
    try {
        return container_.read(roadQueryProvider);
    } catch (...) {
        return RoadQuery::initial();
    }
}

void MapScreenState::syncRoadQuery(double latitude, double longitude) {
    if (roadQuery_.syncFromPosition) {
        roadQuery_.syncFromPosition(latitude, longitude);
        return;
    }
    try {
        container_.read(roadQueryProvider.notifier()).syncFromPosition(latitude, longitude);
    } catch (...) {
        AppLogger::warning(QStringLiteral("The road search could not follow the fix"), std::current_exception());
    }
}

void MapScreenState::showNotice(const QString& text, int durationMs) {
    if (prompts_) prompts_->showNotice(text, durationMs);
}

// ---- start-up ---------------------------------------------------------------------------------

void MapScreenState::start() {
    if (started_) return;
    started_ = true;
    clockTimer.start();
    scope_.launch(loadMapPreferences());
    scope_.launch(loadFavoriteStations());
    startScope_.launch(loadBundledStations());
    watchBackendHealth();
    focusSubscription_ = container_.listen(roadMapFocusProvider, [this](const std::optional<RoadMapFocus>& focus) {
        if (focus) QTimer::singleShot(0, this, [this] { applyMapFocus(); });
    });
    // After the first frame.
    QTimer::singleShot(0, this, [this] {
        applyActiveOfflineRegionViewport();
        applyMapFocus();  // a focus set before the map opened
        startScope_.launch(bootstrapLocationFlow());
        scope_.launch(loadPublicBoardPrices());
    });
}

void MapScreenState::watchBackendHealth() {
    // While the status requests fail, ask again now and then and as soon as the realtime socket
    // reconnects; the first answer brings the statuses back and ends the notice.
    healthSubscription_ = container_.listen(
        mapLiveStatusHealthProvider,
        [this](const MapLiveStatusHealth& health) {
            if (health.offline && !offlineRetry_.isActive()) offlineRetry_.start();
            if (!health.offline) offlineRetry_.stop();
            emit changed();
        },
        true);
    // Without a backend client the retry timer alone.
    if (platform::supabase::SupabaseClient* client = container_.read(backendSessionProvider).clientOrNull()) {
        connect(&client->realtime(), &platform::supabase::RealtimeClient::connected, this, [this] {
            if (container_.read(mapLiveStatusHealthProvider).offline) container_.invalidate(mapStationsProvider);
        });
    }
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
        for (const QString& id : stored.value_or(QStringList{})) {
            if (!ids.contains(id)) ids.append(id);
        }
        favoriteStationIds = ids;
        emit changed();
    } catch (...) {
    }
}

void MapScreenState::toggleFavoriteStation(const QString& stationId) {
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
    if (boardPricesLoaded_) co_return;
    boardPricesLoaded_ = true;
    std::shared_ptr<BusinessRepository> repository;
    try {
        repository = container_.read(businessRepositoryProvider);
    } catch (...) {
        co_return;
    }
    QList<QJsonObject> rows;
    try {
        rows = co_await repository->getPublicBoardPrices();
    } catch (...) {
        co_return;
    }
    boardPrices = rows;
    emit changed();
}

void MapScreenState::publishBounds(const MapViewportBounds& box, bool remember) {
    if (remember) viewportBounds = box;
    container_.set(mapViewportBoundsProvider, std::optional<MapViewportBounds>(box));
}

void MapScreenState::moveCamera(LatLng center, double cameraZoom) {
    mapController->move(center, cameraZoom);
}

void MapScreenState::applyDefaultRussiaViewport() {
    container_.set(selectedMapCountryProvider, QStringLiteral("RU"));
    publishBounds(defaultRussiaBounds(), true);
    zoom = kDefaultZoom;
    moveCamera({kMoscowLatitude, kMoscowLongitude}, kDefaultZoom);
    container_.invalidate(mapStationsProvider);
    emit changed();
}

void MapScreenState::applyActiveOfflineRegionViewport() {
    std::optional<OfflineRegionDefinition> region;
    try {
        region = container_.read(activeOfflineRegionProvider);
    } catch (...) {
        region.reset();
    }
    if (!region) {
        applyDefaultRussiaViewport();
        return;
    }
    applyRegionViewport(*region);
    loadOfflinePackParts(region->id);
}

void MapScreenState::applyRegionViewport(const OfflineRegionDefinition& region) {
    container_.set(selectedMapCountryProvider, QStringLiteral("RU"));
    publishBounds(MapViewportBounds{region.minLat, region.minLng, region.maxLat, region.maxLng}, true);
    zoom = region.zoom;
    moveCamera({region.latitude, region.longitude}, region.zoom);
    container_.invalidate(mapStationsProvider);
    overlayScope_.launch(refreshMapOverlays());
    emit changed();
}

void MapScreenState::loadOfflinePackParts(const QString& regionId) {
    QList<PartsStore> stores;
    try {
        stores = container_.read(offlineRegionServiceProvider)->getCachedPartsStores(regionId);
    } catch (...) {
        return;
    }
    if (stores.isEmpty()) return;
    partsStores = stores;
    container_.set(mapShowPartsStoresLayerProvider, true);
    emit changed();
}

Task<std::optional<QString>> MapScreenState::detectIsoCountry() {
    // Reverse geocoding is not available on this platform.
    co_return std::nullopt;
}

void MapScreenState::maybeShowMapIntentHint(bool hasGesture, double cameraZoom) {
    if (!hasGesture || intentHintShown || cameraZoom > kIntentHintMaxZoom || !prompts_) return;
    intentHintShown = true;
    const QPointer<MapScreenState> self(this);
    prompts_->showNotice(trKey(QStringLiteral("map.intent_hint_compact")), kIntentHintMs,
                         trKey(QStringLiteral("map.intent_hint_action")), [self] {
                             if (self) self->setFilter(QStringLiteral("favorites"));
                         });
}

// ---- derived values ---------------------------------------------------------------------------

QList<FuelStation> MapScreenState::currentStations(bool* reloading) {
    const platform::state::AsyncValue<QList<FuelStation>> value = container_.read(mapStationsProvider);
    if (const QList<FuelStation>* stations = value.valueOrNull(); stations && !value.isLoading()) {
        lastStations = *stations;
    }
    if (reloading) *reloading = value.isLoading() && !lastStations.isEmpty();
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
    input.favoriteStationIds = QSet<QString>(favoriteStationIds.begin(), favoriteStationIds.end());
    input.displayTexts = displayTexts_;
    return input;
}

MapStationSelection MapScreenState::filteredStations(const QList<FuelStation>& stations) const {
    return filterMemo_.filtered(stations, filterInput());
}

int MapScreenState::effectiveStationCount(qsizetype listSize) const {
    return korvanta::effectiveStationCount(listSize, container_.read(selectedMapCountryProvider));
}

bool MapScreenState::isMapNight(bool themeIsDark) const {
    return korvanta::isMapNight(mapThemeMode, hasUserPosition, weatherIsDay, themeIsDark);
}

std::optional<QDateTime> MapScreenState::currentWeatherLocalTime() const {
    if (!weatherServerUtc || !weatherFetchedUtc) return std::nullopt;
    const qint64 elapsedMs = weatherFetchedUtc->msecsTo(QDateTime::currentDateTimeUtc());
    QDateTime local = weatherServerUtc->addMSecs(elapsedMs).addSecs(weatherUtcOffsetSeconds);
    local.setTimeSpec(Qt::UTC);
    return local;
}

QString MapScreenState::stationCountText(qsizetype unfilteredCount, qsizetype filteredCount) const {
    // An empty map that the empty line explains counts 0; the country's hint stands only for a
    // feed still on its way.
    const qsizetype count = filteredCount > 0 || !emptyStateText(unfilteredCount, filteredCount)
                                ? effectiveStationCount(filteredCount)
                                : 0;
    return QString::number(count) + QLatin1Char(' ') + trKey(QStringLiteral("map.stations"));
}

std::optional<QString> MapScreenState::emptyStateText(qsizetype unfilteredCount, qsizetype filteredCount) const {
    if (filteredCount > 0) return std::nullopt;
    if (unfilteredCount > 0) {
        if (!searchQuery.isEmpty()) return trKey(QStringLiteral("map.empty_search"));
        if (filter == QLatin1String("favorites")) return trKey(QStringLiteral("map.empty_favorites"));
        return trKey(QStringLiteral("map.empty_filter"));
    }
    const std::optional<MapViewportBounds> published = container_.read(mapViewportBoundsProvider);
    const bool tooWide = published && (std::abs(published->maxLat - published->minLat) >= kMapFeedMaxSpanDegrees ||
                                       std::abs(published->maxLng - published->minLng) >= kMapFeedMaxSpanDegrees);
    if (tooWide) {
        const int hint = effectiveStationCount(0);
        return hint > 0 ? trKey(QStringLiteral("map.empty_zoom_in_count"), {{QStringLiteral("count"), QString::number(hint)}})
                        : trKey(QStringLiteral("map.empty_zoom_in"));
    }
    return std::nullopt;  // loading, or a place without stations: the count says it
}

std::optional<QString> MapScreenState::offlineNoticeText() const {
    const MapLiveStatusHealth health = container_.read(mapLiveStatusHealthProvider);
    if (!health.offline) return std::nullopt;
    if (!health.lastLiveUtc) return trKey(QStringLiteral("map.offline_no_statuses"));
    return trKey(QStringLiteral("map.offline_statuses_from"),
                 {{QStringLiteral("time"), health.lastLiveUtc->toLocalTime().toString(QStringLiteral("HH:mm"))}});
}

bool MapScreenState::showWideBanner(qsizetype unfilteredCount) const {
    return !bannerDismissed && !hasUserPosition && unfilteredCount > kWideBannerMinStations;
}

// ---- camera -----------------------------------------------------------------------------------

void MapScreenState::onCameraChanged(const MapCamera& camera, bool hasGesture) {
    if (std::abs(camera.zoom - zoom) > kZoomRedrawStep) {
        zoom = camera.zoom;
        emit changed();
    }
    scheduleWeatherRefresh(camera.center);
    scheduleOverlayRefresh();
    maybeShowMapIntentHint(hasGesture, camera.zoom);
    pendingViewportCamera_ = camera;
    pendingViewportGesture_ = hasGesture;
    viewportDebounce.start();
}

void MapScreenState::scheduleWeatherRefresh(LatLng point) {
    pendingWeatherPoint_ = point;
    weatherDebounce.start();
}

void MapScreenState::scheduleOverlayRefresh() {
    if (!container_.read(mapShowRoadPoiLayerProvider) && !container_.read(mapShowPartsStoresLayerProvider)) {
        return;
    }
    overlayDebounce.start();
}

// ---- map input --------------------------------------------------------------------------------

void MapScreenState::tapMap() {
    selectedStation.reset();
    listCollapsed = true;
    emit changed();
}

void MapScreenState::tapCluster(LatLng center) {
    moveCamera(center, clusterTapZoom(zoom));
}

void MapScreenState::tapStation(const FuelStation& station, LatLng center) {
    selectedStation = station;
    emit changed();
    moveCamera(center, pinTapZoom(zoom));
}

void MapScreenState::selectStationFromList(const FuelStation& station) {
    listCollapsed = true;
    selectedStation = station;
    emit changed();
    moveCamera({station.latitude, station.longitude}, 14.5);
}

void MapScreenState::closeStation() {
    selectedStation.reset();
    listCollapsed = true;
    emit changed();
}

void MapScreenState::setSearchQuery(const QString& text) {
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

void MapScreenState::navigateToCity(const RussianCity& city) {
    const LatLng point{city.latitude, city.longitude};
    moveCamera(point, kLocateZoom);
    searchQuery.clear();
    emit changed();
    if (weatherRequest_) weatherRequest_(point, true);
    container_.set(selectedMapCountryProvider, QStringLiteral("RU"));
    publishBounds(boxAround(city.latitude, city.longitude, kLocateHalfSpan), false);
    container_.invalidate(mapStationsProvider);
    overlayScope_.launch(refreshMapOverlays());
}

// ---- location ---------------------------------------------------------------------------------

Task<void> MapScreenState::bootstrapLocationFlow() {
    if (locationBootstrapped) co_return;
    locationBootstrapped = true;
    std::optional<LocationPermission> permission;
    try {
        permission = co_await deviceLocation()->checkPermission();
    } catch (...) {
        permission.reset();  // the locate below reports what went wrong
    }
    if (permission == LocationPermission::denied) {
        const bool next = prompts_ ? co_await prompts_->showLocationOnboardingSheet() : false;
        if (next) locateScope_.launch(locateUser(true, true));
        applyDefaultRussiaViewport();
    } else if (permission == LocationPermission::deniedForever) {
        const bool settings = prompts_ ? co_await prompts_->showLocationFeatureDialog() : false;
        if (settings) scope_.launch(openLocationAppSettings());
        applyDefaultRussiaViewport();
    } else {
        co_await locateUser(false, false);
    }
}

Task<void> MapScreenState::openLocationAppSettings() {
    // The desktop's location settings where there are any; nothing otherwise.
    co_await openRoadLocationSettings(deviceLocation());
}

Task<void> MapScreenState::locateUser(bool userInitiated, bool showFeedback) {
    if (!userInitiated) {
        std::optional<LocationPermission> permission;
        try {
            permission = co_await deviceLocation()->checkPermission();
        } catch (...) {
            permission.reset();
        }
        if (permission == LocationPermission::denied || permission == LocationPermission::deniedForever) {
            locationDenied = true;
            emit changed();
            co_return;
        }
    }
    bool failed = false;
    try {
        const UserLocationState state = co_await container_.read(userLocationProvider.notifier()).refresh();
        if (!state.position || state.status != UserLocationStatus::ready) {
            if (state.status == UserLocationStatus::denied || state.status == UserLocationStatus::deniedForever) {
                locationDenied = true;
                emit changed();
            }
            if (showFeedback) showNotice(trKey(locateNoticeKey(state.status)));
            co_return;
        }
        locationDenied = false;
        userPosition = {state.position->latitude, state.position->longitude};
        hasUserPosition = true;
        userAccuracyMeters = state.accuracyMeters;
        emit changed();
        syncRoadQuery(userPosition.latitude, userPosition.longitude);
        if (weatherRequest_) weatherRequest_(userPosition, true);
        overlayScope_.launch(refreshMapOverlays());
        // A place another screen asked the map to show keeps the view, unless the driver asked
        // to be located.
        const bool keepFocus = focusFlown_ && !userInitiated && !showFeedback;
        if (!keepFocus) moveCamera(userPosition, kLocateZoom);
        const std::optional<QString> country = co_await detectIsoCountry();
        if (country && !country->isEmpty()) {
            container_.set(selectedMapCountryProvider, *country);
        }
        if (!keepFocus) {
            publishBounds(boxAround(userPosition.latitude, userPosition.longitude, kLocateHalfSpan), false);
            container_.invalidate(mapStationsProvider);
        }
    } catch (...) {
        AppLogger::warning(QStringLiteral("Locating the driver failed"), std::current_exception());
        failed = true;
    }
    if (failed && showFeedback) showNotice(trKey(QStringLiteral("map.location_detection_failed")));
}

Task<void> MapScreenState::locateButtonFlow() {
    const std::shared_ptr<const DeviceLocation> location = deviceLocation();
    bool serviceOn = true;
    try {
        serviceOn = co_await location->isLocationServiceEnabled();
    } catch (...) {
        serviceOn = true;  // the locate reports the failure
    }
    if (!serviceOn) {
        if (prompts_ && co_await prompts_->showLocationFeatureDialog()) co_await openLocationAppSettings();
        co_return;
    }
    std::optional<LocationPermission> permission;
    try {
        permission = co_await location->checkPermission();
    } catch (...) {
        permission.reset();
    }
    if (permission == LocationPermission::denied) {
        if (prompts_ && co_await prompts_->showLocationOnboardingSheet()) {
            locateScope_.launch(locateUser(true, true));
        }
        co_return;
    }
    if (permission == LocationPermission::deniedForever) {
        if (prompts_ && co_await prompts_->showLocationFeatureDialog()) co_await openLocationAppSettings();
        co_return;
    }
    co_await locateUser(false, true);
    if (hasUserPosition) {
        moveCamera(userPosition, kLocateButtonZoom);
        showNotice(trKey(QStringLiteral("map.location_found")), 2000);
    }
}

Task<void> MapScreenState::openDrivingAssistant() {
    if (!hasUserPosition) {
        co_await locateUser(true, true);
    }
    emit drivingAssistantRequested();
}

void MapScreenState::startLocate(bool userInitiated, bool showFeedback) {
    locateScope_.launch(locateUser(userInitiated, showFeedback));
}

void MapScreenState::startLocateButton() {
    locateScope_.launch(locateButtonFlow());
}

void MapScreenState::startDrivingAssistant() {
    locateScope_.launch(openDrivingAssistant());
}

void MapScreenState::startThemeMode(const QString& mode) {
    scope_.launch(updateMapThemeMode(mode));
}

void MapScreenState::startOpenLocationSettings() {
    scope_.launch(openLocationAppSettings());
}

void MapScreenState::geocodeAndNavigate(const QString& query) {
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

void MapScreenState::openRoadPoiLink(const RoadsidePoi& poi) {
    const QString link = roadPoiLink_ ? roadPoiLink_(poi) : RoadPoiUi::yandexMapsUrl(poi);
    scope_.launch(launchLink(link));
}

Task<void> MapScreenState::launchLink(QString link) {
    try {
        co_await UrlLauncher().launch(link);
    } catch (...) {
        // The result of opening the link is ignored.
    }
}

// ---- roadside overlays ------------------------------------------------------------------------

LatLng MapScreenState::mapOverlayCenter() const {
    if (hasUserPosition) return userPosition;
    const LatLng centre = mapController->center();
    if (mapController->isLaidOut() && centre.isFinite()) return centre;
    return userPosition;
}

Task<void> MapScreenState::refreshMapOverlays() {
    const bool roadOn = container_.read(mapShowRoadPoiLayerProvider);
    const bool partsOn = container_.read(mapShowPartsStoresLayerProvider);
    const quint64 generation = ++overlayGeneration_;
    if (!roadOn && !partsOn) {
        roadPois.clear();
        partsStores.clear();
        emit changed();
        co_return;
    }
    co_await runRefreshOverlays(generation, roadOn, partsOn);
}

Task<void> MapScreenState::runRefreshOverlays(quint64 generation, bool roadOn, bool partsOn) {
    const LatLng centre = mapOverlayCenter();
    const RoadQuery query = roadQuery();
    const double radius = overlayRadiusKm(query.radiusKm, zoom);
    std::shared_ptr<RoadRepository> roads;
    try {
        roads = container_.read(roadRepositoryProvider);
    } catch (...) {
        roads.reset();
    }
    std::optional<OfflineRegionDefinition> region;
    try {
        region = container_.read(activeOfflineRegionProvider);
    } catch (...) {
        region.reset();
    }

    QList<RoadsidePoi> places;
    if (roadOn && roads) {
        try {
            places = co_await roads->nearbyPoi(centre.latitude, centre.longitude, radius, query.types, true);
        } catch (...) {
            places.clear();
        }
    }
    QList<PartsStore> stores;
    if (partsOn) {
        if (region) {
            try {
                stores = container_.read(offlineRegionServiceProvider)->getCachedPartsStores(region->id);
            } catch (...) {
                stores.clear();
            }
        }
        if (stores.isEmpty() && roads) {
            try {
                stores = co_await roads->nearbyPartsStores(centre.latitude, centre.longitude,
                                                           radius + kPartsExtraRadiusKm, query.sameDayParts);
            } catch (...) {
                stores.clear();
            }
        }
    }
    if (generation != overlayGeneration_) co_return;  // a newer refresh decides
    roadPois = roadOn ? places : QList<RoadsidePoi>{};
    partsStores = partsOn ? stores : QList<PartsStore>{};
    emit changed();
}

bool MapScreenState::isLayerAuthReady() const { return container_.read(backendSessionProvider).userId().has_value(); }

void MapScreenState::toggleRoadLayer() {
    overlayScope_.launch(setRoadLayer(!container_.read(mapShowRoadPoiLayerProvider)));
}

void MapScreenState::togglePartsLayer() {
    overlayScope_.launch(setPartsLayer(!container_.read(mapShowPartsStoresLayerProvider)));
}

Task<void> MapScreenState::setRoadLayer(bool enabled) {
    if (enabled && !isLayerAuthReady()) {
        showNotice(trKey(QStringLiteral("map.layer_login_required"), {{QStringLiteral("layer"), trKey(QStringLiteral("map.layer_road"))}}));
        co_return;
    }
    container_.set(mapShowRoadPoiLayerProvider, enabled);
    if (!enabled) {
        roadPois.clear();
    }
    emit changed();
    const quint64 before = overlayGeneration_;
    co_await refreshMapOverlays();
    if (enabled && roadPois.isEmpty() && overlayGeneration_ == before + 1) {
        showNotice(trKey(QStringLiteral("map.layer_empty_road")));
    }
}

Task<void> MapScreenState::setPartsLayer(bool enabled) {
    if (enabled && !isLayerAuthReady()) {
        showNotice(trKey(QStringLiteral("map.layer_login_required"), {{QStringLiteral("layer"), trKey(QStringLiteral("map.layer_parts"))}}));
        co_return;
    }
    container_.set(mapShowPartsStoresLayerProvider, enabled);
    if (!enabled) {
        partsStores.clear();
    }
    emit changed();
    const quint64 before = overlayGeneration_;
    co_await refreshMapOverlays();
    if (enabled && partsStores.isEmpty() && overlayGeneration_ == before + 1) {
        showNotice(trKey(QStringLiteral("map.layer_empty_parts")));
    }
}

void MapScreenState::applyMapFocus() {
    const std::optional<RoadMapFocus> focus = container_.read(roadMapFocusProvider);
    if (!focus) return;
    focusFlown_ = true;
    moveCamera({focus->latitude, focus->longitude}, kFocusZoom);
    container_.set(roadMapFocusProvider, std::optional<RoadMapFocus>());
    overlayScope_.launch(refreshMapOverlays());
}

}  // namespace korvanta
