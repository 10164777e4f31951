// Reading and writing the wire form of a device position.
#include "core/channels/device_position.h"

#include "core/channels/platform_client.h"
#include "core/channels/platform_exception.h"

#include <QMetaType>

#include <cmath>
#include <optional>

namespace korvanta {

namespace {

// Milliseconds since the epoch of the years 1970 to 9999.
constexpr qint64 kMaxTimestampMs = 253402300799999LL;

// Reads the key as a finite number. Only numeric QVariant types count, so a string "12.5", a
// missing key, NaN and infinity all give std::nullopt.
std::optional<double> number(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QString::fromLatin1(key));
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const double x = value.toDouble();
        if (std::isfinite(x)) {
            return x;
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// It is marked noreturn, so a failed check in fromVariant never falls through to the dereferences
// that follow it.
[[noreturn]] void bad(const QString& what) {
    throw PlatformException(QString::fromLatin1(PlatformClient::kBadReplyCode),
                            QStringLiteral("Unexpected position: ") + what);
}

}  // namespace

DevicePosition DevicePosition::fromVariant(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) {
        bad(QStringLiteral("not a map"));
    }
    const QVariantMap map = value.toMap();
    const std::optional<double> latitude = number(map, "latitude");
    const std::optional<double> longitude = number(map, "longitude");
    if (!latitude || !longitude) {
        bad(QStringLiteral("latitude and longitude must be numbers"));
    }
    // The bounds are inclusive: latitude 90 and longitude -180 pass, but latitude 90.5 throws.
    if (*latitude < -90 || *latitude > 90 || *longitude < -180 || *longitude > 180) {
        bad(QStringLiteral("coordinates out of range"));
    }
    DevicePosition position;
    position.latitude = *latitude;
    position.longitude = *longitude;
    // Missing, non-finite and negative readings all become 0, the wire form's "unknown"; an
    // accuracy of -3.5 reads as 0. Altitude, heading and speed below keep their sign.
    const auto nonNegative = [&map](const char* key) {
        const double x = number(map, key).value_or(0);
        return x > 0 ? x : 0.0;
    };
    position.accuracy = nonNegative("accuracy");
    position.altitude = number(map, "altitude").value_or(0);
    position.altitudeAccuracy = nonNegative("altitudeAccuracy");
    position.heading = number(map, "heading").value_or(0);
    position.headingAccuracy = nonNegative("headingAccuracy");
    position.speed = number(map, "speed").value_or(0);
    position.speedAccuracy = nonNegative("speedAccuracy");
    const QVariant timestamp = map.value(QStringLiteral("timestamp"));
    // Only integer types are read, and only from 0 up to kMaxTimestampMs. A floating-point or
    // out-of-range timestamp leaves the timestamp invalid, that is, unknown.
    if (timestamp.typeId() == QMetaType::LongLong || timestamp.typeId() == QMetaType::Int) {
        const qint64 ms = timestamp.toLongLong();
        if (ms >= 0 && ms <= kMaxTimestampMs) {
            position.timestamp = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        }
    }
    const QVariant mocked = map.value(QStringLiteral("isMocked"));
    // Only a real boolean true marks the fix as simulated; a string "true" or the number 1 reads
    // as false.
    position.isMocked = mocked.typeId() == QMetaType::Bool && mocked.toBool();
    return position;
}

// Every number is written, so unknown fields go out as 0. The timestamp is left out when invalid,
// and fromVariant reads that absence back as invalid, so a position read by fromVariant and
// written again reads back equal.
QVariantMap DevicePosition::toVariantMap() const {
    QVariantMap map{
        {QStringLiteral("latitude"), latitude},
        {QStringLiteral("longitude"), longitude},
        {QStringLiteral("accuracy"), accuracy},
        {QStringLiteral("altitude"), altitude},
        {QStringLiteral("altitudeAccuracy"), altitudeAccuracy},
        {QStringLiteral("heading"), heading},
        {QStringLiteral("headingAccuracy"), headingAccuracy},
        {QStringLiteral("speed"), speed},
        {QStringLiteral("speedAccuracy"), speedAccuracy},
        {QStringLiteral("isMocked"), isMocked},
    };
    if (timestamp.isValid()) {
        map.insert(QStringLiteral("timestamp"), timestamp.toMSecsSinceEpoch());
    }
    return map;
}

}  // namespace korvanta
