#include "features/map/presentation/screens/map_screen.h"

#include "core/theme/palette.h"
#include "features/map/data/brand_logo_cache.h"
#include "features/map/data/map_service_links.h"
#include "features/map/presentation/providers/map_tile_providers.h"
#include "features/map/presentation/utils/business_offers.h"
#include "features/map/presentation/utils/map_ui.h"
#include "features/map/presentation/utils/map_viewport.h"
#include "features/map/presentation/utils/station_display_text.h"
#include "features/map/presentation/widgets/map_banners.h"
#include "features/map/presentation/widgets/map_chip_row.h"
#include "features/map/presentation/widgets/map_legend.h"
#include "features/map/presentation/widgets/map_prompt_overlay.h"
#include "features/map/presentation/widgets/map_screen_prompts.h"
#include "features/map/presentation/widgets/map_search_bar.h"
#include "features/map/presentation/widgets/map_status_chips.h"
#include "features/map/presentation/widgets/station_detail_panel.h"
#include "features/map/presentation/widgets/station_list_sheet.h"
#include "platform/log/app_logger.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "platform/tilemap/map_view.h"
#include "platform/tilemap/tile_loader.h"
#include "shared/providers/app_settings_providers.h"
#include "shared/providers/map_layer_providers.h"
#include "shared/widgets/in_window_overlay.h"
#include "shared/widgets/kit_style.h"

#include <QToolButton>

#include <cmath>

namespace korvanta {

using platform::tilemap::LatLng;
using platform::tilemap::LatLngBounds;
using platform::tilemap::MapView;

namespace {

// Room for the shell's create button (56 wide, 12 from the edge) at the top of the end edge.
constexpr int kShellButtonReserve = 60;

}  // namespace

MapScreen::MapScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container), consumer_(container, this, &MapScreen::render) {
    setObjectName(QStringLiteral("MapScreen"));
    setWindowTitle(mapText(kTitleKey));
    setAttribute(Qt::WA_StyledBackground);
    kit::setLook(this, Look::MapScreenGround);

    view_ = new MapView(this);
    view_->setObjectName(QStringLiteral("mapView"));
    view_->setController(state_->mapController);
    view_->setBackgroundColor(QColor(0xFF1B1F24));
    view_->setGridColor(QColor(255, 255, 255, 14));
    try {
        view_->setTileLoader(container.read(mapTileLoaderProvider));
    } catch (...) {
        view_->setTileLoader(nullptr);
    }
    view_->setOnTap([this](LatLng) { state_->tapMap(); });
    connect(state_->mapController, &platform::tilemap::MapController::positionChanged, this,
            [this](const platform::tilemap::MapCamera&, bool) { onCameraMoved(); });

    // With a logo address configured, pins show their brand's logo once it has loaded (each
    // address is fetched once for the run) and the drawn label until then or when it fails.
    QString logoTemplate;
    try {
        logoTemplate = container.read(mapServiceLinksProvider).brandLogoUrlTemplate;
    } catch (...) {
        logoTemplate.clear();
    }
    canvas_.setBrandVisuals([logoTemplate](const FuelStation& station) {
        const bool branded = station.brand && !station.brand->trimmed().isEmpty();
        const BrandVisual visual =
            brandVisualForBrand(branded ? station.brand : std::optional<QString>(station.name), logoTemplate);
        return MapBrandVisual{visual.label, visual.logoUrl, QColor::fromRgba(visual.color)};
    });
    if (!logoTemplate.isEmpty()) {
        std::shared_ptr<BrandLogoCache> logos;
        try {
            logos = container.read(brandLogoCacheProvider);
        } catch (...) {
            logos.reset();
        }
        if (logos) {
            canvas_.setLogos([logos](const QString& url) { return logos->logo(url); });
            connect(logos.get(), &BrandLogoCache::logoReady, this, [this] { rebuildMarkers(); });
        }
    }
    buildOverlays();
    state_->setPrompts(this);
    connect(state_, &MapScreenState::changed, this, &MapScreen::render);
    connect(state_, &MapScreenState::clockTicked, this, [this] { weatherChip_->renderClock(*state_); });
    connect(state_, &MapScreenState::roadPoiPreviewRequested, this, &MapScreen::showRoadPoiPreview);
    connect(state_, &MapScreenState::drivingAssistantRequested, this, [this] {
        if (drivingOpener_) drivingOpener_(*this);
    });
    resize(420, 860);
    state_->start();
    render();
}

