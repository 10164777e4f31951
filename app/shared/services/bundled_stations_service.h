// The fuel stations shipped with the application: the asset "assets/data/stations_bundle.json"
// loaded once into memory and indexed in a grid of 0.08-degree cells, so the map and the
// offline region download can ask for the stations inside a box without the network.
#pragma once

#include "platform/async/task.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace korvanta {

// One row of the shipped list. A null name, brand or country code is the empty text.
struct BundledStation {
    QString id;
    double latitude = 0.0;
    double longitude = 0.0;
    QString name;
    QString brand;
    QString countryCode;
};

class BundledStationsService {
public:
    // Where the shipped list lives among the application's resources.
    static constexpr const char* kAssetPath = ":/assets/data/stations_bundle.json";
    // Edge of one grid cell, in degrees (about 9 km of latitude).
    static constexpr double kCellDegrees = 0.08;
    // The asset is ours, but a file this large is certainly not a station list: refuse it
    // rather than allocate without bound.
    static constexpr qint64 kMaxAssetBytes = 256LL * 1024 * 1024;

    explicit BundledStationsService(QString assetPath = QString::fromLatin1(kAssetPath));
    BundledStationsService(const BundledStationsService&) = delete;
    BundledStationsService& operator=(const BundledStationsService&) = delete;

    // Loads and indexes the asset unless it is already loaded. Never fails: a bad asset (missing,
    // not JSON, a malformed row) leaves the service unloaded and empty, and a later call reads
    // the asset again. A row whose latitude or longitude lies off the globe is left out, with one
    // warning for the load, and the other rows load.
    Task<void> load();

    bool isLoaded() const noexcept { return loaded_; }
    // The stations in asset order (empty until a load succeeds).
    const QList<BundledStation>& stations() const noexcept { return stations_; }

    // The stations inside the box (all four edges inclusive), at most `limit` of them, cell by
    // cell from the south-west (rows south to north, columns west to east) and in asset order
    // within a cell. Empty before a successful load.
    QList<BundledStation> getInBounds(double minLat, double minLng, double maxLat, double maxLng,
                                      int limit) const;
    // The same stations, as pointers into stations() (valid while the service lives: a loaded
    // list is never replaced), so a caller that converts each one copies nothing on the way.
    std::vector<const BundledStation*> findInBounds(double minLat, double minLng, double maxLat,
                                                    double maxLng, int limit) const;

    // The text key of the cell holding a point: floor(lat / 0.08) ":" floor(lng / 0.08),
    // e.g. "696:470" for 55.7558, 37.6173 and "-1:-1" for -0.01, -0.01.
    static QString cellKey(double latitude, double longitude);

private:
    // The grid, kept as the occupied cells sorted by (row, column) with their station positions
    // in one flat array: a box query binary-searches each row's column range, so its cost
    // follows the rows and the stations it meets, not the size of the list or the empty cells.
    struct Cell {
        std::int32_t row;
        std::int32_t column;
        std::uint32_t begin;  // into positions_
        std::uint32_t end;
    };

    // A station's coordinates, kept beside its position in the grid order.
    struct Point {
        double latitude;
        double longitude;
    };

    struct Index {
        QList<BundledStation> stations;
        std::vector<Cell> cells;
        std::vector<std::uint32_t> positions;
        std::vector<Point> points;
    };

    // Throws FormatException for anything that is not a valid shipped list.
    static Index decode(const QByteArray& text);
    static Index buildIndex(QList<BundledStation> stations);

    QString assetPath_;
    QList<BundledStation> stations_;
    std::vector<Cell> cells_;
    std::vector<std::uint32_t> positions_;
    std::vector<Point> points_;  // parallel to positions_
    bool loaded_ = false;
};

// The single process-wide instance, created on first use and kept for the whole run. It is a
// plain object, not a provider: the map screen starts its load, and readers test isLoaded().
BundledStationsService& bundledStationsService();

}  // namespace korvanta
