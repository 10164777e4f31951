// QtBleCentral: the Bluetooth LE central of this machine over Qt Bluetooth (BlueZ on Linux).
// Devices are addressed by the text of their Bluetooth address; one connection per device.
// Service discovery also reads every service's characteristics, so the list it answers is
// complete. A link that drops is reported through connectionChanged.
#pragma once

#include "plugins/bluetooth_le/ble_central_backend.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace korvanta::plugins {

class QtBleCentral : public BleCentralBackend {
    Q_OBJECT
public:
    explicit QtBleCentral(QObject* parent = nullptr);
    ~QtBleCentral() override;

    bool isSupported() override;
    void startScan(int timeoutMs) override;
    void stopScan() override;
    void connectDevice(const QString& deviceId, int timeoutMs, Done done) override;
    void discoverServices(const QString& deviceId, ServicesDone done) override;
    void setNotify(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
                   bool enable, Done done) override;
    void write(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
               const QByteArray& value, bool withoutResponse, Done done) override;
    bool isConnected(const QString& deviceId) override;
    void disconnectDevice(const QString& deviceId, Done done) override;

private:
    struct Link {
        QPointer<QLowEnergyController> controller;
        QList<QPointer<QLowEnergyService>> services;
        Done pendingConnect;
        Done pendingDisconnect;
        ServicesDone pendingDiscovery;
        QTimer* connectTimer = nullptr;
        // Writes with response waiting for their confirmation, per characteristic, in order.
        QHash<QString, QList<Done>> pendingWrites;
        QHash<QString, QList<Done>> pendingDescriptorWrites;
    };

    QBluetoothDeviceDiscoveryAgent* agent();
    Link* link(const QString& deviceId);
    QLowEnergyService* service(Link* link, const QString& serviceUuid);
    void finishConnect(const QString& deviceId, std::optional<BleError> error);
    void checkDiscoveryDone(const QString& deviceId);
    void dropLink(const QString& deviceId);
    void reportDevice(const QBluetoothDeviceInfo& info);

    QPointer<QBluetoothDeviceDiscoveryAgent> agent_;
    QHash<QString, QBluetoothDeviceInfo> seen_;
    QHash<QString, std::shared_ptr<Link>> links_;
};

}  // namespace korvanta::plugins
