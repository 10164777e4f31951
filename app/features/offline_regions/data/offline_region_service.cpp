/*
 * Stores offline region packs in one key-value box. Each region has a JSON text of its fuel
 * stations, one of its parts stores and a download time, and the box also holds the list of
 * downloaded ids and the active id. downloadPack builds the stations from the bundled stations
 * inside the region's bounds and the parts from the road repository, then writes everything in a
 * single putAll. The readers parse these keys back and treat unreadable data as empty. deletePack
 * removes a region's entries and picks a new active pack when the deleted one was active.
 */
#include "features/offline_regions/data/offline_region_service.h"

#include "features/road/data/road_repository.h"
#include "platform/boxes/box_helper.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "shared/services/bundled_stations_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <exception>
#include <utility>

namespace korvanta {

using platform::boxes::BoxHelper;
using platform::boxes::BoxList;
using platform::boxes::BoxValue;

namespace {

// The function-local static builds the QString once, on first use.
const QString& boxName() {
    static const QString name = QString::fromLatin1(OfflineRegionService::kBoxName);
    return name;
}

// The two box-wide keys. The per-region keys all start with "pack:", so they never collide with
// these.
const QString kDownloadedIdsKey = QStringLiteral("downloaded_ids");
const QString kActiveIdKey = QStringLiteral("active_id");

// The text form of one stored list element.
QString elementText(const BoxValue& value) {
    // Stored ids are read whatever kind they were stored as; an integer 42 reads as "42". This
    // keeps a list with non-text elements comparable against text ids.
    switch (value.kind()) {
    case BoxValue::Kind::Text:
        return *value.as<QString>();
    case BoxValue::Kind::Integer:
        return QString::number(*value.as<qint64>());
    case BoxValue::Kind::Double:
        return QString::number(*value.as<double>());
    case BoxValue::Kind::Bool:
        return *value.as<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case BoxValue::Kind::Null:
        return QStringLiteral("null");
    default:
        return value.describe();
    }
}

// Builds the JSON array text by hand from each record's own toJson(): two records give "[{…},{…}]"
// and none give "[]".
template <class Record>
QByteArray arrayText(const QList<Record>& records) {
    QByteArray text = "[";
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += records[i].toJson().toJson();
    }
    text += ']';
    return text;
}

// The elements of a stored pack array, each an object; FormatException otherwise.
QJsonArray storedArray(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Three checks run in order: a parse error, a top level that is not an array, and any element
    // that is not an object. The first failure throws FormatException, which storedRecords
    // catches.
    if (error.error != QJsonParseError::NoError) {
        throw FormatException(QStringLiteral("The stored pack is not JSON: ") + error.errorString());
    }
    if (!document.isArray()) {
        throw FormatException(QStringLiteral("The stored pack is not a list"));
    }
    const QJsonArray elements = document.array();
    for (const QJsonValue& element : elements) {
        if (!element.isObject()) {
            throw FormatException(QStringLiteral("A stored pack element is not an object"));
        }
    }
    return elements;
}

// The records of one stored pack list (`what` names them in the log). A list that cannot be
// read is logged and reads as empty, so a damaged pack never breaks the screens using it.
template <class Record>
QList<Record> storedRecords(const QString& key, const QString& what, const QString& regionId) {
    const QString text = BoxHelper::get<QString>(boxName(), key, QString());
    // An absent key reads as an empty string and returns an empty list without logging, so a
    // region that was never downloaded is not reported as damaged.
    if (text.isEmpty()) {
        return {};
    }
    try {
        QList<Record> records;
        for (const QJsonValue& element : storedArray(text)) {
            // A fromJson failure on any single element also lands in the catch, so the whole list
            // reads as empty, not just that element.
            records.append(Record::fromJson(element.toObject()));
        }
        return records;
    } catch (...) {
        AppLogger::error(QStringLiteral("Offline pack %1 of %2 cannot be read").arg(what, regionId),
                         std::current_exception());
        return {};
    }
}

// The brand is copied only when non-empty. The city is the region's name, and the country code
// defaults to "RU" when the shipped record has none.
FuelStation packStation(const BundledStation& shipped, const QString& city, const DateTime& createdAt) {
    FuelStation station(shipped.id, shipped.name, shipped.latitude, shipped.longitude, createdAt);
    if (!shipped.brand.isEmpty()) {
        station.brand = shipped.brand;
    }
    station.city = city;
    station.countryCode = shipped.countryCode.isEmpty() ? QStringLiteral("RU") : shipped.countryCode;
    return station;
}

}  // namespace

