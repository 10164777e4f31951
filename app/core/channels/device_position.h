// DevicePosition: one fix of the device's location as the location plug-in reports it, and
// its wire form (a map shared by "getCurrentPosition", "getLastKnownPosition" and the events
// of the position stream):
//   latitude, longitude (degrees, required), accuracy (horizontal, metres), altitude (metres),
//   altitudeAccuracy, heading (degrees), headingAccuracy, speed (m/s), speedAccuracy: numbers,
//   0 when unknown; timestamp: milliseconds since the epoch (UTC); isMocked: true for a
//   simulated source.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QVariant>
#include <QVariantMap>

namespace korvanta {

struct DevicePosition {
    double latitude = 0;
    double longitude = 0;
    double accuracy = 0;
    double altitude = 0;
    double altitudeAccuracy = 0;
    double heading = 0;
    double headingAccuracy = 0;
    double speed = 0;
    double speedAccuracy = 0;
    QDateTime timestamp;  // UTC; invalid when the source gave none
    bool isMocked = false;

    // Reads the wire form. Plug-in replies are outside input: a value that is not a map,
    // missing or non-numeric coordinates, or coordinates out of range throw
    // PlatformException("bad-reply"); other odd entries (non-finite or negative accuracies,
    // a timestamp out of range) read as unknown.
    static DevicePosition fromVariant(const QVariant& value);
    QVariantMap toVariantMap() const;

    bool operator==(const DevicePosition& other) const = default;
};

}  // namespace korvanta

Q_DECLARE_METATYPE(korvanta::DevicePosition)
