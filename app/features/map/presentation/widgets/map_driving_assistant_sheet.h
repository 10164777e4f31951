// MapDrivingAssistantSheet: the driving assistant, a bottom sheet for a driver at the wheel:
// the nearest (or picked) station with its distance, live engine values while an OBD-II
// adapter is connected, and large actions: voice, nearest station, route, 112, roadside help,
// diagnostics, permissions. Logic in MapDrivingAssistantState. The map opens it with
// showMapDrivingAssistantSheet().
#pragma once

#include "features/map/presentation/state/map_driving_assistant_state.h"
#include "platform/state/consumer_scope.h"
#include "shared/widgets/state_screen.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace korvanta {

class MapBottomSheet;

class MapDrivingAssistantSheet : public StateScreen<MapDrivingAssistantState> {
    Q_OBJECT
public:
    MapDrivingAssistantSheet(ProviderContainer& container, DrivingSnapshot snapshot,
                             MapDrivingAssistantState::LocateFn onLocate,
                             MapDrivingAssistantState::PickedFn onStationPicked, QWidget* parent = nullptr);

    QPushButton* voiceChip() const { return voice_; }
    QPushButton* nearestChip() const { return nearest_; }
    QPushButton* routeChip() const { return route_; }
    QPushButton* emergencyChip() const { return emergency_; }
    QPushButton* roadChip() const { return road_; }
    QPushButton* obdChip() const { return obd_; }
    QLabel* stationLabel() const { return station_; }
    QLabel* distanceLabel() const { return distance_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* obdBox() const { return obdBox_; }

signals:
    void closeRequested();
    // Close the sheet and push the location over the map.
    void leaveRequested(const QString& location);

private:
    void render();

    ProviderContainer& container_;
    QLabel* obdBox_ = nullptr;
    QLabel* station_ = nullptr;
    QLabel* distance_ = nullptr;
    QPushButton* voice_ = nullptr;
    QPushButton* nearest_ = nullptr;
    QPushButton* route_ = nullptr;
    QPushButton* emergency_ = nullptr;
    QPushButton* road_ = nullptr;
    QPushButton* obd_ = nullptr;
    QLabel* status_ = nullptr;
    ConsumerScope consumer_;
};

// Shows the assistant as a modal bottom sheet over host's window and completes when it is
// closed. The road and diagnostics actions close it and push their page over the map.
Task<void> showMapDrivingAssistantSheet(ProviderContainer* container, QWidget* host, DrivingSnapshot snapshot,
                                        MapDrivingAssistantState::LocateFn onLocate,
                                        MapDrivingAssistantState::PickedFn onStationPicked);

}  // namespace korvanta
