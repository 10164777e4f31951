// ObdBleService: the OBD-II adapter (an ELM327-type adapter on Bluetooth LE). It finds adapters
// nearby, connects one, initialises it, reads engine speed, coolant temperature, fuel rate and
// the stored trouble codes, and publishes every reading on liveStream while it polls the
// adapter every 4 seconds. With ObdBleDevice, ObdLiveData and the two providers.
//
// For other features (the map's driving assistant):
//   ref.watch(obdLiveDataProvider)            the latest reading (AsyncValue, loading before
//                                             the first one); rpm and coolantC are optional
//   ref.watch(obdConnectedProvider)           whether an adapter is connected (AsyncValue<bool>,
//                                             false from the start, rebuilt on every change)
//   ref.watch(obdBleServiceProvider)->isConnected()
//                                             the same, read now (not a watched value)
//
// Commands go one at a time: each exchange clears the reply buffer, writes the command and
// gathers notified chunks until the adapter's ">" prompt (or the time limit), so a slow reply
// or one split over several notifications is read whole and never taken for another command's.
// After the initialisation the adapter is asked which bus protocol it uses (ATDPN; once more
// after the first request when its automatic search had not run yet), since the trouble-code
// answer differs between CAN and the older protocols.
// Polling ticks every 4 seconds from its start; a tick that comes while a reading still runs
// is skipped, so readings never queue up and the period does not drift by the reading time.
#pragma once

// Qt headers before the coroutine library: moc 6.4 cannot parse <coroutine> first.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/channels/bluetooth_le_central.h"
#include "features/obd/data/obd_gatt_profile.h"
#include "features/obd/data/obd_reply_decoder.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "platform/state/stream.h"

#include <chrono>
#include <memory>
#include <optional>

namespace korvanta {

// An adapter found by a scan.
struct ObdBleDevice {
    QString id;
    QString name;  // trimmed, never empty
    int rssi = 0;  // dBm of the latest scan result
    bool operator==(const ObdBleDevice&) const = default;
};

// One reading; every value but the codes may be missing.
struct ObdLiveData {
    std::optional<int> rpm;
    std::optional<int> coolantC;
    std::optional<double> fuelRateLph;  // always a whole number of litres
    QStringList dtcs;
    bool operator==(const ObdLiveData&) const = default;
};

// The service's waits (scan length, reply time limit, polling period), so tests can run them
// on a clock of their own.
class ObdClock {
public:
    virtual ~ObdClock() = default;
    virtual Task<void> sleep(std::chrono::milliseconds duration) = 0;
    // A steady time, for the polling ticks.
    virtual std::chrono::milliseconds now() const = 0;
};

// Sleeps on the event loop.
class SystemObdClock : public ObdClock {
public:
    Task<void> sleep(std::chrono::milliseconds duration) override;
    std::chrono::milliseconds now() const override;
};

class ObdBleService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kScanDuration{8000};
    static constexpr int kConnectTimeoutMs = 12000;
    // How long an exchange waits for the adapter's prompt. A first request after a protocol
    // search can take several seconds on a real adapter.
    static constexpr std::chrono::milliseconds kReplyTimeLimit{5000};
    static constexpr std::chrono::milliseconds kPollInterval{4000};
    // More than any ELM327 reply; a runaway stream of notifications is cut here.
    static constexpr int kMaxReplyBytes = 4096;
    static inline const QStringList kInitCommands{QStringLiteral("ATZ"), QStringLiteral("ATE0"), QStringLiteral("ATL0"),
                                                  QStringLiteral("ATSP0")};
    static inline const QString kProtocolCommand = QStringLiteral("ATDPN");

    // A null messenger means the runtime's; a null clock the event loop's.
    explicit ObdBleService(runtime::BinaryMessenger* messenger = nullptr, std::shared_ptr<ObdClock> clock = nullptr,
                           QObject* parent = nullptr);
    ~ObdBleService() override;

