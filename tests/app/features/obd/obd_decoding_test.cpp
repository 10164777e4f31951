// Reply decoding, characteristic choice and the records, as tables of cases.
#include "features/obd/data/obd_gatt_profile.h"
#include "features/obd/data/obd_reply_decoder.h"
#include "features/obd/domain/obd_models.h"
#include "platform/core/exception.h"
#include "plugins/bluetooth_le/simulated_elm327.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

// Protocol numbers as ObdProtocol::fromDescribeNumber returns them from the adapter's ATDPN answer
// (ProtocolFromTheAdapter checks "A3" gives 3). Each row passes one to the decoder to say which
// frame layout to expect; kUnknown (0) makes the decoder judge from the frame's own shape.
constexpr ObdProtocol kUnknown{0};
constexpr ObdProtocol kJ1850Pwm{1};
constexpr ObdProtocol kIso9141{3};
constexpr ObdProtocol kKwp5Baud{4};
constexpr ObdProtocol kKwpFast{5};
constexpr ObdProtocol kCan{6};
constexpr ObdProtocol kCan29{7};

// One mode-01 reply and what each of the three decoders must return for it. A nullopt means that
// decoder must refuse the reply, so every row also checks that the other two quantities are not
// read from it.
struct PidCase {
    const char* shape;
    const char* reply;
    ObdProtocol protocol;
    std::optional<int> rpm;
    std::optional<int> coolant;
    std::optional<double> fuel;
};

