/*
 * Wires the offline region service into provider state: one service over the shipped stations, the
 * active pack id, its catalogue region and the list of downloaded packs. The region and the list
 * watch the active id and the revision counter but only read the service. After a box change, the
 * actions must therefore set the id and bump the revision, or screens keep stale values. Each
 * action awaits the service first, so a thrown failure skips every provider update.
 */
#include "features/offline_regions/presentation/providers/offline_region_providers.h"

#include "features/road/data/road_repository.h"
#include "shared/providers/bundled_stations_provider.h"

namespace korvanta {

const Provider<std::shared_ptr<OfflineRegionService>> offlineRegionServiceProvider([](Ref& ref) {
    return std::make_shared<OfflineRegionService>(ref.watch(bundledStationsServiceProvider));
});

const StateProvider<int> offlineRegionsRevisionProvider(0);

// Only the first computation reads the box; later values come solely from the actions' set calls.
const StateProvider<std::optional<QString>> activeOfflineRegionIdProvider([](Ref& ref) {
    return ref.read(offlineRegionServiceProvider)->activePackId();
});

const Provider<std::optional<OfflineRegionDefinition>> activeOfflineRegionProvider([](Ref& ref) {
    ref.watch(activeOfflineRegionIdProvider);
    return ref.read(offlineRegionServiceProvider)->activeDefinition();
});

const Provider<QList<OfflineRegionPackMeta>> offlineDownloadedRegionsProvider([](Ref& ref) {
    ref.watch(offlineRegionsRevisionProvider);
    ref.watch(activeOfflineRegionIdProvider);
    const std::shared_ptr<OfflineRegionService> service = ref.read(offlineRegionServiceProvider);
    QList<OfflineRegionPackMeta> packs;
    for (const QString& id : service->downloadedPackIds()) {
        // Ids whose region the catalogue no longer knows give no summary and are skipped, so the
        // list can be shorter than downloadedPackIds().
        if (std::optional<OfflineRegionPackMeta> meta = service->metaFor(id)) {
            packs.append(std::move(*meta));
        }
    }
    return packs;
});

namespace {

void bumpRevision(ProviderContainer* container) {
    container->update(offlineRegionsRevisionProvider, [](int revision) { return revision + 1; });
}

}  // namespace

Task<OfflineRegionPackMeta> downloadOfflineRegionPack(ProviderContainer* container, QString regionId) {
    const std::shared_ptr<OfflineRegionService> service = container->read(offlineRegionServiceProvider);
    const std::shared_ptr<RoadRepository> roads = container->read(roadRepositoryProvider);
    const OfflineRegionPackMeta meta = co_await service->downloadPack(regionId, roads);
    // downloadPack already stored this id as active in the box; the provider is set to match
    // without reading it back.
    container->set(activeOfflineRegionIdProvider, std::optional<QString>(regionId));
    bumpRevision(container);
    co_return meta;
}

Task<void> setActiveOfflineRegion(ProviderContainer* container, std::optional<QString> regionId) {
    const std::shared_ptr<OfflineRegionService> service = container->read(offlineRegionServiceProvider);
    co_await service->setActivePack(regionId);
    container->set(activeOfflineRegionIdProvider, regionId);
    bumpRevision(container);
}

Task<void> deleteOfflineRegionPack(ProviderContainer* container, QString regionId) {
    const std::shared_ptr<OfflineRegionService> service = container->read(offlineRegionServiceProvider);
    co_await service->deletePack(regionId);
    // Read back rather than cleared: deleting the active pack moves the stored id to the first
    // remaining pack, so deleting "a" from ["a", "b"] leaves "b" active.
    container->set(activeOfflineRegionIdProvider, service->activePackId());
    bumpRevision(container);
}

}  // namespace korvanta