MapScreen::~MapScreen() {
    state_->setPrompts(nullptr);
}

void MapScreen::setStationPanelFactory(PanelFactory factory) {
    panelFactory_ = std::move(factory);
    panelStationId_.reset();
    renderPanel();
}

void MapScreen::setDrivingAssistantOpener(std::function<void(MapScreen&)> opener) {
    drivingOpener_ = std::move(opener);
}

// ---- prompts ----------------------------------------------------------------------------------

Task<bool> MapScreen::showLocationOnboardingSheet() {
    return openLocationOnboardingSheet(this);
}

Task<bool> MapScreen::showLocationFeatureDialog() {
    return openLocationFeatureDialog(this);
}

void MapScreen::showNotice(const QString& text, int durationMs, const QString& actionLabel,
                           std::function<void()> action) {
    showMapNotice(this, text, durationMs, actionLabel, std::move(action));
}

void MapScreen::showRoadPoiPreview(const RoadsidePoi& poi) {
    const QPointer<MapScreenState> state(state_);
    openRoadPoiPreview(this, poi.name, poi.address.value_or(QString()), [state, poi] {
        if (state) state->openRoadPoiLink(poi);
    });
}

// ---- overlays ---------------------------------------------------------------------------------

// The overlays over the map, bottom to top; each draws itself from the state.
void MapScreen::buildOverlays() {
    emptyLine_ = new MapEmptyLine(this);
    wideBanner_ = new MapWideBanner(*state_, this);
    searchBar_ = new MapSearchBar(*state_, this);
    themeButton_ = new MapThemeButton(*state_, this);
    chipRow_ = new MapChipRow(*state_, this);
    deniedBanner_ = new MapDeniedBanner(*state_, this);
    countChip_ = new MapCountChip(this);
    weatherChip_ = new MapWeatherChip(this);
    offlineNotice_ = new MapOfflineNotice(this);
    chatButton_ = roundMapButton(QStringLiteral("mapChatButton"), QColor::fromRgba(palette::success), MapIcon::forum, 20, this);
    chatButton_->setToolTip(mapText("map.chat_tooltip"));
    connect(chatButton_, &QToolButton::clicked, this, &MapScreen::openChat);
    drivingButton_ = roundMapButton(QStringLiteral("mapDrivingButton"), kMapAccent, MapIcon::car, 22, this);
    drivingButton_->setToolTip(mapText("map.driving_title"));
    connect(drivingButton_, &QToolButton::clicked, this, [this] { state_->startDrivingAssistant(); });
    locateButton_ = roundMapButton(QStringLiteral("mapLocateButton"), kMapAccent, MapIcon::myLocation, 20, this);
    connect(locateButton_, &QToolButton::clicked, this, [this] { state_->startLocateButton(); });
    legend_ = new MapLegend(this);
    attribution_ = new MapAttribution(this);
    reloadSpinner_ = new MapSpinner(this);
    reloadSpinner_->setObjectName(QStringLiteral("mapReloadSpinner"));
    reloadSpinner_->setSpinning(false);
    listSheet_ = new StationListSheet(this);
    listSheet_->setObjectName(QStringLiteral("mapListSheet"));
    connect(listSheet_, &StationListSheet::toggleRequested, this, [this] { state_->setListCollapsed(!state_->listCollapsed); });
    connect(listSheet_, &StationListSheet::resetRequested, state_, &MapScreenState::closeStation);
    connect(listSheet_, &StationListSheet::favoriteToggled, state_, &MapScreenState::toggleFavoriteStation);
    connect(listSheet_, &StationListSheet::stationSelected, state_, &MapScreenState::selectStationFromList);
}

void MapScreen::renderOverlays(const MapOverlayFrame& frame) {
    wideBanner_->render(*state_, frame);
    searchBar_->render(*state_, frame.night);
    themeButton_->render(*state_, frame.night);
    chipRow_->render(*state_, frame);
    deniedBanner_->render(*state_);
    countChip_->render(*state_, frame);
    emptyLine_->render(*state_, frame, !wideBanner_->isVisible());
    offlineNotice_->render(*state_, frame.night);
    weatherChip_->render(*state_, frame.night);
    reloadSpinner_->setSpinning(frame.loading);
    legend_->render(frame.night);
    attribution_->render(frame.night);
}

