// StationDetailPanelState: the station panel's working copy of the selected station and its
// status confirmation (no widgets). A confirmation updates the copy's count, time and
// confidence from the reply; the map's own copy is not touched.
#pragma once

#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/models/fuel_station.h"

#include <QObject>
#include <QString>

namespace korvanta {

class StationDetailPanelState : public QObject {
    Q_OBJECT
public:
    StationDetailPanelState(ProviderContainer& container, FuelStation station, QObject* parent = nullptr);
    ~StationDetailPanelState() override;

    FuelStation station;
    bool confirming = false;

    // Another station (a different id) replaces the working copy; the same id keeps it.
    void setStation(const FuelStation& next);
    // Confirms the working copy's status; ignored while a confirmation runs.
    void confirmStatus();
    // The confirmation line, counted against `now` (local time).
    QString statusSourceText(const DateTime& now = DateTime::now()) const;

signals:
    void changed();
    void noticeRequested(const QString& text);

private:
    Task<void> runConfirm(QString stationId);

    ProviderContainer& container_;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta
