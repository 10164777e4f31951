/*
 * Reads stations from the backend: by bounding box, by country in pages, by text search and
 * nearby, and it files station reports. discoverStationsInBounds puts a two-level cache in front
 * of the bounding-box read. The memory map memoryBoundsCache_ is checked first, then the disk box
 * named by kCacheBox, and only then is the backend asked. Any entry older than
 * kBoundsCacheMaxAgeMicros by now() is a miss and is removed. Every write also prunes the stale
 * entries of other keys on both levels. warmupCountryPack fills this cache around a position at
 * most once per kWarmupIntervalMicros per country, and keeps the time of the last warmup in the
 * same box.
 */
#include "shared/repositories/station_repository.h"

#include "core/service_providers.h"
#include "platform/boxes/box_helper.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/ordered_json.h"
#include "platform/supabase/supabase_client.h"
#include "shared/models/json_fields.h"
#include "shared/repositories/record_report.h"
#include "shared/repositories/reply_rows.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace korvanta {

using platform::boxes::Box;
using platform::boxes::BoxHelper;
using platform::boxes::BoxKey;
using platform::supabase::FilterCondition;
using platform::supabase::OrderedJsonObject;

namespace {

const QString& cacheBox() {
    // Built once on first use and shared by every later call.
    static const QString name = QString::fromLatin1(StationRepository::kCacheBox);
    return name;
}

// The edge of a bounds key: degrees times 100, rounded half away from zero.
QString keyEdge(double degrees) {
    // NaN or infinity would give no defined integer, so such bounds fail before any lookup or
    // request.
    if (!std::isfinite(degrees)) {
        throw FormatException(QStringLiteral("Bounds must be finite numbers"));
    }
    // Example: 55.751 gives 5575.1 and rounds to 5575, while -37.625 gives -3762.5 and rounds away
    // from zero to -3763. Bounds that differ by less than about 0.005 degrees therefore share one
    // key.
    return QString::number(static_cast<qint64>(std::round(degrees * 100.0)));
}

QList<FuelStation> stationsOfRows(const QJsonArray& rows) {
    return recordRows<FuelStation>(rows, QStringLiteral("A station row is not an object"));
}

// The stored entry as the disk level writes it; the rows keep FuelStation's key order.
QString envelopeText(const DateTime& savedAt, const QList<FuelStation>& stations) {
    // saved_at is written first, and rows after it in order. storedSaveTime depends on that order
    // to read the time from the start of the text without parsing the rows.
    QByteArray text = "{\"saved_at\":";
    text += platform::supabase::compactJson(savedAt.toIso8601());
    text += ",\"rows\":[";
    for (qsizetype i = 0; i < stations.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += stations[i].toJson().toJson();
    }
    text += "]}";
    return QString::fromUtf8(text);
}

// The save time of a stored entry without decoding its rows when it starts the way the disk
// level writes it; any other text is decoded whole. None when it has no readable time.
std::optional<DateTime> storedSaveTime(const QString& text) {
    static const QString prefix = QStringLiteral("{\"saved_at\":\"");
    if (text.startsWith(prefix)) {
        // The search starts after the prefix, so it finds the closing quote of the time. Without
        // one, indexOf gives -1 and the whole text is decoded instead.
        const qsizetype end = text.indexOf(QLatin1Char('"'), prefix.size());
        if (end > 0) {
            // A time that cannot be parsed is none. The caller then keeps the entry rather than
            // removing it.
            return DateTime::tryParse(text.mid(prefix.size(), end - prefix.size()));
        }
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonValue savedAt = document.object().value(QStringLiteral("saved_at"));
    return savedAt.isString() ? DateTime::tryParse(savedAt.toString()) : std::nullopt;
}

}  // namespace

StationRepository::StationRepository(BackendSession session) : BackendRepository(session) {}

StationRepository::~StationRepository() = default;

void StationRepository::clearMemoryCache() {
    memoryBoundsCache_.clear();
}

qsizetype StationRepository::memoryCacheSize() const {
    return memoryBoundsCache_.size();
}

DateTime StationRepository::now() const {
    // A clock set in clock_ replaces the system time in every freshness check and saved time.
    return clock_ ? clock_() : DateTime::now();
}

bool StationRepository::isFresh(const DateTime& savedAt) const {
    // The check is inclusive. A saved time later than now gives a negative age and counts as
    // fresh.
    return (now() - savedAt).count() <= kBoundsCacheMaxAgeMicros;
}

QString StationRepository::boundsCacheKey(StationBounds bounds, int limit) {
    // Every key holds the fixed "RU:ru:" part, each edge rounded by keyEdge, and the limit.
    // Example: bounds (55.75, 37.61, 55.80, 37.70) with limit 200 give the prefix, then
    // "RU:ru:5575:3761:5580:3770:200".
    return QString::fromLatin1(kBoundsKeyPrefix) + QStringLiteral("RU:ru:") + keyEdge(bounds.minLat) +
           QLatin1Char(':') + keyEdge(bounds.minLng) + QLatin1Char(':') + keyEdge(bounds.maxLat) +
           QLatin1Char(':') + keyEdge(bounds.maxLng) + QLatin1Char(':') + QString::number(limit);
}

// ---- reads -------------------------------------------------------------------------------

Task<QList<FuelStation>> StationRepository::getStationsInBounds(std::optional<QString> countryCode,
                                                                int limit, StationBounds bounds) {
    try {
        OrderedJsonObject params{{QStringLiteral("p_min_lat"), bounds.minLat},
                                 {QStringLiteral("p_min_lng"), bounds.minLng},
                                 {QStringLiteral("p_max_lat"), bounds.maxLat},
                                 {QStringLiteral("p_max_lng"), bounds.maxLng},
                                 {QStringLiteral("p_country_code"), jsonOrNull(countryCode)},
                                 {QStringLiteral("p_limit"), limit}};
        const QJsonValue reply =
            co_await session().client().rpc(QStringLiteral("bot_get_stations_in_bbox"), std::move(params));
        // The reply must be a list of objects. Otherwise a FormatException names
        // bot_get_stations_in_bbox or the bad row.
        co_return stationsOfRows(replyRows(reply, QStringLiteral("bot_get_stations_in_bbox")));
    } catch (...) {
        AppLogger::error(QStringLiteral("getStationsInBounds failed"), std::current_exception());
        throw;
    }
}

Task<QList<FuelStation>> StationRepository::discoverStationsInBounds(int limit, StationBounds bounds) {
    // Bad bounds throw from boundsCacheKey before any cache or backend access.
    QString key;
    try {
        key = boundsCacheKey(bounds, limit);
    } catch (...) {
        AppLogger::error(QStringLiteral("discoverStationsInBounds failed"), std::current_exception());
        throw;
    }

    // An entry with no rows counts as a miss, so an empty result is always asked for again.
    if (const auto cached = readFromMemory(key); cached && !cached->rows.isEmpty()) {
        co_return cached->rows;
    }
    if (const auto stored = readFromDisk(key); stored && !stored->rows.isEmpty()) {
        // A disk hit is copied into memory with its original saved time, so it expires on the same
        // schedule.
        memoryBoundsCache_.insert(key, *stored);
        co_return stored->rows;
    }

    QList<FuelStation> fetched;
    try {
        // Always asks for the "RU" stations, matching the fixed part of the key.
        fetched = co_await getStationsInBounds(QStringLiteral("RU"), limit, bounds);
    } catch (...) {
        AppLogger::error(QStringLiteral("discoverStationsInBounds fetch failed"),
                         std::current_exception());
        throw;
    }
    // An empty fetch is returned but never cached.
    if (!fetched.isEmpty()) {
        writeToCache(key, fetched);
    }
    co_return fetched;
}

std::optional<StationRepository::CacheEnvelope> StationRepository::readFromMemory(const QString& key) const {
    // memoryBoundsCache_ is changed from this const method, which can drop an expired entry on
    // read.
    auto& cache = memoryBoundsCache_;
    const auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        return std::nullopt;
    }
    if (!isFresh(found->savedAt)) {
        cache.remove(key);
        return std::nullopt;
    }
    return *found;
}

