/*
 * Drives an OBD adapter over Bluetooth LE through BluetoothLeCentral. scan gathers named adapters
 * from scanResult signals into found_ for a fixed time. connect opens the link, picks the write
 * and notify characteristics with ObdGattProfile, initialises the adapter and learns its protocol,
 * and readLiveData and a poll loop then take readings. Every command goes through sendCommand:
 * exchangeBusy_ and exchangeFreed let one exchange run at a time, and onValue gathers notified
 * chunks in reply_ until the '>' prompt, the byte cap, a timer or a dropped link emits
 * replySettled. Connection state flows into connection_ and readings into live_ until dispose
 * closes both.
 */
#include "features/obd/data/obd_ble_service.h"

#include "core/channels/platform_exception.h"
#include "features/obd/data/obd_reply_decoder.h"
#include "platform/async/signal_awaiter.h"
#include "platform/async/sleep.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

namespace korvanta {

using platform::async::qSignal;

namespace {

// Runs a function when it goes out of scope (also when a task is destroyed mid-way).
class OnExit {
public:
    explicit OnExit(std::function<void()> fn) : fn_(std::move(fn)) {}
    ~OnExit() {
        if (fn_) fn_();
    }
    // Copying is deleted so the exit action cannot run twice from two copies.
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    std::function<void()> fn_;
};

// Expects an upper-cased name and matches substrings, so "obdii ble" (upper-cased to "OBDII BLE")
// counts because it contains "OBD".
bool looksLikeAdapter(const QString& upperName) {
    for (const char* word : {"OBD", "ELM", "VLINK", "OBDII"}) {
        if (upperName.contains(QLatin1String(word))) return true;
    }
    return false;
}

}  // namespace

Task<void> SystemObdClock::sleep(std::chrono::milliseconds duration) {
    co_await sleepFor(duration);
}

// Only differences of this value are used (by pollLoop), so the steady clock's epoch does not
// matter.
std::chrono::milliseconds SystemObdClock::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

ObdBleService::ObdBleService(runtime::BinaryMessenger* messenger, std::shared_ptr<ObdClock> clock, QObject* parent)
    : QObject(parent),
      central_(new BluetoothLeCentral(messenger, this)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemObdClock>()),
      live_(false),
      connection_(true) {
    // Seeds the stream with false so listeners see "not connected" from the start; later values
    // are isConnected() at the moment of the signal, not the signal's argument.
    connection_.add(false);
    QObject::connect(this, &ObdBleService::connectionChanged, this, [this] {
        // After dispose closes the controller, nothing more is added to it.
        if (!disposed_) connection_.add(isConnected());
    });
    QObject::connect(central_, &BluetoothLeCentral::scanResult, this, &ObdBleService::onScanResult);
    QObject::connect(central_, &BluetoothLeCentral::valueChanged, this, &ObdBleService::onValue);
    QObject::connect(central_, &BluetoothLeCentral::connectionChanged, this, &ObdBleService::onConnectionChanged);
}

// Drops the polling scope before any member is destroyed.
ObdBleService::~ObdBleService() {
    pollScope_.reset();
}

Task<bool> ObdBleService::ensurePermissions() {
    const bool supported = co_await central_->isSupported();
    // Recorded before the permission request, so bluetoothSupported() holds the latest check even
    // when permission is then refused.
    supported_ = supported;
    if (!supported) co_return false;
    const QString answer = co_await central_->requestPermission();
    co_return answer == QLatin1String(BluetoothLeCentral::kGranted);
}

Task<QList<ObdBleDevice>> ObdBleService::scan() {
    // Throws before touching any state, so the running scan's flags and results stay intact.
    if (scanning_) throw StateError(QStringLiteral("scan_in_progress"));
    scanning_ = true;
    found_.clear();
    bool started = false;
    // started is true only from startScan's success to the end of the wait. A task destroyed
    // during the wait thus still stops the radio through scope_, while a failing stopScan after
    // the wait is not followed by a second stop.
    const OnExit done([this, &started] {
        scanning_ = false;
        // A scan given up half-way still stops the radio.
        if (started) scope_.launch(stopScanQuietly());
    });
    if (!co_await ensurePermissions()) co_return {};
    central_->listen();
    co_await central_->startScan(static_cast<int>(kScanDuration.count()));
    started = true;
    co_await clock_->sleep(kScanDuration);
    started = false;
    co_await central_->stopScan();
    // Results arrive only while scanning_ is true (see onScanResult); the stable sort keeps
    // first-seen order among equal signals, e.g. A(-70), B(-60), C(-70) gives B, A, C.
    QList<ObdBleDevice> devices = found_;
    found_.clear();
    std::stable_sort(devices.begin(), devices.end(),
                     [](const ObdBleDevice& a, const ObdBleDevice& b) { return a.rssi > b.rssi; });
    co_return devices;
}

// deviceId is taken by value, so the launched coroutine keeps its own copy after the caller's
// frame is gone.
Task<void> ObdBleService::closeLinkQuietly(QString deviceId) {
    try {
        co_await central_->disconnectDevice(deviceId);
    } catch (...) {
        AppLogger::warning(QStringLiteral("Closing the adapter link failed"), std::current_exception());
    }
}

Task<void> ObdBleService::stopScanQuietly() {
    try {
        co_await central_->stopScan();
    } catch (...) {
        AppLogger::warning(QStringLiteral("Stopping the Bluetooth scan failed"), std::current_exception());
    }
}

void ObdBleService::onScanResult(const QString& deviceId, const QString& name, int rssi) {
    if (!scanning_) return;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !looksLikeAdapter(trimmed.toUpper())) return;
    const ObdBleDevice device{deviceId, trimmed, rssi};
    // A repeated device keeps its first-seen position but takes the latest name and signal.
    for (ObdBleDevice& known : found_) {
        if (known.id == deviceId) {
            known = device;
            return;
        }
    }
    found_.append(device);
}

Task<void> ObdBleService::connect(ObdBleDevice device) {
    if (connecting_) throw StateError(QStringLiteral("connect_in_progress"));
    connecting_ = true;
    const OnExit done([this] { connecting_ = false; });
    if (!co_await ensurePermissions()) throw StateError(QStringLiteral("bluetooth_permission_denied"));
    // Drops any adapter already held (and its polling) before a new link is opened.
    co_await disconnect();
    central_->listen();

    // Until the adapter is held, a failure (or the caller giving up) also closes the link this
    // attempt opened, so no link stays open that the service does not know of.
    std::optional<QString> openedNotHeld;
    const OnExit closeUnheld([this, &openedNotHeld] {
        if (openedNotHeld) scope_.launch(closeLinkQuietly(*openedNotHeld));
    });
    // openedNotHeld is set only after connectDevice succeeds. A later failure in discovery or
    // setNotify, or the task being destroyed, launches closeLinkQuietly for this id; once profile_
    // is stored it is reset and the link counts as held.
    co_await central_->connectDevice(device.id, kConnectTimeoutMs);
    openedNotHeld = device.id;
    const QList<BleService> services = co_await central_->discoverServices(device.id);
    const ObdGattProfile profile = ObdGattProfile::choose(services);
    // Without a notify characteristic no notifications are enabled, and sendCommand then writes
    // commands but returns empty replies.
    if (profile.notify) {
        co_await central_->setNotify(device.id, profile.notify->serviceUuid, profile.notify->characteristic.uuid, true);
    }
    profile_ = profile;
    openedNotHeld.reset();

    // deviceId_ must be set before the init commands: sendCommand returns an empty string without
    // writing while deviceId_ or profile_.write is missing.
    deviceId_ = device.id;
    // linkUp_ is set before the signal so the connectionChanged handler pushes true.
    linkUp_ = true;
    connectedName_ = device.name;
    emit connectionChanged(true);
    // Replies to the init commands are not examined.
    for (const QString& command : kInitCommands) co_await sendCommand(command);
    co_await learnProtocol();
    // Before its first request an adapter on automatic search does not know the protocol yet.
    askProtocolAgain_ = !protocol_.known();
    co_await readLiveData();
    startLivePolling();
}

Task<void> ObdBleService::learnProtocol() {
    protocol_ = ObdProtocol::fromDescribeNumber(co_await sendCommand(kProtocolCommand));
}

Task<ObdLiveData> ObdBleService::readLiveData() {
    if (!isConnected()) throw StateError(QStringLiteral("not_connected"));
    ++readings_;
    // readings_ counts running readings so pollLoop skips a tick while one runs.
    const OnExit done([this] { --readings_; });
    ObdLiveData data;
    const QString rpmReply = co_await sendCommand(QStringLiteral("010C"));
    if (askProtocolAgain_) {
        // The first request has made the adapter search; it knows the protocol now (or never will).
        askProtocolAgain_ = false;
        co_await learnProtocol();
    }
    // The engine-speed reply is decoded only here, after a possible second learnProtocol, so it
    // uses the protocol learnt from the first request.
    data.rpm = ObdReplyDecoder::engineSpeedRpm(rpmReply, protocol_);
    data.coolantC = ObdReplyDecoder::coolantCelsius(co_await sendCommand(QStringLiteral("0105")), protocol_);
    data.fuelRateLph = ObdReplyDecoder::fuelRateLph(co_await sendCommand(QStringLiteral("015E")), protocol_);
    data.dtcs = ObdReplyDecoder::troubleCodes(co_await sendCommand(QStringLiteral("03")), protocol_);
    if (!disposed_) live_.add(data);
    co_return data;
}

Task<QString> ObdBleService::sendCommand(QString command) {
    while (exchangeBusy_) co_await qSignal(this, &ObdBleService::exchangeFreed);
    exchangeBusy_ = true;
    // Resets the flags and wakes the next waiting exchange even when this one throws or its task
    // is destroyed.
    const OnExit release([this] {
        exchangeBusy_ = false;
        collecting_ = false;
        emit exchangeFreed();
    });
    if (!profile_.write || !deviceId_) co_return QString();
    // The number lets a time limit left over from an earlier exchange be told apart from this
    // one's.
    const quint64 exchange = ++exchange_;
    // The buffer is cleared and collecting_ set before the write, so chunks that arrive while the
    // write is awaited are kept.
    reply_.clear();
    collecting_ = profile_.notify.has_value();
    const ObdCharacteristicRef target = *profile_.write;
    co_await central_->write(*deviceId_, target.serviceUuid, target.characteristic.uuid,
                             (command + QLatin1Char('\r')).toUtf8(), target.characteristic.writeWithoutResponse);
    if (!collecting_) co_return QString();
    // The reply may be complete (or at the cap) already, when it came before the write's answer.
    if (!reply_.contains('>') && reply_.size() < kMaxReplyBytes && linkUp_) {
        TaskScope limit;
        limit.launch(expireReply(clock_, kReplyTimeLimit, QPointer<ObdBleService>(this), exchange));
        // Woken by onValue (prompt or cap), onConnectionChanged (link lost) or expireReply (time
        // limit).
        co_await qSignal(this, &ObdBleService::replySettled);
    }
    collecting_ = false;
    QByteArray reply = reply_;
    reply_.clear();
    // Whatever follows the prompt belongs to no command of ours.
    const qsizetype prompt = reply.indexOf('>');
    // E.g. "41 0C 1A F8\r\r>xx" becomes "41 0C 1A F8\r\r>".
    if (prompt >= 0) reply.truncate(prompt + 1);
    co_return QString::fromUtf8(reply);
}

// Static, with its own clock reference and a QPointer that becomes null when the service is
// destroyed, so a late timer does not reach a dead object.
Task<void> ObdBleService::expireReply(std::shared_ptr<ObdClock> clock, std::chrono::milliseconds limit,
                                      QPointer<ObdBleService> service, quint64 exchange) {
    co_await clock->sleep(limit);
    // Settles only the exchange it was started for, and only while that exchange is still
    // collecting.
    if (service && service->exchange_ == exchange && service->collecting_) emit service->replySettled();
}

void ObdBleService::onValue(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
                            const QByteArray& value) {
    if (!collecting_ || !deviceId_ || deviceId != *deviceId_ || !profile_.notify) return;
    if (serviceUuid != profile_.notify->serviceUuid || characteristicUuid != profile_.notify->characteristic.uuid) return;
    // Chunks after the prompt are dropped until the next exchange clears the buffer.
    if (reply_.contains('>')) return;  // this exchange's reply is complete
    // Caps the buffer: with 4000 bytes held and a 200-byte chunk, only 96 bytes are appended,
    // reaching 4096 and settling the exchange.
    reply_.append(value.left(kMaxReplyBytes - reply_.size()));
    if (reply_.contains('>') || reply_.size() >= kMaxReplyBytes) emit replySettled();
}

