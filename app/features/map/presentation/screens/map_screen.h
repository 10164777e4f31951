// MapScreen: the map tab ("/map"): the station map with pins and clusters over raster tiles, and
// over it the search bar with city suggestions, the theme menu, the filter and layer chips, the
// banners, the station count and weather chips, the floating buttons, the legend, the attribution,
// the reload spinner, the selected station's card and the station list. MapScreenState owns the
// logic; this widget renders it on every change and forwards input.
#pragma once

#include "features/map/presentation/state/map_screen_state.h"
#include "features/map/presentation/widgets/map_canvas.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace korvanta::platform::tilemap {
class MapView;
}

namespace korvanta {

class MapSpinner;
class StationListSheet;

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void rebuildMarkers();
    void onCameraMoved();
    void relayout();
    // The overlays over the map, bottom to top: each builder adds one group.
    void buildOverlays();
    void buildWideBanner();
    void buildSearchBar();
    void buildThemeMenu();
    void buildChipRow();
    void addFilterChips(QWidget* strip, QHBoxLayout* row);
    void addActionChips(QWidget* strip, QHBoxLayout* row);
    void buildDeniedBanner();
    void buildStatusLines();
    void buildActionButtons();
    void buildLegend();
    void buildListSheet();
    void renderOverlays(qsizetype unfiltered, qsizetype filtered, bool loading);
    void renderSuggestions();
    void renderPanel();
    void renderListSheet(qsizetype unfiltered, const MapStationSelection& filtered);
    void renderWeatherChip();
    void renderWeatherClock();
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

    // Overlays, bottom to top.
    QFrame* wideBanner_ = nullptr;
    QLabel* wideBannerTitle_ = nullptr;
    QFrame* searchBar_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QToolButton* searchExplore_ = nullptr;
    QToolButton* searchClear_ = nullptr;
    MapSpinner* searchSpinner_ = nullptr;
    QFrame* suggestions_ = nullptr;
    QVBoxLayout* suggestionRows_ = nullptr;
    QString suggestionsQuery_;
    bool suggestionsNight_ = true;
    bool suggestionsBuilt_ = false;
    QToolButton* themeButton_ = nullptr;
    QScrollArea* chipRow_ = nullptr;
    QList<QPushButton*> filterChips_;
    QPushButton* drivingChip_ = nullptr;
    QPushButton* roadChip_ = nullptr;
    QPushButton* partsChip_ = nullptr;
    QFrame* deniedBanner_ = nullptr;
    QLabel* countChip_ = nullptr;
    QFrame* weatherChip_ = nullptr;
    QLabel* weatherLine_ = nullptr;
    QLabel* weatherTime_ = nullptr;
    QLabel* emptyLine_ = nullptr;
    QLabel* offlineNotice_ = nullptr;
    QToolButton* chatButton_ = nullptr;
    QToolButton* drivingButton_ = nullptr;
    QToolButton* locateButton_ = nullptr;
    QFrame* legend_ = nullptr;
    QLabel* attribution_ = nullptr;
    MapSpinner* reloadSpinner_ = nullptr;
    QPointer<QWidget> panel_;
    StationListSheet* listSheet_ = nullptr;

    ConsumerScope consumer_;  // last: unsubscribes first
};

}  // namespace korvanta
