// The simulated ELM327 adapter behind the Bluetooth LE channel.
#include "plugins/bluetooth_le/simulated_elm327.h"

#include <QtMath>

#include <algorithm>
#include <optional>

namespace korvanta::plugins {

namespace {

// Suffix of the standard Bluetooth base UUID; shortUuid("ffe0") gives
// "0000ffe0-0000-1000-8000-00805f9b34fb".
const QString kBaseSuffix = QStringLiteral("-0000-1000-8000-00805f9b34fb");

QString shortUuid(const char* hex4) {
    return QStringLiteral("0000") + QLatin1String(hex4) + kBaseSuffix;
}

// An unset or non-numeric variable gives `fallback` unclamped; a number is clamped into [low,
// high], so KORVANTA_OBD_SIMULATE_CHUNK=9999 becomes 512.
int environmentInt(const char* name, int fallback, int low, int high) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? std::clamp(value, low, high) : fallback;
}

// Always two upper-case digits: 10 gives "0A", and 300 is masked to 0x2C, giving "2C".
QByteArray hexByte(int value) {
    return QByteArray::number(value & 0xFF, 16).rightJustified(2, '0').toUpper();
}

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values) out.append(char(v & 0xFF));
    return out;
}

QByteArray hexBytes(const QByteArray& data) {
    QByteArray out;
    for (const char b : data) {
        if (!out.isEmpty()) out += ' ';
        out += hexByte(static_cast<quint8>(b));
    }
    return out;
}

// "P0301" as the two bytes a mode 03 answer carries; none for a malformed code.
std::optional<QByteArray> codeBytes(const QString& code) {
    static const QString kLetters = QStringLiteral("PCBU");
    const QString upper = code.trimmed().toUpper();
    const qsizetype letter = upper.isEmpty() ? -1 : kLetters.indexOf(upper.front());
    bool ok = false;
    const uint rest = upper.mid(1).toUInt(&ok, 16);
    if (letter < 0 || upper.size() != 5 || !ok || upper.at(1) > u'3') return std::nullopt;
    const int value = int(letter << 14) | int(rest);
    return bytes({value >> 8, value});
}

}  // namespace

SimulatedElm327Options SimulatedElm327Options::fromEnvironment() {
    SimulatedElm327Options options;
    // Only "ffe0" is recognised; any other value keeps the FFF0 layout. Unknown scenario and
    // protocol values likewise keep their defaults.
    if (qEnvironmentVariable("KORVANTA_OBD_SIMULATE_LAYOUT").trimmed().toLower() == QLatin1String("ffe0")) {
        options.layout = Layout::ffe0;
    }
    options.chunkSize = environmentInt("KORVANTA_OBD_SIMULATE_CHUNK", 0, 0, 512);
    options.replyDelayMs = environmentInt("KORVANTA_OBD_SIMULATE_DELAY_MS", options.replyDelayMs, 0, 60000);
    const QString scenario = qEnvironmentVariable("KORVANTA_OBD_SIMULATE_SCENARIO").trimmed().toLower();
    if (scenario == QLatin1String("searching")) options.scenario = Scenario::searching;
    if (scenario == QLatin1String("nodata")) options.scenario = Scenario::noData;
    options.dropAfterCommands = environmentInt("KORVANTA_OBD_SIMULATE_DROP_AFTER", 0, 0, 1000000);
    const QString protocol = qEnvironmentVariable("KORVANTA_OBD_SIMULATE_PROTOCOL").trimmed().toLower();
    if (protocol == QLatin1String("iso9141")) options.protocol = Protocol::iso9141;
    if (protocol == QLatin1String("kwp")) options.protocol = Protocol::kwp;
    options.headers = qEnvironmentVariable("KORVANTA_OBD_SIMULATE_HEADERS").trimmed() == QLatin1String("1");
    // A set variable replaces the default codes even when it is empty; entries codeBytes rejects
    // are skipped without notice, and "none" leaves the list empty.
    if (qEnvironmentVariableIsSet("KORVANTA_OBD_SIMULATE_CODES")) {
        const QString codes = qEnvironmentVariable("KORVANTA_OBD_SIMULATE_CODES").trimmed();
        options.storedCodes.clear();
        if (codes.toLower() != QLatin1String("none")) {
            for (const QString& code : codes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                if (codeBytes(code)) options.storedCodes.append(code.trimmed().toUpper());
            }
        }
    }
    options.secondUnit = environmentInt("KORVANTA_OBD_SIMULATE_UNITS", 1, 1, 2) == 2;
    return options;
}

