#include "features/map/presentation/providers/map_stations_provider.h"

#include "platform/log/app_logger.h"
#include "shared/providers/app_settings_providers.h"
#include "shared/providers/bundled_stations_provider.h"
#include "features/offline_regions/presentation/providers/offline_region_providers.h"
#include "shared/repositories/station_repository.h"

#include <QHash>

#include <cmath>
#include <exception>
#include <memory>

namespace korvanta {

namespace {

bool overlaps(const MapViewportBounds& view, const OfflineRegionDefinition& region) {
    return view.maxLat >= region.minLat && view.minLat <= region.maxLat &&
           view.maxLng >= region.minLng && view.minLng <= region.maxLng;
}

// Where the feed keeps what it learnt of the backend's statuses.
struct LiveStatusSink {
    ProviderContainer* container = nullptr;
    std::shared_ptr<MapLiveStatusMemory> memory;
};

Task<QList<FuelStation>> withLiveStatus(std::shared_ptr<StationRepository> repository,
                                        QList<FuelStation> stations, std::optional<QString> country,
                                        MapViewportBounds view, LiveStatusSink sink) {
    if (!repository) {
        co_return stations;
    }
    QList<FuelStation> live;
    bool failed = false;
    try {
        live = co_await repository->getStationsInBounds(country, kMapFeedLiveStatusLimit, view);
    } catch (...) {
        failed = true;  // the repository logged the failure
    }
    if (failed) {
        // The statuses known before stand, and the map says it is offline.
        if (sink.container) {
            MapLiveStatusHealth health = sink.container->read(mapLiveStatusHealthProvider);
            health.offline = true;
            sink.container->set(mapLiveStatusHealthProvider, health);
        }
        if (!sink.memory) co_return stations;
        const QList<FuelStation> known = sink.memory->rowsFor(stations);
        co_return overlayLiveStatus(std::move(stations), known);
    }
    if (sink.memory) sink.memory->remember(live);
    if (sink.container) {
        sink.container->set(mapLiveStatusHealthProvider, MapLiveStatusHealth{false, QDateTime::currentDateTimeUtc()});
    }
    co_return overlayLiveStatus(std::move(stations), live);
}

Task<QList<FuelStation>> loadMapStations(Ref ref) {
    // Every watch happens before the first suspension, so the dependencies are recorded.
    const QString country = ref.watch(selectedMapCountryProvider).trimmed().toUpper();
    const std::optional<MapViewportBounds> published = ref.watch(mapViewportBoundsProvider);
    ref.watch(offlineRegionsRevisionProvider);
    ref.watch(activeOfflineRegionIdProvider);

    std::shared_ptr<StationRepository> repository;
    std::shared_ptr<OfflineRegionService> offline;
    BundledStationsService* bundled = nullptr;
    LiveStatusSink sink{&ref.container(), nullptr};
    try {
        sink.memory = ref.read(mapLiveStatusMemoryProvider);
        repository = ref.read(stationRepositoryProvider);
        offline = ref.read(offlineRegionServiceProvider);
        bundled = ref.read(bundledStationsServiceProvider);
    } catch (...) {
        AppLogger::error(QStringLiteral("Map station sources are not available"), std::current_exception());
    }

    const std::optional<QString> countryArg = country.isEmpty() ? std::nullopt : std::optional<QString>(country);
    if (!published) {
        co_return QList<FuelStation>();
    }
    const MapViewportBounds view = *published;
    const double latSpan = std::abs(view.maxLat - view.minLat);
    const double lngSpan = std::abs(view.maxLng - view.minLng);
    // Bounds that are not numbers show nothing rather than reaching the requests.
    if (!std::isfinite(latSpan) || !std::isfinite(lngSpan) || latSpan >= kMapFeedMaxSpanDegrees ||
        lngSpan >= kMapFeedMaxSpanDegrees) {
        co_return QList<FuelStation>();
    }
    const int limit = latSpan > kMapFeedWideLatitudeSpan ? kMapFeedWideRowLimit : kMapFeedRowLimit;

    // 1. The active offline pack, when the view overlaps its region.
    if (offline) {
        const std::optional<OfflineRegionDefinition> region = offline->activeDefinition();
        if (region && overlaps(view, *region)) {
            const QList<FuelStation> pack = offline->getCachedStations(region->id);
            if (!pack.isEmpty()) {
                QList<FuelStation> inView = filterToViewport(pack, view);
                if (inView.size() > limit) {
                    inView.resize(limit);
                }
                if (!inView.isEmpty()) {
                    co_return co_await withLiveStatus(repository, std::move(inView), countryArg, view, sink);
                }
            }
        }
    }

    // 2. The stations shipped with the app.
    if (bundled) {
        if (!bundled->isLoaded()) {
            co_await bundled->load();
        }
        QList<FuelStation> shipped;
        if (bundled->isLoaded()) {
            const auto found = bundled->findInBounds(view.minLat, view.minLng, view.maxLat, view.maxLng, limit);
            shipped.reserve(qsizetype(found.size()));
            for (const BundledStation* station : found) {
                shipped.append(bundledToFuelStation(*station));
            }
        }
        if (!shipped.isEmpty()) {
            if (latSpan < kMapFeedNearSpanDegrees) {
                co_return co_await withLiveStatus(repository, std::move(shipped), countryArg, view, sink);
            }
            co_return shipped;
        }
    }

    if (!repository) {
        co_return QList<FuelStation>();
    }

    // 3. The stations of the bounds: cached, else fetched directly.
    if (latSpan < kMapFeedNearSpanDegrees && lngSpan < kMapFeedNearSpanDegrees) {
        try {
            QList<FuelStation> cached = co_await repository->discoverStationsInBounds(limit, view);
            if (!cached.isEmpty()) {
                co_return cached;
            }
        } catch (...) {
        }
        try {
            QList<FuelStation> fetched =
                co_await repository->getStationsInBounds(countryArg, limit, view);
            if (!fetched.isEmpty()) {
                co_return fetched;
            }
        } catch (...) {
        }
    }

    // 4. The stations of the map country.
    if (!country.isEmpty()) {
        try {
            QList<FuelStation> national = co_await repository->getStationsByCountry(country, limit);
            if (!national.isEmpty()) {
                co_return national;
            }
        } catch (...) {
        }
    }
    co_return QList<FuelStation>();
}

}  // namespace

const StateProvider<std::optional<MapViewportBounds>> mapViewportBoundsProvider(
    std::optional<MapViewportBounds>{});

const FutureProvider<QList<FuelStation>> mapStationsProvider(&loadMapStations);

const Provider<std::shared_ptr<MapLiveStatusMemory>> mapLiveStatusMemoryProvider(
    [](Ref&) { return std::make_shared<MapLiveStatusMemory>(); });

const StateProvider<MapLiveStatusHealth> mapLiveStatusHealthProvider(MapLiveStatusHealth{});

void MapLiveStatusMemory::remember(const QList<FuelStation>& liveRows) {
    if (rows_.size() + liveRows.size() > kMaxStations) rows_.clear();
    for (const FuelStation& row : liveRows) rows_.insert(row.id, row);
}

QList<FuelStation> MapLiveStatusMemory::rowsFor(const QList<FuelStation>& stations) const {
    QList<FuelStation> rows;
    for (const FuelStation& station : stations) {
        if (const auto it = rows_.constFind(station.id); it != rows_.cend()) rows.append(*it);
    }
    return rows;
}

FuelStation bundledToFuelStation(const BundledStation& shipped) {
    FuelStation station(shipped.id, shipped.name, shipped.latitude, shipped.longitude,
                        DateTime::local(2026, 1, 1));
    if (!shipped.brand.isEmpty()) {
        station.brand = shipped.brand;
    }
    if (!shipped.countryCode.isEmpty()) {
        station.countryCode = shipped.countryCode;
    }
    return station;
}

QList<FuelStation> filterToViewport(const QList<FuelStation>& stations, const MapViewportBounds& view) {
    QList<FuelStation> inside;
    for (const FuelStation& station : stations) {
        if (view.minLat <= station.latitude && station.latitude <= view.maxLat &&
            view.minLng <= station.longitude && station.longitude <= view.maxLng) {
            inside.append(station);
        }
    }
    return inside;
}

QList<FuelStation> overlayLiveStatus(QList<FuelStation> stations, const QList<FuelStation>& liveRows) {
    if (liveRows.isEmpty()) {
        return stations;
    }
    QHash<QString, qsizetype> latest;
    for (qsizetype i = 0; i < liveRows.size(); ++i) {
        latest.insert(liveRows[i].id, i);
    }
    for (FuelStation& station : stations) {
        const auto found = latest.constFind(station.id);
        if (found == latest.constEnd()) {
            continue;
        }
        const FuelStation& live = liveRows[*found];
        FuelStation::Changes changes;
        changes.confirmationCount = live.confirmationCount;
        changes.isVerified = live.isVerified;
        changes.availableFuelTypes = live.availableFuelTypes;
        changes.sourceMeta = live.sourceMeta;
        changes.lastConfirmedAt = live.lastConfirmedAt;
        changes.statusConfidence = live.statusConfidence;
        changes.latestStatus = live.latestStatus;
        changes.latestWaitMinutes = live.latestWaitMinutes;
        changes.address = live.address;
        changes.city = live.city;
        station = station.copyWith(changes);
    }
    return stations;
}

}  // namespace korvanta
