// Reply decoding, characteristic choice and the records, as tables of cases.
#include "features/obd/data/obd_gatt_profile.h"
#include "features/obd/data/obd_reply_decoder.h"
#include "features/obd/domain/obd_models.h"
#include "platform/core/exception.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

struct PidCase {
    const char* reply;
    std::optional<int> rpm;
    std::optional<int> coolant;
    std::optional<double> fuel;
};

TEST(ObdDecoding, ModeOneReplies) {
    const PidCase cases[] = {
        {"41 0C 03 E8", 250, std::nullopt, std::nullopt},
        {"41 0C 03 E8\r\r>", 250, std::nullopt, std::nullopt},
        {"SEARCHING... 41 0C 03 E8", 250, std::nullopt, std::nullopt},
        {"SEARCHING...\r41 0C 03 E8\r\r>", 250, std::nullopt, std::nullopt},
        {"010C\r41 0C 1A F8\r\r>", 1726, std::nullopt, std::nullopt},  // echo left on
        {"41 05 7B", std::nullopt, 83, std::nullopt},
        {"41 05 28\r\r>", std::nullopt, 0, std::nullopt},
        {"41 5E 01 F4", std::nullopt, std::nullopt, 25.0},
        {"41 5E 01 F5", std::nullopt, std::nullopt, 25.0},  // the fraction goes before it is a real
        {"NO DATA", std::nullopt, std::nullopt, std::nullopt},
        {"NO DATA\r\r>", std::nullopt, std::nullopt, std::nullopt},
        {"?\r\r>", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"41 0C 03", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const PidCase& c : cases) {
        SCOPED_TRACE(c.reply);
        const QString reply = QString::fromLatin1(c.reply);
        EXPECT_EQ(ObdReplyDecoder::engineSpeedRpm(reply), c.rpm);
        EXPECT_EQ(ObdReplyDecoder::coolantCelsius(reply), c.coolant);
        EXPECT_EQ(ObdReplyDecoder::fuelRateLph(reply), c.fuel);
    }
}

TEST(ObdDecoding, RawPidReadingTakesTheLastBytes) {
    EXPECT_EQ(ObdReplyDecoder::parsePidInt(QStringLiteral("41 0C 03 E8"), 2, 4), 250);
    EXPECT_EQ(ObdReplyDecoder::parsePidInt(QStringLiteral("SEARCHING... 41 0C 03 E8"), 2, 4), 250);
    EXPECT_EQ(ObdReplyDecoder::parsePidInt(QStringLiteral("41 05 7B"), 1, 1, 40), 83);
    EXPECT_EQ(ObdReplyDecoder::parsePidInt(QStringLiteral("NO DATA"), 2, 4), std::nullopt);
}

TEST(ObdDecoding, ReplyOfAnotherCommandGivesNoValue) {
    // A late engine-speed reply read in the coolant exchange, and the other way round.
    EXPECT_EQ(ObdReplyDecoder::coolantCelsius(QStringLiteral("41 0C 1A F8\r\r>")), std::nullopt);
    EXPECT_EQ(ObdReplyDecoder::engineSpeedRpm(QStringLiteral("41 05 7B\r\r>")), std::nullopt);
    EXPECT_EQ(ObdReplyDecoder::fuelRateLph(QStringLiteral("41 0C 01 F4\r\r>")), std::nullopt);
    EXPECT_TRUE(ObdReplyDecoder::troubleCodes(QStringLiteral("41 0C 01 F4\r\r>")).isEmpty());
}

TEST(ObdDecoding, ModeThreeReplies) {
    const std::pair<const char*, QStringList> cases[] = {
        {"43 02 01 33 03 01", {QStringLiteral("P0133"), QStringLiteral("P0301")}},
        {"43 01 00 16", {QStringLiteral("P0016")}},
        {"43 01 00 00", {}},
        {"43 00", {}},
        {"43 01 C1 23", {QStringLiteral("U0123")}},
        {"43 01 4A BC", {QStringLiteral("C0ABC")}},
        {"43 01 81 00", {QStringLiteral("B0100")}},
        {"43 02 03 01 03 01 0", {QStringLiteral("P0301"), QStringLiteral("P0301")}},  // repeat kept, tail ignored
        {"43 02 03 01 01 71\r\r>", {QStringLiteral("P0301"), QStringLiteral("P0171")}},
        {"SEARCHING...\r43 01 01 71\r\r>", {QStringLiteral("P0171")}},
        {"03\r43 01 01 71\r\r>", {QStringLiteral("P0171")}},
        {"NO DATA", {}},
        {"", {}},
        {"43", {}},
    };
    for (const auto& [reply, codes] : cases) {
        SCOPED_TRACE(reply);
        EXPECT_EQ(ObdReplyDecoder::troubleCodes(QString::fromLatin1(reply)), codes);
    }
    EXPECT_EQ(ObdReplyDecoder::parseDtcs(QStringLiteral("43 02 01 33 03 01")),
              (QStringList{QStringLiteral("P0133"), QStringLiteral("P0301")}));
}

BleService service(const QString& uuid, QList<BleCharacteristic> characteristics) {
    return {uuid, std::move(characteristics)};
}

BleCharacteristic characteristic(const char* uuid, bool write, bool writeNr, bool notify, bool indicate = false) {
    return {QString::fromLatin1(uuid), false, write, writeNr, notify, indicate};
}

QString full(const char* shortId) {
    return QStringLiteral("0000") + QLatin1String(shortId) + QStringLiteral("-0000-1000-8000-00805f9b34fb");
}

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
        EXPECT_EQ(profile.write ? std::optional<QString>(profile.write->characteristic.uuid) : std::nullopt, c.write);
        EXPECT_EQ(profile.notify ? std::optional<QString>(profile.notify->characteristic.uuid) : std::nullopt, c.notify);
    }
}

QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(ObdRecords, VehicleRows) {
    const UserVehicle v = UserVehicle::fromJson(json(R"({"id":"v1","make":null,"model":"Niva","year":2020})"));
    EXPECT_EQ(v.make, QString());
    EXPECT_EQ(v.model, QStringLiteral("Niva"));
    EXPECT_EQ(v.year, 2020);
    EXPECT_EQ(v.odometerKm, std::nullopt);
    EXPECT_FALSE(v.isPrimary);
    EXPECT_EQ(v.displayName(), QStringLiteral("Niva 2020"));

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
    for (const char* bad : {R"({"make":"Lada"})", R"({"id":5})", R"({"id":"a","vin":12})", R"({"id":"a","year":"2019"})",
                            R"({"id":"a","is_primary":"yes"})", R"({"id":"a","odometer_km":"10"})"}) {
        EXPECT_THROW(UserVehicle::fromJson(json(bad)), FormatException) << bad;
    }
}

TEST(ObdRecords, DtcEventRows) {
    const ObdDtcEvent e = ObdDtcEvent::fromJson(json(R"({"id":"e","created_at":"2026-01-02T03:04:05Z","dtc_code":"P0301"})"));
    EXPECT_EQ(e.dtcCode, QStringLiteral("P0301"));
    EXPECT_EQ(e.description, std::nullopt);
    for (const char* bad : {R"({"created_at":"2026-01-02T03:04:05Z","dtc_code":"P0301"})",
                            R"({"id":"e","created_at":"yesterday","dtc_code":"P0301"})",
                            R"({"id":"e","dtc_code":"P0301"})", R"({"id":"e","created_at":"2026-01-02T03:04:05Z"})"}) {
        EXPECT_ANY_THROW(ObdDtcEvent::fromJson(json(bad))) << bad;
    }
}

TEST(ObdRecords, Advice) {
    const auto p0420 = DtcRecommendation::forCode(QStringLiteral("p0420"));
    ASSERT_TRUE(p0420);
    EXPECT_EQ(p0420->code, QStringLiteral("P0420"));
    EXPECT_EQ(p0420->text, QStringLiteral("Проверьте датчики и расходники по коду P0420"));
    for (const char* none : {"P1234", "U0100", "C0035", "B0001", ""}) {
        EXPECT_FALSE(DtcRecommendation::forCode(QString::fromLatin1(none))) << none;
    }
}

}  // namespace
}  // namespace korvanta
