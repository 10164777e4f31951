// ObdConnectScreenState: the adapter search and connect page's fields and logic. Scan asks for
// Bluetooth and runs the adapter service's scan; Connect connects one adapter, takes its first
// reading and writes each of its trouble codes to the history, then reloads the hub's list of
// recent codes. Only one scan and one connect run at a time; their work dies with the state.
// After a connect the shown reading follows the service's live readings (the hub's values),
// so the two pages never disagree; the codes logged are those of the first reading.
#pragma once

// Qt headers before the coroutine library: moc 6.4 cannot parse <coroutine> first.
#include <QList>
#include <QObject>
#include <QString>

#include "features/obd/data/obd_ble_service.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <optional>

namespace korvanta {

class ObdConnectScreenState : public QObject {
    Q_OBJECT
public:
    explicit ObdConnectScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~ObdConnectScreenState() override;

    QList<ObdBleDevice> foundAdapters;
    std::optional<ObdLiveData> reading;
    bool scanning = false;
    bool connecting = false;
    std::optional<QString> connectedName;
    std::optional<QString> errorText;

    // Ignored while a scan runs.
    void scan();
    // Ignored while a connect runs.
    void connectTo(const ObdBleDevice& device);

    ProviderContainer& container() const { return container_; }

signals:
    void changed();
    // Only the reading's values changed (a live reading came).
    void readingChanged();

private:
    Task<void> runScan();
    Task<void> runConnect(ObdBleDevice device);

    void followLive(const ObdLiveData& data);

    ProviderContainer& container_;
    platform::state::StreamSubscription live_;
    TaskScope connectScope_;
    TaskScope scanScope_;  // the scopes last: pending work dies before the fields
};

}  // namespace korvanta
