// StationRepository: the application's access to the backend's fuel stations. It reads the
// stations of a bounding box through the backend procedure and keeps what it read in two
// levels of cache (a memory map shared by every instance, then the on-disk box "cache"), so
// that panning over the same area costs no request for twenty minutes; it also reads a whole
// country page by page, looks up a station near a point, searches stations by text, files
// station reports, and holds the two country-level operations the map runs once it knows the
// driver's country (loading a country pack on the backend, warming the cache around the driver).
#pragma once


#include "platform/async/task.h"
#include "platform/core/date_time.h"
#include "platform/state/state.h"
#include "platform/supabase/postgrest_query.h"
#include "shared/models/fuel_station.h"
#include "shared/repositories/backend_repository.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvanta {


// A box on the map in degrees: south, west, north and east edges.
struct StationBounds {
    double minLat = 0.0;
    double minLng = 0.0;
    double maxLat = 0.0;
    double maxLng = 0.0;

    bool operator==(const StationBounds&) const = default;
};

class StationRepository : public BackendRepository {
public:
    // The box that holds the bounds cache and the warm-up markers.
    static constexpr const char* kCacheBox = "cache";
    static constexpr const char* kBoundsKeyPrefix = "map.bounds.cache.";
    static constexpr const char* kWarmupKeyPrefix = "map.country.warmup.";
    // A cached box read is served for this long after it was saved (inclusive).
    static constexpr qint64 kBoundsCacheMaxAgeMicros = 1'200'000'000;  // 20 minutes
    // A country is not warmed up again within this time.
    static constexpr qint64 kWarmupIntervalMicros = 14'400'000'000;  // 4 hours
    static constexpr int kWarmupLimit = 5000;
    static constexpr int kCountryPageSize = 1000;
    static constexpr int kSearchLimit = 20;
    static constexpr double kNearbyRadiusKm = 4.0;

    using Clock = std::function<DateTime()>;

    // `session` may have no client (the backend was never initialised): every request then fails with
    // "Supabase is not initialized", while the caches still answer.
    explicit StationRepository(BackendSession session);
    virtual ~StationRepository();

    // The stations the procedure "bot_get_stations_in_bbox" answers for the box, in reply order.
    // The country code goes as given; none is sent as null (the key is always sent).
    virtual Task<QList<FuelStation>> getStationsInBounds(std::optional<QString> countryCode,
                                                         int limit, StationBounds bounds);
    // The cached box read: memory, then the box "cache", then the procedure (country "RU"),
    // whose non-empty answer is cached. Only the fetch can fail.
    virtual Task<QList<FuelStation>> discoverStationsInBounds(int limit, StationBounds bounds);
    // The stations of a country (trimmed, upper-cased), by name descending, read in pages of
    // 1000 rows until the limit is reached or a page comes back short.
    virtual Task<QList<FuelStation>> getStationsByCountry(QString countryCode, int limit);
    // Asks the backend to load a country's stations; answers its reply object.
    virtual Task<QJsonObject> loadCountryPack(QString countryCode);
    // Fills the cache with the box of about 100 km around the point, at most once in four hours
    // per country, and only while the box "cache" is open.
    virtual Task<void> warmupCountryPack(QString countryCode, double latitude, double longitude);
    // The reply rows of "get_nearby_stations" (a station within 4 km), unchanged.
    virtual Task<QList<QJsonObject>> getNearbyStations(double latitude, double longitude);
    // Stations whose name, brand, city or address contains the text, at most 20.
    virtual Task<QList<FuelStation>> searchStations(QString query);
    // Files a report about a station as the signed-in user.
    virtual Task<void> reportStation(QString stationId, QString reason,
                                     std::optional<QString> details);

    // "map.bounds.cache.RU:ru:S:W:N:E:L": each edge times 100, rounded half away from zero.
    // Throws FormatException for an edge that is not a finite number.
    static QString boundsCacheKey(StationBounds bounds, int limit);
    // The four conditions of the text search's "or" filter. The text is trimmed, '%' removed and
    // ',' turned into a blank as before; beyond that '*' (a wildcard to the server) is removed
    // and '\' and '_' are escaped, so the text matches only itself. Quoting inside the filter
    // is the query builder's.
    static QList<platform::supabase::FilterCondition> searchConditions(const QString& query);
    // The search text as it goes between the two '%' of each condition.
    static QString searchPatternText(const QString& query);

    // The memory level of the bounds cache belongs to this instance (the provider keeps one
    // for the run). Clearing it leaves the disk level, as a new run would find it.
    void clearMemoryCache();
    qsizetype memoryCacheSize() const;
    // For tests: the clock the cache and the warm-up read (default: the local time now).
    void setClock(Clock clock) { clock_ = std::move(clock); }

protected:
    // For test doubles that answer every call themselves.
    StationRepository() = default;

private:
    // One cached box read: when it was saved and the stations.
    struct CacheEnvelope {
        DateTime savedAt;
        QList<FuelStation> rows;
    };

    DateTime now() const;
    bool isFresh(const DateTime& savedAt) const;
    std::optional<CacheEnvelope> readFromMemory(const QString& key) const;
    std::optional<CacheEnvelope> readFromDisk(const QString& key) const;
    void writeToCache(const QString& key, const QList<FuelStation>& stations) const;
    void removeExpiredDiskEntries(const QString& keptKey) const;

    Clock clock_;
    // Written by const reads: the cache is not part of what the repository answers.
    mutable QHash<QString, CacheEnvelope> memoryBoundsCache_;
};

// The one repository of the run (kept), over the container's backend client.
extern const Provider<std::shared_ptr<StationRepository>> stationRepositoryProvider;

}  // namespace korvanta
