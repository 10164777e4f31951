/*
 * Connects one map screen's hooks to the code behind them. A MapCompanions object is parented to
 * the screen, so Qt deletes it with the screen. Its install call sets the station panel factory
 * and the driving assistant opener on the screen. It also sets the weather request, place search
 * and display texts on the screen's state. Results of MapWeatherSearchState come back as signals:
 * camera moves, notices, and changes that are copied into MapScreenState before its changed signal
 * fires. Callbacks that can run later hold QPointer guards and do nothing once their target is
 * gone.
 */
#include "features/map/presentation/map_companions.h"

#include "features/map/data/brand_logo_cache.h"
#include "features/map/data/map_service_links.h"
#include "features/map/presentation/screens/map_screen.h"
#include "features/map/presentation/state/map_weather_search_state.h"
#include "features/map/presentation/utils/station_display_text.h"
#include "features/map/presentation/widgets/map_driving_assistant_sheet.h"
#include "features/map/presentation/widgets/station_detail_panel.h"
#include "features/map/presentation/widgets/station_list_sheet.h"
#include "platform/async/task_scope.h"
#include "shared/providers/app_settings_providers.h"

#include <QPointer>

namespace korvanta {

namespace {

// Lives as a child of the map screen: the weather and search state, and the scope of the
// driving assistant sheet.
class MapCompanions : public QObject {
public:
    // weather_ takes this object as parent, so it is deleted with the companions, which are
    // deleted with the screen.
    MapCompanions(MapScreen& screen, ProviderContainer& container)
        : QObject(&screen), screen_(&screen), container_(container), weather_(new MapWeatherSearchState(container, this)) {}

    void install() {
        MapScreenState& state = screen_->state();
        installListSheet();
        // The position is passed only when the state has a fix; otherwise the panel gets none.
        screen_->setStationPanelFactory([this](MapScreenState& s, const FuelStation& station, QWidget* parent) -> QWidget* {
            std::optional<GeoPoint> position;
            if (s.hasUserPosition) position = GeoPoint{s.userPosition.latitude, s.userPosition.longitude};
            auto* panel = new StationDetailPanel(container_, station, position, container_.read(useKilometersProvider), parent);
            // The panel can outlive the state it was built from, so a close request after that is
            // ignored.
            QPointer<MapScreenState> guard = &s;
            QObject::connect(panel, &StationDetailPanel::closeRequested, panel, [guard] {
                if (guard) guard->closeStation();
            });
            return panel;
        });
        // The task runs in drivingScope_, so it is bound to this object's lifetime rather than
        // left running on its own.
        screen_->setDrivingAssistantOpener([this](MapScreen&) { drivingScope_.launch(openDriving()); });
        state.setWeatherRequest([this](platform::tilemap::LatLng point, bool force) {
            weather_->refreshWeatherFor(point.latitude, point.longitude, force);
        });
        state.setPlaceSearch([this](const QString& query) { weather_->geocodeAndNavigate(query); });
        // The texts are ordered name, brand, city, address, skipping those the station lacks; a
        // station with only a name and a city gives two texts.
        state.setDisplayTexts([](const FuelStation& station) {
            QStringList texts{localizedStationName(station)};
            if (auto brand = localizedStationBrand(station)) texts << *brand;
            if (auto city = localizedStationCity(station)) texts << *city;
            if (auto address = localizedStationAddress(station)) texts << *address;
            return texts;
        });
        connect(weather_, &MapWeatherSearchState::cameraMoveRequested, this, [this](double lat, double lng, double zoom) {
            screen_->state().mapController->move({lat, lng}, zoom);
        });
        connect(weather_, &MapWeatherSearchState::noticeRequested, this,
                [this](const QString& text) { screen_->state().showNotice(text); });
        // Each change copies every weather field, so the state mirrors the search state and is not
        // merged with older values.
        connect(weather_, &MapWeatherSearchState::changed, this, [this] {
            MapScreenState& s = screen_->state();
            s.weatherTemperature = weather_->weatherTemperature;
            s.weatherCode = weather_->weatherCode;
            s.weatherIsDay = weather_->weatherIsDay;
            s.weatherUtcOffsetSeconds = weather_->weatherUtcOffset;
            // An absent server or fetch time becomes none, clearing any earlier value.
            s.weatherServerUtc = weather_->weatherServerUtc ? std::optional(weather_->weatherServerUtc->toQDateTime()) : std::nullopt;
            s.weatherFetchedUtc = weather_->weatherFetchedUtc ? std::optional(weather_->weatherFetchedUtc->toQDateTime()) : std::nullopt;
            // Unlike the other fields, weatherPoint is only overwritten when the search state has
            // one, so the last known point stays.
            if (weather_->weatherPoint) {
                s.weatherPoint = platform::tilemap::LatLng(weather_->weatherPoint->first, weather_->weatherPoint->second);
            }
            s.isSearching = weather_->isSearching;
            emit s.changed();
        });
    }

private:
    // The map draws its own station list sheet; with a logo address configured it shows the
    // brands' logos from the shared cache.
    void installListSheet() {
        // The sheet is found by the object name the screen gives it; without one nothing is
        // changed.
        auto* sheet = screen_->findChild<StationListSheet*>(QStringLiteral("mapListSheet"));
        if (sheet == nullptr) return;
        // The logo cache is only attached when a logo URL template is configured; otherwise the
        // sheet keeps its own look.
        if (!container_.read(mapServiceLinksProvider).brandLogoUrlTemplate.isEmpty()) {
            sheet->setLogoCache(container_.read(brandLogoCacheProvider));
        }
    }

    // The snapshot carries the last shown stations and, only when the user position is known, that
    // position.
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
        // The screen is checked again after the await, because it can be destroyed while the user
        // is being located; a gone screen gives an empty snapshot.
        co_await screen->state().locateUser(true, true);
        if (screen == nullptr) co_return DrivingSnapshot{};
        co_return snapshotOf(screen->state());
    }

    // A plain function answering the sheet's task, not a coroutine awaiting it: GCC 12 destroys
    // a capturing lambda built inside a co_await expression twice, and the copy of the screen's
    // guard in the pick callback then released its reference once too often.
    Task<void> openDriving() {
        QPointer<MapScreen> screen = screen_;
        // Picking a station selects it and emits changed so the panel opens, then moves the camera
        // to it at zoom 14.
        MapDrivingAssistantState::PickedFn onPicked = [screen](const FuelStation& station) {
            if (screen == nullptr) return;
            MapScreenState& s = screen->state();
            s.selectedStation = station;
            emit s.changed();
            s.mapController->move({station.latitude, station.longitude}, 14);
        };
        // The sheet starts from the current state's snapshot, and the lambda lets it ask for a
        // fresh, located one later.
        return showMapDrivingAssistantSheet(&container_, screen_, snapshotOf(screen_->state()),
                                            [this]() { return locateAndSnapshot(); }, std::move(onPicked));
    }

    QPointer<MapScreen> screen_;
    ProviderContainer& container_;
    MapWeatherSearchState* weather_;
    TaskScope drivingScope_;  // last: destroyed first
};

}  // namespace

void installMapCompanions(MapScreen& screen, ProviderContainer& container) {
    // The companions are owned by the screen through their QObject parent, so the pointer is not
    // kept.
    auto* companions = new MapCompanions(screen, container);
    companions->install();
}

}  // namespace korvanta
