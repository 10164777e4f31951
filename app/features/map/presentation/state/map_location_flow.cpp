/*
 * Runs the map screen's location steps against a MapScreenState it borrows: the start-up
 * permission check, the full locate, the locate button and the locate before the driving assistant
 * opens. A successful locate writes the fix into the state's position fields and then moves the
 * road search, the weather, the camera, the selected country and the station feed. Each background
 * run goes through scope_.launch, so none outlives this object. A permission check that throws
 * counts as unknown and falls through to a locate, which then reports the failure. Without
 * prompts, every dialog counts as declined.
 */
#include "features/map/presentation/state/map_location_flow.h"

#include "features/map/presentation/providers/map_stations_provider.h"
#include "features/map/presentation/state/map_camera_publisher.h"
#include "features/map/presentation/state/map_screen_state.h"
#include "features/map/presentation/state/map_weather.h"
#include "features/map/presentation/utils/map_viewport.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "shared/providers/app_settings_providers.h"
#include "shared/providers/map_layer_providers.h"

namespace korvanta {

namespace {

QString trKey(const QString& key) {
    return platform::i18n::tr(key);
}

// How long the "locating" notice of the driving assistant stays; the outcome's notice replaces it.
constexpr int kDrivingLocatingNoticeMs = 6000;

}  // namespace

MapLocationFlow::MapLocationFlow(MapScreenState& state) : state_(state) {}

MapLocationFlow::~MapLocationFlow() = default;

std::shared_ptr<const DeviceLocation> MapLocationFlow::deviceLocation() const {
    return state_.container().read(deviceLocationProvider);
}

// Runs once per state: the locationBootstrapped flag turns a second call into a no-op, even if the
// first is still waiting on a prompt.
Task<void> MapLocationFlow::bootstrap() {
    if (state_.locationBootstrapped) co_return;
    state_.locationBootstrapped = true;
    std::optional<LocationPermission> permission;
    try {
        permission = co_await deviceLocation()->checkPermission();
    } catch (...) {
        permission.reset();  // the locate below reports what went wrong
    }
    MapScreenPrompts* prompts = state_.prompts_;
    if (permission == LocationPermission::denied) {
        // Accepting the onboarding sheet launches a user-initiated locate without awaiting it, so
        // the default Russia viewport below is applied in every case and stays until a fix moves
        // the camera.
        const bool next = prompts ? co_await prompts->showLocationOnboardingSheet() : false;
        if (next) scope_.launch(locateUser(true, true));
        state_.applyDefaultRussiaViewport();
    } else if (permission == LocationPermission::deniedForever) {
        const bool settings = prompts ? co_await prompts->showLocationFeatureDialog() : false;
        if (settings) scope_.launch(openAppSettings());
        state_.applyDefaultRussiaViewport();
    } else {
        // Granted, or unknown after a failed check: a quiet locate with no notices.
        co_await locateUser(false, false);
    }
}

Task<void> MapLocationFlow::openAppSettings() {
    // The desktop's location settings where there are any; nothing otherwise.
    co_await openRoadLocationSettings(deviceLocation());
}

// A quiet call (userInitiated false) checks permission first and stops silently on denial, raising
// the denied banner. A user-initiated call skips that check and asks for a fix at once.
// showFeedback alone decides whether notices appear.
Task<void> MapLocationFlow::locateUser(bool userInitiated, bool showFeedback) {
    MapScreenState& s = state_;
    if (!userInitiated) {
        std::optional<LocationPermission> permission;
        try {
            permission = co_await deviceLocation()->checkPermission();
        } catch (...) {
            permission.reset();
        }
        if (permission == LocationPermission::denied || permission == LocationPermission::deniedForever) {
            s.locationDenied = true;
            emit s.changed();
            co_return;
        }
    }
    bool failed = false;
    try {
        const UserLocationState fix = co_await s.container().read(userLocationProvider.notifier()).refresh();
        // A fix without a position, or one whose status is not ready, ends the locate. Only the
        // two denied statuses raise the banner, and the notice text is chosen by the status.
        if (!fix.position || fix.status != UserLocationStatus::ready) {
            if (fix.status == UserLocationStatus::denied || fix.status == UserLocationStatus::deniedForever) {
                s.locationDenied = true;
                emit s.changed();
            }
            if (showFeedback) s.showNotice(trKey(locateNoticeKey(fix.status)));
            co_return;
        }
        // The position fields are written before changed() and before the road search moves, so
        // the overlay refresh launched next searches around the new fix.
        s.locationDenied = false;
        s.userPosition = {fix.position->latitude, fix.position->longitude};
        s.hasUserPosition = true;
        s.userAccuracyMeters = fix.accuracyMeters;
        emit s.changed();
        s.roads_->syncRoadQuery(s.userPosition.latitude, s.userPosition.longitude);
        s.weather_->requestNow(s.userPosition);
        s.roads_->launchRefresh();
        // A place another screen asked the map to show keeps the view, unless the driver asked
        // to be located.
        const bool keepFocus = s.roads_->focusFlown() && !userInitiated && !showFeedback;
        if (!keepFocus) s.camera_->moveCamera(s.userPosition, kLocateZoom);
        const std::optional<QString> country = co_await s.detectIsoCountry();
        if (country && !country->isEmpty()) {
            s.container().set(selectedMapCountryProvider, *country);
        }
        // Publishing a box around the fix and invalidating the stations provider reloads the
        // stations for the fix; both are skipped when the focus is kept, so the list stays on the
        // focused place.
        if (!keepFocus) {
            s.camera_->publishBounds(boxAround(s.userPosition.latitude, s.userPosition.longitude, kLocateHalfSpan), false);
            s.container().invalidate(mapStationsProvider);
        }
    } catch (...) {
        AppLogger::warning(QStringLiteral("Locating the driver failed"), std::current_exception());
        failed = true;
    }
    // Only a thrown failure reaches this notice; the early returns above have already shown
    // theirs.
    if (failed && showFeedback) s.showNotice(trKey(QStringLiteral("map.location_detection_failed")));
}

// The service check comes first, and a throw there counts as on. After the permission check, a
// quiet locate with feedback runs; a position then gets the closer button zoom and a short "found"
// notice.
Task<void> MapLocationFlow::locateButtonFlow() {
    const std::shared_ptr<const DeviceLocation> location = deviceLocation();
    bool serviceOn = true;
    try {
        serviceOn = co_await location->isLocationServiceEnabled();
    } catch (...) {
        serviceOn = true;  // the locate reports the failure
    }
    if (!serviceOn) {
        if (state_.prompts_ && co_await state_.prompts_->showLocationFeatureDialog()) co_await openAppSettings();
        co_return;
    }
    std::optional<LocationPermission> permission;
    try {
        permission = co_await location->checkPermission();
    } catch (...) {
        permission.reset();
    }
    if (permission == LocationPermission::denied) {
        // An accepted sheet launches a user-initiated locate in the scope without waiting, so this
        // flow returns at once.
        if (state_.prompts_ && co_await state_.prompts_->showLocationOnboardingSheet()) {
            scope_.launch(locateUser(true, true));
        }
        co_return;
    }
    if (permission == LocationPermission::deniedForever) {
        if (state_.prompts_ && co_await state_.prompts_->showLocationFeatureDialog()) co_await openAppSettings();
        co_return;
    }
    co_await locateUser(false, true);
    if (state_.hasUserPosition) {
        state_.camera_->moveCamera(state_.userPosition, kLocateButtonZoom);
        state_.showNotice(trKey(QStringLiteral("map.location_found")), 2000);
    }
}

// With a position already known, the assistant is requested at once. Otherwise the first press
// runs the locate and requests the assistant when it ends, whether or not a fix came back. A press
// during that wait only repeats the notice.
Task<void> MapLocationFlow::openDrivingAssistant() {
    if (!state_.hasUserPosition) {
        // The wait for a fix can take up to its limit: say so at once, and let a second press
        // while it runs only repeat that, so the sheet opens once when the locate ends.
        state_.showNotice(trKey(QStringLiteral("map.driving_locating")), kDrivingLocatingNoticeMs);
        if (drivingLocating_) co_return;
        drivingLocating_ = true;
        co_await locateUser(true, true);
        drivingLocating_ = false;
    }
    emit state_.drivingAssistantRequested();
}

// Each start method launches its task in this object's scope and returns at once, so the task ends
// with the flow.
void MapLocationFlow::startBootstrap() {
    scope_.launch(bootstrap());
}

void MapLocationFlow::startLocate(bool userInitiated, bool showFeedback) {
    scope_.launch(locateUser(userInitiated, showFeedback));
}

void MapLocationFlow::startLocateButton() {
    scope_.launch(locateButtonFlow());
}

void MapLocationFlow::startDrivingAssistant() {
    scope_.launch(openDrivingAssistant());
}

void MapLocationFlow::startOpenAppSettings() {
    scope_.launch(openAppSettings());
}

}  // namespace korvanta
