// MapScreenState: the controller of the map tab, without widgets. Its fields are what the page
// draws: the camera controller, the driver's last fix, the selection, the search text, the
// filter, the favourites, the theme mode, the weather reading, the roadside overlays and the
// debounce timers. It runs the start-up (preferences, favourites, shipped stations, the first
// viewport, board prices) and the map input itself, and hands the rest each to a part of its
// own: the camera moves and the published viewport (MapCameraPublisher), when the weather is
// asked for and the chip's clock (MapWeather), the location steps (MapLocationFlow) and the
// roadside layers (MapRoadOverlays, the only part that knows the road feature). The methods
// below forward to them. MapScreen renders it on changed().
//
// The screen is rebuilt on every visit of the tab, so every step that resumes after a wait runs
// inside a task scope of this object or of one of its parts: when the state goes, its waits go
// with it and no late answer touches anything. Overlay refreshes are newest-wins.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "features/map/presentation/providers/map_stations_provider.h"
#include "features/map/presentation/utils/map_filters.h"
#include "features/map/presentation/state/map_road_overlays.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "platform/tilemap/map_controller.h"
#include "shared/data/offline_region_catalog.h"
#include "shared/data/russian_cities.h"
#include "shared/models/fuel_station.h"
#include "shared/providers/user_location_provider.h"

#include <functional>
#include <memory>
#include <optional>

namespace korvanta {

class MapCameraPublisher;
class MapLocationFlow;
class MapWeather;
class PreferencesStore;

// The preferences store the map keeps its theme and favourites in. Default: the client of the
// runtime's messenger; tests override it.
extern const platform::state::Provider<std::shared_ptr<const PreferencesStore>> mapPreferencesStoreProvider;

// What the state asks of the page: the location sheet and dialog (each completes when it
// closes) and short notices. The page implements it; tests give a fake.
class MapScreenPrompts {
public:
    virtual ~MapScreenPrompts() = default;
    // The onboarding sheet; answers whether its "next" button closed it.
    virtual Task<bool> showLocationOnboardingSheet() = 0;
    // The feature dialog; answers whether its settings action closed it.
    virtual Task<bool> showLocationFeatureDialog() = 0;
    // A short notice at the bottom of the screen; with an action, its label and what it does.
    virtual void showNotice(const QString& text, int durationMs, const QString& actionLabel = {},
                            std::function<void()> action = {}) = 0;
};

class MapScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr char kThemeModeKey[] = "map.theme_mode";
    static constexpr char kFavoritesKey[] = "map.favorite_station_ids";
    static constexpr int kViewportDebounceMs = 180;
    static constexpr int kWeatherDebounceMs = 1100;
    static constexpr int kOverlayDebounceMs = 450;
    static constexpr int kIntentHintMs = 6000;
    // While the backend does not answer the status requests, the feed asks again this often.
    static constexpr int kOfflineRetryMs = 20000;

    explicit MapScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~MapScreenState() override;

    ProviderContainer& container() const { return container_; }

    // --- fields (the page reads them; the handlers below write them) ---
    platform::tilemap::MapController* mapController;  // child, never replaced
    platform::tilemap::LatLng userPosition{55.7558, 37.6173};
    bool hasUserPosition = false;
    std::optional<FuelStation> selectedStation;
    QString searchQuery;
    QString filter = QStringLiteral("all");
    QString mapThemeMode = QStringLiteral("night");
    bool locationBootstrapped = false;
    double zoom = 3.0;
    QList<FuelStation> lastStations;
    QStringList favoriteStationIds;  // insertion-ordered set
    std::optional<MapViewportBounds> viewportBounds;
    bool listCollapsed = true;
    std::optional<double> userAccuracyMeters;
    bool intentHintShown = false;
    bool isSearching = false;
    bool locationDenied = false;
    bool bannerDismissed = false;
    std::optional<double> weatherTemperature;
    std::optional<int> weatherCode;
    std::optional<QDateTime> weatherServerUtc;
    std::optional<QDateTime> weatherFetchedUtc;
    qint64 weatherUtcOffsetSeconds = 0;
    bool weatherIsDay = true;
    std::optional<platform::tilemap::LatLng> weatherPoint;
    QTimer viewportDebounce;
    QTimer weatherDebounce;
    QTimer clockTimer;
    QTimer overlayDebounce;
    QList<QJsonObject> boardPrices;
    QList<RoadsidePoi> roadPois;
    QList<PartsStore> partsStores;