SimulatedElm327::SimulatedElm327(SimulatedElm327Options options, QObject* parent)
    : BleCentralBackend(parent), options_(options) {
    chunkTimer_.setSingleShot(true);
    connect(&chunkTimer_, &QTimer::timeout, this, &SimulatedElm327::sendNextChunk);
    // Clamped to at least 1 ms so a zero or negative interval cannot spin the event loop.
    scanTimer_.setInterval(std::max(1, options_.advertiseIntervalMs));
    connect(&scanTimer_, &QTimer::timeout, this, &SimulatedElm327::advertise);
    scanEnd_.setSingleShot(true);
    connect(&scanEnd_, &QTimer::timeout, this, &SimulatedElm327::stopScan);
}

// Because `this` is the timer's context, a pending `fn` is dropped if the simulator is destroyed
// first.
void SimulatedElm327::later(std::function<void()> fn, int delayMs) {
    QTimer::singleShot(delayMs, this, std::move(fn));
}

QString SimulatedElm327::serviceUuid() const {
    return shortUuid(options_.layout == SimulatedElm327Options::Layout::ffe0 ? "ffe0" : "fff0");
}
QString SimulatedElm327::notifyUuid() const {
    return shortUuid(options_.layout == SimulatedElm327Options::Layout::ffe0 ? "ffe1" : "fff1");
}
QString SimulatedElm327::writeUuid() const {
    return shortUuid(options_.layout == SimulatedElm327Options::Layout::ffe0 ? "ffe1" : "fff2");
}

void SimulatedElm327::startScan(int timeoutMs) {
    // The first round goes out on a later turn rather than after a full interval. advertise checks
    // scanTimer_, so a stopScan issued before that turn suppresses it. A timeout of 0 or less ends
    // the scan on the next turn.
    advertiseRound_ = 0;
    scanTimer_.start();
    later([this] { advertise(); });
    scanEnd_.start(std::max(0, timeoutMs));
}

void SimulatedElm327::stopScan() {
    // scanFinished is emitted once per scan, so a second stopScan, or the scanEnd_ timeout after a
    // manual stop, stays silent.
    const bool wasScanning = scanTimer_.isActive() || scanEnd_.isActive();
    scanTimer_.stop();
    scanEnd_.stop();
    if (wasScanning) emit scanFinished();
}

void SimulatedElm327::advertise() {
    if (!scanTimer_.isActive()) return;
    // The signal wavers a little from round to round, as a real one does.
    const int wobble = (advertiseRound_ * 7) % 5;
    ++advertiseRound_;
    emit scanResult(QString::fromLatin1(kAdapterId), QString::fromLatin1(kAdapterName), -52 + wobble);
    emit scanResult(QString::fromLatin1(kOtherDeviceId), QStringLiteral("Kitchen Light"), -71);
    emit scanResult(QString::fromLatin1(kUnnamedDeviceId), QString(), -80);
}

// Only kAdapterId connects; the timeout is ignored. Connecting again while connected resets the
// adapter state the same way. readings_ is kept, so sensor values continue across connections.
void SimulatedElm327::connectDevice(const QString& deviceId, int /*timeoutMs*/, Done done) {
    if (deviceId != QLatin1String(kAdapterId)) {
        later([done] { done(BleError{QString::fromLatin1(kBleConnectFailedCode),
                                     QStringLiteral("The device does not accept connections")}); });
        return;
    }
    later([this, done] {
        connected_ = true;
        notifying_ = false;
        echo_ = true;
        searchPending_ = true;
        headersOn_ = options_.headers;
        protocolFound_ = false;
        lineBuffer_.clear();
        commands_.clear();
        chunks_.clear();
        emit connectionChanged(QString::fromLatin1(kAdapterId), true);
        done(std::nullopt);
    }, 20);
}

