// Plug-in on the channel "korvanta/location".
#include "plugins/location/location_plugin.h"

#include "plugins/common/plugin_replies.h"
#include "runtime/method_channel.h"

#include <QIODevice>
#include <QNmeaPositionInfoSource>
#include <QtDebug>

#include <cmath>
#include <utility>

namespace korvanta::plugins {

namespace {

// Error codes shared by the method answers and the stream errors.
const QString kServiceDisabledCode = QStringLiteral("service-disabled");
const QString kPermissionDeniedCode = QStringLiteral("permission-denied");
const QString kTimeoutCode = QStringLiteral("timeout");
const QString kPositionUnavailableCode = QStringLiteral("position-unavailable");

// The accepted "accuracy" texts. applyAccuracy only tells coarse names apart from the rest.
const char* const kAccuracyNames[] = {"lowest", "low",  "medium",           "high",
                                      "best",   "bestForNavigation", "reduced"};

bool isAccuracyName(const QString& name) {
    for (const char* known : kAccuracyNames) {
        if (name == QLatin1String(known)) {
            return true;
        }
    }
    return false;
}

// A number argument, std::nullopt when absent; `ok` false when present but not a finite number.
std::optional<double> numberArgument(const QVariant& arguments, const QString& key, bool* ok) {
    *ok = true;
    // An absent key is not an error: ok stays true and the result is empty.
    if (!hasArgument(arguments, key)) {
        return std::nullopt;
    }
    const QVariant value = arguments.toMap().value(key);
    const int type = value.typeId();
    // Strings and booleans are rejected even when they look numeric, so "30" or true sets ok to
    // false.
    if (type != QMetaType::Double && type != QMetaType::LongLong && type != QMetaType::Int) {
        *ok = false;
        return std::nullopt;
    }
    const double x = value.toDouble();
    // Rejects NaN and infinity, which would otherwise slip through the range checks that follow.
    if (!std::isfinite(x)) {
        *ok = false;
        return std::nullopt;
    }
    return x;
}

// Missing and non-finite attributes both map to 0, matching the wire rule that unknown numbers are
// 0.
double attributeOrZero(const QGeoPositionInfo& info, QGeoPositionInfo::Attribute attribute) {
    if (!info.hasAttribute(attribute)) {
        return 0;
    }
    const double value = info.attribute(attribute);
    return std::isfinite(value) ? value : 0;
}

}  // namespace

void LocationPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(
        new LocationPlugin(registrar->messenger(), positionSourceFactoryFromEnvironment()));
}

LocationPlugin::LocationPlugin(runtime::BinaryMessenger* messenger,
                               std::unique_ptr<PositionSourceFactory> factory, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(runtime::channels::kLocation), parent),
      factory_(std::move(factory)),
      positions_(messenger, QString::fromLatin1(runtime::channels::kLocationPositions)) {
    // The timer fires once per end of a route; onPositionUpdated arms it again when it is needed.
    routeRestart_.setSingleShot(true);
    connect(&routeRestart_, &QTimer::timeout, this, &LocationPlugin::restartRoute);
    runtime::StreamHandler handler;
    // Stream listen and cancel calls are routed to this object's own listen and cancel methods.
    handler.onListen = [this](const QVariant& arguments, std::shared_ptr<runtime::EventSink> sink) {
        return listen(arguments, std::move(sink));
    };
    handler.onCancel = [this](const QVariant& /*arguments*/) { return cancel(); };
    positions_.setStreamHandler(std::move(handler));
}

LocationPlugin::~LocationPlugin() {
    // No call or listen may reach this object any more.
    closeEventStream(positions_, sink_);
    // Callers still waiting get an answer rather than a silent drop.
    const QList<int> ids = pending_.keys();
    // The keys are copied first because finishPending removes entries from pending_ while this
    // loop runs.
    for (int id : ids) {
        finishPending(id, std::nullopt, kPositionUnavailableCode,
                      QStringLiteral("The location service was shut down"));
    }
}

QGeoPositionInfoSource* LocationPlugin::source() {
    // Created on first use, not at registration: the system source talks to the desktop's
    // positioning service, which the program may never need.
    if (!sourceCreated_) {
        // The flag is set before create, so a factory that returns null is not asked again on
        // every call.
        sourceCreated_ = true;
        attachSource(factory_->create(this));
    }
    return source_.data();
}

// source_ is a QPointer, so it becomes null by itself if the source is deleted elsewhere.
void LocationPlugin::attachSource(QGeoPositionInfoSource* source) {
    source_ = source;
    if (source == nullptr) {
        return;
    }
    connect(source, &QGeoPositionInfoSource::positionUpdated, this,
            &LocationPlugin::onPositionUpdated);
    connect(source, &QGeoPositionInfoSource::errorOccurred, this, &LocationPlugin::onSourceError);
}

