/*
 * Answers the road feature's nearby look-ups by calling two backend stored procedures and the
 * Overpass service, then joining their lists. Backend rows are read through recordRows, and
 * backend failures are logged and rethrown. The merge template drops OpenStreetMap near-duplicates
 * of backend items, which are considered first. It then attaches each item's distance from the
 * query point and sorts nearest first. The providers at the end build the Overpass client from
 * configuration and hand it to the repository.
 */
#include "features/road/data/road_repository.h"

#include "core/public_config.h"
#include "core/service_providers.h"
#include "features/road/domain/road_place.h"
#include "platform/async/when_all.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/ordered_json.h"
#include "platform/supabase/supabase_client.h"
#include "platform/tilemap/geo_distance.h"
#include "shared/repositories/reply_rows.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

namespace korvanta {

using platform::supabase::OrderedJsonObject;

namespace {

// Only trimming and case are ignored. For example, " Exist " and "exist" match, but "Exist Store"
// does not.
QString mergeName(const QString& name) {
    return name.trimmed().toLower();
}

// Items without a distance count as 0; a distance that is not a number (a query point that is
// not one) sorts last rather than breaking the sort.
double sortDistance(const std::optional<double>& meters) {
    const double value = meters.value_or(0.0);
    return std::isnan(value) ? std::numeric_limits<double>::infinity() : value;
}

// The nested loop compares each item with every item kept so far, so the work grows with the
// square of the combined size.
template <class T>
QList<T> mergeByNameAndDistance(const QList<T>& first, const QList<T>& second, double latitude,
                                double longitude, double thresholdMeters) {
    QList<T> kept;
    kept.reserve(first.size() + second.size());
    QStringList keptNames;
    // The first item seen wins. A later item is dropped only when both its name matches and it is
    // closer than the threshold to a kept item.
    const auto consider = [&](const T& item) {
        const QString name = mergeName(item.name);
        for (qsizetype i = 0; i < kept.size(); ++i) {
            // The comparison is strict. With the 100 m store threshold, a same-named store 99.9 m
            // away is dropped, while one exactly 100 m away is kept.
            if (keptNames[i] == name &&
                RoadRepository::distanceMeters(kept[i].latitude, kept[i].longitude, item.latitude,
                                               item.longitude) < thresholdMeters) {
                return;
            }
        }
        kept.append(item);
        keptNames.append(name);
    };
    // Scanning `first` before `second` is what lets backend copies win. Duplicates inside `first`
    // itself are also collapsed.
    for (const T& item : first) consider(item);
    for (const T& item : second) consider(item);

    QList<T> result;
    result.reserve(kept.size());
    for (const T& item : kept) {
        // Every kept item gets its distance from the query point here. This replaces any distance
        // the backend row carried, so sortDistance's zero default never applies to merged output.
        result.append(withDistance(
            item, RoadRepository::distanceMeters(latitude, longitude, item.latitude, item.longitude)));
    }
    // The stable sort keeps the backend-then-OpenStreetMap order among items at equal distance.
    std::stable_sort(result.begin(), result.end(), [](const T& a, const T& b) {
        return sortDistance(a.distanceMeters) < sortDistance(b.distanceMeters);
    });
    return result;
}

// The failure for a procedure's row that is not an object.
QString notObject(const QString& procedure) {
    // This is the message that recordRows uses when a procedure row is not an object.
    return QStringLiteral("A row of %1 is not an object").arg(procedure);
}

}  // namespace

RoadRepository::RoadRepository(BackendSession session, std::shared_ptr<RoadOsmService> osm)
    : BackendRepository(session), osm_(std::move(osm)) {
    // A null service would only fail later, at the first dereference in a look-up, so it is
    // refused at construction.
    if (!osm_) {
        throw StateError(QStringLiteral("The road repository needs an OpenStreetMap service"));
    }
}

RoadRepository::~RoadRepository() = default;

double RoadRepository::distanceMeters(double fromLat, double fromLng, double toLat, double toLng) {
    return platform::tilemap::haversineMeters({fromLat, fromLng}, {toLat, toLng});
}

bool RoadRepository::isTowName(const QString& name) {
    // The name is lower-cased before matching, so "TOW" and "Tow" both match. "tow" also matches
    // inside longer words.
    const QString lower = name.toLower();
    return lower.contains(QStringLiteral("эвак")) || lower.contains(QStringLiteral("evac")) ||
           lower.contains(QStringLiteral("tow"));
}

QList<PartsStore> RoadRepository::mergePartsStores(const QList<PartsStore>& first,
                                                   const QList<PartsStore>& second, double latitude,
                                                   double longitude) {
    return mergeByNameAndDistance(first, second, latitude, longitude, kPartsStoreMergeMeters);
}

QList<RoadsidePoi> RoadRepository::mergePoi(const QList<RoadsidePoi>& first,
                                            const QList<RoadsidePoi>& second, double latitude,
                                            double longitude) {
    return mergeByNameAndDistance(first, second, latitude, longitude, kPoiMergeMeters);
}

Task<QList<PartsStore>> RoadRepository::fetchDbPartsStores(double latitude, double longitude,
                                                           double radiusKm, bool sameDayOnly) {
    const QString procedure = QStringLiteral("rpc_nearby_parts_stores");
    try {
        OrderedJsonObject params{{QStringLiteral("p_lat"), latitude},
                                 {QStringLiteral("p_lng"), longitude},
                                 {QStringLiteral("p_radius_km"), radiusKm},
                                 {QStringLiteral("p_same_day_only"), sameDayOnly}};
        // recordRows turns each row into a record. A non-object row fails with notObject's
        // message.
        const QJsonValue reply = co_await session().client().rpc(procedure, std::move(params));
        co_return recordRows<PartsStore>(replyRows(reply, procedure), notObject(procedure));
    } catch (...) {
        AppLogger::error(QStringLiteral("Nearby parts stores failed"), std::current_exception());
        throw;
    }
}

// The parameters are taken by value so the coroutine frame holds its own copies across the
// co_await.
Task<QList<RoadsidePoi>> RoadRepository::fetchDbPoi(QStringList types, double latitude,
                                                    double longitude, double radiusKm,
                                                    std::optional<QString> highwayId) {
    const QString procedure = QStringLiteral("rpc_nearby_roadside_poi");
    try {
        OrderedJsonObject params{{QStringLiteral("p_lat"), latitude},
                                 {QStringLiteral("p_lng"), longitude},
                                 {QStringLiteral("p_radius_km"), radiusKm}};
        // An empty kind list sends no "p_types" key, which leaves the procedure to its own
        // default.
        if (!types.isEmpty()) {
            params.insert(QStringLiteral("p_types"), QJsonArray::fromStringList(types));
        }
        if (highwayId && !highwayId->isEmpty()) {
            params.insert(QStringLiteral("p_highway"), *highwayId);
        }
        const QJsonValue reply = co_await session().client().rpc(procedure, std::move(params));
        co_return recordRows<RoadsidePoi>(replyRows(reply, procedure), notObject(procedure));
    } catch (...) {
        AppLogger::error(QStringLiteral("Nearby roadside places failed"), std::current_exception());
        throw;
    }
}

Task<QList<PartsStore>> RoadRepository::nearbyPartsStores(double latitude, double longitude,
                                                          double radiusKm, bool sameDayOnly) {
    // The backend is awaited first. If it throws, the Overpass request is never started.
    const QList<PartsStore> fromBackend =
        co_await fetchDbPartsStores(latitude, longitude, radiusKm, sameDayOnly);
    const QList<PartsStore> fromOsm = co_await osm_->fetchPartsStores(latitude, longitude, radiusKm);
    QList<PartsStore> merged = mergePartsStores(fromBackend, fromOsm, latitude, longitude);
    // Filtering after the merge also removes OpenStreetMap stores that lack same-day delivery. The
    // backend copy of a duplicate has already replaced its OpenStreetMap twin.
    if (sameDayOnly) {
        merged.removeIf([](const PartsStore& store) { return !store.deliverySameDay; });
    }
    co_return merged;
}

Task<QList<RoadsidePoi>> RoadRepository::nearbyPoi(double latitude, double longitude, double radiusKm,
                                                   QStringList types, bool includeOsm,
                                                   std::optional<QString> highwayId) {
    QList<RoadsidePoi> fromBackend =
        co_await fetchDbPoi(types, latitude, longitude, radiusKm, std::move(highwayId));
    // This path returns the rows unsorted and without recomputed distances.
    if (!includeOsm) {
        co_return fromBackend;
    }
    NearbyPoiOptions options;
    options.types = types;
    const QList<RoadsidePoi> fromOsm =
        co_await osm_->fetchNearby(latitude, longitude, radiusKm, std::move(options));
    co_return mergePoi(fromBackend, fromOsm, latitude, longitude);
}

Task<QList<RoadsidePoi>> RoadRepository::nearbyTowServices(double latitude, double longitude,
                                                           double radiusKm) {
    NearbyPoiOptions towOnly;
    towOnly.towOnly = true;
    std::vector<Task<QList<RoadsidePoi>>> lookups;
    // Order matters, because answers[0] is read as the backend list and answers[1] as the Overpass
    // list.
    lookups.push_back(fetchDbPoi({QStringLiteral("repair")}, latitude, longitude, radiusKm, std::nullopt));
    lookups.push_back(osm_->fetchNearby(latitude, longitude, radiusKm, std::move(towOnly)));
    // Both run at once. A backend failure ends the wait at once and destroys the Overpass
    // look-up still in flight (its reply is aborted), so nothing calls back later.
    std::vector<QList<RoadsidePoi>> answers = co_await whenAll(std::move(lookups));
    const QList<RoadsidePoi>& repairs = answers[0];
    const QList<RoadsidePoi>& fromOsm = answers[1];

    QList<RoadsidePoi> towNamed;
    for (const RoadsidePoi& place : repairs) {
        if (isTowName(place.name)) {
            towNamed.append(place);
        }
    }
    // Only tow-named repair places are merged with the OpenStreetMap tow services.
    QList<RoadsidePoi> result = mergePoi(towNamed, fromOsm, latitude, longitude);
    if (result.isEmpty()) {
        // The fallback merges with an empty list only to collapse duplicate names, attach
        // distances and sort.
        result = mergePoi(repairs, {}, latitude, longitude);
    }
    co_return result;
}

const Provider<std::shared_ptr<RoadOsmService>> roadOsmServiceProvider([](Ref& ref) {
    // OVERPASS_URL in the configuration asset; the public service when it is absent or not an
    // http(s) address.
    QUrl endpoint(publicConfigValue(QStringLiteral("OVERPASS_URL"), QString()));
    if (!endpoint.isValid() || endpoint.host().isEmpty() ||
        (endpoint.scheme() != QLatin1String("https") && endpoint.scheme() != QLatin1String("http"))) {
        endpoint = RoadOsmService::defaultEndpoint();
    }
    return std::make_shared<RoadOsmService>(ref.watch(networkManagerProvider), std::move(endpoint));
});

const Provider<std::shared_ptr<RoadRepository>> roadRepositoryProvider([](Ref& ref) {
    // The repository watches both providers, so a new Overpass client or session yields a new
    // repository.
    return std::make_shared<RoadRepository>(ref.watch(backendSessionProvider), ref.watch(roadOsmServiceProvider));
});

}  // namespace korvanta