// One row per reply shape: each is read for all three quantities, so an answer to another
// command (a late reply, a notice) never passes for this one's.
TEST(ObdDecoding, ModeOneReplyShapes) {
    const auto none = std::nullopt;
    // Worked values: 03 E8 is 1000, a quarter of it 250 rpm, and 1A F8 is 6904, so 1726. Coolant
    // 7B is 123, less 40 gives 83, and 28 gives 0. Fuel rate 01 F4 is 500 over 20, 25.0, while 01
    // F5 (501) must also give 25.0, so the fraction is dropped. With two units, CAN takes sender
    // 7E8 whichever comes first, the K-line takes the lowest sender (10 over 18), and with headers
    // off the first answer wins.
    const PidCase cases[] = {
        {"plain", "41 0C 03 E8", kCan, 250, none, none},
        {"with the prompt", "41 0C 03 E8\r\r>", kCan, 250, none, none},
        {"protocol not known", "41 0C 03 E8\r\r>", kUnknown, 250, none, none},
        {"SEARCHING on the same line", "SEARCHING... 41 0C 03 E8", kUnknown, 250, none, none},
        {"SEARCHING on its own line", "SEARCHING...\r41 0C 03 E8\r\r>", kUnknown, 250, none, none},
        {"echo left on", "010C\r41 0C 1A F8\r\r>", kCan, 1726, none, none},
        {"echo and SEARCHING", "010C\rSEARCHING...\r41 0C 1A F8\r\r>", kUnknown, 1726, none, none},
        {"BUS INIT", "BUS INIT: ...OK\r41 0C 03 E8\r\r>", kIso9141, 250, none, none},
        {"BUS INIT on the same line", "BUS INIT: ...41 05 7B\r\r>", kKwpFast, none, 83, none},
        {"spaces off", "410C03E8\r\r>", kCan, 250, none, none},
        {"coolant", "41 05 7B", kCan, none, 83, none},
        {"coolant at -40 + 40", "41 05 28\r\r>", kCan, none, 0, none},
        {"fuel rate", "41 5E 01 F4", kCan, none, none, 25.0},
        {"fuel rate fraction dropped before it is a real", "41 5E 01 F5", kCan, none, none, 25.0},
        {"padding after the value", "41 0C 03 E8 00 00 00", kCan, 250, none, none},
        {"CAN header, AA padding", "7E8 04 41 0C 03 E8 AA AA AA\r\r>", kCan, 250, none, none},
        {"CAN header, 00 padding", "7E8 03 41 05 7B 00 00 00 00\r\r>", kUnknown, none, 83, none},
        {"CAN header, spaces off", "7E804410C03E8AAAAAA\r\r>", kCan, 250, none, none},
        {"CAN 29-bit header", "18 DA F1 10 03 41 05 7B 00 00 00 00\r\r>", kCan29, none, 83, none},
        {"ISO 9141-2 header and checksum", "48 6B 10 41 0C 03 E8 FB\r\r>", kIso9141, 250, none, none},
        {"KWP header with its length", "84 F1 10 41 0C 03 E8 BD\r\r>", kKwpFast, 250, none, none},
        {"KWP length byte, one data byte", "83 F1 10 41 05 7B 45\r\r>", kKwp5Baud, none, 83, none},
        {"K-line header, protocol not known", "48 6B 10 41 0C 03 E8 FB", kUnknown, 250, none, none},
        {"two units: gearbox first, engine 7E8 wins", "7E9 04 41 0C 00 00 00 00 00\r7E8 04 41 0C 03 E8 AA AA AA\r\r>",
         kCan, 250, none, none},
        {"two units: engine first", "7E8 04 41 0C 03 E8 AA AA AA\r7E9 04 41 0C 00 00 00 00 00\r\r>", kCan, 250, none, none},
        {"two units on the K-line: lowest sender", "48 6B 18 41 0C 00 00 18\r48 6B 10 41 0C 03 E8 FB\r\r>", kIso9141, 250,
         none, none},
        {"two units, headers off: the first answer", "41 0C 03 E8\r41 0C 00 00\r\r>", kCan, 250, none, none},
        {"data before STOPPED", "41 0C 03 E8\rSTOPPED\r\r>", kCan, 250, none, none},
        {"STOPPED before any data", "STOPPED\r41 0C 03 E8\r\r>", kCan, none, none, none},
        {"a line with a data error", "41 0C 03 E8 <DATA ERROR\r\r>", kCan, none, none, none},
        {"CAN ERROR", "CAN ERROR\r\r>", kCan, none, none, none},
        {"NO DATA", "NO DATA", kCan, none, none, none},
        {"NO DATA with the prompt", "NO DATA\r\r>", kUnknown, none, none, none},
        {"question mark", "?\r\r>", kCan, none, none, none},
        {"empty", "", kUnknown, none, none, none},
        {"cut short", "41 0C 03", kCan, none, none, none},
        {"a negative answer", "7F 01 12\r\r>", kCan, none, none, none},
    };
    // SCOPED_TRACE names the failing row by its shape, so a failure points to a row rather than to
    // an index.
    for (const PidCase& c : cases) {
        SCOPED_TRACE(c.shape);
        const QString reply = QString::fromLatin1(c.reply);
        // EXPECT_EQ on optionals compares presence as well as value, so a decoder that returns a
        // number where none is expected fails too.
        EXPECT_EQ(ObdReplyDecoder::engineSpeedRpm(reply, c.protocol), c.rpm);
        EXPECT_EQ(ObdReplyDecoder::coolantCelsius(reply, c.protocol), c.coolant);
        EXPECT_EQ(ObdReplyDecoder::fuelRateLph(reply, c.protocol), c.fuel);
    }
}

// Expected codes in reply order; QStringList equality is order-sensitive and counts repeats, so
// duplicates must survive decoding.
struct DtcCase {
    const char* shape;
    const char* reply;
    ObdProtocol protocol;
    QStringList codes;
};

