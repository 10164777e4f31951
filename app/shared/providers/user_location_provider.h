// The driver's location for the whole application: userLocationProvider runs the
// permission-and-fix routine once on first read and again on every refresh, and keeps its outcome
// as a UserLocationState. Also the two helpers the roadside screens share with the map: the
// distance text of a place (formatRoadDistance) and the way to the system's location settings
// (openRoadLocationSettings).
#pragma once

#include "core/channels/device_location.h"
#include "core/channels/device_position.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/async_value.h"
#include "platform/state/provider.h"
#include "platform/state/ref.h"
#include "platform/state/state_notifier.h"
#include "platform/state/state_notifier_provider.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace korvanta {

enum class UserLocationStatus { ready, denied, deniedForever, serviceDisabled, error };

// "UserLocationStatus." followed by the value's name.
QString userLocationStatusText(UserLocationStatus status);

// The outcome of one attempt to find the driver.
struct UserLocationState {
    UserLocationStatus status = UserLocationStatus::error;
    std::optional<DevicePosition> position;   // only with ready
    std::optional<QString> placeLabel;        // reverse geocoding: always none on this platform
    std::optional<double> accuracyMeters;     // only when the fix reports one above 0
    std::optional<QString> errorMessage;      // only with error

    UserLocationState() = default;
    explicit UserLocationState(UserLocationStatus status_) : status(status_) {}

    bool operator==(const UserLocationState&) const = default;
};

// How long resolveUserLocation waits for a usable fix.
inline constexpr std::chrono::milliseconds kUserLocationTimeLimit{90'000};

// The device-location client. Default: the client of the runtime's messenger; tests override it
// with one on their own messenger.
extern const platform::state::Provider<std::shared_ptr<const DeviceLocation>> deviceLocationProvider;

// Checks the permission (asking once when it may still be asked), then waits at most
// `timeLimit` for the first position of the position stream that is not exactly 0, 0, skipping
// the stream's errors. Never fails: a failure, the time limit included, answers the state error.
Task<UserLocationState> resolveUserLocation(std::shared_ptr<const DeviceLocation> location,
                                            std::chrono::milliseconds timeLimit = kUserLocationTimeLimit);

using UserLocationValue = platform::state::AsyncValue<UserLocationState>;

// One attempt run by the notifier: its result, and a signal when it is there. Callers of refresh
// wait on it, so an attempt keeps running (and publishes) even when its caller goes away.
class UserLocationAttempt : public QObject {
    Q_OBJECT
public:
    std::optional<UserLocationState> result;
signals:
    void finished();
};

class UserLocationNotifier : public platform::state::StateNotifier<UserLocationValue> {
public:
    // Starts the first attempt at once.
    explicit UserLocationNotifier(platform::state::Ref ref,
                                  std::chrono::milliseconds timeLimit = kUserLocationTimeLimit);
    ~UserLocationNotifier() override;

    // Loading, a fresh attempt, then data with its state, which it also answers. Never fails.
    // Overlapping refreshes each run their own attempt; the later finisher's state stays.
    Task<UserLocationState> refresh();

private:
    static Task<void> runAttempt(UserLocationNotifier* self, std::shared_ptr<bool> alive,
                                 std::shared_ptr<UserLocationAttempt> attempt);

    std::shared_ptr<const DeviceLocation> location_;
    std::chrono::milliseconds timeLimit_;
    // Cleared by the destructor, so a refresh awaited by someone else stops publishing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    TaskScope scope_;  // last: destroyed first
};

extern const platform::state::StateNotifierProvider<UserLocationNotifier> userLocationProvider;

// Distance text of a place: below 1000 m the metres rounded to a whole number ("87 м"), from
// 1000 m the kilometres with one decimal ("1.2 км"). Always metric.
QString formatRoadDistance(double meters);

// Opens this application's page of the system settings and, when that does not succeed, the
// system's location settings (on Linux the desktop's, where one is installed). Never fails.
Task<void> openRoadLocationSettings(std::shared_ptr<const DeviceLocation> location);

}  // namespace korvanta
