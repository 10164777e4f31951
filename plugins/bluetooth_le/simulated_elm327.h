// SimulatedElm327: a Bluetooth LE central that sees one ELM327-type OBD-II adapter named
// "OBDII" (and two devices that are not adapters), for demonstrations and tests on machines
// without Bluetooth. The adapter keeps the ELM327's command state (echo on after a reset,
// replies ending in "\r\r>", "?" for an unknown command), answers engine speed, coolant
// temperature and fuel rate with values that change on every reading, and holds stored trouble
// codes (two unless told otherwise). It answers in the car's bus protocol as an ELM327 prints
// it: CAN (a count byte in mode 03, answers longer than a frame as a byte count and numbered
// lines), or ISO 9141-2 / ISO 14230 on the K-line (no count byte, three codes per frame);
// with headers on, every frame starts with its sender (CAN "7E8 06 43 ..." padded to eight
// bytes, K-line "48 6B 10 ..." or "84 F1 10 ..." with the checksum at the end).
//
// Selected with KORVANTA_OBD_SIMULATE=1. Further settings (environment):
//   KORVANTA_OBD_SIMULATE_LAYOUT=ffe0      single FFE0/FFE1 characteristic (default FFF0/FFF1/FFF2)
//   KORVANTA_OBD_SIMULATE_CHUNK=20         notify replies in chunks of this many bytes
//   KORVANTA_OBD_SIMULATE_DELAY_MS=900     wait before the first byte of a reply
//   KORVANTA_OBD_SIMULATE_SCENARIO=searching|nodata
//   KORVANTA_OBD_SIMULATE_DROP_AFTER=N     the link drops when the N-th command arrives
//   KORVANTA_OBD_SIMULATE_PROTOCOL=can|iso9141|kwp   the car's bus (default can, 11-bit 500 kbaud)
//   KORVANTA_OBD_SIMULATE_HEADERS=1        headers on after every reset (ATH0/ATH1 still switch)
//   KORVANTA_OBD_SIMULATE_CODES=P0133,P0301,P0171,P0420   the stored codes ("none" for none)
//   KORVANTA_OBD_SIMULATE_UNITS=2          a gearbox unit answers engine speed and mode 03 too
#pragma once

#include "plugins/bluetooth_le/ble_central_backend.h"

#include <QList>
#include <QTimer>

namespace korvanta::plugins {

struct SimulatedElm327Options {
    enum class Layout { fff0, ffe0 };
    enum class Scenario { normal, searching, noData };
    enum class Protocol { can, iso9141, kwp };

    Layout layout = Layout::fff0;
    // Bytes per notification; 0 sends each reply whole.
    int chunkSize = 0;
    int replyDelayMs = 60;
    // Time between two chunks of one reply.
    int chunkGapMs = 15;
    Scenario scenario = Scenario::normal;
    // The link drops when this many commands have arrived (0: never).
    int dropAfterCommands = 0;
    // Time between two rounds of advertisements during a scan.
    int advertiseIntervalMs = 500;
    Protocol protocol = Protocol::can;
    // Headers on after a reset.
    bool headers = false;
    QStringList storedCodes{QStringLiteral("P0301"), QStringLiteral("P0171")};
    // A second control unit (the gearbox) answers too.
    bool secondUnit = false;

    static SimulatedElm327Options fromEnvironment();
};

class SimulatedElm327 : public BleCentralBackend {
    Q_OBJECT
public:
    static constexpr char kAdapterId[] = "5A:0B:D2:00:00:01";
    static constexpr char kAdapterName[] = "OBDII";
    static constexpr char kOtherDeviceId[] = "5A:0B:D2:00:00:02";
    static constexpr char kUnnamedDeviceId[] = "5A:0B:D2:00:00:03";

    explicit SimulatedElm327(SimulatedElm327Options options = {}, QObject* parent = nullptr);

    bool isSupported() override { return true; }
    bool isSimulated() const override { return true; }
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

    const SimulatedElm327Options& options() const { return options_; }
    // The adapter's reply to one command line (without the carriage return), as it would send
    // it; changes the adapter's state like the real one.
    QByteArray respond(const QString& command);
    // Every command line the adapter received, in order.
    const QStringList& commandLog() const { return commands_; }

private:
    QString serviceUuid() const;
    QString notifyUuid() const;
    QString writeUuid() const;
    // False, with `done` answered on a later turn, when `deviceId` is not connected or the
    // characteristic is not `expectedUuid` of the adapter's service (`refusal` says why).
    bool reachable(const QString& deviceId, const QString& serviceUuid, const QString& characteristicUuid,
                   const QString& expectedUuid, const QString& refusal, const Done& done);
    void advertise();
    void queueReply(const QByteArray& reply);
    void sendNextChunk();
    void dropLink();
    // Runs `fn` on a later turn of the event loop (so callbacks are never re-entrant).
    void later(std::function<void()> fn, int delayMs = 0);
    // The lines one unit (0 the engine, 1 the gearbox) prints for one answer's data bytes.
    QList<QByteArray> frames(int unit, const QByteArray& data) const;
    QList<QByteArray> troubleCodeAnswer(int unit) const;
    int protocolNumber() const;

    SimulatedElm327Options options_;
    bool connected_ = false;
    bool notifying_ = false;
    bool echo_ = true;
    bool searchPending_ = true;
    bool headersOn_ = false;
    bool protocolFound_ = false;
    int readings_ = 0;
    QByteArray lineBuffer_;
    QStringList commands_;
    QList<QByteArray> chunks_;
    QTimer chunkTimer_;
    QTimer scanTimer_;
    QTimer scanEnd_;
    int advertiseRound_ = 0;
};

}  // namespace korvanta::plugins