void SimulatedElm327::discoverServices(const QString& deviceId, ServicesDone done) {
    if (!isConnected(deviceId)) {
        later([done] { done(BleError{QString::fromLatin1(kBleNotConnectedCode), QStringLiteral("Not connected")}, {}); });
        return;
    }
    QList<BleServiceInfo> services;
    BleCharacteristicInfo deviceName{shortUuid("2a00"), true, false, false, false, false};
    services.append({shortUuid("1800"), {deviceName}});
    // In the ffe0 layout notifyUuid and writeUuid are the same characteristic, so one entry serves
    // both directions.
    if (options_.layout == SimulatedElm327Options::Layout::ffe0) {
        services.append({serviceUuid(), {BleCharacteristicInfo{notifyUuid(), true, true, true, true, false}}});
    } else {
        services.append({serviceUuid(),
                         {BleCharacteristicInfo{notifyUuid(), true, false, false, true, false},
                          BleCharacteristicInfo{writeUuid(), false, true, true, false, false}}});
    }
    later([done, services] { done(std::nullopt, services); }, 10);
}

bool SimulatedElm327::reachable(const QString& deviceId, const QString& serviceUuid,
                                const QString& characteristicUuid, const QString& expectedUuid,
                                const QString& refusal, const Done& done) {
    if (!isConnected(deviceId)) {
        later([done] { done(BleError{QString::fromLatin1(kBleNotConnectedCode), QStringLiteral("Not connected")}); });
        return false;
    }
    // Compared with this->serviceUuid() because the parameter shadows the member function.
    if (serviceUuid != this->serviceUuid() || characteristicUuid != expectedUuid) {
        later([done, refusal] {
            done(BleError{QString::fromLatin1(kBleUnknownCharacteristicCode), refusal});
        });
        return false;
    }
    return true;
}

void SimulatedElm327::setNotify(const QString& deviceId, const QString& serviceUuid,
                                const QString& characteristicUuid, bool enable, Done done) {
    if (!reachable(deviceId, serviceUuid, characteristicUuid, notifyUuid(),
                   QStringLiteral("The characteristic cannot notify"), done)) {
        return;
    }
    // Set at once, before `done` runs. While it is false, sendNextChunk still consumes queued
    // chunks but emits nothing.
    notifying_ = enable;
    later([done] { done(std::nullopt); });
}

void SimulatedElm327::write(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
                            const QByteArray& value, bool /*withoutResponse*/, Done done) {
    if (!reachable(deviceId, serviceUuid, characteristicUuid, writeUuid(),
                   QStringLiteral("The characteristic is not writable"), done)) {
        return;
    }
    // The write is confirmed before its bytes are parsed, and before any drop it causes. One write
    // may carry several command lines or part of one; an unterminated tail waits in lineBuffer_.
    later([done] { done(std::nullopt); });
    lineBuffer_.append(value);
    // The test comes after appending, so a write that pushes the buffer past 4096 bytes also loses
    // any complete lines it carried.
    if (lineBuffer_.size() > 4096) lineBuffer_.clear();  // a runaway line is dropped, like the adapter's buffer
    qsizetype end = -1;
    while ((end = lineBuffer_.indexOf('\r')) >= 0) {
        const QString command = QString::fromLatin1(lineBuffer_.left(end));
        lineBuffer_.remove(0, end + 1);
        commands_.append(command);
        // commands_ is cleared on each connect, so the count runs from the connection. With N=3,
        // the third line is logged but never answered, any bytes after it stay unparsed, and the
        // link drops on a later turn.
        if (options_.dropAfterCommands > 0 && commands_.size() >= options_.dropAfterCommands) {
            later([this] { dropLink(); });
            return;
        }
        queueReply(respond(command));
    }
}

