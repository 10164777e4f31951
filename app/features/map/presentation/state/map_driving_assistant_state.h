// MapDrivingAssistantState: the driving assistant's logic (no widgets): the nearest station,
// the station it picked, its status line, the voice command flow, the route and 112 actions.
// It starts from the stations and position the map knew when the sheet opened; after a locate
// it asked for, it continues from the fresh position and stations the map answers.
#pragma once

#include "features/map/presentation/widgets/station_detail_panel.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/models/fuel_station.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace korvanta {

// What the map knows of the driver and the stations around.
struct DrivingSnapshot {
    QList<FuelStation> stations;
    std::optional<GeoPoint> userPosition;
    bool hasLocation = false;
};

// The live engine values the assistant shows while an OBD-II adapter is connected, from the OBD
// feature's connection and live-data providers.
struct DrivingObdStatus {
    bool connected = false;
    bool hasReading = false;
    std::optional<int> rpm;
    std::optional<int> coolantC;
    bool operator==(const DrivingObdStatus&) const = default;
};
extern const Provider<DrivingObdStatus> drivingObdStatusProvider;

class MapDrivingAssistantState : public QObject {
    Q_OBJECT
public:
    // onLocate: the map's locate action; it answers what the map knows afterwards.
    using LocateFn = std::function<Task<DrivingSnapshot>()>;
    using PickedFn = std::function<void(const FuelStation&)>;
    using RouteChooserFn = std::function<Task<void>(FuelStation)>;

    MapDrivingAssistantState(ProviderContainer& container, DrivingSnapshot snapshot, LocateFn onLocate,
                             PickedFn onStationPicked, QObject* parent = nullptr);
    ~MapDrivingAssistantState() override;

    DrivingSnapshot snapshot;
    std::optional<FuelStation> pickedStation;
    std::optional<QString> statusText;
    bool listening = false;

    // The widget hands its route chooser here (defaults to none: the route does nothing).
    void setRouteChooser(RouteChooserFn chooser) { routeChooser_ = std::move(chooser); }

    std::optional<FuelStation> nearest() const;
    // The station shown: the picked one, else the nearest.
    std::optional<FuelStation> shownStation() const;
    static double distanceKm(const GeoPoint& a, const GeoPoint& b);

    // The actions (each ignored while a voice command runs, except 112).
    void pickNearest();
    void startRoute();
    void handleVoice();
    void callEmergency();
    void ensurePermissions();

    Task<void> runPickNearest(bool speak);
    Task<void> runStartRoute();
    Task<void> runHandleVoice();

signals:
    void changed();
    // Close the sheet and push this route over the map.
    void leaveRequested(const QString& location);

private:
    Task<void> speak(QString text);
    Task<void> runEnsurePermissions();
    Task<void> runEmergency();
    void setStatus(const QString& text);

    ProviderContainer& container_;
    LocateFn onLocate_;
    PickedFn onStationPicked_;
    RouteChooserFn routeChooser_;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta
