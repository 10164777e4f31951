// OfflineRegionDownloads: the offline region downloads of the run. A download is started here and
// runs in this object's scope, so it goes on and stores its pack when the page that started it
// closes; pages only watch: which regions are downloading, and how each download ended.
#pragma once

#include "features/offline_regions/data/offline_region_service.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace korvanta {

class OfflineRegionDownloads : public QObject {
    Q_OBJECT
public:
    explicit OfflineRegionDownloads(ProviderContainer& container);
    ~OfflineRegionDownloads() override;

    // Starts downloading the region's pack (downloadOfflineRegionPack); a region already
    // downloading is not started twice.
    void start(const QString& regionId);
    bool isRunning(const QString& regionId) const { return running_.contains(regionId); }
    // The regions downloading now, oldest first.
    QStringList running() const { return running_; }

signals:
    void started(const QString& regionId);
    void succeeded(const QString& regionId, const korvanta::OfflineRegionPackMeta& meta);
    void failed(const QString& regionId, const QString& errorText);

private:
    Task<void> run(QString regionId);

    ProviderContainer& container_;
    QStringList running_;
    TaskScope scope_;  // last: destroyed first
};

// The downloads of the run, over the container that holds it.
extern const Provider<std::shared_ptr<OfflineRegionDownloads>> offlineRegionDownloadsProvider;

}  // namespace korvanta