OfflineRegionService::OfflineRegionService(BundledStationsService* bundled) : bundled_(bundled) {}

OfflineRegionService::~OfflineRegionService() = default;

QString OfflineRegionService::stationsKey(const QString& regionId) {
    return QStringLiteral("pack:") + regionId + QStringLiteral(":stations");
}

QString OfflineRegionService::partsKey(const QString& regionId) {
    return QStringLiteral("pack:") + regionId + QStringLiteral(":parts");
}

QString OfflineRegionService::downloadedAtKey(const QString& regionId) {
    return QStringLiteral("pack:") + regionId + QStringLiteral(":downloaded_at");
}

DateTime OfflineRegionService::now() const {
    // An injected clock_ replaces the system time. Either way the result is converted to local
    // time, which is used for createdAt and downloaded_at.
    return (clock_ ? clock_() : DateTime::now()).toLocal();
}

BundledStationsService& OfflineRegionService::bundled() const {
    // Falls back to the shared bundledStationsService() when the constructor was given none.
    return bundled_ ? *bundled_ : bundledStationsService();
}

Task<OfflineRegionPackMeta> OfflineRegionService::downloadPack(QString regionId,
                                                               std::shared_ptr<RoadRepository> roads) {
    const std::optional<OfflineRegionDefinition> region = offlineRegionById(regionId);
    // An unknown id fails the task before anything is loaded or written.
    if (!region) {
        throw Exception(QStringLiteral("unknown_region"));
    }

    BundledStationsService& shipped = bundled();
    if (!shipped.isLoaded()) {
        co_await shipped.load();
    }
    const DateTime createdAt = now();
    QList<FuelStation> stations;
    // Takes the stations inside the region's bounding box, at most kMaxPackStations of them, all
    // stamped with the same createdAt.
    const auto found =
        shipped.findInBounds(region->minLat, region->minLng, region->maxLat, region->maxLng, kMaxPackStations);
    stations.reserve(qsizetype(found.size()));
    for (const BundledStation* station : found) {
        stations.append(packStation(*station, region->name, createdAt));
    }

    QList<PartsStore> parts;
    // Parts stores are optional. A missing repository or a failed fetch is logged, and the pack is
    // stored with no parts instead of failing the download.
    try {
        if (!roads) {
            throw StateError(QStringLiteral("No road repository"));
        }
        parts = co_await roads->nearbyPartsStores(region->latitude, region->longitude, kPartsRadiusKm);
    } catch (...) {
        AppLogger::warning(QStringLiteral("Offline pack parts fetch failed for ") + regionId +
                           QStringLiteral(": ") + errorText(std::current_exception()));
        parts.clear();
    }

    const QString stationsText = QString::fromUtf8(arrayText(stations));
    const QString partsText = QString::fromUtf8(arrayText(parts));

    // The pack's entries, its place among the downloaded ids and the active id go to disk in one
    // write: either all of them are stored or the box stays as it was and the failure reaches
    // the caller, so a download never reports a pack that was not stored.
    try {
        const auto box = co_await BoxHelper::box(boxName());
        // The id list is read before the write, and the region is appended only if absent.
        // Downloading a region again therefore keeps a single entry at its old position.
        QStringList ids = downloadedPackIds();
        if (!ids.contains(regionId)) {
            ids.append(regionId);
        }
        box->putAll({{stationsKey(regionId), stationsText},
                     {partsKey(regionId), partsText},
                     {downloadedAtKey(regionId), now().toIso8601()},
                     {kDownloadedIdsKey, ids},
                     {kActiveIdKey, regionId}});
    } catch (...) {
        AppLogger::error(QStringLiteral("Offline region pack could not be stored: ") + regionId,
                         std::current_exception());
        // Rethrowing after the log makes the returned task fail, so no meta is produced for a pack
        // that was not stored.
        throw;
    }

    AppLogger::info(QStringLiteral("Offline region downloaded: %1 (%2 stations, %3 parts)")
                        .arg(regionId)
                        .arg(stations.size())
                        .arg(parts.size()));
    // The counts are those of the lists just written, so they match what metaFor reports while the
    // stored texts read back cleanly.
    co_return OfflineRegionPackMeta{regionId, region->name, int(stations.size()), int(parts.size())};
}