void ObdBleService::onConnectionChanged(const QString& deviceId, bool connected) {
    // Only the held device going down while its link is up counts; deviceId_ is kept, so a later
    // disconnect() still closes that device.
    if (!deviceId_ || deviceId != *deviceId_ || connected || !linkUp_) return;
    // Cleared before the signal so the connectionChanged handler pushes false.
    linkUp_ = false;
    // Ends a running exchange at once instead of at the time limit.
    if (collecting_) emit replySettled();
    emit connectionChanged(false);
}

bool ObdBleService::isConnected() const {
    return deviceId_.has_value() && linkUp_;
}

void ObdBleService::startLivePolling() {
    // Stopping first leaves at most one poll loop running.
    stopLivePolling();
    polling_ = true;
    pollScope_ = std::make_unique<TaskScope>();
    pollScope_->launch(pollLoop());
}

void ObdBleService::stopLivePolling() {
    polling_ = false;
    pollScope_.reset();
}

Task<void> ObdBleService::pollLoop() {
    // Ticks at start + n * period, whatever the readings take; a tick missed while the loop
    // was held up is not made up for.
    auto next = clock_->now() + kPollInterval;
    for (;;) {
        // E.g. period 4000 from t=0: if the wake-up comes late at 9500, next steps
        // 4000→8000→12000, so one reading runs at 9500 and the next tick is at 12000.
        co_await clock_->sleep(std::max(std::chrono::milliseconds(0), next - clock_->now()));
        const auto now = clock_->now();
        while (next <= now) next += kPollInterval;
        // A dropped link ends the loop and clears polling_.
        if (!isConnected()) break;
        if (readings_ > 0 || connecting_) continue;  // one reading at a time: this tick is skipped
        // The reading is launched, not awaited, so the loop keeps its schedule while it runs.
        pollScope_->launch(pollOnce());
    }
    polling_ = false;
}

Task<void> ObdBleService::pollOnce() {
    try {
        co_await readLiveData();
    } catch (...) {
        // A link that dropped mid-reading ends the polling at the next tick, quietly.
        if (isConnected()) AppLogger::error(QStringLiteral("OBD live reading failed"), std::current_exception());
    }
}

Task<void> ObdBleService::disconnect() {
    stopLivePolling();
    connectedName_.reset();
    // Taken before the await, so the outcome depends on the state at the call, not on signals that
    // arrive during disconnectDevice.
    const std::optional<QString> held = deviceId_;
    const bool wasUp = linkUp_;
    if (held) {
        try {
            co_await central_->disconnectDevice(*held);
        } catch (...) {
            AppLogger::error(QStringLiteral("Disconnecting the OBD adapter failed"), std::current_exception());
        }
    }
    // Forget only what this call let go: a connect may have taken a new adapter meanwhile.
    if (deviceId_ == held) forgetDevice();
    // Reports a loss only when the adapter was connected when the call began.
    if (held && wasUp) emit connectionChanged(false);
}

// Clears everything learnt from the adapter so the next connect starts from nothing.
void ObdBleService::forgetDevice() {
    deviceId_.reset();
    linkUp_ = false;
    profile_ = {};
    protocol_ = {};
    askProtocolAgain_ = false;
}

void ObdBleService::dispose() {
    stopLivePolling();
    // Set after polling stops; from then on the connection handler and readLiveData no longer add
    // to the closed controllers.
    disposed_ = true;
    live_.close();
    connection_.close();
}

// Built with default arguments, so it sleeps on SystemObdClock; the provider's disposal calls
// dispose, not disconnect.
const Provider<std::shared_ptr<ObdBleService>> obdBleServiceProvider([](Ref& ref) {
    auto service = std::make_shared<ObdBleService>();
    ref.onDispose([service] { service->dispose(); });
    return service;
});

const StreamProvider<ObdLiveData> obdLiveDataProvider([](Ref& ref) {
    return ref.watch(obdBleServiceProvider)->liveStream();
});

const StreamProvider<bool> obdConnectedProvider([](Ref& ref) {
    return ref.watch(obdBleServiceProvider)->connectionStream();
});

}  // namespace korvanta
