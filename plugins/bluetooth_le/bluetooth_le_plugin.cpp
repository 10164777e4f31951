// Plug-in on the channel "korvanta/bluetooth_le".
#include "plugins/bluetooth_le/bluetooth_le_plugin.h"

#include "plugins/bluetooth_le/qt_ble_central.h"
#include "plugins/bluetooth_le/simulated_elm327.h"
#include "plugins/common/plugin_replies.h"

#include <QVariantList>

namespace korvanta::plugins {

namespace {

// Accepts the value only when it arrived as Int or LongLong and lies within low to high inclusive;
// a double such as 5.0, a text or a missing key gives nullopt. For example, a timeoutMs of 120001
// against a high of 120000 is refused, and the caller replies with bad arguments.
std::optional<int> intArgument(const QVariant& arguments, const QString& key, int low, int high) {
    const QVariant value = arguments.toMap().value(key);
    const int type = value.typeId();
    if (type != QMetaType::LongLong && type != QMetaType::Int) return std::nullopt;
    const qint64 number = value.toLongLong();
    if (number < low || number > high) return std::nullopt;
    return static_cast<int>(number);
}

// Only a real Bool passes; an integer 1 or the text "true" gives nullopt, so the caller replies
// with bad arguments rather than guessing.
std::optional<bool> boolArgument(const QVariant& arguments, const QString& key) {
    const QVariant value = arguments.toMap().value(key);
    if (value.typeId() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

// Turns a backend callback into the method reply: the backend's error code and message go out
// unchanged, and no error becomes a null success.
void answer(const runtime::MethodResult& result, const std::optional<BleError>& error) {
    if (error) {
        result.error(error->code, error->message);
    } else {
        result.success(QVariant());
    }
}

// Builds the discoverServices reply in the backend's order of services and characteristics. Each
// characteristic becomes a map with its uuid and a properties map of five booleans.
QVariantList servicesToList(const QList<BleServiceInfo>& services) {
    QVariantList list;
    for (const BleServiceInfo& service : services) {
        QVariantList characteristics;
        for (const BleCharacteristicInfo& c : service.characteristics) {
            characteristics.append(QVariantMap{
                {QStringLiteral("uuid"), c.uuid},
                {QStringLiteral("properties"),
                 QVariantMap{{QStringLiteral("read"), c.read},
                             {QStringLiteral("write"), c.write},
                             {QStringLiteral("writeWithoutResponse"), c.writeWithoutResponse},
                             {QStringLiteral("notify"), c.notify},
                             {QStringLiteral("indicate"), c.indicate}}}});
        }
        list.append(QVariantMap{{QStringLiteral("uuid"), service.uuid},
                                {QStringLiteral("characteristics"), characteristics}});
    }
    return list;
}

}  // namespace

// The variable must be exactly "1" after trimming; values such as "true" or "yes" select the Qt
// backend.
std::unique_ptr<BleCentralBackend> BluetoothLePlugin::backendFromEnvironment() {
    if (qEnvironmentVariable("KORVANTA_OBD_SIMULATE").trimmed() == QLatin1String("1")) {
        return std::make_unique<SimulatedElm327>(SimulatedElm327Options::fromEnvironment());
    }
    return std::make_unique<QtBleCentral>();
}

void BluetoothLePlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new BluetoothLePlugin(registrar->messenger(), backendFromEnvironment()));
}

BluetoothLePlugin::BluetoothLePlugin(runtime::BinaryMessenger* messenger, std::unique_ptr<BleCentralBackend> backend,
                                     QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(runtime::channels::kBluetoothLe), parent),
      backend_(std::move(backend)),
      events_(messenger, QString::fromLatin1(runtime::channels::kBluetoothLeEvents)) {
    // Every backend signal is forwarded as one map on the event stream. send drops the map while
    // no listener holds the sink, so scan results emitted before the stream is listened to are
    // lost.
    BleCentralBackend* b = backend_.get();
    connect(b, &BleCentralBackend::scanResult, this, [this](const QString& id, const QString& name, int rssi) {
        // An empty advertised name goes out as null rather than as an empty text.
        send({{QStringLiteral("type"), QStringLiteral("scanResult")},
              {QStringLiteral("deviceId"), id},
              {QStringLiteral("name"), name.isEmpty() ? QVariant() : QVariant(name)},
              {QStringLiteral("rssi"), rssi}});
    });
    connect(b, &BleCentralBackend::scanFinished, this,
            [this] { send({{QStringLiteral("type"), QStringLiteral("scanFinished")}}); });
    connect(b, &BleCentralBackend::valueChanged, this,
            [this](const QString& id, const QString& service, const QString& characteristic, const QByteArray& value) {
                send({{QStringLiteral("type"), QStringLiteral("value")},
                      {QStringLiteral("deviceId"), id},
                      {QStringLiteral("serviceUuid"), service},
                      {QStringLiteral("characteristicUuid"), characteristic},
                      {QStringLiteral("value"), value}});
            });
    connect(b, &BleCentralBackend::connectionChanged, this, [this](const QString& id, bool connected) {
        send({{QStringLiteral("type"), QStringLiteral("connection")},
              {QStringLiteral("deviceId"), id},
              {QStringLiteral("connected"), connected}});
    });
    // send reads sink_, and the stream handler is given sink_'s address here.
    events_.setStreamHandler(runtime::StreamHandler::keepingSink(&sink_));
}

// Members are destroyed in reverse order, so events_ and sink_ go before backend_. Cutting the
// backend's signals from this object keeps a signal emitted while the backend is torn down from
// reaching send on a half-destroyed plug-in.
BluetoothLePlugin::~BluetoothLePlugin() {
    closeEventStream(events_, sink_);
    // The backend's pending callbacks answer through results that stay valid on their own.
    backend_->disconnect(this);
}

void BluetoothLePlugin::send(const QVariantMap& event) {
    if (sink_) sink_->success(event);
}

// The checks run in a fixed order. isSupported and requestPermission answer even without an
// adapter. Unknown names get notImplemented before the adapter check, so they are never reported
// as "unsupported". Every other known method fails with "unsupported" when there is no adapter.
void BluetoothLePlugin::handleMethodCall(const runtime::MethodCall& call, const runtime::MethodResult& result) {
    const QString& method = call.method;
    const QVariant& args = call.arguments;
    if (method == QLatin1String("isSupported")) {
        result.success(backend_->isSupported());
        return;
    }
    if (method == QLatin1String("requestPermission")) {
        result.success(backend_->isSupported() ? QStringLiteral("granted") : QStringLiteral("unsupported"));
        return;
    }
    const bool known = method == QLatin1String("startScan") || method == QLatin1String("stopScan") ||
                       method == QLatin1String("connect") || method == QLatin1String("discoverServices") ||
                       method == QLatin1String("setNotify") || method == QLatin1String("write") ||
                       method == QLatin1String("isConnected") || method == QLatin1String("disconnect");
    if (!known) {
        result.notImplemented();
        return;
    }
    if (!backend_->isSupported()) {
        result.error(QString::fromLatin1(kBleUnsupportedCode),
                     QStringLiteral("This machine has no Bluetooth LE adapter"));
        return;
    }
    if (method == QLatin1String("stopScan")) {
        backend_->stopScan();
        result.success(QVariant());
        return;
    }
    if (method == QLatin1String("startScan")) {
        // The scan timeout accepts 0 and is passed to the backend unchanged, while connect needs
        // at least 1.
        const auto timeout = intArgument(args, QStringLiteral("timeoutMs"), 0, kMaxTimeoutMs);
        if (!timeout) return replyBadArguments(result, QStringLiteral("startScan needs \"timeoutMs\" (0 to 120000)"));
        backend_->startScan(*timeout);
        result.success(QVariant());
        return;
    }
    // stopScan and startScan need no device, so the deviceId check comes only after them. An empty
    // deviceId is refused like a missing one.
    const auto deviceId = stringArgument(args, QStringLiteral("deviceId"));
    if (!deviceId || deviceId->isEmpty()) {
        return replyBadArguments(result, QStringLiteral("%1 needs \"deviceId\"").arg(method));
    }
    if (method == QLatin1String("isConnected")) {
        result.success(backend_->isConnected(*deviceId));
    } else if (method == QLatin1String("connect")) {
        const auto timeout = intArgument(args, QStringLiteral("timeoutMs"), 1, kMaxTimeoutMs);
        if (!timeout) return replyBadArguments(result, QStringLiteral("connect needs \"timeoutMs\" (1 to 120000)"));
        // result is captured by value, so the reply can be sent after this method returns; the
        // backend calls done exactly once, and that call answers it.
        backend_->connectDevice(*deviceId, *timeout, [result](std::optional<BleError> error) { answer(result, error); });
    } else if (method == QLatin1String("disconnect")) {
        backend_->disconnectDevice(*deviceId, [result](std::optional<BleError> error) { answer(result, error); });
    } else if (method == QLatin1String("discoverServices")) {
        backend_->discoverServices(*deviceId, [result](std::optional<BleError> error, QList<BleServiceInfo> services) {
            if (error) {
                result.error(error->code, error->message);
            } else {
                result.success(servicesToList(services));
            }
        });
    } else {
        // Both UUIDs are lower-cased before they reach the backend, because the backend matches
        // services and keys its pending writes by lower-case text. Without this, an upper-case
        // UUID would not be found.
        const auto service = stringArgument(args, QStringLiteral("serviceUuid"));
        const auto characteristic = stringArgument(args, QStringLiteral("characteristicUuid"));
        if (!service || !characteristic) {
            return replyBadArguments(result, QStringLiteral("%1 needs \"serviceUuid\" and \"characteristicUuid\"").arg(method));
        }
        if (method == QLatin1String("setNotify")) {
            const auto enable = boolArgument(args, QStringLiteral("enable"));
            if (!enable) return replyBadArguments(result, QStringLiteral("setNotify needs \"enable\""));
            backend_->setNotify(*deviceId, service->toLower(), characteristic->toLower(), *enable,
                                [result](std::optional<BleError> error) { answer(result, error); });
        } else {
            const QVariant value = args.toMap().value(QStringLiteral("value"));
            const auto withoutResponse = boolArgument(args, QStringLiteral("withoutResponse"));
            // value must arrive as bytes; a list of integers or a text is refused. Its length may
            // be 0 to 512, so 513 bytes are refused. withoutResponse must be a real bool.
            if (value.typeId() != QMetaType::QByteArray || value.toByteArray().size() > kMaxWriteBytes || !withoutResponse) {
                return replyBadArguments(result, QStringLiteral("write needs \"value\" (bytes, at most 512) and \"withoutResponse\""));
            }
            backend_->write(*deviceId, service->toLower(), characteristic->toLower(), value.toByteArray(), *withoutResponse,
                            [result](std::optional<BleError> error) { answer(result, error); });
        }
    }
}

}  // namespace korvanta::plugins
