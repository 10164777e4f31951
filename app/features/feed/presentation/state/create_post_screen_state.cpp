/*
 * Implements the post form: setters that normalize their value and emit changed, location lookups
 * in locationScope_, and a submit that checks the profile, gets a position if needed, looks up the
 * nearest station and hands the publication to PublishRun. The submit runs in submitScope_, which
 * dies with the state. The publication runs in the scope from postPublishingScopeProvider, so a
 * closed page only loses the notice and the close request. busy_ is set by submit and cleared on
 * every way out: an incomplete profile, no position, or the publication's end.
 */
#include "features/feed/presentation/state/create_post_screen_state.h"

#include "core/channels/device_location.h"
#include "features/feed/presentation/providers/feed_providers.h"
#include "platform/core/exception.h"
#include "features/feed/presentation/utils/feed_format.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "shared/providers/current_user_provider.h"
#include "shared/providers/user_location_provider.h"
#include "shared/repositories/station_repository.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cmath>

namespace korvanta {

using feed_format::text;

namespace {

// Absent, non-string and blank values all give none, so station fields end up unset rather than
// empty.
std::optional<QString> trimmedText(const QJsonObject& row, const QString& key) {
    const QJsonValue value = row.value(key);
    if (!value.isString() || value.toString().trimmed().isEmpty()) {
        return std::nullopt;
    }
    return value.toString().trimmed();
}

bool filled(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty();
}

}  // namespace

// A scope owned through the container rather than by the page, which lets a publication keep
// running after its form is destroyed.
const Provider<std::shared_ptr<platform::async::TaskScope>> postPublishingScopeProvider(
    [](Ref&) { return std::make_shared<platform::async::TaskScope>(); });

// One publication: stored and the feed invalidated even when the page has gone; only the
// notice and the closing need the page.
class PublishRun {
public:
    // The page is a QPointer, so it reads null once the state is destroyed while createPost is
    // awaited; both callbacks check it first.
    static Task<void> run(ProviderContainer* container, NewPost post, QPointer<CreatePostScreenState> page) {
        try {
            co_await container->read(postRepositoryProvider)->createPost(std::move(post));
            container->invalidate(liveFeedPostsProvider);
            if (page) page->published();
        } catch (...) {
            const QString text = errorText(std::current_exception());
            if (page) page->publishFailed(text);
        }
    }
};

CreatePostScreenState::CreatePostScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {}

CreatePostScreenState::~CreatePostScreenState() = default;

void CreatePostScreenState::start() {
    locationScope_.launch(resolveCurrentLocation(std::nullopt));
}

void CreatePostScreenState::setStatus(FuelStatus value) {
    status = value;
    emit changed();
}

void CreatePostScreenState::setFuelType(FuelType value) {
    fuelType = value;
    emit changed();
}

void CreatePostScreenState::setWaitMinutes(double value) {
    // NaN or infinity is ignored without a changed signal. Examples: 17 → 3.4 → 3 → 15; 18 → 3.6 →
    // 4 → 20; 400 → 400 → clamped to 300.
    if (!std::isfinite(value)) return;
    waitMinutes = std::clamp(std::round(value / 5.0) * 5.0, 0.0, kMaxWaitMinutes);
    emit changed();
}

void CreatePostScreenState::setFuelLimit(std::optional<qint64> liters) {
    fuelLimitLiters = liters;
    emit changed();
}

void CreatePostScreenState::setDescription(const QString& text) {
    if (feed_format::setLimitedText(description, text, kDescriptionMaxLength)) {
        emit changed();
    }
}

qint64 CreatePostScreenState::roundedWaitMinutes() const {
    return static_cast<qint64>(std::round(waitMinutes));
}

std::optional<QString> CreatePostScreenState::coordinatesLine() const {
    if (!latitude || !longitude) return std::nullopt;
    return QString::number(*latitude, 'f', 5) + QStringLiteral(", ") + QString::number(*longitude, 'f', 5);
}

bool CreatePostScreenState::isProfileComplete(const std::optional<AppUser>& user) {
    return user && filled(user->displayName) && filled(user->avatarUrl) && filled(user->bio);
}

// Stops quietly when the service is off or permission stays refused after one request; only denied
// is asked again, deniedForever is not. Any exception from the location calls is logged and leaves
// the coordinates as they were.
Task<void> CreatePostScreenState::resolveCurrentLocation(std::optional<std::chrono::milliseconds> timeLimit) {
    try {
        const std::shared_ptr<const DeviceLocation> location = container_.read(deviceLocationProvider);
        const bool enabled = co_await location->isLocationServiceEnabled();
        if (!enabled) co_return;
        LocationPermission permission = co_await location->checkPermission();
        if (permission == LocationPermission::denied) {
            permission = co_await location->requestPermission();
        }
        if (permission == LocationPermission::denied || permission == LocationPermission::deniedForever) co_return;
        const DevicePosition fix = co_await location->getCurrentPosition(LocationAccuracy::high, timeLimit);
        latitude = fix.latitude;
        longitude = fix.longitude;
        emit changed();
    } catch (...) {
        AppLogger::warning(QStringLiteral("Post form position unavailable"), std::current_exception());
    }
}

void CreatePostScreenState::refreshLocationFromTap() {
    locationScope_.launch(runRefresh());
}

// Unlike the silent first attempt, a tap always ends in a notice: location off, updated, or still
// missing. A failed service check counts as off.
Task<void> CreatePostScreenState::runRefresh() {
    bool enabled = false;
    try {
        enabled = co_await container_.read(deviceLocationProvider)->isLocationServiceEnabled();
    } catch (...) {
        enabled = false;
    }
    if (!enabled) {
        emit noticeRequested(text(QStringLiteral("map.location_denied_body")), false, false);
        co_return;
    }
    co_await resolveCurrentLocation(std::nullopt);
    emit noticeRequested(latitude && longitude ? text(QStringLiteral("post.location_updated"))
                                               : text(QStringLiteral("post.location_denied_hint")),
                         false, false);
}

// Copies with 6 decimals, one more than coordinatesLine shows.
void CreatePostScreenState::copyCoordinates() {
    if (!latitude || !longitude) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(QString::number(*latitude, 'f', 6) + QStringLiteral(", ") +
                           QString::number(*longitude, 'f', 6));
    }
    emit noticeRequested(text(QStringLiteral("post.coords_copied")), false, false);
}

