// The translation loader and the shipped Russian texts: the file is found by the language code
// whatever folder is named, bad files fail the load, and the shipped file holds every key the
// application uses so far, grouped by prefix.
#include "core/localization/versioned_asset_loader.h"
#include "platform/core/exception.h"
#include "platform/i18n/locale_storage.h"
#include "platform/i18n/translator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace korvanta {
namespace {

// The loader reads its shipped file and does not use the folder it is given. Each spelling of the
// Russian code (upper case, or with a region after "_" or "-") loads the same table, even from a
// folder that does not exist.
TEST(VersionedAssetLoaderTest, ReadsTheShippedFileByLanguageCodeWhateverTheFolder) {
    VersionedAssetLoader loader;
    for (const char* code : {"ru", "RU", "ru_RU", "ru-RU"}) {
        // Each failure is labelled with the code being tried.
        SCOPED_TRACE(code);
        const platform::i18n::TranslationTable table = loader.load("/no/such/folder", code);
        EXPECT_EQ(table.value("common.cancel"), QString::fromUtf8("Отмена"));
    }
}

TEST(VersionedAssetLoaderTest, MissingOrMalformedFilesFailTheLoad) {
    VersionedAssetLoader shipped;
    // A language with no shipped file throws the base Exception.
    EXPECT_THROW(shipped.load({}, "de"), Exception);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("ru.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The JSON stops right after a key and colon, so it cannot parse.
    file.write("{\"common\": {\"ok\": ");
    file.close();
    // A loader built with a directory reads from that directory instead of the shipped files, and
    // a file that does not parse throws FormatException rather than giving an empty table.
    VersionedAssetLoader broken(dir.path());
    EXPECT_THROW(broken.load({}, "ru"), FormatException);
    // Nothing outside the folder can be named through the code.
    EXPECT_THROW(broken.load({}, "../ru"), FormatException);
}

TEST(VersionedAssetLoaderTest, TranslatorStartsInRussianWithTheShippedTexts) {
    // The translator gets an empty first argument, the shipped loader, and a locale storage that
    // holds "en".
    platform::i18n::Translator translator(
        {}, std::make_shared<VersionedAssetLoader>(),
        std::make_shared<platform::i18n::MemoryLocaleStorage>(QStringLiteral("en")));
    translator.initialize();
    // The storage holds "en", yet after initialize the translator is in "ru".
    EXPECT_EQ(translator.localeCode(), "ru");
    EXPECT_EQ(translator.tr(QStringLiteral("fuel_types.petrol_95")), QString::fromUtf8("АИ-95"));
    // A key with no text translates to itself.
    EXPECT_EQ(translator.tr(QStringLiteral("no.such.key")), "no.such.key");
}

TEST(ShippedTranslationsTest, HoldEveryKeyInUseGroupedByPrefix) {
    // The file is read from the Qt resource system, the same copy the application ships.
    QFile file(":/assets/translations/ru.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << parseError.errorString().toStdString();
    const QJsonObject root = document.object();
    // Keys are grouped by prefix; the welcome page's own two texts are the only top-level ones.
    const QStringList topLevelTexts = {QStringLiteral("app_name"), QStringLiteral("slogan")};
    // Each top-level entry must be one of the two welcome texts or a group object; anything else
    // fails with its key named.
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (topLevelTexts.contains(it.key())) {
            EXPECT_TRUE(it.value().isString()) << "top-level text " << it.key().toStdString();
            continue;
        }
        EXPECT_TRUE(it.value().isObject()) << "top-level key " << it.key().toStdString();
    }
    // flatten joins nested groups into dotted keys, which is how the required list below names
    // them, for example "common.cancel".
    const platform::i18n::TranslationTable table =
        platform::i18n::JsonTranslationLoader::flatten(root);
    const char* required[] = {
        "app.title",          "common.error",          "common.cancel",
        "common.retry",       "common.ok",             "common.save",
        "common.close",       "common.loading",        "fuel_types.petrol_92",
        "fuel_types.petrol_95", "fuel_types.diesel",   "fuel_types.super_diesel",
        "fuel_types.kerosene", "fuel_types.lpg",       "fuel_types.cng",
        "fuel_types.ev_charging", "chat.global_chat",  "chat.country_ru",
        "road.highway_m4",    "road.highway_m11",      "road.highway_m7",
        "road.highway_m1",
    };
    for (const char* key : required) {
        // Values are trimmed, so a whitespace-only text counts as missing.
        EXPECT_FALSE(table.value(key).trimmed().isEmpty()) << key;
    }
    // Beyond the required keys, no key in the file may have an empty or whitespace-only text.
    for (auto it = table.begin(); it != table.end(); ++it) {
        EXPECT_FALSE(it.value().trimmed().isEmpty()) << it.key().toStdString();
    }
}

}  // namespace
}  // namespace korvanta