int MapScreen::listSheetHeight() const {
    return int(std::lround(StationListSheet::sheetHeight(state_->listCollapsed, state_->zoom)));
}

int MapScreen::bottomInset() const {
    const int inset = listSheetHeight() + (state_->selectedStation ? 150 : 80);
    // A panel taller than the room kept for it would cover the buttons: they stand above it.
    if (state_->selectedStation && panel_) {
        return std::max(inset, listSheetHeight() + 12 + stationDetailPanelHeight(*panel_, panel_->width()) + 12);
    }
    return inset;
}

void MapScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void MapScreen::relayout() {
    const int w = width();
    const int h = height();
    const int top = 0;  // the desktop window has no top safe area
    const int bottom = bottomInset();
    view_->setGeometry(rect());
    if (wideBanner_->isVisible()) {
        wideBanner_->setFixedWidth(std::max(200, w - 32));
        wideBanner_->adjustSize();
        wideBanner_->move(16, top + 64 + 44);
    }
    // The shell's create button sits at the top of the end edge: the theme button stands left
    // of it and the search bar ends before both.
    const int endReserve = kShellButtonReserve;
    searchBar_->setGeometry(12, top + 8, std::max(120, w - 12 - 88 - endReserve), 48);
    searchBar_->placeSuggestions(QPoint(12, top + 60), std::max(120, w - 12 - 88 - endReserve));
    themeButton_->setGeometry(w - 16 - 48 - endReserve, top + 8, 48, 48);
    // The row ends where the shell's create button begins: the button reaches below the top of
    // the row, and a chip scrolled under it would be half hidden.
    chipRow_->setGeometry(0, top + 64, std::max(120, w - 16 - endReserve), 36);
    deniedBanner_->setFixedWidth(std::max(120, w - 24));
    deniedBanner_->adjustSize();
    deniedBanner_->move(12, top + 106);
    countChip_->adjustSize();
    countChip_->move(16, top + (deniedBanner_->isVisible() ? 160 : 106));
    weatherChip_->adjustSize();
    weatherChip_->move(w - 16 - weatherChip_->width(), top + 106);
    // As wide as its text, wrapping only where the room beside the weather chip runs out.
    offlineNotice_->place(QPoint(16, countChip_->y() + countChip_->height() + 6), std::max(120, w - 32 - weatherChip_->width() - 8));
    if (emptyLine_->isVisible()) {
        emptyLine_->setFixedWidth(std::max(160, std::min(w - 48, 320)));
        emptyLine_->adjustSize();
        const int room = h - listSheetHeight();
        emptyLine_->move((w - emptyLine_->width()) / 2, std::max(top + 160, room / 2 - emptyLine_->height() / 2));
    }
    // The spinner says the stations (and so the count) are on their way: it stands beside the
    // count chip, clear of the weather chip's text; where the row has no room for it, under the
    // weather chip's end, beside the offline notice (which ends before the chip).
    const QRect count = countChip_->geometry();
    QRect spinner(QPoint(count.right() + 1 + 8, count.y() + (count.height() - reloadSpinner_->height()) / 2),
                  reloadSpinner_->size());
    if (spinner.adjusted(0, 0, 8, 0).intersects(weatherChip_->geometry())) {
        spinner.moveTopLeft(QPoint(w - 16 - spinner.width(), weatherChip_->geometry().bottom() + 1 + 6));
    }
    reloadSpinner_->move(spinner.topLeft());
    const int sheet = listSheetHeight();
    listSheet_->setGeometry(0, h - sheet, w, sheet);
    legend_->adjustSize();
    legend_->move(12, h - sheet - 16 - legend_->height());
    attribution_->adjustSize();
    attribution_->move(w - 12 - attribution_->width(), h - sheet - 16 - attribution_->height());
    // A narrow window has no room for the legend and the attribution side by side: the
    // attribution stands above the legend's end.
    const bool crowded = legend_->geometry().right() + 8 > attribution_->x();
    if (crowded) attribution_->move(12, legend_->y() - 4 - attribution_->height());
    // A small window keeps the three buttons in one row above the legend, so they cover a strip
    // of the map rather than a column of it; otherwise they stand in a column above the sheet.
    // Above an open panel they keep clear of the chips under the search bar: where the column
    // does not fit they stand in a row, and where not even that fits they wait for the panel to
    // close rather than cover the top of the screen.
    const bool compact = (h < 720 || w < 400) && !state_->selectedStation;
    int topClear = std::max(countChip_->geometry().bottom(), weatherChip_->geometry().bottom()) + 8;
    if (offlineNotice_->isVisible()) topClear = std::max(topClear, offlineNotice_->geometry().bottom() + 8);
    const bool column = !compact && (!state_->selectedStation || h - bottom - 112 - 40 >= topClear);
    const bool row = compact || (!column && h - bottom - 40 >= topClear);
    if (row) {
        const int y = compact ? legend_->y() - 8 - 40 : h - bottom - 40;
        locateButton_->move(w - 16 - 40, y);
        drivingButton_->move(w - 16 - 40 - 48, y);
        chatButton_->move(w - 16 - 40 - 96, y);
    } else if (column) {
        chatButton_->move(w - 16 - 40, h - bottom - 112 - 40);
        drivingButton_->move(w - 16 - 40, h - bottom - 56 - 40);
        locateButton_->move(w - 16 - 40, h - bottom - 40);
    }
    for (QWidget* button : {chatButton_, drivingButton_, locateButton_}) button->setVisible(row || column);
    if (panel_) {
        const StationDetailPanelSpan span = stationDetailPanelSpan(w);
        panel_->setFixedWidth(span.width);
        // Sized for its own width: adjustSize would lay the wrapping lines out at the width the
        // panel would like, not the one it has.
        panel_->resize(span.width, stationDetailPanelHeight(*panel_, span.width));
        panel_->move(span.left, h - sheet - 12 - panel_->height());
    }
    // Drawing order: later overlays over earlier ones.
    for (QWidget* widget : std::initializer_list<QWidget*>{emptyLine_, wideBanner_, searchBar_, themeButton_, chipRow_, deniedBanner_,
                                                           countChip_, offlineNotice_, weatherChip_, chatButton_, drivingButton_, locateButton_, legend_,
                                                           attribution_, reloadSpinner_, listSheet_}) {
        widget->raise();
    }
    if (panel_) panel_->raise();
    searchBar_->suggestions()->raise();
}

