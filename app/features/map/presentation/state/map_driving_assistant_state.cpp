/*
 * Derives a driving OBD status from the OBD providers and holds the driving assistant sheet's
 * state: a snapshot of location, position and stations, a picked station, a status line and a
 * listening flag. changed is emitted after visible updates. Public actions launch coroutines on
 * scope_. pickNearest, startRoute and handleVoice do nothing while listening. Spoken commands
 * reuse the same run functions. runHandleVoice sets listening and mapVoiceListeningProvider for
 * the length of its run.
 */
#include "features/map/presentation/state/map_driving_assistant_state.h"

#include "features/obd/data/obd_ble_service.h"

#include "features/map/data/weather_service.h"
#include "features/map/presentation/utils/map_ui.h"
#include "features/map/presentation/utils/navigation_links.h"
#include "features/map/services/map_voice_assistant_service.h"
#include "platform/core/exception.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "platform/tilemap/geo_distance.h"
#include "shared/navigation/app_routes.h"
#include "shared/services/app_permissions_service.h"

namespace korvanta {

// A connection counts only when the provider holds a true value, so loading or an error means not
// connected. Live data is watched only while connected, and hasReading is set only when it holds a
// value.
const Provider<DrivingObdStatus> drivingObdStatusProvider([](Ref& ref) {
    DrivingObdStatus status;
    const auto connected = ref.watch(obdConnectedProvider);
    status.connected = connected.valueOrNull() != nullptr && *connected.valueOrNull();
    if (!status.connected) {
        return status;
    }
    const auto live = ref.watch(obdLiveDataProvider);
    if (const ObdLiveData* reading = live.valueOrNull()) {
        status.hasReading = true;
        status.rpm = reading->rpm;
        status.coolantC = reading->coolantC;
    }
    return status;
});

MapDrivingAssistantState::MapDrivingAssistantState(ProviderContainer& container, DrivingSnapshot initial,
                                                   LocateFn onLocate, PickedFn onStationPicked, QObject* parent)
    : QObject(parent),
      snapshot(std::move(initial)),
      container_(container),
      onLocate_(std::move(onLocate)),
      onStationPicked_(std::move(onStationPicked)) {}

// Clears the shared listening flag so it doesn't stay true if the state is destroyed during a
// listen.
MapDrivingAssistantState::~MapDrivingAssistantState() {
    if (listening) {
        container_.set(mapVoiceListeningProvider, false);
    }
}

double MapDrivingAssistantState::distanceKm(const GeoPoint& a, const GeoPoint& b) {
    return platform::tilemap::haversineKm({a.latitude, a.longitude}, {b.latitude, b.longitude});
}

// A linear scan by haversine distance. Strict < keeps the first of equal distances. With stations
// at 2.1, 0.8 and 0.8 km, the second one wins.
std::optional<FuelStation> MapDrivingAssistantState::nearest() const {
    if (!snapshot.hasLocation || !snapshot.userPosition || snapshot.stations.isEmpty()) return std::nullopt;
    const FuelStation* best = nullptr;
    double bestKm = 0;
    for (const FuelStation& s : snapshot.stations) {
        const double km = distanceKm(*snapshot.userPosition, GeoPoint{s.latitude, s.longitude});
        if (best == nullptr || km < bestKm) {
            best = &s;
            bestKm = km;
        }
    }
    // best is set here, because the list was checked to be non-empty.
    return *best;
}

// A picked station takes precedence over the nearest one.
std::optional<FuelStation> MapDrivingAssistantState::shownStation() const {
    return pickedStation ? pickedStation : nearest();
}

void MapDrivingAssistantState::setStatus(const QString& text) {
    statusText = text;
    emit changed();
}

Task<void> MapDrivingAssistantState::speak(QString text) {
    auto voice = container_.read(mapVoiceAssistantProvider);
    co_await voice->speak(std::move(text));
}

void MapDrivingAssistantState::pickNearest() {
    if (listening) return;
    scope_.launch(runPickNearest(true));
}

void MapDrivingAssistantState::startRoute() {
    if (listening) return;
    scope_.launch(runStartRoute());
}

void MapDrivingAssistantState::handleVoice() {
    if (listening) return;
    scope_.launch(runHandleVoice());
}

// Not gated on listening, unlike the other actions.
void MapDrivingAssistantState::callEmergency() {
    scope_.launch(runEmergency());
}

void MapDrivingAssistantState::ensurePermissions() {
    scope_.launch(runEnsurePermissions());
}

Task<void> MapDrivingAssistantState::runEmergency() {
    co_await speak(mapText("map.driving_calling_112"));
    co_await openEmergencyCall(&container_);
}

// Failures are logged and swallowed, so the voice flow still goes on to the mic check.
Task<void> MapDrivingAssistantState::runEnsurePermissions() {
    try {
        auto permissions = container_.read(appPermissionsServiceProvider);
        co_await permissions->ensureDrivingAssistantPermissions();
    } catch (...) {
        AppLogger::warning(QStringLiteral("Driving assistant permissions"), std::current_exception());
    }
}

// Without a location, the snapshot is replaced by what onLocate_ returns. The picked station and
// status are set, and onStationPicked_ is called, before the text is spoken, so the map updates
// without waiting for speech.
Task<void> MapDrivingAssistantState::runPickNearest(bool speakIt) {
    if (!snapshot.hasLocation && onLocate_) {
        // Pick from what the locate found, not from the snapshot the sheet opened with.
        snapshot = co_await onLocate_();
        emit changed();
    }
    const auto found = nearest();
    if (!found) {
        const QString text = mapText("map.driving_no_stations");
        if (speakIt) co_await speak(text);
        setStatus(text);
        co_return;
    }
    const QString text = mapText("map.driving_found", {{QStringLiteral("name"), found->name}});
    pickedStation = found;
    statusText = text;
    emit changed();
    if (onStationPicked_) onStationPicked_(*found);
    if (speakIt) co_await speak(text);
}

// With no station to show, this only picks and announces the nearest one. The route needs a second
// call and runs only if routeChooser_ is set.
Task<void> MapDrivingAssistantState::runStartRoute() {
    const auto station = shownStation();
    if (!station) {
        co_await runPickNearest(true);
        co_return;
    }
    if (routeChooser_) co_await routeChooser_(*station);
}

Task<void> MapDrivingAssistantState::runHandleVoice() {
    if (listening) co_return;
    // Set before the first await, so calls made while this is suspended hit the listening guards.
    listening = true;
    statusText = mapText("map.driving_listening");
    emit changed();
    container_.set(mapVoiceListeningProvider, true);
    try {
        co_await runEnsurePermissions();
        auto voice = container_.read(mapVoiceAssistantProvider);
        const auto permissions = container_.read(appPermissionsServiceProvider);
        // Mic permission, then initialization, then one listen. The first failure sets its status
        // and ends the command.
        if (!co_await voice->ensureMicPermission(permissions)) {
            setStatus(mapText("map.driving_mic_denied"));
        } else if (!co_await voice->initialize()) {
            setStatus(mapText("map.driving_voice_unavailable"));
        } else {
            const auto heard = co_await voice->listenOnce();
            if (!heard || heard->isEmpty()) {
                const QString text = mapText("map.driving_voice_empty");
                setStatus(text);
                co_await voice->speak(text);
            } else {
                setStatus(mapText("map.driving_heard", {{QStringLiteral("text"), *heard}}));
                switch (parseMapVoiceCommand(*heard)) {
                    case MapVoiceCommand::nearestStation:
                        co_await runPickNearest(true);
                        break;
                    // The nearest station is picked silently so runStartRoute can use it. If none
                    // is found, runStartRoute falls back to runPickNearest(true), which speaks the
                    // no-stations text.
                    case MapVoiceCommand::navigate:
                        co_await runPickNearest(false);
                        co_await runStartRoute();
                        break;
                    case MapVoiceCommand::emergency:
                        co_await runEmergency();
                        break;
                    case MapVoiceCommand::roadAssist:
                        emit leaveRequested(AppRoutes::road);
                        break;
                    case MapVoiceCommand::unknown: {
                        const QString help = mapText("map.driving_voice_help");
                        co_await voice->speak(help);
                        setStatus(help);
                        break;
                    }
                }
            }
        }
    } catch (...) {
        // Shown on the status line instead of being lost.
        AppLogger::warning(QStringLiteral("Voice command failed"), std::current_exception());
        // No emit here; the changed at the end shows this text.
        statusText = mapText("common.error") + QStringLiteral(": ") + errorText(std::current_exception());
    }
    // Runs after the try/catch, so the flag and provider are cleared on both the success path and
    // the error path.
    container_.set(mapVoiceListeningProvider, false);
    listening = false;
    emit changed();
}

}  // namespace korvanta