std::optional<StationRepository::CacheEnvelope> StationRepository::readFromDisk(const QString& key) const {
    try {
        // With no open cache box, the disk level is simply skipped.
        const std::shared_ptr<Box> box = BoxHelper::boxOrNull(cacheBox());
        if (!box) {
            return std::nullopt;
        }
        const std::optional<platform::boxes::BoxValue> stored = box->value(key);
        const std::optional<QString> text = stored ? stored->as<QString>() : std::nullopt;
        if (!text || text->isEmpty()) {
            return std::nullopt;
        }
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
        if (!document.isObject()) {
            return std::nullopt;
        }
        const QJsonObject object = document.object();
        const QJsonValue savedText = object.value(QStringLiteral("saved_at"));
        const std::optional<DateTime> savedAt =
            savedText.isString() ? DateTime::tryParse(savedText.toString()) : std::nullopt;
        const QJsonValue rows = object.value(QStringLiteral("rows"));
        // An entry without a readable time or a rows list is a miss, but it is left on disk.
        if (!savedAt || !rows.isArray()) {
            return std::nullopt;
        }
        if (!isFresh(*savedAt)) {
            // Only an expired entry is removed here.
            box->remove(key);
            return std::nullopt;
        }
        CacheEnvelope envelope{*savedAt, {}};
        // Rows that are not objects are skipped rather than failing the whole entry.
        for (const QJsonValue& row : rows.toArray()) {
            if (row.isObject()) {
                envelope.rows.append(FuelStation::fromJson(row.toObject()));
            }
        }
        return envelope;
    } catch (...) {
        // A damaged entry is only a miss: the stations are fetched again and overwrite it.
        return std::nullopt;
    }
}

