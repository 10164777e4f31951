/*
 * Derives the text and badges a station shows on the map: its name, brand, city and address in the
 * interface language, fuel type and status labels, distances, prices and the brand's label, colour
 * and logo. Localized text is searched in the station's "raw_tags" map by locale suffix, then in
 * its "localized_fallback" map, then in the plain record fields. When the interface language is
 * Russian, known place and brand names are swapped for Russian forms from two fixed tables. The
 * tables, their lookup index and their compiled patterns are function-local statics built once on
 * first use.
 */
#include "features/map/presentation/utils/station_display_text.h"

#include "platform/i18n/translator.h"
#include "shared/models/fuel_status_look.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace korvanta {

namespace {

// One badge definition: keys are compared with normalizeBrandKey output, so they must be
// lower-case and hold only a–z, а–я, digits and single spaces to match exactly.
struct VisualRow {
    QStringList keys;
    const char* label;
    QRgb color;
    const char* logoDomain;  // nullptr: no logo
};

// In search order: brandVisualForBrand takes the first key contained in the brand key.
const QList<VisualRow>& visualRows() {
    // The last row, "default", is the fallback that visualOfRow callers reach through rows.size()
    // - 1, so it must stay last. The order also decides the substring search in
    // brandVisualForBrand: the first row with any key contained in the brand key wins, so a short
    // key earlier in the list takes precedence over later rows.
    static const QList<VisualRow> rows = {
        {{QStringLiteral("shell")}, "S", 0xFFF9A825, "shell.com"},
        {{QStringLiteral("bp")}, "BP", 0xFF2E7D32, "bp.com"},
        {{QStringLiteral("amoco")}, "A", 0xFFE53935, "bp.com"},
        {{QStringLiteral("esso")}, "E", 0xFFD32F2F, "esso.com"},
        {{QStringLiteral("exxon")}, "X", 0xFFC62828, "esso.com"},
        {{QStringLiteral("mobil")}, "M", 0xFF1565C0, "esso.com"},
        {{QStringLiteral("chevron")}, "C", 0xFF1565C0, "chevron.com"},
        {{QStringLiteral("texaco")}, "T", 0xFFE53935, "texaco.com"},
        {{QStringLiteral("conoco")}, "C", 0xFFE64A19, "conoco.com"},
        {{QStringLiteral("phillips 66")}, "66", 0xFFD32F2F, "phillips66.com"},
        {{QStringLiteral("marathon")}, "M", 0xFF1E88E5, "marathonpetroleum.com"},
        {{QStringLiteral("valero")}, "V", 0xFF1976D2, "valero.com"},
        {{QStringLiteral("aral")}, "A", 0xFF0D47A1, "aral.de"},
        {{QStringLiteral("omv")}, "O", 0xFF2E7D32, "omv.com"},
        {{QStringLiteral("eni")}, "E", 0xFFF9A825, "eni.com"},
        {{QStringLiteral("q8")}, "Q8", 0xFF512DA8, "q8.com"},
        {{QStringLiteral("orlen")}, "O", 0xFFD32F2F, "orlen.pl"},
        {{QStringLiteral("mol")}, "M", 0xFF2E7D32, "mol.hu"},
        {{QStringLiteral("repsol")}, "R", 0xFFF57C00, "repsol.com"},
        {{QStringLiteral("cepsa")}, "C", 0xFFD32F2F, "cepsa.com"},
        {{QStringLiteral("galp")}, "G", 0xFFF57C00, "galp.com"},
        {{QStringLiteral("neste")}, "N", 0xFF00695C, "neste.com"},
        {{QStringLiteral("circle k")}, "CK", 0xFFD32F2F, "circlek.com"},
        {{QStringLiteral("total"), QStringLiteral("totalenergies")}, "T", 0xFFD84315, "totalenergies.com"},
        {{QStringLiteral("rosneft")}, "Р", 0xFF212121, "rosneft.ru"},
        {{QStringLiteral("лукойл")}, "Л", 0xFFB71C1C, "lukoil.ru"},
        {{QStringLiteral("lukoil")}, "L", 0xFFB71C1C, "lukoil.ru"},
        {{QStringLiteral("gazprom")}, "G", 0xFF1565C0, "gazprom-neft.ru"},
        {{QStringLiteral("татнефть")}, "Т", 0xFF00695C, "tatneft.ru"},
        {{QStringLiteral("tatneft")}, "T", 0xFF00695C, "tatneft.ru"},
        {{QStringLiteral("bashneft")}, "B", 0xFFFF8F00, "bashneft.ru"},
        {{QStringLiteral("surgutneftegas")}, "S", 0xFF455A64, "surgutneftegas.ru"},
        {{QStringLiteral("нефтьмагистраль")}, "Н", 0xFF5D4037, "neftm.ru"},
        {{QStringLiteral("сибур"), QStringLiteral("sibur")}, "СБ", 0xFF1565C0, "sibur.ru"},
        {{QStringLiteral("nnk"), QStringLiteral("ннк")}, "ННК", 0xFFEF6C00, nullptr},
        {{QStringLiteral("slavneft"), QStringLiteral("славнефть")}, "СН", 0xFF455A64, "slavneft.ru"},
        {{QStringLiteral("megion"), QStringLiteral("мегион")}, "МН", 0xFF00695C, nullptr},
        {{QStringLiteral("oao tanker"), QStringLiteral("танкер")}, "ТАН", 0xFF5D4037, nullptr},
        {{QStringLiteral("kvg"), QStringLiteral("квг")}, "КВГ", 0xFFB71C1C, nullptr},
        {{QStringLiteral("prime"), QStringLiteral("прайм")}, "PR", 0xFF00897B, nullptr},
        {{QStringLiteral("mountain"), QStringLiteral("гора")}, "ГОР", 0xFF1E88E5, nullptr},
        {{QStringLiteral("fakel"), QStringLiteral("факел")}, "ФК", 0xFFE53935, nullptr},
        {{QStringLiteral(" alliance"), QStringLiteral("альянс")}, "AL", 0xFF9C27B0, nullptr},
        {{QStringLiteral("viking"), QStringLiteral("викинг")}, "VK", 0xFF607D8B, nullptr},
        {{QStringLiteral("veritas"), QStringLiteral("верас")}, "VR", 0xFF795548, nullptr},
        {{QStringLiteral("migeko")}, "M", 0xFF6D4C41, nullptr},
        {{QStringLiteral("default")}, "⛽", 0xFF455A64, nullptr},
    };
    return rows;
}

// Key -> index into visualRows().
const QHash<QString, int>& visualIndex() {
    // Built once from the rows; QHash::insert overwrites, so a key listed in two rows would
    // resolve to the later row.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> out;
        const auto& rows = visualRows();
        for (int i = 0; i < rows.size(); ++i) {
            for (const QString& key : rows[i].keys) {
                out.insert(key, i);
            }
        }
        return out;
    }();
    return index;
}

// The logo URL is set only when the row has a domain and the template is non-empty; the template
// is copied before replace, which substitutes every "{domain}" in it.
BrandVisual visualOfRow(int row, const QString& logoTemplate) {
    const VisualRow& r = visualRows().at(row);
    BrandVisual visual;
    visual.label = QString::fromUtf8(r.label);
    visual.color = r.color;
    if (r.logoDomain != nullptr && !logoTemplate.isEmpty()) {
        visual.logoUrl = QString(logoTemplate).replace(QStringLiteral("{domain}"), QString::fromLatin1(r.logoDomain));
    }
    return visual;
}

// Keys are lower-case; translateKnownRussianText compares the whole lower-cased text with them,
// and placePatterns turns each into a whole-word pattern in the same order.
const QList<std::pair<QString, QString>>& placeNames() {
    static const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("moscow"), QStringLiteral("Москва")},
        {QStringLiteral("saint petersburg"), QStringLiteral("Санкт-Петербург")},
        {QStringLiteral("st petersburg"), QStringLiteral("Санкт-Петербург")},
        {QStringLiteral("balashikha"), QStringLiteral("Балашиха")},
        {QStringLiteral("mytishchi"), QStringLiteral("Мытищи")},
        {QStringLiteral("khimki"), QStringLiteral("Химки")},
        {QStringLiteral("podolsk"), QStringLiteral("Подольск")},
        {QStringLiteral("odintsovo"), QStringLiteral("Одинцово")},
        {QStringLiteral("korolyov"), QStringLiteral("Королёв")},
        {QStringLiteral("korolev"), QStringLiteral("Королёв")},
        {QStringLiteral("reutov"), QStringLiteral("Реутов")},
        {QStringLiteral("domodedovo"), QStringLiteral("Домодедово")},
        {QStringLiteral("lyubertsy"), QStringLiteral("Люберцы")},
        {QStringLiteral("zelenograd"), QStringLiteral("Зеленоград")},
    };
    return rows;
}

