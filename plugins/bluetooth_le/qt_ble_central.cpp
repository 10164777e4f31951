// The machine's Bluetooth LE central over Qt Bluetooth.
#include "plugins/bluetooth_le/qt_ble_central.h"

#include <QBluetoothAddress>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyDescriptor>

namespace korvanta::plugins {

namespace {

// Gives the form the backend contract requires: hyphenated, without braces, lower case. It is used
// for every UUID sent out and for matching services by text.
QString uuidText(const QBluetoothUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

BleError notConnected() {
    return {QString::fromLatin1(kBleNotConnectedCode), QStringLiteral("The device is not connected")};
}

// The callback is deferred to a later pass of the event loop with a zero timer tied to context.
// Errors found at once therefore still answer after the call returns, like real asynchronous
// answers. If context is destroyed first, the callback does not run.
void answerLater(QObject* context, BleCentralBackend::Done done, std::optional<BleError> error) {
    QTimer::singleShot(0, context, [done = std::move(done), error] { done(error); });
}

}  // namespace

QtBleCentral::QtBleCentral(QObject* parent) : BleCentralBackend(parent) {}

// Controllers are children of this object and are deleted only by the QObject destructor, after
// this body. Their signals are cut first so that no lambda capturing this runs during teardown.
QtBleCentral::~QtBleCentral() {
    for (const auto& link : std::as_const(links_)) {
        if (link->controller) link->controller->disconnect(this);
    }
}

// Needs at least one local adapter and Qt reporting the low-energy discovery method.
bool QtBleCentral::isSupported() {
    const QList<QBluetoothHostInfo> adapters = QBluetoothLocalDevice::allDevices();
    if (adapters.isEmpty()) return false;
    return (QBluetoothDeviceDiscoveryAgent::supportedDiscoveryMethods() &
            QBluetoothDeviceDiscoveryAgent::LowEnergyMethod) != 0;
}

// The agent is created on the first scan and parented to this object. A finished scan, a cancelled
// scan and an error all lead to scanFinished, so listeners see the scan end in each of these
// cases.
QBluetoothDeviceDiscoveryAgent* QtBleCentral::agent() {
    if (!agent_) {
        agent_ = new QBluetoothDeviceDiscoveryAgent(this);
        connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &QtBleCentral::reportDevice);
        // Updates report the device again, so one id can appear many times, for example with a new
        // rssi.
        connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { reportDevice(info); });
        connect(agent_, &QBluetoothDeviceDiscoveryAgent::finished, this, &QtBleCentral::scanFinished);
        connect(agent_, &QBluetoothDeviceDiscoveryAgent::canceled, this, &QtBleCentral::scanFinished);
        connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                [this](QBluetoothDeviceDiscoveryAgent::Error) { emit scanFinished(); });
    }
    return agent_;
}

// Devices without the LE configuration are skipped. The id is the address text, or the device UUID
// when the address is null. seen_ keeps the latest info so connectDevice can reuse it.
void QtBleCentral::reportDevice(const QBluetoothDeviceInfo& info) {
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
    const QString id = info.address().isNull() ? info.deviceUuid().toString(QUuid::WithoutBraces)
                                               : info.address().toString();
    seen_.insert(id, info);
    emit scanResult(id, info.name(), info.rssi());
}

// A running scan is stopped first so the new timeout applies. A negative timeout is clamped to 0.
void QtBleCentral::startScan(int timeoutMs) {
    QBluetoothDeviceDiscoveryAgent* a = agent();
    if (a->isActive()) a->stop();
    a->setLowEnergyDiscoveryTimeout(std::max(0, timeoutMs));
    a->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtBleCentral::stopScan() {
    if (agent_ && agent_->isActive()) agent_->stop();
}

// The pointer points into links_ and is valid only until the link is dropped. For that reason the
// handlers look the link up again by id rather than holding the pointer.
QtBleCentral::Link* QtBleCentral::link(const QString& deviceId) {
    const auto it = links_.find(deviceId);
    return it == links_.end() ? nullptr : it->get();
}

// A second connect while one is pending is refused without touching the first. Otherwise any older
// link for the id is dropped, which fails its waiting callbacks. A device not seen in a scan must
// be named by a Bluetooth address text; a text that parses to a null address fails with "Unknown
// device".
void QtBleCentral::connectDevice(const QString& deviceId, int timeoutMs, Done done) {
    if (Link* existing = link(deviceId); existing && existing->pendingConnect) {
        answerLater(this, std::move(done),
                    BleError{QString::fromLatin1(kBleConnectFailedCode), QStringLiteral("A connection is being made")});
        return;
    }
    dropLink(deviceId);
    QLowEnergyController* controller = nullptr;
    if (seen_.contains(deviceId)) {
        controller = QLowEnergyController::createCentral(seen_.value(deviceId), this);
    } else {
        const QBluetoothAddress address(deviceId);
        if (address.isNull()) {
            answerLater(this, std::move(done),
                        BleError{QString::fromLatin1(kBleConnectFailedCode), QStringLiteral("Unknown device")});
            return;
        }
        controller = QLowEnergyController::createCentral(QBluetoothDeviceInfo(address, QString(), 0), this);
    }
    // The link is held by a shared pointer so that a handler can keep it alive while dropLink
    // erases it from links_.
    auto entry = std::make_shared<Link>();
    entry->controller = controller;
    entry->pendingConnect = std::move(done);
    // The timer is parented to the controller, so it is deleted together with the controller.
    entry->connectTimer = new QTimer(controller);
    entry->connectTimer->setSingleShot(true);
    links_.insert(deviceId, entry);

    connect(entry->connectTimer, &QTimer::timeout, this, [this, deviceId] {
        finishConnect(deviceId, BleError{QString::fromLatin1(kBleTimeoutCode), QStringLiteral("The device did not answer in time")});
    });
    // The connect reply is given before connectionChanged is emitted.
    connect(controller, &QLowEnergyController::connected, this, [this, deviceId] {
        finishConnect(deviceId, std::nullopt);
        emit connectionChanged(deviceId, true);
    });
    // An error fails whichever request is waiting, checked in this order: a pending connect first,
    // otherwise a pending discovery. The message is read before finishConnect, because
    // finishConnect may drop the link.
    connect(controller, &QLowEnergyController::errorOccurred, this, [this, deviceId](QLowEnergyController::Error) {
        Link* l = link(deviceId);
        if (l == nullptr) return;
        const QString message = l->controller ? l->controller->errorString() : QString();
        if (l->pendingConnect) {
            finishConnect(deviceId, BleError{QString::fromLatin1(kBleConnectFailedCode), message});
        } else if (l->pendingDiscovery) {
            auto done = std::exchange(l->pendingDiscovery, {});
            done(BleError{QString::fromLatin1(kBleDiscoveryFailedCode), message}, {});
        }
    });
    // The link is copied into keep, so the pending disconnect can still be answered, with success,
    // after finishConnect may have dropped the link. dropLink then fails any waiting writes before
    // the event goes out.
    connect(controller, &QLowEnergyController::disconnected, this, [this, deviceId] {
        const auto it = links_.find(deviceId);
        if (it == links_.end()) return;
        const std::shared_ptr<Link> keep = *it;  // finishConnect may forget the link
        if (keep->pendingConnect) finishConnect(deviceId, BleError{QString::fromLatin1(kBleConnectFailedCode),
                                                                   QStringLiteral("The device closed the link")});
        if (auto done = std::exchange(keep->pendingDisconnect, {})) done(std::nullopt);
        dropLink(deviceId);
        emit connectionChanged(deviceId, false);
    });
    // Creates a service object, owned by the controller, for each discovered service and starts
    // its detail discovery. Every state change and every error of a service rechecks completion.
    // The final check here covers a device with no services.
    connect(controller, &QLowEnergyController::discoveryFinished, this, [this, deviceId] {
        Link* l = link(deviceId);
        if (l == nullptr || !l->controller) return;
        for (const QBluetoothUuid& uuid : l->controller->services()) {
            QLowEnergyService* s = l->controller->createServiceObject(uuid, l->controller);
            if (s == nullptr) continue;
            l->services.append(s);
            const QString serviceText = uuidText(uuid);
            connect(s, &QLowEnergyService::stateChanged, this,
                    [this, deviceId](QLowEnergyService::ServiceState) { checkDiscoveryDone(deviceId); });
            connect(s, &QLowEnergyService::errorOccurred, this, [this, deviceId, serviceText](QLowEnergyService::ServiceError e) {
                Link* current = link(deviceId);
                if (current == nullptr) return;
                // A failed write fails the oldest waiting write of any characteristic of the service.
                if (e == QLowEnergyService::CharacteristicWriteError || e == QLowEnergyService::DescriptorWriteError) {
                    // Characteristic writes are keyed "service/characteristic" and descriptor
                    // writes by the service alone, so a prefix test on the service text finds the
                    // queue in both tables.
                    auto& table = e == QLowEnergyService::CharacteristicWriteError ? current->pendingWrites
                                                                                   : current->pendingDescriptorWrites;
                    for (auto it = table.begin(); it != table.end(); ++it) {
                        if (it.key().startsWith(serviceText) && !it->isEmpty()) {
                            it->takeFirst()(BleError{QString::fromLatin1(kBleWriteFailedCode), QStringLiteral("The write was refused")});
                            break;
                        }
                    }
                }
                // An error can also end a service's detail discovery, so completion is rechecked.
                checkDiscoveryDone(deviceId);
            });
            connect(s, &QLowEnergyService::characteristicChanged, this,
                    [this, deviceId, serviceText](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                        emit valueChanged(deviceId, serviceText, uuidText(c.uuid()), value);
                    });
            connect(s, &QLowEnergyService::characteristicWritten, this,
                    [this, deviceId, serviceText](const QLowEnergyCharacteristic& c, const QByteArray&) {
                        Link* current = link(deviceId);
                        if (current == nullptr) return;
                        // Each confirmation answers the oldest waiting write on that
                        // characteristic, first in, first out. The key must equal the one write
                        // builds, which holds because the plug-in lower-cases the UUIDs.
                        auto& queue = current->pendingWrites[serviceText + QLatin1Char('/') + uuidText(c.uuid())];
                        if (!queue.isEmpty()) queue.takeFirst()(std::nullopt);
                    });
            connect(s, &QLowEnergyService::descriptorWritten, this,
                    [this, deviceId, serviceText](const QLowEnergyDescriptor& d, const QByteArray&) {
                        Link* current = link(deviceId);
                        if (current == nullptr) return;
                        // Descriptor writes are confirmed per service, in the order they were made.
                        (void)d;
                        auto& queue = current->pendingDescriptorWrites[serviceText];
                        if (!queue.isEmpty()) queue.takeFirst()(std::nullopt);
                    });
            s->discoverDetails();
        }
        checkDiscoveryDone(deviceId);
    });
    // The timer starts before connectToDevice and runs for at least 1 ms.
    entry->connectTimer->start(std::max(1, timeoutMs));
    controller->connectToDevice();
}

// Answers the pending connect at most once. The callback is taken out before dropLink runs, so
// dropLink cannot answer it again. Later calls from the timer, the error or the disconnect find
// nothing pending and return.
void QtBleCentral::finishConnect(const QString& deviceId, std::optional<BleError> error) {
    Link* l = link(deviceId);
    if (l == nullptr || !l->pendingConnect) return;
    if (l->connectTimer) l->connectTimer->stop();
    auto done = std::exchange(l->pendingConnect, {});
    if (error) dropLink(deviceId);
    done(error);
}

// Discovery needs a controller that is not in UnconnectedState. Old service objects are deleted
// and the list is cleared before the controller discovers again.
void QtBleCentral::discoverServices(const QString& deviceId, ServicesDone done) {
    Link* l = link(deviceId);
    if (l == nullptr || !l->controller || l->controller->state() == QLowEnergyController::UnconnectedState) {
        QTimer::singleShot(0, this, [done] { done(notConnected(), {}); });
        return;
    }
    l->pendingDiscovery = std::move(done);
    for (const auto& s : std::as_const(l->services)) {
        if (s) s->deleteLater();
    }
    l->services.clear();
    l->controller->discoverServices();
}

// Reports only once the controller is in DiscoveredState and no service is still
// RemoteServiceDiscovering. For example, with three services of which one is still discovering, it
// returns and waits for that service's next state change. Services in any other state are reported
// with the characteristics they have.
void QtBleCentral::checkDiscoveryDone(const QString& deviceId) {
    Link* l = link(deviceId);
    if (l == nullptr || !l->pendingDiscovery || !l->controller ||
        l->controller->state() != QLowEnergyController::DiscoveredState) {
        return;
    }
    QList<BleServiceInfo> result;
    for (const auto& s : std::as_const(l->services)) {
        if (!s) continue;
        const auto state = s->state();
        if (state == QLowEnergyService::RemoteServiceDiscovering) return;  // wait for the rest
        BleServiceInfo info{uuidText(s->serviceUuid()), {}};
        for (const QLowEnergyCharacteristic& c : s->characteristics()) {
            const auto p = c.properties();
            info.characteristics.append({uuidText(c.uuid()), (p & QLowEnergyCharacteristic::Read) != 0,
                                         (p & QLowEnergyCharacteristic::Write) != 0,
                                         (p & QLowEnergyCharacteristic::WriteNoResponse) != 0,
                                         (p & QLowEnergyCharacteristic::Notify) != 0,
                                         (p & QLowEnergyCharacteristic::Indicate) != 0});
        }
        result.append(info);
    }
    auto done = std::exchange(l->pendingDiscovery, {});
    done(std::nullopt, result);
}

// The lookup compares exact text, so serviceUuid must already be lower case.
QLowEnergyService* QtBleCentral::service(Link* l, const QString& serviceUuid) {
    for (const auto& s : std::as_const(l->services)) {
        if (s && uuidText(s->serviceUuid()) == serviceUuid) return s;
    }
    return nullptr;
}

// Changes notification by writing the characteristic's client configuration descriptor. A
// characteristic without that descriptor reports unknown-characteristic. Notification is preferred
// when the characteristic has it, and indication is used only for indicate-only characteristics.
void QtBleCentral::setNotify(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
                             bool enable, Done done) {
    Link* l = link(deviceId);
    if (l == nullptr || !isConnected(deviceId)) return answerLater(this, std::move(done), notConnected());
    QLowEnergyService* s = service(l, serviceUuid);
    const QLowEnergyCharacteristic c = s ? s->characteristic(QBluetoothUuid(characteristicUuid)) : QLowEnergyCharacteristic();
    const QLowEnergyDescriptor cccd =
        c.isValid() ? c.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration) : QLowEnergyDescriptor();
    if (!cccd.isValid()) {
        return answerLater(this, std::move(done), BleError{QString::fromLatin1(kBleUnknownCharacteristicCode),
                                                           QStringLiteral("The characteristic cannot notify")});
    }
    const bool indicateOnly = !(c.properties() & QLowEnergyCharacteristic::Notify);
    const QByteArray value = !enable ? QLowEnergyCharacteristic::CCCDDisable
                             : indicateOnly ? QLowEnergyCharacteristic::CCCDEnableIndication
                                            : QLowEnergyCharacteristic::CCCDEnableNotification;
    // The callback waits in the service's queue, and descriptorWritten answers these callbacks in
    // order.
    l->pendingDescriptorWrites[serviceUuid].append(std::move(done));
    s->writeDescriptor(cccd, value);
}

