// The device-location client: method names and argument maps of the location plug-in.
#include "core/channels/device_location.h"

#include "core/utils/name_table.h"

#include <cmath>
#include <numbers>

namespace korvanta {

namespace {

// The WGS-84 equatorial radius in metres, the sphere that distanceBetween measures on.
constexpr double kEarthRadiusMeters = 6378137.0;

// Both directions of the permission wire form read this table: permissionName looks up a name and
// permissionFromName a value. A name with no entry gives no value, which permissionReply treats as
// a bad reply.
constexpr NamedValue<LocationPermission> kPermissions[] = {
    {LocationPermission::denied, "denied"},
    {LocationPermission::deniedForever, "deniedForever"},
    {LocationPermission::whileInUse, "whileInUse"},
    {LocationPermission::always, "always"},
    {LocationPermission::unableToDetermine, "unableToDetermine"},
};

// Only the name direction is used here: accuracyName gives these strings as the "accuracy"
// argument of getCurrentPosition.
constexpr NamedValue<LocationAccuracy> kAccuracies[] = {
    {LocationAccuracy::lowest, "lowest"},
    {LocationAccuracy::low, "low"},
    {LocationAccuracy::medium, "medium"},
    {LocationAccuracy::high, "high"},
    {LocationAccuracy::best, "best"},
    {LocationAccuracy::bestForNavigation, "bestForNavigation"},
    {LocationAccuracy::reduced, "reduced"},
};

// Turns a permission reply into the enum. A reply that is not a string, or a string that no entry
// of kPermissions names, throws "bad-reply", with `what` naming the method in the message.
LocationPermission permissionReply(const QVariant& value, const QString& what) {
    if (value.typeId() == QMetaType::QString) {
        if (const auto permission = DeviceLocation::permissionFromName(value.toString())) {
            return *permission;
        }
    }
    throw PlatformException(QString::fromLatin1(PlatformClient::kBadReplyCode),
                            QStringLiteral("Unexpected reply: %1 is not a permission").arg(what));
}

}  // namespace

// A value with no entry in the table falls back to "unableToDetermine".
QString DeviceLocation::permissionName(LocationPermission permission) {
    return nameIn(kPermissions, permission, "unableToDetermine");
}

std::optional<LocationPermission> DeviceLocation::permissionFromName(const QString& name) {
    return valueNamed(kPermissions, name);
}

// A value with no entry in the table falls back to "best", which is also the default accuracy of
// getCurrentPosition.
QString DeviceLocation::accuracyName(LocationAccuracy accuracy) {
    return nameIn(kAccuracies, accuracy, "best");
}

Task<LocationPermission> DeviceLocation::checkPermission() const {
    const QVariant reply = co_await call(QStringLiteral("checkPermission"));
    co_return permissionReply(reply, QStringLiteral("checkPermission"));
}

Task<LocationPermission> DeviceLocation::requestPermission() const {
    const QVariant reply = co_await call(QStringLiteral("requestPermission"));
    co_return permissionReply(reply, QStringLiteral("requestPermission"));
}

Task<bool> DeviceLocation::isLocationServiceEnabled() const {
    return callForBool(QStringLiteral("isLocationServiceEnabled"));
}

Task<DevicePosition> DeviceLocation::getCurrentPosition(
    LocationAccuracy accuracy, std::optional<std::chrono::milliseconds> timeLimit) const {
    QVariantMap arguments{{QStringLiteral("accuracy"), accuracyName(accuracy)}};
    // The time limit is sent only when one is given, as whole milliseconds: 5 s becomes
    // timeLimitMs 5000. Without it the plug-in chooses its own wait.
    if (timeLimit) {
        arguments.insert(QStringLiteral("timeLimitMs"), static_cast<qint64>(timeLimit->count()));
    }
    const QVariant reply = co_await call(QStringLiteral("getCurrentPosition"), arguments);
    co_return DevicePosition::fromVariant(reply);
}

Task<std::optional<DevicePosition>> DeviceLocation::getLastKnownPosition() const {
    const QVariant reply = co_await call(QStringLiteral("getLastKnownPosition"));
    // An invalid or null reply means no fix is known. Any other reply must be a well-formed
    // position, or fromVariant throws "bad-reply".
    if (!reply.isValid() || reply.isNull()) {
        co_return std::nullopt;
    }
    co_return DevicePosition::fromVariant(reply);
}

// The stream is built on this client's messenger and the positions channel, and the caller owns it
// through the returned pointer.
std::unique_ptr<PositionStream> DeviceLocation::positionStream(LocationSettings settings,
                                                               QObject* parent) const {
    return std::make_unique<PositionStream>(messenger(), QString::fromLatin1(kPositionsChannelName),
                                            settings, parent);
}

Task<bool> DeviceLocation::openLocationSettings() const {
    return callForBool(QStringLiteral("openLocationSettings"));
}

Task<bool> DeviceLocation::openAppSettings() const {
    return callForBool(QStringLiteral("openAppSettings"));
}

Task<QList<Placemark>> DeviceLocation::placemarkFromCoordinates(double /*latitude*/,
                                                               double /*longitude*/) const {
    throw PlatformException(QStringLiteral("unavailable"),
                            QStringLiteral("Reverse geocoding is not available on this platform"));
    // This line is never reached, but it makes the function a coroutine, so the exception above
    // goes to the task's promise instead of leaving the call directly.
    co_return {};
}

// Haversine: a is the squared half-chord between the two points on a unit sphere, and c is the
// central angle in radians. For example, (0, 0) to (1, 0) gives dLat ≈ 0.0174533, a ≈ 7.6152e-5
// and c ≈ 0.0174533, about 111,319 m.
double DeviceLocation::distanceBetween(double startLatitude, double startLongitude,
                                       double endLatitude, double endLongitude) {
    const double toRadians = std::numbers::pi / 180.0;
    const double dLat = (endLatitude - startLatitude) * toRadians;
    const double dLon = (endLongitude - startLongitude) * toRadians;
    const double a = std::pow(std::sin(dLat / 2), 2) +
                     std::pow(std::sin(dLon / 2), 2) * std::cos(startLatitude * toRadians) *
                         std::cos(endLatitude * toRadians);
    // atan2 of the two roots gives the angle for any a from 0 to 1, up to points on opposite sides
    // of the sphere, where a is 1.
    const double c = 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
    return kEarthRadiusMeters * c;
}

}  // namespace korvanta
