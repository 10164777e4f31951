// OfflineRegionService: the offline region packs. A pack keeps, in the box "offline_regions", the
// stations (cut from the stations shipped with the app) and the parts stores around one city of
// the offline catalogue, so that the map shows them without the network; the service downloads,
// reads and deletes packs and remembers which pack is active (at most one).
//
// Entries of the box: "pack:<id>:stations" and "pack:<id>:parts" (JSON arrays as text),
// "pack:<id>:downloaded_at" (local ISO-8601 time), "downloaded_ids" (texts, in the order of their
// first download) and "active_id" (text or null).
#pragma once

#include "features/road/domain/parts_store.h"
#include "platform/async/task.h"
#include "shared/data/offline_region_catalog.h"
#include "shared/models/fuel_station.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvanta {

class BundledStationsService;
class RoadRepository;

// A summary of one downloaded pack.
struct OfflineRegionPackMeta {
    QString id;
    QString name;  // the region's city name
    int stationsCount = 0;
    int partsCount = 0;

    bool operator==(const OfflineRegionPackMeta&) const = default;
};

class OfflineRegionService {
public:
    static constexpr const char* kBoxName = "offline_regions";
    // A pack holds at most this many stations.
    static constexpr int kMaxPackStations = 12000;
    // Parts stores are fetched this far around the region's centre.
    static constexpr double kPartsRadiusKm = 45.0;

    using Clock = std::function<DateTime()>;

    // `bundled` is the shipped-stations service packs are cut from (null: the process-wide one);
    // it must outlive the service.
    explicit OfflineRegionService(BundledStationsService* bundled = nullptr);
    virtual ~OfflineRegionService();
    OfflineRegionService(const OfflineRegionService&) = delete;
    OfflineRegionService& operator=(const OfflineRegionService&) = delete;

    // Cuts the region's pack, stores it and makes it active; answers its summary. Fails with
    // "unknown_region" for an id the catalogue does not know, and with the box's error when the
    // pack cannot be stored (the pack's entries are written together, so a failed download leaves
    // the box as it was). A failed parts look-up only leaves the pack without parts stores.
    virtual Task<OfflineRegionPackMeta> downloadPack(QString regionId,
                                                     std::shared_ptr<RoadRepository> roads);
    // Removes the pack; when it was the active one, the first remaining pack (or none) becomes
    // active. A failure to open the box or to delete reaches the caller.
    virtual Task<void> deletePack(QString regionId);
    // Stores the active pack id (none stores null). A failed write is logged and ignored.
    virtual Task<void> setActivePack(std::optional<QString> regionId);

    // The stored "downloaded_ids", each element in its text form; empty when missing or the box
    // is not open.
    QStringList downloadedPackIds() const;
    std::optional<QString> activePackId() const;
    // The catalogue region of the stored active id; none when it is empty or unknown.
    std::optional<OfflineRegionDefinition> activeDefinition() const;
    // The pack's records in stored order; empty when missing, and empty (with a logged error)
    // when any element is damaged.
    QList<FuelStation> getCachedStations(const QString& regionId) const;
    QList<PartsStore> getCachedPartsStores(const QString& regionId) const;
    // The summary of a downloaded pack whose region the catalogue knows, else none.
    std::optional<OfflineRegionPackMeta> metaFor(const QString& regionId) const;

    static QString stationsKey(const QString& regionId);
    static QString partsKey(const QString& regionId);
    static QString downloadedAtKey(const QString& regionId);

    // For tests: the clock of the download time (default: the local time now).
    void setClock(Clock clock) { clock_ = std::move(clock); }

private:
    DateTime now() const;
    BundledStationsService& bundled() const;

    BundledStationsService* bundled_ = nullptr;
    Clock clock_;
};

}  // namespace korvanta