QString LocationPlugin::permission() {
    QGeoPositionInfoSource* s = source();
    if (s == nullptr) {
        return QStringLiteral("unableToDetermine");
    }
    // Only an access error counts as a denial; any other source state reports "whileInUse".
    if (s->error() == QGeoPositionInfoSource::AccessError) {
        return QStringLiteral("deniedForever");
    }
    return QStringLiteral("whileInUse");
}

bool LocationPlugin::serviceEnabled() {
    QGeoPositionInfoSource* s = source();
    return s != nullptr && s->error() != QGeoPositionInfoSource::ClosedError;
}

// Errors are checked in order: no source first, then a denial, then a closed source.
std::optional<runtime::MethodResponse> LocationPlugin::unusableSource() {
    QGeoPositionInfoSource* s = source();
    if (s == nullptr) {
        return runtime::MethodResponse::error(
            kServiceDisabledCode, QStringLiteral("No position source is available on this machine"));
    }
    if (s->error() == QGeoPositionInfoSource::AccessError) {
        return runtime::MethodResponse::error(
            kPermissionDeniedCode,
            QStringLiteral("The positioning service refused access to the location"));
    }
    if (s->error() == QGeoPositionInfoSource::ClosedError) {
        return runtime::MethodResponse::error(kServiceDisabledCode,
                                              QStringLiteral("The location service is off"));
    }
    return std::nullopt;
}

// Does nothing until a source exists; the callers only reach this after unusableSource has created
// one.
void LocationPlugin::applyAccuracy(const QVariant& accuracy) {
    if (!source_) {
        return;
    }
    const QString name = accuracy.toString();
    const bool coarse = name == QLatin1String("lowest") || name == QLatin1String("low") ||
                        name == QLatin1String("reduced");
    // An unknown or absent accuracy falls through to all methods, so "medium" and a missing key
    // behave alike.
    source_->setPreferredPositioningMethods(
        coarse ? QGeoPositionInfoSource::NonSatellitePositioningMethods
               : QGeoPositionInfoSource::AllPositioningMethods);
}

void LocationPlugin::handleMethodCall(const runtime::MethodCall& call,
                                      const runtime::MethodResult& result) {
    const QString& method = call.method;
    if (method == QLatin1String("checkPermission") ||
        method == QLatin1String("requestPermission")) {
        result.success(permission());
    } else if (method == QLatin1String("isLocationServiceEnabled")) {
        result.success(serviceEnabled());
    } else if (method == QLatin1String("getCurrentPosition")) {
        getCurrentPosition(call.arguments, result);
    } else if (method == QLatin1String("getLastKnownPosition")) {
        // Reads source_ directly, so it never creates a source. Before one exists, or when it has
        // no fix, the last fix this plug-in saw is used instead.
        QGeoPositionInfo known = source_ ? source_->lastKnownPosition() : QGeoPositionInfo();
        if (!known.isValid()) {
            known = lastPosition_;
        }
        result.success(known.isValid() ? QVariant(positionToMap(known, factory_->simulated()))
                                       : QVariant());
    } else if (method == QLatin1String("openLocationSettings")) {
        openLocationSettings(result);
    } else if (method == QLatin1String("openAppSettings")) {
        result.success(false);
    } else {
        result.notImplemented();
    }
}

void LocationPlugin::getCurrentPosition(const QVariant& arguments,
                                        const runtime::MethodResult& result) {
    if (arguments.isValid() && !arguments.isNull() &&
        arguments.typeId() != QMetaType::QVariantMap) {
        replyBadArguments(result, QStringLiteral("getCurrentPosition takes a map"));
        return;
    }
    const QString accuracyKey = QStringLiteral("accuracy");
    if (hasArgument(arguments, accuracyKey)) {
        const auto accuracy = stringArgument(arguments, accuracyKey);
        if (!accuracy || !isAccuracyName(*accuracy)) {
            replyBadArguments(result, QStringLiteral("\"accuracy\" must be one of lowest, low, "
                                                     "medium, high, best, bestForNavigation, "
                                                     "reduced"));
            return;
        }
    }
    bool ok = true;
    const std::optional<double> limit =
        numberArgument(arguments, QStringLiteral("timeLimitMs"), &ok);
    // The limit must lie between 1 and kMaxTimeLimitMs (600000). 0, -5 and 700000 are rejected;
    // 2500.7 passes and becomes 2500 through the truncating cast below.
    if (!ok || (limit && (*limit < 1 || *limit > kMaxTimeLimitMs))) {
        replyBadArguments(result, QStringLiteral("\"timeLimitMs\" must be a number from 1 to %1")
                                      .arg(kMaxTimeLimitMs));
        return;
    }
    // Argument errors are answered before the source is created or checked.
    if (const auto refusal = unusableSource()) {
        result.error(refusal->code, refusal->message);
        return;
    }
    applyAccuracy(arguments.toMap().value(accuracyKey));
    const int timeLimitMs = limit ? static_cast<int>(*limit) : kDefaultTimeLimitMs;
    // Each request gets its own id, so several concurrent calls wait side by side in pending_.
    const int id = nextRequestId_++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // This timer, not the source's own timeout, ends the request: onSourceError does not finish
    // pending requests on UpdateTimeoutError.
    connect(timer, &QTimer::timeout, this, [this, id, timeLimitMs] {
        finishPending(id, std::nullopt, kTimeoutCode,
                      QStringLiteral("No position within %1 ms").arg(timeLimitMs));
    });
    pending_.insert(id, PendingRequest{result, timer});
    timer->start(timeLimitMs);
    // Any fix that arrives answers every pending request, not only this one.
    source_->requestUpdate(timeLimitMs);
}

