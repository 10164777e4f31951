// StationDetailPanel: the panel the map shows over itself for the selected station: brand
// badge, name, brand, status with its confirmation line, confirm and report actions, address,
// distance, the driver's personal price, fuel types, route and close. Its logic lives in
// StationDetailPanelState. The map creates it with showStationDetailPanel(), hands it a newly
// selected station with setStation() and removes it on closeRequested() (the close buttons and
// a downward fling faster than 220 px/s).
#pragma once

#include "features/map/presentation/state/station_detail_panel_state.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QColor>
#include <QFrame>
#include <QPointF>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace korvanta {

class BrandLogoCache;
class FlowLayout;

struct GeoPoint {
    double latitude = 0.0;
    double longitude = 0.0;
    bool operator==(const GeoPoint&) const = default;
};

class StationDetailPanel : public StateScreen<StationDetailPanelState, QFrame> {
    Q_OBJECT
public:
    static constexpr double kFlingCloseSpeed = 220.0;  // logical pixels per second, downwards

    StationDetailPanel(ProviderContainer& container, FuelStation station, std::optional<GeoPoint> userPosition,
                       bool useKilometers, QWidget* parent = nullptr);
    ~StationDetailPanel() override;

    void setStation(const FuelStation& station);
    void setUserPosition(std::optional<GeoPoint> position, bool useKilometers);

    // The end of a vertical drag with its speed (downwards positive).
    void handleDragEnd(double velocityY);

    // For tests and the gallery.
    QLabel* nameLabel() const { return name_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* sourceLabel() const { return source_; }
    QLabel* addressLabel() const { return address_; }
    QLabel* distanceLabel() const { return distance_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* reportButton() const { return report_; }
    QPushButton* routeButton() const { return route_; }
    QPushButton* closeButton() const { return close_; }
    QList<QLabel*> fuelChips() const;
    bool badgeShowsLogo() const;
    QString badgeLabel() const;

signals:
    void closeRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void render();
    Task<void> openRoute(FuelStation station);

    ProviderContainer& container_;
    QString logoTemplate_;
    std::shared_ptr<BrandLogoCache> logos_;
    std::optional<GeoPoint> userPosition_;
    bool useKilometers_ = true;
    QString shownFuelTypesKey_;
    QPointF pressPos_;
    qint64 pressTimeMs_ = 0;

    QWidget* badge_ = nullptr;
    QLabel* name_ = nullptr;
    QToolButton* closeIcon_ = nullptr;
    QLabel* brand_ = nullptr;
    QLabel* status_ = nullptr;
    QColor statusTone_;  // the colour status_'s look was given; its sheet changes only with it
    QLabel* source_ = nullptr;
    QWidget* statusActions_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* report_ = nullptr;
    QLabel* address_ = nullptr;
    QLabel* distance_ = nullptr;
    QWidget* priceSlot_ = nullptr;
    QWidget* fuelBox_ = nullptr;
    FlowLayout* fuelFlow_ = nullptr;
    QPushButton* route_ = nullptr;
    QPushButton* close_ = nullptr;
    TaskScope routeScope_;  // last: destroyed first
};

// Where the panel stands across a map page this wide: 12 from either side, but never wider than
// kStationDetailPanelMaxWidth, so a wide window shows it as a card centred above the list sheet
// rather than as a strip across the whole map.
inline constexpr int kStationDetailPanelMaxWidth = 560;
struct StationDetailPanelSpan {
    int left = 0;
    int width = 0;
};
StationDetailPanelSpan stationDetailPanelSpan(int pageWidth);
// The panel's height at that width (its wrapped texts and chip lines laid out for it).
int stationDetailPanelHeight(const QWidget& panel, int width);

// Creates the panel as a child of mapPage, placed across it as stationDetailPanelSpan says and
// 12 above the list sheet of the given height, and shows it. onClose runs when the panel asks to
// be closed.
StationDetailPanel* showStationDetailPanel(QWidget* mapPage, ProviderContainer& container, const FuelStation& station,
                                           std::optional<GeoPoint> userPosition, bool useKilometers,
                                           int listSheetHeight, std::function<void()> onClose);

// Great-circle distance in km (Earth diameter 12742 km).
double stationDistanceKm(const GeoPoint& from, const FuelStation& station);

}  // namespace korvanta