// Order matters for the substring replacement in applyRussianDisplayText: the two-word key comes
// before its one-word prefix, so the longer name is replaced first and the shorter pattern then
// finds nothing left to replace in it.
const QList<std::pair<QString, QString>>& brandNames() {
    static const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("gazprom neft"), QStringLiteral("Газпромнефть")},
        {QStringLiteral("gazprom"), QStringLiteral("Газпром")},
        {QStringLiteral("lukoil"), QStringLiteral("Лукойл")},
        {QStringLiteral("rosneft"), QStringLiteral("Роснефть")},
        {QStringLiteral("tatneft"), QStringLiteral("Татнефть")},
        {QStringLiteral("shell"), QStringLiteral("Shell")},
        {QStringLiteral("bp"), QStringLiteral("BP")},
        {QStringLiteral("teboil"), QStringLiteral("Teboil")},
        {QStringLiteral("opti"), QStringLiteral("ОПТИ")},
        {QStringLiteral("neftmagistral"), QStringLiteral("Нефтьмагистраль")},
    };
    return rows;
}

// Linear search with exact, case-sensitive comparison; the first matching pair wins.
std::optional<QString> lookup(const QList<std::pair<QString, QString>>& table, const QString& key) {
    for (const auto& [from, to] : table) {
        if (from == key) {
            return to;
        }
    }
    return std::nullopt;
}

// Whole-word pattern where only ASCII letters, digits and "_" are word characters, so a
// Cyrillic letter beside the name counts as a boundary.
const QList<QRegularExpression>& placePatterns() {
    // One pattern per placeNames row, in the same order, so index i of both lists refers to the
    // same place.
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> out;
        for (const auto& [from, to] : placeNames()) {
            out.append(QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_])") +
                                              QRegularExpression::escape(from) +
                                              QStringLiteral("(?![A-Za-z0-9_])"),
                                          QRegularExpression::CaseInsensitiveOption));
        }
        return out;
    }();
    return patterns;
}

// Escaped and case-insensitive, but without word boundaries, so a brand key is replaced wherever
// its letters appear.
const QList<QRegularExpression>& brandPatterns() {
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> out;
        for (const auto& [from, to] : brandNames()) {
            out.append(QRegularExpression(QRegularExpression::escape(from),
                                          QRegularExpression::CaseInsensitiveOption));
        }
        return out;
    }();
    return patterns;
}

// Absent or whitespace-only text counts as blank.
bool isBlank(const std::optional<QString>& text) {
    return !text.has_value() || text->trimmed().isEmpty();
}

// The result is compared with the key in localizedFuelTypeLabel, where an unchanged key means no
// translation was found.
QString translate(const QString& key) {
    return platform::i18n::tr(key);
}

}  // namespace

