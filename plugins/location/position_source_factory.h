// Where the location plug-in gets its positions: the desktop's positioning service, or a
// recorded NMEA route replayed in real time (for demonstrations and tests).
//
// positionSourceFactoryFromEnvironment() chooses:
//   KORVANTA_LOCATION_NMEA=<file>  replay that NMEA log;
//   KORVANTA_LOCATION_SIMULATE=1   replay the built-in drive through central Moscow;
//   otherwise                      the system's default position source (GeoClue on Linux).
#pragma once

#include <QGeoPositionInfoSource>
#include <QObject>
#include <QString>

#include <memory>

namespace korvanta::plugins {

class PositionSourceFactory {
public:
    virtual ~PositionSourceFactory() = default;
    // A new source owned by `parent`, or null when this machine has none.
    virtual QGeoPositionInfoSource* create(QObject* parent) = 0;
    // True for a replayed route: its positions are marked as mocked, and the route starts
    // over when it has been played to the end.
    virtual bool simulated() const { return false; }
};

// The system's default source (QGeoPositionInfoSource::createDefaultSource).
class SystemPositionSourceFactory : public PositionSourceFactory {
public:
    QGeoPositionInfoSource* create(QObject* parent) override;
};

// An NMEA log replayed at the pace of its timestamps (QNmeaPositionInfoSource in simulation
// mode). The file must be a regular file (or a Qt resource) of at most kMaxFileSize bytes.
class NmeaRouteSourceFactory : public PositionSourceFactory {
public:
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
    // The built-in route, compiled into the plug-in.
    static constexpr char kBuiltInRoute[] = ":/korvanta/location/moscow_route.nmea";
    // The range error (metres) Qt Positioning turns a fix's HDOP into a horizontal accuracy
    // with (twice HDOP times this: 9 m for the built-in route's HDOP of 0.9).
    static constexpr double kUserEquivalentRangeError = 5.0;

    explicit NmeaRouteSourceFactory(QString filePath);

    const QString& filePath() const { return filePath_; }
    QGeoPositionInfoSource* create(QObject* parent) override;
    bool simulated() const override { return true; }

private:
    QString filePath_;
};

std::unique_ptr<PositionSourceFactory> positionSourceFactoryFromEnvironment();

}  // namespace korvanta::plugins
