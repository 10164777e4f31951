/*
 * Client for the Bluetooth LE plug-in. Request-reply methods go over the method channel. Scan
 * results, characteristic values and connection changes arrive on an event stream opened by
 * listen(), and onEvent() turns them into signals. Argument maps are built by free helpers outside
 * the coroutines, and each coroutine awaits a single call, so whatever the channel throws reaches
 * the caller. UUIDs from the host are lower-cased in value events and in discovered services, so
 * callers comparing them should use lower case.
 */
#include "core/channels/bluetooth_le_central.h"

#include <QVariantMap>

namespace korvanta {

namespace {

// Every per-device call names the device by deviceId alone.
QVariantMap deviceArguments(const QString& deviceId) {
    return {{QStringLiteral("deviceId"), deviceId}};
}

// Built outside the coroutines: GCC 12 cannot compile QStringLiteral in a braced list there.
QVariantMap scanArguments(int timeoutMs) {
    return {{QStringLiteral("timeoutMs"), timeoutMs}};
}

QVariantMap connectArguments(const QString& deviceId, int timeoutMs) {
    return {{QStringLiteral("deviceId"), deviceId}, {QStringLiteral("timeoutMs"), timeoutMs}};
}

QVariantMap characteristicArguments(const QString& deviceId, const QString& serviceUuid,
                                    const QString& characteristicUuid) {
    return {{QStringLiteral("deviceId"), deviceId},
            {QStringLiteral("serviceUuid"), serviceUuid},
            {QStringLiteral("characteristicUuid"), characteristicUuid}};
}

QVariantMap notifyArguments(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
                            bool enable) {
    // The notify and write arguments share the characteristic address and add their own fields to
    // it.
    QVariantMap arguments = characteristicArguments(deviceId, serviceUuid, characteristicUuid);
    arguments.insert(QStringLiteral("enable"), enable);
    return arguments;
}

QVariantMap writeArguments(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
                           const QByteArray& value, bool withoutResponse) {
    QVariantMap arguments = characteristicArguments(deviceId, serviceUuid, characteristicUuid);
    arguments.insert(QStringLiteral("value"), value);
    arguments.insert(QStringLiteral("withoutResponse"), withoutResponse);
    return arguments;
}

}  // namespace

BluetoothLeCentral::BluetoothLeCentral(runtime::BinaryMessenger* messenger, QObject* parent)
    : QObject(parent), channel_(kChannelName, messenger) {}

BluetoothLeCentral::~BluetoothLeCentral() = default;

void BluetoothLeCentral::listen() {
    // A live stream is kept. A finished one is deleted and replaced, so calling listen() after the
    // host ends the stream opens it again.
    if (events_ && !events_->isDone()) return;
    delete events_.data();
    events_ = new PlatformEventStream(channel_.messenger(), QString::fromLatin1(kEventsChannelName), {}, this);
    events_->setQueueEnabled(false);
    QObject::connect(events_, &PlatformEventStream::eventReceived, this, &BluetoothLeCentral::onEvent);
}

void BluetoothLeCentral::onEvent(const QVariant& event) {
    // Events that are not maps are dropped, and unknown types match no branch and emit nothing.
    if (event.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap map = event.toMap();
    const QString type = map.value(QStringLiteral("type")).toString();
    const QString deviceId = map.value(QStringLiteral("deviceId")).toString();
    if (type == QLatin1String("scanResult")) {
        // A scan result without a device id is skipped. A missing or non-string name is sent as an
        // empty QString, and a missing rssi as 0.
        if (deviceId.isEmpty()) return;
        const QVariant name = map.value(QStringLiteral("name"));
        emit scanResult(deviceId, name.typeId() == QMetaType::QString ? name.toString() : QString(),
                        map.value(QStringLiteral("rssi")).toInt());
    } else if (type == QLatin1String("scanFinished")) {
        emit scanFinished();
    } else if (type == QLatin1String("value")) {
        const QVariant value = map.value(QStringLiteral("value"));
        // Values must arrive as bytes; anything else is dropped rather than converted.
        if (value.typeId() != QMetaType::QByteArray) return;
        emit valueChanged(deviceId, map.value(QStringLiteral("serviceUuid")).toString().toLower(),
                          map.value(QStringLiteral("characteristicUuid")).toString().toLower(), value.toByteArray());
    } else if (type == QLatin1String("connection")) {
        // A missing connected field reads as false and is reported as disconnected.
        emit connectionChanged(deviceId, map.value(QStringLiteral("connected")).toBool());
    }
}

Task<bool> BluetoothLeCentral::isSupported() {
    return channel_.callForBool(QStringLiteral("isSupported"));
}

Task<QString> BluetoothLeCentral::requestPermission() {
    const QVariant reply = co_await channel_.call(QStringLiteral("requestPermission"));
    co_return PlatformCaller::stringReply(reply, QStringLiteral("requestPermission"));
}

Task<void> BluetoothLeCentral::startScan(int timeoutMs) {
    // The reply is discarded; only a failure of the call reaches the caller.
    co_await channel_.call(QStringLiteral("startScan"), scanArguments(timeoutMs));
}

Task<void> BluetoothLeCentral::stopScan() {
    co_await channel_.call(QStringLiteral("stopScan"));
}

Task<void> BluetoothLeCentral::connectDevice(QString deviceId, int timeoutMs) {
    co_await channel_.call(QStringLiteral("connect"), connectArguments(deviceId, timeoutMs));
}

Task<QList<BleService>> BluetoothLeCentral::discoverServices(QString deviceId) {
    const QVariant reply = co_await channel_.call(QStringLiteral("discoverServices"), deviceArguments(deviceId));
    co_return servicesFromReply(reply);
}

// Parsing is strict: a non-list reply, a non-map service or characteristic, or a non-list
// characteristics field goes to throwBadReply with "discoverServices" as context. Example:
// [{"uuid": "ABCD", "characteristics": [{"uuid": "2A37", "properties": {"notify": true}}]}] gives
// service "abcd" with one characteristic "2a37" whose notify flag alone is true.
QList<BleService> BluetoothLeCentral::servicesFromReply(const QVariant& reply) {
    const QString what = QStringLiteral("discoverServices");
    if (reply.typeId() != QMetaType::QVariantList) PlatformCaller::throwBadReply(what);
    QList<BleService> services;
    for (const QVariant& item : reply.toList()) {
        if (item.typeId() != QMetaType::QVariantMap) PlatformCaller::throwBadReply(what);
        const QVariantMap map = item.toMap();
        BleService service;
        service.uuid = PlatformCaller::stringReply(map.value(QStringLiteral("uuid")), what).toLower();
        const QVariant characteristics = map.value(QStringLiteral("characteristics"));
        if (characteristics.typeId() != QMetaType::QVariantList) PlatformCaller::throwBadReply(what);
        for (const QVariant& entry : characteristics.toList()) {
            if (entry.typeId() != QMetaType::QVariantMap) PlatformCaller::throwBadReply(what);
            const QVariantMap c = entry.toMap();
            // Properties are not type-checked: a missing or non-map value gives an empty map, and
            // every flag then reads false.
            const QVariantMap p = c.value(QStringLiteral("properties")).toMap();
            const auto flag = [&p](const char* key) { return p.value(QLatin1String(key)).toBool(); };
            const QString uuid = PlatformCaller::stringReply(c.value(QStringLiteral("uuid")), what).toLower();
            // The flags follow the uuid in the order read, write, writeWithoutResponse, notify,
            // indicate.
            service.characteristics.append({uuid, flag("read"), flag("write"), flag("writeWithoutResponse"),
                                            flag("notify"), flag("indicate")});
        }
        services.append(service);
    }
    return services;
}

Task<void> BluetoothLeCentral::setNotify(QString deviceId, QString serviceUuid, QString characteristicUuid,
                                         bool enable) {
    co_await channel_.call(QStringLiteral("setNotify"),
                           notifyArguments(deviceId, serviceUuid, characteristicUuid, enable));
}

Task<void> BluetoothLeCentral::write(QString deviceId, QString serviceUuid, QString characteristicUuid,
                                     QByteArray value, bool withoutResponse) {
    // withoutResponse is forwarded to the host as given, and the reply is discarded.
    co_await channel_.call(QStringLiteral("write"),
                           writeArguments(deviceId, serviceUuid, characteristicUuid, value, withoutResponse));
}

Task<bool> BluetoothLeCentral::isConnected(QString deviceId) {
    return channel_.callForBool(QStringLiteral("isConnected"), deviceArguments(deviceId));
}

Task<void> BluetoothLeCentral::disconnectDevice(QString deviceId) {
    // The task completes when the host replies; connection changes come separately as
    // connectionChanged from listen()'s stream.
    co_await channel_.call(QStringLiteral("disconnect"), deviceArguments(deviceId));
}

}  // namespace korvanta
