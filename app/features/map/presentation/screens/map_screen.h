// MapScreen: the map tab ("/map"): the station map with pins and clusters over raster tiles, and
// over it the search bar with city suggestions, the theme menu, the filter and layer chips, the
// banners, the station count and weather chips, the floating buttons, the legend, the attribution,
// the reload spinner, the selected station's card and the station list. MapScreenState owns the
// logic; this widget lays the overlays out and on every change hands the state to each overlay,
// which draws itself (widgets/map_search_bar, map_chip_row, map_banners, map_status_chips,
// map_legend) and forwards its input to the state.
#pragma once

#include "features/map/presentation/state/map_screen_state.h"
#include "features/map/presentation/widgets/map_canvas.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace korvanta::platform::tilemap {
class MapView;
}

namespace korvanta {

class MapAttribution;
class MapChipRow;
class MapCountChip;
class MapDeniedBanner;
class MapEmptyLine;
class MapLegend;
class MapOfflineNotice;
class MapSearchBar;
class MapSpinner;
class MapThemeButton;
class MapWeatherChip;
class MapWideBanner;
class StationListSheet;
struct MapOverlayFrame;

class MapScreen : public StateScreen<MapScreenState>, public MapScreenPrompts {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "map.title";
    explicit MapScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~MapScreen() override;

    platform::tilemap::MapView* mapView() const { return view_; }
    MapCanvas& canvas() { return canvas_; }
    // The station markers last built (clusters in draw order), for tests and the gallery.
    const MapClusters& clusters() const { return clusters_; }

    // Seams for the pieces that open from the map: each replaces the built-in fallback.
    // The selected station's panel (built anew whenever the selection changes).
    using PanelFactory = std::function<QWidget*(MapScreenState& state, const FuelStation& station, QWidget* parent)>;
    void setStationPanelFactory(PanelFactory factory);
    // The driving assistant's sheet (the state asks for it after any locate it needs).
    void setDrivingAssistantOpener(std::function<void(MapScreen& screen)> opener);

    // MapScreenPrompts
    Task<bool> showLocationOnboardingSheet() override;
    Task<bool> showLocationFeatureDialog() override;
    void showNotice(const QString& text, int durationMs, const QString& actionLabel = {},
                    std::function<void()> action = {}) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void rebuildMarkers();
    void onCameraMoved();
    void relayout();
    void buildOverlays();
    void renderOverlays(const MapOverlayFrame& frame);
    void renderPanel();
    void renderListSheet(qsizetype unfiltered, const MapStationSelection& filtered);
    void showRoadPoiPreview(const RoadsidePoi& poi);
    void openChat();
    int listSheetHeight() const;
    int bottomInset() const;

    platform::tilemap::MapView* view_ = nullptr;
    MapCanvas canvas_;
    MapClusters clusters_;
    MapClusterMemo clusterMemo_;
    std::optional<platform::tilemap::LatLngBounds> builtArea_;
    QString tileKey_;
    PanelFactory panelFactory_;
    std::function<void(MapScreen&)> drivingOpener_;
    std::optional<QString> panelStationId_;

    // Overlays, bottom to top; each draws itself from the state.
    MapEmptyLine* emptyLine_ = nullptr;
    MapWideBanner* wideBanner_ = nullptr;
    MapSearchBar* searchBar_ = nullptr;
    MapThemeButton* themeButton_ = nullptr;
    MapChipRow* chipRow_ = nullptr;
    MapDeniedBanner* deniedBanner_ = nullptr;
    MapCountChip* countChip_ = nullptr;
    MapOfflineNotice* offlineNotice_ = nullptr;
    MapWeatherChip* weatherChip_ = nullptr;
    QToolButton* chatButton_ = nullptr;
    QToolButton* drivingButton_ = nullptr;
    QToolButton* locateButton_ = nullptr;
    MapLegend* legend_ = nullptr;
    MapAttribution* attribution_ = nullptr;
    MapSpinner* reloadSpinner_ = nullptr;
    QPointer<QWidget> panel_;
    StationListSheet* listSheet_ = nullptr;

    ConsumerScope consumer_;  // last: unsubscribes first
};

}  // namespace korvanta
