// The offline region packs as the screens reach them: the service, the active pack, the list of
// downloaded packs, and the three actions (download, activate, delete) that change the packs and
// then move the providers along (the active id, and a revision counter that makes every watcher
// of the packs recompute).
#pragma once

#include "features/offline_regions/data/offline_region_service.h"
#include "platform/async/task.h"
#include "platform/state/state.h"
#include "shared/data/offline_region_catalog.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvanta {

// The service of the run, over bundledStationsServiceProvider's shipped stations.
extern const Provider<std::shared_ptr<OfflineRegionService>> offlineRegionServiceProvider;
// Starts at 0; every action adds 1.
extern const StateProvider<int> offlineRegionsRevisionProvider;
// The stored "active_id" when first read; afterwards set by the actions.
extern const StateProvider<std::optional<QString>> activeOfflineRegionIdProvider;
// The catalogue region of the active pack, read again from the box whenever the id changes.
extern const Provider<std::optional<OfflineRegionDefinition>> activeOfflineRegionProvider;
// The summaries of the downloaded packs the catalogue knows, in download order; recomputed on
// every revision and active-id change.
extern const Provider<QList<OfflineRegionPackMeta>> offlineDownloadedRegionsProvider;

// Downloads the pack with the road repository of roadRepositoryProvider, makes it the active id
// and bumps the revision. A failed download changes no provider and reaches the caller.
Task<OfflineRegionPackMeta> downloadOfflineRegionPack(ProviderContainer* container, QString regionId);
// Stores the active pack, sets the active id to it and bumps the revision.
Task<void> setActiveOfflineRegion(ProviderContainer* container, std::optional<QString> regionId);
// Deletes the pack, sets the active id to the stored one (which moved on when the deleted pack
// was active) and bumps the revision.
Task<void> deleteOfflineRegionPack(ProviderContainer* container, QString regionId);

}  // namespace korvanta