// This is the digit after "A" in the ATDPN answer: "A6" for CAN, "A3" and "A5" for the two K-line
// buses.
int SimulatedElm327::protocolNumber() const {
    switch (options_.protocol) {
    case SimulatedElm327Options::Protocol::iso9141: return 3;
    case SimulatedElm327Options::Protocol::kwp: return 5;
    case SimulatedElm327Options::Protocol::can: break;
    }
    return 6;
}

QList<QByteArray> SimulatedElm327::frames(int unit, const QByteArray& data) const {
    QList<QByteArray> lines;
    if (options_.protocol != SimulatedElm327Options::Protocol::can) {
        if (!headersOn_) return {hexBytes(data)};
        // Format (or length) byte, target, sender; the data; a checksum over all of them.
        const bool kwp = options_.protocol == SimulatedElm327Options::Protocol::kwp;
        // For ISO 9141 data 41 05 82 from unit 0: 48 6B 10 41 05 82 plus the low byte of their sum
        // (395 = 0x18B), giving "48 6B 10 41 05 82 8B". KWP puts 0x80 plus the data length first,
        // e.g. 83 F1 10.
        QByteArray frame = bytes({kwp ? 0x80 | int(data.size()) : 0x48, kwp ? 0xF1 : 0x6B, unit == 0 ? 0x10 : 0x18});
        frame += data;
        int sum = 0;
        for (const char b : frame) sum += static_cast<quint8>(b);
        frame += char(sum & 0xFF);
        return {hexBytes(frame)};
    }
    const QByteArray sender = unit == 0 ? "7E8" : "7E9";
    const char padding = unit == 0 ? char(0xAA) : char(0x00);
    // With headers, a count byte precedes the data and the frame is padded to eight bytes: 41 0C
    // 1F 78 from unit 0 prints "7E8 04 41 0C 1F 78 AA AA AA".
    if (data.size() <= 7) {
        if (!headersOn_) return {hexBytes(data)};
        const QByteArray frame = (QByteArray(1, char(data.size())) + data).leftJustified(8, padding);
        return {sender + ' ' + hexBytes(frame)};
    }
    // Segmented: a first frame with six bytes, then consecutive frames of seven.
    if (!headersOn_) lines.append(QByteArray::number(data.size(), 16).rightJustified(3, '0').toUpper());
    // For 10 data bytes without headers the lines are "00A", then "0: " with bytes 0 to 5, then
    // "1: " with bytes 6 to 9 and three padding bytes. Indexes wrap after F.
    qsizetype at = 0;
    for (int index = 0; at < data.size(); ++index) {
        const qsizetype take = index == 0 ? 6 : 7;
        const QByteArray part = data.mid(at, take).leftJustified(take, padding);
        at += take;
        if (!headersOn_) {
            lines.append(QByteArray::number(index % 16, 16).toUpper() + ": " + hexBytes(part));
        } else if (index == 0) {
            // The first frame's PCI holds 0x10 with the high bits of the length, then the low
            // length byte, so 10 bytes start "7E8 10 0A".
            lines.append(sender + ' ' + hexBytes(bytes({0x10 | int(data.size() >> 8), int(data.size())}) + part));
        } else {
            lines.append(sender + ' ' + hexBytes(QByteArray(1, char(0x20 | (index % 16))) + part));
        }
    }
    return lines;
}

// Only the engine (unit 0) holds stored codes; the gearbox always answers an empty list.
QList<QByteArray> SimulatedElm327::troubleCodeAnswer(int unit) const {
    QByteArray codes;
    if (unit == 0) {
        for (const QString& code : options_.storedCodes) codes += codeBytes(code).value_or(QByteArray());
    }
    if (options_.protocol == SimulatedElm327Options::Protocol::can) {
        // With the default P0301 and P0171 the data is 43 02 03 01 01 71; with headers on it
        // prints "7E8 06 43 02 03 01 01 71 AA".
        return frames(unit, bytes({0x43, int(codes.size() / 2)}) + codes);
    }
    // Three codes per frame, the last one filled with zeros; an empty answer is one such frame.
    QList<QByteArray> lines;
    qsizetype at = 0;
    // A do-while, so no codes still yields one frame, 43 00 00 00 00 00 00. Four codes give two
    // frames, the second holding two real bytes and four zeros.
    do {
        lines += frames(unit, QByteArray(1, char(0x43)) + codes.mid(at, 6).leftJustified(6, char(0)));
        at += 6;
    } while (at < codes.size());
    return lines;
}