    // --- start-up: everything initState and the first frame do ---
    void start();

    // --- station list (the page's build) ---
    // The stations to draw: the feed's value when it has one (kept as lastStations), else the
    // last ones. Sets `loading` while the feed runs (the first time or again).
    QList<FuelStation> currentStations(bool* loading = nullptr);
    // The stations the filter keeps, by reference into `stations` (kept while the stations and
    // the filter's inputs stay the same).
    MapStationSelection filteredStations(const QList<FuelStation>& stations) const;
    MapFilterInput filterInput() const;
    int effectiveStationCount(qsizetype listSize) const;
    bool isMapNight(bool themeIsDark = true) const;
    std::optional<QDateTime> currentWeatherLocalTime() const;
    bool showWideBanner(qsizetype unfilteredCount) const;
    bool showDeniedBanner() const { return locationDenied && !hasUserPosition; }
    bool isFavorite(const QString& stationId) const { return favoriteStationIds.contains(stationId); }
    // The map's one station count, shown by the count chip and the list's header alike: the
    // stations the map shows; 0 when it shows none and says why (hidden by the search or a chip,
    // a view too wide, a backend that did not answer); the map country's hint while the feed is
    // on its way or finds no station in the view.
    int stationCount(qsizetype unfilteredCount, qsizetype filteredCount) const;
    // That count with its noun ("12 АЗС").
    QString stationCountText(qsizetype unfilteredCount, qsizetype filteredCount) const;
    // The line shown over an empty map: why nothing is drawn, or that the stations are on their
    // way while the feed runs; none while stations are drawn.
    std::optional<QString> emptyStateText(qsizetype unfilteredCount, qsizetype filteredCount, bool loading = false) const;
    // The calm notice while the backend does not answer: the statuses shown are the last known
    // ones (and from when); none while it answers.
    std::optional<QString> offlineNoticeText() const;

    // While a backend read the map shows has failed (every read of the feed's latest run, or the
    // board prices), it runs again every kOfflineRetryMs and on a realtime reconnect; the board
    // prices also at once when a feed run hears from the backend. The first read that answers,
    // or a feed that needs the backend no more, ends its retries.
    bool isRetrying() const { return offlineRetry_.isActive(); }
    // What the retry timer does: the feed runs again while it is offline, and the board prices
    // are read again after a failed read.
    void retryNow();

    // --- handlers ---
    Task<void> loadMapPreferences();
    Task<void> updateMapThemeMode(QString mode);
    Task<void> loadFavoriteStations();
    void toggleFavoriteStation(const QString& stationId);
    Task<void> loadPublicBoardPrices();
    void applyDefaultRussiaViewport();
    void applyActiveOfflineRegionViewport();
    void applyRegionViewport(const OfflineRegionDefinition& region);
    void loadOfflinePackParts(const QString& regionId);
    Task<std::optional<QString>> detectIsoCountry();
    void maybeShowMapIntentHint(bool hasGesture, double cameraZoom);

    // The camera handler: every camera change of the map view comes here.
    void onCameraChanged(const platform::tilemap::MapCamera& camera, bool hasGesture);
    void scheduleWeatherRefresh(platform::tilemap::LatLng point);
    void scheduleOverlayRefresh();

    // Map input.
    void tapMap();
    void tapCluster(platform::tilemap::LatLng center);
    void tapStation(const FuelStation& station, platform::tilemap::LatLng center);
    void selectStationFromList(const FuelStation& station);
    void closeStation();
    void setSearchQuery(const QString& text);
    void setFilter(const QString& value);
    void setListCollapsed(bool collapsed);
    void dismissBanner();
    void closeDeniedBanner();
    // The city jump of the suggestions: camera to the city at zoom 11.5, search cleared, the
    // weather asked for at once, the map country "RU", the city's box published and the feed and
    // overlays reloaded.
    void navigateToCity(const RussianCity& city);
    // A roadside-place marker tapped: the page opens its preview.
    void tapRoadPoi(const RoadsidePoi& poi) { emit roadPoiPreviewRequested(poi); }

