// Translation loaders for tests: the texts of one translation file in the source tree, or a
// table the test writes itself.
#pragma once

#include "platform/core/exception.h"
#include "platform/i18n/translation_loader.h"
#include "platform/i18n/translator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace korvanta::testing {

// The texts of one translation file (the test's target names its path).
class SourceTranslationsLoader : public platform::i18n::TranslationLoader {
public:
    explicit SourceTranslationsLoader(QString path) : path_(std::move(path)) {}
    platform::i18n::TranslationTable load(const QString&, const QString&) override {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            throw Exception(QStringLiteral("translation file missing"));
        }
        return platform::i18n::JsonTranslationLoader::flatten(QJsonDocument::fromJson(file.readAll()).object());
    }

private:
    QString path_;
};

// The same table for every locale.
class TableTranslationsLoader : public platform::i18n::TranslationLoader {
public:
    explicit TableTranslationsLoader(platform::i18n::TranslationTable table) : table_(std::move(table)) {}
    platform::i18n::TranslationTable load(const QString&, const QString&) override { return table_; }

private:
    platform::i18n::TranslationTable table_;
};

// A started translator with `table` for every locale, for a test to make current with
// TestEnvironment::useTranslator.
inline std::unique_ptr<platform::i18n::Translator> tableTranslator(platform::i18n::TranslationTable table) {
    auto translator = std::make_unique<platform::i18n::Translator>(
        platform::i18n::TranslatorConfig{}, std::make_shared<TableTranslationsLoader>(std::move(table)));
    translator->initialize();
    return translator;
}

// A started translator with the texts of one translation file for every locale (it stores no
// chosen locale), for a test to make current with TestEnvironment::useTranslator.
inline std::unique_ptr<platform::i18n::Translator> fileTranslator(const QString& path) {
    platform::i18n::TranslatorConfig config;
    config.saveLocale = false;
    auto translator =
        std::make_unique<platform::i18n::Translator>(config, std::make_shared<SourceTranslationsLoader>(path));
    translator->initialize();
    return translator;
}

}  // namespace korvanta::testing
