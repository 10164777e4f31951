// Every translation key the application's code names has a Russian text in
// assets/translations/ru.json. Keys are found two ways: a scan of the sources for literal
// keys (a literal passed straight to a lookup, and any literal under a prefix that only
// translation keys use), and the tables that build keys in code (tabs, feature pages, terms
// rules, chat countries).
#include "core/utils/chat_localization.h"
#include "features/auth/presentation/state/eula_screen_state.h"
#include "platform/i18n/translation_loader.h"
#include "shared/widgets/feature_scaffold.h"
#include "shared/widgets/main_shell.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

platform::i18n::TranslationTable russianTexts() {
    QFile file(QStringLiteral(":/assets/translations/ru.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "ru.json is not among the compiled-in assets";
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return platform::i18n::JsonTranslationLoader::flatten(document.object());
}

// Prefixes used by nothing but translation keys (box and preference keys use "map." and
// "settings.", so those count only where a literal goes straight into a lookup).
const QStringList kTranslationOnlyPrefixes{
    "auth", "eula", "nav", "common", "loyalty", "obd", "vehicle", "road", "feed", "post", "admin",
    "fuel_hero", "profile", "notifications", "fuel_types", "chat", "badges", "analytics",
};

struct FoundKey {
    QString key;
    QString file;
};

QList<FoundKey> keysInSources() {
    // A literal handed to a lookup: tr("k"), trKey(QStringLiteral("k")), ::t(QString::fromUtf8("k"), ...
    static const QRegularExpression lookup(
        R"re(\b(?:tr|trKey|t)\(\s*(?:QStringLiteral|QString::fromUtf8|QString::fromLatin1|QLatin1String|QString)?\(?\s*"([a-z][a-z0-9_]*(?:\.[a-z0-9_]+)+)")re");
    // Any whole literal that looks like a dotted key.
    static const QRegularExpression literal(R"re("([a-z][a-z0-9_]*(?:\.[a-z0-9_]+)+)")re");
    QList<FoundKey> keys;
    QDirIterator it(QStringLiteral(KORVANTA_APP_SOURCE_DIR), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = lookup.globalMatch(text); match.hasNext();) {
            keys.append({match.next().captured(1), path});
        }
        for (auto match = literal.globalMatch(text); match.hasNext();) {
            const QString key = match.next().captured(1);
            const QString prefix = key.section(u'.', 0, 0);
            // "chat.country_" and the like begin keys built in code; the tables test those.
            if (kTranslationOnlyPrefixes.contains(prefix) && !key.endsWith(u'_')) {
                keys.append({key, path});
            }
        }
    }
    return keys;
}

TEST(TranslationKeysTest, EveryLiteralKeyInTheSourcesHasARussianText) {
    const auto texts = russianTexts();
    const QList<FoundKey> found = keysInSources();
    // The scan must see the application's code at all.
    EXPECT_GT(found.size(), 50);
    QSet<QString> missing;
    for (const FoundKey& key : found) {
        if (!texts.contains(key.key)) {
            missing.insert(key.key + QStringLiteral(" (") + key.file.section(u'/', -3) + u')');
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << QStringList(missing.values()).join(u'\n').toStdString();
}

TEST(TranslationKeysTest, KeysBuiltInCodeHaveRussianTexts) {
    const auto texts = russianTexts();
    QStringList keys;
    for (int i = 0; i < MainShell::kTabCount; ++i) {
        keys << MainShell::labelKey(i);
    }
    for (FeaturePage page : {FeaturePage::loyaltyCards, FeaturePage::loyaltyHub, FeaturePage::obdHub,
                             FeaturePage::vehicleHub, FeaturePage::obdConnect, FeaturePage::onTheRoad,
                             FeaturePage::partsStores}) {
        keys << featurePageInfo(page).titleKey << featurePageInfo(page).subtitleKey;
    }
    for (const auto& [key, fallback] : EulaScreenState::rules()) {
        keys << key;
    }
    for (const char* code : {"ru", "by", "kz", "uz", "kg", "tj", "tm", "am", "az", "ge", "md"}) {
        keys << QStringLiteral("chat.country_") + QString::fromLatin1(code);
    }
    for (const QString& key : keys) {
        EXPECT_TRUE(texts.contains(key)) << key.toStdString();
        EXPECT_FALSE(texts.value(key).trimmed().isEmpty()) << key.toStdString();
    }
}

TEST(TranslationKeysTest, TextsAreRussianAndWellFormed) {
    const auto texts = russianTexts();
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    static const QRegularExpression placeholder(QStringLiteral("\\{([^}]*)\\}"));
    // Names and codes that stay Latin in Russian.
    const QSet<QString> latin{"app.title", "app_name", "fuel_types.lpg", "fuel_types.cng",
                              "settings.bluetooth_permission_title"};
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        EXPECT_FALSE(it.value().trimmed().isEmpty()) << it.key().toStdString();
        if (!latin.contains(it.key())) {
            EXPECT_TRUE(it.value().contains(cyrillic)) << it.key().toStdString() << " = " << it.value().toStdString();
        }
        for (auto match = placeholder.globalMatch(it.value()); match.hasNext();) {
            const QString name = match.next().captured(1);
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-zA-Z_]+$")).match(name).hasMatch())
                << it.key().toStdString() << ": {" << name.toStdString() << "}";
        }
    }
}

}  // namespace
}  // namespace korvanta
