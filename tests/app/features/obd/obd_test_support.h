// Test doubles for the OBD adapter service: a clock the test moves by hand, and a scripted
// ELM327 adapter behind fake handlers of the Bluetooth LE channels (methods and events).
#pragma once

#include "core/channels/bluetooth_le_central.h"
#include "features/obd/data/obd_ble_service.h"
#include "platform/async/sleep.h"
#include "runtime/event_channel.h"
#include "tests/support/fake_channel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace korvanta::testing {

// Time moves only in advance(); sleepers wake on the next turns of the event loop after it.
class FakeObdClock : public ObdClock {
public:
    // The deadline is fixed when the call is made. The loop then yields to the event loop with
    // zero-length sleeps until `advance` has moved `time` to the deadline or past it. For example,
    // at time 0, `sleep(1000)` wakes after four `advance(250)` calls.
    Task<void> sleep(std::chrono::milliseconds duration) override {
        const qint64 deadline = time + duration.count();
        // Records every requested length, so a test can wait until a sleep of a given length has
        // begun.
        sleeps.append(duration.count());
        while (time < deadline) co_await sleepFor(std::chrono::milliseconds(0));
    }
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(time); }
    // Moves time forward, running due callbacks in time order.
    void advance(qint64 ms) {
        const qint64 target = time + ms;
        for (;;) {
            auto it = timers.begin();
            if (it == timers.end() || it->first > target) break;
            time = it->first;
            auto fn = it->second;
            // Each timer is erased before its callback runs, so the callback can add new timers
            // without disturbing the entry being run.
            timers.erase(it);
            fn();
        }
        // Time ends exactly at the target, even when no timer was due.
        time = target;
    }
    // Due time is the current fake time plus `delay`; nothing runs until `advance` reaches it.
    void at(qint64 delay, std::function<void()> fn) { timers.emplace(time + delay, std::move(fn)); }

    qint64 time = 0;
    QList<qint64> sleeps;
    std::multimap<qint64, std::function<void()>> timers;
};

// Builds the full 128-bit form of a 16-bit Bluetooth id by placing it inside the Bluetooth base
// UUID.
inline QString fullUuid(const char* shortId) {
    return QStringLiteral("0000") + QLatin1String(shortId) + QStringLiteral("-0000-1000-8000-00805f9b34fb");
}

// Builds one characteristic entry in the shape the channel reports; "read" is always false.
inline QVariantMap characteristicMap(const QString& uuid, bool write, bool writeNr, bool notify, bool indicate = false) {
    return {{QStringLiteral("uuid"), uuid},
            {QStringLiteral("properties"), QVariantMap{{QStringLiteral("read"), false},
                                                       {QStringLiteral("write"), write},
                                                       {QStringLiteral("writeWithoutResponse"), writeNr},
                                                       {QStringLiteral("notify"), notify},
                                                       {QStringLiteral("indicate"), indicate}}}};
}

// Two services. The first has a characteristic with no properties at all. The second splits the
// work: fff1 only notifies, and fff2 takes writes with or without a response.
inline QVariantList fff0Layout() {
    return {QVariantMap{{QStringLiteral("uuid"), fullUuid("1800")},
                        {QStringLiteral("characteristics"), QVariantList{characteristicMap(fullUuid("2a00"), false, false, false)}}},
            QVariantMap{{QStringLiteral("uuid"), fullUuid("fff0")},
                        {QStringLiteral("characteristics"),
                         QVariantList{characteristicMap(fullUuid("fff1"), false, false, true),
                                      characteristicMap(fullUuid("fff2"), true, true, false)}}}};
}

// A single service whose one characteristic both notifies and takes writes without a response.
inline QVariantList ffe0Layout() {
    return {QVariantMap{{QStringLiteral("uuid"), fullUuid("ffe0")},
                        {QStringLiteral("characteristics"), QVariantList{characteristicMap(fullUuid("ffe1"), false, true, true)}}}};
}

struct RecordedWrite {
    QString characteristic;
    QString command;
    bool withoutResponse = false;
    qint64 at = 0;  // on the fake clock
};

class ScriptedAdapter {
public:
    // This id is both the one `scriptedDevice` connects to and the one set on every event the
    // adapter sends.
    static constexpr char kDeviceId[] = "AA:BB:CC:00:11:22";