// ---- rendering --------------------------------------------------------------------------------

void MapScreen::render() {
    // Watched so that the page follows them.
    consumer_.watch(mapStationsProvider);
    const bool roadOn = consumer_.watch(mapShowRoadPoiLayerProvider);
    const bool partsOn = consumer_.watch(mapShowPartsStoresLayerProvider);
    consumer_.watch(useKilometersProvider);

    bool loading = false;
    const QList<FuelStation> stations = state_->currentStations(&loading);
    const MapStationSelection filtered = state_->filteredStations(stations);
    // The clusters stand while the filter keeps the same stations and the grid cell stays.
    clusters_ = clusterMemo_.clustersFor(filtered, state_->zoom);

    const bool night = state_->isMapNight(true);
    const MapTileSettings tiles = [this] {
        try {
            return state_->container().read(mapTileSettingsProvider);
        } catch (...) {
            return MapTileSettings{};
        }
    }();
    const platform::tilemap::TileSource source = mapTileSourceFor(tiles, QStringLiteral("ru"), night);
    if (source.cacheKey() != tileKey_) {
        tileKey_ = source.cacheKey();
        view_->setTileSource(source);
    }
    view_->setOverlayColor(night ? QColor(0, 0, 0, 26) : QColor(Qt::transparent));
    rebuildMarkers();
    const MapOverlayFrame frame{night, stations.size(), filtered.size(), loading, roadOn, partsOn};
    renderOverlays(frame);
    renderPanel();
    renderListSheet(stations.size(), filtered);
    relayout();
}