    // Location (start-up and locate).
    Task<void> bootstrapLocationFlow();
    Task<void> openLocationAppSettings();
    Task<void> locateUser(bool userInitiated, bool showFeedback);
    // The locate button: the service and permission tests, the locate, then the camera to the fix.
    Task<void> locateButtonFlow();
    Task<void> openDrivingAssistant();

    // Roadside overlays and their switches.
    Task<void> refreshMapOverlays();
    platform::tilemap::LatLng mapOverlayCenter() const;
    void toggleRoadLayer();
    void togglePartsLayer();
    Task<void> setRoadLayer(bool enabled);
    Task<void> setPartsLayer(bool enabled);
    bool isLayerAuthReady() const;
    // A focus set by another screen: fly there once, clear it, refresh the overlays.
    void applyMapFocus();

    // The same operations started from a tap (run in this state's scopes).
    void startLocate(bool userInitiated, bool showFeedback);
    void startLocateButton();
    void startDrivingAssistant();
    void startThemeMode(const QString& mode);
    void startOpenLocationSettings();
    // The search field's submit: the place search when one is installed, else the first city
    // whose name matches.
    void geocodeAndNavigate(const QString& query);
    // Opens a roadside place in a map application.
    void openRoadPoiLink(const RoadsidePoi& poi);

    // Seams for the pieces built beside the map (the page or the composition sets them).
    void setPrompts(MapScreenPrompts* prompts) { prompts_ = prompts; }
    void setRoadQueryAccess(MapRoadQueryAccess access);
    // The weather request for a point (force: even near the last weather point); none: no weather.
    void setWeatherRequest(std::function<void(platform::tilemap::LatLng, bool force)> request);
    // The place search (sets isSearching while it runs, moves the map itself).
    void setPlaceSearch(std::function<void(const QString& query)> search) { placeSearch_ = std::move(search); }
    // The link of a roadside place; none: the web map's link of the place.
    void setRoadPoiLink(std::function<QString(const RoadsidePoi&)> link);
    // The station texts as displayed, for the text filter; none: the raw fields only.
    void setDisplayTexts(std::function<QStringList(const FuelStation&)> texts) {
        displayTexts_ = std::move(texts);
        filterMemo_.invalidate();
    }

    // Notices go through the prompts (translated text).
    void showNotice(const QString& text, int durationMs = 4000);

signals:
    void changed();
    // The weather chip's clock moved on (every second once a reply is in); only the clock
    // needs repainting.
    void clockTicked();
    // The driving assistant's sheet should open (after the locate it may need).
    void drivingAssistantRequested();
    void roadPoiPreviewRequested(const korvanta::RoadsidePoi& poi);
    // The page routes somewhere ("/chat").
    void navigateRequested(const QString& location);

private:
    friend class MapCameraPublisher;
    friend class MapLocationFlow;
    friend class MapRoadOverlays;

    // Where the board prices stand: a failed read is read again (see isRetrying), an answered
    // one never, and a read under way (a hung backend holds it) is not started twice.
    enum class BoardPricesRead { notAsked, running, answered, failed };

    Task<void> loadBundledStations();
    void watchBackendHealth();
    void retryBoardPricesIfFailed();
    // The retry timer runs while the feed is offline or the board prices' last read failed.
    void updateRetryTimer();
    std::shared_ptr<const PreferencesStore> preferences() const;

    ProviderContainer& container_;
    MapScreenPrompts* prompts_ = nullptr;
    std::function<QStringList(const FuelStation&)> displayTexts_;
    std::function<void(const QString&)> placeSearch_;
    // The last filter result, kept while the stations and the filter's inputs stay the same:
    // a redraw that changes neither (the selection, a chip's colour) filters nothing again.
    mutable MapFilterMemo filterMemo_;
    QTimer offlineRetry_;
    platform::state::ProviderSubscription healthSubscription_;
    BoardPricesRead boardPricesRead_ = BoardPricesRead::notAsked;
    bool started_ = false;
    // The parts the state hands its concerns to: declared after the fields they write, so
    // they and their waits go first.
    std::unique_ptr<MapCameraPublisher> camera_;
    std::unique_ptr<MapWeather> weather_;
    std::unique_ptr<MapRoadOverlays> roads_;
    std::unique_ptr<MapLocationFlow> location_;
    // One scope per kind of work, so each can go alone; all go with the state.
    TaskScope startScope_;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta
