#include "shared/services/bundled_stations_service.h"

#include "platform/core/exception.h"
#include "platform/log/app_logger.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

namespace korvanta {

namespace {

constexpr qsizetype kRowElements = 6;

// Floor of a coordinate over the cell edge. Only called with coordinates inside the valid
// range (or clamped into it), so the result always fits.
std::int32_t cellIndex(double degrees) {
    return static_cast<std::int32_t>(std::floor(degrees / BundledStationsService::kCellDegrees));
}

QString rowText(const QJsonValue& value, qsizetype row, int position, bool nullable) {
    if (value.isString()) {
        return value.toString();
    }
    if (nullable && value.isNull()) {
        return QString();
    }
    throw FormatException(QStringLiteral("stations_bundle: row %1, element %2 must be text%3")
                              .arg(row)
                              .arg(position)
                              .arg(nullable ? QStringLiteral(" or null") : QString()));
}

// A coordinate: a number of the wrong type breaks the list as a whole, but a number off the
// globe (beyond `limit`, or not finite) answers nothing, and the caller skips that one row.
std::optional<double> rowCoordinate(const QJsonValue& value, qsizetype row, int position, double limit) {
    if (!value.isDouble()) {
        throw FormatException(
            QStringLiteral("stations_bundle: row %1, element %2 must be a number").arg(row).arg(position));
    }
    const double degrees = value.toDouble();
    if (!std::isfinite(degrees) || std::abs(degrees) > limit) {
        return std::nullopt;
    }
    return degrees;
}

}  // namespace

BundledStationsService::BundledStationsService(QString assetPath)
    : assetPath_(std::move(assetPath)) {}

QString BundledStationsService::cellKey(double latitude, double longitude) {
    const auto key = [](double degrees) {
        const double cell = std::floor(degrees / kCellDegrees);
        // Out-of-range input still gets a key (no overflow); real stations never come here.
        if (!std::isfinite(cell) || std::abs(cell) > 1e15) {
            return QString::number(cell, 'g', 17);
        }
        return QString::number(static_cast<qint64>(cell));
    };
    return key(latitude) + QLatin1Char(':') + key(longitude);
}

Task<void> BundledStationsService::load() {
    if (loaded_) {
        co_return;
    }
    Index index;
    try {
        QFile file(assetPath_);
        if (!file.open(QIODevice::ReadOnly)) {
            throw FormatException(QStringLiteral("stations_bundle: cannot open the asset"));
        }
        if (file.size() > kMaxAssetBytes) {
            throw FormatException(QStringLiteral("stations_bundle: the asset is too large"));
        }
        // readAll, not read(limit): read() would reserve the whole limit up front.
        const QByteArray text = file.readAll();
        if (text.size() > kMaxAssetBytes) {
            throw FormatException(QStringLiteral("stations_bundle: the asset is too large"));
        }
        index = decode(text);
    } catch (const std::exception&) {
        // A bad asset discards the whole load without a word; the next load tries again.
        stations_.clear();
        cells_.clear();
        positions_.clear();
        points_.clear();
        loaded_ = false;
        co_return;
    }
    stations_ = std::move(index.stations);
    cells_ = std::move(index.cells);
    positions_ = std::move(index.positions);
    points_ = std::move(index.points);
    loaded_ = true;
}

BundledStationsService::Index BundledStationsService::decode(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw FormatException(QStringLiteral("stations_bundle: the asset is not a JSON object"));
    }
    const QJsonValue data = document.object().value(QStringLiteral("data"));
    if (!data.isArray()) {
        throw FormatException(QStringLiteral("stations_bundle: `data` must be an array"));
    }
    const QJsonArray rows = data.toArray();
    if (rows.size() > qsizetype(std::numeric_limits<std::int32_t>::max())) {
        throw FormatException(QStringLiteral("stations_bundle: too many rows"));
    }
    QList<BundledStation> stations;
    stations.reserve(rows.size());
    // Brands and country codes repeat across thousands of rows: one shared copy of each keeps
    // the list small and makes copying a station touch less memory.
    QSet<QString> shared;
    const auto intern = [&shared](QString text) {
        const auto found = shared.constFind(text);
        if (found != shared.cend()) return *found;
        shared.insert(text);
        return text;
    };
    qsizetype skipped = 0;
    qsizetype firstSkipped = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonValue rowValue = rows.at(i);
        if (!rowValue.isArray()) {
            throw FormatException(QStringLiteral("stations_bundle: row %1 is not an array").arg(i));
        }
        const QJsonArray row = rowValue.toArray();
        if (row.size() < kRowElements) {
            throw FormatException(
                QStringLiteral("stations_bundle: row %1 has fewer than six elements").arg(i));
        }
        BundledStation station;
        station.id = rowText(row.at(0), i, 0, false);
        const std::optional<double> latitude = rowCoordinate(row.at(1), i, 1, 90.0);
        const std::optional<double> longitude = rowCoordinate(row.at(2), i, 2, 180.0);
        station.name = rowText(row.at(3), i, 3, true);
        station.brand = intern(rowText(row.at(4), i, 4, true));
        station.countryCode = intern(rowText(row.at(5), i, 5, true));
        if (!latitude || !longitude) {
            // A station off the globe lies in no real cell (and a huge coordinate would overflow
            // the cell arithmetic): leave that one out, keep the rest of the list.
            if (skipped++ == 0) firstSkipped = i;
            continue;
        }
        station.latitude = *latitude;
        station.longitude = *longitude;
        stations.append(std::move(station));
    }
    if (skipped > 0) {
        AppLogger::warning(QStringLiteral("stations_bundle: skipped %1 row(s) with a latitude beyond ±90 or a "
                                          "longitude beyond ±180 (the first: row %2)")
                               .arg(skipped)
                               .arg(firstSkipped));
    }
    return buildIndex(std::move(stations));
}

BundledStationsService::Index BundledStationsService::buildIndex(QList<BundledStation> stations) {
    Index index;
    // Sorting the positions by (row, column, position) gives every cell its stations in asset
    // order and lays the cells out in query order.
    struct Entry {
        std::int32_t row;
        std::int32_t column;
        std::uint32_t position;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(stations.size()));
    for (qsizetype i = 0; i < stations.size(); ++i) {
        entries.push_back({cellIndex(stations[i].latitude), cellIndex(stations[i].longitude),
                           std::uint32_t(i)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.row, a.column, a.position) < std::tie(b.row, b.column, b.position);
    });
    index.positions.reserve(entries.size());
    index.points.reserve(entries.size());
    for (const Entry& entry : entries) {
        const auto at = std::uint32_t(index.positions.size());
        if (index.cells.empty() || index.cells.back().row != entry.row ||
            index.cells.back().column != entry.column) {
            index.cells.push_back({entry.row, entry.column, at, at});
        }
        index.positions.push_back(entry.position);
        const BundledStation& station = stations[qsizetype(entry.position)];
        index.points.push_back({station.latitude, station.longitude});
        index.cells.back().end = at + 1;
    }
    index.stations = std::move(stations);
    return index;
}

QList<BundledStation> BundledStationsService::getInBounds(double minLat, double minLng,
                                                          double maxLat, double maxLng,
                                                          int limit) const {
    const std::vector<const BundledStation*> found = findInBounds(minLat, minLng, maxLat, maxLng, limit);
    QList<BundledStation> result;
    result.reserve(qsizetype(found.size()));
    for (const BundledStation* station : found) {
        result.append(*station);
    }
    return result;
}

std::vector<const BundledStation*> BundledStationsService::findInBounds(double minLat, double minLng,
                                                                       double maxLat, double maxLng,
                                                                       int limit) const {
    std::vector<const BundledStation*> result;
    if (!loaded_ || stations_.isEmpty() || limit <= 0) {
        return result;
    }
    if (!(minLat <= maxLat) || !(minLng <= maxLng)) {
        return result;  // an empty or NaN box holds nothing
    }
    // Every station lies on the globe, so clamping the box changes no answer but keeps the row
    // range (and the arithmetic) bounded whatever box a caller passes.
    const std::int32_t firstRow = cellIndex(std::clamp(minLat, -90.0, 90.0));
    const std::int32_t lastRow = cellIndex(std::clamp(maxLat, -90.0, 90.0));
    const std::int32_t firstColumn = cellIndex(std::clamp(minLng, -180.0, 180.0));
    const std::int32_t lastColumn = cellIndex(std::clamp(maxLng, -180.0, 180.0));

    const auto cellBefore = [](const Cell& cell, std::pair<std::int32_t, std::int32_t> key) {
        return std::pair(cell.row, cell.column) < key;
    };
    const auto limitSize = std::size_t(limit);
    const BundledStation* const all = stations_.constData();
    auto cursor = cells_.begin();
    for (std::int32_t row = firstRow; row <= lastRow; ++row) {
        cursor = std::lower_bound(cursor, cells_.end(), std::pair(row, firstColumn), cellBefore);
        for (; cursor != cells_.end() && cursor->row == row && cursor->column <= lastColumn;
             ++cursor) {
            // The coordinates lie beside the positions, in the same order, so the test reads
            // one small array; only a hit touches its station.
            for (std::uint32_t at = cursor->begin; at < cursor->end; ++at) {
                const Point& point = points_[at];
                if (point.latitude >= minLat && point.latitude <= maxLat &&
                    point.longitude >= minLng && point.longitude <= maxLng) {
                    result.push_back(all + positions_[at]);
                    if (result.size() >= limitSize) {
                        return result;
                    }
                }
            }
        }
        if (cursor == cells_.end()) {
            break;
        }
    }
    return result;
}

BundledStationsService& bundledStationsService() {
    static BundledStationsService instance;
    return instance;
}

}  // namespace korvanta