    // Yes only when Bluetooth LE is supported here and the program may use it.
    Task<bool> ensurePermissions();
    // An 8-second scan; adapters by name, strongest signal first; empty without permission.
    // A second scan while one runs fails with StateError("scan_in_progress").
    Task<QList<ObdBleDevice>> scan();
    // Connects, initialises the adapter, takes the first reading and starts polling. A second
    // connect while one runs fails with StateError("connect_in_progress").
    Task<void> connect(ObdBleDevice device);
    // One reading (also published on liveStream); StateError("not_connected") without one.
    Task<ObdLiveData> readLiveData();
    void startLivePolling();
    void stopLivePolling();
    // Stops polling and drops the adapter; a failure of the link's end is logged.
    Task<void> disconnect();
    // Stops polling and ends the live stream; does not drop the adapter.
    void dispose();

    bool isConnected() const;
    bool isPolling() const { return polling_; }
    bool isScanning() const { return scanning_; }
    bool isConnecting() const { return connecting_; }
    // Whether a reading is exchanging commands now.
    bool isReading() const { return readings_ > 0; }
    // The bus protocol the adapter reported; not known before it says.
    ObdProtocol protocol() const { return protocol_; }
    const std::optional<QString>& connectedName() const { return connectedName_; }
    // Whether Bluetooth LE was there at the last check; none before the first.
    std::optional<bool> bluetoothSupported() const { return supported_; }
    const ObdGattProfile& profile() const { return profile_; }
    platform::state::Stream<ObdLiveData> liveStream() const { return live_.stream(); }
    // isConnected() at the start and after every change; a new listener gets the current value.
    platform::state::Stream<bool> connectionStream() const { return connection_.stream(); }
    BluetoothLeCentral* central() const { return central_; }

signals:
    // The adapter was taken or let go, or its link dropped.
    void connectionChanged(bool connected);
    // Internal: the running exchange's reply is complete (prompt, time limit or link lost).
    void replySettled();
    // Internal: the running exchange ended; the next one may start.
    void exchangeFreed();

private:
    Task<QString> sendCommand(QString command);
    Task<void> pollLoop();
    Task<void> pollOnce();
    Task<void> learnProtocol();
    Task<void> stopScanQuietly();
    Task<void> closeLinkQuietly(QString deviceId);
    void onScanResult(const QString& deviceId, const QString& name, int rssi);
    void onValue(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
                 const QByteArray& value);
    void onConnectionChanged(const QString& deviceId, bool connected);
    void forgetDevice();
    static Task<void> expireReply(std::shared_ptr<ObdClock> clock, std::chrono::milliseconds limit,
                                  QPointer<ObdBleService> service, quint64 exchange);

    QPointer<BluetoothLeCentral> central_;
    std::shared_ptr<ObdClock> clock_;
    platform::state::StreamController<ObdLiveData> live_;
    platform::state::StreamController<bool> connection_;
    std::optional<QString> deviceId_;
    bool linkUp_ = false;
    ObdGattProfile profile_;
    std::optional<QString> connectedName_;
    std::optional<bool> supported_;
    bool polling_ = false;
    bool scanning_ = false;
    bool connecting_ = false;
    bool exchangeBusy_ = false;
    bool collecting_ = false;
    bool disposed_ = false;
    int readings_ = 0;
    ObdProtocol protocol_;
    bool askProtocolAgain_ = false;
    QByteArray reply_;
    quint64 exchange_ = 0;
    QList<ObdBleDevice> found_;  // during a scan, in the order first seen
    std::unique_ptr<TaskScope> pollScope_;
    TaskScope scope_;  // last: fire-and-forget clean-up dies first
};

// The one service of the run; disposed with the provider.
extern const Provider<std::shared_ptr<ObdBleService>> obdBleServiceProvider;
// The latest reading of the service's live stream; loading until the first one.
extern const StreamProvider<ObdLiveData> obdLiveDataProvider;
// Whether the service holds a connected adapter, as a watched value.
extern const StreamProvider<bool> obdConnectedProvider;

}  // namespace korvanta
