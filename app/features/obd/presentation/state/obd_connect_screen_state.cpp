/*
 * Holds the logic behind the adapter search and connect page. scan() and connectTo() each set a
 * busy flag, clear the error, emit changed() and launch a coroutine in their own TaskScope. When
 * the coroutine ends it fills foundAdapters, reading, connectedName or errorText and emits
 * changed() again. After a successful connect, a subscription to the service's live stream feeds
 * followLive(), which emits readingChanged() only for a reading that differs. failureText turns
 * failures into text for the driver.
 */
#include "features/obd/presentation/state/obd_connect_screen_state.h"

#include "features/obd/data/obd_repository.h"
#include "features/obd/domain/obd_models.h"
#include "features/obd/presentation/providers/obd_providers.h"
#include "features/obd/presentation/widgets/obd_ui.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "shared/services/app_permissions_service.h"

#include <exception>

namespace korvanta {

namespace {

// The service's refusals have message codes; the driver reads them in words.
QString failureText(std::exception_ptr failure) {
    // Rethrowing is the only way to test an exception_ptr's type. A StateError with another
    // message, or any other exception, falls through to the general errorText.
    try {
        std::rethrow_exception(failure);
    } catch (const StateError& error) {
        if (error.message() == QLatin1String("bluetooth_permission_denied")) {
            return obdText(QStringLiteral("obd.bluetooth_denied"));
        }
    } catch (...) {
    }
    return korvanta::errorText(failure);
}

}  // namespace

ObdConnectScreenState::ObdConnectScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {}

ObdConnectScreenState::~ObdConnectScreenState() = default;

void ObdConnectScreenState::scan() {
    // The flag is set before the launch, so a second call returns here even before the first
    // coroutine suspends.
    if (scanning) return;
    scanning = true;
    errorText.reset();
    emit changed();
    scanScope_.launch(runScan());
}

Task<void> ObdConnectScreenState::runScan() {
    bool granted = false;
    try {
        const auto permissions = container_.read(appPermissionsServiceProvider);
        granted = co_await permissions->ensureGranted(AppPermissionKind::bluetooth);
    } catch (...) {
        // The permission service's rule: a failure counts as a refusal.
        AppLogger::warning(QStringLiteral("Asking for Bluetooth failed"), std::current_exception());
    }
    // granted stays false both when the driver refuses and when ensureGranted throws. Both cases
    // end here with the Bluetooth-denied text and no scan.
    if (!granted) {
        scanning = false;
        errorText = obdText(QStringLiteral("obd.bluetooth_denied"));
        emit changed();
        co_return;
    }
    std::exception_ptr failure;
    const auto service = container_.read(obdBleServiceProvider);
    try {
        foundAdapters = co_await service->scan();
    } catch (...) {
        failure = std::current_exception();
    }
    // scanning is cleared first so that the single changed() carries the finished state. The
    // unsupported-Bluetooth text is set only when the scan itself did not throw, and foundAdapters
    // keeps whatever the scan returned.
    scanning = false;
    if (failure) {
        errorText = failureText(failure);
    } else if (service->bluetoothSupported() == false) {
        errorText = obdText(QStringLiteral("obd.ble_unsupported"));
    }
    emit changed();
}

void ObdConnectScreenState::followLive(const ObdLiveData& data) {
    // Live readings are dropped while a connect runs, before any first reading exists, and when
    // equal to the shown one. So readingChanged() fires only for a real change.
    if (connecting || !reading || reading == data) return;
    reading = data;
    emit readingChanged();
}

void ObdConnectScreenState::connectTo(const ObdBleDevice& device) {
    if (connecting) return;
    connecting = true;
    errorText.reset();
    emit changed();
    connectScope_.launch(runConnect(device));
}

Task<void> ObdConnectScreenState::runConnect(ObdBleDevice device) {
    std::exception_ptr failure;
    try {
        const auto service = container_.read(obdBleServiceProvider);
        co_await service->connect(device);
        const ObdLiveData data = co_await service->readLiveData();
        const auto repository = container_.read(obdRepositoryProvider);
        // Each code of the first reading is logged with its advice text when DtcRecommendation
        // knows the code, and with no description otherwise. A logging failure jumps to the catch,
        // leaving connectedName, reading and live_ untouched.
        for (const QString& code : data.dtcs) {
            // Built before the co_await: GCC 12 destroys a conditional temporary inside it twice.
            std::optional<QString> description;
            if (const auto advice = DtcRecommendation::forCode(code)) description = advice->text;
            co_await repository->logDtcEvent(description, code);
        }
        // The invalidation comes after all codes are written, so the hub's reload already includes
        // them.
        container_.invalidate(recentDtcProvider);
        connectedName = device.name;
        reading = data;
        live_ = service->liveStream().listen([this](const ObdLiveData& next) { followLive(next); });
    } catch (...) {
        failure = std::current_exception();
    }
    // errorText is set before connecting is cleared, so one changed() reports the whole outcome.
    if (failure) errorText = failureText(failure);
    connecting = false;
    emit changed();
}

}  // namespace korvanta
