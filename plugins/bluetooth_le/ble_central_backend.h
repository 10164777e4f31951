// BleCentralBackend: what the Bluetooth LE plug-in needs of a central, so the channel can be
// served by the machine's Bluetooth stack (Qt Bluetooth over BlueZ) or by the simulated ELM327
// adapter. Every operation answers through its callback exactly once, on the main thread.
// UUIDs are texts in the full hyphenated lower-case form without braces.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvanta::plugins {

struct BleError {
    QString code;
    QString message;
};

struct BleCharacteristicInfo {
    QString uuid;
    bool read = false;
    bool write = false;
    bool writeWithoutResponse = false;
    bool notify = false;
    bool indicate = false;
};

struct BleServiceInfo {
    QString uuid;
    QList<BleCharacteristicInfo> characteristics;
};

// Error codes the backends use.
inline constexpr char kBleUnsupportedCode[] = "unsupported";
inline constexpr char kBleConnectFailedCode[] = "connect-failed";
inline constexpr char kBleTimeoutCode[] = "timeout";
inline constexpr char kBleNotConnectedCode[] = "not-connected";
inline constexpr char kBleUnknownCharacteristicCode[] = "unknown-characteristic";
inline constexpr char kBleWriteFailedCode[] = "write-failed";
inline constexpr char kBleDiscoveryFailedCode[] = "discovery-failed";

class BleCentralBackend : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<BleError>)>;
    using ServicesDone = std::function<void(std::optional<BleError>, QList<BleServiceInfo>)>;

    using QObject::QObject;
    ~BleCentralBackend() override = default;

    // True when the machine has a Bluetooth adapter that can act as an LE central.
    virtual bool isSupported() = 0;
    virtual bool isSimulated() const { return false; }
    // Starts looking for advertising devices; results come as scanResult until the time limit
    // or stopScan, then scanFinished.
    virtual void startScan(int timeoutMs) = 0;
    virtual void stopScan() = 0;
    virtual void connectDevice(const QString& deviceId, int timeoutMs, Done done) = 0;
    virtual void discoverServices(const QString& deviceId, ServicesDone done) = 0;
    virtual void setNotify(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
                           bool enable, Done done) = 0;
    virtual void write(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
                       const QByteArray& value, bool withoutResponse, Done done) = 0;
    virtual bool isConnected(const QString& deviceId) = 0;
    virtual void disconnectDevice(const QString& deviceId, Done done) = 0;

signals:
    // `name` is empty when the device advertises none.
    void scanResult(const QString& deviceId, const QString& name, int rssi);
    void scanFinished();
    void valueChanged(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
                      const QByteArray& value);
    void connectionChanged(const QString& deviceId, bool connected);
};

}  // namespace korvanta::plugins
