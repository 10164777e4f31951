// The position sources of the location plug-in.
#include "plugins/location/position_source_factory.h"

#include <QFile>
#include <QFileInfo>
#include <QNmeaPositionInfoSource>
#include <QtDebug>

#include <utility>

namespace korvanta::plugins {

QGeoPositionInfoSource* SystemPositionSourceFactory::create(QObject* parent) {
    return QGeoPositionInfoSource::createDefaultSource(parent);
}

NmeaRouteSourceFactory::NmeaRouteSourceFactory(QString filePath) : filePath_(std::move(filePath)) {}

QGeoPositionInfoSource* NmeaRouteSourceFactory::create(QObject* parent) {
    const QFileInfo info(filePath_);
    // QFileInfo also accepts Qt resource paths like the built-in route. Missing files, directories
    // and files over kMaxFileSize give no source.
    if (!info.isFile() || info.size() > kMaxFileSize) {
        qWarning().noquote() << QStringLiteral("Location: the NMEA route %1 is not a readable file "
                                               "of at most %2 bytes; no position source")
                                    .arg(filePath_)
                                    .arg(kMaxFileSize);
        return nullptr;
    }
    auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
    // The file is parented to the source, so deleting the source on the failure path below also
    // deletes the file.
    auto* file = new QFile(filePath_, source);
    if (!file->open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("Location: cannot open the NMEA route %1: %2")
                                    .arg(filePath_, file->errorString());
        delete source;
        return nullptr;
    }
    source->setUserEquivalentRangeError(kUserEquivalentRangeError);
    // The device is set only after the file has opened, so the source never reads a closed file.
    source->setDevice(file);
    return source;
}

std::unique_ptr<PositionSourceFactory> positionSourceFactoryFromEnvironment() {
    const QString nmeaFile = qEnvironmentVariable("KORVANTA_LOCATION_NMEA");
    // An NMEA file path takes precedence over the simulate switch, and that switch only counts
    // when it is exactly "1".
    if (!nmeaFile.isEmpty()) {
        return std::make_unique<NmeaRouteSourceFactory>(nmeaFile);
    }
    if (qEnvironmentVariable("KORVANTA_LOCATION_SIMULATE") == QLatin1String("1")) {
        return std::make_unique<NmeaRouteSourceFactory>(
            QString::fromLatin1(NmeaRouteSourceFactory::kBuiltInRoute));
    }
    return std::make_unique<SystemPositionSourceFactory>();
}

}  // namespace korvanta::plugins
