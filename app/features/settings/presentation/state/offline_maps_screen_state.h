// OfflineMapsScreenState: the offline maps page's search text, the download it watches, and its
// three actions (download, use, delete after confirmation), without widgets. Downloads run in the
// run's OfflineRegionDownloads, so closing the page drops only its notice, never the pack. Notices
// and the move to the map go out as signals; the page renders on changed().
#pragma once

#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/data/offline_region_catalog.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace korvanta {

class OfflineMapsScreenState : public QObject {
    Q_OBJECT
public:
    explicit OfflineMapsScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~OfflineMapsScreenState() override;

    QString query;
    // The newest download this page started (or found running when it opened) that has not
    // finished.
    std::optional<QString> downloadingId;

    void setQuery(const QString& text);
    // The catalogue rows the search shows, in catalogue order.
    QList<OfflineRegionDefinition> visibleRegions() const;

    void download(const QString& regionId);
    // Makes a downloaded region active and, when that worked, asks to go to the map.
    void useRegion(const QString& regionId, bool openMap);
    // Asks for confirmation (deleteConfirmationRequested); confirmDelete(true) then deletes.
    void requestDelete(const QString& regionId, const QString& cityName);
    void confirmDelete(const QString& regionId, bool confirmed);

signals:
    void changed();
    void noticeRequested(const QString& text);
    void navigateRequested(const QString& location);
    void deleteConfirmationRequested(const QString& regionId, const QString& cityName);

private:
    void downloadFinished(const QString& regionId);
    Task<void> runUse(QString regionId, bool openMap);
    Task<void> runDelete(QString regionId);

    ProviderContainer& container_;
    TaskScope actionScope_;  // last: destroyed first
};

}  // namespace korvanta
