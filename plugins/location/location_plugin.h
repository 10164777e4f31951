// Plug-in on the channel "korvanta/location": device location over Qt Positioning, with the
// position stream on the event channel "korvanta/location/positions".
//
// Methods (arguments, where any, are a map):
//   checkPermission, requestPermission -> "whileInUse" | "deniedForever" | "unableToDetermine"
//   isLocationServiceEnabled           -> bool
//   getCurrentPosition {"accuracy"?: text, "timeLimitMs"?: int}
//                                      -> position map (see below)
//   getLastKnownPosition               -> position map, or null
//   openLocationSettings               -> bool (the desktop's location settings were opened)
//   openAppSettings                    -> false (Linux desktops have no per-application page)
// Stream "korvanta/location/positions": listen {"accuracy"?: text, "distanceFilter"?: metres}
// sends a position map per fix and errors {code, message} that do not end the stream.
//
// Permission: Linux has no per-application location permission of its own; the desktop's
// positioning service (GeoClue) decides per user, and its agent asks the user when the first
// position is requested. So a working position source answers "whileInUse"; a source that
// refused access (the user turned location off for applications) answers "deniedForever",
// which only the system settings can change; no source at all answers "unableToDetermine".
// requestPermission answers the same as checkPermission: there is no prompt to show here.
// The service counts as enabled when a source exists and has not closed its connection.
//
// Position map: latitude, longitude (degrees), accuracy, altitude, altitudeAccuracy, heading,
// headingAccuracy, speed, speedAccuracy (numbers, 0 when unknown), timestamp (ms since the
// epoch, UTC), isMocked (true for a replayed route).
// Accuracy texts: lowest, low, medium, high, best, bestForNavigation, reduced; the first two
// and "reduced" prefer non-satellite positioning.
// Errors: "bad-args", "service-disabled" (no source, or it closed), "permission-denied",
// "timeout" (no fix within the time limit), "position-unavailable" (the source failed).
#pragma once

#include "plugins/common/channel_plugin.h"
#include "plugins/location/position_source_factory.h"
#include "runtime/event_channel.h"
#include "runtime/plugin_registry.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace korvanta::plugins {

class LocationPlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kDisplayName[] = "Location";
    static constexpr char kLocationSettingsUrl[] =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices";
    static constexpr int kDefaultTimeLimitMs = 30000;
    static constexpr int kMaxTimeLimitMs = 10 * 60 * 1000;
    static constexpr double kMaxDistanceFilter = 1000000;
    // A replayed route that has reached its end starts over after this pause.
    static constexpr int kRouteRestartDelayMs = 1000;

    static void registerWith(runtime::PluginRegistrar* registrar);

    LocationPlugin(runtime::BinaryMessenger* messenger,
                   std::unique_ptr<PositionSourceFactory> factory, QObject* parent = nullptr);
    ~LocationPlugin() override;

    // The wire map of a fix.
    static QVariantMap positionToMap(const QGeoPositionInfo& info, bool mocked);

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;

private:
    struct PendingRequest {
        runtime::MethodResult result;
        QTimer* timer;
    };

    QGeoPositionInfoSource* source();
    void attachSource(QGeoPositionInfoSource* source);
    QString permission();
    bool serviceEnabled();
    // An error answer for the source's state, or std::nullopt when it can deliver positions.
    std::optional<runtime::MethodResponse> unusableSource();
    void applyAccuracy(const QVariant& accuracy);

    void getCurrentPosition(const QVariant& arguments, const runtime::MethodResult& result);
    void openLocationSettings(const runtime::MethodResult& result);
    std::optional<runtime::MethodResponse> listen(const QVariant& arguments,
                                                  std::shared_ptr<runtime::EventSink> sink);
    std::optional<runtime::MethodResponse> cancel();

    void onPositionUpdated(const QGeoPositionInfo& info);
    void onSourceError(QGeoPositionInfoSource::Error error);
    void finishPending(int id, const std::optional<QVariantMap>& position,
                       const QString& errorCode = {}, const QString& errorMessage = {});
    void restartRoute();

    std::unique_ptr<PositionSourceFactory> factory_;
    QPointer<QGeoPositionInfoSource> source_;
    bool sourceCreated_ = false;
    QGeoPositionInfo lastPosition_;
    QHash<int, PendingRequest> pending_;
    int nextRequestId_ = 1;
    std::shared_ptr<runtime::EventSink> sink_;
    double distanceFilter_ = 0;
    std::optional<QGeoCoordinate> lastStreamed_;
    QTimer routeRestart_;
    runtime::EventChannel positions_;
};

}  // namespace korvanta::plugins
