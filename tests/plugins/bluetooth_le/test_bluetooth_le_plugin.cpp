// The Bluetooth LE plug-in with the simulated ELM327 adapter behind its channel: scan results,
// both characteristic layouts, the ELM327 command state, chunked and slow replies, a dropped
// link, and argument checks. The real central is only asked whether this machine has Bluetooth.
#include "plugins/bluetooth_le/bluetooth_le_plugin.h"
#include "plugins/bluetooth_le/qt_ble_central.h"
#include "plugins/bluetooth_le/simulated_elm327.h"
#include "runtime/event_channel.h"
#include "tests/plugins/method_call_helper.h"

#include <gtest/gtest.h>

namespace korvanta::plugins {
namespace {

using runtime::MethodResponse;
using testing::callMethod;
using testing::spinUntil;

const QString kChannel = QString::fromLatin1(runtime::channels::kBluetoothLe);
const QString kEvents = QString::fromLatin1(runtime::channels::kBluetoothLeEvents);
// The simulated adapter's device id, used by every connect and characteristic address in these
// tests.
const QString kId = QString::fromLatin1(SimulatedElm327::kAdapterId);

// Expands a 16-bit short id onto the Bluetooth base UUID; for example, uuid("fff0") gives
// "0000fff0-0000-1000-8000-00805f9b34fb".
QString uuid(const char* shortId) {
    return QStringLiteral("0000") + QLatin1String(shortId) + QStringLiteral("-0000-1000-8000-00805f9b34fb");
}

class BluetoothLePluginTest : public ::testing::Test {
protected:
    // Shortens the simulator's reply delay, chunk gap and advertising interval so the tests run
    // quickly; every other option comes from the caller. Each fixture test calls start before any
    // call, because the plugin is only built here. The subscription is kept in a member so events
    // keep arriving into `events` for the whole test.
    void start(SimulatedElm327Options options) {
        options.replyDelayMs = 1;
        options.chunkGapMs = 1;
        options.advertiseIntervalMs = 5;
        plugin = std::make_unique<BluetoothLePlugin>(&messenger, std::make_unique<SimulatedElm327>(options));
        runtime::EventChannel::Listener listener;
        listener.onEvent = [this](const QVariant& event) { events.append(event.toMap()); };
        subscription = runtime::EventChannel(&messenger, kEvents).listen({}, listener);
    }
    MethodResponse call(const QString& method, const QVariantMap& args = {}) {
        return callMethod(&messenger, kChannel, method, args);
    }
    QVariantMap characteristic(const QString& service, const QString& c) const {
        return {{"deviceId", kId}, {"serviceUuid", service}, {"characteristicUuid", c}};
    }
    // The text notified since `from`, until the prompt.
    QByteArray replyFrom(qsizetype from) {
        QByteArray text;
        EXPECT_TRUE(spinUntil([&] {
            text.clear();
            for (qsizetype i = from; i < events.size(); ++i) {
                if (events[i].value("type") == "value") text += events[i].value("value").toByteArray();
            }
            return text.contains('>');
        }));
        return text;
    }
    QByteArray exchange(const QString& service, const QString& write, const QByteArray& command) {
        // The event count is taken before writing, so only notifications caused by this command
        // are read back.
        const qsizetype from = events.size();
        QVariantMap args = characteristic(service, write);
        // "\r" ends the command; without it the simulator has nothing to answer.
        args.insert("value", command + "\r");
        args.insert("withoutResponse", true);
        EXPECT_TRUE(call("write", args).isSuccess());
        return replyFrom(from);
    }
    // Replies to writes arrive only as notifications, so notify must be enabled on the listening
    // characteristic before any exchange.
    void connectAndListen(const QString& service, const QString& notify) {
        ASSERT_TRUE(call("connect", {{"deviceId", kId}, {"timeoutMs", 1000}}).isSuccess());
        QVariantMap args = characteristic(service, notify);
        args.insert("enable", true);
        ASSERT_TRUE(call("setNotify", args).isSuccess());
    }

