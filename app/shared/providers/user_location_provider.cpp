/*
 * Finds the driver's position and keeps it as shared state. resolveUserLocation checks the
 * permission and asks for it only when it is plainly denied. It then reads the device's position
 * stream until it gets a nonzero fix or reaches its deadline, and turns every failure into an
 * error state. UserLocationNotifier launches one attempt when it is built and one per refresh, all
 * in its own task scope. Each attempt stores its result on a shared UserLocationAttempt and
 * signals finished, so refresh can await it while only the attempt publishes. The alive flag stops
 * attempts from publishing once the notifier is gone. Two helpers format distances and open the
 * settings.
 */
#include "shared/providers/user_location_provider.h"

#include "core/channels/platform_exception.h"
#include "platform/async/signal_awaiter.h"
#include "platform/core/exception.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QtDebug>

#include <cmath>
#include <exception>

namespace korvanta {

using platform::state::Provider;
using platform::state::Ref;
using platform::state::StateNotifierProvider;

namespace {

// The diagnostic lines go to the console also in a release build.
void geoLog(const QString& line) {
    // noquote keeps the line free of the quotes and escapes that the stream would otherwise put
    // around a QString.
    qInfo().noquote() << line;
}

QString numberText(double value) {
    // Shortest round-trip form: 55.75 prints as 55.75 rather than being padded to a fixed count of
    // digits.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString failureText(std::exception_ptr error) {
    // The exception is rethrown so that its dynamic type can be recovered; the specific handlers
    // come first, so each type supplies its own text.
    try {
        std::rethrow_exception(error);
    } catch (const PlatformException& e) {
        return e.toString();
    } catch (const korvanta::Exception& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace

QString userLocationStatusText(UserLocationStatus status) {
    switch (status) {
    case UserLocationStatus::ready: return QStringLiteral("UserLocationStatus.ready");
    case UserLocationStatus::denied: return QStringLiteral("UserLocationStatus.denied");
    case UserLocationStatus::deniedForever: return QStringLiteral("UserLocationStatus.deniedForever");
    case UserLocationStatus::serviceDisabled: return QStringLiteral("UserLocationStatus.serviceDisabled");
    case UserLocationStatus::error: return QStringLiteral("UserLocationStatus.error");
    }
    // Reached only for a value outside the five enumerators, for example one cast from an integer.
    return QStringLiteral("UserLocationStatus.error");
}

const Provider<std::shared_ptr<const DeviceLocation>> deviceLocationProvider(
    [](Ref&) { return std::make_shared<const DeviceLocation>(); });

Task<UserLocationState> resolveUserLocation(std::shared_ptr<const DeviceLocation> location,
                                            std::chrono::milliseconds timeLimit) {
    geoLog(QStringLiteral("[GEO] resolveUserLocation start, forceFresh=true, macOS=true"));
    std::exception_ptr failure;
    try {
        // Only the plain denied answer leads to a request; deniedForever goes straight to its own
        // state without asking.
        LocationPermission permission = co_await location->checkPermission();
        geoLog(QStringLiteral("[GEO] checkPermission=") + DeviceLocation::permissionName(permission));
        if (permission == LocationPermission::denied) {
            geoLog(QStringLiteral("[GEO] requesting permission..."));
            permission = co_await location->requestPermission();
            geoLog(QStringLiteral("[GEO] after request=") + DeviceLocation::permissionName(permission));
        }
        if (permission == LocationPermission::deniedForever) {
            co_return UserLocationState(UserLocationStatus::deniedForever);
        }
        if (permission == LocationPermission::denied) {
            co_return UserLocationState(UserLocationStatus::denied);
        }

        geoLog(QStringLiteral("[GEO] macOS: waiting for position stream (errors ignored)..."));
        LocationSettings settings;
        settings.accuracy = LocationAccuracy::medium;
        settings.distanceFilterMeters = 0;
        settings.timeLimit = std::chrono::milliseconds(30'000);
        const std::unique_ptr<PositionStream> stream = location->positionStream(settings);
        // The deadline covers the whole wait, across stream errors and 0, 0 fixes, not each single
        // read: with the default 90 s the attempt gives up 90 s after this point, whatever the
        // stream reports.
        const QDeadlineTimer deadline(timeLimit.count());
        std::optional<DevicePosition> fix;
        while (!fix) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0) {
                throw PlatformException(QStringLiteral("timeout"),
                                        QStringLiteral("No position within %1 seconds")
                                            .arg(timeLimit.count() / 1000.0));
            }
            // Each read waits at most the time that remains, so no read outlasts the deadline;
            // after a TimedOut item the check above throws the timeout.
            PositionStream::Item item = co_await stream->next(std::chrono::milliseconds(left));
            switch (item.kind) {
            case PositionStream::Item::Kind::Position:
                // A fix of exactly 0, 0 is treated as no fix, and the wait goes on.
                if (item.position && !(item.position->latitude == 0 && item.position->longitude == 0)) {
                    fix = item.position;
                }
                break;
            case PositionStream::Item::Kind::Error:
                // Stream errors are logged and skipped instead of failing the attempt.
                geoLog(QStringLiteral("[GEO] macOS stream error (retrying): ") +
                       (item.error ? item.error->toString() : QStringLiteral("unknown")));
                break;
            case PositionStream::Item::Kind::TimedOut:
                break;  // the loop's deadline check ends the wait
            // An ended stream can bring no fix, so this throws at once rather than waiting on to
            // the deadline.
            case PositionStream::Item::Kind::Done:
                throw PlatformException(QStringLiteral("position-unavailable"),
                                        QStringLiteral("The position stream ended without a position"));
            }
        }

        geoLog(QStringLiteral("[GEO] macOS: got position lat=") + numberText(fix->latitude) +
               QStringLiteral(" lng=") + numberText(fix->longitude) + QStringLiteral(" acc=") +
               numberText(fix->accuracy));
        // Reverse geocoding is not available here: the place label is always none.
        const std::optional<QString> label;
        geoLog(QStringLiteral("[GEO] SUCCESS: lat=") + numberText(fix->latitude) + QStringLiteral(" lng=") +
               numberText(fix->longitude) + QStringLiteral(" label=") + label.value_or(QStringLiteral("null")));
        UserLocationState state(UserLocationStatus::ready);
        state.position = fix;
        state.placeLabel = label;
        // When the fix reports an accuracy of 0 or less, accuracyMeters stays none.
        if (fix->accuracy > 0) {
            state.accuracyMeters = fix->accuracy;
        }
        co_return state;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = failureText(failure);
    geoLog(QStringLiteral("[GEO] ERROR: ") + text);
    UserLocationState state(UserLocationStatus::error);
    state.errorMessage = text;
    co_return state;
}

UserLocationNotifier::UserLocationNotifier(Ref ref, std::chrono::milliseconds timeLimit)
    : StateNotifier(UserLocationValue::loading()),
      location_(ref.watch(deviceLocationProvider)),
      timeLimit_(timeLimit) {
    // The first attempt gets a fresh attempt object that no one waits on; its outcome arrives only
    // through the notifier's state.
    scope_.launch(runAttempt(this, alive_, std::make_shared<UserLocationAttempt>()));
}

UserLocationNotifier::~UserLocationNotifier() {
    *alive_ = false;
}

// Static, and given the alive flag as its own shared pointer, so that after the await it checks
// the flag before it touches the notifier, which may have been destroyed by then.
Task<void> UserLocationNotifier::runAttempt(UserLocationNotifier* self, std::shared_ptr<bool> alive,
                                            std::shared_ptr<UserLocationAttempt> attempt) {
    // The attempt lives in the notifier's scope: it ends with the notifier, never with a caller.
    const UserLocationState state = co_await resolveUserLocation(self->location_, self->timeLimit_);
    // The result is stored before the signal, so a waiter woken by finished always finds it set.
    attempt->result = state;
    if (*alive) {
        self->setState(UserLocationValue::data(state));
    }
    // Emitted even when the notifier is gone, so a refresh that is still pending wakes up.
    emit attempt->finished();
}

Task<UserLocationState> UserLocationNotifier::refresh() {
    const std::shared_ptr<UserLocationAttempt> attempt = std::make_shared<UserLocationAttempt>();
    // Readers see loading, with no previous value, until this attempt publishes.
    setState(UserLocationValue::loading());
    scope_.launch(runAttempt(this, alive_, attempt));
    // If the attempt already finished inside launch, its signal has already been emitted, and
    // waiting for it would never end; the stored result shows this.
    if (!attempt->result) {
        co_await platform::async::qSignal(attempt.get(), &UserLocationAttempt::finished);
    }
    // Still no result after the wake means the attempt ended without storing one; the caller gets
    // an error state rather than an exception.
    if (!attempt->result) {
        UserLocationState gone(UserLocationStatus::error);
        gone.errorMessage = QStringLiteral("Exception: the location attempt was cancelled");
        co_return gone;
    }
    co_return *attempt->result;
}

const StateNotifierProvider<UserLocationNotifier> userLocationProvider(
    [](Ref& ref) { return std::make_unique<UserLocationNotifier>(ref); });

QString formatRoadDistance(double meters) {
    // 1234 gives "1.2 км"; 999.6 stays in metres and rounds to "1000 м", because the unit is
    // chosen before rounding; 87.4 gives "87 м".
    if (meters >= 1000) {
        return QString::number(meters / 1000.0, 'f', 1) + QStringLiteral(" км");
    }
    return QString::number(static_cast<qint64>(std::round(meters))) + QStringLiteral(" м");
}

Task<void> openRoadLocationSettings(std::shared_ptr<const DeviceLocation> location) {
    bool opened = false;
    try {
        // A throw from the app-settings call counts as not opened, so the location settings are
        // still tried.
        opened = co_await location->openAppSettings();
    } catch (...) {
        opened = false;
    }
    if (opened) {
        co_return;
    }
    try {
        co_await location->openLocationSettings();
    } catch (...) {
        // Nothing to open on this desktop: the caller's notice already says where to go.
    }
}

}  // namespace korvanta