QByteArray SimulatedElm327::respond(const QString& line) {
    // The command is normalised, so "at z" matches ATZ, while the echo repeats the line exactly as
    // received.
    const QString command = line.trimmed().toUpper().remove(QLatin1Char(' '));
    QByteArray reply;
    if (echo_) reply += line.toLatin1() + '\r';
    QByteArray body;
    const bool kLine = options_.protocol != SimulatedElm327Options::Protocol::can;
    const auto searching = [this, kLine]() -> QByteArray {
        // Any OBD request marks the protocol as found, even in the noData scenario. The search
        // banner appears only once until ATZ, ATWS or ATSP re-arms searchPending_.
        protocolFound_ = true;
        if (options_.scenario != SimulatedElm327Options::Scenario::searching || !searchPending_) return {};
        searchPending_ = false;
        return kLine ? "BUS INIT: ...OK\r" : "SEARCHING...\r";
    };
    // Every unit that answers, one frame per line.
    const auto answer = [this](const QByteArray& engine, const std::optional<QByteArray>& gearbox = std::nullopt) {
        // The gearbox frames follow only when a second unit is configured and a gearbox answer is
        // given, so 0105 and 015E always come from the engine alone.
        QList<QByteArray> lines = frames(0, engine);
        if (options_.secondUnit && gearbox) lines += frames(1, *gearbox);
        return lines.join('\r');
    };
    if (command == QLatin1String("ATZ") || command == QLatin1String("ATWS")) {
        echo_ = true;
        searchPending_ = true;
        headersOn_ = options_.headers;
        protocolFound_ = false;
        // The leading carriage return puts a blank line before the banner, as after a real reset.
        // readings_ survives the reset.
        body = "\rELM327 v1.5";
    } else if (command == QLatin1String("ATE0")) {
        echo_ = false;
        body = "OK";
    } else if (command == QLatin1String("ATE1")) {
        echo_ = true;
        body = "OK";
    } else if (command == QLatin1String("ATH0") || command == QLatin1String("ATH1")) {
        headersOn_ = command.endsWith(u'1');
        body = "OK";
    } else if (command == QLatin1String("ATDPN")) {
        body = protocolFound_ ? "A" + QByteArray::number(protocolNumber(), 16).toUpper() : QByteArray("0");
    } else if (command == QLatin1String("ATI")) {
        body = "ELM327 v1.5";
    } else if (command == QLatin1String("ATRV")) {
        body = "12.6V";
    } else if (command.startsWith(QLatin1String("ATSP"))) {
        searchPending_ = true;
        protocolFound_ = false;
        body = "OK";
    } else if (command.startsWith(QLatin1String("AT"))) {
        body = "OK";
    } else if (command == QLatin1String("03")) {
        const QByteArray prefix = searching();
        if (options_.scenario == SimulatedElm327Options::Scenario::noData) {
            body = prefix + "NO DATA";
        } else {
            QList<QByteArray> lines = troubleCodeAnswer(0);
            if (options_.secondUnit) lines += troubleCodeAnswer(1);
            body = prefix + lines.join('\r');
        }
    } else if (command.startsWith(QLatin1String("01")) && command.size() == 4) {
        const QByteArray prefix = searching();
        if (options_.scenario == SimulatedElm327Options::Scenario::noData) {
            body = prefix + "NO DATA";
        } else if (command == QLatin1String("0100")) {
            // The engine and gearbox answers are fixed byte strings.
            body = prefix + answer(QByteArray::fromHex("4100BE1FB811"), QByteArray::fromHex("410080000000"));
        } else if (command == QLatin1String("010C")) {
            // Idle with the driver blipping the throttle now and then.
            ++readings_;
            // Only this request advances readings_, and coolant and fuel follow it. Take readings_
            // = 1: sin(0.9) ≈ 0.7833, so 1300 × 1.7833 / 2 ≈ 1159. Adding 820 and 35 gives 2014,
            // raw 8056, bytes 1F 78. The result stays between 820 and 2190.
            const int rpm = 820 + static_cast<int>(std::lround(1300.0 * (1 + qSin(readings_ * 0.9)) / 2)) +
                            (readings_ % 3) * 35;
            const int raw = rpm * 4;
            // The gearbox reports its own input shaft, standing still.
            body = prefix + answer(bytes({0x41, 0x0C, raw >> 8, raw}),
                                   QByteArray::fromHex("410C0000"));
        } else if (command == QLatin1String("0105")) {
            // Warming up towards the thermostat's 90 degrees.
            const int coolant = std::min(90, 58 + 4 * readings_);
            // The coolant byte is the temperature plus 40: at readings_ 0 it is 58 (0x62), and it
            // reaches the cap of 90 at readings_ 8.
            body = prefix + answer(bytes({0x41, 0x05, coolant + 40}));
        } else if (command == QLatin1String("015E")) {
            // With readings_ = 1, litres is 2 and raw 41, sent as 00 29.
            const int litres = 1 + (readings_ % 5);
            const int raw = litres * 20 + (readings_ % 7);
            body = prefix + answer(bytes({0x41, 0x5E, raw >> 8, raw}));
        } else {
            body = prefix + "NO DATA";
        }
    } else if (command == QLatin1String("04")) {
        // This only acknowledges; options_.storedCodes is untouched, so the next 03 lists the same
        // codes.
        body = "44";
    } else if (command.isEmpty()) {
        // A bare carriage return gets only the "\r\r>" prompt, after its echo.
        body = "";
    } else {
        body = "?";
    }
    // Every reply, even "?", ends with the prompt, which is how a reader knows the reply is
    // complete.
    reply += body + "\r\r>";
    return reply;
}

