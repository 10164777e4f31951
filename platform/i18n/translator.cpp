// The translation layer's state: locale choice, tables and look-up.
#include "platform/i18n/translator.h"

#include "platform/core/exception.h"
#include "platform/i18n/date_format.h"

namespace korvanta::platform::i18n {
namespace {

// The translator that current() and the free tr() read. It is not owned here: setCurrent() sets
// it, and only that translator's destructor clears it.
Translator* gCurrent = nullptr;

} // namespace

// One left-to-right pass: each "{name}" that has an argument is replaced and the scan resumes
// after its brace, so inserted values are never rescanned. For example, args {user: "{x}"} turn
// "Hi {user}" into "Hi {x}". A brace with no matching argument is copied and the scan goes on from
// the next character, so "{a{b}" with b="1" gives "{a1".
QString fillPlaceholders(const QString& text, const TranslationArgs& args) {
    if (args.isEmpty() || !text.contains(u'{')) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 1);
            // indexOf answers -1 when no brace closes, which fails this test.
            if (close > i) {
                const QString name = text.mid(i + 1, close - i - 1);
                auto it = args.constFind(name);
                if (it != args.cend()) {
                    out.append(it.value());
                    i = close + 1;
                    continue;
                }
            }
        }
        out.append(c);
        ++i;
    }
    return out;
}

// localeCode_ depends on config_ having been initialized first, and config_ is declared before it.
// No table is loaded until initialize(), so tr() answers bare keys until then. Because load()
// compares against this code, initializing on the start locale emits no localeChanged.
Translator::Translator(TranslatorConfig config, std::shared_ptr<TranslationLoader> loader,
                       std::shared_ptr<LocaleStorage> storage, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      loader_(loader ? std::move(loader) : std::make_shared<JsonTranslationLoader>()),
      storage_(std::move(storage)),
      localeCode_(canonicalCode(config_.startLocale, config_.useOnlyLanguageCode)) {}

Translator::~Translator() {
    if (gCurrent == this) {
        gCurrent = nullptr;
    }
}

// Trims the code, treats '_' as '-' and drops empty parts: " RU_ru " gives "ru", or "ru-RU"
// without languageOnly. A blank code gives an empty string.
QString Translator::canonicalCode(const QString& code, bool languageOnly) {
    QString normalized = code.trimmed();
    normalized.replace(u'_', u'-');
    QStringList parts = normalized.split(u'-', Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return {};
    }
    QString language = parts.takeFirst().toLower();
    // Deprecated language codes and their current ones.
    static const QHash<QString, QString> kReplaced{
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    language = kReplaced.value(language, language);
    if (languageOnly || parts.isEmpty()) {
        return language;
    }
    // All subtags after the language are upper-cased together, so "sr_latn_rs" gives "sr-LATN-RS".
    return language + u'-' + parts.join(u'-').toUpper();
}

// Compares canonical forms, so a configured "ru_RU" matches "ru" when only language codes are
// used.
bool Translator::isSupported(const QString& code) const {
    for (const QString& supported : config_.supportedLocales) {
        if (canonicalCode(supported, config_.useOnlyLanguageCode) == code) {
            return true;
        }
    }
    return false;
}

// Both tables are loaded before any member changes, so a throwing loader leaves the old locale and
// tables in place. The fallback table stays empty unless fallbacks are enabled and the fallback
// code differs from this one.
void Translator::load(const QString& code) {
    TranslationTable table = loader_->load(config_.folder, code);
    TranslationTable fallback;
    const QString fallbackCode = canonicalCode(config_.fallbackLocale, config_.useOnlyLanguageCode);
    if (config_.useFallbackTranslations && !fallbackCode.isEmpty() && fallbackCode != code) {
        fallback = loader_->load(config_.folder, fallbackCode);
    }
    // The signal fires only when the code changes; reloading the same locale replaces its tables
    // silently.
    const bool changed = code != localeCode_;
    table_ = std::move(table);
    fallback_ = std::move(fallback);
    localeCode_ = code;
    if (changed) {
        emit localeChanged(localeCode_);
    }
}

void Translator::initialize() {
    QString code = canonicalCode(config_.startLocale, config_.useOnlyLanguageCode);
    if (config_.saveLocale && storage_) {
        if (const std::optional<QString> kept = storage_->loadLocale()) {
            // The stored value is canonicalized again because it may have been saved in another
            // form or under a different useOnlyLanguageCode setting.
            const QString keptCode = canonicalCode(*kept, config_.useOnlyLanguageCode);
            // A kept locale that is no longer supported is ignored.
            if (isSupported(keptCode)) {
                code = keptCode;
            }
        }
    }
    // The start locale is loaded without being checked against supportedLocales.
    load(code);
}

void Translator::setLocale(const QString& requested) {
    const QString code = canonicalCode(requested, config_.useOnlyLanguageCode);
    if (!isSupported(code)) {
        throw Exception(QStringLiteral("Locale \"%1\" is not supported").arg(requested));
    }
    // The choice is stored only after load() succeeds, so a failed switch keeps the previously
    // stored locale.
    load(code);
    if (config_.saveLocale && storage_) {
        storage_->saveLocale(code);
    }
}

void Translator::resetLocale() {
    load(canonicalCode(config_.startLocale, config_.useOnlyLanguageCode));
    // Storage is cleared even when saveLocale is off, but not when load() throws.
    if (storage_) {
        storage_->clearLocale();
    }
}

bool Translator::contains(const QString& key) const {
    return table_.contains(key) || fallback_.contains(key);
}

// Looks in the current table first, then in the fallback table (empty unless fallbacks are
// enabled), and finally falls back to the key itself.
QString Translator::tr(const QString& key, const TranslationArgs& args) const {
    auto it = table_.constFind(key);
    if (it == table_.cend()) {
        it = fallback_.constFind(key);
        if (it == fallback_.cend()) {
            return fillPlaceholders(key, args);
        }
    }
    return fillPlaceholders(it.value(), args);
}

QString Translator::formatDate(const QDateTime& time, const QString& pattern) const {
    return i18n::formatDate(time, pattern, localeCode_);
}

Translator* Translator::current() {
    return gCurrent;
}

void Translator::setCurrent(Translator* translator) {
    gCurrent = translator;
}

QString tr(const QString& key, const TranslationArgs& args) {
    if (Translator* translator = Translator::current()) {
        return translator->tr(key, args);
    }
    // With no current translator, for example in a test, the key is returned with its placeholders
    // filled.
    return fillPlaceholders(key, args);
}

} // namespace korvanta::platform::i18n