    ScriptedAdapter(runtime::BinaryMessenger* messenger, FakeObdClock* clock)
        : clock_(clock), methods(messenger, QString::fromLatin1(BluetoothLeCentral::kChannelName)),
          events_(messenger, QString::fromLatin1(BluetoothLeCentral::kEventsChannelName)) {
        runtime::StreamHandler handler;
        // Keeps the sink from the service's listen call. Until then, and after a cancel,
        // `sendEvent` drops events.
        handler.onListen = [this](const QVariant&, std::shared_ptr<runtime::EventSink> sink) {
            sink_ = std::move(sink);
            return std::optional<runtime::MethodResponse>();
        };
        handler.onCancel = [this](const QVariant&) {
            sink_.reset();
            return std::optional<runtime::MethodResponse>();
        };
        events_.setStreamHandler(std::move(handler));
        methods.answer = [this](const runtime::MethodCall& call, const runtime::MethodResult& result) {
            handle(call, result);
        };
        // Each trimmed command text maps to the raw bytes sent back as notifications, with no
        // changes.
        replies = {{"ATZ", "\r\rELM327 v1.5\r\r>"}, {"ATE0", "ATE0\rOK\r\r>"}, {"ATL0", "OK\r\r>"},
                   {"ATSP0", "OK\r\r>"},         {"010C", "41 0C 1A F8\r\r>"}, {"0105", "41 05 7B\r\r>"},
                   {"015E", "41 5E 01 F4\r\r>"},  {"03", "43 02 03 01 01 71\r\r>"},
                   {"ATDPN", "A6\r\r>"}};
    }
    // Removes the stream handler, so the channel is left with no handler that captures this
    // adapter.
    ~ScriptedAdapter() { events_.setStreamHandler({}); }

    void sendEvent(const QVariantMap& event) {
        if (sink_) sink_->success(event);
    }
    void advertise(const QString& id, const QVariant& name, int rssi) {
        sendEvent({{QStringLiteral("type"), QStringLiteral("scanResult")},
                   {QStringLiteral("deviceId"), id},
                   {QStringLiteral("name"), name},
                   {QStringLiteral("rssi"), rssi}});
    }
    // Marks the link as down, so later writes fail with "not-connected", and tells the listener
    // that the device disconnected.
    void dropLink() {
        connected = false;
        sendEvent({{QStringLiteral("type"), QStringLiteral("connection")},
                   {QStringLiteral("deviceId"), QString::fromLatin1(kDeviceId)},
                   {QStringLiteral("connected"), false}});
    }
    bool listening() const { return sink_ != nullptr; }
    QStringList commands() const {
        QStringList out;
        for (const auto& w : writes) out.append(w.command);
        return out;
    }

    // Script.
    bool supported = true;
    QString permission = QStringLiteral("granted");
    QVariantList services = fff0Layout();
    // Keyed by the command with surrounding whitespace trimmed, as `handle` records it.
    std::map<QString, QByteArray> replies;
    // Replies used once each, in order, before `replies`.
    std::map<QString, QList<QByteArray>> queued;
    int chunkSize = 0;       // 0: the whole reply in one notification
    qint64 replyDelayMs = 0;  // on the fake clock
    bool silent = false;
    bool connected = false;
    QString failConnect;      // an error code to answer connect with