    runtime::LocalMessenger messenger;
    std::unique_ptr<BluetoothLePlugin> plugin;
    QList<QVariantMap> events;
    // Declared last, so the subscription is destroyed first, before the plugin and the messenger
    // it listens on.
    std::unique_ptr<runtime::EventSubscription> subscription;
};

TEST_F(BluetoothLePluginTest, ScanAdvertisesTheAdapterAndOtherDevices) {
    start({});
    EXPECT_EQ(call("isSupported").value, true);
    EXPECT_EQ(call("requestPermission").value, "granted");
    // With timeoutMs 60 the scan ends on its own with a scanFinished event.
    ASSERT_TRUE(call("startScan", {{"timeoutMs", 60}}).isSuccess());
    ASSERT_TRUE(spinUntil([&] {
        return std::any_of(events.begin(), events.end(), [](const QVariantMap& e) { return e.value("type") == "scanFinished"; });
    }));
    QSet<QString> names;
    bool unnamed = false;
    for (const QVariantMap& e : events) {
        if (e.value("type") != "scanResult") continue;
        // A result whose name is null counts as an unnamed device.
        if (e.value("name").isNull()) unnamed = true; else names.insert(e.value("name").toString());
    }
    EXPECT_EQ(names, (QSet<QString>{"OBDII", "Kitchen Light"}));
    EXPECT_TRUE(unnamed);
}

TEST_F(BluetoothLePluginTest, Fff0LayoutAnswersTheElmCommands) {
    start({});
    ASSERT_TRUE(call("connect", {{"deviceId", kId}, {"timeoutMs", 1000}}).isSuccess());
    const MethodResponse services = call("discoverServices", {{"deviceId", kId}});
    ASSERT_TRUE(services.isSuccess());
    const QVariantList list = services.value.toList();
    // The adapter offers two services; the second is fff0, with fff1 listed first as notify and
    // the next entry as write-without-response.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].toMap().value("uuid"), uuid("fff0"));
    const QVariantList chars = list[1].toMap().value("characteristics").toList();
    EXPECT_EQ(chars[0].toMap().value("uuid"), uuid("fff1"));
    EXPECT_EQ(chars[0].toMap().value("properties").toMap().value("notify"), true);
    EXPECT_EQ(chars[1].toMap().value("properties").toMap().value("writeWithoutResponse"), true);
    connectAndListen(uuid("fff0"), uuid("fff1"));

    // After ATZ echo is on, so ATE0 is itself still echoed and only later commands come back
    // without the echo.
    EXPECT_EQ(exchange(uuid("fff0"), uuid("fff2"), "ATZ"), "ATZ\r\rELM327 v1.5\r\r>");  // echo on after reset
    EXPECT_EQ(exchange(uuid("fff0"), uuid("fff2"), "ATE0"), "ATE0\rOK\r\r>");
    EXPECT_EQ(exchange(uuid("fff0"), uuid("fff2"), "ATL0"), "OK\r\r>");
    // Mode 01 answers start with 41 and then the requested PID; the data bytes are not checked.
    EXPECT_TRUE(exchange(uuid("fff0"), uuid("fff2"), "010C").startsWith("41 0C "));
    EXPECT_TRUE(exchange(uuid("fff0"), uuid("fff2"), "0105").startsWith("41 05 "));
    EXPECT_TRUE(exchange(uuid("fff0"), uuid("fff2"), "015E").startsWith("41 5E "));
    EXPECT_EQ(exchange(uuid("fff0"), uuid("fff2"), "03"), "43 02 03 01 01 71\r\r>");
    // 0142 answers NO DATA, and an unknown command answers "?", each followed by the prompt.
    EXPECT_EQ(exchange(uuid("fff0"), uuid("fff2"), "0142"), "NO DATA\r\r>");
    EXPECT_EQ(exchange(uuid("fff0"), uuid("fff2"), "HELLO"), "?\r\r>");
    EXPECT_EQ(call("isConnected", {{"deviceId", kId}}).value, true);
}

TEST_F(BluetoothLePluginTest, ReadingsChangeFromOneToTheNext) {
    start({});
    connectAndListen(uuid("fff0"), uuid("fff1"));
    // Echo is turned off so that the two 010C replies differ only in their values.
    exchange(uuid("fff0"), uuid("fff2"), "ATE0");
    const QByteArray first = exchange(uuid("fff0"), uuid("fff2"), "010C");
    const QByteArray second = exchange(uuid("fff0"), uuid("fff2"), "010C");
    EXPECT_NE(first, second);
}

TEST_F(BluetoothLePluginTest, SingleCharacteristicLayoutChunksSearchingAndNoData) {
    SimulatedElm327Options options;
    // In the ffe0 layout a single characteristic, ffe1, is both written to and notified from.
    options.layout = SimulatedElm327Options::Layout::ffe0;
    // No notification may exceed 20 bytes, so the SEARCHING reply must come in at least two
    // chunks.
    options.chunkSize = 20;
    options.scenario = SimulatedElm327Options::Scenario::searching;
    start(options);
    connectAndListen(uuid("ffe0"), uuid("ffe1"));
    exchange(uuid("ffe0"), uuid("ffe1"), "ATE0");
    const qsizetype from = events.size();
    const QByteArray reply = exchange(uuid("ffe0"), uuid("ffe1"), "010C");
    EXPECT_TRUE(reply.startsWith("SEARCHING...\r41 0C ")) << reply.constData();
    int chunks = 0;
    for (qsizetype i = from; i < events.size(); ++i) {
        if (events[i].value("type") == "value") {
            ++chunks;
            EXPECT_LE(events[i].value("value").toByteArray().size(), 20);
        }
    }
    EXPECT_GE(chunks, 2);
    // Only the first OBD request is preceded by SEARCHING...; this one starts with its answer.
    EXPECT_TRUE(exchange(uuid("ffe0"), uuid("ffe1"), "0105").startsWith("41 05"));  // searched once only

    // The simulator is used directly here: respond returns the full reply text, without going
    // through the plugin.
    SimulatedElm327 noData([] {
        SimulatedElm327Options o;
        o.scenario = SimulatedElm327Options::Scenario::noData;
        return o;
    }());
    // A fresh adapter still echoes, so ATE0 comes back with the command before OK.
    EXPECT_EQ(noData.respond("ATE0"), "ATE0\rOK\r\r>");
    EXPECT_EQ(noData.respond("010C"), "NO DATA\r\r>");
}

TEST(SimulatedElm327Replies, ProtocolsHeadersCodesAndASecondUnit) {
    // Builds an adapter from the given options, then resets it and turns echo off so replies hold
    // only the answer.
    const auto adapter = [](SimulatedElm327Options::Protocol protocol, bool headers, QStringList codes, bool gearbox) {
        SimulatedElm327Options o;
        o.protocol = protocol;
        o.headers = headers;
        o.storedCodes = std::move(codes);
        o.secondUnit = gearbox;
        auto elm = std::make_unique<SimulatedElm327>(o);
        elm->respond("ATZ");
        elm->respond("ATE0");
        return elm;
    };
    using Protocol = SimulatedElm327Options::Protocol;
    const QStringList four{"P0133", "P0301", "P0171", "P0420"};
    struct Case {
        const char* name;
        std::unique_ptr<SimulatedElm327> elm;
        QByteArray dpnBefore, dpnAfter, codes;
    };
    // In every case ATDPN answers "0" before the first request and the case's own value after 0100
    // has been sent. Four codes split into numbered segments on CAN without headers, and into two
    // frames on ISO 9141-2.
    Case cases[] = {
        {"CAN, headers off, one frame", adapter(Protocol::can, false, {"P0133", "P0301"}, false), "0", "A6",
         "43 02 01 33 03 01\r\r>"},
        {"CAN, headers off, segmented", adapter(Protocol::can, false, four, false), "0", "A6",
         "00A\r0: 43 04 01 33 03 01\r1: 01 71 04 20 AA AA AA\r\r>"},
        {"CAN, headers on, two units", adapter(Protocol::can, true, four, true), "0", "A6",
         "7E8 10 0A 43 04 01 33 03 01\r7E8 21 01 71 04 20 AA AA AA\r7E9 02 43 00 00 00 00 00 00\r\r>"},
        {"ISO 9141-2, headers off, two frames", adapter(Protocol::iso9141, false, four, false), "0", "A3",
         "43 01 33 03 01 01 71\r43 04 20 00 00 00 00\r\r>"},
        {"ISO 9141-2, headers on, two units", adapter(Protocol::iso9141, true, {"P0133"}, true), "0", "A3",
         "48 6B 10 43 01 33 00 00 00 00 3A\r48 6B 18 43 00 00 00 00 00 00 0E\r\r>"},
        {"KWP, headers on", adapter(Protocol::kwp, true, {"P0133", "P0301"}, false), "0", "A5",
         "87 F1 10 43 01 33 03 01 00 00 03\r\r>"},
        {"KWP, no codes", adapter(Protocol::kwp, false, {}, false), "0", "A5", "43 00 00 00 00 00 00\r\r>"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.elm->respond("ATDPN"), c.dpnBefore + "\r\r>");
        // Its reply is not checked; it is sent so that the following ATDPN reports the protocol in
        // use.
        c.elm->respond("0100");
        EXPECT_EQ(c.elm->respond("ATDPN"), c.dpnAfter + "\r\r>");
        // Compared as std::string so a mismatch prints the readable reply.
        EXPECT_EQ(c.elm->respond("03").toStdString(), c.codes.toStdString());
    }
    // Headers switch with ATH1 and ATH0, and a reset brings back the configured default.
    auto elm = adapter(Protocol::can, false, {"P0133"}, false);
    // With ATH1 the same request gains the "7E8 03" header in front of "41 05"; ATH0 removes it.
    elm->respond("ATH1");
    EXPECT_EQ(elm->respond("0105").left(12), "7E8 03 41 05");
    elm->respond("ATH0");
    EXPECT_TRUE(elm->respond("0105").startsWith("41 05 "));
}

TEST(SimulatedElm327Replies, SettingsFromTheEnvironment) {
    qputenv("KORVANTA_OBD_SIMULATE_PROTOCOL", "kwp");
    qputenv("KORVANTA_OBD_SIMULATE_HEADERS", "1");
    // Codes are upper-cased and trimmed, and the entry "nonsense" is dropped.
    qputenv("KORVANTA_OBD_SIMULATE_CODES", "p0133, U0100,nonsense");
    // "2" units turns secondUnit on.
    qputenv("KORVANTA_OBD_SIMULATE_UNITS", "2");
    const SimulatedElm327Options options = SimulatedElm327Options::fromEnvironment();
    EXPECT_EQ(options.protocol, SimulatedElm327Options::Protocol::kwp);
    EXPECT_TRUE(options.headers);
    EXPECT_EQ(options.storedCodes, (QStringList{"P0133", "U0100"}));
    EXPECT_TRUE(options.secondUnit);
    // "none" means no stored codes at all.
    qputenv("KORVANTA_OBD_SIMULATE_CODES", "none");
    EXPECT_TRUE(SimulatedElm327Options::fromEnvironment().storedCodes.isEmpty());
    // The variables are unset so the defaults can be checked and later tests are not affected.
    for (const char* name : {"KORVANTA_OBD_SIMULATE_PROTOCOL", "KORVANTA_OBD_SIMULATE_HEADERS", "KORVANTA_OBD_SIMULATE_CODES",
                             "KORVANTA_OBD_SIMULATE_UNITS"}) {
        qunsetenv(name);
    }
    const SimulatedElm327Options defaults = SimulatedElm327Options::fromEnvironment();
    EXPECT_EQ(defaults.protocol, SimulatedElm327Options::Protocol::can);
    EXPECT_FALSE(defaults.headers);
    // With nothing set, the stored codes are P0301 and P0171.
    EXPECT_EQ(defaults.storedCodes, (QStringList{"P0301", "P0171"}));
    EXPECT_FALSE(defaults.secondUnit);
}

TEST_F(BluetoothLePluginTest, TheLinkDropsWhenToldTo) {
    SimulatedElm327Options options;
    // ATZ is the first counted command and ATE0 the second; the link drops after that.
    options.dropAfterCommands = 2;
    start(options);
    connectAndListen(uuid("fff0"), uuid("fff1"));
    exchange(uuid("fff0"), uuid("fff2"), "ATZ");
    QVariantMap args = characteristic(uuid("fff0"), uuid("fff2"));
    args.insert("value", QByteArray("ATE0\r"));
    // This write asks for a response, unlike the writes in exchange().
    args.insert("withoutResponse", false);
    EXPECT_TRUE(call("write", args).isSuccess());
    ASSERT_TRUE(spinUntil([&] {
        return std::any_of(events.begin(), events.end(), [](const QVariantMap& e) {
            return e.value("type") == "connection" && e.value("connected") == false;
        });
    }));
    EXPECT_EQ(call("isConnected", {{"deviceId", kId}}).value, false);
    // Once the link has dropped, the same write answers not-connected.
    EXPECT_EQ(call("write", args).code, "not-connected");
}

TEST_F(BluetoothLePluginTest, BadArgumentsAndUnknownDevicesAreRefused) {
    start({});
    // startScan needs timeoutMs, and connect needs both deviceId and timeoutMs.
    EXPECT_EQ(call("startScan").code, "bad-args");
    EXPECT_EQ(call("connect", {{"deviceId", kId}}).code, "bad-args");
    EXPECT_EQ(call("connect", {{"timeoutMs", 10}}).code, "bad-args");
    // An id the simulator does not know fails to connect, and discoverServices before any connect
    // answers not-connected.
    EXPECT_EQ(call("connect", {{"deviceId", "00:00:00:00:00:09"}, {"timeoutMs", 10}}).code, "connect-failed");
    EXPECT_EQ(call("discoverServices", {{"deviceId", kId}}).code, "not-connected");
    ASSERT_TRUE(call("connect", {{"deviceId", kId}, {"timeoutMs", 1000}}).isSuccess());
    QVariantMap big = characteristic(uuid("fff0"), uuid("fff2"));
    // A 600-byte value is refused as bad arguments even while connected.
    big.insert("value", QByteArray(600, 'A'));
    big.insert("withoutResponse", true);
    EXPECT_EQ(call("write", big).code, "bad-args");
    QVariantMap wrong = characteristic(uuid("fff0"), uuid("fff1"));
    wrong.insert("value", QByteArray("ATZ\r"));
    wrong.insert("withoutResponse", true);
    // fff1 is the notify characteristic of this layout; writing to it answers
    // unknown-characteristic.
    EXPECT_EQ(call("write", wrong).code, "unknown-characteristic");
    EXPECT_EQ(call("noSuchMethod").kind, MethodResponse::Kind::NotImplemented);
    EXPECT_TRUE(call("disconnect", {{"deviceId", kId}}).isSuccess());
}

TEST(BluetoothLePluginMachine, WithoutAnAdapterEveryOperationAnswersUnsupported) {
    QtBleCentral probe;
    if (probe.isSupported()) GTEST_SKIP() << "this machine has Bluetooth";
    runtime::LocalMessenger messenger;
    // The real central is used here, and the test only runs on machines without Bluetooth.
    BluetoothLePlugin plugin(&messenger, std::make_unique<QtBleCentral>());
    EXPECT_EQ(callMethod(&messenger, kChannel, "isSupported").value, false);
    EXPECT_EQ(callMethod(&messenger, kChannel, "requestPermission").value, "unsupported");
    EXPECT_EQ(callMethod(&messenger, kChannel, "startScan", QVariantMap{{"timeoutMs", 10}}).code, "unsupported");
    EXPECT_EQ(callMethod(&messenger, kChannel, "connect", QVariantMap{{"deviceId", kId}, {"timeoutMs", 10}}).code,
              "unsupported");
}

}  // namespace
}  // namespace korvanta::plugins
