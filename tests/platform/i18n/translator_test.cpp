// The translation layer: loading and flattening files, look-up with named arguments, the key
// itself for a missing translation, locale choice kept across runs, and load failures.
#include "platform/core/exception.h"
#include "platform/i18n/translator.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvanta::platform::i18n {
namespace {

// Each test gets fresh locale files in its own temporary folder. The "ru" file mixes value kinds
// to show which leaves become translations: numbers and booleans become text, while null, arrays
// and objects do not.
class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        write("ru", R"({"map": {"fuel_available": "Есть топливо", "distance": "{km} км до {name}",
                         "nested": {"deep": "глубоко"}},
                         "common": {"error": "Ошибка: {error}"}, "count": 3, "flag": true,
                         "skipped": null, "list": [1, 2]})");
        write("en", R"({"map": {"fuel_available": "Fuel available"}, "only_en": "English only"})");
        write("he", R"({"map": {"fuel_available": "דלק"}})");
    }
    void write(const QString& code, const QByteArray& json) {
        QFile file(dir_.filePath(code + QStringLiteral(".json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    // The default config supports only "ru" and reads from the temporary folder.
    TranslatorConfig config(QStringList supported = {QStringLiteral("ru")}) {
        TranslatorConfig c;
        c.supportedLocales = std::move(supported);
        c.folder = dir_.path();
        return c;
    }

    QTemporaryDir dir_;
};

TEST_F(TranslatorTest, LooksUpDottedKeysWithNamedArguments) {
    Translator translator(config());
    translator.initialize();
    struct Case {
        const char* key;
        TranslationArgs args;
        const char* expected;
    };
    // A missing key is returned as written but still has its arguments filled in, which is why
    // "chat.country_{code}" becomes "chat.country_ru". "map" is an object, not a leaf, so it
    // answers with itself.
    const Case cases[] = {
        {"map.fuel_available", {}, "Есть топливо"},
        {"map.nested.deep", {}, "глубоко"},
        {"map.distance", {{"km", "5"}, {"name", "АЗС"}}, "5 км до АЗС"},
        // An argument value is not scanned again; unknown placeholders stay as written.
        {"map.distance", {{"km", "{name}"}}, "{name} км до {name}"},
        {"common.error", {{"error", "boom"}}, "Ошибка: boom"},
        {"count", {}, "3"},
        {"flag", {}, "true"},
        // No translation: the key itself.
        {"map.unknown_key", {}, "map.unknown_key"},
        {"skipped", {}, "skipped"},
        {"list", {}, "list"},
        {"map", {}, "map"},
        {"chat.country_{code}", {{"code", "ru"}}, "chat.country_ru"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translator.tr(QString::fromUtf8(c.key), c.args), QString::fromUtf8(c.expected)) << c.key;
    }
    EXPECT_TRUE(translator.contains(QStringLiteral("map.fuel_available")));
    EXPECT_FALSE(translator.contains(QStringLiteral("map.unknown_key")));
    EXPECT_EQ(translator.localeCode(), QStringLiteral("ru"));
    EXPECT_EQ(translator.locale().language(), QLocale::Russian);
}

TEST_F(TranslatorTest, TheCurrentTranslatorServesTheFreeFunction) {
    // With no current translator, the free tr() answers with the key.
    EXPECT_EQ(tr(QStringLiteral("map.fuel_available")), QStringLiteral("map.fuel_available"));
    {
        Translator translator(config());
        translator.initialize();
        Translator::setCurrent(&translator);
        EXPECT_EQ(tr(QStringLiteral("map.fuel_available")), QStringLiteral("Есть топливо"));
    }
    // A destroyed translator is no longer current.
    EXPECT_EQ(Translator::current(), nullptr);
}

TEST_F(TranslatorTest, KeepsTheChosenLocaleAcrossRuns) {
    // The shared storage outlives both translators, so the second one reads what the first one
    // kept.
    auto storage = std::make_shared<MemoryLocaleStorage>();
    {
        Translator first(config({"ru", "en"}), nullptr, storage);
        first.initialize();
        EXPECT_EQ(first.localeCode(), QStringLiteral("ru"));
        QSignalSpy changed(&first, &Translator::localeChanged);
        // "en_US" is reduced to "en" before it is used and stored, and localeChanged fires once.
        first.setLocale(QStringLiteral("en_US"));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(first.tr(QStringLiteral("map.fuel_available")), QStringLiteral("Fuel available"));
    }
    EXPECT_EQ(storage->loadLocale(), QStringLiteral("en"));
    Translator second(config({"ru", "en"}), nullptr, storage);
    second.initialize();
    EXPECT_EQ(second.localeCode(), QStringLiteral("en"));
    // resetLocale returns to "ru", the first supported code here, and clears the stored choice.
    second.resetLocale();
    EXPECT_EQ(second.localeCode(), QStringLiteral("ru"));
    EXPECT_FALSE(storage->loadLocale().has_value());
}

TEST_F(TranslatorTest, AKeptLocaleThatIsNotSupportedIsIgnored) {
    // The application supports only "ru": whatever was kept, it starts in Russian.
    auto storage = std::make_shared<MemoryLocaleStorage>(QStringLiteral("en"));
    Translator translator(config(), nullptr, storage);
    translator.initialize();
    EXPECT_EQ(translator.localeCode(), QStringLiteral("ru"));
    // Setting an unsupported locale throws and leaves the current locale unchanged.
    EXPECT_THROW(translator.setLocale(QStringLiteral("en")), Exception);
    EXPECT_EQ(translator.localeCode(), QStringLiteral("ru"));
}

TEST_F(TranslatorTest, FallbackTranslationsOnlyWhenAsked) {
    TranslatorConfig c = config({"ru", "en"});
    c.startLocale = QStringLiteral("en");
    Translator plain(c);
    plain.initialize();
    // The English file lacks this key, so without fallback the key itself comes back. With
    // fallback on, the Russian text appears, but the locale's own translations still win.
    EXPECT_EQ(plain.tr(QStringLiteral("map.nested.deep")), QStringLiteral("map.nested.deep"));
    c.useFallbackTranslations = true;
    Translator withFallback(c);
    withFallback.initialize();
    EXPECT_EQ(withFallback.tr(QStringLiteral("map.nested.deep")), QStringLiteral("глубоко"));
    EXPECT_EQ(withFallback.tr(QStringLiteral("map.fuel_available")), QStringLiteral("Fuel available"));
}

TEST_F(TranslatorTest, CanonicalCodes) {
    struct Case {
        const char* in;
        bool languageOnly;
        const char* out;
    };
    // Codes come back with a lower-case language. languageOnly drops the region; otherwise the
    // region is upper-cased after a hyphen. The deprecated codes iw, in and mo map to he, id and
    // ro.
    const Case cases[] = {
        {"ru", true, "ru"}, {"RU", true, "ru"}, {"ru_RU", true, "ru"}, {"ru-ru", false, "ru-RU"},
        {"iw", true, "he"}, {"in_ID", false, "id-ID"}, {"mo", true, "ro"}, {"", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Translator::canonicalCode(QString::fromLatin1(c.in), c.languageOnly), QString::fromLatin1(c.out)) << c.in;
    }
    // A deprecated code finds the file of its current one.
    Translator translator(config({"he"}));
    // setLocale loads the file here without initialize() having been called.
    translator.setLocale(QStringLiteral("iw"));
    EXPECT_EQ(translator.tr(QStringLiteral("map.fuel_available")), QStringLiteral("דלק"));
}

TEST_F(TranslatorTest, LoadFailuresReachTheCaller) {
    // Three failure kinds are tested: "de" is not valid JSON, "fr" is an array rather than an
    // object, and "es" has no file at all.
    write("de", "{not json");
    write("fr", "[1, 2]");
    for (const char* code : {"de", "fr", "es"}) {
        TranslatorConfig c = config({QString::fromLatin1(code)});
        c.startLocale = QString::fromLatin1(code);
        Translator translator(c);
        EXPECT_THROW(translator.initialize(), Exception) << code;
        // Nothing loaded: keys answer themselves.
        EXPECT_EQ(translator.tr(QStringLiteral("a.b")), QStringLiteral("a.b"));
    }
    // A code cannot name a file outside the folder.
    JsonTranslationLoader loader;
    // The relative code is rejected as a FormatException.
    EXPECT_THROW(loader.load(dir_.path(), QStringLiteral("../ru")), FormatException);
}

TEST(JsonTranslationLoader, FlattensNestedObjects) {
    const QJsonObject object{{"a", QJsonObject{{"b", "x"}, {"c", QJsonObject{{"d", "y"}}}}}, {"e", "z"}};
    const TranslationTable table = JsonTranslationLoader::flatten(object);
    // Nested keys are joined with dots along their path.
    EXPECT_EQ(table, (TranslationTable{{"a.b", "x"}, {"a.c.d", "y"}, {"e", "z"}}));
}

TEST(JsonTranslationLoader, ReadsTheApplicationsResourceFolderLayout) {
    // "<folder>/<code>.json": the same code path serves ":/assets/translations".
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("ru.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"auth": {"invalid_code": "Неверный код"}})");
    file.close();
    JsonTranslationLoader loader;
    EXPECT_EQ(loader.load(dir.path(), QStringLiteral("ru")).value(QStringLiteral("auth.invalid_code")),
              QStringLiteral("Неверный код"));
}

} // namespace
} // namespace korvanta::platform::i18n
