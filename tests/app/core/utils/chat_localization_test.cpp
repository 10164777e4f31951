// ChatLocalization: room titles, city and country names and message previews, as tables, with
// and without translations behind the country and global-chat keys.
#include "core/utils/chat_localization.h"

#include "platform/i18n/translator.h"

#include "tests/support/test_environment.h"
#include "tests/support/translation_loaders.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace korvanta;
using platform::i18n::TranslationTable;

namespace {

// Makes a translator with the given table current for the test's lifetime.
class ChatLocalizationTest : public ::testing::Test {
protected:
    void useTranslations(TranslationTable table) {
        translator_ = korvanta::testing::tableTranslator(std::move(table));
        env_.useTranslator(translator_.get());
    }
    void SetUp() override { useTranslations({}); }

    std::unique_ptr<platform::i18n::Translator> translator_;
    korvanta::testing::TestEnvironment env_;  // after the translator: uninstalls it first
};

QString q(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TEST_F(ChatLocalizationTest, RoomTitlesWithoutTranslations) {
    struct Case {
        std::optional<const char*> code;
        const char* name;
        const char* type;
        const char* expected;
    };
    const Case cases[] = {
        // Country rooms: the code trimmed and upper-cased; no translation gives the code,
        // except Russia.
        {"  kz ", "Kazakhstan", "country", "KZ"},
        {"ru", "Russia", "country", "Россия"},
        {std::nullopt, "Moscow", "country", "Москва"},
        // Local rooms: city, bullet, country; without a code only the city.
        {"RU", "Kazan", "local", "Казань • Россия"},
        {std::nullopt, "Kazan", "local", "Казань"},
        {"   ", "Kazan", "local", "Казань"},
        {"by", "Minsk", "local", "Minsk • BY"},
        // Global rooms: a name holding "global" in any case is the global chat; another
        // name shows as a city.
        {std::nullopt, "GlObAl room", "global", "chat.global_chat"},
        {std::nullopt, " sochi ", "global", "Сочи"},
        // Any other type shows the city-translated name.
        {"RU", "Tver", "direct", "Тверь"},
        {std::nullopt, "Водители", "group", "Водители"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> code = c.code ? std::optional<QString>(q(*c.code)) : std::nullopt;
        EXPECT_EQ(ChatLocalization::roomTitle(code, q(c.name), q(c.type)), q(c.expected))
            << c.name << " / " << c.type;
    }
}

TEST_F(ChatLocalizationTest, RoomTitlesUseTranslationsWhenPresent) {
    useTranslations({{q("chat.global_chat"), q("Общий чат")},
                     {q("chat.country_kz"), q("Казахстан")},
                     {q("chat.country_ru"), q("Российская Федерация")}});
    EXPECT_EQ(ChatLocalization::roomTitle(std::nullopt, q("Global"), q("global")), q("Общий чат"));
    EXPECT_EQ(ChatLocalization::roomTitle(q(" kz "), q("x"), q("country")), q("Казахстан"));
    EXPECT_EQ(ChatLocalization::roomTitle(q("RU"), q("Kazan"), q("local")), q("Казань • Российская Федерация"));
    // A translation answered as an empty text is still a translation.
    useTranslations({{q("chat.country_de"), QString()}});
    EXPECT_EQ(ChatLocalization::countryName(q("de")), QString());
}

TEST_F(ChatLocalizationTest, CityNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"  MOSCOW  ", "Москва"},
        {"Москва", "Москва"},
        {"  Новый Уренгой ", "Новый Уренгой"},
        {" ёлки", "ёлки"},
        {" Paris ", "Paris"},
        {"", ""},
        {"   ", ""},
        {"St Petersburg", "Санкт-Петербург"},
        {"SPB", "Санкт-Петербург"},
        {"Rostov-on-Don", "Ростов-на-Дону"},
        {"korolev", "Королёв"},
        {"Korolyov", "Королёв"},
        {"Nizhny Novgorod", "Нижний Новгород"},
        {"Khabarovsk", "Хабаровск"},
        // Mixed scripts count as Cyrillic and stay as written.
        {"Moscow Москва", "Moscow Москва"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(ChatLocalization::cityName(q(name)), q(expected)) << name;
    }
}

TEST_F(ChatLocalizationTest, CountryNames) {
    EXPECT_EQ(ChatLocalization::countryName(QString()), QString());
    EXPECT_EQ(ChatLocalization::countryName(q("  ")), QString());
    EXPECT_EQ(ChatLocalization::countryName(q(" us ")), q("US"));
    EXPECT_EQ(ChatLocalization::countryName(q("ru")), q("Россия"));
    useTranslations({{q("chat.country_us"), q("США")}});
    EXPECT_EQ(ChatLocalization::countryName(q("Us")), q("США"));
}

TEST_F(ChatLocalizationTest, Previews) {
    const std::pair<const char*, const char*> cases[] = {
        {"⛽ Super Diesel — moscow", "⛽ Супер-дизель — Москва"},
        {"Super Diesel", "Супер-дизель"},
        {"Queue near Moscow today", "Очередь near Москва today"},
        {"moscow traffic", "moscow traffic"},
        // Phrases are replaced inside longer words too; cities only as whole words.
        {"Updated", "Обновлениеd"},
        {"Moscowland", "Moscowland"},
        {"Petrol 95 and Petrol 92", "АИ-95 and АИ-92"},
        {"⛽ Petrol 95", "⛽ АИ-95"},
        {"⛽ LPG", "⛽ Газ (LPG)"},
        {"⛽ CNG", "⛽ Газ (CNG)"},
        {"🔌 EV Charging", "🔌 Зарядка EV"},
        {"EV Charging in Tver.", "Зарядка EV in Тверь."},
        {"No fuel at Khimki", "Топлива нет at Химки"},
        {"Tanker just arrived! — kazan", "Бензовоз только что приехал! — Казань"},
        {"Available — Kazan", "Есть — Казань"},
        {"Spb — st petersburg", "Санкт-Петербург — Санкт-Петербург"},
        {"Rostov-on-don", "Ростов-на-Дону"},
        {"Rostov-On-Don", "Rostov-On-Don"},
        {"Nizhny Novgorod, Saint Petersburg", "Нижний Новгород, Санкт-Петербург"},
        // Case matters for phrases.
        {"no fuel", "no fuel"},
        {"Kerosene (Moscow)", "Керосин (Москва)"},
        // Special characters of a name are literal, and an empty or blank text stays.
        {"", ""},
        {"   ", "   "},
        {"Привет, Moscow!", "Привет, Москва!"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ChatLocalization::preview(q(text)), q(expected)) << text;
    }
}