// A write without response gets no confirmation, so its callback is answered on the next event
// loop pass right after the write is issued. A write with response waits in the characteristic's
// queue.
void QtBleCentral::write(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
                         const QByteArray& value, bool withoutResponse, Done done) {
    Link* l = link(deviceId);
    if (l == nullptr || !isConnected(deviceId)) return answerLater(this, std::move(done), notConnected());
    QLowEnergyService* s = service(l, serviceUuid);
    const QLowEnergyCharacteristic c = s ? s->characteristic(QBluetoothUuid(characteristicUuid)) : QLowEnergyCharacteristic();
    if (!c.isValid()) {
        return answerLater(this, std::move(done), BleError{QString::fromLatin1(kBleUnknownCharacteristicCode),
                                                           QStringLiteral("No such characteristic")});
    }
    if (withoutResponse) {
        s->writeCharacteristic(c, value, QLowEnergyService::WriteWithoutResponse);
        answerLater(this, std::move(done), std::nullopt);
        return;
    }
    l->pendingWrites[serviceUuid + QLatin1Char('/') + characteristicUuid].append(std::move(done));
    s->writeCharacteristic(c, value, QLowEnergyService::WriteWithResponse);
}

// The connected, discovering and discovered states count as connected; connecting and closing do
// not.
bool QtBleCentral::isConnected(const QString& deviceId) {
    Link* l = link(deviceId);
    if (l == nullptr || !l->controller) return false;
    const auto state = l->controller->state();
    return state == QLowEnergyController::ConnectedState || state == QLowEnergyController::DiscoveringState ||
           state == QLowEnergyController::DiscoveredState;
}