DisplayLocale DisplayLocale::fromCode(const QString& code) {
    // "_" and "-" are both separators and empty pieces are dropped, e.g. "zh_Hant_TW" gives
    // language "zh", script "hant", country "tw", and "en-US" gives "en" and "us".
    const QStringList parts = QString(code).replace(u'_', u'-').split(u'-', Qt::SkipEmptyParts);
    DisplayLocale out;
    out.language = parts.isEmpty() ? QString() : parts.first().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // A four-letter piece is the script only while neither script nor country is set; the
        // first other piece becomes the country and any later ones are ignored.
        if (part.size() == 4 && out.script.isEmpty() && out.country.isEmpty()) {
            out.script = part.toLower();
        } else if (out.country.isEmpty()) {
            out.country = part.toLower();
        }
    }
    return out;
}

DisplayLocale currentDisplayLocale() {
    const auto* translator = platform::i18n::Translator::current();
    // Without a translator the locale is empty, so preferRussianLabels is false and
    // localeCandidates returns nothing.
    if (translator == nullptr) {
        return DisplayLocale{};
    }
    return DisplayLocale::fromCode(platform::i18n::Translator::canonicalCode(translator->localeCode(), false));
}

// Codes are compared exactly, so they must already be upper-case; any other country gets "$" with
// two decimals.
MarketPriceProfile marketPriceProfile(const QString& countryCode) {
    if (countryCode == u"RU") return {QStringLiteral("₽"), 0};
    if (countryCode == u"DE") return {QStringLiteral("€"), 2};
    if (countryCode == u"US") return {QStringLiteral("$"), 2};
    if (countryCode == u"TR") return {QStringLiteral("₺"), 2};
    if (countryCode == u"IN") return {QStringLiteral("₹"), 2};
    if (countryCode == u"LK") return {QStringLiteral("Rs"), 0};
    return {QStringLiteral("$"), 2};
}

const QStringList& brandVisualKeys() {
    // Every key of every row, in table order, including "default".
    static const QStringList keys = [] {
        QStringList out;
        for (const VisualRow& row : visualRows()) {
            out.append(row.keys);
        }
        return out;
    }();
    return keys;
}

BrandVisual brandVisualForKey(const QString& key, const QString& logoTemplate) {
    const auto it = visualIndex().constFind(key);
    // Exact key only, unlike brandVisualForBrand; an unknown key gets the default row.
    return visualOfRow(it != visualIndex().cend() ? it.value() : visualRows().size() - 1, logoTemplate);
}

bool preferRussianLabels(const DisplayLocale& locale) {
    return locale.language.toLower() == u"ru";
}

// Most specific first and without duplicates, e.g. "sr", "latn", "rs" gives "sr-latn-rs",
// "sr-latn", "sr-rs", "sr"; a candidate with any empty piece is skipped, so an empty language
// yields an empty list.
QStringList localeCandidates(const DisplayLocale& locale) {
    const QString language = locale.language.toLower();
    const QString script = locale.script.toLower();
    const QString country = locale.country.toLower();
    QStringList out;
    auto add = [&out](const QStringList& parts) {
        for (const QString& part : parts) {
            if (part.isEmpty()) return;
        }
        const QString joined = parts.join(u'-');
        if (!out.contains(joined)) out.append(joined);
    };
    add({language, script, country});
    add({language, script});
    add({language, country});
    add({language});
    return out;
}