// Each request is answered at most once. A second finish, from a late timer or a late fix, finds
// no entry and returns.
void LocationPlugin::finishPending(int id, const std::optional<QVariantMap>& position,
                                   const QString& errorCode, const QString& errorMessage) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) {
        return;
    }
    // Copied before erasing because the iterator's value would be invalid after erase.
    const PendingRequest request = *it;
    pending_.erase(it);
    request.timer->stop();
    // The timer is deleted later because this can run inside that timer's own timeout signal.
    request.timer->deleteLater();
    if (position) {
        request.result.success(*position);
    } else {
        request.result.error(errorCode, errorMessage);
    }
}

void LocationPlugin::openLocationSettings(const runtime::MethodResult& result) {
    // The URL launcher knows which settings program this desktop has and how to open its
    // location page; ask it over its channel rather than duplicating that knowledge.
    runtime::MethodChannel(channel().messenger(), QString::fromLatin1(runtime::channels::kUrlLauncher))
        .invokeMethod(QStringLiteral("launch"),
                      QVariantMap{{QStringLiteral("url"), QString::fromLatin1(kLocationSettingsUrl)}},
                      [result](const runtime::MethodResponse& response) {
                          // Answers false when the launch failed or gave a non-true value; the
                          // launcher's error is not passed on.
                          result.success(response.isSuccess() && response.value.toBool());
                      });
}

std::optional<runtime::MethodResponse> LocationPlugin::listen(
    const QVariant& arguments, std::shared_ptr<runtime::EventSink> sink) {
    if (arguments.isValid() && !arguments.isNull() &&
        arguments.typeId() != QMetaType::QVariantMap) {
        return runtime::MethodResponse::error(QString::fromLatin1(kBadArgumentsCode),
                                              QStringLiteral("listen takes a map"));
    }
    const QString accuracyKey = QStringLiteral("accuracy");
    if (hasArgument(arguments, accuracyKey)) {
        const auto accuracy = stringArgument(arguments, accuracyKey);
        if (!accuracy || !isAccuracyName(*accuracy)) {
            return runtime::MethodResponse::error(QString::fromLatin1(kBadArgumentsCode),
                                                  QStringLiteral("Unknown \"accuracy\""));
        }
    }
    bool ok = true;
    const std::optional<double> filter =
        numberArgument(arguments, QStringLiteral("distanceFilter"), &ok);
    if (!ok || (filter && (*filter < 0 || *filter > kMaxDistanceFilter))) {
        return runtime::MethodResponse::error(
            QString::fromLatin1(kBadArgumentsCode),
            QStringLiteral("\"distanceFilter\" must be a number of metres from 0 to %1")
                .arg(kMaxDistanceFilter));
    }
    if (auto refusal = unusableSource()) {
        return refusal;
    }
    applyAccuracy(arguments.toMap().value(accuracyKey));
    // A new listen replaces any earlier sink, and that sink gets no further events.
    sink_ = std::move(sink);
    distanceFilter_ = filter.value_or(0);
    // Cleared so the first fix after listening is always sent, whatever the distance filter.
    lastStreamed_.reset();
    source_->startUpdates();
    return std::nullopt;
}

// Stops updates even when requests are waiting for a single fix; requestUpdate runs apart from
// startUpdates.
std::optional<runtime::MethodResponse> LocationPlugin::cancel() {
    sink_.reset();
    if (source_) {
        source_->stopUpdates();
    }
    return std::nullopt;
}