TEST(ObdDecoding, ModeThreeReplyShapes) {
    const QString p0133 = QStringLiteral("P0133"), p0301 = QStringLiteral("P0301"), p0171 = QStringLiteral("P0171"),
                  p0420 = QStringLiteral("P0420"), p0700 = QStringLiteral("P0700");
    // Each code is two bytes. The first byte's top two bits pick the letter (00 P, 01 C, 10 B, 11
    // U), and the rest follow as hex digits: C1 23 is U0123, 4A BC is C0ABC and 81 00 is B0100. A
    // 00 00 pair is padding and never becomes P0000. In segmented CAN replies the leading 00A is
    // the byte count: 43 04 and eight code bytes make 10, and 00E (14) fits 43 06 and twelve.
    const DtcCase cases[] = {
        // CAN: "43", the count, then the codes.
        {"CAN two codes", "43 02 01 33 03 01", kCan, {p0133, p0301}},
        {"CAN one code", "43 01 00 16", kCan, {QStringLiteral("P0016")}},
        {"CAN zero group", "43 01 00 00", kCan, {}},
        {"CAN no codes", "43 00", kCan, {}},
        {"CAN U code", "43 01 C1 23", kCan, {QStringLiteral("U0123")}},
        {"CAN C code", "43 01 4A BC", kCan, {QStringLiteral("C0ABC")}},
        {"CAN B code", "43 01 81 00", kCan, {QStringLiteral("B0100")}},
        {"CAN repeat kept, half byte ignored", "43 02 03 01 03 01 0", kCan, {p0301, p0301}},
        {"CAN with the prompt", "43 02 03 01 01 71\r\r>", kCan, {p0301, p0171}},
        {"CAN after SEARCHING", "SEARCHING...\r43 01 01 71\r\r>", kUnknown, {p0171}},
        {"CAN with echo", "03\r43 01 01 71\r\r>", kCan, {p0171}},
        {"CAN count says fewer than the bytes", "43 01 01 33 03 01", kCan, {p0133}},
        {"CAN segmented", "00A\r0: 43 04 01 33 03 01\r1: 01 71 04 20 00 00 00\r\r>", kCan, {p0133, p0301, p0171, p0420}},
        {"CAN segmented, echo and SEARCHING, protocol not known",
         "03\rSEARCHING...\r00A\r0: 43 04 01 33 03 01\r1: 01 71 04 20 00 00 00\r\r>", kUnknown, {p0133, p0301, p0171, p0420}},
        {"CAN segmented over three lines", "00E\r0: 43 06 01 33 03 01\r1: 01 71 04 20 07 00 C1\r2: 23 00 00 00 00 00 00",
         kCan, {p0133, p0301, p0171, p0420, p0700, QStringLiteral("U0123")}},
        {"CAN header, AA padding", "7E8 06 43 02 01 33 03 01 AA\r\r>", kCan, {p0133, p0301}},
        {"CAN header, no codes, padding", "7E8 02 43 00 AA AA AA AA AA\r\r>", kCan, {}},
        {"CAN header, first and consecutive frames", "7E8 10 0A 43 04 01 33 03 01\r7E8 21 01 71 04 20 AA AA AA\r\r>", kCan,
         {p0133, p0301, p0171, p0420}},
        {"CAN 29-bit header", "18 DA F1 10 04 43 01 01 33 00 00 00\r\r>", kCan29, {p0133}},
        {"two units, headers off: no phantom from 43 00", "43 01 01 33\r43 00\r\r>", kCan, {p0133}},
        {"two units with headers: no phantom", "7E8 04 43 01 01 33 AA AA\r7E9 02 43 00 00 00 00 00\r\r>", kCan, {p0133}},
        {"two units: the union", "7E8 06 43 02 01 33 03 01 AA\r7E9 06 43 02 01 33 07 00 00\r\r>", kCan,
         {p0133, p0301, p0700}},
        {"data before STOPPED", "43 01 01 33\rSTOPPED\r\r>", kCan, {p0133}},
        {"segmented answer cut by STOPPED", "00A\r0: 43 04 01 33 03 01\rSTOPPED\r\r>", kCan, {p0133, p0301}},
        {"NO DATA", "NO DATA", kCan, {}},
        {"empty", "", kUnknown, {}},
        {"43 alone", "43", kCan, {}},
        {"another command's answer", "41 0C 01 F4\r\r>", kCan, {}},
        // ISO 9141-2: "43" and three codes, zero-padded, per frame; no count byte.
        {"ISO 9141-2 one code", "43 01 33 00 00 00 00\r\r>", kIso9141, {p0133}},
        {"ISO 9141-2 two codes", "43 01 33 03 01 00 00\r\r>", kIso9141, {p0133, p0301}},
        {"ISO 9141-2 two frames", "43 01 33 03 01 01 71\r43 04 20 00 00 00 00\r\r>", kIso9141, {p0133, p0301, p0171, p0420}},
        {"ISO 9141-2 no codes", "43 00 00 00 00 00 00\r\r>", kIso9141, {}},
        {"ISO 9141-2 BUS INIT", "BUS INIT: ...OK\r43 01 33 00 00 00 00\r\r>", kIso9141, {p0133}},
        {"ISO 9141-2 header and checksum", "48 6B 10 43 01 33 03 01 00 00 3E\r\r>", kIso9141, {p0133, p0301}},
        {"ISO 9141-2 two units", "48 6B 10 43 01 33 00 00 00 00 3A\r48 6B 18 43 00 00 00 00 00 00 0E\r\r>", kIso9141,
         {p0133}},
        // ISO 14230 (KWP): the same data; with headers the format byte may carry the length.
        {"KWP one code", "43 01 33 00 00 00 00\r\r>", kKwpFast, {p0133}},
        {"KWP 5-baud init", "43 01 33 03 01 00 00\r\r>", kKwp5Baud, {p0133, p0301}},
        {"KWP header and checksum", "87 F1 10 43 01 33 03 01 00 00 03\r\r>", kKwpFast, {p0133, p0301}},
        {"KWP header with a short frame", "83 F1 10 43 01 33 FB\r\r>", kKwpFast, {p0133}},
        {"J1850 PWM header", "41 6B 10 43 01 33 00 00 00 00 33\r\r>", kJ1850Pwm, {p0133}},
        // Protocol not reported: the frame's shape decides.
        {"unknown: six bytes after 43", "43 01 33 00 00 00 00\r\r>", kUnknown, {p0133}},
        {"unknown: count and pairs", "43 02 01 33 03 01\r\r>", kUnknown, {p0133, p0301}},
        {"unknown: K-line header", "48 6B 10 43 01 33 03 01 00 00 3E", kUnknown, {p0133, p0301}},
        {"unknown: CAN header", "7E8 06 43 02 01 33 03 01 AA", kUnknown, {p0133, p0301}},
        // The same bytes read as CAN: a count of 1 and the code 33 00.
        {"K-line bytes on CAN", "43 01 33 00 00 00 00\r\r>", kCan, {QStringLiteral("P3300")}},
    };
    for (const DtcCase& c : cases) {
        SCOPED_TRACE(c.shape);
        // The protocol is passed here. The one-argument form used in the simulated-car test must
        // reach the same codes from frame shapes alone.
        EXPECT_EQ(ObdReplyDecoder::troubleCodes(QString::fromLatin1(c.reply), c.protocol), c.codes);
    }
}

