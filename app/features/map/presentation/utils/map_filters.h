// The one filter every station on the map passes through before it is clustered, counted or
// listed: the search text, then the chosen chip ("all", "nearby", "reported", "favorites"),
// then an order by distance when the driver's position is known. Pure: it keeps nothing.
// The result names the kept stations by their places in the list it was given.
#pragma once

#include "shared/models/fuel_station.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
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

// Great-circle distance in kilometres on a sphere of radius 6371 km.
double haversineKm(double latitude1, double longitude1, double latitude2, double longitude2);
// Radius of the "nearby" chip by zoom: 12 km from 13, 25 from 10, 45 from 8, else 80.
double nearbyRadiusKm(double zoom);
// Whether the text filter keeps the station (lower-cased plain substring of any of its texts).
bool stationMatchesQuery(const FuelStation& station, const QString& lowerQuery,
                         const QStringList& displayTexts = {});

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
    // The kept stations in the shown order, copied.
    QList<FuelStation> toList() const;
    // One result and its copies: the same stations in the same order, nothing compared.
    bool isSameAs(const MapStationSelection& other) const { return d_ == other.d_; }
    // Whether both keep the same stations of the same list (the order by distance aside).
    bool keepsSameStationsAs(const MapStationSelection& other) const;
    // Whether the first `count` stations shown (and the sizes) are equal.
    bool startsEqual(const MapStationSelection& other, qsizetype count) const;

private:
    friend MapStationSelection filterStations(QList<FuelStation> stations, const MapFilterInput& input);
    struct Data;
    std::shared_ptr<Data> d_;
};

// The filter by reference: the stations' list is shared, never copied.
MapStationSelection filterStations(QList<FuelStation> stations, const MapFilterInput& input);
// The same filter with the kept records copied out, in the shown order.
QList<FuelStation> applyFilters(const QList<FuelStation>& stations, const MapFilterInput& input);

}  // namespace korvanta