    QList<RecordedWrite> writes;
    QStringList notifyEnabledOn;
    FakeObdClock* clock_;
    FakeChannel methods;

private:
    // `isSupported` and `requestPermission` are answered even without support. Every other method
    // then gets an "unsupported" error when `supported` is false, and any method not listed here
    // is answered as not implemented.
    void handle(const runtime::MethodCall& call, const runtime::MethodResult& result) {
        const QVariantMap args = call.arguments.toMap();
        const QString m = call.method;
        if (m == QLatin1String("isSupported")) return result.success(supported);
        if (m == QLatin1String("requestPermission")) return result.success(permission);
        if (!supported) return result.error(QStringLiteral("unsupported"), QStringLiteral("No adapter"));
        if (m == QLatin1String("startScan") || m == QLatin1String("stopScan")) return result.success(QVariant());
        if (m == QLatin1String("connect")) {
            // A non-empty `failConnect` becomes the error code of the reply, and `connected` stays
            // false.
            if (!failConnect.isEmpty()) return result.error(failConnect, QStringLiteral("Could not connect"));
            connected = true;
            return result.success(QVariant());
        }
        if (m == QLatin1String("disconnect")) {
            connected = false;
            return result.success(QVariant());
        }
        if (m == QLatin1String("isConnected")) return result.success(connected);
        if (m == QLatin1String("discoverServices")) return result.success(services);
        if (m == QLatin1String("setNotify")) {
            // Records each characteristic enabled for notification; replies go out on the last one
            // recorded.
            notifyEnabledOn.append(args.value(QStringLiteral("characteristicUuid")).toString());
            return result.success(QVariant());
        }
        if (m == QLatin1String("write")) {
            if (!connected) return result.error(QStringLiteral("not-connected"), QStringLiteral("Not connected"));
            // Trimming removes the command's line-ending whitespace, so the text matches the keys
            // in `replies` and `queued`.
            const QString command = QString::fromLatin1(args.value(QStringLiteral("value")).toByteArray()).trimmed();
            writes.append({args.value(QStringLiteral("characteristicUuid")).toString(), command,
                           args.value(QStringLiteral("withoutResponse")).toBool(), clock_->time});
            // The write succeeds before any reply is sent; with `silent`, nothing more follows.
            result.success(QVariant());
            if (silent) return;
            const auto it = replies.find(command);
            // A command with no scripted reply gets "?" and the prompt.
            QByteArray reply = it == replies.end() ? QByteArray("?\r\r>") : it->second;
            // A queued reply for the command takes the place of the fixed one and is used up.
            if (!queued[command].isEmpty()) reply = queued[command].takeFirst();
            const QString notifyChar = notifyCharacteristic();
            const QString service = notifyService();
            auto send = [this, reply, notifyChar, service] {
                // Splits the reply into notifications of `chunkSize` bytes each, or sends it whole
                // when `chunkSize` is 0. For example, an 11-byte reply with `chunkSize` 4 goes out
                // as chunks of 4, 4 and 3 bytes.
                const int size = chunkSize > 0 ? chunkSize : static_cast<int>(reply.size());
                for (qsizetype i = 0; i < reply.size(); i += size) {
                    sendEvent({{QStringLiteral("type"), QStringLiteral("value")},
                               {QStringLiteral("deviceId"), QString::fromLatin1(kDeviceId)},
                               {QStringLiteral("serviceUuid"), service},
                               {QStringLiteral("characteristicUuid"), notifyChar},
                               {QStringLiteral("value"), reply.mid(i, size)}});
                }
            };
            // A delayed reply waits on the fake clock, so it arrives only when a test advances
            // time at least that far.
            if (replyDelayMs > 0) {
                clock_->at(replyDelayMs, send);
            } else {
                send();
            }
            return;
        }
        result.notImplemented();
    }
    // Returns the uuid of the first service that has a notifying characteristic. With `fff0Layout`
    // that is fff0, not 1800; with no such service it returns an empty string.
    QString notifyService() const {
        for (const QVariant& s : services) {
            for (const QVariant& c : s.toMap().value(QStringLiteral("characteristics")).toList()) {
                if (c.toMap().value(QStringLiteral("properties")).toMap().value(QStringLiteral("notify")).toBool()) {
                    return s.toMap().value(QStringLiteral("uuid")).toString();
                }
            }
        }
        return {};
    }
    // Empty until `setNotify` has been called, so replies sent before that carry an empty
    // characteristic uuid.
    QString notifyCharacteristic() const { return notifyEnabledOn.isEmpty() ? QString() : notifyEnabledOn.last(); }

    runtime::EventChannel events_;
    std::shared_ptr<runtime::EventSink> sink_;
};

// The scripted adapter's id, under the name "OBDII", with a signal strength of -50.
inline ObdBleDevice scriptedDevice() {
    return {QString::fromLatin1(ScriptedAdapter::kDeviceId), QStringLiteral("OBDII"), -50};
}

// A task's outcome, filled in when it ends.
template <typename T>
struct Outcome {
    // Set only when the task returned; `error` holds the exception otherwise.
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

// Runs the task to its end and stores either its value or its exception. `done` is set in both
// cases, so a test can wait on it and then check which one was filled.
template <typename T>
Task<void> capture(Task<T> task, Outcome<T>* out) {
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// The same as `capture` for a task with no value; `true` is stored on success.
inline Task<void> captureVoid(Task<void> task, Outcome<bool>* out) {
    try {
        co_await std::move(task);
        out->value.emplace(true);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Runs the event loop until `done` or a number of turns pass.
template <typename Predicate>
bool turnUntil(Predicate done, int turns = 2000) {
    // Handles pending events at most `turns` times and stops early once `done` holds. The result
    // is `done` checked once more at the end.
    for (int i = 0; i < turns && !done(); ++i) QCoreApplication::processEvents();
    return done();
}

}  // namespace korvanta::testing
