/*
 * Renders chat room titles and message previews in Russian. Room titles combine cityName, an exact
 * lowercase lookup in kCities, with countryName, which goes through the translator. preview first
 * swaps the fuel phrases as plain substrings, in table order, and then the city names, matched as
 * whole titled words or after a spaced dash in lowercase or titled form. Text that is empty, or
 * names already in Cyrillic, pass through unchanged.
 */
#include "core/utils/chat_localization.h"

#include "platform/i18n/translator.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace korvanta {

namespace {

struct Phrase {
    const char* english;
    const char* russian;
};

// Applied in this order: the longer phrases carrying a pump emoji come before the bare
// fuel names they contain.
constexpr Phrase kFuelPhrases[] = {
    {"Tanker just arrived!", "Бензовоз только что приехал!"},
    {"No fuel", "Топлива нет"},
    {"Available", "Есть"},
    {"Queue", "Очередь"},
    {"Update", "Обновление"},
    {"⛽ Petrol 95", "⛽ АИ-95"},
    {"⛽ Petrol 92", "⛽ АИ-92"},
    {"⛽ Diesel", "⛽ Дизель"},
    {"⛽ Super Diesel", "⛽ Супер-дизель"},
    {"⛽ Kerosene", "⛽ Керосин"},
    {"⛽ LPG", "⛽ Газ (LPG)"},
    {"⛽ CNG", "⛽ Газ (CNG)"},
    {"🔌 EV Charging", "🔌 Зарядка EV"},
    {"Petrol 95", "АИ-95"},
    {"Petrol 92", "АИ-92"},
    {"Super Diesel", "Супер-дизель"},
    {"Diesel", "Дизель"},
    {"Kerosene", "Керосин"},
    {"EV Charging", "Зарядка EV"},
};

// The keys are lowercase English, and several spellings map to one Russian name. preview
// title-cases each space-separated word, so "nizhny novgorod" becomes "Nizhny Novgorod" while
// "rostov-on-don" becomes "Rostov-on-don".
constexpr Phrase kCities[] = {
    {"moscow", "Москва"},
    {"saint petersburg", "Санкт-Петербург"},
    {"st petersburg", "Санкт-Петербург"},
    {"spb", "Санкт-Петербург"},
    {"kazan", "Казань"},
    {"novosibirsk", "Новосибирск"},
    {"yekaterinburg", "Екатеринбург"},
    {"ekaterinburg", "Екатеринбург"},
    {"nizhny novgorod", "Нижний Новгород"},
    {"samara", "Самара"},
    {"omsk", "Омск"},
    {"chelyabinsk", "Челябинск"},
    {"rostov-on-don", "Ростов-на-Дону"},
    {"ufa", "Уфа"},
    {"volgograd", "Волгоград"},
    {"krasnoyarsk", "Красноярск"},
    {"voronezh", "Воронеж"},
    {"krasnodar", "Краснодар"},
    {"sochi", "Сочи"},
    {"kaliningrad", "Калининград"},
    {"reutov", "Реутов"},
    {"korolyov", "Королёв"},
    {"korolev", "Королёв"},
    {"balashikha", "Балашиха"},
    {"domodedovo", "Домодедово"},
    {"khimki", "Химки"},
    {"podolsk", "Подольск"},
    {"mytishchi", "Мытищи"},
    {"lyubertsy", "Люберцы"},
    {"odintsovo", "Одинцово"},
    {"zelenograd", "Зеленоград"},
    {"pushkino", "Пушкино"},
    {"serpukhov", "Серпухов"},
    {"tver", "Тверь"},
    {"yaroslavl", "Ярославль"},
    {"vladivostok", "Владивосток"},
    {"khabarovsk", "Хабаровск"},
};

// preview puts this spaced dash before a city name to translate the name where it follows a dash.
const QString kDash = QStringLiteral(" — ");

// Each city's forms, precomputed once so preview does not rebuild the strings or regex on every
// call.
struct CityRule {
    QString key;
    QString titled;
    QString russian;
    QRegularExpression word;  // the titled name as a whole word, taken literally
};

}  // namespace

// Uppercases only the first character and leaves the rest as it is; "st" becomes "St", and an
// empty word comes back empty.
QString ChatLocalization::titleCase(const QString& word) {
    if (word.isEmpty()) return word;
    return word.left(1).toUpper() + word.mid(1);
}

