/*
 * Backs the offline maps page: it keeps the search text, filters the region catalogue by it,
 * follows one download id for the spinner, and turns download, use and delete into calls on the
 * shared OfflineRegionDownloads and the offline region functions. The constructor takes the last
 * running download, if any, and listens for every download's success or failure, turning each into
 * a notice plus downloadFinished. Use and delete run as coroutines in actionScope_, so they end
 * with this object; their results go out as noticeRequested and navigateRequested.
 */
#include "features/settings/presentation/state/offline_maps_screen_state.h"

#include "platform/core/exception.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "shared/navigation/app_routes.h"
#include "features/offline_regions/presentation/providers/offline_region_providers.h"
#include "features/offline_regions/data/offline_region_downloads.h"

namespace korvanta {

OfflineMapsScreenState::OfflineMapsScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {
    // The spinner starts on the last entry of running(), so reopening the page mid-download still
    // shows it.
    const std::shared_ptr<OfflineRegionDownloads> downloads = container_.read(offlineRegionDownloadsProvider);
    if (!downloads->running().isEmpty()) downloadingId = downloads->running().back();
    // The connections end with this state: a download that ends after the page closed shows no
    // notice, and its pack is stored all the same.
    connect(downloads.get(), &OfflineRegionDownloads::succeeded, this,
            [this](const QString& regionId, const OfflineRegionPackMeta& meta) {
                // The notice fills its name, stations and parts placeholders from the finished
                // pack's metadata.
                emit noticeRequested(platform::i18n::tr(QStringLiteral("settings.offline_maps_download_done"),
                                                        {{QStringLiteral("name"), meta.name},
                                                         {QStringLiteral("stations"), QString::number(meta.stationsCount)},
                                                         {QStringLiteral("parts"), QString::number(meta.partsCount)}}));
                downloadFinished(regionId);
            });
    connect(downloads.get(), &OfflineRegionDownloads::failed, this, [this](const QString& regionId, const QString& error) {
        // The failure notice is the translated common error, then ": " and the raw error text.
        emit noticeRequested(platform::i18n::tr(QStringLiteral("common.error")) + QStringLiteral(": ") + error);
        downloadFinished(regionId);
    });
}

OfflineMapsScreenState::~OfflineMapsScreenState() = default;

void OfflineMapsScreenState::setQuery(const QString& text) {
    query = text;
    emit changed();
}

QList<OfflineRegionDefinition> OfflineMapsScreenState::visibleRegions() const {
    // Trimmed and lowercased: "  Mos " becomes "mos". An empty query returns the whole catalogue
    // unfiltered.
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return kOfflineRegionCatalog();
    QList<OfflineRegionDefinition> out;
    for (const OfflineRegionDefinition& region : kOfflineRegionCatalog()) {
        // Both sides are lowercased, so the match ignores case and may hit either the name or the
        // region field. Each region is appended at most once, in catalogue order.
        if (region.name.toLower().contains(q) || region.region.toLower().contains(q)) out.append(region);
    }
    return out;
}

void OfflineMapsScreenState::download(const QString& regionId) {
    // The id is set before start(), so a failure signalled before start() returns still finds it
    // in downloadFinished. Starting B while A runs moves the spinner to B.
    downloadingId = regionId;
    emit changed();
    container_.read(offlineRegionDownloadsProvider)->start(regionId);
}

void OfflineMapsScreenState::downloadFinished(const QString& regionId) {
    // Only this download's spinner: a newer download keeps its own.
    if (downloadingId == regionId) {
        // Example: A started, then B. When A finishes, downloadingId is still B, so it stays set.
        downloadingId.reset();
    }
    // changed() fires for any finished download, not only the watched one, so the page redraws its
    // pack list.
    emit changed();
}

void OfflineMapsScreenState::useRegion(const QString& regionId, bool openMap) {
    actionScope_.launch(runUse(regionId, openMap));
}

Task<void> OfflineMapsScreenState::runUse(QString regionId, bool openMap) {
    try {
        // On failure the notice carries the error text and the move to the map is skipped, even
        // when openMap is true.
        co_await setActiveOfflineRegion(&container_, regionId);
    } catch (...) {
        emit noticeRequested(platform::i18n::tr(QStringLiteral("common.error")) + QStringLiteral(": ") +
                             errorText(std::current_exception()));
        co_return;
    }
    if (openMap) emit navigateRequested(AppRoutes::map);
}

void OfflineMapsScreenState::requestDelete(const QString& regionId, const QString& cityName) {
    emit deleteConfirmationRequested(regionId, cityName);
}

void OfflineMapsScreenState::confirmDelete(const QString& regionId, bool confirmed) {
    // A declined confirmation does nothing and emits nothing.
    if (!confirmed) return;
    actionScope_.launch(runDelete(regionId));
}

Task<void> OfflineMapsScreenState::runDelete(QString regionId) {
    try {
        co_await deleteOfflineRegionPack(&container_, regionId);
    } catch (...) {
        // A failed delete is only logged: unlike a failed use, no notice reaches the page.
        AppLogger::warning(QStringLiteral("Offline region delete failed"), std::current_exception());
        co_return;
    }
    emit noticeRequested(platform::i18n::tr(QStringLiteral("settings.offline_maps_deleted")));
}

}  // namespace korvanta