// With no link, or a controller that is already unconnected, leftovers are cleared and the call
// succeeds. Otherwise the callback waits for the disconnected signal.
void QtBleCentral::disconnectDevice(const QString& deviceId, Done done) {
    Link* l = link(deviceId);
    if (l == nullptr || !l->controller || l->controller->state() == QLowEnergyController::UnconnectedState) {
        dropLink(deviceId);
        return answerLater(this, std::move(done), std::nullopt);
    }
    l->pendingDisconnect = std::move(done);
    l->controller->disconnectFromDevice();
}

// The link is erased before any callback runs, so callbacks see no link. Waiting writes, notify
// changes, a discovery and a connect all fail with not-connected, while a pending disconnect
// counts as success. The controller's signals are cut before disconnectFromDevice so its
// disconnected signal does not come back here. The controller is deleted later because this may
// run inside one of its own signals.
void QtBleCentral::dropLink(const QString& deviceId) {
    const auto it = links_.find(deviceId);
    if (it == links_.end()) return;
    const std::shared_ptr<Link> l = *it;
    links_.erase(it);
    const BleError gone = notConnected();
    for (auto& queue : l->pendingWrites) {
        for (auto& done : queue) done(gone);
    }
    for (auto& queue : l->pendingDescriptorWrites) {
        for (auto& done : queue) done(gone);
    }
    if (auto done = std::exchange(l->pendingDiscovery, {})) done(gone, {});
    if (auto done = std::exchange(l->pendingDisconnect, {})) done(std::nullopt);
    if (auto done = std::exchange(l->pendingConnect, {})) done(gone);
    if (l->controller) {
        l->controller->disconnect(this);
        l->controller->disconnectFromDevice();
        l->controller->deleteLater();
    }
}

}  // namespace korvanta::plugins