Task<void> OfflineRegionService::deletePack(QString regionId) {
    // The entries are removed key by key. Deleting an id that is not in the list still rewrites
    // the list, unchanged.
    const auto box = co_await BoxHelper::box(boxName());
    box->remove(stationsKey(regionId));
    box->remove(partsKey(regionId));
    box->remove(downloadedAtKey(regionId));
    QStringList remaining = downloadedPackIds();
    remaining.removeAll(regionId);
    box->put(kDownloadedIdsKey, remaining);
    // When the deleted pack was active, the first remaining id becomes active, or no pack at all
    // when none is left.
    if (activePackId() == regionId) {
        // A named value: GCC 12 destroys a temporary made inside a co_await expression twice.
        std::optional<QString> next;
        if (!remaining.isEmpty()) {
            next = remaining.first();
        }
        co_await setActivePack(std::move(next));
    }
}

Task<void> OfflineRegionService::setActivePack(std::optional<QString> regionId) {
    // No id is stored as a null value under the key rather than removing the key.
    BoxValue value = regionId ? BoxValue(*regionId) : BoxValue(nullptr);
    co_await BoxHelper::put(boxName(), kActiveIdKey, std::move(value));
}

QStringList OfflineRegionService::downloadedPackIds() const {
    const BoxList stored = BoxHelper::get<BoxList>(boxName(), kDownloadedIdsKey, BoxList());
    QStringList ids;
    ids.reserve(qsizetype(stored.size()));
    for (const BoxValue& element : stored) {
        ids.append(elementText(element));
    }
    return ids;
}

std::optional<QString> OfflineRegionService::activePackId() const {
    const auto stored = BoxHelper::get<BoxValue>(boxName(), kActiveIdKey, BoxValue());
    return stored.as<QString>();
}

std::optional<OfflineRegionDefinition> OfflineRegionService::activeDefinition() const {
    const std::optional<QString> id = activePackId();
    // A missing active id and an empty one both mean there is no active region.
    if (!id || id->isEmpty()) {
        return std::nullopt;
    }
    return offlineRegionById(*id);
}

QList<FuelStation> OfflineRegionService::getCachedStations(const QString& regionId) const {
    return storedRecords<FuelStation>(stationsKey(regionId), QStringLiteral("stations"), regionId);
}

QList<PartsStore> OfflineRegionService::getCachedPartsStores(const QString& regionId) const {
    return storedRecords<PartsStore>(partsKey(regionId), QStringLiteral("parts stores"), regionId);
}

std::optional<OfflineRegionPackMeta> OfflineRegionService::metaFor(const QString& regionId) const {
    // Meta is given only for ids in the downloaded list whose region definition still exists. The
    // counts come from parsing the stored lists, so an unreadable list counts as 0.
    if (!downloadedPackIds().contains(regionId)) {
        return std::nullopt;
    }
    const std::optional<OfflineRegionDefinition> region = offlineRegionById(regionId);
    if (!region) {
        return std::nullopt;
    }
    return OfflineRegionPackMeta{regionId, region->name, int(getCachedStations(regionId).size()),
                                 int(getCachedPartsStores(regionId).size())};
}

}  // namespace korvanta
