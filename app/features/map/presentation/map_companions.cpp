#include "features/map/presentation/map_companions.h"

#include "features/map/data/brand_logo_cache.h"
#include "features/map/data/map_service_links.h"
#include "features/map/presentation/screens/map_screen.h"
#include "features/map/presentation/state/map_weather_search_state.h"
#include "features/map/presentation/utils/station_display_text.h"
#include "features/map/presentation/widgets/map_driving_assistant_sheet.h"
#include "features/map/presentation/utils/business_offers.h"
#include "features/map/presentation/widgets/station_detail_panel.h"
#include "features/map/presentation/widgets/station_list_sheet.h"
#include "platform/async/task_scope.h"
#include "shared/providers/app_settings_providers.h"

#include <QEvent>
#include <QPointer>

namespace korvanta {

namespace {

// Lives as a child of the map screen: the weather and search state, and the scope of the
// driving assistant sheet.
class MapCompanions : public QObject {
public:
    MapCompanions(MapScreen& screen, ProviderContainer& container)
        : QObject(&screen), screen_(&screen), container_(container), weather_(new MapWeatherSearchState(container, this)) {}

    void install() {
        MapScreenState* state = screen_->state();
        installListSheet();
        screen_->setStationPanelFactory([this](MapScreenState& s, const FuelStation& station, QWidget* parent) -> QWidget* {
            std::optional<GeoPoint> position;
            if (s.hasUserPosition) position = GeoPoint{s.userPosition.latitude, s.userPosition.longitude};
            auto* panel = new StationDetailPanel(container_, station, position, container_.read(useKilometersProvider), parent);
            QPointer<MapScreenState> guard = &s;
            QObject::connect(panel, &StationDetailPanel::closeRequested, panel, [guard] {
                if (guard) guard->closeStation();
            });
            return panel;
        });
        screen_->setDrivingAssistantOpener([this](MapScreen&) { drivingScope_.launch(openDriving()); });
        state->setWeatherRequest([this](platform::tilemap::LatLng point, bool force) {
            weather_->refreshWeatherFor(point.latitude, point.longitude, force);
        });
        state->setPlaceSearch([this](const QString& query) { weather_->geocodeAndNavigate(query); });
        state->setDisplayTexts([](const FuelStation& station) {
            QStringList texts{localizedStationName(station)};
            if (auto brand = localizedStationBrand(station)) texts << *brand;
            if (auto city = localizedStationCity(station)) texts << *city;
            if (auto address = localizedStationAddress(station)) texts << *address;
            return texts;
        });
        connect(weather_, &MapWeatherSearchState::cameraMoveRequested, this, [this](double lat, double lng, double zoom) {
            screen_->state()->mapController->move({lat, lng}, zoom);
        });
        connect(weather_, &MapWeatherSearchState::noticeRequested, this,
                [this](const QString& text) { screen_->state()->showNotice(text); });
        connect(weather_, &MapWeatherSearchState::changed, this, [this] {
            MapScreenState* s = screen_->state();
            s->weatherTemperature = weather_->weatherTemperature;
            s->weatherCode = weather_->weatherCode;
            s->weatherIsDay = weather_->weatherIsDay;
            s->weatherUtcOffsetSeconds = weather_->weatherUtcOffset;
            s->weatherServerUtc = weather_->weatherServerUtc ? std::optional(weather_->weatherServerUtc->toQDateTime()) : std::nullopt;
            s->weatherFetchedUtc = weather_->weatherFetchedUtc ? std::optional(weather_->weatherFetchedUtc->toQDateTime()) : std::nullopt;
            if (weather_->weatherPoint) {
                s->weatherPoint = platform::tilemap::LatLng(weather_->weatherPoint->first, weather_->weatherPoint->second);
            }
            s->isSearching = weather_->isSearching;
            emit s->changed();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == placeholder_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
                                        event->type() == QEvent::ZOrderChange || event->type() == QEvent::Show)) {
            placeSheet();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The station list sheet takes the place of the map's own list area: it follows that
    // area's geometry and is redrawn from the map state on every change.
    void installListSheet() {
        placeholder_ = screen_->findChild<QWidget*>(QStringLiteral("mapListSheet"));
        if (placeholder_ == nullptr) return;
        placeholder_->installEventFilter(this);
        sheet_ = new StationListSheet(screen_);
        logoTemplate_ = container_.read(mapServiceLinksProvider).brandLogoUrlTemplate;
        if (!logoTemplate_.isEmpty()) sheet_->setLogoCache(container_.read(brandLogoCacheProvider));
        MapScreenState* state = screen_->state();
        connect(sheet_, &StationListSheet::toggleRequested, state, [state] {
            state->listCollapsed = !state->listCollapsed;
            emit state->changed();
        });
        connect(sheet_, &StationListSheet::resetRequested, state, &MapScreenState::closeStation);
        connect(sheet_, &StationListSheet::favoriteToggled, state, &MapScreenState::toggleFavoriteStation);
        connect(sheet_, &StationListSheet::stationSelected, state, &MapScreenState::selectStationFromList);
        // After the map has redrawn (and laid out) for the same change.
        connect(state, &MapScreenState::changed, this, [this] { refreshSheet(); }, Qt::QueuedConnection);
        refreshSheet();
    }

    void refreshSheet() {
        if (sheet_ == nullptr || screen_ == nullptr) return;
        MapScreenState* state = screen_->state();
        const QList<FuelStation> filtered = state->filteredStations(state->currentStations());
        StationListSheet::Config config;
        config.stations = filtered;
        config.stationCount = state->effectiveStationCount(filtered.size());
        config.zoom = state->zoom;
        config.height = StationListSheet::sheetHeight(state->listCollapsed, state->zoom);
        config.collapsed = state->listCollapsed;
        if (state->selectedStation) config.selectedStationId = state->selectedStation->id;
        if (state->hasUserPosition) config.userPosition = GeoPoint{state->userPosition.latitude, state->userPosition.longitude};
        config.useKilometers = container_.read(useKilometersProvider);
        config.showTicker = state->listCollapsed && !state->selectedStation;
        config.offers = businessOffers(state->boardPrices, logoTemplate_);
        config.tickerText = businessTickerText(config.offers);
        config.favoriteIds = QSet<QString>(state->favoriteStationIds.cbegin(), state->favoriteStationIds.cend());
        const bool same = shownConfig_ && sameConfig(*shownConfig_, config);
        if (!same) {
            sheet_->setConfig(config);
            shownConfig_ = config;
        }
        placeSheet();
    }

    static bool sameConfig(const StationListSheet::Config& a, const StationListSheet::Config& b) {
        return a.stations == b.stations && a.stationCount == b.stationCount && a.zoom == b.zoom && a.height == b.height &&
               a.collapsed == b.collapsed && a.selectedStationId == b.selectedStationId &&
               a.userPosition == b.userPosition && a.useKilometers == b.useKilometers && a.showTicker == b.showTicker &&
               a.tickerText == b.tickerText && a.offers == b.offers && a.favoriteIds == b.favoriteIds;
    }

    void placeSheet() {
        if (sheet_ == nullptr || placeholder_ == nullptr) return;
        placeholder_->hide();
        const int height = sheet_->height();
        sheet_->setGeometry(0, screen_->height() - height, screen_->width(), height);
        sheet_->show();
        sheet_->raise();
    }

    DrivingSnapshot snapshotOf(const MapScreenState& s) const {
        DrivingSnapshot snapshot;
        snapshot.stations = s.lastStations;
        snapshot.hasLocation = s.hasUserPosition;
        if (s.hasUserPosition) snapshot.userPosition = GeoPoint{s.userPosition.latitude, s.userPosition.longitude};
        return snapshot;
    }

    Task<DrivingSnapshot> locateAndSnapshot() {
        QPointer<MapScreen> screen = screen_;
        if (screen == nullptr) co_return DrivingSnapshot{};
        co_await screen->state()->locateUser(true, true);
        if (screen == nullptr) co_return DrivingSnapshot{};
        co_return snapshotOf(*screen->state());
    }

    Task<void> openDriving() {
        const DrivingSnapshot snapshot = snapshotOf(*screen_->state());
        QPointer<MapScreen> screen = screen_;
        co_await showMapDrivingAssistantSheet(
            &container_, screen_, snapshot, [this]() { return locateAndSnapshot(); },
            [screen](const FuelStation& station) {
                if (screen == nullptr) return;
                MapScreenState* s = screen->state();
                s->selectedStation = station;
                emit s->changed();
                s->mapController->move({station.latitude, station.longitude}, 14);
            });
    }

    QPointer<MapScreen> screen_;
    QPointer<QWidget> placeholder_;
    QPointer<StationListSheet> sheet_;
    std::optional<StationListSheet::Config> shownConfig_;
    QString logoTemplate_;
    ProviderContainer& container_;
    MapWeatherSearchState* weather_;
    TaskScope drivingScope_;  // last: destroyed first
};

}  // namespace

void installMapCompanions(MapScreen& screen, ProviderContainer& container) {
    auto* companions = new MapCompanions(screen, container);
    companions->install();
}

}  // namespace korvanta