TEST(ObdDecoding, ProtocolFromTheAdapter) {
    // An answer gives the same number with or without the leading A. An echoed ATDPN line is
    // skipped. "?", empty and SEARCHING... all give 0, the not-known value.
    const std::pair<const char*, int> answers[] = {
        {"A6\r\r>", 6}, {"6\r\r>", 6},   {"A3", 3},     {"5", 5},          {"ATDPN\rA7\r\r>", 7},
        {"A0\r\r>", 0}, {"0\r\r>", 0}, {"?\r\r>", 0}, {"", 0},           {"SEARCHING...", 0},
    };
    for (const auto& [reply, number] : answers) {
        EXPECT_EQ(ObdProtocol::fromDescribeNumber(QString::fromLatin1(reply)).number, number) << reply;
    }
    // Numbers 1 to 5 fall in the K-line family and 6 to 12 in CAN. A default-constructed protocol
    // is in neither family and reports itself as not known.
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(ObdProtocol{n}.family(), ObdProtocol::Family::kLine) << n;
    for (int n = 6; n <= 12; ++n) EXPECT_EQ(ObdProtocol{n}.family(), ObdProtocol::Family::can) << n;
    EXPECT_EQ(ObdProtocol{}.family(), ObdProtocol::Family::unknown);
    EXPECT_FALSE(ObdProtocol{}.known());
}

// Frames are grouped by sender: 7E8's first frame (10 0A) and its consecutive frame (21) join even
// with 7E9's frame between them. Frame-control bytes are stripped, and the payload is cut to the
// 10 bytes the first frame declares, so the trailing AA padding is gone. 7E9's single frame
// declares 2 bytes, hence 43 00.
TEST(ObdDecoding, MessagesKeepEachSenderApart) {
    const QList<ObdMessage> messages = ObdReplyDecoder::messages(
        QStringLiteral("7E8 10 0A 43 04 01 33 03 01\r7E9 02 43 00 00 00 00 00\r7E8 21 01 71 04 20 AA AA AA\r\r>"), kCan);
    // ASSERT rather than EXPECT, so the indexing below never runs on a shorter list.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].sender, 0x7E8u);
    EXPECT_EQ(messages[0].data, QByteArray::fromHex("43040133030101710420"));
    EXPECT_EQ(messages[1].sender, 0x7E9u);
    EXPECT_EQ(messages[1].data, QByteArray::fromHex("4300"));
}