// Missing coordinates become 0.0 here, but runSubmit only calls this once both are set. An empty
// station row leaves every station field unset; the country code is upper-cased.
NewPost CreatePostScreenState::newPost(const QJsonObject& station) const {
    NewPost post;
    post.stationId = trimmedText(station, QStringLiteral("id"));
    post.stationName = trimmedText(station, QStringLiteral("name"));
    if (const auto code = trimmedText(station, QStringLiteral("country_code"))) post.countryCode = code->toUpper();
    post.city = trimmedText(station, QStringLiteral("city"));
    post.latitude = latitude.value_or(0.0);
    post.longitude = longitude.value_or(0.0);
    post.fuelType = wireName(fuelType);
    post.fuelStatus = wireName(status);
    post.waitTimeMinutes = roundedWaitMinutes();
    const QString text = description.trimmed();
    if (!text.isEmpty()) post.description = text;
    post.fuelLimitLiters = fuelLimitLiters;
    return post;
}

void CreatePostScreenState::submit() {
    if (busy_) return;  // one publication from the first tap on
    busy_ = true;
    submitScope_.launch(runSubmit());
}

Task<void> CreatePostScreenState::runSubmit() {
    const CurrentUserState user = container_.read(currentUserProvider);
    // Loading and error states count as no user, so they lead to the profile dialog just like a
    // signed-out or incomplete profile.
    const std::optional<AppUser>* current = user.isLoading() || user.hasError() ? nullptr : user.valueOrNull();
    if (!current || !isProfileComplete(*current)) {
        busy_ = false;
        emit profileDialogRequested();
        co_return;
    }
    if (!latitude || !longitude) {
        // Waits at most kSubmitPositionTimeLimit (15 s) while busy_ stays set, so taps during the
        // wait are ignored.
        co_await resolveCurrentLocation(kSubmitPositionTimeLimit);
        if (!latitude || !longitude) {
            busy_ = false;
            emit noticeRequested(text(QStringLiteral("post.location_required_submit")), false, false);
            co_return;
        }
    }
    submitting = true;
    emit changed();

    // Only the first nearby row is used. No rows or a failed lookup leave the station empty, so
    // newPost sends no station fields.
    QJsonObject station;
    try {
        const QList<QJsonObject> rows =
            co_await container_.read(stationRepositoryProvider)->getNearbyStations(*latitude, *longitude);
        if (!rows.isEmpty()) station = rows.first();
    } catch (...) {
        // The report goes out without a station.
    }
    // this converts to the QPointer. runSubmit ends here; busy_ and submitting stay set until
    // published or publishFailed clears them.
    container_.read(postPublishingScopeProvider)->launch(PublishRun::run(&container_, newPost(station), this));
}

void CreatePostScreenState::published() {
    submitting = false;
    busy_ = false;
    emit changed();
    emit noticeRequested(text(QStringLiteral("post.submit_success")), true, false);
    emit closeRequested();
}

void CreatePostScreenState::publishFailed(const QString& failure) {
    submitting = false;
    busy_ = false;
    emit changed();
    // Keeps the form open with busy_ cleared, so the driver can submit again; the notice carries
    // the error flag.
    emit noticeRequested(text(QStringLiteral("common.error")) + QStringLiteral(": ") + failure, false, true);
}

}  // namespace korvanta