void SimulatedElm327::queueReply(const QByteArray& reply) {
    // Idleness is checked before appending. If an earlier reply is still going out, the new chunks
    // join its queue and keep the running cadence instead of restarting the delay.
    const bool idle = chunks_.isEmpty() && !chunkTimer_.isActive();
    if (options_.chunkSize > 0) {
        // With chunkSize 20, a 45-byte reply goes out as 20, 20 and 5 bytes: the first after
        // replyDelayMs, the rest chunkGapMs apart.
        for (qsizetype i = 0; i < reply.size(); i += options_.chunkSize) chunks_.append(reply.mid(i, options_.chunkSize));
    } else {
        chunks_.append(reply);
    }
    if (idle) chunkTimer_.start(options_.replyDelayMs);
}

void SimulatedElm327::sendNextChunk() {
    if (chunks_.isEmpty() || !connected_) return;
    // Taken even when notify is off, so a reply sent before setNotify(true) is lost rather than
    // held back.
    const QByteArray chunk = chunks_.takeFirst();
    if (notifying_) emit valueChanged(QString::fromLatin1(kAdapterId), serviceUuid(), notifyUuid(), chunk);
    if (!chunks_.isEmpty()) chunkTimer_.start(options_.chunkGapMs);
}

void SimulatedElm327::dropLink() {
    // The guard makes a second drop a no-op, so connectionChanged(false) is emitted once per link.
    // lineBuffer_ is left here and cleared on the next connect.
    if (!connected_) return;
    connected_ = false;
    notifying_ = false;
    chunks_.clear();
    chunkTimer_.stop();
    emit connectionChanged(QString::fromLatin1(kAdapterId), false);
}

bool SimulatedElm327::isConnected(const QString& deviceId) {
    return connected_ && deviceId == QLatin1String(kAdapterId);
}

void SimulatedElm327::disconnectDevice(const QString& deviceId, Done done) {
    if (deviceId == QLatin1String(kAdapterId) && connected_) {
        later([this] { dropLink(); });
    }
    // Succeeds for any id and when already disconnected. The drop is scheduled with no delay and
    // `done` 1 ms later.
    later([done] { done(std::nullopt); }, 1);
}

}  // namespace korvanta::plugins
