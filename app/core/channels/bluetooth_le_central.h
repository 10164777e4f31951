// BluetoothLeCentral: the application's client of the Bluetooth LE plug-in (methods on
// "korvanta/bluetooth_le", scan results, notified values and link changes on
// "korvanta/bluetooth_le/events"). The events are listened to from the first listen() until
// the client goes; a stream that ended (the plug-in went away) is listened to again on the next
// listen().
#pragma once

// Qt headers before the coroutine library: moc 6.4 cannot parse <coroutine> first.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/channels/platform_client.h"
#include "core/channels/platform_event_stream.h"
#include "platform/async/task.h"

namespace korvanta {

struct BleCharacteristic {
    QString uuid;  // full lower-case text
    bool read = false;
    bool write = false;
    bool writeWithoutResponse = false;
    bool notify = false;
    bool indicate = false;
    bool operator==(const BleCharacteristic&) const = default;
};

struct BleService {
    QString uuid;
    QList<BleCharacteristic> characteristics;
    bool operator==(const BleService&) const = default;
};

class BluetoothLeCentral : public QObject {
    Q_OBJECT
public:
    static constexpr const auto& kChannelName = runtime::channels::kBluetoothLe;
    static constexpr const auto& kEventsChannelName = runtime::channels::kBluetoothLeEvents;
    // requestPermission's answer when the program may use Bluetooth.
    static constexpr char kGranted[] = "granted";

    // A null messenger means the runtime's messenger.
    explicit BluetoothLeCentral(runtime::BinaryMessenger* messenger = nullptr, QObject* parent = nullptr);
    ~BluetoothLeCentral() override;

    // Starts listening to the plug-in's events, unless already listening.
    void listen();

    // Each fails with PlatformException (the plug-in's error code, "unimplemented" without a
    // plug-in, "bad-reply" for an answer of the wrong shape). The client must be alive when a
    // task starts.
    Task<bool> isSupported();
    // "granted", or the reason it is not.
    Task<QString> requestPermission();
    Task<void> startScan(int timeoutMs);
    Task<void> stopScan();
    Task<void> connectDevice(QString deviceId, int timeoutMs);
    Task<QList<BleService>> discoverServices(QString deviceId);
    Task<void> setNotify(QString deviceId, QString serviceUuid, QString characteristicUuid, bool enable);
    Task<void> write(QString deviceId, QString serviceUuid, QString characteristicUuid, QByteArray value,
                     bool withoutResponse);
    Task<bool> isConnected(QString deviceId);
    Task<void> disconnectDevice(QString deviceId);

    // Reads the list discoverServices answers; throws PlatformException("bad-reply").
    static QList<BleService> servicesFromReply(const QVariant& reply);

signals:
    // `name` is empty when the device advertises none.
    void scanResult(const QString& deviceId, const QString& name, int rssi);
    void scanFinished();
    void valueChanged(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
                      const QByteArray& value);
    void connectionChanged(const QString& deviceId, bool connected);

private:
    void onEvent(const QVariant& event);

    PlatformCaller channel_;
    QPointer<PlatformEventStream> events_;
};

}  // namespace korvanta