// The simulated adapter in every setting it offers, read the way the service reads it: the
// protocol from ATDPN after the first request, then the values and the stored codes.
TEST(ObdDecoding, EverySimulatedCarReadsBackItsCodesAndTheEngineSpeed) {
    using Protocol = plugins::SimulatedElm327Options::Protocol;
    // Zero, one, four and seven codes. Four already need two K-line frames at three codes per
    // frame. Seven add C, B and U letters and a third frame.
    const QList<QStringList> codeSets{{},
                                      {QStringLiteral("P0133")},
                                      {QStringLiteral("P0133"), QStringLiteral("P0301"), QStringLiteral("P0171"),
                                       QStringLiteral("P0420")},
                                      {QStringLiteral("P0133"), QStringLiteral("P0301"), QStringLiteral("P0171"),
                                       QStringLiteral("P0420"), QStringLiteral("C0035"), QStringLiteral("B1234"),
                                       QStringLiteral("U0100")}};
    // Every combination of protocol, headers, a second unit and code set: 3 × 2 × 2 × 4 = 48
    // simulated cars.
    for (const Protocol protocol : {Protocol::can, Protocol::iso9141, Protocol::kwp}) {
        for (const bool headers : {false, true}) {
            for (const bool gearbox : {false, true}) {
                for (const QStringList& codes : codeSets) {
                    SCOPED_TRACE(::testing::Message() << "protocol " << int(protocol) << ", headers " << headers
                                                      << ", gearbox " << gearbox << ", " << codes.size() << " codes");
                    plugins::SimulatedElm327Options options;
                    options.protocol = protocol;
                    options.headers = headers;
                    options.secondUnit = gearbox;
                    options.storedCodes = codes;
                    plugins::SimulatedElm327 elm(options);
                    // Reset, echo off, linefeeds off, automatic protocol search; the replies to
                    // these set-up commands are not checked.
                    for (const char* command : {"ATZ", "ATE0", "ATL0", "ATSP0"}) elm.respond(QString::fromLatin1(command));
                    // Before any request the adapter has not settled on a protocol, so its ATDPN
                    // answer must not read as known.
                    EXPECT_FALSE(ObdProtocol::fromDescribeNumber(QString::fromLatin1(elm.respond("ATDPN"))).known());
                    // The engine-speed reply is taken before the protocol is learned and decoded
                    // afterwards with the learned value, the order the service itself uses.
                    const QString rpmReply = QString::fromLatin1(elm.respond("010C"));
                    const ObdProtocol learned = ObdProtocol::fromDescribeNumber(QString::fromLatin1(elm.respond("ATDPN")));
                    ASSERT_TRUE(learned.known());
                    const auto rpm = ObdReplyDecoder::engineSpeedRpm(rpmReply, learned);
                    ASSERT_TRUE(rpm);
                    EXPECT_GE(*rpm, 800);  // the engine's, never the gearbox's standing shaft
                    // Coolant and fuel rate are checked only for presence, since their values are
                    // up to the simulator.
                    EXPECT_TRUE(ObdReplyDecoder::coolantCelsius(QString::fromLatin1(elm.respond("0105")), learned));
                    EXPECT_TRUE(ObdReplyDecoder::fuelRateLph(QString::fromLatin1(elm.respond("015E")), learned));
                    const QString codeReply = QString::fromLatin1(elm.respond("03"));
                    // Exact, ordered equality: the stored codes must come back in order across
                    // frames, with headers on or off, and with the second unit answering too.
                    EXPECT_EQ(ObdReplyDecoder::troubleCodes(codeReply, learned), codes) << codeReply.toStdString();
                    // Without the adapter's word, the frames' shapes tell the same.
                    EXPECT_EQ(ObdReplyDecoder::troubleCodes(codeReply), codes) << codeReply.toStdString();
                }
            }
        }
    }
}

// Builds a service record from its uuid and its characteristics.
BleService service(const QString& uuid, QList<BleCharacteristic> characteristics) {
    return {uuid, std::move(characteristics)};
}

