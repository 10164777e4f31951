// The loyalty records and the barcode parser: the programme rules in their order (words
// anywhere in the lower-cased value, prefixes on the digits only), the display number, the
// suggested alias, the accent colour, and what the readers accept and refuse.
#include "features/loyalty/domain/loyalty_barcode_parser.h"
#include "features/loyalty/domain/loyalty_models.h"
#include "platform/core/exception.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

TEST(LoyaltyBarcodeParser, ProgrammeRulesInOrder) {
    struct Case {
        const char* raw;
        std::optional<QString> code;
    };
    const Case cases[] = {
        {"7701 2345 6789", "lukoil"},          // groups: only the digits are compared
        {"77-02-000111", "lukoil"},
        {"  Лукойл Клуб  ", "lukoil"},         // Cyrillic words are lowered too
        {"LUKOIL", "lukoil"},
        {"7703 1111", "rosneft"},
        {"РОСНЕФТЬ 123", "rosneft"},
        {"7704 9999 rosneft", "rosneft"},      // rule 2's word before rule 3's prefix
        {"7704000", "gpn"},
        {"card gpn-01", "gpn"},
        {"Газпром 4276 0000", "gpn"},          // an earlier word wins over a later prefix
        {"gazprom 4276", "gpn"},
        {"Татнефть", "tatneft"},
        {"TATNEFT-7", "tatneft"},
        {"4276 1234 5678 9012", "sber"},
        {"2202200012345678", "sber"},
        {"СБЕР", "sber"},
        {"Sber Spasibo", "sber"},
        {"5536 9137 0000", "tinkoff"},
        {"T-Bank Black", "tinkoff"},
        {"тинькофф", "tinkoff"},
        {"x7701", "lukoil"},                   // digits begin after a letter
        {"1234 7701", std::nullopt},           // a prefix only counts at the start
        {"0000 0000 0000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) {
        const LoyaltyBarcodeScan scan = parseLoyaltyBarcode(QString::fromUtf8(c.raw), QStringLiteral("ean13"));
        EXPECT_EQ(scan.programCode, c.code) << c.raw;
        EXPECT_EQ(scan.raw, QString::fromUtf8(c.raw).trimmed()) << c.raw;
        EXPECT_EQ(scan.format, QStringLiteral("ean13"));
    }
}

TEST(LoyaltyBarcodeParser, DisplayNumberAndSuggestedAlias) {
    struct Case {
        const char* raw;
        const char* display;
        const char* alias;  // for the programme "Лукойл"
    };
    const Case cases[] = {
        {"7701 2345 6789", "770123456789", "Лукойл ···6789"},
        {"AB-12", "AB-12", "Лукойл ···B-12"},   // fewer than four digits: the value itself
        {"1234", "1234", "Лукойл ···1234"},
        {"abc", "abc", "Лукойл ···abc"},        // three characters: all three
        {"", "", "Лукойл"},                     // empty: the name alone
        {"  4276-0000-1111-2222 ", "4276000011112222", "Лукойл ···2222"},
    };
    for (const Case& c : cases) {
        const LoyaltyBarcodeScan scan = parseLoyaltyBarcode(QString::fromUtf8(c.raw), QStringLiteral("manual"));
        EXPECT_EQ(scan.displayNumber(), QString::fromUtf8(c.display)) << c.raw;
        EXPECT_EQ(scan.suggestedAlias(QStringLiteral("Лукойл")), QString::fromUtf8(c.alias)) << c.raw;
    }
    EXPECT_TRUE(parseLoyaltyBarcode("123456", "manual").suggestedAlias("X").contains(kSuggestedAliasMark));
}

TEST(LoyaltyModels, AccentColour) {
    struct Case {
        std::optional<QString> color;
        QRgb expected;
    };
    const Case cases[] = {
        {std::nullopt, 0xFF1565C0},
        {"", 0xFF1565C0},
        {"#D32F2F", 0xFFD32F2F},
        {"d32f2f", 0xFFD32F2F},
        {"D3#2F2F", 0xFFD32F2F},           // the first "#" goes wherever it stands
        {"#80D32F2F", 0x80D32F2F},         // eight digits keep their own alpha
        {"#00FF00", 0xFF00FF00},
        {"red", 0xFF1565C0},
        {"#12345G", 0xFF1565C0},
        {" #123456", 0xFF1565C0},          // blanks are not hex digits
        {"#-12345", 0xFF1565C0},
        {"##123456", 0xFF1565C0},          // only the first "#" is removed
        {"0x123456", 0xFF1565C0},
        {"#", 0x000000FF},                 // "FF" alone
        {"#FFF", 0x000FFFFF},              // short forms are read as they stand
        {"#12345678901234", 0xFF1565C0},   // beyond a signed 64-bit value
        {"#1234567890123", 0x67890123},
        {"#12345678901", 0x45678901},      // the low 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserLoyaltyCard::accentColorOf(c.color), c.expected) << c.color.value_or("(none)").toStdString();
    }
}

TEST(LoyaltyModels, ProgrammeReader) {
    const auto program = LoyaltyProgram::fromJson(
        {{"id", "p1"}, {"code", "lukoil"}, {"name", "Лукойл"}, {"default_discount_percent", 3},
         {"default_cashback_percent", 1.5}, {"brand_keys", QJsonArray{"lukoil", 7}}, {"logo_color", QJsonValue()}});
    EXPECT_EQ(program, (LoyaltyProgram{"p1", "lukoil", "Лукойл", 3.0, 1.5}));
    EXPECT_EQ(LoyaltyProgram::fromJson({{"id", "p"}, {"code", "c"}, {"name", "n"}}).defaultCashbackPercent, 0.0);

    const QJsonObject good{{"id", "p"}, {"code", "c"}, {"name", "n"}};
    const std::pair<const char*, QJsonValue> refused[] = {
        {"code", QJsonValue()}, {"id", 5}, {"default_discount_percent", "3"},
        {"brand_keys", "lukoil"}, {"logo_color", 12},
    };
    for (const auto& [key, value] : refused) {
        QJsonObject row = good;
        if (value.isNull()) row.remove(key); else row.insert(key, value);
        EXPECT_THROW(LoyaltyProgram::fromJson(row), FormatException) << key;
    }
}

TEST(LoyaltyModels, CardReader) {
    const QJsonObject full{{"id", "c1"},
                           {"program_id", "p1"},
                           {"program_name", "Old name"},
                           {"card_alias", "Основная"},
                           {"discount_percent", 3},
                           {"cashback_percent", 1.5},
                           {"bank_cashback_percent", 2},
                           {"is_active", true},
                           {"metadata", QJsonObject{{"barcode", "4607001774419"}, {"barcode_format", "ean13"},
                                                    {"scanned_at", "2026-01-01T00:00:00Z"}}},
                           {"loyalty_programs", QJsonObject{{"code", "lukoil"}, {"name", "Лукойл"}, {"logo_color", "#D32F2F"}}}};
    const auto card = UserLoyaltyCard::fromJson(full);
    EXPECT_EQ(card.programName, "Лукойл");
    EXPECT_EQ(card.cardAlias, "Основная");
    EXPECT_EQ(card.logoColor, QString("#D32F2F"));
    EXPECT_EQ(card.accentColor(), 0xFFD32F2F);
    EXPECT_EQ(card.barcode, QString("4607001774419"));
    EXPECT_EQ(card.barcodeFormat, "ean13");
    EXPECT_EQ(card.cashbackPercent + card.bankCashbackPercent, 3.5);

    // No embedded programme: the row's own name, no colour; no metadata: no barcode, code128.
    QJsonObject bare{{"id", "c2"}, {"program_id", "p1"}, {"program_name", "Своя"}, {"loyalty_programs", QJsonValue()},
                     {"metadata", "not an object"}};
    auto plain = UserLoyaltyCard::fromJson(bare);
    EXPECT_EQ(plain.programName, "Своя");
    EXPECT_FALSE(plain.logoColor.has_value());
    EXPECT_FALSE(plain.barcode.has_value());
    EXPECT_EQ(plain.barcodeFormat, "code128");
    EXPECT_EQ(plain.accentColor(), UserLoyaltyCard::kDefaultAccent);
    bare.remove("program_name");
    bare.remove("metadata");
    EXPECT_EQ(UserLoyaltyCard::fromJson(bare).programName, "");
    EXPECT_EQ(UserLoyaltyCard::fromJson(bare).cardAlias, "");

    const std::pair<const char*, QJsonValue> refused[] = {
        {"program_id", QJsonValue()}, {"id", QJsonValue()}, {"card_alias", 3}, {"discount_percent", "3"},
        {"is_active", "yes"}, {"loyalty_programs", QJsonObject{{"code", 1}}},
    };
    for (const auto& [key, value] : refused) {
        QJsonObject row = full;
        if (value.isNull()) row.remove(key); else row.insert(key, value);
        EXPECT_THROW(UserLoyaltyCard::fromJson(row), FormatException) << key;
    }
}

TEST(LoyaltyModels, PriceReader) {
    EXPECT_EQ(PriceForYouResult::fromJson({{"error", QJsonValue()}, {"final_price", 51.9}, {"savings", 1.2}}),
              (PriceForYouResult{51.9, 1.2}));
    EXPECT_EQ(PriceForYouResult::fromJson({{"savings", 2}}).finalPrice, 0.0);
    EXPECT_THROW(PriceForYouResult::fromJson({{"final_price", "51.9"}}), FormatException);
    EXPECT_THROW(PriceForYouResult::fromJson({{"base_price", "x"}}), FormatException);
}

}  // namespace
}  // namespace korvanta