void StationRepository::writeToCache(const QString& key, const QList<FuelStation>& stations) const {
    const DateTime savedAt = now();
    // memoryBoundsCache_ is pruned and filled from this const method too.
    auto& cache = memoryBoundsCache_;
    // Expired entries of other views go too, so the map cannot grow over a long drive.
    for (auto it = cache.begin(); it != cache.end();) {
        // The key being written is skipped, since it is replaced just below.
        if (it.key() != key && !isFresh(it->savedAt)) {
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
    cache.insert(key, CacheEnvelope{savedAt, stations});

    const std::shared_ptr<Box> box = BoxHelper::boxOrNull(cacheBox());
    if (!box) {
        return;
    }
    try {
        // The text is written in envelopeText's layout, which readFromDisk decodes whole and
        // storedSaveTime reads by its prefix.
        box->put(key, envelopeText(savedAt, stations));
    } catch (...) {
        // The stations stay cached in memory.
    }
    // The clean-up runs even when the put failed, and never touches the key just written.
    removeExpiredDiskEntries(key);
}

void StationRepository::removeExpiredDiskEntries(const QString& keptKey) const {
    try {
        const std::shared_ptr<Box> box = BoxHelper::boxOrNull(cacheBox());
        if (!box) {
            return;
        }
        const QString prefix = QString::fromLatin1(kBoundsKeyPrefix);
        QList<BoxKey> expired;
        for (const BoxKey& key : box->keys()) {
            // Only text keys with the bounds prefix are bounds entries. Warmup markers and other
            // keys in the same box are left alone.
            if (!key.isText() || !key.text().startsWith(prefix) || key.text() == keptKey) {
                continue;
            }
            const std::optional<platform::boxes::BoxValue> stored = box->value(key);
            const std::optional<QString> text = stored ? stored->as<QString>() : std::nullopt;
            if (!text) {
                continue;
            }
            const std::optional<DateTime> savedAt = storedSaveTime(*text);
            // Entries whose time cannot be read are kept. Only those known to be expired go.
            if (savedAt && !isFresh(*savedAt)) {
                expired.append(key);
            }
        }
        if (!expired.isEmpty()) {
            // The expired keys are collected first and removed in one call, not while box->keys()
            // is being walked.
            box->removeAll(expired);
        }
    } catch (...) {
        AppLogger::warning(QStringLiteral("Bounds cache clean-up failed"), std::current_exception());
    }
}

Task<QList<FuelStation>> StationRepository::getStationsByCountry(QString countryCode, int limit) {
    try {
        // The code is trimmed and uppercased, so " ru " is matched as "RU".
        const QString code = countryCode.trimmed().toUpper();
        QList<FuelStation> collected;
        // Each range asks for kCountryPageSize rows in name order, starting where the last page
        // ended.
        for (qint64 from = 0;; from += kCountryPageSize) {
            const QJsonArray rows = (co_await session().client()
                                         .from(QStringLiteral("stations"))
                                         .select()
                                         .eq(QStringLiteral("country_code"), code)
                                         .order(QStringLiteral("name"))
                                         .range(from, from + kCountryPageSize - 1)
                                         .execute())
                                        .rows();
            if (rows.isEmpty()) {
                break;
            }
            collected.append(stationsOfRows(rows));
            if (collected.size() >= limit) {
                // The list is cut to exactly limit. A limit of 0 or less returns an empty list
                // after the first non-empty page.
                co_return collected.mid(0, qMax(limit, 0));
            }
            // A short page is the last one, which saves the request that would come back empty.
            if (rows.size() < kCountryPageSize) {
                break;
            }
        }
        co_return collected;
    } catch (...) {
        AppLogger::error(QStringLiteral("getStationsByCountry failed"), std::current_exception());
        throw;
    }
}

Task<QJsonObject> StationRepository::loadCountryPack(QString countryCode) {
    try {
        // Only the code is passed. The country's English name and flag are sent as null.
        OrderedJsonObject params{{QStringLiteral("p_country_code"), countryCode},
                                 {QStringLiteral("p_country_name_en"), QJsonValue::Null},
                                 {QStringLiteral("p_country_flag"), QJsonValue::Null}};
        const QJsonValue reply =
            co_await session().client().rpc(QStringLiteral("bot_load_country_pack"), std::move(params));
        if (!reply.isObject()) {
            throw FormatException(QStringLiteral("The reply of bot_load_country_pack is not an object"));
        }
        co_return reply.toObject();
    } catch (...) {
        AppLogger::error(QStringLiteral("loadCountryPack failed"), std::current_exception());
        throw;
    }
}

Task<void> StationRepository::warmupCountryPack(QString countryCode, double latitude, double longitude) {
    const QString code = countryCode.trimmed().toUpper();
    // Without a code or an open cache box there is nowhere to keep the warmup, so nothing is
    // fetched.
    if (code.isEmpty() || !BoxHelper::boxOrNull(cacheBox())) {
        co_return;
    }
    const QString markerKey = QString::fromLatin1(kWarmupKeyPrefix) + code;
    // The marker holds the local ISO time of the last completed warmup for this country.
    const QString marker = BoxHelper::get<QString>(cacheBox(), markerKey, QString());
    if (!marker.isEmpty()) {
        // A marker that does not parse lets the warmup run again.
        if (const auto last = DateTime::tryParse(marker);
            last && (now() - *last).count() < kWarmupIntervalMicros) {
            co_return;
        }
    }

    const double absLat = std::abs(latitude);
    double k = 1.0;
    // At 1 degree or more of latitude, the longitude span is widened by 1 / cos(latitude). The
    // clamp at 0.25 caps that at four times. Below 1 degree, k stays 1.
    if (absLat >= 1.0) {
        k = std::clamp(std::cos(absLat * std::numbers::pi / 180.0), 0.25, 1.0);
    }
    // At about 111 km a degree, each side lies 100 km from the point. Example: at latitude 60, k
    // is 0.5, so dLat is about 0.90 and dLng is 100 / 55.5, about 1.80 degrees.
    const double dLat = 100.0 / 111.0;
    const double dLng = 100.0 / (111.0 * k);
    // This can be served from cache, and it writes the cache. A failure propagates before the
    // marker is written, so a failed warmup is tried again on the next call.
    co_await discoverStationsInBounds(
        kWarmupLimit, StationBounds{latitude - dLat, longitude - dLng, latitude + dLat, longitude + dLng});

    // The marker is written only after the stations were read.
    co_await BoxHelper::put(cacheBox(), markerKey, now().toLocal().toIso8601());
}

Task<QList<QJsonObject>> StationRepository::getNearbyStations(double latitude, double longitude) {
    try {
        // limit_count 1 asks for only the single nearest station within kNearbyRadiusKm.
        OrderedJsonObject params{{QStringLiteral("user_lat"), latitude},
                                 {QStringLiteral("user_lng"), longitude},
                                 {QStringLiteral("radius_km"), kNearbyRadiusKm},
                                 {QStringLiteral("limit_count"), 1}};
        co_return co_await rpcObjectRows(session(), QStringLiteral("get_nearby_stations"), std::move(params),
                                         QStringLiteral("A nearby station row is not an object"));
    } catch (...) {
        AppLogger::error(QStringLiteral("getNearbyStations failed"), std::current_exception());
        throw;
    }
}

QString StationRepository::searchPatternText(const QString& query) {
    QString text = query.trimmed();
    // Example: " a_b,c% " is trimmed to "a_b,c%", loses the "%" to become "a_b,c", gets a space
    // for the comma to become "a_b c", and ends as "a\_b c".
    text.remove(QLatin1Char('%'));
    // Commas separate the conditions of the or-filter built from this pattern, so each one becomes
    // a space.
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    // The server reads '*' as '%' even when escaped, so it cannot be searched for.
    text.remove(QLatin1Char('*'));
    // LIKE's own escape character and its one-character wildcard match only themselves.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return text;
}

QList<FilterCondition> StationRepository::searchConditions(const QString& query) {
    // Wrapped in "%" on both sides, the text matches anywhere in a column, case-insensitively
    // through ilike.
    const QString pattern = QLatin1Char('%') + searchPatternText(query) + QLatin1Char('%');
    QList<FilterCondition> conditions;
    // One condition per column, joined by orFilter, so a match in any of the four columns finds
    // the station.
    for (const char* column : {"name", "brand", "city", "address"}) {
        conditions.append(FilterCondition{QString::fromLatin1(column), QStringLiteral("ilike"), pattern});
    }
    return conditions;
}

Task<QList<FuelStation>> StationRepository::searchStations(QString query) {
    // Nothing left to look for once the characters that cannot be searched for are gone ("%",
    // "*", commas): such a text would otherwise match every station.
    if (searchPatternText(query).trimmed().isEmpty()) {
        co_return QList<FuelStation>();
    }
    try {
        // The results are sorted by name, then by city, and capped at kSearchLimit.
        const QJsonArray rows = (co_await session().client()
                                     .from(QStringLiteral("stations"))
                                     .select()
                                     .orFilter(searchConditions(query))
                                     .order(QStringLiteral("name"))
                                     .order(QStringLiteral("city"))
                                     .limit(kSearchLimit)
                                     .execute())
                                    .rows();
        co_return stationsOfRows(rows);
    } catch (...) {
        AppLogger::error(QStringLiteral("searchStations failed"), std::current_exception());
        throw;
    }
}

Task<void> StationRepository::reportStation(QString stationId, QString reason,
                                            std::optional<QString> details) {
    try {
        // The reporter id comes from the session inside sendRecordReport. A signed-out user fails
        // there, and the catch logs and rethrows it.
        co_await sendRecordReport(session(), QStringLiteral("bot_report_station"), QStringLiteral("p_station_id"),
                                  stationId, reason, details);
        AppLogger::info(QStringLiteral("Station reported: ") + stationId);
    } catch (...) {
        AppLogger::error(QStringLiteral("reportStation failed"), std::current_exception());
        throw;
    }
}

const Provider<std::shared_ptr<StationRepository>> stationRepositoryProvider([](Ref& ref) {
    // The session goes in as it is, as the post repository's does.
    return std::make_shared<StationRepository>(ref.watch(backendSessionProvider));
});

}  // namespace korvanta
