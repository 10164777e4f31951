// MapLocationFlow: the map screen's location steps. The start-up flow (permission, then the
// onboarding sheet or the feature dialog, or a quiet locate), the locate itself (the fix into
// the state's position fields, then the road search, the weather, the overlays, the camera and
// the published box), the locate button and the driving assistant's locate. Everything it
// starts runs in its own scope and goes with it.
#pragma once

#include "platform/async/task_scope.h"
#include "shared/providers/user_location_provider.h"

#include <QObject>

#include <memory>

namespace korvanta {

class MapScreenState;

class MapLocationFlow : public QObject {
public:
    explicit MapLocationFlow(MapScreenState& state);
    ~MapLocationFlow() override;

    Task<void> bootstrap();
    Task<void> openAppSettings();
    Task<void> locateUser(bool userInitiated, bool showFeedback);
    Task<void> locateButtonFlow();
    Task<void> openDrivingAssistant();

    void startBootstrap();
    void startLocate(bool userInitiated, bool showFeedback);
    void startLocateButton();
    void startDrivingAssistant();
    void startOpenAppSettings();

private:
    std::shared_ptr<const DeviceLocation> deviceLocation() const;

    MapScreenState& state_;
    bool drivingLocating_ = false;  // the driving assistant waits for its locate
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta
