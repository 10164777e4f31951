// DeviceLocation: the device-location client over the location plug-in (methods on
// "korvanta/location", positions as events of "korvanta/location/positions").
//
// Failures are PlatformException with the plug-in's codes: "permission-denied",
// "service-disabled", "timeout", "position-unavailable"; a reply of the wrong shape is
// "bad-reply". Reverse geocoding is not available on this platform: placemarkFromCoordinates()
// always throws "unavailable", and callers use their fallbacks.
#pragma once

#include "core/channels/device_position.h"
#include "core/channels/platform_client.h"
#include "core/channels/position_stream.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace korvanta {

enum class LocationPermission { denied, deniedForever, whileInUse, always, unableToDetermine };

// A place found for a position.
struct Placemark {
    QString name;
    QString street;
    QString locality;
    QString administrativeArea;
    QString country;
    QString isoCountryCode;
};

class DeviceLocation : public PlatformClientOn<runtime::channels::kLocation> {
public:
    static constexpr const auto& kPositionsChannelName = runtime::channels::kLocationPositions;

    using PlatformClientOn::PlatformClientOn;

    // The value's name: "denied", "deniedForever", "whileInUse", "always",
    // "unableToDetermine" (also its wire form).
    static QString permissionName(LocationPermission permission);
    static std::optional<LocationPermission> permissionFromName(const QString& name);
    // "lowest", "low", "medium", "high", "best", "bestForNavigation", "reduced".
    static QString accuracyName(LocationAccuracy accuracy);

    Task<LocationPermission> checkPermission() const;
    // Asks for the permission where the system can still ask; answers the permission after.
    Task<LocationPermission> requestPermission() const;
    // Whether the location service is on and working.
    Task<bool> isLocationServiceEnabled() const;
    // One fresh fix. `timeLimit` bounds the wait (the plug-in's own default otherwise).
    Task<DevicePosition> getCurrentPosition(
        LocationAccuracy accuracy = LocationAccuracy::best,
        std::optional<std::chrono::milliseconds> timeLimit = std::nullopt) const;
    // The last fix the service knows, or std::nullopt.
    Task<std::optional<DevicePosition>> getLastKnownPosition() const;
    // Positions as they arrive, for as long as the returned stream lives.
    std::unique_ptr<PositionStream> positionStream(LocationSettings settings = {},
                                                   QObject* parent = nullptr) const;
    // Opens the system's location settings; false when there is none to open.
    Task<bool> openLocationSettings() const;
    // Opens this application's page of the system settings; false when the system has none
    // (the case on Linux desktops: callers then open the location settings).
    Task<bool> openAppSettings() const;
    // Always throws PlatformException("unavailable") on this platform.
    Task<QList<Placemark>> placemarkFromCoordinates(double latitude, double longitude) const;

    // Great-circle distance in metres (haversine on a sphere of the WGS-84 equatorial radius).
    static double distanceBetween(double startLatitude, double startLongitude,
                                  double endLatitude, double endLongitude);
};

}  // namespace korvanta
