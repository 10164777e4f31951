/*
 * Tracks which regions are downloading and runs each download as a coroutine in this object's
 * TaskScope. Each accepted start() emits started, then exactly one of succeeded or failed.
 * offlineRegionDownloadsProvider makes one object per provider container.
 */
#include "features/offline_regions/data/offline_region_downloads.h"

#include "features/offline_regions/presentation/providers/offline_region_providers.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"

namespace korvanta {

OfflineRegionDownloads::OfflineRegionDownloads(ProviderContainer& container) : container_(container) {}

OfflineRegionDownloads::~OfflineRegionDownloads() = default;

void OfflineRegionDownloads::start(const QString& regionId) {
    // The id is added before the launch, so repeated starts for the same region are ignored until
    // run() removes it.
    if (running_.contains(regionId)) return;
    running_.append(regionId);
    emit started(regionId);
    scope_.launch(run(regionId));
}

Task<void> OfflineRegionDownloads::run(QString regionId) {
    std::optional<OfflineRegionPackMeta> meta;
    QString error;
    try {
        meta = co_await downloadOfflineRegionPack(&container_, regionId);
    } catch (...) {
        AppLogger::warning(QStringLiteral("Offline region download failed"), std::current_exception());
        error = errorText(std::current_exception());
    }
    // The id is removed before the signal, so a slot that calls isRunning or running() already
    // sees the download as finished.
    running_.removeOne(regionId);
    if (meta) {
        emit succeeded(regionId, *meta);
    } else {
        emit failed(regionId, error);
    }
}

const Provider<std::shared_ptr<OfflineRegionDownloads>> offlineRegionDownloadsProvider(
    [](Ref& ref) { return std::make_shared<OfflineRegionDownloads>(ref.container()); });

}  // namespace korvanta