void MapScreen::rebuildMarkers() {
    const bool roadOn = state_->container().read(mapShowRoadPoiLayerProvider);
    const bool partsOn = state_->container().read(mapShowPartsStoresLayerProvider);
    MapCanvasInput input;
    input.clusters = clusters_;
    input.zoom = state_->zoom;
    if (view_->isLaidOut()) {
        const MapViewportBounds area = expandBounds(view_->visibleBounds());
        builtArea_ = LatLngBounds{area.maxLat, area.minLat, area.maxLng, area.minLng};
        input.area = builtArea_;
    } else {
        builtArea_.reset();
    }
    if (roadOn) input.roadPois = state_->roadPois;
    if (partsOn) input.partsStores = state_->partsStores;
    if (state_->hasUserPosition) {
        input.userPosition = state_->userPosition;
        input.userAccuracyMeters = state_->userAccuracyMeters;
    }
    MapCanvasActions actions;
    const QPointer<MapScreenState> state(state_);
    actions.clusterTapped = [state](LatLng centre) {
        if (state) state->tapCluster(centre);
    };
    actions.stationTapped = [state](const FuelStation& station, LatLng centre) {
        if (state) state->tapStation(station, centre);
    };
    actions.roadPoiTapped = [state](const RoadsidePoi& poi) {
        if (state) state->tapRoadPoi(poi);
    };
    view_->setLayers(canvas_.buildLayers(input, actions));
}

void MapScreen::onCameraMoved() {
    if (!view_->isLaidOut()) return;
    const LatLngBounds visible = view_->visibleBounds();
    // Markers were built for an area around the view; leaving it brings the rest in.
    if (!builtArea_ || !builtArea_->contains({visible.north, visible.west}) ||
        !builtArea_->contains({visible.south, visible.east})) {
        rebuildMarkers();
    }
}

void MapScreen::renderPanel() {
    const std::optional<QString> id = state_->selectedStation ? std::optional<QString>(state_->selectedStation->id) : std::nullopt;
    if (id == panelStationId_ && (panel_ || !id)) {
        if (panel_ && state_->selectedStation) {
            // The distance follows a new fix and the unit setting while the panel is open.
            if (auto* detail = qobject_cast<StationDetailPanel*>(panel_.data())) {
                std::optional<GeoPoint> position;
                if (state_->hasUserPosition) position = GeoPoint{state_->userPosition.latitude, state_->userPosition.longitude};
                detail->setUserPosition(position, state_->container().read(useKilometersProvider));
            }
            // The favourite mark may have changed.
            if (auto* star = panel_->findChild<QToolButton*>(QStringLiteral("mapPanelFavorite"))) {
                star->setText(state_->isFavorite(*id) ? QStringLiteral("★") : QStringLiteral("☆"));
            }
        }
        return;
    }
    panelStationId_ = id;
    if (panel_) panel_->deleteLater();
    panel_.clear();
    if (!state_->selectedStation) return;
    const FuelStation station = *state_->selectedStation;
    if (panelFactory_) {
        try {
            panel_ = panelFactory_(*state_, station, this);
        } catch (...) {
            // The page stays usable: the compact card below stands in.
            AppLogger::warning(QStringLiteral("The station panel could not be built"), std::current_exception());
            panel_.clear();
        }
    }
    if (!panel_) panel_ = makeMapStationCard(*state_, station, this);  // until the full panel is installed
    if (panel_) {
        // The window's Escape closes it wherever the focus is.
        const QPointer<MapScreenState> state(state_);
        in_window_overlay::registerOverlay(panel_, [state] {
            if (state) state->closeStation();
        });
        panel_->show();
    }
}

void MapScreen::renderListSheet(qsizetype unfiltered, const MapStationSelection& filtered) {
    StationListSheet::Config config;
    config.stations = filtered;
    config.stationCount = state_->stationCount(unfiltered, filtered.size());
    config.zoom = state_->zoom;
    config.height = listSheetHeight();
    config.collapsed = state_->listCollapsed;
    if (state_->selectedStation) config.selectedStationId = state_->selectedStation->id;
    if (state_->hasUserPosition) config.userPosition = GeoPoint{state_->userPosition.latitude, state_->userPosition.longitude};
    config.useKilometers = state_->container().read(useKilometersProvider);
    config.showTicker = state_->listCollapsed && !state_->selectedStation;
    config.offers = businessOffers(state_->boardPrices, state_->container().read(mapServiceLinksProvider).brandLogoUrlTemplate);
    config.tickerText = businessTickerText(config.offers);
    config.favoriteIds = QSet<QString>(state_->favoriteStationIds.begin(), state_->favoriteStationIds.end());
    listSheet_->setConfig(std::move(config));
}

void MapScreen::openChat() {
    if (auto* router = platform::router::Navigator::routerOf(this)) {
        router->push(QStringLiteral("/chat"));
    }
}

}  // namespace korvanta