// The field right after the uuid is always false here; the braced rows in ChoosesCharacteristics
// use the same field order, with that field set explicitly.
BleCharacteristic characteristic(const char* uuid, bool write, bool writeNr, bool notify, bool indicate = false) {
    return {QString::fromLatin1(uuid), false, write, writeNr, notify, indicate};
}

// Expands a short id into the Bluetooth base UUID: "fff0" becomes
// "0000fff0-0000-1000-8000-00805f9b34fb".
QString full(const char* shortId) {
    return QStringLiteral("0000") + QLatin1String(shortId) + QStringLiteral("-0000-1000-8000-00805f9b34fb");
}

// Base UUIDs shrink to lower-case short form without the leading zeros or braces, and a 32-bit id
// keeps all eight digits. A UUID outside the base range is only lower-cased.
TEST(ObdGattProfile, ShortestUuid) {
    EXPECT_EQ(ObdGattProfile::shortestUuid(full("fff0")), QStringLiteral("fff0"));
    EXPECT_EQ(ObdGattProfile::shortestUuid(QStringLiteral("{0000FFE0-0000-1000-8000-00805F9B34FB}")), QStringLiteral("ffe0"));
    EXPECT_EQ(ObdGattProfile::shortestUuid(QStringLiteral("1234abcd-0000-1000-8000-00805f9b34fb")), QStringLiteral("1234abcd"));
    EXPECT_EQ(ObdGattProfile::shortestUuid(QStringLiteral("E7810A71-73AE-499D-8C15-FAA9AEF0C3F2")),
              QStringLiteral("e7810a71-73ae-499d-8c15-faa9aef0c3f2"));
}

