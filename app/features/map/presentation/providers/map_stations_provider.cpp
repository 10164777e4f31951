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

// What one run of the feed heard from the backend: nothing asked, at least one answer, or only
// failures. The run's outcome is the map's health once it has finished.
struct FeedRun {
    std::shared_ptr<MapLiveStatusMemory> memory;
    bool asked = false;
    bool answered = false;

    // Runs one backend read (a task not yet started), noting whether it answered; a failure is
    // swallowed (the repository logged it) and answers none.
    Task<std::optional<QList<FuelStation>>> read(Task<QList<FuelStation>> request) {
        asked = true;
        try {
            QList<FuelStation> rows = co_await std::move(request);
            answered = true;
            co_return rows;
        } catch (...) {
            co_return std::nullopt;
        }
    }
};

// Any answer of the backend ends the offline state (whichever read brought it); a run whose
// every read failed starts it and keeps the time statuses last came; a run that needed no
// backend read (no view, a view too wide, shipped stations over a wide view, a cached box)
// shows no backend statuses, so it has nothing to warn of either.
MapLiveStatusHealth healthAfter(const FeedRun& run, MapLiveStatusHealth health) {
    if (run.answered) return MapLiveStatusHealth{false, QDateTime::currentDateTimeUtc()};
    health.offline = run.asked;
    return health;
}

Task<QList<FuelStation>> withLiveStatus(std::shared_ptr<StationRepository> repository,
                                        QList<FuelStation> stations, std::optional<QString> country,
                                        MapViewportBounds view, FeedRun& run) {
    if (!repository) {
        co_return stations;
    }
    const std::optional<QList<FuelStation>> live = co_await run.read(
        repository->getStationsInBounds(country, kMapFeedLiveStatusLimit, view));
    if (!live) {
        // The statuses known before stand, and the map says it is offline.
        if (!run.memory) co_return stations;
        const QList<FuelStation> known = run.memory->rowsFor(stations);
        co_return overlayLiveStatus(std::move(stations), known);
    }
    if (run.memory) run.memory->remember(*live);
    co_return overlayLiveStatus(std::move(stations), *live);
}

struct FeedSources {
    std::shared_ptr<StationRepository> repository;
    std::shared_ptr<OfflineRegionService> offline;
    BundledStationsService* bundled = nullptr;
};

Task<QList<FuelStation>> pickStations(FeedSources sources, QString country, MapViewportBounds view, FeedRun& run) {
    const std::optional<QString> countryArg = country.isEmpty() ? std::nullopt : std::optional<QString>(country);
    const double latSpan = std::abs(view.maxLat - view.minLat);
    const double lngSpan = std::abs(view.maxLng - view.minLng);
    // Bounds that are not numbers show nothing rather than reaching the requests.
    if (!std::isfinite(latSpan) || !std::isfinite(lngSpan) || latSpan >= kMapFeedMaxSpanDegrees ||
        lngSpan >= kMapFeedMaxSpanDegrees) {
        co_return QList<FuelStation>();
    }
    const int limit = latSpan > kMapFeedWideLatitudeSpan ? kMapFeedWideRowLimit : kMapFeedRowLimit;
    const std::shared_ptr<StationRepository>& repository = sources.repository;

    // 1. The active offline pack, when the view overlaps its region.
    if (sources.offline) {
        const std::optional<OfflineRegionDefinition> region = sources.offline->activeDefinition();
        if (region && overlaps(view, *region)) {
            const QList<FuelStation> pack = sources.offline->getCachedStations(region->id);
            if (!pack.isEmpty()) {
                QList<FuelStation> inView = filterToViewport(pack, view);
                if (inView.size() > limit) {
                    inView.resize(limit);
                }
                if (!inView.isEmpty()) {
                    co_return co_await withLiveStatus(repository, std::move(inView), countryArg, view, run);
                }
            }
        }
    }

    // 2. The stations shipped with the app.
    if (BundledStationsService* bundled = sources.bundled) {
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
                co_return co_await withLiveStatus(repository, std::move(shipped), countryArg, view, run);
            }
            co_return shipped;
        }
    }

    if (!repository) {
        co_return QList<FuelStation>();
    }

    // 3. The stations of the bounds: cached, else fetched directly.
    if (latSpan < kMapFeedNearSpanDegrees && lngSpan < kMapFeedNearSpanDegrees) {
        std::optional<QList<FuelStation>> cached =
            co_await run.read(repository->discoverStationsInBounds(limit, view));
        if (cached && !cached->isEmpty()) {
            co_return std::move(*cached);
        }
        std::optional<QList<FuelStation>> fetched =
            co_await run.read(repository->getStationsInBounds(countryArg, limit, view));
        if (fetched && !fetched->isEmpty()) {
            co_return std::move(*fetched);
        }
    }

    // 4. The stations of the map country.
    if (!country.isEmpty()) {
        std::optional<QList<FuelStation>> national =
            co_await run.read(repository->getStationsByCountry(country, limit));
        if (national && !national->isEmpty()) {
            co_return std::move(*national);
        }
    }
    co_return QList<FuelStation>();
}

Task<QList<FuelStation>> loadMapStations(Ref ref) {
    // Every watch happens before the first suspension, so the dependencies are recorded.
    const QString country = ref.watch(selectedMapCountryProvider).trimmed().toUpper();
    const std::optional<MapViewportBounds> published = ref.watch(mapViewportBoundsProvider);
    ref.watch(offlineRegionsRevisionProvider);
    ref.watch(activeOfflineRegionIdProvider);

    FeedSources sources;
    FeedRun run;
    try {
        run.memory = ref.read(mapLiveStatusMemoryProvider);
        sources.repository = ref.read(stationRepositoryProvider);
        sources.offline = ref.read(offlineRegionServiceProvider);
        sources.bundled = ref.read(bundledStationsServiceProvider);
    } catch (...) {
        AppLogger::error(QStringLiteral("Map station sources are not available"), std::current_exception());
    }

    QList<FuelStation> stations;
    if (published) {
        stations = co_await pickStations(std::move(sources), country, *published, run);
    }
    // A run replaced by a newer one is cancelled before it gets here: only the newest says
    // how the backend is.
    ProviderContainer& container = ref.container();
    const MapLiveStatusHealth health = healthAfter(run, container.read(mapLiveStatusHealthProvider));
    if (health != container.read(mapLiveStatusHealthProvider)) container.set(mapLiveStatusHealthProvider, health);
    co_return stations;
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