// Checks only the basic Russian letters а–я and А–Я plus ё and Ё; other Cyrillic letters do not
// count.
bool ChatLocalization::hasCyrillic(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'а' && u <= u'я') || (u >= u'А' && u <= u'Я') || u == u'ё' || u == u'Ё') return true;
    }
    return false;
}

QString ChatLocalization::roomTitle(const std::optional<QString>& countryCode, const QString& name,
                                    const QString& type) {
    // The global case needs both the type and the word "global" in the name, in any case. A global
    // room with another name falls through to cityName.
    if (type == QLatin1String("global") && name.toLower().contains(QLatin1String("global"))) {
        return platform::i18n::tr(QStringLiteral("chat.global_chat"));
    }
    // An absent or blank code leaves `code` empty, which skips the country and local branches.
    const QString code = countryCode.value_or(QString()).trimmed().toUpper();
    if (type == QLatin1String("country") && !code.isEmpty()) return countryName(code);
    if (type == QLatin1String("local") && !code.isEmpty()) {
        // For example, type "local", name "kazan" and code " ru" give "Казань • " followed by
        // countryName("RU").
        return cityName(name) + QStringLiteral(" • ") + countryName(code);
    }
    return cityName(name);
}

QString ChatLocalization::cityName(const QString& name) {
    const QString trimmed = name.trimmed();
    // Blank or Cyrillic names are returned trimmed, and an unknown Latin name is returned trimmed
    // but otherwise as given.
    if (trimmed.isEmpty() || hasCyrillic(trimmed)) return trimmed;
    const QString key = trimmed.toLower();
    for (const Phrase& city : kCities) {
        if (key == QString::fromUtf8(city.english)) return QString::fromUtf8(city.russian);
    }
    return trimmed;
}

QString ChatLocalization::countryName(const QString& code) {
    const QString upper = code.trimmed().toUpper();
    if (upper.isEmpty()) return QString();
    const QString key = QStringLiteral("chat.country_") + upper.toLower();
    const QString translated = platform::i18n::tr(key);
    // The translator returning the key itself counts as no translation. The code then falls back
    // to "Россия" for RU, or to the uppercase code, for example "DE".
    if (translated != key) return translated;
    if (upper == QLatin1String("RU")) return QStringLiteral("Россия");
    return upper;
}

QString ChatLocalization::preview(const QString& text) {
    // Blank text is returned untouched, not trimmed.
    if (text.trimmed().isEmpty()) return text;

    // Built once: the city rules with their compiled whole-word patterns.
    static const QList<CityRule> cityRules = [] {
        QList<CityRule> rules;
        for (const Phrase& city : kCities) {
            CityRule rule;
            rule.key = QString::fromUtf8(city.english);
            QStringList parts = rule.key.split(QLatin1Char(' '));
            for (QString& part : parts) part = titleCase(part);
            rule.titled = parts.join(QLatin1Char(' '));
            rule.russian = QString::fromUtf8(city.russian);
            // \b follows ASCII word characters, so a Latin name next to a Cyrillic letter or
            // punctuation still counts as a whole word.
            rule.word = QRegularExpression(QStringLiteral("\\b") +
                                           QRegularExpression::escape(rule.titled) +
                                           QStringLiteral("\\b"));
            rules.append(std::move(rule));
        }
        return rules;
    }();

    QString result = text;
    // Case-sensitive substring replacement in table order, so "Super Diesel" is replaced before
    // "Diesel" can split it into "Super Дизель".
    for (const Phrase& phrase : kFuelPhrases) {
        result.replace(QString::fromUtf8(phrase.english), QString::fromUtf8(phrase.russian),
                       Qt::CaseSensitive);
    }
    for (const CityRule& rule : cityRules) {
        // Matches only the titled form as a whole word, so "Queue in Moscow" becomes "Очередь in
        // Москва", while a lowercase "moscow" in running text is left alone.
        result.replace(rule.word, rule.russian);
        // Catches the lowercase key after a dash, so "Available — moscow" becomes "Есть — Москва".
        result.replace(kDash + rule.key, kDash + rule.russian, Qt::CaseSensitive);
        result.replace(kDash + rule.titled, kDash + rule.russian, Qt::CaseSensitive);
    }
    return result;
}

}  // namespace korvanta