std::optional<QString> asText(const QVariant& value) {
    // Only real string variants are accepted; a number or a list stored under a tag reads as
    // absent.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QString trimmed = value.toString().trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

QVariantMap rawTags(const FuelStation& station) {
    const QVariant tags = station.sourceMeta.value(QStringLiteral("raw_tags"));
    // A missing or non-map "raw_tags" yields an empty map, so every tag lookup on it finds
    // nothing.
    return tags.typeId() == QMetaType::QVariantMap ? tags.toMap() : QVariantMap{};
}

std::optional<QString> localizedTag(const QVariantMap& tags, const DisplayLocale& locale,
                                    const QStringList& tagNames, bool allowDefault) {
    // Locale candidates form the outer loop, so a more specific suffix on a later tag name beats a
    // less specific suffix on an earlier one; each candidate is tried with "-" and then with "_",
    // e.g. "name:pt-br" then "name:pt_br".
    for (const QString& candidate : localeCandidates(locale)) {
        for (const QString& tag : tagNames) {
            if (auto text = asText(tags.value(tag + u':' + candidate))) {
                return text;
            }
            if (auto text = asText(tags.value(tag + u':' + QString(candidate).replace(u'-', u'_')))) {
                return text;
            }
        }
    }
    // The bare tag without a suffix is used only when allowDefault is set.
    if (allowDefault) {
        for (const QString& tag : tagNames) {
            if (auto text = asText(tags.value(tag))) {
                return text;
            }
        }
    }
    return std::nullopt;
}

QVariantMap localizedFallbackFields(const FuelStation& station, const DisplayLocale& locale) {
    const QVariant fallback = station.sourceMeta.value(QStringLiteral("localized_fallback"));
    if (fallback.typeId() != QMetaType::QVariantMap) {
        return {};
    }
    const QVariantMap byLanguage = fallback.toMap();
    // For each candidate the exact entry is tried before its language part, e.g. "pt-br" then
    // "pt"; entries that are not maps are skipped.
    for (const QString& candidate : localeCandidates(locale)) {
        const QVariant exact = byLanguage.value(candidate);
        if (exact.typeId() == QMetaType::QVariantMap) {
            return exact.toMap();
        }
        const QVariant base = byLanguage.value(candidate.section(u'-', 0, 0));
        if (base.typeId() == QMetaType::QVariantMap) {
            return base.toMap();
        }
    }
    return {};
}

QString localizedStationName(const FuelStation& station, const DisplayLocale& locale) {
    // Name, then brand, then operator tags in the interface language, then the fallback name, then
    // the record's name.
    auto name = localizedTag(rawTags(station), locale,
                             {QStringLiteral("name"), QStringLiteral("brand"), QStringLiteral("operator")});
    if (!name) {
        name = asText(localizedFallbackFields(station, locale).value(QStringLiteral("name")));
    }
    const QString result = name.value_or(station.name);
    return preferRussianLabels(locale) ? applyRussianDisplayText(result) : result;
}

std::optional<QString> localizedStationBrand(const FuelStation& station, const DisplayLocale& locale) {
    auto brand = localizedTag(rawTags(station), locale, {QStringLiteral("brand"), QStringLiteral("operator")});
    if (!brand) {
        brand = station.brand;
    }
    // Blank brands and non-Russian interfaces get the brand unchanged; otherwise the normalized
    // key is looked up in the table before any substitution.
    if (isBlank(brand) || !preferRussianLabels(locale)) {
        return brand;
    }
    if (auto display = lookup(brandNames(), normalizeBrandKey(brand))) {
        return display;
    }
    return applyRussianDisplayText(*brand);
}

std::optional<QString> localizedStationCity(const FuelStation& station, const DisplayLocale& locale) {
    // City, then town, then village tags, then the fallback city, then the record's city.
    auto city = localizedTag(rawTags(station), locale,
                             {QStringLiteral("addr:city"), QStringLiteral("addr:town"), QStringLiteral("addr:village")});
    if (!city) {
        city = asText(localizedFallbackFields(station, locale).value(QStringLiteral("city")));
    }
    if (!city) {
        city = station.city;
    }
    if (isBlank(city) || !preferRussianLabels(locale)) {
        return city;
    }
    if (auto known = translateKnownRussianText(*city)) {
        return known;
    }
    return applyRussianDisplayText(*city);
}

std::optional<QString> localizedStationAddress(const FuelStation& station, const DisplayLocale& locale) {
    const QVariantMap tags = rawTags(station);
    QStringList parts;
    auto add = [&parts](const std::optional<QString>& part) {
        if (part) parts.append(*part);
    };
    const std::optional<QString> house = asText(tags.value(QStringLiteral("addr:housenumber")));
    // The street in the interface's language, else as tagged; without a street tag, the street
    // address of the record (a house number alone, "130, Москва", would lose it).
    std::optional<QString> street =
        localizedTag(tags, locale, {QStringLiteral("addr:street"), QStringLiteral("addr:place")}, true);
    if (street) {
        if (preferRussianLabels(locale)) street = applyRussianDisplayText(*street);
        add(street);
        add(house);
    } else if (house) {
        // Without a street tag the house number is joined to the recorded address. With house
        // "130", a recorded "Lenina 130" is kept alone, a recorded "Lenina" becomes "Lenina",
        // "130", and no recorded address leaves just "130".
        std::optional<QString> recorded = asText(localizedFallbackFields(station, locale).value(QStringLiteral("address")));
        if (!recorded && station.address) recorded = asText(*station.address);
        if (recorded && !recorded->contains(*house)) add(recorded);
        add(recorded && recorded->contains(*house) ? recorded : house);
    }
    const std::optional<QString> city = localizedStationCity(station, locale);
    // The case-insensitive check keeps a city already named in the street or recorded address from
    // appearing twice.
    if (city && !parts.join(QStringLiteral(", ")).contains(*city, Qt::CaseInsensitive)) add(city);
    add(localizedTag(tags, locale, {QStringLiteral("addr:state")}, false));
    add(asText(tags.value(QStringLiteral("addr:postcode"))));
    // Nothing collected from tags or the record falls back to the fallback address, then to the
    // record's address as is.
    if (!parts.isEmpty()) {
        return parts.join(QStringLiteral(", "));
    }
    if (auto address = asText(localizedFallbackFields(station, locale).value(QStringLiteral("address")))) {
        return address;
    }
    return station.address;
}

QString localizedFuelTypeLabel(const QString& fuelType, const DisplayLocale& locale) {
    // Lower-cased with spaces and hyphens turned into underscores, e.g. "Petrol-95" becomes
    // "petrol_95".
    QString t = fuelType.trimmed().toLower();
    t.replace(u' ', u'_').replace(u'-', u'_');
    QStringList candidates;
    auto add = [&candidates](const QString& c) {
        if (!candidates.contains(c)) candidates.append(c);
    };
    add(t);
    // Splits a glued number, e.g. "petrol95" becomes "petrol_95"; on text that already has the
    // underscore it yields a doubled one that simply finds no translation.
    add(QString(t).replace(QStringLiteral("petrol"), QStringLiteral("petrol_")));
    if (t.contains(QStringLiteral("92"))) add(QStringLiteral("petrol_92"));
    if (t.contains(QStringLiteral("95"))) add(QStringLiteral("petrol_95"));
    if (t.contains(QStringLiteral("diesel"))) add(QStringLiteral("diesel"));
    // The first candidate that has a translation wins; with none, the original untrimmed text is
    // shown, with Russian substitution for a Russian interface.
    for (const QString& candidate : candidates) {
        const QString key = QStringLiteral("fuel_types.") + candidate;
        const QString text = translate(key);
        if (text != key) {
            return text;
        }
    }
    return preferRussianLabels(locale) ? applyRussianDisplayText(fuelType) : fuelType;
}

QString statusLabel(const std::optional<QString>& status) {
    // A missing status is passed as an empty string and mapped by fuelStatusFromString like any
    // other text.
    const FuelStatus s = fuelStatusFromString(status.value_or(QString()));
    return fuelStatusGlyph(s) + u' ' + translate(fuelStatusLabelKey(s, FuelStatusPlace::stationPanel));
}

QColor statusColor(const std::optional<QString>& status) {
    return fuelStatusColor(fuelStatusFromString(status.value_or(QString())));
}

QString normalizeBrandKey(const std::optional<QString>& text) {
    const QString lowered = text.value_or(QString()).trimmed().toLower();
    if (lowered.isEmpty()) {
        return QStringLiteral("default");
    }
    // After lower-casing, each run of characters outside a–z, а–я and digits becomes one space,
    // e.g. " Circle-K! " becomes "circle k"; empty input gives "default".
    static const QRegularExpression other(QStringLiteral("[^a-zа-я0-9]+"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString key = lowered;
    key.replace(other, QStringLiteral(" "));
    key.replace(spaces, QStringLiteral(" "));
    return key.trimmed();
}

BrandVisual brandVisualForBrand(const std::optional<QString>& brand, const QString& logoTemplate) {
    const QString key = normalizeBrandKey(brand);
    const auto& index = visualIndex();
    // Exact key first; then the first row in table order whose key is a substring, never
    // "default"; then the default row.
    if (const auto it = index.constFind(key); it != index.cend()) {
        return visualOfRow(it.value(), logoTemplate);
    }
    const auto& rows = visualRows();
    for (int i = 0; i < rows.size(); ++i) {
        for (const QString& candidate : rows[i].keys) {
            if (candidate != u"default" && key.contains(candidate)) {
                return visualOfRow(i, logoTemplate);
            }
        }
    }
    return visualOfRow(rows.size() - 1, logoTemplate);
}

QString formatDistanceLabel(bool useKilometers, double km) {
    if (useKilometers) {
        // Kilometres with one decimal from 1 km up, else whole metres with no space, e.g. 1.234
        // gives "1.2 km" and 0.25 gives "250m".
        if (km >= 1.0) {
            return QString::number(km, 'f', 1) + QStringLiteral(" km");
        }
        return QString::number(km * 1000.0, 'f', 0) + QStringLiteral("m");
    }
    const double miles = km * 0.621371;
    // Miles from 0.1 mi up, else whole feet, e.g. 0.1 km is about 0.062 mi and gives "328 ft".
    if (miles >= 0.1) {
        return QString::number(miles, 'f', 1) + QStringLiteral(" mi");
    }
    return QString::number(miles * 5280.0, 'f', 0) + QStringLiteral(" ft");
}

QString formatPriceWithCurrency(const MarketPriceProfile& profile, double price) {
    // The symbol comes first and the price is rounded to the profile's decimals, e.g. a
    // zero-decimal profile turns 54.7 into "55" after the symbol.
    return profile.currencySymbol + QString::number(price, 'f', profile.decimals);
}

std::optional<QString> translateKnownRussianText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Places match the whole lower-cased text; brands match by normalized key, so punctuation and
    // spacing differences still hit.
    if (auto place = lookup(placeNames(), trimmed.toLower())) {
        return place;
    }
    return lookup(brandNames(), normalizeBrandKey(trimmed));
}

QString applyRussianDisplayText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        // Blank text is returned untouched, whitespace included.
        return text;
    }
    // A whole-text match replaces everything; otherwise whole-word place substitutions run, then
    // brand substring substitutions, each in table order, on the trimmed text.
    if (auto known = translateKnownRussianText(trimmed)) {
        return *known;
    }
    QString out = trimmed;
    for (qsizetype i = 0; i < placeNames().size(); ++i) {
        out.replace(placePatterns()[i], placeNames()[i].second);
    }
    for (qsizetype i = 0; i < brandNames().size(); ++i) {
        out.replace(brandPatterns()[i], brandNames()[i].second);
    }
    return out;
}

QString stationAddressLine(const FuelStation& station, const DisplayLocale& locale) {
    const QString address = localizedStationAddress(station, locale).value_or(QString()).trimmed();
    const QString city = localizedStationCity(station, locale).value_or(QString()).trimmed();
    if (address.isEmpty()) {
        return city;
    }
    // localizedStationAddress may already include the city, so it is appended only when the
    // address does not contain it; an empty address shows just the city.
    if (city.isEmpty() || address.contains(city, Qt::CaseInsensitive)) {
        return address;
    }
    return address + QStringLiteral(", ") + city;
}

}  // namespace korvanta
