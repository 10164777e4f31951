/*
 * Reads and writes parts-store records through one shared field table, and builds the links a
 * store offers. partsSearchUrl and catalogUrl both look up the chain's site from its chain code.
 * Four chain codes get chain-specific addresses, and any other code falls back to the store's own
 * website or a web search.
 */
#include "features/road/domain/parts_store.h"

#include "features/road/domain/road_links.h"
#include "features/road/domain/road_place_row.h"

namespace korvanta {

namespace {

const JsonRecordFormat<PartsStore>& jsonFormat() {
    // The static local is built once, on first use, and the same table serves both reading and
    // writing. The fields wrapped by requiredField are id, chain_code, name, latitude and
    // longitude.
    static const JsonRecordFormat<PartsStore> format(
        QStringLiteral("PartsStore"),
        {requiredField(QStringLiteral("id"), &PartsStore::id),
         requiredField(QStringLiteral("chain_code"), &PartsStore::chainCode),
         requiredField(QStringLiteral("name"), &PartsStore::name),
         requiredField(QStringLiteral("latitude"), &PartsStore::latitude),
         requiredField(QStringLiteral("longitude"), &PartsStore::longitude),
         optionalField(QStringLiteral("address"), &PartsStore::address),
         optionalField(QStringLiteral("delivery_same_day"), &PartsStore::deliverySameDay),
         optionalField(QStringLiteral("rating"), &PartsStore::rating),
         textOrMetadataField(QStringLiteral("phone"), QStringLiteral("phone"), &PartsStore::phone),
         textOrMetadataField(QStringLiteral("website"), QStringLiteral("website"), &PartsStore::website),
         textOrMetadataField(QStringLiteral("hours_text"), QStringLiteral("hours"), &PartsStore::hoursText),
         optionalField(QStringLiteral("distance_meters"), &PartsStore::distanceMeters)});
    return format;
}

}  // namespace

PartsStore PartsStore::fromJson(const QJsonObject& json) {
    return jsonFormat().read(json);
}

OrderedJson PartsStore::toJson() const {
    return jsonFormat().write(*this);
}

}  // namespace korvanta

namespace korvanta {

namespace {

// The chain's site address, or empty for a chain without one.
QString chainSite(const QString& chainCode) {
    // Unknown codes, and any code not in this list, return an empty string.
    const RoadLinkAddresses& a = roadLinkAddresses();
    if (chainCode == QLatin1String("exist")) return a.exist;
    if (chainCode == QLatin1String("autodoc")) return a.autodoc;
    if (chainCode == QLatin1String("emex")) return a.emex;
    if (chainCode == QLatin1String("auto49")) return a.auto49;
    return {};
}

QString webSearch(const QString& text) {
    return roadLinkAddresses().yandexSearch + QStringLiteral("/search/?text=") + encodeUriComponent(text);
}

}  // namespace

QString PartsStore::partsSearchUrl(const QString& searchText) const {
    const QString text = searchText.trimmed();
    // Blank or whitespace-only text opens the catalog instead of a search.
    if (text.isEmpty()) {
        return catalogUrl();
    }
    const QString site = chainSite(chainCode);
    const QString encoded = encodeUriComponent(text);
    // For example, with the chain code "emex" and the text " 1234 ", the link is the emex site
    // followed by "/products?text=1234".
    if (chainCode == QLatin1String("exist")) return site + QStringLiteral("/Price/?pcode=") + encoded;
    if (chainCode == QLatin1String("autodoc")) return site + QStringLiteral("/search?query=") + encoded;
    if (chainCode == QLatin1String("emex")) return site + QStringLiteral("/products?text=") + encoded;
    if (chainCode == QLatin1String("auto49")) return site + QStringLiteral("/search?q=") + encoded;
    // Stores from other chains get a general web search with a fixed suffix appended.
    return webSearch(text + QStringLiteral(" автозапчасти"));
}

QString PartsStore::catalogUrl() const {
    const QString site = chainSite(chainCode);
    // The chain site takes priority over the store's own website. The name-based web search is
    // used only when neither exists.
    if (!site.isEmpty()) {
        return site + QLatin1Char('/');
    }
    if (website) {
        return *website;
    }
    return webSearch(QStringLiteral("автозапчасти ") + name);
}

}  // namespace korvanta
