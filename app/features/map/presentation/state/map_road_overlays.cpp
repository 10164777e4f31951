/*
 * Fills the map state's roadPois and partsStores around the overlay centre and handles the two
 * layer switches. The state's overlay debounce timer, started by schedule() on camera moves,
 * triggers launchRefresh. Each refresh takes a new generation number, and only the newest writes
 * its results. The road query is read and moved through injected hooks when set, else through
 * roadQueryProvider. A layer switch sets the shared provider, clears a layer being turned off,
 * refreshes, and reports a layer that came back empty.
 */
#include "features/map/presentation/state/map_road_overlays.h"

#include "core/backend_session.h"
#include "core/channels/url_launcher.h"
#include "features/map/presentation/state/map_camera_publisher.h"
#include "features/map/presentation/state/map_screen_state.h"
#include "features/map/presentation/utils/map_viewport.h"
#include "features/road/data/road_repository.h"
#include "features/road/presentation/providers/road_providers.h"
#include "features/road/presentation/utils/road_poi_ui.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "shared/providers/map_layer_providers.h"
#include "features/offline_regions/data/offline_region_service.h"
#include "features/offline_regions/presentation/providers/offline_region_providers.h"

#include <QTimer>

namespace korvanta {

using platform::tilemap::LatLng;

namespace {

QString trKey(const QString& key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(key, args);
}

}  // namespace

MapRoadOverlays::MapRoadOverlays(MapScreenState& state) : state_(state) {
    // The timer belongs to the state, and this connection turns each of its timeouts into a
    // refresh in this object's scope.
    connect(&state_.overlayDebounce, &QTimer::timeout, this, [this] { launchRefresh(); });
}

MapRoadOverlays::~MapRoadOverlays() = default;

RoadQuery MapRoadOverlays::roadQuery() const {
    // The injected reader wins. If the provider read throws, the initial query is used instead, so
    // a refresh still runs.
    if (query_.read) return query_.read();
    try {
        return state_.container().read(roadQueryProvider);
    } catch (...) {
        return RoadQuery::initial();
    }
}

void MapRoadOverlays::syncRoadQuery(double latitude, double longitude) {
    // The injected hook wins. A provider failure is only logged, and the locate goes on.
    if (query_.syncFromPosition) {
        query_.syncFromPosition(latitude, longitude);
        return;
    }
    try {
        state_.container().read(roadQueryProvider.notifier()).syncFromPosition(latitude, longitude);
    } catch (...) {
        AppLogger::warning(QStringLiteral("The road search could not follow the fix"), std::current_exception());
    }
}

void MapRoadOverlays::watchFocus() {
    // The listener only queues the work; applyFocus rereads the provider after the current event.
    // Because applyFocus clears the focus, the resulting empty notification does nothing, which
    // ends the chain.
    focusSubscription_ = state_.container().listen(roadMapFocusProvider, [this](const std::optional<RoadMapFocus>& focus) {
        if (focus) QTimer::singleShot(0, this, [this] { applyFocus(); });
    });
}

void MapRoadOverlays::applyFocus() {
    const std::optional<RoadMapFocus> focus = state_.container().read(roadMapFocusProvider);
    if (!focus) return;
    // Stays true for this object's life; a quiet locate then keeps the view on the focus instead
    // of flying to the driver.
    focusFlown_ = true;
    state_.camera_->moveCamera({focus->latitude, focus->longitude}, kFocusZoom);
    state_.container().set(roadMapFocusProvider, std::optional<RoadMapFocus>());
    launchRefresh();
}

void MapRoadOverlays::launchRefresh() {
    scope_.launch(refresh());
}

void MapRoadOverlays::schedule() {
    ProviderContainer& container = state_.container();
    // While both layers are off, camera moves start no refresh.
    if (!container.read(mapShowRoadPoiLayerProvider) && !container.read(mapShowPartsStoresLayerProvider)) {
        return;
    }
    state_.overlayDebounce.start();
}

LatLng MapRoadOverlays::center() const {
    // The driver's position comes first. Otherwise the camera centre is used when the map is laid
    // out and the centre is finite; failing both, userPosition, which still holds its starting
    // value.
    if (state_.hasUserPosition) return state_.userPosition;
    const LatLng centre = state_.mapController->center();
    if (state_.mapController->isLaidOut() && centre.isFinite()) return centre;
    return state_.userPosition;
}

Task<void> MapRoadOverlays::refresh() {
    const bool roadOn = state_.container().read(mapShowRoadPoiLayerProvider);
    const bool partsOn = state_.container().read(mapShowPartsStoresLayerProvider);
    // The counter rises even when both layers are off, so an older refresh still in flight drops
    // its results when it finishes.
    const quint64 generation = ++generation_;
    if (!roadOn && !partsOn) {
        state_.roadPois.clear();
        state_.partsStores.clear();
        emit state_.changed();
        co_return;
    }
    co_await runRefresh(generation, roadOn, partsOn);
}

Task<void> MapRoadOverlays::runRefresh(quint64 generation, bool roadOn, bool partsOn) {
    ProviderContainer& container = state_.container();
    const LatLng centre = center();
    const RoadQuery query = roadQuery();
    const double radius = overlayRadiusKm(query.radiusKm, state_.zoom);
    std::shared_ptr<RoadRepository> roads;
    try {
        roads = container.read(roadRepositoryProvider);
    } catch (...) {
        roads.reset();
    }
    std::optional<OfflineRegionDefinition> region;
    try {
        region = container.read(activeOfflineRegionProvider);
    } catch (...) {
        region.reset();
    }

    // Each source that throws yields an empty list instead of ending the refresh, so one failing
    // layer still lets the other show.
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
        // The active offline region's cached stores are used first; the network is asked only when
        // that cache is empty, and it searches a wider radius than the roadside places.
        if (region) {
            try {
                stores = container.read(offlineRegionServiceProvider)->getCachedPartsStores(region->id);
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
    if (generation != generation_) co_return;  // a newer refresh decides
    // The on flags captured at the start decide, so a layer that was off when the refresh began
    // ends up empty.
    state_.roadPois = roadOn ? places : QList<RoadsidePoi>{};
    state_.partsStores = partsOn ? stores : QList<PartsStore>{};
    emit state_.changed();
}

bool MapRoadOverlays::isLayerAuthReady() const {
    return state_.container().read(backendSessionProvider).userId().has_value();
}

void MapRoadOverlays::toggleRoadLayer() {
    scope_.launch(setRoadLayer(!state_.container().read(mapShowRoadPoiLayerProvider)));
}

void MapRoadOverlays::togglePartsLayer() {
    scope_.launch(setPartsLayer(!state_.container().read(mapShowPartsStoresLayerProvider)));
}

Task<void> MapRoadOverlays::setRoadLayer(bool enabled) {
    return setLayer(true, enabled);
}

Task<void> MapRoadOverlays::setPartsLayer(bool enabled) {
    return setLayer(false, enabled);
}

Task<void> MapRoadOverlays::setLayer(bool road, bool enabled) {
    // Whole keys, so the translation check finds each of them in the sources.
    const QString layerKey = road ? QStringLiteral("map.layer_road") : QStringLiteral("map.layer_parts");
    const QString emptyKey = road ? QStringLiteral("map.layer_empty_road") : QStringLiteral("map.layer_empty_parts");
    // The refusal applies only when turning a layer on; turning one off never needs a session.
    if (enabled && !isLayerAuthReady()) {
        state_.showNotice(trKey(QStringLiteral("map.layer_login_required"), {{QStringLiteral("layer"), trKey(layerKey)}}));
        co_return;
    }
    state_.container().set(road ? mapShowRoadPoiLayerProvider : mapShowPartsStoresLayerProvider, enabled);
    if (!enabled) {
        if (road) {
            state_.roadPois.clear();
        } else {
            state_.partsStores.clear();
        }
    }
    emit state_.changed();
    // The empty notice needs generation_ to equal before + 1. Example: before is 4 and this
    // refresh makes 5; if a debounced refresh started meanwhile and made 6, the lists are that
    // run's, and the notice is skipped.
    const quint64 before = generation_;
    co_await refresh();
    const bool empty = road ? state_.roadPois.isEmpty() : state_.partsStores.isEmpty();
    if (enabled && empty && generation_ == before + 1) {
        state_.showNotice(trKey(emptyKey));
    }
}

// A failed read or an empty cache leaves the layer as it is. Otherwise the stores replace the
// current ones and the layer's provider is set on directly, without the session check that
// setLayer applies.
void MapRoadOverlays::loadOfflinePackParts(const QString& regionId) {
    QList<PartsStore> stores;
    try {
        stores = state_.container().read(offlineRegionServiceProvider)->getCachedPartsStores(regionId);
    } catch (...) {
        return;
    }
    if (stores.isEmpty()) return;
    state_.partsStores = stores;
    state_.container().set(mapShowPartsStoresLayerProvider, true);
    emit state_.changed();
}

void MapRoadOverlays::openPoiLink(const RoadsidePoi& poi) {
    // The injected link builder wins over the default map link.
    const QString link = poiLink_ ? poiLink_(poi) : RoadPoiUi::yandexMapsUrl(poi);
    scope_.launch(launchLink(link));
}

// Static and called with a link passed by value, so the coroutine owns its own copy; any failure
// to open the link is swallowed.
Task<void> MapRoadOverlays::launchLink(QString link) {
    try {
        co_await UrlLauncher().launch(link);
    } catch (...) {
        // The result of opening the link is ignored.
    }
}

}  // namespace korvanta