TEST(ObdGattProfile, ChoosesCharacteristics) {
    const QString fff1 = full("fff1"), fff2 = full("fff2"), ffe1 = full("ffe1");
    const QString vgateChar = QStringLiteral("bef8d6c9-9c21-4c9e-b632-bd58c1009f9f");
    struct Case {
        const char* name;
        QList<BleService> services;
        std::optional<QString> write;
        std::optional<QString> notify;
    };
    // fff2 carries the write flags and fff1 only notify, so they split; a lone ffe1 with both
    // serves both roles. A service whose uuid merely contains fff0 qualifies, but one containing
    // ffe0 does not. With no qualifying service, the earlier services' 2a06 (write) and 2a19
    // (notify) are expected over the later vendor characteristic that has every flag. The flag
    // after the uuid alone gives neither role.
    const QList<Case> cases = {
        {"fff0 layout",
         {service(full("1800"), {characteristic("00002a00-0000-1000-8000-00805f9b34fb", false, false, false)}),
          service(full("fff0"), {{fff1, false, false, false, true, false}, {fff2, false, true, true, false, false}})},
         fff2, fff1},
        {"ffe0 single characteristic", {service(full("ffe0"), {{ffe1, false, false, true, true, false}})}, ffe1, ffe1},
        {"vendor uuid containing fff0 qualifies",
         {service(full("180f"), {{full("2a19"), false, false, false, true, false}}),
          service(QStringLiteral("1234fff0-1111-2222-3333-444455556666"),
                  {{QStringLiteral("aaaa0001-1111-2222-3333-444455556666"), false, true, false, true, false}})},
         QStringLiteral("aaaa0001-1111-2222-3333-444455556666"), QStringLiteral("aaaa0001-1111-2222-3333-444455556666")},
        {"vendor uuid containing ffe0 does not qualify: fallbacks",
         {service(full("180f"), {{full("2a19"), true, false, false, true, false}}),
          service(full("1803"), {{full("2a06"), true, true, false, false, false}}),
          service(QStringLiteral("e7810a71-73ae-499d-8c15-faa9aeffe0f2"), {{vgateChar, true, true, true, true, false}})},
         full("2a06"), full("2a19")},
        {"indicate counts as notify", {service(full("fff0"), {{fff1, false, false, false, false, true}})}, std::nullopt, fff1},
        {"nothing usable", {service(full("1800"), {{full("2a00"), true, false, false, false, false}})}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObdGattProfile profile = ObdGattProfile::choose(c.services);
        // Only the characteristic uuid is compared; an empty role maps to nullopt so it matches
        // the expected nullopt.
        EXPECT_EQ(profile.write ? std::optional<QString>(profile.write->characteristic.uuid) : std::nullopt, c.write);
        EXPECT_EQ(profile.notify ? std::optional<QString>(profile.notify->characteristic.uuid) : std::nullopt, c.notify);
    }
}

QJsonObject json(const char* text) {
    // Text that fails to parse yields an empty object, which the record parsers then see as a row
    // with no fields.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A null make reads as an empty string, an absent odometer as nullopt and an absent is_primary as
// false. The display name joins the non-empty make, model and year with spaces.
TEST(ObdRecords, VehicleRows) {
    const UserVehicle v = UserVehicle::fromJson(json(R"({"id":"v1","make":null,"model":"Niva","year":2020})"));
    EXPECT_EQ(v.make, QString());
    EXPECT_EQ(v.model, QStringLiteral("Niva"));
    EXPECT_EQ(v.year, 2020);
    EXPECT_EQ(v.odometerKm, std::nullopt);
    EXPECT_FALSE(v.isPrimary);
    EXPECT_EQ(v.displayName(), QStringLiteral("Niva 2020"));

    // With make, model and year all empty or absent, the fixed fallback name is shown. Extra
    // fields such as vin do not enter the name.
    const std::pair<const char*, const char*> names[] = {
        {R"({"id":"a","make":"","model":""})", "Авто"},
        {R"({"id":"a","year":1999})", "1999"},
        {R"({"id":"a","make":"Lada","year":2015})", "Lada 2015"},
        {R"({"id":"a","make":"Lada","model":"Vesta","year":2019,"odometer_km":12000,"is_primary":true,"vin":"X"})",
         "Lada Vesta 2019"},
    };
    for (const auto& [row, name] : names) {
        EXPECT_EQ(UserVehicle::fromJson(json(row)).displayName(), QString::fromUtf8(name)) << row;
    }
    // A missing id, or any field of the wrong JSON type, throws FormatException. Strings are not
    // coerced to numbers or booleans: "2019", "yes" and "10" all fail.
    for (const char* bad : {R"({"make":"Lada"})", R"({"id":5})", R"({"id":"a","vin":12})", R"({"id":"a","year":"2019"})",
                            R"({"id":"a","is_primary":"yes"})", R"({"id":"a","odometer_km":"10"})"}) {
        EXPECT_THROW(UserVehicle::fromJson(json(bad)), FormatException) << bad;
    }
}

TEST(ObdRecords, DtcEventRows) {
    // An absent description reads as nullopt rather than an empty string.
    const ObdDtcEvent e = ObdDtcEvent::fromJson(json(R"({"id":"e","created_at":"2026-01-02T03:04:05Z","dtc_code":"P0301"})"));
    EXPECT_EQ(e.dtcCode, QStringLiteral("P0301"));
    EXPECT_EQ(e.description, std::nullopt);
    // A missing id, dtc_code or created_at, or a created_at that is not a timestamp, must throw.
    // Any exception type is accepted here.
    for (const char* bad : {R"({"created_at":"2026-01-02T03:04:05Z","dtc_code":"P0301"})",
                            R"({"id":"e","created_at":"yesterday","dtc_code":"P0301"})",
                            R"({"id":"e","dtc_code":"P0301"})", R"({"id":"e","created_at":"2026-01-02T03:04:05Z"})"}) {
        EXPECT_ANY_THROW(ObdDtcEvent::fromJson(json(bad))) << bad;
    }
}

TEST(ObdRecords, Advice) {
    // The lookup is case-insensitive on input, but the returned code is upper-case.
    const auto p0420 = DtcRecommendation::forCode(QStringLiteral("p0420"));
    ASSERT_TRUE(p0420);
    EXPECT_EQ(p0420->code, QStringLiteral("P0420"));
    EXPECT_EQ(p0420->text, QStringLiteral("Проверьте датчики и расходники по коду P0420"));
    // Codes without advice, and the empty string, give nullopt rather than a generic text.
    for (const char* none : {"P1234", "U0100", "C0035", "B0001", ""}) {
        EXPECT_FALSE(DtcRecommendation::forCode(QString::fromLatin1(none))) << none;
    }
}

}  // namespace
}  // namespace korvanta