QVariantMap LocationPlugin::positionToMap(const QGeoPositionInfo& info, bool mocked) {
    const QGeoCoordinate coordinate = info.coordinate();
    // A 2D fix or a non-finite altitude is sent as 0. speedAccuracy is always 0, and timestamp is
    // left out when the fix has none.
    const double altitude = coordinate.type() == QGeoCoordinate::Coordinate3D &&
                                    std::isfinite(coordinate.altitude())
                                ? coordinate.altitude()
                                : 0;
    QVariantMap map{
        {QStringLiteral("latitude"), coordinate.latitude()},
        {QStringLiteral("longitude"), coordinate.longitude()},
        {QStringLiteral("accuracy"), attributeOrZero(info, QGeoPositionInfo::HorizontalAccuracy)},
        {QStringLiteral("altitude"), altitude},
        {QStringLiteral("altitudeAccuracy"),
         attributeOrZero(info, QGeoPositionInfo::VerticalAccuracy)},
        {QStringLiteral("heading"), attributeOrZero(info, QGeoPositionInfo::Direction)},
        {QStringLiteral("headingAccuracy"),
         attributeOrZero(info, QGeoPositionInfo::DirectionAccuracy)},
        {QStringLiteral("speed"), attributeOrZero(info, QGeoPositionInfo::GroundSpeed)},
        {QStringLiteral("speedAccuracy"), 0.0},
        {QStringLiteral("isMocked"), mocked},
    };
    if (info.timestamp().isValid()) {
        map.insert(QStringLiteral("timestamp"), info.timestamp().toMSecsSinceEpoch());
    }
    return map;
}

// Fixes without a valid coordinate are dropped silently: they answer no pending request and reach
// no stream.
void LocationPlugin::onPositionUpdated(const QGeoPositionInfo& info) {
    if (!info.isValid() || !info.coordinate().isValid()) {
        return;
    }
    lastPosition_ = info;
    const QVariantMap map = positionToMap(info, factory_->simulated());
    const QList<int> ids = pending_.keys();
    for (int id : ids) {
        finishPending(id, map);
    }
    if (sink_) {
        // Distance is measured from the last fix sent, not the last fix received. With a filter of
        // 50 and fixes 30 m apart, every second fix is sent, once the total reaches 60 m.
        const bool farEnough = !lastStreamed_ || distanceFilter_ <= 0 ||
                               lastStreamed_->distanceTo(info.coordinate()) >= distanceFilter_;
        if (farEnough) {
            lastStreamed_ = info.coordinate();
            sink_->success(map);
        }
    }
    // A replayed route that has been read to its end starts over, so a demonstration never
    // runs dry.
    if (factory_->simulated() && !routeRestart_.isActive()) {
        // Only an NMEA source reading a device that is at its end schedules a restart; the
        // isActive check avoids arming the timer twice.
        auto* nmea = qobject_cast<QNmeaPositionInfoSource*>(source_.data());
        if (nmea != nullptr && nmea->device() != nullptr && nmea->device()->atEnd()) {
            routeRestart_.start(kRouteRestartDelayMs);
        }
    }
}

void LocationPlugin::onSourceError(QGeoPositionInfoSource::Error error) {
    QString code;
    QString message;
    switch (error) {
    case QGeoPositionInfoSource::NoError:
        return;
    // The source's timeout only warns the stream. Pending requests keep waiting for their own
    // timers.
    case QGeoPositionInfoSource::UpdateTimeoutError:
        // Each request keeps its own time limit; the stream hears of the gap.
        if (sink_) {
            sink_->error(kTimeoutCode, QStringLiteral("The position source delivered no update "
                                                      "in time"));
        }
        return;
    case QGeoPositionInfoSource::AccessError:
        code = kPermissionDeniedCode;
        message = QStringLiteral("The positioning service refused access to the location");
        break;
    case QGeoPositionInfoSource::ClosedError:
        code = kServiceDisabledCode;
        message = QStringLiteral("The location service is off");
        break;
    case QGeoPositionInfoSource::UnknownSourceError:
        code = kPositionUnavailableCode;
        message = QStringLiteral("The position source failed");
        break;
    }
    // Access, closed and unknown errors fail every pending request and are also sent on the
    // stream, which stays open.
    const QList<int> ids = pending_.keys();
    for (int id : ids) {
        finishPending(id, std::nullopt, code, message);
    }
    if (sink_) {
        sink_->error(code, message);
    }
}

void LocationPlugin::restartRoute() {
    if (!factory_->simulated()) {
        return;
    }
    if (source_) {
        // Disconnected first so the old source's last signals do not reach this object before it
        // is deleted.
        source_->disconnect(this);
        source_->stopUpdates();
        source_->deleteLater();
    }
    // sourceCreated_ stays true; a null from the factory leaves source_ empty, and the later
    // checks report the service as unusable.
    attachSource(factory_->create(this));
    if (!source_) {
        return;
    }
    if (sink_) {
        source_->startUpdates();
    }
    // Waiting requests keep their original timers; this only asks the new source for a fix within
    // the default limit.
    if (!pending_.isEmpty()) {
        source_->requestUpdate(kDefaultTimeLimitMs);
    }
}

}  // namespace korvanta::plugins
