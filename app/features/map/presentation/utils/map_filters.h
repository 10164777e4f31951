// The one filter every station on the map passes through before it is clustered, counted or
// listed: the search text, then the chosen chip ("all", "nearby", "reported", "favorites"),
// then an order by distance when the driver's position is known. Pure: it keeps nothing.
// The result names the kept stations by their places in the list it was given.
#pragma once

#include "platform/tilemap/lat_lng.h"
#include "shared/models/fuel_station.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace korvanta {

struct MapFilterInput {
    QString searchQuery;            // raw text of the search field; empty: no text filter
    QString filter = QStringLiteral("all");
    std::optional<double> userLatitude;   // both set when the driver's position is known
    std::optional<double> userLongitude;
    double zoom = 3.0;
    QSet<QString> favoriteStationIds;
    // The station's texts as displayed (name, brand, city, address), matched besides the raw
    // fields; none: only the raw fields.
    std::function<QStringList(const FuelStation&)> displayTexts;
};

inline constexpr int kNearbyMinimumStations = 12;

// Radius of the "nearby" chip by zoom: 12 km from 13, 25 from 10, 45 from 8, else 80.
double nearbyRadiusKm(double zoom);
// Whether the text filter keeps the station (lower-cased plain substring of any of its texts).
bool stationMatchesQuery(const FuelStation& station, const QString& lowerQuery,
                         const QStringList& displayTexts = {});

// The coordinates of one station list laid out compactly (16 bytes a station, in the list's
// order), made once per list and shared by every filter, order and cluster build over it: their
// passes read these rather than the stations' whole records. The points on the unit sphere that
// the order by distance reads are made on its first use. Immutable once made; the sphere points
// may be made from any thread.
//
// They also name each station's id, so a list that replaces another (a status refresh delivers
// the same stations with new statuses) can be checked against the last one in the same pass that
// lays it out: when it has the same stations, by id in the same order, at the same coordinates to
// the bit, the two share their geometry (the coordinates and the sphere points), and whatever was
// made from the geometry alone (the clusters) holds for both.
class MapStationPoints {
public:
    explicit MapStationPoints(const QList<FuelStation>& stations);
    // The points of `stations`, which replaces the list `previous` describes.
    MapStationPoints(const QList<FuelStation>& stations, const MapStationPoints& previous);
    MapStationPoints(const MapStationPoints&) = delete;
    MapStationPoints& operator=(const MapStationPoints&) = delete;

    qsizetype size() const { return qsizetype(geometry_->coordinates.size()); }
    const platform::tilemap::LatLng* coordinates() const { return geometry_->coordinates.data(); }
    // The stations as points on the unit sphere: x, y and z each in an array of size().
    struct Sphere {
        const double* x;
        const double* y;
        const double* z;
    };
    Sphere sphere() const;
    // Whether both lists were found to hold the same stations in the same order at the same
    // coordinates (always so for one list).
    bool sameGeometryAs(const MapStationPoints& other) const { return geometry_ == other.geometry_; }

private:
    struct Geometry {
        std::vector<platform::tilemap::LatLng> coordinates;
        std::once_flag sphereMade;
        std::vector<double> sphere;  // x, then y, then z
    };
    // A station's id as its record holds it; valid while `list_` is held.
    struct IdText {
        const QChar* data;
        qsizetype size;
    };
    void layOut(const FuelStation* stations, size_t from, size_t n);

    QList<FuelStation> list_;  // held: the ids point into its records
    std::unique_ptr<IdText[]> ids_;  // filled as the list is read, never cleared first
    std::shared_ptr<Geometry> geometry_;
};

// The stations a filter keeps, by their places in the list it was given, which it shares: no
// record is copied. Without a known position they keep the list's order; with one they are read
// nearest first, and that order is made only as far as it is read (a partial sort of the part
// asked for), so a map whose list shows no cards computes no distance for the order.
// Copies share one result; read on the thread that made it.
class MapStationSelection {
public:
    MapStationSelection() = default;
    // Every station of the list, in its order.
    MapStationSelection(QList<FuelStation> stations);  // NOLINT(google-explicit-constructor)
    MapStationSelection(std::initializer_list<FuelStation> stations);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // The i-th station in the shown order (0 <= i < size()).
    const FuelStation& at(qsizetype i) const;
    const FuelStation& operator[](qsizetype i) const { return at(i); }
    // The kept stations' places in the list, in the list's order.
    const std::vector<qsizetype>& places() const;
    // The list the places point into (none for an empty selection).
    const std::shared_ptr<const QList<FuelStation>>& source() const;
    // The compact coordinates of that list: the ones the filter was given, else made on the
    // first call (none for an empty selection).
    const std::shared_ptr<const MapStationPoints>& points() const;
    // The same when they are at hand already (given, or made for an earlier read); else none,
    // and nothing is made.
    std::shared_ptr<const MapStationPoints> pointsIfMade() const;
    // Whether the filter kept every station of the list, in the list's order of places.
    bool keepsAll() const;
    // The kept stations in the shown order, copied.
    QList<FuelStation> toList() const;
    // One result and its copies: the same stations in the same order, nothing compared.
    bool isSameAs(const MapStationSelection& other) const { return d_ == other.d_; }
    // Whether both keep the same stations of the same list (the order by distance aside).
    bool keepsSameStationsAs(const MapStationSelection& other) const;
    // Whether both keep the same places of lists found equal in geometry (MapStationPoints):
    // the same stations at the same coordinates, their other fields (statuses) perhaps not.
    bool keepsSamePlacesOfSameGeometryAs(const MapStationSelection& other) const;
    // Whether the first `count` stations shown (and the sizes) are equal.
    bool startsEqual(const MapStationSelection& other, qsizetype count) const;

private:
    friend MapStationSelection filterStations(QList<FuelStation> stations,
                                              std::shared_ptr<const MapStationPoints> points,
                                              const MapFilterInput& input);
    struct Data;
    std::shared_ptr<Data> d_;
};

// The filter by reference: the stations' list is shared, never copied. `points` are the list's
// compact coordinates when the caller keeps them for the list (none: made when first needed).
MapStationSelection filterStations(QList<FuelStation> stations, std::shared_ptr<const MapStationPoints> points,
                                   const MapFilterInput& input);
MapStationSelection filterStations(QList<FuelStation> stations, const MapFilterInput& input);
// The filter as the map screen runs it: the last result is kept while the list and the filter's
// inputs stay the same (a redraw that changes neither filters nothing again), and the list's
// compact coordinates are kept while the list stays, whatever the filter reads. A list that
// replaces another is filtered anew (statuses and texts may have changed) and laid out at once,
// checked against the last list's coordinates as it is read (MapStationPoints).
class MapFilterMemo {
public:
    MapStationSelection filtered(const QList<FuelStation>& stations, const MapFilterInput& input);
    // The next call filters again (the list's coordinates stay kept).
    void invalidate() { stale_ = true; }
    // How many times it filtered, for tests.
    int runs() const { return runs_; }

private:
    QList<FuelStation> source_;  // held, so its buffer is not reused by another list
    bool valid_ = false;
    bool stale_ = false;
    QString searchQuery_;
    QString filter_;
    std::optional<double> latitude_;
    std::optional<double> longitude_;
    double nearbyRadius_ = 0;
    QSet<QString> favorites_;
    MapStationSelection result_;
    int runs_ = 0;
};

// The same filter with the kept records copied out, in the shown order.
QList<FuelStation> applyFilters(const QList<FuelStation>& stations, const MapFilterInput& input);

}  // namespace korvanta
