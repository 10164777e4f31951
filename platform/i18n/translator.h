// Translator: the translation layer. It holds the current locale and its translation table,
// answers dotted keys with named {arg} placeholders filled in (the key itself when there is
// no translation), keeps the chosen locale across runs through a LocaleStorage and signals
// locale changes. One translator is made current for the process; tr() reads it.
#pragma once

#include "platform/i18n/locale_storage.h"
#include "platform/i18n/translation_loader.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace korvanta::platform::i18n {

using TranslationArgs = QHash<QString, QString>;

struct TranslatorConfig {
    QStringList supportedLocales{QStringLiteral("ru")};
    QString startLocale = QStringLiteral("ru");
    QString fallbackLocale = QStringLiteral("ru");
    QString folder = QStringLiteral(":/assets/translations");
    // Files are named by the language code alone ("ru"), not language and country.
    bool useOnlyLanguageCode = true;
    // Look keys missing from the current language up in the fallback language's file.
    bool useFallbackTranslations = false;
    // Remember the locale chosen with setLocale() for the next run.
    bool saveLocale = true;
};

class Translator : public QObject {
    Q_OBJECT
public:
    // loader defaults to JsonTranslationLoader; storage may be null (nothing is kept).
    explicit Translator(TranslatorConfig config = {}, std::shared_ptr<TranslationLoader> loader = nullptr,
                        std::shared_ptr<LocaleStorage> storage = nullptr, QObject* parent = nullptr);
    ~Translator() override;

    // Picks the kept locale when it is supported, else the start locale, and loads its
    // translations. Throws what the loader throws; the caller logs it and goes on.
    void initialize();
    // Switches to a supported locale (throws korvanta::Exception for another), loads it and
    // keeps it when saveLocale is set. On failure nothing changes.
    void setLocale(const QString& code);
    // Back to the start locale; the kept choice is forgotten.
    void resetLocale();

    // The current locale's code in canonical form ("ru"), and as a QLocale.
    const QString& localeCode() const noexcept { return localeCode_; }
    QLocale locale() const { return QLocale(localeCode_); }
    const TranslatorConfig& config() const noexcept { return config_; }

    // The translation of key with {name} placeholders replaced from args; placeholders with no
    // argument stay as written, and argument values are not scanned again. A key with no
    // translation answers the key itself (placeholders filled in the same way).
    QString tr(const QString& key, const TranslationArgs& args = {}) const;
    bool contains(const QString& key) const;

    // Formats a time with an ICU-style pattern ("dd.MM.yyyy HH:mm") in the current locale.
    QString formatDate(const QDateTime& time, const QString& pattern) const;

    // The translator tr() and formatDate() below use; null when none is set.
    static Translator* current();
    static void setCurrent(Translator* translator);

    // "iw" -> "he", "RU" -> "ru", "ru_RU" -> "ru" (with languageOnly) or "ru-RU".
    static QString canonicalCode(const QString& code, bool languageOnly = true);

signals:
    void localeChanged(const QString& code);

private:
    bool isSupported(const QString& code) const;
    void load(const QString& code);

    TranslatorConfig config_;
    std::shared_ptr<TranslationLoader> loader_;
    std::shared_ptr<LocaleStorage> storage_;
    QString localeCode_;
    TranslationTable table_;
    TranslationTable fallback_;
};

// Fills {name} placeholders in text from args (one pass, unknown ones left as written).
QString fillPlaceholders(const QString& text, const TranslationArgs& args);

// Through the current translator; the key itself (placeholders filled) when none is set.
QString tr(const QString& key, const TranslationArgs& args = {});

} // namespace korvanta::platform::i18n
